/*
 * Keeps the modulation links in two lists, one driving parameters directly and one for per-note
 * MPE sources, and hands the audio thread snapshots of them. Adding or removing links changes the
 * lists, swaps in a new snapshot through publish and then tells the listeners. At the start of a
 * block processMidi acknowledges the newest generation, which lets collectRetired free what was
 * replaced, and then feeds controller values into the sources. Voices pick up MPE links from the
 * snapshot when they are bound. Controller learn runs the other way: the audio thread packs the
 * caught message into one atomic word and completeLearn turns it into a link.
 */
#include "modulation/QVModulationManager.h"

#include <algorithm>
#include <cmath>

#include "core/QVLayer.h"
#include "core/QVMidiManager.h"
#include "core/QVPackedBlock.h"
#include "core/QVSettings.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVLegacyDestinations.h"
#include "modulation/QVModulationEngine.h"
#include "modulation/QVModulationHost.h"
#include "modulation/QVVoiceModulationDataMPE.h"

namespace
{
using Dest = QVModulationDestDescriptor;
using Source = QVModulationSourceId;

// Ranges are normally inside 0..1 (a little beyond for old engine assignments). A damaged document can
// hold anything; far beyond this the value rule's arithmetic overflows and yields NaN.
constexpr float rangeLimit = 1000.0f;

// A missing attribute or one that is not finite gives the fallback; a finite one is clamped, so a
// stored 5000 becomes 1000.
float readRange (const juce::XmlElement& element, const char* name, float fallback)
{
    const auto value = (float)element.getDoubleAttribute (name, fallback);
    return std::isfinite (value) ? std::clamp (value, -rangeLimit, rangeLimit) : fallback;
}

// Keeps rangeMin <= rangeMax by raising the maximum, not by swapping: 0.8 and 0.2 are stored as
// 0.8 and 0.8, which pins the destination to one value. An inverted response is expressed by the
// invert flag instead.
void setRange (QVModulationState& state, float rangeMin, float rangeMax)
{
    rangeMin = std::clamp (rangeMin, -rangeLimit, rangeLimit);
    rangeMax = std::clamp (rangeMax, -rangeLimit, rangeLimit);
    state.rangeMin.store (rangeMin);
    state.rangeMax.store (std::max (rangeMax, rangeMin));
}

// A caught learn: request number, controller, channel, value and whether it passed the channel filter.
struct CaughtLearn
{
    std::uint32_t request = 0;
    int controller = 0;
    int channel = 1;
    int value = 0;
    bool passed = false;

    // Tells a caught message from an empty slot, since completeLearn leaves 0 behind when it takes
    // the word.
    static constexpr std::uint64_t validBit = std::uint64_t (1) << 63;

    // Packs all fields into 64 bits so that one atomic store hands them over together and a reader
    // can't see a mix of two messages. From the low end: 32 bits request, 7 controller, 4 channel,
    // 7 value, 1 passed. The channel is stored less one, so 1..16 fits the four bits as 0..15. A
    // change of layout has to be made in unpack as well.
    std::uint64_t pack() const noexcept
    {
        return validBit | (std::uint64_t)request | ((std::uint64_t) (controller & 0x7f) << 32) |
               ((std::uint64_t) ((channel - 1) & 0x0f) << 39) | ((std::uint64_t) (value & 0x7f) << 43) |
               ((std::uint64_t) (passed ? 1 : 0) << 50);
    }

