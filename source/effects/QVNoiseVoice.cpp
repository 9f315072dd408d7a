/*
 * Adds a looped recording to the output, scaled per sample by an ADSR envelope. startNote rewinds
 * and opens the envelope, and renderNextBlock carries the fractional read position from block to
 * block in sourceSamplePosition. A released note stays current until a render finds the envelope
 * idle; an immediate stop clears it on the spot.
 */
#include "effects/QVNoiseVoice.h"

#include <cmath>

#include "effects/QVNoiseSound.h"

namespace QVEffects
{
namespace
{
bool sameParameters (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept
{
    return a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release;
}
} // namespace

bool QVNoiseVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<QVNoiseSound*> (sound) != nullptr;
}

void QVNoiseVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                              int currentPitchWheelPosition)
{
    juce::ignoreUnused (midiNoteNumber, velocity, currentPitchWheelPosition);

    if (dynamic_cast<QVNoiseSound*> (sound) == nullptr)
        return;

    // Comes before setParameters, which works out the envelope's rates from the sample rate.
    if (getSampleRate() > 0.0)
        envelope.setSampleRate (getSampleRate());

    sourceSamplePosition = 0.0;
    envelope.setParameters (envelopeParameters);
    envelope.noteOn();
}

void QVNoiseVoice::stopNote (float velocity, bool allowTailOff)
{
    juce::ignoreUnused (velocity);

    if (allowTailOff)
    {
        // The note is cleared at the end of the block in which the envelope falls idle.
        envelope.noteOff();
        return;
    }

    envelope.reset();
    clearCurrentNote();
}

void QVNoiseVoice::setEnvelopeParameters (const juce::ADSR::Parameters& newParameters) noexcept
{
    if (sameParameters (newParameters, envelopeParameters))
        return;

    envelopeParameters = newParameters;
    envelope.setParameters (envelopeParameters);
}

void QVNoiseVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    const auto* sound = dynamic_cast<const QVNoiseSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr || getSampleRate() <= 0.0)
        return;

    // Without data no envelope step would ever run, so the note is ended here; a length of 0 would
    // also break the modulo below.
    if (sound->length <= 0 || sound->data == nullptr)
    {
        stopNote (0.0f, false);
        return;
    }

    const auto& data = *sound->data;
    const auto* sourceLeft = data.getReadPointer (0);
    const auto* sourceRight = data.getReadPointer (data.getNumChannels() > 1 ? 1 : 0);

    auto* outLeft = outputBuffer.getWritePointer (0, startSample);
    auto* outRight =
        outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    const auto length = sound->length;
    const auto lengthAsDouble = (double)length;
    // A 44100 Hz recording on a 48000 Hz output advances 0.91875 frames per sample, and with tune
    // 12 twice that, 1.8375.
    pitchRatio = std::pow (2.0, sound->tune / 12.0) * sound->sourceSampleRate / getSampleRate();

    // The sound may have taken a shorter recording since the last block: position 900 in a length
    // of 400 resumes at 100.
    auto position = std::fmod (sourceSamplePosition, lengthAsDouble);

    for (int i = 0; i < numSamples; ++i)
    {
        // The fraction is dropped, so position 10.9 reads frame 10.
        const auto frame = (int)position % length;
        const auto l = sourceLeft[frame];
        const auto r = sourceRight[frame];
        // The envelope steps once per frame, so both channels share one gain.
        const auto gain = sound->volume * 0.5f * envelope.getNextSample();

        if (outRight != nullptr)
        {
            outLeft[i] += l * gain;
            outRight[i] += r * gain;
        }
        else
        {
            outLeft[i] += (l * gain + r * gain) * 0.5f;
        }

        position += pitchRatio;

        // fmod also copes with a step longer than the whole recording, where one subtraction would
        // not be enough.
        if (position >= lengthAsDouble)
            position = std::fmod (position, lengthAsDouble);
    }

    sourceSamplePosition = position;

    if (!envelope.isActive())
        clearCurrentNote();
}
} // namespace QVEffects
