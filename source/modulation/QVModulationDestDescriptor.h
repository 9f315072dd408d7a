#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include <juce_core/juce_core.h>

class QVModulationHost;

// Names what a modulation link drives, by numbers only: a parameter of a layer, a parameter of the
// effect in a layer's or the master's slot (with the effect type the link was made for), or the master
// volume. Stored as a one-byte type code followed by the alternative's fields.
class QVModulationDestDescriptor
{
public:
    // The nine layer parameters share one shape; the code tells them apart.
    template <std::uint8_t Code>
    struct LayerParameter
    {
        static constexpr std::uint8_t typeCode = Code;
        std::int32_t layer = 0;
        bool operator== (const LayerParameter&) const = default;
    };

    using LayerVolume = LayerParameter<0>;
    using LayerPan = LayerParameter<1>;
    using LayerTranspose = LayerParameter<30>;
    using LayerOctave = LayerParameter<31>;
    using LayerFineTune = LayerParameter<32>;
    using LayerAttack = LayerParameter<33>;
    using LayerDecay = LayerParameter<34>;
    using LayerSustain = LayerParameter<35>;
    using LayerRelease = LayerParameter<36>;

    struct LayerEffectParameter
    {
        static constexpr std::uint8_t typeCode = 80;
        std::int32_t layer = 0;
        std::int32_t slot = 0;
        std::uint8_t effectType = 0;
        std::uint64_t parameter = 0;
        bool operator== (const LayerEffectParameter&) const = default;
    };

    struct MasterEffectParameter
    {
        static constexpr std::uint8_t typeCode = 100;
        std::int32_t slot = 0;
        std::uint8_t effectType = 0;
        std::uint64_t parameter = 0;
        bool operator== (const MasterEffectParameter&) const = default;
    };

    struct MasterVolume
    {
        static constexpr std::uint8_t typeCode = 200;
        bool operator== (const MasterVolume&) const = default;
    };

    using Alternative = std::variant<LayerVolume, LayerPan, LayerTranspose, LayerOctave, LayerFineTune,
                                     LayerAttack, LayerDecay, LayerSustain, LayerRelease,
                                     LayerEffectParameter, MasterEffectParameter, MasterVolume>;

    template <typename T>
    QVModulationDestDescriptor (T value) noexcept requires std::is_constructible_v<Alternative, T>
        : alternative (value)
    {
    }

    const Alternative& get() const noexcept { return alternative; }

    template <typename T>
    const T* getIf() const noexcept
    {
        return std::get_if<T> (&alternative);
    }

    int getIndex() const noexcept { return (int)alternative.index(); }
    std::uint8_t getTypeCode() const noexcept;

    juce::String getName() const;

    juce::String toString() const;
    static std::optional<QVModulationDestDescriptor> fromString (const juce::String& text);

    bool operator== (const QVModulationDestDescriptor&) const = default;

    // Alternatives 0..9.
    bool isLayerDestination() const noexcept;

    // The layer index of a layer destination; nothing for the master destinations.
    std::optional<int> getLayer() const noexcept;

    bool belongsToLayer (int layer) const noexcept;
    bool isLayerEffectSlot (int layer, int slot) const noexcept;
    bool isMasterEffectSlot (int slot) const noexcept;
    bool remapLayerEffectSlot (int layer, int oldSlot, int newSlot) noexcept;
    bool remapMasterEffectSlot (int oldSlot, int newSlot) noexcept;
    QVModulationDestDescriptor withLayer (int layer) const noexcept;

    // Whether the destination names something that exists in the host: its layer and slot are among the
    // four that exist, and an effect destination's slot still holds the effect type it was made for.
    bool isValid (QVModulationHost& host) const;

private:
    Alternative alternative;
};
