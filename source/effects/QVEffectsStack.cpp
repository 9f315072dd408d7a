/*
 * Runs audio through four effect slots in a row and a volume and pan stage. A master stack owns
 * one such chain and works in place; a layer stack owns one per MIDI channel, and its block goes
 * through beginBlock, rendering into getChannelBuffer, then process, which adds the sounding
 * channels to the output. Instances follow the common State of their slot. A changed slot is built
 * apart and then swapped in under the processing lock, taken here or already held by the owner.
 * Noise generators get extra care because they sound from MIDI, not from audio input.
 */
#include "effects/QVEffectsStack.h"

#include <algorithm>
#include <cstring>

#include "effects/QVEffects.h"
#include "effects/QVNoise.h"

namespace
{
// The last argument keeps the present allocation when it is large enough, so a buffer once sized
// to maxSubBlockSamples can shrink and grow below that without allocating. Old samples are not
// preserved, hence the clear in beginBlock.
void sizeChannelBuffer (juce::AudioBuffer<float>& buffer, int numSamples)
{
    buffer.setSize (2, numSamples, false, false, true);
}

// The noise generator is the one effect that plays notes: it reports sounding voices (which keep its
// channel awake) and takes the channel's MIDI.
bool isNoiseVoiceActive (const QVEffectBase& instance) noexcept
{
    const auto* noise = dynamic_cast<const QVEffects::QVNoise*> (&instance);
    return noise != nullptr && noise->isVoiceActive();
}

void sendToNoise (QVEffectBase& instance, const juce::MidiMessage& message) noexcept
{
    if (auto* noise = dynamic_cast<QVEffects::QVNoise*> (&instance))
        noise->handleMidiMessage (message);
}

// Whether a sample of the buffer is an infinity or a NaN (all exponent bits set).
bool hasNonFinite (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        std::uint32_t found = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            // Infinity is 0x7f800000 and a NaN has further low bits set, so both match; the
            // largest finite float, 0x7f7fffff, masks to 0x7f000000 and does not. A bit test also
            // holds under compiler options that assume finite maths, where a floating-point check
            // may be optimised away.
            found |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }

        if (found != 0)
            return true;
    }

    return false;
}
} // namespace

// Each slot starts as the empty effect, so the other methods find a State and a full set of
// instances from the start. An unknown stackMode asserts and falls back to layerMode.
QVEffectsStack::QVEffectsStack (QVPlayhead* playheadToUse, int stackMode)
    : playhead (playheadToUse), mode (stackMode == masterMode ? masterMode : layerMode)
{
    jassert (stackMode == layerMode || stackMode == masterMode);

    const auto count = instanceCount (mode);

    for (auto& slot : slots)
    {
        slot.state = QVEffects::createState (QVEffectType::Empty);

        for (int i = 0; i < count; ++i)
        {
            auto& instance =
                slot.instances.emplace_back (QVEffects::createEffect (QVEffectType::Empty, playhead));
            // The State has to exist first, since binding chains the instance's parameters to its
            // entries. Preparing waits for prepare.
            instance->bindToCommonState (*slot.state);
        }
    }

    volumePanState = std::make_unique<QVEffects::QVVolumePan::State>();

    for (int i = 0; i < count; ++i)
    {
        auto& instance =
            volumePanInstances.emplace_back (std::make_unique<QVEffects::QVVolumePan> (playhead));
        instance->bindToCommonState (*volumePanState);
    }

    if (mode == layerMode)
    {
        // Sized now as well as in prepare, so that even an unprepared stack never allocates while
        // processing; every channel starts idle.
        channelBuffers.resize (numMidiChannels);

        for (auto& channel : channelBuffers)
        {
            sizeChannelBuffer (channel.buffer, maxSubBlockSamples);
            channel.silentSamples = (int)(sampleRate.load() * silenceTailSeconds);
        }
    }
}

QVEffectsStack::~QVEffectsStack() = default;

