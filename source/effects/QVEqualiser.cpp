/*
 * Filters audio in place through three peak filters in series, tuned by the State's parameters.
 * prepare sets the ramps to the current values and designs the filters before the chain is
 * prepared. After that each process call sets new ramp targets, lets designBands advance the ramps
 * by the block length and write the coefficients of each band, and then runs the chain. Ramps,
 * designs and chain live in Dsp and share one band order, which the index arithmetic relies on.
 */
#include "effects/QVEqualiser.h"
#include "effects/QVEffectValues.h"

#include <array>

#include <juce_dsp/juce_dsp.h>

#include "kiln/LinearRamp.h"

namespace QVEffects
{
namespace
{
constexpr double rampSeconds = 0.0005;
// A Q this low makes each bell very broad, so the bands overlap widely. A bell with a gain of 1 is
// flat.
constexpr float bandQ = 0.01f;
const float maxGainFactor = (float)std::pow (10.0, 1.2); // +-24 dB

using Band =
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

// In the order of the ramps.
std::array<const QVParameterRanged<float>*, 6> rampedParameters (const QVEqualiser::Parameters& p) noexcept
{
    // designBands takes a band's gain from entry 2 * band and its frequency from 2 * band + 1, so
    // band 1 reads entries 2 and 3. Change the order in both places together.
    return { &p.gain1, &p.freq1, &p.gain2, &p.freq2, &p.gain3, &p.freq3 };
}

} // namespace

struct QVEqualiser::Dsp
{
    juce::dsp::ProcessorChain<Band, Band, Band> chain; // high, mid, low
    double sampleRate = 44100.0;

    // High gain, high frequency, mid gain, mid frequency, low gain, low frequency: the State's order.
    std::array<kiln::LinearRamp, 6> ramps;
    std::array<BandDesign, numBands> designs{};
    bool prepared = false;

    // ProcessorChain takes its index as a template argument, so a runtime band number needs this
    // switch.
    Band& getBand (int band) noexcept
    {
        switch (band)
        {
            case 0:
                return chain.get<0>();
            case 1:
                return chain.get<1>();
            default:
                return chain.get<2>();
        }
    }
};

QVEqualiser::State::State()
{
    addParameter (Values::gain1, &parameters.gain1);
    addParameter (Values::freq1, &parameters.freq1);
    addParameter (Values::gain2, &parameters.gain2);
    addParameter (Values::freq2, &parameters.freq2);
    addParameter (Values::gain3, &parameters.gain3);
    addParameter (Values::freq3, &parameters.freq3);
}

void QVEqualiser::State::loadFromXml (const juce::XmlElement& slotElement)
{
    // The fallbacks below equal the parameters' defaults, so a missing attribute puts its
    // parameter back to the default instead of leaving the old value.
    const auto store = [&slotElement] (QVParameterRanged<float>& parameter, const char* key, double fallback)
    {
        parameter.setNormalisedValue (
            parameter.normalisedFromValue ((float)slotElement.getDoubleAttribute (key, fallback)));
    };

    store (parameters.freq1, "FREQUENCY_1", 20000.0);
    store (parameters.freq2, "FREQUENCY_2", 2000.0);
    store (parameters.freq3, "FREQUENCY_3", 200.0);
    // The parameters number the bands while these keys name them: 1 is high, 2 mid, 3 low.
    // saveToXml has to keep the same pairs.
    store (parameters.gain1, "HIGH_GAIN", 1.0);
    store (parameters.gain2, "MID_GAIN", 1.0);
    store (parameters.gain3, "LOW_GAIN", 1.0);
}

void QVEqualiser::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("FREQUENCY_1", (double)parameters.freq1.getValue());
    slotElement.setAttribute ("FREQUENCY_2", (double)parameters.freq2.getValue());
    slotElement.setAttribute ("FREQUENCY_3", (double)parameters.freq3.getValue());
    slotElement.setAttribute ("HIGH_GAIN", (double)parameters.gain1.getValue());
    slotElement.setAttribute ("MID_GAIN", (double)parameters.gain2.getValue());
    slotElement.setAttribute ("LOW_GAIN", (double)parameters.gain3.getValue());
}

