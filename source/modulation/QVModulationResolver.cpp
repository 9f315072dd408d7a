/*
 * Turns stored modulation identifiers into references or pointers to live objects, without
 * allocating or keeping state of its own. Plain links go through the host: a source id becomes a
 * registry controller or an engine's source, and a destination becomes a parameter of a layer or
 * of the master effects. MPE links go through one voice instead, ending at the voice's own sources
 * and copies or at the effect instances of its MIDI channel. Both paths share the same range and
 * effect-type tests, so a stale or foreign index ends in the inert source or in null.
 */
#include "modulation/QVModulationResolver.h"

#include "core/QVLayer.h"
#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationEngine.h"
#include "modulation/QVModulationHost.h"
#include "modulation/QVVoiceModulationDataMPE.h"

namespace
{
using Dest = QVModulationDestDescriptor;

// Every source fallback below returns a reference to this one object, so callers need no null
// test. It is const because its public value could otherwise be stored to, which would feed every
// unresolved link at once.
const QVModulationSourceCC inertSource;

// Takes the index signed, so a stored -1 is rejected here before any cast to size_t. A count of 0
// rejects every index.
bool isIndexInRange (std::int32_t index, int count) noexcept
{
    return index >= 0 && index < count;
}

// Linear search by identifier; the first match wins and null means the effect has no such
// parameter. The pointer belongs to the state's owner.
QVParameter* findParameter (const QVEffectStateBase& state, std::uint64_t identifier) noexcept
{
    for (const auto& entry : state.getEntries())
        if (entry.identifier == identifier)
            return entry.parameter;

    return nullptr;
}

// The common State of a slot, when the slot exists and still holds the effect type the link was made for.
const QVEffectStateBase* findSlotState (const QVEffectsStack& stack, std::int32_t slot,
                                        std::uint8_t effectType) noexcept
{
    // The range test must come first, because the slot type is looked up with the same index. The
    // type test stops a link made for one effect from driving a parameter of another that now
    // occupies the slot.
    if (!isIndexInRange (slot, QVModulationHost::numEffectSlots) || stack.getSlotType (slot) != effectType)
        return nullptr;

    return &stack.getSlotState (slot);
}

// The caller has already checked the layer index. Volume and pan live in the effects stack's
// common volume/pan state, while the other fixed destinations are members of the layer itself.
QVParameter* findLayerParameter (QVLayer& layer, const Dest& destination) noexcept
{
    if (destination.getIf<Dest::LayerVolume>())
        return &layer.getEffectsStack().getVolumePanState().getVolume();
    if (destination.getIf<Dest::LayerPan>())
        return &layer.getEffectsStack().getVolumePanState().getPan();
    if (destination.getIf<Dest::LayerTranspose>())
        return &layer.getTranspose();
    if (destination.getIf<Dest::LayerOctave>())
        return &layer.getOctave();
    if (destination.getIf<Dest::LayerFineTune>())
        return &layer.getFineTune();
    if (destination.getIf<Dest::LayerAttack>())
        return &layer.getAttack();
    if (destination.getIf<Dest::LayerDecay>())
        return &layer.getDecay();
    if (destination.getIf<Dest::LayerSustain>())
        return &layer.getSustain();
    if (destination.getIf<Dest::LayerRelease>())
        return &layer.getRelease();

    if (const auto* d = destination.getIf<Dest::LayerEffectParameter>())
        if (const auto* state = findSlotState (layer.getEffectsStack(), d->slot, d->effectType))
            return findParameter (*state, d->parameter);

    return nullptr;
}
} // namespace

const QVModulationSourceCC& QVModulationResolver::getInertSource() noexcept
{
    return inertSource;
}

const QVModulationSource&
QVModulationResolver::resolveSource (QVModulationHost& host, const QVModulationSourceId& id,
                                     const QVModulationSourceCC* registrySource) noexcept
{
    // A controller id without a registry entry falls through: it matches no engine either, so it
    // ends at the inert source, as MPE and macro knob ids do.
    if (id.getIf<QVModulationSourceId::MidiController>() && registrySource != nullptr)
        return *registrySource;

    if (const auto* engine = id.getIf<QVModulationSourceId::ModulationEngine>())
        if (isIndexInRange (engine->engine, QVModulationHost::numEngines))
            return host.getModulationEngine (engine->engine).getSource();

    return inertSource;
}