//==============================================================================
void QVEffectsStack::prepare (double newSampleRate, int newBlockSize)
{
    // buildSlot prepares new instances with these two values, and rebuildSlot compares against
    // them again under the lock to catch a change made in between.
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    for (auto& slot : slots)
        for (auto& instance : slot.instances)
            instance->prepare (newSampleRate, newBlockSize);

    for (auto& instance : volumePanInstances)
        instance->prepare (newSampleRate, newBlockSize);

    for (auto& channel : channelBuffers)
    {
        sizeChannelBuffer (channel.buffer, maxSubBlockSamples);
        channel.silentSamples = (int)(newSampleRate * silenceTailSeconds);
    }
}

void QVEffectsStack::releaseResources()
{
    for (auto& slot : slots)
        for (auto& instance : slot.instances)
            instance->releaseResources();
}

// Must run before anything renders into the channel buffers, because it wipes them. A master stack
// has none and returns at once.
void QVEffectsStack::beginBlock (const juce::AudioBuffer<float>& output)
{
    if (mode != layerMode)
        return;

    // Larger would reallocate on the audio thread.
    jassert (output.getNumSamples() <= maxSubBlockSamples);

    for (auto& channel : channelBuffers)
    {
        sizeChannelBuffer (channel.buffer, output.getNumSamples());
        // clear also marks the buffer as cleared, and asking for a write pointer removes the mark.
        // processLayer relies on this to tell untouched channels from those that received sound.
        channel.buffer.clear();
    }
}

// Channels count from 1, so channel 1 is element 0. Taking a write pointer from this buffer wakes
// the channel, even if only zeros are written.
juce::AudioBuffer<float>& QVEffectsStack::getChannelBuffer (int channel) noexcept
{
    jassert (mode == layerMode && channel >= 1 && channel <= numMidiChannels);
    return channelBuffers[(size_t)(channel - 1)].buffer;
}

bool QVEffectsStack::isChannelIdle (int channel) const noexcept
{
    jassert (mode == layerMode && channel >= 1 && channel <= numMidiChannels);
    // The same test by which processLayer skips a channel; the two have to agree.
    return !(silenceTailSeconds * sampleRate.load() >
             (double)channelBuffers[(size_t)(channel - 1)].silentSamples);
}

void QVEffectsStack::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (mode == layerMode)
        processLayer (buffer, midi);
    else
        processMaster (buffer, midi);
}

void QVEffectsStack::processMaster (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Read once, so that switching the stack during the block cannot cut the chain between two
    // slots.
    const auto stackOn = active.load();

    for (auto& slot : slots)
        if (stackOn && slot.active.load() && !slot.instances.empty())
            slot.instances.front()->process (buffer, midi);

    // Outside the switch: volume and pan still apply when the stack is off.
    volumePanInstances.front()->process (buffer, midi);

    if (hasNonFinite (buffer, buffer.getNumSamples()))
    {
        // A master stack has the single chain 0. The buffer is cleared too, so the bad samples go
        // no further.
        resetChain (0);
        buffer.clear();
    }
}

// Resets one chain through all slots, including those switched off, and leaves the other channels
// ringing. An index past the chains does nothing.
void QVEffectsStack::resetChain (size_t index) noexcept
{
    for (auto& slot : slots)
        if (index < slot.instances.size())
            slot.instances[index]->reset();

    if (index < volumePanInstances.size())
        volumePanInstances[index]->reset();
}

void QVEffectsStack::processLayer (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi)
{
    const auto stackOn = active.load();
    const auto tail = silenceTailSeconds * sampleRate.load();
    const auto outputChannels = output.getNumChannels();
    jassert (outputChannels >= 2);

    for (size_t i = 0; i < channelBuffers.size(); ++i)
    {
        auto& channel = channelBuffers[i];
        auto& cb = channel.buffer;

        // Sound or an active noise voice restarts the count; otherwise silence adds up until it
        // reaches the tail. With a tail of 1000 samples and blocks of 256 the count runs 256, 512,
        // 768, 1024, so three silent blocks still pass through the effects and the fourth is
        // skipped. The count then stops, so a long silence cannot overflow it.
        if (!cb.hasBeenCleared() || isNoiseSounding ((int)i))
            channel.silentSamples = 0;
        else if (tail > (double)channel.silentSamples)
            channel.silentSamples += output.getNumSamples();

        if (!(tail > (double)channel.silentSamples))
            continue; // idle: the tail has rung out

        // Chain i uses instance i of each slot. During the tail this runs on an empty buffer,
        // which lets delays and reverbs ring out.
        for (auto& slot : slots)
            if (stackOn && slot.active.load() && !slot.instances.empty())
                slot.instances[i]->process (cb, midi);

        volumePanInstances[i]->process (cb, midi);

        // A NaN or an infinity that reached the chain would stay in its filters and delay lines and
        // sound for ever: the chain forgets it at once, and this stretch of the channel is silent.
        if (!cb.hasBeenCleared() && hasNonFinite (cb, cb.getNumSamples()))
        {
            resetChain (i);
            cb.clear();
        }

        const auto numSamples = std::min (cb.getNumSamples(), output.getNumSamples());

        // Adds instead of copying, since all channels share the output. A buffer still marked as
        // cleared holds only silence and is left out.
        if (numSamples > 0 && !cb.hasBeenCleared())
            for (int ch = 0; ch < std::min (cb.getNumChannels(), outputChannels); ++ch)
                output.addFrom (ch, 0, cb, ch, 0, numSamples);
    }
}