    static std::optional<CaughtLearn> unpack (std::uint64_t bits) noexcept
    {
        if ((bits & validBit) == 0)
            return std::nullopt;

        CaughtLearn c;
        c.request = (std::uint32_t)bits;
        c.controller = (int)((bits >> 32) & 0x7f);
        c.channel = (int)((bits >> 39) & 0x0f) + 1;
        c.value = (int)((bits >> 43) & 0x7f);
        c.passed = ((bits >> 50) & 1) != 0;
        return c;
    }
};

// The low four bits carry the channel and are masked off. Note off, note on and controller
// messages count; pitch bend (0xe0) and channel pressure (0xd0) do not.
bool isSplitStatus (std::uint8_t status) noexcept
{
    const auto kind = status & 0xf0;
    return kind == 0x80 || kind == 0x90 || kind == 0xb0;
}

// The nine parameters a voice copies, in the voice's order.
QVParameter& layerParameter (QVLayer& layer, int index) noexcept
{
    switch (index)
    {
        case 0:
            return layer.getGlide();
        case 1:
            return layer.getTranspose();
        case 2:
            return layer.getOctave();
        case 3:
            return layer.getFineTune();
        case 4:
            return layer.getAttack();
        case 5:
            return layer.getDecay();
        case 6:
            return layer.getSustain();
        default:
            return layer.getRelease();
    }
}
} // namespace

// Without a MIDI manager the channel pointer is null, which processMidi treats like channel 0:
// controllers of all channels pass.
QVModulationManager::QVModulationManager (QVModulationHost& ownerState, QVMidiManager* midiManager)
    : QVModulationManager (ownerState, midiManager != nullptr ? &midiManager->inputChannel : nullptr)
{
}

QVModulationManager::QVModulationManager (QVModulationHost& ownerState,
                                          const std::atomic<int>* inputChannelToRead)
    : owner (ownerState), inputChannel (inputChannelToRead), settings (QVSettings::getInstance())
{
    // Publishes an empty snapshot at once, so the audio side has a view to read before the first
    // link exists.
    publish();
}

// Disarms the learn before cancelling its receiver. Clearing the links detaches those still
// attached, which writes to their destination parameters, so the owner's parameters must still
// exist when the manager is destroyed.
QVModulationManager::~QVModulationManager()
{
    cancelCCLearn();
    learnReceiver.cancel();

    // Nothing processes this matrix any more.
    audioView.store (nullptr);
    retired.clear();
    mpeLinks.clear();
    links.clear();
    statesHeldByVoices.clear();
}

//==============================================================================
void QVModulationManager::addModulation (const QVModulationSourceId& source,
                                         const QVModulationDestDescriptor& destination)
{
    // A destination has one source at a time here, so an existing link to it goes first. When
    // there was one, listeners are called twice: once for the removal and once for the new link.
    removeModulation (destination);

    if (source.isMPE())
        appendMPELink (source, destination);
    else
        appendLink (source, destination);

    publish();
    notify();
}

// Listeners hear of a removal only if a link matched.
void QVModulationManager::removeModulation (const QVModulationDestDescriptor& destination)
{
    if (removeLinksWhere ([&] (const Dest& d) { return d == destination; }))
        notify();
}

// Unlike the narrower removals, this notifies even when there was nothing to remove.
void QVModulationManager::removeAllModulations()
{
    removeLinksWhere ([] (const Dest&) { return true; });
    notify();
}

void QVModulationManager::removeModulationsForLayer (int layer)
{
    if (removeLinksWhere ([layer] (const Dest& d) { return d.belongsToLayer (layer); }))
        notify();
}

void QVModulationManager::removeModulationsForLayerEffectSlot (int layer, int slot)
{
    if (removeLinksWhere ([layer, slot] (const Dest& d) { return d.isLayerEffectSlot (layer, slot); }))
        notify();
}

void QVModulationManager::removeModulationsForMasterEffectSlot (int slot)
{
    if (removeLinksWhere ([slot] (const Dest& d) { return d.isMasterEffectSlot (slot); }))
        notify();
}

// The order lists old slots by new position. With {2, 0, 1} the effect of old slot 2 is now in
// slot 0, that of slot 0 in slot 1 and that of slot 1 in slot 2. Links of other layers, and of
// slots the list doesn't name, keep their destination.
void QVModulationManager::remapLayerEffectSlots (int layer, const std::vector<int>& order)
{
    const auto slotOf = [layer] (const Dest& d) -> std::optional<int>
    {
        if (const auto* fx = d.getIf<Dest::LayerEffectParameter>(); fx != nullptr && fx->layer == layer)
            return fx->slot;
        return std::nullopt;
    };

    // Dereferences the effect destination without a test, so it may be called only for a
    // destination for which slotOf has returned a slot.
    const auto withSlot = [layer] (const Dest& d, int newSlot)
    {
        auto copy = d;
        copy.remapLayerEffectSlot (layer, d.getIf<Dest::LayerEffectParameter>()->slot, newSlot);
        return copy;
    };

    if (remapSlots (order, slotOf, withSlot))
        notify();
}

