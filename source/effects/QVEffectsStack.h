#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVDocumentMode.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"
#include "effects/QVVolumePan.h"
#include "kiln/ListenerList.h"

class QVPlayhead;

// Four effect slots followed by a volume/pan stage. A layer's stack (mode 0) runs sixteen chains, one
// per MIDI channel, so that per-voice (MPE) modulation reaches one channel's effects only; the voices
// render into the channel buffers and the stack sums the running chains into the layer's output. The
// master stack (mode 1) runs one chain in place on the main output.
//
// Threads: process, beginBlock, handleMidiMessage and rebindChannel run on the audio thread inside the
// owning state's processing lock; prepare, releaseResources and the saved form run while the owner holds
// that lock; the slot operations run on the message thread and hold the lock only while they exchange
// contents they built beforehand.
class QVEffectsStack
{
public:
    static constexpr int layerMode = 0;
    static constexpr int masterMode = 1;
    static constexpr int numSlots = 4;
    static constexpr int numMidiChannels = 16;

    // The layer renderer never hands over more than this per call.
    static constexpr int maxSubBlockSamples = 128;

    static constexpr double silenceTailSeconds = 10.0;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectedSlotChanged() {}

        // A slot's type, on/off state or position changed.
        virtual void slotsChanged() {}
    };

    struct Slot
    {
        std::atomic<bool> active{ true };
        std::unique_ptr<QVEffectStateBase> state;

        // All of the type of state and bound to it; declared after it, so they are destroyed first.
        std::vector<std::unique_ptr<QVEffectBase>> instances;
    };

    struct ChannelBuffer
    {
        juce::AudioBuffer<float> buffer;
        int silentSamples = 0; // samples since the channel last had input
    };

    static int instanceCount (int mode) noexcept { return mode == layerMode ? numMidiChannels : 1; }

    QVEffectsStack (QVPlayhead* playhead, int mode);
    ~QVEffectsStack();

    // The owning state's processing lock, taken while slot contents are exchanged from the message
    // thread. Without one the exchanges take no lock.
    void setProcessingLock (std::mutex* lock) noexcept { processingLock = lock; }

    //==============================================================================
    // Audio side
    void prepare (double sampleRate, int blockSize);
    void releaseResources();

    // Layer mode: sizes every channel buffer to output's length and clears it. No allocation.
    void beginBlock (const juce::AudioBuffer<float>& output);

    // The buffer the voices of one MIDI channel (1..16) render into.
    juce::AudioBuffer<float>& getChannelBuffer (int channel) noexcept;

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Passes note and pedal messages to the noise instances of the message's channel.
    void handleMidiMessage (const juce::MidiMessage& message, bool mpe);

    // Points the instances of one MIDI channel (1..16) back at the common States, undoing the per-voice
    // bindings of the voice that played there before.
    void rebindChannel (int channel) noexcept;

    //==============================================================================
    // Message side
    void setActive (bool shouldBeActive);
    void setSlotActive (int slot, bool shouldBeActive);
    void setSelectedSlot (int slot);

    // Rebuilds the slot with a default effect of that type; the same type, or a number that names no
    // type, changes nothing. The caller removes the modulation links into the slot first.
    void setSlotEffectType (int slot, juce::uint8 type);

    // The target becomes a default effect of the source slot's type with the source's on/off switch.
    void copySlotFrom (int targetSlot, QVEffectsStack& source, int sourceSlot);

    // New slot i is old slot order[i]; the selection follows its slot. Anything other than a
    // permutation of 0..3 is ignored.
    void reorderSlots (const std::vector<int>& order);

    void resetNoiseGenerators();

    void saveToXml (juce::XmlElement& effects, QVDocumentMode serialisationMode) const;
    void loadFromXml (const juce::XmlElement& effects, QVDocumentMode serialisationMode);

    //==============================================================================
    // Read access
    int getMode() const noexcept { return mode; }
    bool isActive() const noexcept { return active.load(); }
    int getSelectedSlot() const noexcept { return selectedSlot.load(); }
    bool isSlotActive (int slot) const noexcept { return slots[(size_t)slot].active.load(); }
    juce::uint8 getSlotType (int slot) const noexcept { return slots[(size_t)slot].state->getTypeId(); }
    QVEffectStateBase& getSlotState (int slot) const noexcept { return *slots[(size_t)slot].state; }
    const std::vector<std::unique_ptr<QVEffectBase>>& getSlotInstances (int slot) const noexcept
    {
        return slots[(size_t)slot].instances;
    }

    QVEffects::QVVolumePan::State& getVolumePanState() const noexcept { return *volumePanState; }
    const std::vector<std::unique_ptr<QVEffects::QVVolumePan>>& getVolumePanInstances() const noexcept
    {
        return volumePanInstances;
    }

    // Layer mode, audio thread (or while processing is stopped): true once the channel has been silent
    // for the whole tail and its chain is skipped.
    bool isChannelIdle (int channel) const noexcept;

    double getSampleRate() const noexcept { return sampleRate.load(); }
    int getBlockSize() const noexcept { return blockSize.load(); }

    // Message thread.
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    // A slot's contents while they are built or after they were exchanged out.
    struct SlotContents
    {
        bool active = true;
        std::unique_ptr<QVEffectStateBase> state;
        std::vector<std::unique_ptr<QVEffectBase>> instances;
        double preparedRate = 0.0;
        int preparedBlockSize = 0;
    };

    SlotContents buildSlot (int type, bool slotActive, const juce::XmlElement* slotElement) const;
    void exchange (int slot, SlotContents& contents) noexcept;
    void rebuildSlot (int slot, int type, bool slotActive, const juce::XmlElement* slotElement, bool lock);

    template <typename Function>
    void underProcessingLock (bool lock, Function&& function);

    // Audio thread: silences every effect of chain index (a MIDI channel's, or the master's 0).
    void resetChain (size_t index) noexcept;

    void processLayer (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi);
    void processMaster (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    bool isNoiseSounding (int channelIndex) const noexcept;

    static bool isNoise (const QVEffectStateBase& state) noexcept;

    QVPlayhead* const playhead;
    const int mode;
    std::atomic<double> sampleRate{ 44100.0 };
    std::atomic<int> blockSize{ 512 };
    std::atomic<bool> active{ true };
    std::atomic<int> selectedSlot{ 0 };
    std::array<Slot, numSlots> slots;
    std::unique_ptr<QVEffects::QVVolumePan::State> volumePanState;
    std::vector<std::unique_ptr<QVEffects::QVVolumePan>> volumePanInstances;
    std::vector<ChannelBuffer> channelBuffers;
    std::mutex* processingLock = nullptr;
    kiln::ListenerList<Listener> listeners; // declared last: destroyed first, with its queued calls

    JUCE_DECLARE_NON_COPYABLE (QVEffectsStack)
};