QVEqualiser::QVEqualiser (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

QVEqualiser::~QVEqualiser() = default;

QVEqualiser::BandDesign QVEqualiser::getBandDesign (int band) const noexcept
{
    // A band out of range is moved to the nearest one: -1 reads band 0 and 5 reads band 2. Before
    // the first prepare the design holds zeros.
    return dsp->designs[(size_t)juce::jlimit (0, numBands - 1, band)];
}

void QVEqualiser::designBands (int numSamples) noexcept
{
    // Kept below Nyquist as well: past it the bell's poles leave the unit circle at low sample rates.
    const auto maxFrequency = std::min (20000.0f, (float)(0.49 * dsp->sampleRate));

    for (int band = 0; band < numBands; ++band)
    {
        auto& gainRamp = dsp->ramps[(size_t)(2 * band)];
        auto& frequencyRamp = dsp->ramps[(size_t)(2 * band + 1)];
        // A length of 0 reads the ramps without moving them, as prepare needs for its first
        // design.
        const auto gain = numSamples > 0 ? gainRamp.skip (numSamples) : gainRamp.getCurrentValue();
        const auto frequency =
            numSamples > 0 ? frequencyRamp.skip (numSamples) : frequencyRamp.getCurrentValue();

        auto& design = dsp->designs[(size_t)band];
        design.gain = limitedTo (gain, 1.0f / maxGainFactor, maxGainFactor);
        // At 44100 Hz the limit is 20000 Hz, since 0.49 times the rate is 21609; at 32000 Hz it
        // drops to 15680 Hz.
        design.frequency = limitedTo (frequency, 20.0f, maxFrequency);

        // Copied into the coefficients the band's channel filters share: no allocation, and both
        // channels use the new design from this block on.
        *dsp->getBand (band).state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            dsp->sampleRate, design.frequency, bandQ, design.gain);
    }
}

void QVEqualiser::prepare (double sampleRate, int maximumBlockSize)
{
    dsp->sampleRate = sampleRate;

    // Rounded down to whole steps: 44100 Hz gives 22.05, so 22.
    const auto steps = (int)std::floor (sampleRate * rampSeconds);
    const auto parameters = rampedParameters (state->getParameters());

    for (size_t i = 0; i < dsp->ramps.size(); ++i)
    {
        dsp->ramps[i].reset (steps);
        // Current value and target are set together, so the first block starts at the parameters'
        // values instead of gliding there.
        dsp->ramps[i].setCurrentAndTargetValue (readModulated (*parameters[i]));
    }

    // Designed before the filters are made, so they start with their coefficients' order.
    designBands (0);
    dsp->chain.prepare ({ sampleRate, (juce::uint32)std::max (1, maximumBlockSize), 2 });
    dsp->prepared = true;
}

void QVEqualiser::releaseResources()
{
    // Clears the filters' memory but leaves prepared set, so process still filters if it is called
    // afterwards.
    dsp->chain.reset();
}

void QVEqualiser::reset()
{
    // The ramps are left alone: a glide under way carries on from where it was.
    dsp->chain.reset();
}

void QVEqualiser::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    // The chain is prepared for two channels; further channels in the buffer pass unchanged.
    const auto numChannels = std::min (2, buffer.getNumChannels());
    if (!dsp->prepared || numChannels == 0)
        return; // no channel filters before the first prepare

    const auto parameters = rampedParameters (state->getParameters());
    for (size_t i = 0; i < dsp->ramps.size(); ++i)
        dsp->ramps[i].setTargetValue (readModulated (*parameters[i]));

    designBands (buffer.getNumSamples());

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t)numChannels);
    dsp->chain.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace QVEffects
