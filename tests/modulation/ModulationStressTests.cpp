/*
 * Loads one modulation link for each destination the host lists, with ranges from subnormal to
 * infinite and NaN, then plays 300 short blocks and reads every collected parameter after each
 * one. The two collecting helpers walk the host's effect slots, so both run after the effects are
 * chosen, and the links arrive through XML as a document would bring them. Voices are rebound on
 * random channels while the blocks run, so the channels' effect instances change hands in
 * mid-play. A single value that is not finite or leaves 0..1 ends the test at once.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVEffectType.h"
#include "modulation/ModulationFixture.h"
#include "modulation/QVVoiceModulationDataMPE.h"

namespace
{
using Source = QVModulationSourceId;
using Dest = QVModulationDestDescriptor;
using tessellon::test::ModulationFixture;

// Every destination the host offers, effect parameters of every slot included.
std::vector<Dest> allDestinations (ModulationFixture& host)
{
    std::vector<Dest> destinations;

    for (int layer = 0; layer < 4; ++layer)
    {
        // Nine destinations per layer, so 36 before any effect parameter. Glide is not among them,
        // although allParameters reads it.
        for (const Dest d : { Dest (Dest::LayerVolume{ layer }), Dest (Dest::LayerPan{ layer }),
                              Dest (Dest::LayerTranspose{ layer }), Dest (Dest::LayerOctave{ layer }),
                              Dest (Dest::LayerFineTune{ layer }), Dest (Dest::LayerAttack{ layer }),
                              Dest (Dest::LayerDecay{ layer }), Dest (Dest::LayerSustain{ layer }),
                              Dest (Dest::LayerRelease{ layer }) })
            destinations.push_back (d);

        auto& stack = host.getLayer (layer).getEffectsStack();
        // An effect destination carries the slot's present effect type along with the parameter's
        // identifier, so the list goes stale as soon as a slot gets another effect.
        for (int slot = 0; slot < 4; ++slot)
            for (const auto& entry : stack.getSlotState (slot).getEntries())
                destinations.push_back (
                    Dest::LayerEffectParameter{ layer, slot, stack.getSlotType (slot), entry.identifier });
    }

    auto& master = host.getMasterEffects();
    for (int slot = 0; slot < 4; ++slot)
        for (const auto& entry : master.getSlotState (slot).getEntries())
            destinations.push_back (
                Dest::MasterEffectParameter{ slot, master.getSlotType (slot), entry.identifier });

    destinations.push_back (Dest::MasterVolume{});
    return destinations;
}

// Every parameter that playback reads: the layers', every effect State's (common and per channel),
// the master's and the voices' own.
std::vector<QVParameter*> allParameters (ModulationFixture& host,
                                         std::vector<std::unique_ptr<QVVoiceModulationDataMPE>>& voices)
{
    std::vector<QVParameter*> parameters;
    const auto addState = [&parameters] (QVEffectStateBase& state)
    {
        for (const auto& entry : state.getEntries())
            parameters.push_back (entry.parameter);
    };
    // A stack is read at two levels: the common states, which the layer's own links address, and
    // the instances per channel, where MPE bindings land. Reading the common level alone would
    // leave the channels' copies unchecked.
    const auto addStack = [&] (QVEffectsStack& stack)
    {
        addState (stack.getVolumePanState());
        for (const auto& instance : stack.getVolumePanInstances())
            addState (*instance->getState());
        for (int slot = 0; slot < 4; ++slot)
        {
            addState (stack.getSlotState (slot));
            for (const auto& instance : stack.getSlotInstances (slot))
                addState (*instance->getState());
        }
    };

    for (int layer = 0; layer < 4; ++layer)
    {
        auto& l = host.getLayer (layer);
        // Volume and pan are absent because they sit in the stack's volume/pan state, which
        // addStack covers. The casts bring differently typed parameters to their shared base so
        // that one list can hold them.
        for (QVParameter* p :
             { (QVParameter*)&l.getGlide(), (QVParameter*)&l.getTranspose(), (QVParameter*)&l.getOctave(),
               (QVParameter*)&l.getFineTune(), (QVParameter*)&l.getAttack(), (QVParameter*)&l.getDecay(),
               (QVParameter*)&l.getSustain(), (QVParameter*)&l.getRelease() })
            parameters.push_back (p);
        addStack (l.getEffectsStack());
    }
    addStack (host.getMasterEffects());

    // These pointers reach into the voices themselves. They survive a growing vector because each
    // voice has its own heap allocation.
    for (auto& voice : voices)
        for (int i = 0; i < QVVoiceModulationData::numParameters; ++i)
            parameters.push_back (voice->getParameter (i));

    return parameters;
}

// Every destination linked at once, at ranges far outside 0..1 (as a damaged or hand-edited document
// can carry them), with the engines at extreme settings and controllers and MPE dimensions moving: no
// parameter may ever read anything but a finite value in 0..1.
TEST (ModulationStress, EveryLinkAtExtremeRangeKeepsEveryParameterFinite)
{
    ModulationFixture host;

    // Real effects where the factory builds them, so their parameters are destinations too.
    for (int layer = 0; layer < 4; ++layer)
        for (int slot = 0; slot < 4; ++slot)
            host.getLayer (layer).getEffectsStack().setSlotEffectType (
                slot, (std::uint8_t) (1 + (layer * 4 + slot) % 11));
    // The master slots get types 1, 4, 7 and 10. The layers above count from 1 to 11 and start
    // over: layer 2, slot 3 gives 1 + 11 % 11 = 1.
    for (int slot = 0; slot < 4; ++slot)
        host.getMasterEffects().setSlotEffectType (slot, (std::uint8_t) (1 + slot * 3));

    const Source sources[] = { Source::ModulationEngine{ 0 },
                               Source::ModulationEngine{ 1 },
                               Source::ModulationEngine{ 2 },
                               Source::ModulationEngine{ 3 },
                               Source::MidiController{ 1, 1 },
                               Source::MidiController{ 74, 1 },
                               Source::MPEPressure{},
                               Source::MPEBend{},
                               Source::MPEStrike{},
                               Source::MPELift{},
                               Source::MPETimbre{},
                               Source::MacroKnob{ 1 } };
    // Text, because XML attributes carry text, and so "nan" and "inf" go through the loader's own
    // parsing. The pairs include a reversed range whose width overflows a float, one of no width,
    // and two that lie wholly below or above 0..1.
    const char* ranges[][2] = { { "-1e30", "1e30" }, { "-1000", "1000" }, { "3.4e38", "-3.4e38" },
                                { "-inf", "inf" },   { "nan", "nan" },    { "1e-45", "2e-45" },
                                { "-5", "-4" },      { "7", "9" },        { "0.5", "0.5" } };

    const auto destinations = allDestinations (host);
    juce::XmlElement document ("State");
    auto* modulations = document.createNewChildElement ("Modulations");
    // Sources, ranges and inversion cycle at different lengths (12, 9 and 6), so neighbouring
    // links differ. Destination 10, for example, gets MPETimbre, the range -1000..1000 and, as 10
    // / 3 = 3 is odd, inversion.
    for (size_t i = 0; i < destinations.size(); ++i)
    {
        auto* m = modulations->createNewChildElement ("M");
        m->setAttribute ("source", sources[i % std::size (sources)].toString());
        m->setAttribute ("dest", destinations[i].toString());
        m->setAttribute ("rangeMin", ranges[i % std::size (ranges)][0]);
        m->setAttribute ("rangeMax", ranges[i % std::size (ranges)][1]);
        m->setAttribute ("invert", (int)((i / 3) % 2));
    }
    host.manager->loadState (&document, QVDocumentMode::hostState);
    // No link may be dropped or merged on loading, not even those with NaN ranges; otherwise the
    // blocks below would test less than they claim.
    ASSERT_EQ ((size_t)host.manager->getNumRows(), destinations.size());

    const QVModulationShapeTypes shapes[] = { QVModulationShapeTypes::sine, QVModulationShapeTypes::square,
                                              QVModulationShapeTypes::sequence,
                                              QVModulationShapeTypes::invertedSaw };
    const float frequencies[] = { 80.0f, 0.1f, 1.0e6f, 3.0e38f };
    for (int i = 0; i < 4; ++i)
    {
        auto& engine = host.engine (i);
        engine.setSyncActive (i % 2 == 0);
        engine.setSelectedShapeType (shapes[i]);
        engine.setMotion ((QVModulationMotion)(i % 3));
        engine.setFrequency (frequencies[i]);
        engine.setInfinityActive (true);
        engine.setInfinityCounter (1);
        engine.setSequencerLenghtStepsNumber ((std::uint8_t) (i * 11 + 1));
    }

    std::vector<std::unique_ptr<QVVoiceModulationDataMPE>> voices;
    for (int i = 0; i < 8; ++i)
        voices.push_back (std::make_unique<QVVoiceModulationDataMPE>());

    // Taken once and reused for all blocks, so nothing after this point may change a slot's
    // effect.
    const auto parameters = allParameters (host, voices);
    // The fixed seed makes a failing block number reproducible.
    juce::Random random (99);
    int checked = 0;

    for (int block = 0; block < 300; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent (
            juce::MidiMessage::controllerEvent (1, random.nextBool() ? 1 : 74, random.nextInt (128)), 0);
        // The position jumps at random, forwards and backwards, and can be negative since % keeps
        // the sign of nextInt64.
        host.playhead().position = random.nextInt64() % 10000000;
        host.processSubBlock (midi, 1 + random.nextInt (128));

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = *voices[v];
            // About half the values are exactly 0 or 1, the ends where a mapping is likeliest to
            // overshoot. None lies outside 0..1, so the bounds below test the links' ranges and
            // not stray sources.
            for (auto* source : { (QVModulationSource*)&voice.strike, (QVModulationSource*)&voice.lift,
                                  (QVModulationSource*)&voice.bend, (QVModulationSource*)&voice.pressure,
                                  (QVModulationSource*)&voice.timbre })
                source->value = random.nextBool() ? (float)random.nextInt (2) : random.nextFloat();

            // Voice v is rebound once in ten blocks, at block v first, so early blocks also read
            // voices without bindings. Voices 0 and 4 share layer 0, and may meet on one channel.
            if (block % 10 == (int)v)
                host.manager->bindVoiceMPE (host.getLayer ((int)v % 4), voice, 1 + random.nextInt (16));
        }

        for (auto* parameter : parameters)
        {
            const auto value = parameter->getModulatedValue (0);
            ASSERT_TRUE (std::isfinite (value)) << "block " << block;
            ASSERT_GE (value, 0.0f);
            ASSERT_LE (value, 1.0f);
            ++checked;
        }
    }

    // Guards against an empty parameter list, with which the loop would pass without testing
    // anything.
    EXPECT_GT (checked, 0);
    // Parameters in the host's channel instances may still point at bindings stored in these
    // voices, which are destroyed before the host. Releasing them while both exist leaves no
    // pointer behind.
    for (auto& voice : voices)
        voice->releaseBindings();
}
} // namespace