bool QVEffectsStack::isNoiseSounding (int channelIndex) const noexcept
{
    // With the stack off no slot is processed, so a held voice must not keep the channel awake.
    if (!active.load())
        return false;

    // The State's type is asked first, so the dynamic_cast in isNoiseVoiceActive runs for noise
    // slots only.
    for (auto& slot : slots)
        if (slot.active.load() && isNoise (*slot.state) &&
            isNoiseVoiceActive (*slot.instances[(size_t)channelIndex]))
            return true;

    return false;
}

void QVEffectsStack::handleMidiMessage (const juce::MidiMessage& message, bool mpe)
{
    const auto channel = message.getChannel();

    // Messages without a channel, such as SysEx, report channel 0 and end here too.
    if (mode != layerMode || !active.load() || channel < 1 || channel > numMidiChannels)
        return;

    // In MIDI, controller 64 is the sustain pedal and 66 the sostenuto pedal.
    const auto isPedal = message.isController() &&
                         (message.getControllerNumber() == 64 || message.getControllerNumber() == 66);

    if (!(message.isNoteOnOrOff() || message.isAllNotesOff() || message.isAllSoundOff() || isPedal))
        return;

    // The MPE master channel's controllers reach every channel.
    const auto broadcast = mpe && channel == 1 && message.isController();

    for (auto& slot : slots)
    {
        if (!slot.active.load() || !isNoise (*slot.state))
            continue;

        // All-notes-off and all-sound-off are controller messages as well, so under MPE one sent
        // on channel 1 goes to every instance. A note on channel 1 still goes to instance 0 alone,
        // and one on channel 5 to instance 4.
        for (int j = 1; j <= (int)slot.instances.size(); ++j)
        {
            if (!broadcast && j != channel)
                continue;

            auto copy = message;
            copy.setChannel (j);
            sendToNoise (*slot.instances[(size_t)(j - 1)], copy);
        }
    }
}

// Undoes the per-voice bindings of one channel by pointing its parameters back at the common
// States. The chain records exist since the instances were built, so nothing is allocated here.
void QVEffectsStack::rebindChannel (int channel) noexcept
{
    const auto index = (size_t)(channel - 1);

    if (channel < 1 || index >= volumePanInstances.size())
    {
        jassertfalse;
        return;
    }

    for (auto& slot : slots)
        slot.instances[index]->bindToCommonState (*slot.state);

    volumePanInstances[index]->bindToCommonState (*volumePanState);
}

//==============================================================================
void QVEffectsStack::setActive (bool shouldBeActive)
{
    // While the stack is off, handleMidiMessage drops note-offs. A note held at this moment would
    // still be sounding when the stack comes back, so the generators are silenced on the way out.
    if (active.load() && !shouldBeActive)
        resetNoiseGenerators();

    active = shouldBeActive;
}

void QVEffectsStack::setSlotActive (int slot, bool shouldBeActive)
{
    if (!juce::isPositiveAndBelow (slot, numSlots))
    {
        jassertfalse;
        return;
    }

    auto& s = slots[(size_t)slot];

    // The same precaution for one slot: a switched-off slot receives no note-offs either.
    if (!shouldBeActive && isNoise (*s.state))
        for (auto& instance : s.instances)
            instance->reset();

    s.active = shouldBeActive;
    listeners.call (&Listener::slotsChanged);
}

