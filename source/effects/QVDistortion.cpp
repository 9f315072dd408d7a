#include "effects/QVDistortion.h"
#include "effects/QVEffectValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kiln/ApproxEqual.h"
#include "kiln/LinearRamp.h"

namespace QVEffects
{
namespace
{
constexpr double rampSeconds = 0.0005;

// Used as written, not the exact pi / 2: it sets where the stages saturate.
constexpr double quarterTurn = 1.57079633;

// Inputs below this are replaced by a tiny noise so that the shaping never sits on exact zeros.
constexpr double tinyInput = 1.2e-38;

std::int32_t wrappedSquare (std::int32_t v) noexcept
{
    // Signed 32-bit multiplication with wrap-around, without signed overflow.
    return (std::int32_t) ((std::uint32_t)v * (std::uint32_t)v);
}

// One side of the sine stages and the blended last stage.
double shape (double x, double amount) noexcept
{
    auto a = x;
    auto remaining = amount;

    while (remaining > 1.0)
    {
        const auto s = std::sin (std::min (std::abs (a) * quarterTurn, quarterTurn));
        a = a > 0.0 ? s : -s;
        remaining -= 1.0;
    }

    const auto blend = std::abs (remaining);
    const auto angle = std::min (std::abs (a) * quarterTurn, quarterTurn);
    const auto s = amount > 0.0 ? std::sin (angle) : 1.0 - std::cos (angle);
    return a > 0.0 ? (1.0 - blend) * a + blend * s : (1.0 - blend) * a - blend * s;
}
} // namespace

struct QVDistortion::Dsp
{
    // The noise and dither sequences belong to the instance: instances run on different threads (one
    // plug-in per thread in some hosts) and each renders the same way whatever the others do.
    struct Side
    {
        // The next value, -16..16, of a small fixed integer sequence.
        std::int32_t nextTinyNoise() noexcept
        {
            tinyNoise = (tinyNoise % 1700021) + 1;
            auto r = wrappedSquare (tinyNoise) % 170003;
            r = wrappedSquare (r) % 17011;
            r = wrappedSquare (r) % 1709;
            r = wrappedSquare (r) % 173;
            return wrappedSquare (r) % 17;
        }

        // Adds a random amount below the float's last bit and takes back what the previous sample got,
        // which pushes the rounding error up the spectrum.
        float dither (double value) noexcept
        {
            int exponent = 0;
            std::frexp ((float)value, &exponent);

            const auto amount = std::ldexp ((double)random.nextInt (32768) / 32767.0, exponent - 24);
            const auto result = value + amount - ditherMemory;
            ditherMemory = amount;
            return (float)result;
        }

        std::int32_t tinyNoise = 0;
        double ditherMemory = 0.0;
        juce::Random random{ 0x5eed };
    };

    Side left, right;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> shaping;
    kiln::LinearRamp outputLevel{ 1.0f };

    // The mix follows its parameter over the same short ramp, so a mix change does not click.
    kiln::LinearRamp wet{ 1.0f };
};

QVDistortion::State::State()
{
    addParameter (Values::drive, &parameters.drive);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVDistortion::State::loadFromXml (const juce::XmlElement& slotElement)
{
    auto& drive = parameters.drive;
    auto& dryWet = parameters.dryWet;
    drive.setNormalisedValue (
        drive.normalisedFromValue ((float)slotElement.getDoubleAttribute ("DRIVE", 0.7f)));

    // Older states without a mix load half wet, not the default of a new distortion.
    dryWet.setNormalisedValue (
        dryWet.normalisedFromValue ((float)slotElement.getDoubleAttribute ("DRY_WET", 0.5)));
}

void QVDistortion::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("DRIVE", (double)parameters.drive.getValue());
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVDistortion::QVDistortion (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

QVDistortion::~QVDistortion() = default;

double QVDistortion::shapingFromDrive (float drive) noexcept
{
    const auto x = (double)drive * 5.0 - 1.0;

    if (x <= 0.0)
        return x;

    auto fraction = x;
    while (fraction > 1.0)
        fraction -= 1.0;

    return std::max (std::ceil (x * x) - 1.0, 0.0) + fraction;
}

float QVDistortion::outputLevelFromDrive (float drive) noexcept
{
    return 1.0f - 0.65f * drive;
}

float QVDistortion::readDrive() const noexcept
{
    const auto& drive = state->getParameters().drive;
    return limitedTo (readModulated (drive), 0.0f, 1.0f);
}

float QVDistortion::readDryWet() const noexcept
{
    const auto& dryWet = state->getParameters().dryWet;
    return limitedTo (readModulated (dryWet), 0.0f, 1.0f);
}

void QVDistortion::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize);

    dsp->left.ditherMemory = 0.0;
    dsp->right.ditherMemory = 0.0;

    dsp->shaping.reset (sampleRate, rampSeconds);
    dsp->outputLevel.reset (sampleRate, rampSeconds);
    dsp->wet.reset (sampleRate, rampSeconds);

    const auto drive = readDrive();
    dsp->shaping.setCurrentAndTargetValue (shapingFromDrive (drive));
    dsp->outputLevel.setCurrentAndTargetValue (outputLevelFromDrive (drive));
    dsp->wet.setCurrentAndTargetValue (readDryWet());
}

void QVDistortion::releaseResources()
{
    reset();
}

void QVDistortion::reset()
{
    // The ramps keep their values; only the error feedback starts again.
    dsp->left.ditherMemory = 0.0;
    dsp->right.ditherMemory = 0.0;
}

void QVDistortion::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    auto& shaping = dsp->shaping;
    auto& outputLevel = dsp->outputLevel;
    auto& wet = dsp->wet;

    const auto drive = readDrive();
    const auto shapingTarget = shapingFromDrive (drive);
    if (!kiln::approxEqual (shapingTarget, shaping.getTargetValue()))
        shaping.setTargetValue (shapingTarget);
    outputLevel.setTargetValue (outputLevelFromDrive (drive));
    wet.setTargetValue (readDryWet());

    auto* leftSamples = buffer.getWritePointer (0);
    auto* rightSamples = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    auto& left = dsp->left;
    auto& right = dsp->right;

    const auto run = [] (Dsp::Side& side, float input, double amount, float level, float mix) noexcept
    {
        double dry = input;
        if (std::abs (dry) < tinyInput)
            dry = (double)side.nextTinyNoise() * 1.0e-8 * 1.0e-8;

        auto value = shape (dry, amount);

        if (level < 1.0f)
            value *= level;

        if (mix < 1.0f)
            value = dry * (1.0 - mix) + value * mix;

        return side.dither (value);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto amount = shaping.getNextValue();
        const auto level = outputLevel.getNextValue();
        const auto mix = wet.getNextValue();

        leftSamples[i] = run (left, leftSamples[i], amount, level, mix);

        if (rightSamples != nullptr)
            rightSamples[i] = run (right, rightSamples[i], amount, level, mix);
    }
}
} // namespace QVEffects
