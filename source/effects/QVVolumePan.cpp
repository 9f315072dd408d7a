/*
 * Scales every channel by the volume, then balances left and right when the buffer has exactly two
 * channels. Each block sets new targets from the parameters, and the ramps in Dsp glide towards
 * them so that a change does not click. prepare puts the volume in place at once, while the pan
 * only gets a target.
 */
#include "effects/QVVolumePan.h"

#include <cmath>

#include "effects/QVEffectValues.h"
#include "kiln/LinearRamp.h"

namespace QVEffects
{
namespace
{
// At 48000 Hz this is 24 samples, and the pan's 0.05 seconds are 2400.
constexpr double gainRampSeconds = 0.0005;
constexpr double panRampSeconds = 0.05;

// Each sample index takes the ramp's next value while it moves; a settled ramp is one multiplication.
void applyRamp (kiln::LinearRamp& ramp, juce::AudioBuffer<float>& buffer, int firstChannel, int numChannels)
{
    const auto numSamples = buffer.getNumSamples();

    if (buffer.hasBeenCleared())
    {
        // Silence stays silence (and stays marked so); only the ramp moves on.
        for (int i = 0; i < numSamples && ramp.isSmoothing(); ++i)
            ramp.getNextValue();
        return;
    }

    if (!ramp.isSmoothing())
    {
        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
            buffer.applyGain (ch, 0, numSamples, ramp.getTargetValue());
        return;
    }

    // Samples are the outer loop so that all channels share one gain per index; the other way
    // round, the ramp would move on once per channel.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = ramp.getNextValue();

        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= gain;
    }
}
} // namespace

struct QVVolumePan::Dsp
{
    // Starts at the centre, where both gains are 1.
    Dsp()
    {
        const auto [left, right] = panGains (0.0f);
        leftGain.setCurrentAndTargetValue (left);
        rightGain.setCurrentAndTargetValue (right);
        resetPanner();
    }

    void resetPanner()
    {
        leftGain.reset (sampleRate, panRampSeconds);
        rightGain.reset (sampleRate, panRampSeconds);
    }

    void setPan (float newPan)
    {
        // Limited because past the ends one sine turns negative and would flip that channel's
        // polarity.
        const auto [left, right] = panGains (juce::jlimit (-1.0f, 1.0f, newPan));
        leftGain.setTargetValue (left);
        rightGain.setTargetValue (right);
    }

    kiln::LinearRamp gain; // 0 until the first prepare
    kiln::LinearRamp leftGain, rightGain;
    double sampleRate = 44100.0;
};

// Each entry holds a name, its hash and a pointer to the description both come from, volume before
// pan.
const std::array<ParameterId, 2> volumePanParameterIds{ {
    { QVVolumePan::Values::volume.name, hashParameterName (QVVolumePan::Values::volume.name),
      &QVVolumePan::Values::volume },
    { QVVolumePan::Values::pan.name, hashParameterName (QVVolumePan::Values::pan.name),
      &QVVolumePan::Values::pan },
} };

QVVolumePan::State::State()
{
    addParameter (Values::volume, &parameters.volume);
    addParameter (Values::pan, &parameters.pan);
}

QVVolumePan::QVVolumePan (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

QVVolumePan::~QVVolumePan() = default;

std::pair<float, float> QVVolumePan::panGains (float pan) noexcept
{
    // Pan 0 gives p = 0.5 and a gain of 1 on both sides; pan 1 gives 0 and about 1.414; pan -0.5
    // gives about 1.307 and 0.541. The squares always add up to 2, so the power stays constant.
    const auto p = 0.5 * ((double)pan + 1.0);
    const auto boost = std::sqrt (2.0f);
    return { (float)std::sin (0.5 * juce::MathConstants<double>::pi * (1.0 - p)) * boost,
             (float)std::sin (0.5 * juce::MathConstants<double>::pi * p) * boost };
}

float QVVolumePan::readVolume() const noexcept
{
    return readLimited (state->getParameters().volume);
}

float QVVolumePan::readPan() const noexcept
{
    return readLimited (state->getParameters().pan);
}

void QVVolumePan::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize);

    dsp->gain.reset (sampleRate, gainRampSeconds);
    dsp->gain.setCurrentAndTargetValue (readVolume());

    // Set before resetPanner, which takes the ramps' rate from it.
    dsp->sampleRate = sampleRate;
    dsp->resetPanner();
    dsp->setPan (readPan());
}

void QVVolumePan::releaseResources()
{
    // Touches the pan ramps only; the volume ramp is reset in prepare alone.
    dsp->resetPanner();
}

void QVVolumePan::reset()
{
    dsp->resetPanner();
}

void QVVolumePan::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    dsp->gain.setTargetValue (readVolume());
    applyRamp (dsp->gain, buffer, 0, buffer.getNumChannels());

    // The target is updated for any channel count, but the pan ramps advance only on stereo
    // buffers.
    dsp->setPan (readPan());

    if (buffer.getNumChannels() == 2)
    {
        applyRamp (dsp->leftGain, buffer, 0, 1);
        applyRamp (dsp->rightGain, buffer, 1, 1);
    }
}
} // namespace QVEffects
