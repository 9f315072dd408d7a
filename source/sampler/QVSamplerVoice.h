#pragma once

#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "modulation/QVVoiceModulationData.h"
#include "sampler/QVSamplerVoiceCore.h"

class QVSamplerSound;

// A voice of the standard synthesiser: one sample of one sound for one note. The synthesiser calls
// setSamplerSound right before starting it, and binds getParameters() through the modulation manager.
//
// The back ends are made when the playback rate is set (juce::Synthesiser::setCurrentPlaybackSampleRate
// reaches every voice on the message thread); note starts and rendering never allocate.
class QVSamplerVoice : public juce::SynthesiserVoice
{
public:
    QVSamplerVoice();
    ~QVSamplerVoice() override;

    void setSamplerSound (QVSamplerSound* sound, int midiChannel, std::uint8_t voiceMode, double tempo,
                          int pitchBendRange) noexcept;

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    void setTempo (double bpm) noexcept;
    // LEGATO: glides to the note; envelope and sample run on.
    void retarget (int note) noexcept;

    // Fractions of the sample; -1 without a back end.
    float getPlayPosition() const noexcept;
    float getCrossfadePosition() const noexcept;

    QVSamplerSound* getSamplerSound() const noexcept { return core.getSound(); }
    float getEnvelopeLevel() const noexcept { return core.getEnvelopeLevel(); }
    bool isPlaying() const noexcept { return core.isPlaying(); }
    int getChannel() const noexcept { return channel; }
    int getBaseNote() const noexcept { return baseNote; }
    float getGain() const noexcept { return core.getGain(); }
    double getPitchRatio() const noexcept;

    QVVoiceModulationData& getParameters() noexcept { return parameters; }
    QVSamplerVoiceCore& getCore() noexcept { return core; }

    // For the synthesiser rendering its voices together (QVSamplerVoiceCore::renderTogether): whether the
    // voice still holds a note to render, and the ending its own render gives a note the core ended.
    bool hasNoteToRender() const noexcept { return getCurrentlyPlayingNote() >= 0; }
    void noteEndedInRender() noexcept { clearCurrentNote(); }

private:
    double computePitch (const QVSamplerSound::Settings& sound) const noexcept;

    QVVoiceModulationData parameters;
    QVSamplerVoiceCore core{ parameters };
    QVSamplerSound* pendingSound = nullptr;
    int channel = 1;
    int baseNote = 60;
    std::uint8_t voiceMode = 2;
    double tempo = 120.0;
    int pitchBendRange = 2;
    int pitchWheel = 8192;
    int legatoOffset = 0;
    // Everything the pitch depends on: the parameters' normalised values and the notes' sum.
    struct PitchInputs
    {
        float transpose = 0, octave = 0, fineTune = 0;
        int notes = 0, wheel = 0, bendRange = 0;
        bool operator== (const PitchInputs&) const = default;
    };

    mutable QVSamplerVoiceCore::PitchCache<PitchInputs> pitchCache;

    JUCE_DECLARE_NON_COPYABLE (QVSamplerVoice)
};
