/*
 * Names modulation sources and converts them to and from their saved text. A one-byte type code
 * identifies the kind of source; writing puts it first, followed by the numbers that kind carries,
 * and reading uses it to decide which numbers to expect. The two directions must therefore agree
 * on codes, field order and field widths, or saved links come back as different sources or not at
 * all.
 */
#include "modulation/QVModulationSourceId.h"

#include "core/QVPackedBlock.h"

namespace
{
// Merges several lambdas into one callable for std::visit. With one lambda per alternative, adding
// a kind of source without handling it in a visit fails to compile.
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
} // namespace

// The code goes into saved text, so changing the value of an existing one alters how stored links
// are read.
std::uint8_t QVModulationSourceId::getTypeCode() const noexcept
{
    return std::visit (Overloaded{ [] (const MidiController&) { return midiControllerCode; },
                                   [] (const ModulationEngine&) { return modulationEngineCode; },
                                   [] (const MPEStrike&) { return mpeStrikeCode; },
                                   [] (const MPELift&) { return mpeLiftCode; },
                                   [] (const MPEBend&) { return mpeBendCode; },
                                   [] (const MPEPressure&) { return mpePressureCode; },
                                   [] (const MPETimbre&) { return mpeTimbreCode; },
                                   [] (const MacroKnob&) { return macroKnobCode; } },
                       alternative);
}

bool QVModulationSourceId::isMPE() const noexcept
{
    // Depends on the MPE codes being contiguous, from strike as the lowest to timbre as the
    // highest. A new code placed between them would count as MPE.
    const auto code = getTypeCode();
    return code >= mpeStrikeCode && code <= mpeTimbreCode;
}

juce::String QVModulationSourceId::getName() const
{
    // Engines are stored from 0 and shown from 1, so engine 0 reads "Modulation Engine 1";
    // controller and knob numbers appear as stored. The channel is left out, so ids differing only
    // in channel share a name. The plain literals are wrapped because std::visit needs one return
    // type from every lambda.
    return std::visit (
        Overloaded{ [] (const MidiController& c) { return "CC " + juce::String (c.controller); },
                    [] (const ModulationEngine& e)
                    { return "Modulation Engine " + juce::String (e.engine + 1); },
                    [] (const MPEStrike&) { return juce::String ("MPE Strike"); },
                    [] (const MPELift&) { return juce::String ("MPE Lift"); },
                    [] (const MPEBend&) { return juce::String ("MPE Bend"); },
                    [] (const MPEPressure&) { return juce::String ("MPE Pressure"); },
                    [] (const MPETimbre&) { return juce::String ("MPE Timbre"); },
                    [] (const MacroKnob& k) { return "Macro Knob " + juce::String (k.knob); } },
        alternative);
}

juce::String QVModulationSourceId::toString() const
{
    QVPackedBlock::Writer writer;
    writer.writeByte (getTypeCode());

    // MPE sources match none of these branches, so their block is the type code alone.
    if (const auto* c = getIf<MidiController>())
    {
        writer.writeInt32 (c->controller);
        writer.writeInt32 (c->channel);
    }
    else if (const auto* e = getIf<ModulationEngine>())
    {
        writer.writeInt32 (e->engine);
    }
    else if (const auto* k = getIf<MacroKnob>())
    {
        writer.writeInt32 (k->knob);
    }

    return writer.toText();
}

// Gives nullopt when the text is no block, the code is missing or unknown, or a number is cut
// short. Numbers are not range-checked here: engine -1 parses, and the resolver later turns it
// into the inert source.
std::optional<QVModulationSourceId> QVModulationSourceId::fromString (const juce::String& text)
{
    const auto block = QVPackedBlock::fromText (text);
    if (!block)
        return std::nullopt;

    QVPackedBlock::Reader reader (*block);
    const auto code = reader.readByte();
    if (!code)
        return std::nullopt;

    switch (*code)
    {
        case midiControllerCode:
        {
            // Controller first, then channel, in the order toString writes them; swapping the
            // reads would exchange the two numbers without any error.
            const auto controller = reader.readInt32();
            const auto channel = reader.readInt32();
            if (!controller || !channel)
                return std::nullopt;
            return QVModulationSourceId (MidiController{ *controller, *channel });
        }
        case modulationEngineCode:
        {
            const auto engine = reader.readInt32();
            if (!engine)
                return std::nullopt;
            return QVModulationSourceId (ModulationEngine{ *engine });
        }
        case mpeStrikeCode:
            return QVModulationSourceId (MPEStrike{});
        case mpeLiftCode:
            return QVModulationSourceId (MPELift{});
        case mpeBendCode:
            return QVModulationSourceId (MPEBend{});
        case mpePressureCode:
            return QVModulationSourceId (MPEPressure{});
        case mpeTimbreCode:
            return QVModulationSourceId (MPETimbre{});
        case macroKnobCode:
        {
            const auto knob = reader.readInt32();
            if (!knob)
                return std::nullopt;
            return QVModulationSourceId (MacroKnob{ *knob });
        }
        default:
            return std::nullopt;
    }
}
