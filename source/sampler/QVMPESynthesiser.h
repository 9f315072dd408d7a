#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "kiln/SharedTicker.h"

class QVLayer;
class QVRepitchingPool;
class QVModulationManager;
class QVSoundSet;
class QVPlayhead;
class QVSamplerSound;
class QVSamplerVoiceMPE;

// Plays one layer's notes while MPE is on: each note arrives with its own bend, pressure and timbre
// from the renderer's MPE instrument. Matching, voice modes and round robin follow QVSynthesiser; there
// is no preview here.
class QVMPESynthesiser : public juce::MPESynthesiser
{
public:
    static constexpr int numVoices = 64;
    static constexpr int pollRateHz = 30;

    QVMPESynthesiser (juce::MPEInstrument& instrument, QVPlayhead& playhead,
                      QVModulationManager& modulationManager, QVLayer& layer);
    ~QVMPESynthesiser() override;

    // Message thread, under the processor's callback lock.
    void stopVoicesUsingSound (QVSamplerSound* sound);
    void stopVoicesUsingSounds (const QVSoundSet& sounds);

    // Message thread, before playing: where the voices take their repitching stages.
    void setRepitchingPool (QVRepitchingPool& pool);

    template <typename Function>
    void forEachActiveVoice (Function&& function)
    {
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = getListVoice (i); voice != nullptr && isVoiceActive (i))
                function (voice);
    }

    QVSamplerVoiceMPE* getListVoice (int index) const noexcept;

    void noteAdded (juce::MPENote newNote) override;
    void noteReleased (juce::MPENote finishedNote) override;

protected:
    void renderNextSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::MPESynthesiser::renderNextSubBlock;

    // The framework's choice of a voice to steal, without its heap work on the audio thread.
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const override;

private:
    // Stops the voices that play a sound for which `going` is true; one pass.
    template <typename Going>
    void stopVoicesWhere (Going&& going);

    // The selection of the played sound and the blinks, raised from the message thread. Polled: posting a
    // message from the audio thread can allocate.
    void poll();
    bool isVoiceActive (int index) const noexcept;

    QVPlayhead& playhead;
    QVModulationManager& modulationManager;
    QVLayer& layer;
    std::atomic<QVSamplerSound*> lastStartedSound{ nullptr };
    std::atomic<int> sampleBlink{ -1 };
    std::atomic<int> slotBlink{ -1 };

    // Last: stopped and gone before the members its poll reads.
    kiln::SharedTicker ticker{ pollRateHz, [this] { poll(); } };

    JUCE_DECLARE_NON_COPYABLE (QVMPESynthesiser)
};
