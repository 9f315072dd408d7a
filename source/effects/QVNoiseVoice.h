#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace QVEffects
{
// The noise synthesiser's one voice: loops its sound's recording at the tuned rate, nearest frame, no
// interpolation, shaped by an ADSR envelope. A note never ends by reaching the end of the recording.
class QVNoiseVoice : public juce::SynthesiserVoice
{
public:
    QVNoiseVoice() = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;

    // The note number, velocity and pitch-wheel position play no part.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Hands the envelope new settings only when they differ from the last ones; the ADSR recomputes its
    // rates for its present sample rate.
    void setEnvelopeParameters (const juce::ADSR::Parameters& newParameters) noexcept;
    const juce::ADSR::Parameters& getEnvelopeParameters() const noexcept { return envelopeParameters; }

    // Frames of the recording per output sample, as of the last rendered block.
    double getPitchRatio() const noexcept { return pitchRatio; }

private:
    double sourceSamplePosition = 0.0;
    double pitchRatio = 0.0;
    juce::ADSR envelope;
    juce::ADSR::Parameters envelopeParameters; // the ADSR's own starting values

    JUCE_DECLARE_NON_COPYABLE (QVNoiseVoice)
};
} // namespace QVEffects