QVParameter* QVModulationResolver::resolveDestination (QVModulationHost& host,
                                                       const QVModulationDestDescriptor& destination) noexcept
{
    // This tests whether a layer is present, not its number, so layer 0 enters the branch too. A
    // destination with a layer never reaches the master cases below.
    if (const auto layer = destination.getLayer())
    {
        if (!isIndexInRange (*layer, QVModulationHost::numLayers))
            return nullptr;

        return findLayerParameter (host.getLayer (*layer), destination);
    }

    if (const auto* d = destination.getIf<Dest::MasterEffectParameter>())
    {
        if (const auto* state = findSlotState (host.getMasterEffects(), d->slot, d->effectType))
            return findParameter (*state, d->parameter);
        return nullptr;
    }

    if (destination.getIf<Dest::MasterVolume>())
        return &host.getMasterEffects().getVolumePanState().getVolume();

    return nullptr;
}

// The returned reference points into the voice, so it must not outlive it. An id that is not one
// of the five MPE kinds gives the inert source.
const QVModulationSource& QVModulationResolver::resolveVoiceSource (QVVoiceModulationDataMPE& voice,
                                                                    const QVModulationSourceId& id) noexcept
{
    using Source = QVModulationSourceId;

    if (id.getIf<Source::MPEStrike>())
        return voice.strike;
    if (id.getIf<Source::MPELift>())
        return voice.lift;
    if (id.getIf<Source::MPEBend>())
        return voice.bend;
    if (id.getIf<Source::MPEPressure>())
        return voice.pressure;
    if (id.getIf<Source::MPETimbre>())
        return voice.timbre;

    return inertSource;
}

QVParameter* QVModulationResolver::resolveVoiceDestination (QVLayer& layer, QVVoiceModulationData& voice,
                                                            const QVModulationDestDescriptor& destination,
                                                            int channel) noexcept
{
    // A link aimed at another layer must leave this voice alone.
    if (!destination.belongsToLayer (layer.getIndex()))
        return nullptr;

    auto& stack = layer.getEffectsStack();
    // Channels count from 1 and instances from 0: channel 1 uses index 0, channel 16 index 15, and
    // channel 0 gives -1, which fails the range test.
    const auto channelIndex = channel - 1;
    const auto channelExists = isIndexInRange (channelIndex, (int)stack.getVolumePanInstances().size());

    if (destination.getIf<Dest::LayerVolume>() || destination.getIf<Dest::LayerPan>())
    {
        if (!channelExists)
            return nullptr;

        // Relies on the table's order, volume first and pan second; reordering it would swap the
        // two destinations.
        const auto& ids = QVEffects::volumePanParameterIds;
        const auto identifier =
            destination.getIf<Dest::LayerVolume>() ? ids[0].identifier : ids[1].identifier;
        return findParameter (*stack.getVolumePanInstances()[(size_t)channelIndex]->getState(), identifier);
    }

    // These are the voice's own copies, so they resolve even when the channel has no instance.
    if (destination.getIf<Dest::LayerTranspose>())
        return &voice.transpose;
    if (destination.getIf<Dest::LayerOctave>())
        return &voice.octave;
    if (destination.getIf<Dest::LayerFineTune>())
        return &voice.fineTune;
    if (destination.getIf<Dest::LayerAttack>())
        return &voice.attack;
    if (destination.getIf<Dest::LayerDecay>())
        return &voice.decay;
    if (destination.getIf<Dest::LayerSustain>())
        return &voice.sustain;
    if (destination.getIf<Dest::LayerRelease>())
        return &voice.release;

    if (const auto* d = destination.getIf<Dest::LayerEffectParameter>())
    {
        // The common state serves only to check the slot and effect type here; the parameter
        // itself comes from the channel's instance below.
        if (!channelExists || findSlotState (stack, d->slot, d->effectType) == nullptr)
            return nullptr;

        // The channel was tested against the volume/pan instances, and this slot has its own list,
        // so its size is tested separately before indexing.
        const auto& instances = stack.getSlotInstances (d->slot);
        if (!isIndexInRange (channelIndex, (int)instances.size()))
            return nullptr;

        return findParameter (*instances[(size_t)channelIndex]->getState(), d->parameter);
    }

    return nullptr;
}