void QVEffectsStack::setSelectedSlot (int slot)
{
    selectedSlot = slot;
    listeners.call (&Listener::selectedSlotChanged);
}

void QVEffectsStack::setSlotEffectType (int slot, juce::uint8 type)
{
    if (!juce::isPositiveAndBelow (slot, numSlots))
    {
        jassertfalse;
        return;
    }

    // Choosing the present type again changes nothing, so the slot keeps its values. A different
    // type starts from its own defaults and keeps the slot's switch.
    if (type == getSlotType (slot) || !isValidEffectType (type))
        return;

    rebuildSlot (slot, type, isSlotActive (slot), nullptr, true);
    listeners.call (&Listener::slotsChanged);
}

void QVEffectsStack::copySlotFrom (int targetSlot, QVEffectsStack& source, int sourceSlot)
{
    if (!juce::isPositiveAndBelow (targetSlot, numSlots) || !juce::isPositiveAndBelow (sourceSlot, numSlots))
    {
        jassertfalse;
        return;
    }

    // Takes over the type and the switch; with no saved element, the new State starts from its
    // defaults.
    rebuildSlot (targetSlot, source.getSlotType (sourceSlot), source.isSlotActive (sourceSlot), nullptr,
                 true);
    listeners.call (&Listener::slotsChanged);
}

// order[i] names the old slot that moves to position i, and must hold each of 0 to 3 exactly once.
// Effects are moved, not rebuilt, so their values and ringing tails survive.
void QVEffectsStack::reorderSlots (const std::vector<int>& order)
{
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());

    if (sorted != std::vector<int>{ 0, 1, 2, 3 })
    {
        jassertfalse;
        return;
    }

    underProcessingLock (true,
                         [&]
                         {
                             // All four slots are lifted out first; exchanging directly within
                             // slots would overwrite contents that a later position still needs.
                             std::array<SlotContents, numSlots> old;

                             for (size_t i = 0; i < slots.size(); ++i)
                             {
                                 old[i].active = slots[i].active.load();
                                 old[i].state = std::move (slots[i].state);
                                 old[i].instances = std::move (slots[i].instances);
                             }

                             for (size_t i = 0; i < slots.size(); ++i)
                                 exchange ((int)i, old[(size_t)order[i]]);
                         });

    // The selection follows its effect: with order 2, 0, 1, 3 and slot 2 selected, the old slot 2
    // now sits at position 0, so 0 becomes selected.
    const auto previous = selectedSlot.load();
    const auto found = std::find (order.begin(), order.end(), previous);

    if (found != order.end())
        selectedSlot = (int)(found - order.begin());

    listeners.call (&Listener::selectedSlotChanged);
    listeners.call (&Listener::slotsChanged);
}

void QVEffectsStack::resetNoiseGenerators()
{
    for (auto& slot : slots)
        if (isNoise (*slot.state))
            for (auto& instance : slot.instances)
                instance->reset();
}

//==============================================================================
void QVEffectsStack::saveToXml (juce::XmlElement& effects, QVDocumentMode serialisationMode) const
{
    juce::ignoreUnused (serialisationMode);

    effects.setAttribute ("active", active.load() ? 1 : 0);

    for (int j = 0; j < numSlots; ++j)
    {
        const auto& slot = slots[(size_t)j];
        // The attribute is stored inverted: 1 means that the slot is off. loadFromXml negates it
        // again, and a missing one reads as on.
        effects.setAttribute ("s" + juce::String (j), slot.active.load() ? 0 : 1);

        auto* element = effects.createNewChildElement ("S");
        element->setAttribute ("SlotNum", j);
        element->setAttribute ("type", (int)slot.state->getTypeId());
        slot.state->saveToXml (*element);
    }
}

