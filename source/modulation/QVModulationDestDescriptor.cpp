/*
 * Gives a modulation destination its display name and its stored text, reads that text back, and
 * answers which layer or effect slot it refers to. Control branches on the type the variant holds,
 * through std::visit or a typed pointer that is null for other types. toString writes the type
 * code and then the fields, and fromString must read them in the same order. Parsing checks only
 * that the fields are present, so a parsed descriptor can name a layer or slot that does not exist
 * until isValid tests it against a host.
 */
#include "modulation/QVModulationDestDescriptor.h"

#include "core/QVPackedBlock.h"
#include "effects/QVEffectsStack.h"
#include "core/QVLayer.h"
#include "modulation/QVModulationHost.h"

namespace
{
// Inherits the call operators of several lambdas, so std::visit can pick the one that fits the
// held type. C++20 deduces the template arguments from the braces, so no deduction guide is
// needed.
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// A compile-time flag, true only for the specialisation below. It lets "if constexpr" drop code
// that touches d.layer for types without that field.
template <typename T>
constexpr bool isLayerParameter = false;

template <std::uint8_t Code>
constexpr bool isLayerParameter<QVModulationDestDescriptor::LayerParameter<Code>> = true;

bool isIndexInRange (std::int32_t index, int count) noexcept
{
    // The index is signed because it can come from stored text. With a count of 4, 0 to 3 pass
    // while -1 and 4 fail.
    return index >= 0 && index < count;
}

template <typename T>
std::optional<QVModulationDestDescriptor> readLayerParameter (QVPackedBlock::Reader& reader)
{
    const auto layer = reader.readInt32();
    // A missing field rejects the text instead of quietly becoming layer 0.
    if (!layer)
        return std::nullopt;
    return QVModulationDestDescriptor (T{ *layer });
}

bool slotHoldsType (const QVEffectsStack& stack, std::int32_t slot, std::uint8_t type)
{
    // The range test comes first, so getSlotType is not asked about a slot outside the range.
    return isIndexInRange (slot, QVModulationHost::numEffectSlots) && stack.getSlotType (slot) == type;
}
} // namespace

std::uint8_t QVModulationDestDescriptor::getTypeCode() const noexcept
{
    // The code belongs to the type, not to its position in the variant: LayerTranspose has index 2
    // but code 30.
    return std::visit ([] (const auto& a) { return std::decay_t<decltype (a)>::typeCode; }, alternative);
}

juce::String QVModulationDestDescriptor::getName() const
{
    // Layers count from 0 inside and from 1 on screen, so layer 0 gives "Layer 1 Volume".
    const auto layerName = [] (std::int32_t layer, const char* what)
    { return "Layer " + juce::String (layer + 1) + " " + what; };

    // std::visit needs one return type from all the lambdas, which is why the last one wraps its
    // literal in a juce::String.
    return std::visit (Overloaded{ [&] (const LayerVolume& d) { return layerName (d.layer, "Volume"); },
                                   [&] (const LayerPan& d) { return layerName (d.layer, "Pan"); },
                                   [&] (const LayerTranspose& d) { return layerName (d.layer, "Transpose"); },
                                   [&] (const LayerOctave& d) { return layerName (d.layer, "Octave"); },
                                   [&] (const LayerFineTune& d) { return layerName (d.layer, "Fine Tune"); },
                                   [&] (const LayerAttack& d) { return layerName (d.layer, "Attack"); },
                                   [&] (const LayerDecay& d) { return layerName (d.layer, "Decay"); },
                                   [&] (const LayerSustain& d) { return layerName (d.layer, "Sustain"); },
                                   [&] (const LayerRelease& d) { return layerName (d.layer, "Release"); },
                                   [] (const LayerEffectParameter& d) {
                                       // The parameter number is left out, so two parameters of
                                       // the same slot share a name. Compare descriptors, not
                                       // names.
                                       return "Layer " + juce::String (d.layer + 1) + " FX " +
                                              juce::String (d.slot + 1) + " Parameter";
                                   },
                                   [] (const MasterEffectParameter& d)
                                   { return "Master FX " + juce::String (d.slot + 1) + " Parameter"; },
                                   [] (const MasterVolume&) { return juce::String ("Master Volume"); } },
                       alternative);
}

juce::String QVModulationDestDescriptor::toString() const
{
    QVPackedBlock::Writer writer;
    writer.writeByte (getTypeCode());

    // The lambdas with an exact type win over the generic one, which is left with the nine layer
    // parameters. MasterVolume needs its empty lambda, as it has no layer for the generic one to
    // write.
    std::visit (Overloaded{ [&] (const LayerEffectParameter& d)
                            {
                                writer.writeInt32 (d.layer);
                                writer.writeInt32 (d.slot);
                                writer.writeByte (d.effectType);
                                writer.writeUInt64 (d.parameter);
                            },
                            [&] (const MasterEffectParameter& d)
                            {
                                writer.writeInt32 (d.slot);
                                writer.writeByte (d.effectType);
                                writer.writeUInt64 (d.parameter);
                            },
                            [] (const MasterVolume&) {},
                            [&] (const auto& d) { writer.writeInt32 (d.layer); } },
                alternative);

    return writer.toText();
}

