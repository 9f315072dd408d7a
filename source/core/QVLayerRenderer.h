#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVMidiManager.h"

class QVLayer;
class QVManager;
class QVModulationManager;
class QVMPESynthesiser;
class QVRepitchingPool;
class QVSamplerSound;
class QVSoundSet;
class QVSynthesiser;
class QVXYPadEngine;

// Takes one layer's notes of a sub-block through its chord engine and arpeggiator into the plain or the
// MPE synthesiser, renders both through the layer's effects stack in pieces cut at note and controller
// events, applies the XY pad's gain and adds the result to the state's buffer. Also keeps each note's
// round-robin layer and the list of sounding notes for the sound editor.
class QVLayerRenderer : public QVMidiManager::Listener
{
public:
    struct ActiveNote
    {
        QVSamplerSound* sound = nullptr;
        float envelopeLevel = 0.0f;
        float crossfadePosition = -1.0f;
        float playPosition = -1.0f;
    };

    static constexpr int maxSubBlock = 128;

    QVLayerRenderer (QVLayer& layer, QVManager& manager, QVModulationManager& modulationManager,
                     QVXYPadEngine& xyPad);
    ~QVLayerRenderer() override;

    void prepareToPlay (double sampleRate, int blockSize);

    // Audio thread, under the state's mutex. Adds the layer's sound into buffer.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Audio thread, from the synthesisers' note-on.
    int getRoundRobinIndex (int note) const noexcept;
    void advanceRoundRobin (int note) noexcept;

    // Message thread.
    float getLevel() noexcept { return level.exchange (0.0f, std::memory_order_relaxed); }
    void copyActiveNotes (std::vector<ActiveNote>& destination);
    void allNotesOff();
    void startPreview (QVSamplerSound* sound);
    void stopPreview();
    void stopVoicesUsingSound (QVSamplerSound* sound);
    void stopVoicesUsingSounds (const QVSoundSet& sounds);
    void updateZoneLayout();

    // Message thread: builds the voices' repitching stages (aside, then published) once the layer holds
    // a sound that repitches. A live layer keeps as many as can play; a preview, which plays one note,
    // only as many as it has repitching sounds.
    void updateRepitchingStages();
    void prepareRepitchingStages (int numRepitchingSounds);
    const QVRepitchingPool& getRepitchingPool() const noexcept { return *repitchingPool; }

    void perNotePitchBendRangeChanged (int) override { updateZoneLayout(); }
    void masterPitchBendRangeChanged (int) override { updateZoneLayout(); }

    QVSynthesiser& getSynthesiser() const noexcept { return *synthesiser; }
    QVMPESynthesiser& getMPESynthesiser() const noexcept { return *mpeSynthesiser; }
    bool isMpeMode() const noexcept { return mpeMode; }

private:
    void deliver (const juce::MidiMessage& message, bool layerOn);
    void renderSubBlock (int start, int length);

    QVLayer& layer;
    QVMidiManager& midiManager;
    QVModulationManager& modulationManager;
    QVXYPadEngine& xyPad;
    bool mpeMode;
    double sampleRate = 0.0;
    std::unique_ptr<QVRepitchingPool> repitchingPool; // before the voices, which hold its stages
    std::unique_ptr<QVSynthesiser> synthesiser;
    std::unique_ptr<juce::MPEInstrument> mpeInstrument;
    std::unique_ptr<QVMPESynthesiser> mpeSynthesiser;
    juce::AudioBuffer<float> layerBuffer;
    juce::LinearSmoothedValue<float> layerGain{ 0.0f };
    int gainRampLength = 0;
    std::atomic<float> level{ 0.0f };
    std::vector<ActiveNote> activeNotes;
    std::mutex activeNotesMutex;
    std::array<std::uint8_t, 128> roundRobinIndex{};
    juce::Random random;

    juce::MidiBuffer emptyMidi;  // what the synthesisers and effects stack render with
    juce::MidiBuffer arpScratch; // the block's events without its notes, while the arpeggiator plays

    JUCE_DECLARE_NON_COPYABLE (QVLayerRenderer)
};