void QVModulationManager::remapMasterEffectSlots (const std::vector<int>& order)
{
    const auto slotOf = [] (const Dest& d) -> std::optional<int>
    {
        if (const auto* fx = d.getIf<Dest::MasterEffectParameter>())
            return fx->slot;
        return std::nullopt;
    };

    const auto withSlot = [] (const Dest& d, int newSlot)
    {
        auto copy = d;
        copy.remapMasterEffectSlot (d.getIf<Dest::MasterEffectParameter>()->slot, newSlot);
        return copy;
    };

    if (remapSlots (order, slotOf, withSlot))
        notify();
}

// Visits each link once and works out its new slot from its old one, so a swap such as {1, 0}
// can't renumber the same link twice. Returns whether a destination was rewritten, even if the new
// number equals the old.
bool QVModulationManager::remapSlots (const std::vector<int>& order,
                                      const std::function<std::optional<int> (const Dest&)>& slotOf,
                                      const std::function<Dest (const Dest&, int)>& withSlot)
{
    // The smallest new position whose old slot is the destination's; none when the slot is not listed.
    const auto newPositionOf = [&order] (int oldSlot) -> std::optional<int>
    {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == oldSlot)
                return (int)i;
        return std::nullopt;
    };

    bool rewrote = false;

    for (auto& link : links)
    {
        if (const auto slot = slotOf (link->getDestination()))
        {
            if (const auto position = newPositionOf (*slot))
            {
                link->getDestinationForRemap() = withSlot (link->getDestination(), *position);
                rewrote = true;
            }
        }
    }

    // The audio thread reads MPE links while it binds voices, so they are replaced, not rewritten.
    std::vector<Retired> replaced;

    for (auto& link : mpeLinks)
    {
        if (const auto slot = slotOf (link->getDestination()))
        {
            if (const auto position = newPositionOf (*slot))
            {
                // The replacement shares the old link's state, so settings survive and bound
                // voices go on following them. The old link moves to the retired list, because the
                // audio thread may still be walking a snapshot that points at it.
                auto replacement = std::make_unique<QVModulationLinkMPE> (
                    *link, withSlot (link->getDestination(), *position));
                Retired old;
                old.mpeLink = std::exchange (link, std::move (replacement));
                replaced.push_back (std::move (old));
                rewrote = true;
            }
        }
    }

    // Plain links need no new snapshot: it holds the addresses of their states, which renumbering
    // leaves alone.
    if (!replaced.empty())
        publish (std::move (replaced));

    return rewrote;
}

// Restores range and invert and leaves bypass and hold as they are. The values are atomics inside
// states that stay in place, so no new snapshot is needed.
void QVModulationManager::resetAllModulations()
{
    const auto reset = [] (QVModulationState& state)
    {
        state.rangeMin.store ((float)QVModulationState::Values::rangeMin.defaultValue);
        state.rangeMax.store ((float)QVModulationState::Values::rangeMax.defaultValue);
        state.invert.store (false);
    };

    for (auto& link : links)
        reset (link->getState());
    for (auto& link : mpeLinks)
        reset (link->getState());

    notify();
}

void QVModulationManager::learnCCModulation (const QVModulationDestDescriptor& destination)
{
    // The destination is stored before the request is armed, so that it is in place by the time a
    // message can be caught.
    learnDestination = destination;

    // 0 means that nothing is armed, so the counter skips it when it wraps: after 0xffffffff comes
    // 1.
    if (++learnRequestCounter == 0)
        ++learnRequestCounter;

    armedLearnRequest.store (learnRequestCounter, std::memory_order_release);
}