std::optional<QVModulationDestDescriptor> QVModulationDestDescriptor::fromString (const juce::String& text)
{
    const auto block = QVPackedBlock::fromText (text);
    if (!block)
        return std::nullopt;

    QVPackedBlock::Reader reader (*block);
    const auto code = reader.readByte();
    if (!code)
        return std::nullopt;

    // The codes are part of the stored form. Changing one makes text that is already saved read as
    // another destination or fail.
    switch (*code)
    {
        case LayerVolume::typeCode:
            return readLayerParameter<LayerVolume> (reader);
        case LayerPan::typeCode:
            return readLayerParameter<LayerPan> (reader);
        case LayerTranspose::typeCode:
            return readLayerParameter<LayerTranspose> (reader);
        case LayerOctave::typeCode:
            return readLayerParameter<LayerOctave> (reader);
        case LayerFineTune::typeCode:
            return readLayerParameter<LayerFineTune> (reader);
        case LayerAttack::typeCode:
            return readLayerParameter<LayerAttack> (reader);
        case LayerDecay::typeCode:
            return readLayerParameter<LayerDecay> (reader);
        case LayerSustain::typeCode:
            return readLayerParameter<LayerSustain> (reader);
        case LayerRelease::typeCode:
            return readLayerParameter<LayerRelease> (reader);

        case LayerEffectParameter::typeCode:
        {
            const auto layer = reader.readInt32();
            const auto slot = reader.readInt32();
            const auto type = reader.readByte();
            const auto parameter = reader.readUInt64();
            // This tests whether each field was read, not its value, so a stored slot 0 or effect
            // type 0 passes.
            if (!layer || !slot || !type || !parameter)
                return std::nullopt;
            return QVModulationDestDescriptor (LayerEffectParameter{ *layer, *slot, *type, *parameter });
        }

        case MasterEffectParameter::typeCode:
        {
            const auto slot = reader.readInt32();
            const auto type = reader.readByte();
            const auto parameter = reader.readUInt64();
            if (!slot || !type || !parameter)
                return std::nullopt;
            return QVModulationDestDescriptor (MasterEffectParameter{ *slot, *type, *parameter });
        }

        case MasterVolume::typeCode:
            // Nothing follows the code for the master volume, so no further read can fail.
            return QVModulationDestDescriptor (MasterVolume{});

        default:
            return std::nullopt;
    }
}

bool QVModulationDestDescriptor::isLayerDestination() const noexcept
{
    return getLayer().has_value();
}

std::optional<int> QVModulationDestDescriptor::getLayer() const noexcept
{
    // The return type is spelled out because one branch gives an int and the other std::nullopt,
    // which would not deduce to one type.
    return std::visit (
        [] (const auto& d) -> std::optional<int>
        {
            using T = std::decay_t<decltype (d)>;
            if constexpr (isLayerParameter<T> || std::is_same_v<T, LayerEffectParameter>)
                return d.layer;
            else
                return std::nullopt;
        },
        alternative);
}

bool QVModulationDestDescriptor::belongsToLayer (int layer) const noexcept
{
    const auto own = getLayer();
    // A master destination has no layer, so it matches no number passed in.
    return own.has_value() && *own == layer;
}

bool QVModulationDestDescriptor::isLayerEffectSlot (int layer, int slot) const noexcept
{
    const auto* d = getIf<LayerEffectParameter>();
    // Effect type and parameter are ignored, so each link into that slot matches, whichever
    // parameter it drives.
    return d != nullptr && d->layer == layer && d->slot == slot;
}

bool QVModulationDestDescriptor::isMasterEffectSlot (int slot) const noexcept
{
    const auto* d = getIf<MasterEffectParameter>();
    return d != nullptr && d->slot == slot;
}

bool QVModulationDestDescriptor::remapLayerEffectSlot (int layer, int oldSlot, int newSlot) noexcept
{
    auto* d = std::get_if<LayerEffectParameter> (&alternative);
    // A descriptor for another slot stays untouched. When swapping slots 0 and 1, stop after the
    // first true: remapping 0 to 1 and then 1 to 0 would bring the same descriptor back to 0.
    if (d == nullptr || d->layer != layer || d->slot != oldSlot)
        return false;

    // Effect type and parameter move along unchanged, so isValid holds only if the new slot has
    // the same type of effect.
    d->slot = newSlot;
    return true;
}

bool QVModulationDestDescriptor::remapMasterEffectSlot (int oldSlot, int newSlot) noexcept
{
    auto* d = std::get_if<MasterEffectParameter> (&alternative);
    if (d == nullptr || d->slot != oldSlot)
        return false;

    d->slot = newSlot;
    return true;
}

QVModulationDestDescriptor QVModulationDestDescriptor::withLayer (int layer) const noexcept
{
    auto copy = *this;

    std::visit (
        [layer] (auto& d)
        {
            using T = std::decay_t<decltype (d)>;
            // Master destinations come back as plain copies. The new layer is not range-checked
            // here.
            if constexpr (isLayerParameter<T> || std::is_same_v<T, LayerEffectParameter>)
                d.layer = layer;
        },
        copy.alternative);

    return copy;
}

bool QVModulationDestDescriptor::isValid (QVModulationHost& host) const
{
    // Stored numbers are not limited: a layer or slot outside the four that exist names nothing.
    if (const auto layer = getLayer(); layer && !isIndexInRange (*layer, QVModulationHost::numLayers))
        return false;

    // The test above must come first, because d->layer is used here to pick a layer of the host.
    if (const auto* d = getIf<LayerEffectParameter>())
        return slotHoldsType (host.getLayer (d->layer).getEffectsStack(), d->slot, d->effectType);

    if (const auto* d = getIf<MasterEffectParameter>())
        return slotHoldsType (host.getMasterEffects(), d->slot, d->effectType);

    // Layer parameters and the master volume depend on no effect slot, so nothing is left to
    // check.
    return true;
}
