/*
 * Drives a QRev engine held by raw pointer, from creation in prepare to release in
 * releaseResources. While that pointer is null, process leaves the buffer as it is. Each block
 * sends the current mix and preset values to the engine before it runs, so a parameter change is
 * heard from the next block on.
 */
#include "effects/QVReverb.h"

namespace QVEffects
{
namespace
{
// The row is the preset number; the columns stand in the order in which applyPreset sends them
// after the mix, so neither may be rearranged alone.
constexpr std::array<std::array<float, 4>, QVReverb::numPresets> presetValues{ {
    { 0.303f, 0.2928999f, 1.0f, 0.1313f },
    { 0.697f, 0.5051f, 0.3636f, 0.02021999f },
    { 0.7979999f, 0.3636f, 0.8889f, 0.8081f },
    { 1.0f, 0.4444f, 0.3838f, 1.0f },
} };
} // namespace

QVReverb::State::State()
{
    addParameter (Values::preset, &parameters.preset);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVReverb::State::loadFromXml (const juce::XmlElement& slotElement)
{
    // A number that is not a preset keeps the current choice rather than selecting past the list.
    parameters.preset.setIndexFromValue (slotElement.getIntAttribute ("PRESET_SELECTED", 0));
    // The parameter is set in normalised form, so the plain value from the file is converted
    // first. A missing attribute gives 0.1, the default in Values.
    parameters.dryWet.setNormalisedValue (
        parameters.dryWet.normalisedFromValue ((float)slotElement.getDoubleAttribute ("DRY_WET", 0.1)));
}

void QVReverb::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("PRESET_SELECTED", parameters.preset.getValue());
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVReverb::QVReverb (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>())
{
}

QVReverb::~QVReverb()
{
    releaseResources();
}

std::array<float, 4> QVReverb::getPresetValues (int preset) noexcept
{
    if (!juce::isPositiveAndBelow (preset, numPresets))
        return {};

    return presetValues[(size_t)preset];
}

void QVReverb::applyPreset (QRev* engine, int preset, float mix) noexcept
{
    const auto values = getPresetValues (preset);
    // The mix goes first: preset 1 at mix 0.1 sends 0.1, 0.697, 0.5051, 0.3636 and about 0.0202.
    const std::array<float, QRev::numParameters> vector{ mix, values[0], values[1], values[2], values[3] };
    qrev_set (vector.data(), nullptr, QRev::numParameters, engine);
}

int QVReverb::readPreset() const noexcept
{
    const auto& preset = state->getParameters().preset;
    const auto& elements = preset.getElements();
    // Limited to the last element, index 3 of the four, so the lookup below stays inside the list.
    const auto index = std::min<std::uint64_t> (preset.valueFromNormalised (preset.getModulatedValue (0)),
                                                elements.size() - 1);
    return elements[(size_t)index];
}

float QVReverb::readMix() const noexcept
{
    const auto& mix = state->getParameters().dryWet;
    return mix.valueFromNormalised (mix.getModulatedValue (0));
}

void QVReverb::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize);

    // A repeated prepare would otherwise leak the previous engine.
    releaseResources();
    engine = qrev_create ((float)sampleRate, 0, -1.0f);
    applyPreset (engine, readPreset(), readMix());
}

void QVReverb::releaseResources()
{
    qrev_free (engine);
    // Makes process return early and keeps a second release from freeing the same engine again.
    engine = nullptr;
}

void QVReverb::reset()
{
    qrev_reset (engine);
}

void QVReverb::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    if (engine == nullptr || buffer.getNumChannels() == 0)
        return;

    applyPreset (engine, readPreset(), readMix());

    // The same array serves as input and output, so the engine works in place; a mono buffer
    // passes null as its second channel, and channels past the second are not touched.
    float* channels[2] = { buffer.getWritePointer (0),
                           buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr };
    qrev_process (channels, channels, buffer.getNumSamples(), engine);
}
} // namespace QVEffects
