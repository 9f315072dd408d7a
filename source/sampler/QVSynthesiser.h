#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "kiln/SharedTicker.h"

class QVLayer;
class QVModulationManager;
class QVPlayhead;
class QVRepitchingPool;
class QVSamplerSound;
class QVSoundSet;
class QVSamplerVoice;

// Plays one layer's notes while MPE is off. The layer's sounds are matched here at each note-on (key,
// velocity, round-robin layer) rather than through the framework's sound list, which holds a single
// placeholder so that the framework's voice start keeps working. Voices render into the layer effects
// stack's buffer of their MIDI channel, never into the buffer the framework hands over.
class QVSynthesiser : public juce::Synthesiser
{
public:
    static constexpr int numVoices = 64;
    static constexpr int pollRateHz = 30;

    QVSynthesiser (QVPlayhead& playhead, QVModulationManager& modulationManager, QVLayer& layer);
    ~QVSynthesiser() override;

    // The renderer hands every event of a sub-block to the framework's MIDI handling.
    using juce::Synthesiser::handleMidiEvent;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

    // Message thread: the list voices and the preview voice, which the framework does not know of.
    void setCurrentPlaybackSampleRate (double newRate) override;

    // Message thread, under the processor's callback lock.
    void startPreview (QVSamplerSound& sound);
    void stopPreview (bool immediately);
    void stopAllVoicesNow();
    void stopVoicesUsingSound (QVSamplerSound* sound);
    void stopVoicesUsingSounds (const QVSoundSet& sounds);

    // Message thread, before playing: where every voice, the preview's included, takes its repitching
    // stages.
    void setRepitchingPool (QVRepitchingPool& pool);

    // Every sounding list voice, then the preview voice while a preview plays. A template, so that the
    // audio thread's callers make no function object.
    template <typename Function>
    void forEachActiveVoice (Function&& function)
    {
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = getListVoice (i); voice != nullptr && isActive (*voice))
                function (voice);

        if (preview->sound != nullptr)
            function (preview->voice.get());
    }

    void setPitchBendRange (int semitones) noexcept { pitchBendRange = semitones; }
    int getPitchBendRange() const noexcept { return pitchBendRange; }

    QVSamplerVoice* getListVoice (int index) const noexcept;
    QVSamplerSound* getPreviewSound() const noexcept { return preview->sound; }
    QVSamplerVoice& getPreviewVoice() const noexcept { return *preview->voice; }

    static bool isActive (const QVSamplerVoice& voice) noexcept;

    // The velocity on the 0..127 scale of a framework float velocity, as the MIDI message carried it.
    static int toMidiVelocity (float velocity) noexcept;

protected:
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    // The framework's choice of a voice to steal, without its heap work on the audio thread.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    // Stops the voices, and the preview, that play a sound for which `going` is true; one pass.
    template <typename Going>
    void stopVoicesWhere (Going&& going);

    struct QVPreviewVoice
    {
        QVPreviewVoice();
        ~QVPreviewVoice();

        QVSamplerSound* sound = nullptr;
        std::unique_ptr<QVSamplerVoice> voice;
    };

    // The selection of the played sound and the blinks, raised from the message thread. Polled: posting a
    // message from the audio thread can allocate.
    void poll();
    int indexOfVoice (const juce::SynthesiserVoice* voice) const noexcept;

    QVPlayhead& playhead;
    QVModulationManager& modulationManager;
    QVLayer& layer;
    int pitchBendRange = 2;
    std::atomic<QVSamplerSound*> lastStartedSound{ nullptr };
    // The latest blinks of the audio thread, raised on the message thread; -1 when none is pending.
    std::atomic<int> sampleBlink{ -1 };
    std::atomic<int> slotBlink{ -1 };
    std::unique_ptr<QVPreviewVoice> preview;

    // The note each list voice answers to: the note that started it, moved by legato re-targeting.
    std::array<int, numVoices> currentNotes{};

    // Last: stopped and gone before the members its poll reads.
    kiln::SharedTicker ticker{ pollRateHz, [this] { poll(); } };

    JUCE_DECLARE_NON_COPYABLE (QVSynthesiser)
};
