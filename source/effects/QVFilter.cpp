/*
 * Runs a state variable filter in place over up to two channels, with cutoff, resonance and type
 * taken from the State's parameters. The read methods turn the modulated parameters into values
 * the filter can take, and prepare, reset and process set the filter through them. process updates
 * the filter once per block and then works sample by sample; until prepare has run it leaves the
 * buffer as it is.
 */
#include "effects/QVFilter.h"
#include "effects/QVEffectValues.h"

#include <algorithm>

#include "kiln/LinearRamp.h"

namespace QVEffects
{
namespace
{
// About 22 samples at 44100 Hz, so a block of 128 samples outlasts the whole glide.
constexpr double rampSeconds = 0.0005;
} // namespace

struct QVFilter::Dsp
{
    kiln::LinearRamp cutoff{ 15001.0f };
    kiln::LinearRamp resonance{ 1.0f };
    juce::dsp::StateVariableTPTFilter<float> filter;
    double sampleRate = 44100.0;
    bool prepared = false;
};

QVFilter::State::State()
{
    addParameter (Values::frequency, &parameters.frequency);
    addParameter (Values::resonance, &parameters.resonance);
    addParameter (Values::type, &parameters.type);
}

void QVFilter::State::loadFromXml (const juce::XmlElement& slotElement)
{
    auto& frequency = parameters.frequency;
    auto& resonance = parameters.resonance;
    frequency.setNormalisedValue (
        frequency.normalisedFromValue ((float)slotElement.getDoubleAttribute ("FREQUENCY", 15001.0)));
    resonance.setNormalisedValue (
        resonance.normalisedFromValue ((float)slotElement.getDoubleAttribute ("RESONANCE", 1.0)));

    // A number that names no filter type reads as the default low-pass.
    const auto index = parameters.type.indexOf ((FilterType)slotElement.getIntAttribute ("TYPE", 0));
    // TYPE is read as a FilterType number, while setValue takes a position in the parameter's
    // list, hence the lookup first.
    parameters.type.setValue (index < parameters.type.getElements().size() ? index : 0);
}

void QVFilter::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("FREQUENCY", (double)parameters.frequency.getValue());
    slotElement.setAttribute ("RESONANCE", (double)parameters.resonance.getValue());
    slotElement.setAttribute ("TYPE", (int)parameters.type.getValue());
}

QVFilter::QVFilter (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

QVFilter::~QVFilter() = default;

float QVFilter::readFrequency() const noexcept
{
    const auto& frequency = state->getParameters().frequency;
    // The filter's coefficient comes from a tangent that grows without bound towards Nyquist, so
    // the cutoff stays below it. At 22050 Hz a cutoff of 15001 Hz is held at 10804.5 Hz.
    const auto highest = std::min (frequency.max, (float)(dsp->sampleRate * 0.49));
    return limitedTo (readModulated (frequency), frequency.min, highest);
}

float QVFilter::readResonance() const noexcept
{
    const auto& resonance = state->getParameters().resonance;
    return limitedTo (readModulated (resonance), resonance.min, resonance.max);
}

QVFilter::FilterType QVFilter::readType() const noexcept
{
    // The index read is limited to the list, so a modulation at its top selects the last type.
    const auto& type = state->getParameters().type;
    return type.getElements()[(size_t)type.valueFromNormalised (type.getModulatedValue (0))];
}

void QVFilter::prepare (double sampleRate, int maximumBlockSize)
{
    // Stored first because readFrequency derives its upper limit from this rate.
    dsp->sampleRate = sampleRate;

    dsp->cutoff.reset (sampleRate, rampSeconds);
    dsp->resonance.reset (sampleRate, rampSeconds);
    dsp->cutoff.setCurrentAndTargetValue (readFrequency());
    dsp->resonance.setCurrentAndTargetValue (readResonance());

    dsp->filter.setCutoffFrequency (dsp->cutoff.getCurrentValue());
    dsp->filter.setResonance (dsp->resonance.getCurrentValue());
    dsp->filter.setType (readType());
    // Preparing the filter recalculates its coefficients for the new rate from the cutoff and
    // resonance set above, and makes room for two channels of memory.
    dsp->filter.prepare ({ sampleRate, (juce::uint32)std::max (1, maximumBlockSize), 2 });
    dsp->prepared = true;
}

void QVFilter::releaseResources()
{
    // prepared stays set, so process keeps working after this call.
    reset();
}

void QVFilter::reset()
{
    // Ends a glide under way as well as clearing the filter's memory, so the next sound does not
    // start with the rest of an old sweep.
    dsp->cutoff.setCurrentAndTargetValue (readFrequency());
    dsp->resonance.setCurrentAndTargetValue (readResonance());
    dsp->filter.setCutoffFrequency (dsp->cutoff.getCurrentValue());
    dsp->filter.setResonance (dsp->resonance.getCurrentValue());
    dsp->filter.reset();
}

void QVFilter::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    if (!dsp->prepared)
        return;

    auto& filter = dsp->filter;
    auto& cutoff = dsp->cutoff;
    auto& resonance = dsp->resonance;

    // The cutoff glides over a short ramp advanced once per block; the resonance and the type change at
    // the block boundary. The filter's topology keeps its output continuous across such steps.
    cutoff.setTargetValue (readFrequency());
    resonance.setCurrentAndTargetValue (readResonance());

    const auto numSamples = buffer.getNumSamples();
    filter.setCutoffFrequency (cutoff.skip (numSamples));
    // Current value and target were just made equal, so there is nothing to glide and this returns
    // the new resonance.
    filter.setResonance (resonance.skip (numSamples));
    filter.setType (readType());

    // processSample indexes the filter's memory by channel, and prepare made room for two. Further
    // channels pass unchanged.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = filter.processSample (ch, samples[i]);
    }

    // processSample does not flush the filter's memory itself. Without this a fading tail could
    // leave denormal numbers there, which are slow to compute with.
    filter.snapToZero();
}
} // namespace QVEffects