void QVModulationManager::cancelCCLearn()
{
    // A message caught just before this stays in caughtLearn, but completeLearn drops it because
    // the destination is gone.
    armedLearnRequest.store (0, std::memory_order_release);
    learnDestination.reset();
}

void QVModulationManager::completeLearn()
{
    // The exchange empties the slot as it reads, so a caught message is answered at most once.
    const auto caught = CaughtLearn::unpack (caughtLearn.exchange (0, std::memory_order_acq_rel));

    // A request cancelled or replaced after the audio thread caught its message is not answered.
    if (!caught || !learnDestination || caught->request != learnRequestCounter)
        return;

    const auto destination = *learnDestination;
    learnDestination.reset();

    // Asked before addModulation, which creates the source when the controller has none yet;
    // afterwards the answer would be no in every case.
    const auto isNewController = sourceForController[(size_t)caught->controller].load() == nullptr;

    addModulation (Source (Source::MidiController{ caught->controller, caught->channel }), destination);

    // The message that taught the link also sets a controller source it created, as it would have set
    // one that existed already.
    if (isNewController && caught->passed)
        if (auto* source = sourceForController[(size_t)caught->controller].load())
            source->value.store ((float)caught->value / 127.0f);
}

//==============================================================================
std::optional<QVModulationSourceId>
QVModulationManager::getSourceForDestination (const Dest& destination) const
{
    for (const auto& link : links)
        if (link->getDestination() == destination)
            return link->getSource();

    for (const auto& link : mpeLinks)
        if (link->getDestination() == destination)
            return link->getSource();

    return std::nullopt;
}

// No value means that no link has this destination. An empty vector means that an MPE link has it
// but no voice is bound at the moment.
std::optional<std::vector<float>> QVModulationManager::getModulationValues (const Dest& destination) const
{
    for (const auto& link : links)
        if (link->getDestination() == destination)
            return link->getCurrentValues();

    for (const auto& link : mpeLinks)
        if (link->getDestination() == destination)
            return link->getCurrentValues();

    return std::nullopt;
}

// Sources are looked up by controller number alone, and the channel counts only when one is
// created. Links to controller 7 on channels 2 and 5 therefore share a source, which keeps the
// channel of whichever link came first.
QVModulationSourceCC* QVModulationManager::getCCSource (int channel, int controller)
{
    const auto inTable = juce::isPositiveAndBelow (controller, numMidiControllers);

    if (inTable)
    {
        if (auto* existing = sourceForController[(size_t)controller].load())
            return existing;
    }
    else
    {
        // Numbers no controller message carries (from a damaged document): kept, never written.
        for (auto& source : controllerSources)
            if (source.controller == controller)
                return &source;
    }

    // Links and the table keep this address, so the container must not move its elements when it
    // grows.
    auto& created = controllerSources.emplace_back (channel, controller);

    // The release pairs with the acquire load in processMidi: the audio thread sees a fully
    // constructed source once it sees the pointer.
    if (inTable)
        sourceForController[(size_t)controller].store (&created, std::memory_order_release);

    return &created;
}

