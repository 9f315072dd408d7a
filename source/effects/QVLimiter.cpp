#include "effects/QVLimiter.h"
#include "effects/QVEffectValues.h"

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

namespace QVEffects
{

struct QVLimiter::Dsp
{
    juce::dsp::Limiter<float> limiter;

    // No ramp: a new threshold gain applies at once.
    juce::dsp::Gain<float> gain;

    // The dry/wet control is shown, saved and modulated like any other, so it is applied: the limited
    // signal is mixed with the dry input by JUCE's linear rule, fully wet by default.
    juce::dsp::DryWetMixer<float> mixer{ 0 };

    int maximumBlockSize = 0;
};

QVLimiter::State::State()
{
    addParameter (Values::threshold, &parameters.threshold);
    addParameter (Values::release, &parameters.release);
    addParameter (Values::compensateGain, &parameters.compensateGain);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVLimiter::State::loadFromXml (const juce::XmlElement& slotElement)
{
    loadAttribute (parameters.threshold, slotElement, "THRESHOLD", 1.0);
    loadAttribute (parameters.release, slotElement, "RELEASE", 100.0);
    parameters.compensateGain.setOn (slotElement.getBoolAttribute ("COMPENSATE_GAIN", true));
    loadAttribute (parameters.dryWet, slotElement, "DRY_WET", 1.0);
}

void QVLimiter::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("THRESHOLD", (double)parameters.threshold.getValue());
    slotElement.setAttribute ("RELEASE", (double)parameters.release.getValue());
    slotElement.setAttribute ("COMPENSATE_GAIN", parameters.compensateGain.isOn() ? 1 : 0);
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVLimiter::QVLimiter (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
    dsp->gain.setRampDurationSeconds (0.0);
}

QVLimiter::~QVLimiter() = default;

float QVLimiter::thresholdDecibels (float gain) noexcept
{
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

void QVLimiter::pickUpParameters() noexcept
{
    const auto& p = state->getParameters();
    const auto thresholdDb = thresholdDecibels (readLimited (p.threshold));

    dsp->limiter.setThreshold (thresholdDb);
    dsp->limiter.setRelease (readLimited (p.release));
    dsp->gain.setGainDecibels (thresholdDb);
    dsp->mixer.setWetMixProportion (readLimited (p.dryWet));
}

void QVLimiter::prepare (double sampleRate, int maximumBlockSize)
{
    dsp->maximumBlockSize = std::max (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32)dsp->maximumBlockSize, 2 };

    // The values go in first: each stage's prepare ends in a reset that starts it settled on them,
    // with no ramp from the previous ones.
    pickUpParameters();
    dsp->limiter.prepare (spec);
    dsp->gain.prepare (spec);
    dsp->mixer.prepare (spec);
}

void QVLimiter::releaseResources()
{
    reset();
}

void QVLimiter::reset()
{
    dsp->limiter.reset();
    dsp->gain.reset();
    dsp->mixer.reset();
}

void QVLimiter::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    // The limiter's detectors and the mixer hold two channels; the mixer holds one prepared block.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (dsp->maximumBlockSize == 0 || numChannels == 0)
        return;

    pickUpParameters();

    const auto& compensate = state->getParameters().compensateGain;
    const auto compensateGain = compensate.getModulatedValue (0) >= 0.5f;

    for (int start = 0; start < numSamples; start += dsp->maximumBlockSize)
    {
        const auto length = std::min (dsp->maximumBlockSize, numSamples - start);
        auto block = juce::dsp::AudioBlock<float> (buffer)
                         .getSubsetChannelBlock (0, (size_t)numChannels)
                         .getSubBlock ((size_t)start, (size_t)length);

        dsp->mixer.pushDrySamples (block);

        const juce::dsp::ProcessContextReplacing<float> context (block);
        dsp->limiter.process (context);

        if (!compensateGain)
            dsp->gain.process (context);

        dsp->mixer.mixWetSamples (block);
    }
}
} // namespace QVEffects
