#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "core/QVDocumentMode.h"
#include "kiln/AudioThreadSignal.h"
#include "kiln/ListenerList.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationLink.h"
#include "modulation/QVModulationLinkMPE.h"
#include "modulation/QVModulationSourceCC.h"
#include "modulation/QVModulationSourceId.h"

class QVLayer;
class QVMidiManager;
class QVModulationHost;
class QVSettings;
class QVVoiceModulationData;
class QVVoiceModulationDataMPE;

// The modulation matrix of one state: every plain and MPE link, the registry of controller sources, the
// pending controller learn, and the listeners that hear about changes.
//
// Threads. The message thread makes every edit; the audio thread reads the links while it takes in each
// sub-block's MIDI and binds voices. Edits never change what the audio thread is reading: the message
// thread builds a new list of what the audio thread needs and publishes it with one atomic store, and
// links taken out are detached at once but freed only after the audio thread has started a later
// sub-block (it acknowledges every publication at the top of processMidi). States that voices still hold
// are released on the message thread once no voice uses them. A controller learn caught on the audio
// thread is handed to the message thread, which makes the link; the audio thread allocates and frees no
// link and no controller source.
class QVModulationManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Something in the matrix changed; re-read the manager.
        virtual void modulationsChanged() {}
    };

    static constexpr int numMidiControllers = 128;

    // The MIDI manager's input channel filters controller messages; without one every channel passes.
    QVModulationManager (QVModulationHost& owner, QVMidiManager* midiManager);

    // The same, reading the input channel (0 = every channel, 1..16) from the given value.
    QVModulationManager (QVModulationHost& owner, const std::atomic<int>* inputChannel);
    ~QVModulationManager();

    //==============================================================================
    // Edits (message thread)

    // Replaces any link to the destination.
    void addModulation (const QVModulationSourceId& source, const QVModulationDestDescriptor& destination);
    void removeModulation (const QVModulationDestDescriptor& destination);
    void removeAllModulations();
    void removeModulationsForLayer (int layer);
    void removeModulationsForLayerEffectSlot (int layer, int slot);
    void removeModulationsForMasterEffectSlot (int slot);

    // order[i] is the old slot of the effect now in slot i.
    void remapLayerEffectSlots (int layer, const std::vector<int>& order);
    void remapMasterEffectSlots (const std::vector<int>& order);

    // rangeMin 0, rangeMax 1, invert off on every link; bypass and hold stay.
    void resetAllModulations();

    // The next controller message, of any channel, links its controller to the destination.
    void learnCCModulation (const QVModulationDestDescriptor& destination);
    void cancelCCLearn();
    bool isLearningCC() const noexcept { return learnDestination.has_value(); }

    //==============================================================================
    // Queries (message thread)
    std::optional<QVModulationSourceId>
    getSourceForDestination (const QVModulationDestDescriptor& destination) const;
    std::optional<std::vector<float>>
    getModulationValues (const QVModulationDestDescriptor& destination) const;

    // The registry source for a controller number, made on first request with that channel.
    QVModulationSourceCC* getCCSource (int channel, int controller);

    // The modulation list shows every plain link, then every MPE link.
    const std::vector<std::unique_ptr<QVModulationLink>>& getLinks() const noexcept { return links; }
    const std::vector<std::unique_ptr<QVModulationLinkMPE>>& getMPELinks() const noexcept { return mpeLinks; }
    int getNumRows() const noexcept { return (int)(links.size() + mpeLinks.size()); }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // Audio thread

    // One sub-block's MIDI, before the engines run: controller values, learn, release of held links.
    void processMidi (const juce::MidiBuffer& buffer);

    // The first event after position that lies later than it and is a note-on, note-off or controller
    // message; the end when there is none.
    static juce::MidiBufferIterator findNextSplitEvent (const juce::MidiBuffer& buffer,
                                                        juce::MidiBufferIterator position) noexcept;

    void retriggerEngines();

    // At a note start, on MIDI channel 1..16: the voice's copy follows the layer, and for MPE voices the
    // layer's MPE links take their parameters first.
    void bindVoice (QVLayer& layer, QVVoiceModulationData& voice, int channel);
    void bindVoiceMPE (QVLayer& layer, QVVoiceModulationDataMPE& voice, int channel);

    //==============================================================================
    // Saved form: the element "Modulations" (and, reading only, the older "Engines" and "Midi").
    void saveState (juce::XmlElement* parent, QVDocumentMode mode) const;
    void loadState (const juce::XmlElement* parent, QVDocumentMode mode);