//==============================================================================
void QVModulationManager::processMidi (const juce::MidiBuffer& buffer)
{
    // Whatever was retired before this point is no longer in the audio thread's hands.
    audioAcknowledged.store (generation.load (std::memory_order_acquire), std::memory_order_release);

    // Both settings are read once, so a change made during the block takes effect from the next
    // one.
    const auto mpeEnabled = settings.isMpeEnabled();
    const auto filterChannel = inputChannel != nullptr ? inputChannel->load (std::memory_order_relaxed) : 0;

    for (const auto metadata : buffer)
    {
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        const auto channel = (metadata.data[0] & 0x0f) + 1;
        const auto controller = metadata.data[1] & 0x7f;
        const auto value = metadata.data[2] & 0x7f;
        // With MPE on, only channel 1 drives controller sources. Otherwise filter 0 lets all
        // channels through, and filter 3 passes channel 3 and drops channel 5.
        const auto passes = mpeEnabled ? channel == 1 : (filterChannel == 0 || channel == filterChannel);

        // The learn takes the first controller message of any channel.
        auto armed = armedLearnRequest.load (std::memory_order_acquire);
        // The exchange succeeds only if the request read above is still armed. A cancel or a newer
        // request in between makes it fail, so the message isn't credited to the wrong request,
        // and a request catches one message at most.
        if (armed != 0 && armedLearnRequest.compare_exchange_strong (armed, 0, std::memory_order_acq_rel))
        {
            caughtLearn.store (CaughtLearn{ armed, controller, channel, value, passes }.pack(),
                               std::memory_order_release);
            learnReceiver.signal();
        }

        if (!passes)
            continue;

        if (auto* source = sourceForController[(size_t)controller].load (std::memory_order_acquire))
            source->value.store ((float)value / 127.0f, std::memory_order_relaxed);

        // Moving the wheel ends the hold of restored wheel links. The source value is stored
        // first, so a voice that finds the hold gone reads the new wheel position. Other links are
        // not held, and clearing their flag changes nothing.
        if (controller == 1)
            if (const auto* view = audioView.load (std::memory_order_acquire))
                for (auto* state : view->plainStates)
                    state->holding.store (false, std::memory_order_release);
    }
}

// Events at the same sample as the starting event belong to the current stretch and don't split
// it. Starting from an event at sample 10, a note on at 10 and a pitch bend at 20 are passed over
// and a controller at 32 is returned. Without such an event the result is the buffer's end.
juce::MidiBufferIterator QVModulationManager::findNextSplitEvent (const juce::MidiBuffer& buffer,
                                                                  juce::MidiBufferIterator position) noexcept
{
    const auto end = buffer.cend();
    if (position == end)
        return end;

    const auto start = (*position).samplePosition;

    for (auto it = position; it != end; ++it)
    {
        const auto event = *it;
        if (event.samplePosition > start && event.numBytes > 0 && isSplitStatus (event.data[0]))
            return it;
    }

    return end;
}

void QVModulationManager::retriggerEngines()
{
    for (int i = 0; i < QVModulationHost::numEngines; ++i)
        owner.getModulationEngine (i).retrigger();
}

void QVModulationManager::prepareVoice (QVLayer& layer, QVVoiceModulationData& voice, int channel)
{
    // The bindings of the previous note go first: chainUnclaimedParameters takes a parameter that
    // still has a binding as claimed and would leave it alone.
    voice.releaseBindings();

    auto& stack = layer.getEffectsStack();

    // The effects are rebound only for a channel the stack covers. The voice is told its channel
    // either way.
    if (channel >= 1 && channel <= QVEffectsStack::numMidiChannels)
        stack.rebindChannel (channel);

    voice.setBoundChannel (&stack, channel);
}

// Makes each voice parameter that no link has taken follow the layer's parameter of the same
// index. It has to run after the link bindings are added, or the chain would occupy parameters
// meant for them.
void QVModulationManager::chainUnclaimedParameters (QVLayer& layer, QVVoiceModulationData& voice)
{
    for (int i = 0; i < QVVoiceModulationData::numParameters; ++i)
    {
        auto* parameter = voice.getParameter (i);

        if (parameter->modulationBinding.load (std::memory_order_acquire) == nullptr)
            voice.addBinding (QVModulationBinding (&layerParameter (layer, i), parameter));
    }
}

void QVModulationManager::bindVoice (QVLayer& layer, QVVoiceModulationData& voice, int channel)
{
    prepareVoice (layer, voice, channel);
    chainUnclaimedParameters (layer, voice);
}

