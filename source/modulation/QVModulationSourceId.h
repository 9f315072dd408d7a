#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include <juce_core/juce_core.h>

// Names what drives a modulation link, by numbers only, so that it means the same thing in a saved
// document, after a layer copy and in another state. Stored as a one-byte type code followed by the
// alternative's fields.
class QVModulationSourceId
{
public:
    struct MidiController
    {
        std::int32_t controller = 0;
        std::int32_t channel = 0; // stored and read back, never matched
        bool operator== (const MidiController&) const = default;
    };

    struct ModulationEngine
    {
        std::int32_t engine = 0;
        bool operator== (const ModulationEngine&) const = default;
    };

    struct MPEStrike
    {
        bool operator== (const MPEStrike&) const = default;
    };
    struct MPELift
    {
        bool operator== (const MPELift&) const = default;
    };
    struct MPEBend
    {
        bool operator== (const MPEBend&) const = default;
    };
    struct MPEPressure
    {
        bool operator== (const MPEPressure&) const = default;
    };
    struct MPETimbre
    {
        bool operator== (const MPETimbre&) const = default;
    };

    struct MacroKnob
    {
        std::int32_t knob = 0;
        bool operator== (const MacroKnob&) const = default;
    };

    using Alternative = std::variant<MidiController, ModulationEngine, MPEStrike, MPELift, MPEBend,
                                     MPEPressure, MPETimbre, MacroKnob>;

    static constexpr std::uint8_t midiControllerCode = 20;
    static constexpr std::uint8_t modulationEngineCode = 30;
    static constexpr std::uint8_t mpeStrikeCode = 40;
    static constexpr std::uint8_t mpeLiftCode = 41;
    static constexpr std::uint8_t mpeBendCode = 42;
    static constexpr std::uint8_t mpePressureCode = 43;
    static constexpr std::uint8_t mpeTimbreCode = 44;
    static constexpr std::uint8_t macroKnobCode = 50;

    template <typename T>
    QVModulationSourceId (T value) noexcept requires std::is_constructible_v<Alternative, T>
        : alternative (value)
    {
    }

    const Alternative& get() const noexcept { return alternative; }

    template <typename T>
    const T* getIf() const noexcept
    {
        return std::get_if<T> (&alternative);
    }

    // Position of the alternative in the list above (not the stored code).
    int getIndex() const noexcept { return (int)alternative.index(); }

    std::uint8_t getTypeCode() const noexcept;
    bool hasTypeCode (std::uint8_t code) const noexcept { return getTypeCode() == code; }

    // The five dimensions whose values exist per voice.
    bool isMPE() const noexcept;

    juce::String getName() const;

    juce::String toString() const;
    static std::optional<QVModulationSourceId> fromString (const juce::String& text);

    bool operator== (const QVModulationSourceId&) const = default;

private:
    Alternative alternative;
};