private:
    // What the audio thread reads: built on the message thread, published whole, never changed after.
    struct AudioView
    {
        std::vector<QVModulationState*> plainStates;
        std::vector<const QVModulationLinkMPE*> mpeLinks;
    };

    // Objects the audio thread may still be reading, kept until it acknowledges their generation.
    struct Retired
    {
        std::uint64_t generation = 0;
        std::unique_ptr<AudioView> view;
        std::unique_ptr<QVModulationLink> link;
        std::unique_ptr<QVModulationLinkMPE> mpeLink;
    };

    using Predicate = std::function<bool (const QVModulationDestDescriptor&)>;

    bool removeLinksWhere (const Predicate& predicate);
    bool remapSlots (
        const std::vector<int>& order,
        const std::function<std::optional<int> (const QVModulationDestDescriptor&)>& slotOf,
        const std::function<QVModulationDestDescriptor (const QVModulationDestDescriptor&, int)>& withSlot);
    QVModulationLink& appendLink (const QVModulationSourceId& source,
                                  const QVModulationDestDescriptor& destination);
    QVModulationLinkMPE& appendMPELink (const QVModulationSourceId& source,
                                        const QVModulationDestDescriptor& destination);
    void publish (std::vector<Retired> removed = {});
    void collectRetired();
    void notify();
    void completeLearn();
    void chainUnclaimedParameters (QVLayer& layer, QVVoiceModulationData& voice);
    void prepareVoice (QVLayer& layer, QVVoiceModulationData& voice, int channel);
    void loadCurrentForm (const juce::XmlElement& modulations);
    void loadLegacyEngines (const juce::XmlElement& engines);
    void loadLegacyMidi (const juce::XmlElement& midi);

    QVModulationHost& owner;
    const std::atomic<int>* const inputChannel;
    QVSettings& settings;

    // Registry entries never move (bindings point at them); the table gives the audio thread the entry
    // of each MIDI controller number without walking a container the message thread grows.
    std::deque<QVModulationSourceCC> controllerSources;
    std::array<std::atomic<QVModulationSourceCC*>, numMidiControllers> sourceForController{};

    std::vector<std::unique_ptr<QVModulationLink>> links;
    std::vector<std::unique_ptr<QVModulationLinkMPE>> mpeLinks;

    std::unique_ptr<AudioView> currentView;
    std::atomic<const AudioView*> audioView{ nullptr };
    std::atomic<std::uint64_t> generation{ 0 };
    std::atomic<std::uint64_t> audioAcknowledged{ 0 };
    std::vector<Retired> retired;
    std::vector<std::shared_ptr<QVModulationState>> statesHeldByVoices;

    // Learn: the message thread arms a numbered request; the audio thread disarms it on the first
    // controller message and leaves what it caught for the message thread.
    std::optional<QVModulationDestDescriptor> learnDestination;
    std::uint32_t learnRequestCounter = 0;
    std::atomic<std::uint32_t> armedLearnRequest{ 0 };
    std::atomic<std::uint64_t> caughtLearn{ 0 };
    // A controller caught for learning on the audio thread becomes a link on the message thread.
    kiln::AudioThreadSignal learnReceiver{ [this] { completeLearn(); } };

    kiln::ListenerList<Listener> listeners; // last: destroyed first, with its queued calls

    JUCE_DECLARE_NON_COPYABLE (QVModulationManager)
    JUCE_DECLARE_NON_MOVEABLE (QVModulationManager)
};