void QVModulationManager::bindVoiceMPE (QVLayer& layer, QVVoiceModulationDataMPE& voice, int channel)
{
    prepareVoice (layer, voice, channel);

    if (const auto* view = audioView.load (std::memory_order_acquire))
    {
        // Room stays for the chain bindings, so the voice's storage never has to grow.
        const auto limit = QVVoiceModulationData::maxBindings - (size_t)QVVoiceModulationData::numParameters;

        // Goes through the snapshot, not the manager's own list, which may be changing on another
        // thread. Links past the limit are left out for this note, so the chain bindings still
        // fit.
        for (const auto* link : view->mpeLinks)
        {
            if (voice.getBindings().size() >= limit)
                break;

            if (link->getDestination().belongsToLayer (layer.getIndex()))
                voice.addBinding (link->makeVoiceBinding (voice, layer, channel));
        }
    }

    chainUnclaimedParameters (layer, voice);
}

//==============================================================================
void QVModulationManager::saveState (juce::XmlElement* parent, QVDocumentMode) const
{
    if (parent == nullptr)
        return;

    // Created even when there are no links: an empty element tells loadState that the document has
    // the current form and keeps it from looking for the older one.
    auto* modulations = parent->createNewChildElement ("Modulations");

    // Each entry goes in at the front, the links taken from the back: appending at the end walks the
    // whole list every time, which with thousands of links takes longer than the rest of the save.
    const auto write =
        [modulations] (const Source& source, const Dest& destination, const QVModulationState& state)
    {
        auto* entry = new juce::XmlElement ("M");
        modulations->prependChildElement (entry);
        entry->setAttribute ("source", source.toString());
        entry->setAttribute ("dest", destination.toString());
        entry->setAttribute ("rangeMin", (double)state.rangeMin.load());
        entry->setAttribute ("rangeMax", (double)state.rangeMax.load());
        entry->setAttribute ("invert", state.invert.load() ? 1 : 0);
        entry->setAttribute ("bypass", state.bypass.load() ? 1 : 0);
    };

    // MPE links are written first because each entry is put in front of those before it. With
    // plain links A and B and an MPE link C, the calls go C, B, A and the document reads A, B, C.
    for (auto it = mpeLinks.rbegin(); it != mpeLinks.rend(); ++it)
        write ((*it)->getSource(), (*it)->getDestination(), (*it)->getState());

    for (auto it = links.rbegin(); it != links.rend(); ++it)
        write ((*it)->getSource(), (*it)->getDestination(), (*it)->getState());
}

// Adds to the links already present and removes none. The older elements are read only when there
// is no "Modulations" element.
void QVModulationManager::loadState (const juce::XmlElement* parent, QVDocumentMode)
{
    if (parent != nullptr)
    {
        if (const auto* modulations = parent->getChildByName ("Modulations"))
        {
            loadCurrentForm (*modulations);
        }
        else
        {
            if (const auto* engines = parent->getChildByName ("Engines"))
                loadLegacyEngines (*engines);

            if (const auto* midi = parent->getChildByName ("Midi"))
                loadLegacyMidi (*midi);
        }
    }

    // The append functions don't publish, so one snapshot covers the whole load instead of one for
    // each entry.
    publish();
    notify();
}

void QVModulationManager::loadCurrentForm (const juce::XmlElement& modulations)
{
    for (const auto* entry : modulations.getChildWithTagNameIterator ("M"))
    {
        if (!entry->hasAttribute ("source") || !entry->hasAttribute ("dest"))
            continue;

        const auto source = Source::fromString (entry->getStringAttribute ("source"));
        const auto destination = Dest::fromString (entry->getStringAttribute ("dest"));

        // An entry that can't be parsed or whose destination the owner doesn't have is skipped by
        // itself; the others still load.
        if (!source || !destination || !destination->isValid (owner))
            continue;

        const auto rangeMin =
            readRange (*entry, "rangeMin", (float)QVModulationState::Values::rangeMin.defaultValue);
        const auto rangeMax =
            readRange (*entry, "rangeMax", (float)QVModulationState::Values::rangeMax.defaultValue);
        const auto invert = entry->getBoolAttribute ("invert", false);
        const auto bypass = entry->getBoolAttribute ("bypass", false);

        const auto configure = [&] (QVModulationState& state)
        {
            setRange (state, rangeMin, rangeMax);
            state.invert.store (invert);
            state.bypass.store (bypass);
        };

        if (source->isMPE())
        {
            configure (appendMPELink (*source, *destination).getState());
        }
        else
        {
            auto& link = appendLink (*source, *destination);
            configure (link.getState());
            link.holdIfModWheel();
        }
    }
}