void QVEffectsStack::loadFromXml (const juce::XmlElement& effects, QVDocumentMode serialisationMode)
{
    juce::ignoreUnused (serialisationMode);

    const auto shouldBeActive = effects.getBoolAttribute ("active", true);

    if (active.load() && !shouldBeActive)
        resetNoiseGenerators();

    active = shouldBeActive;

    std::array<bool, numSlots> slotOn{};

    for (int j = 0; j < numSlots; ++j)
        slotOn[(size_t)j] = !effects.getBoolAttribute ("s" + juce::String (j), false);

    // One element per slot is built, the last valid one as before: a document with thousands of slot
    // elements builds four effects, not thousands.
    std::array<const juce::XmlElement*, numSlots> slotElements{};

    for (auto* element : effects.getChildWithTagNameIterator ("S"))
    {
        const auto slotNum = element->getIntAttribute ("SlotNum", -1);

        // An element with a bad slot number or type is passed over, so it cannot displace an
        // earlier valid one. For one slot, types 3 then 5 build 5, while 5 then 40 also build 5.
        if (juce::isPositiveAndBelow (slotNum, numSlots) &&
            isValidEffectType (element->getIntAttribute ("type", -1)))
            slotElements[(size_t)slotNum] = element;
    }

    // A slot without a valid element keeps its present effect and switch.
    for (int j = 0; j < numSlots; ++j)
        if (const auto* element = slotElements[(size_t)j])
            // The owner holds the processing lock around the whole load.
            rebuildSlot (j, element->getIntAttribute ("type", -1), slotOn[(size_t)j], element, false);
}

//==============================================================================
bool QVEffectsStack::isNoise (const QVEffectStateBase& state) noexcept
{
    return state.getTypeId() == (juce::uint8)QVEffectType::Noise;
}

// Makes a complete slot without touching the running ones. The type must be valid, as the created
// State is used unchecked.
QVEffectsStack::SlotContents QVEffectsStack::buildSlot (int type, bool slotActive,
                                                        const juce::XmlElement* slotElement) const
{
    SlotContents contents;
    contents.active = slotActive;
    contents.state = QVEffects::createState (type);

    if (slotElement != nullptr)
        contents.state->loadFromXml (*slotElement);

    // Noted once, so that all instances get the same preparation and rebuildSlot can tell whether
    // it is out of date.
    contents.preparedRate = sampleRate.load();
    contents.preparedBlockSize = blockSize.load();

    const auto count = instanceCount (mode);
    contents.instances.reserve ((size_t)count);

    for (int i = 0; i < count; ++i)
    {
        auto instance = QVEffects::createEffect (type, playhead);
        // Binding comes before preparing because an effect may read its parameters in prepare, as
        // the distortion does to set the start of its ramps.
        instance->bindToCommonState (*contents.state);
        instance->prepare (contents.preparedRate, contents.preparedBlockSize);
        contents.instances.push_back (std::move (instance));
    }

    return contents;
}

// Swaps both ways: contents leaves with the old slot, so nothing is destroyed while the lock is
// held. Only pointers and flags move, which keeps the locked stretch short.
void QVEffectsStack::exchange (int slot, SlotContents& contents) noexcept
{
    auto& s = slots[(size_t)slot];
    const auto wasActive = s.active.load();

    s.active = contents.active;
    std::swap (s.state, contents.state);
    std::swap (s.instances, contents.instances);
    contents.active = wasActive;
}

void QVEffectsStack::rebuildSlot (int slot, int type, bool slotActive, const juce::XmlElement* slotElement,
                                  bool lock)
{
    if (!isValidEffectType (type))
        return;

    // Building allocates and prepares up to a full set of instances, so it comes before the lock
    // that this method takes.
    auto contents = buildSlot (type, slotActive, slotElement);

    underProcessingLock (lock,
                         [&]
                         {
                             // A preparation that came in while the slot was being built leaves the new
                             // instances at the old rate; catch up before they run.
                             if (contents.preparedRate != sampleRate.load() ||
                                 contents.preparedBlockSize != blockSize.load())
                                 for (auto& instance : contents.instances)
                                     instance->prepare (sampleRate.load(), blockSize.load());

                             exchange (slot, contents);
                         });

    // contents now holds the old slot, destroyed here outside the lock: instances first, then State.
}

template <typename Function>
void QVEffectsStack::underProcessingLock (bool lock, Function&& function)
{
    // Pass false when the caller already holds the mutex: it is not recursive, and locking it
    // twice on one thread is undefined. With no mutex set, the function simply runs.
    if (lock && processingLock != nullptr)
    {
        const std::lock_guard<std::mutex> guard (*processingLock);
        function();
    }
    else
    {
        function();
    }
}
