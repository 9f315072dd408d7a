#pragma once

#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "modulation/QVVoiceModulationDataMPE.h"
#include "sampler/QVSamplerVoiceCore.h"

class QVSamplerSound;

// A voice of the MPE synthesiser. Note, velocity, bend, pressure and timbre come with the framework's
// MPENote; the voice writes them to its five MPE sources for the per-voice links.
//
// The back ends are made when the sample rate is set (juce::MPESynthesiser::setCurrentPlaybackSampleRate
// reaches every voice on the message thread); note starts and rendering never allocate.
class QVSamplerVoiceMPE : public juce::MPESynthesiserVoice
{
public:
    QVSamplerVoiceMPE();
    ~QVSamplerVoiceMPE() override;

    void setSamplerSound (QVSamplerSound* sound, std::uint8_t voiceMode, double tempo) noexcept;

    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::MPESynthesiserVoice::renderNextBlock;
    void setCurrentSampleRate (double newRate) override;

    void setTempo (double bpm) noexcept;
    // LEGATO: the voice takes the new note; envelope and sample run on.
    void retarget (juce::MPENote note) noexcept;

    float getPlayPosition() const noexcept;
    float getCrossfadePosition() const noexcept;

    QVSamplerSound* getSamplerSound() const noexcept { return core.getSound(); }
    float getEnvelopeLevel() const noexcept { return core.getEnvelopeLevel(); }
    bool isPlaying() const noexcept { return core.isPlaying(); }
    float getGain() const noexcept { return core.getGain(); }
    double getPitchRatio() const noexcept;

    QVVoiceModulationDataMPE& getParameters() noexcept { return parameters; }
    QVSamplerVoiceCore& getCore() noexcept { return core; }

    // For the synthesiser rendering its voices together (QVSamplerVoiceCore::renderTogether): whether the
    // voice still holds a note to render, and the ending its own render gives a note the core ended.
    bool hasNoteToRender() const noexcept { return hasValidNote(); }
    void noteEndedInRender() noexcept { clearCurrentNote(); }

private:
    bool hasValidNote() const noexcept;
    double computePitch (const QVSamplerSound::Settings& sound) const noexcept;

    QVVoiceModulationDataMPE parameters;
    QVSamplerVoiceCore core{ parameters };
    QVSamplerSound* pendingSound = nullptr;
    std::uint8_t voiceMode = 2;
    double tempo = 120.0;
    // Everything the pitch depends on: the parameters' normalised values, the notes' sum and the bend.
    struct PitchInputs
    {
        float transpose = 0, octave = 0, fineTune = 0;
        int notes = 0;
        double bendSemitones = 0;
        bool operator== (const PitchInputs&) const = default;
    };

    mutable QVSamplerVoiceCore::PitchCache<PitchInputs> pitchCache;

    JUCE_DECLARE_NON_COPYABLE (QVSamplerVoiceMPE)
};