void QVModulationManager::loadLegacyEngines (const juce::XmlElement& engines)
{
    // The position of the child element is the engine's index; children beyond numEngines are
    // ignored.
    for (int i = 0; i < engines.getNumChildElements() && i < QVModulationHost::numEngines; ++i)
    {
        for (const auto* assignment : engines.getChildElement (i)->getChildIterator())
        {
            const auto block = QVPackedBlock::fromText (assignment->getStringAttribute ("state"));
            if (!block)
                continue;

            // depth (float), centre (float), bypass (byte); bytes a short block lacks read as 0.
            juce::MemoryBlock padded (9, true);
            padded.copyFrom (block->getData(), 0, std::min<size_t> (block->getSize(), 9));
            QVPackedBlock::Reader reader (padded);
            const auto depth = reader.readFloat().value_or (0.0f);
            const auto centre = reader.readFloat().value_or (0.0f);
            const auto bypass = reader.readByte().value_or (0) != 0;

            if (!std::isfinite (depth) || !std::isfinite (centre))
                continue;

            const auto destination =
                QVEffects::convertLegacyDestination (assignment->getStringAttribute ("name"));
            if (!destination || !destination->isValid (owner))
                continue;

            // Converts centre and depth into a range. Centre 0.2 and depth -0.5 give a middle of
            // 0.6 and a half width of 0.25, so the range is 0.35 to 0.85, inverted because the
            // depth is negative. Centre 0.5 with depth 1 gives 0.25 to 1.25; the part above 1 is
            // kept here and cut off when the value is computed.
            auto& state = appendLink (Source (Source::ModulationEngine{ i }), *destination).getState();
            const auto middle = (centre + 1.0f) / 2.0f;
            const auto halfWidth = std::abs (depth) / 2.0f;
            state.bypass.store (bypass);
            setRange (state, middle - halfWidth, middle + halfWidth);
            state.invert.store (depth < 0.0f);
        }
    }
}

void QVModulationManager::loadLegacyMidi (const juce::XmlElement& midi)
{
    if (const auto* map = midi.getChildByName ("Map"))
    {
        for (const auto* assignment : map->getChildIterator())
        {
            const auto destination =
                QVEffects::convertLegacyDestination (assignment->getStringAttribute ("name"));
            if (!destination || !destination->isValid (owner))
                continue;

            // A missing number falls back to controller 0. One outside the table still gets a
            // source from getCCSource, but no message ever changes it.
            const auto controller = assignment->getIntAttribute ("cc", 0);
            appendLink (Source (Source::MidiController{ controller, 0 }), *destination).holdIfModWheel();
        }
    }

    if (const auto* wheel = midi.getChildByName ("ModWheel"))
    {
        for (const auto* assignment : wheel->getChildIterator())
        {
            const auto destination =
                QVEffects::convertLegacyDestination (assignment->getStringAttribute ("name"));
            if (!destination || !destination->isValid (owner))
                continue;

            auto& link = appendLink (Source (Source::MidiController{ 1, 0 }), *destination);
            // The older form stores whether the assignment is active, so the flag is turned round
            // to become bypass; a missing attribute counts as active.
            link.getState().bypass.store (!assignment->getBoolAttribute ("active", true));
            link.getState().invert.store (assignment->getBoolAttribute ("inverted", false));
            link.holdIfModWheel();
        }
    }

    // "Aftertouch" and "Timbre" carried nothing that maps onto a link.
}

//==============================================================================
QVModulationLink& QVModulationManager::appendLink (const Source& source, const Dest& destination)
{
    // Stays null for an engine source, which the link resolves through the owner instead.
    const QVModulationSourceCC* registrySource = nullptr;

    if (const auto* controller = source.getIf<Source::MidiController>())
        registrySource = getCCSource (controller->channel, controller->controller);

    return *links.emplace_back (
        std::make_unique<QVModulationLink> (owner, source, destination, registrySource));
}

QVModulationLinkMPE& QVModulationManager::appendMPELink (const Source& source, const Dest& destination)
{
    return *mpeLinks.emplace_back (std::make_unique<QVModulationLinkMPE> (source, destination));
}

// Moves matching links out of both lists and closes the gaps, keeping the order of the rest.
// Returns false, without publishing, when nothing matched.
bool QVModulationManager::removeLinksWhere (const Predicate& predicate)
{
    std::vector<Retired> removed;

    const auto take = [&] (auto& list, auto member)
    {
        auto kept = list.begin();

        for (auto it = list.begin(); it != list.end(); ++it)
        {
            if (predicate ((*it)->getDestination()))
            {
                Retired r;
                r.*member = std::move (*it);
                removed.push_back (std::move (r));
            }
            else
            {
                // If B of A, B, C is taken, C moves into its place and the erase below drops the
                // emptied last element. Until a first link is taken both iterators are equal and
                // there is nothing to move.
                if (kept != it)
                    *kept = std::move (*it);
                ++kept;
            }
        }

        list.erase (kept, list.end());
    };

    take (links, &Retired::link);
    take (mpeLinks, &Retired::mpeLink);

    if (removed.empty())
        return false;

    // The parameters are given back now, while they surely exist; the links go later.
    for (auto& r : removed)
        if (r.link != nullptr)
            r.link->detach();

    publish (std::move (removed));
    return true;
}

// Replaces the audio thread's snapshot and retires the old one together with the removed links.
// Must follow each change to which links exist.
void QVModulationManager::publish (std::vector<Retired> removed)
{
    auto view = std::make_unique<AudioView>();
    view->plainStates.reserve (links.size());
    view->mpeLinks.reserve (mpeLinks.size());

    for (const auto& link : links)
        view->plainStates.push_back (&link->getState());
    for (const auto& link : mpeLinks)
        view->mpeLinks.push_back (link.get());

    // The view is stored before the generation is raised. An audio block that acknowledges the new
    // number therefore also sees the new view; the other way round it could acknowledge and still
    // pick up the old one.
    audioView.store (view.get(), std::memory_order_release);

    Retired oldView;
    oldView.view = std::exchange (currentView, std::move (view));
    removed.push_back (std::move (oldView));

    // Everything retired in this call gets the number just reached. If the generation was 4, the
    // tag is 5, and the items wait until a block has acknowledged 5.
    const auto tag = generation.fetch_add (1, std::memory_order_acq_rel) + 1;

    for (auto& r : removed)
    {
        r.generation = tag;
        retired.push_back (std::move (r));
    }

    collectRetired();
}

// Frees what the audio thread can no longer reach. While no audio runs nothing new is
// acknowledged, so retired items pile up until blocks resume or the manager is destroyed.
void QVModulationManager::collectRetired()
{
    const auto acknowledged = audioAcknowledged.load (std::memory_order_acquire);

    for (auto it = retired.begin(); it != retired.end();)
    {
        if (it->generation > acknowledged)
        {
            ++it;
            continue;
        }

        // Voices bound with a removed MPE link keep its state until their next note.
        if (it->mpeLink != nullptr)
        {
            // A renumbered link shares its state with its replacement: listed once.
            const auto& state = it->mpeLink->getSharedState();
            // A second reference is taken before the link is erased, so that a voice letting go of
            // its binding later doesn't free the state on the audio thread.
            if (std::find (statesHeldByVoices.begin(), statesHeldByVoices.end(), state) ==
                statesHeldByVoices.end())
                statesHeldByVoices.push_back (state);
        }

        it = retired.erase (it);
    }

    // Released here once no voice holds it, so its last owner is never the audio thread.
    std::erase_if (statesHeldByVoices, [] (const auto& state) { return state.use_count() == 1; });
}

void QVModulationManager::notify()
{
    listeners.call (&Listener::modulationsChanged);
}
