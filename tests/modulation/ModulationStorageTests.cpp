/*
 * Checks how the modulation matrix is written to XML and read back, both from the current
 * "Modulations" element and from the older "Engines" and "Midi" forms. Tests save a matrix or
 * build a document by hand, load it into a fixture's manager and look at the resulting links,
 * usually as plain rows. Loading adds to the links already present, so a clean start needs a new
 * fixture or the removal of old links. The last test feeds cut and randomised documents to the
 * loader and then runs the modulation, so that bad values show up in use as well as at load.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectType.h"
#include "modulation/ModulationFixture.h"
#include "modulation/QVLegacyDestinations.h"

namespace
{
using Source = QVModulationSourceId;
using Dest = QVModulationDestDescriptor;
using tessellon::test::ModulationFixture;
using tessellon::test::ModulationsCounter;

// A plain copy of one link's identity and settings, taken so that links of two managers can be
// compared by value after their live state has been read out.
struct Row
{
    Source source;
    Dest destination;
    float rangeMin, rangeMax;
    bool invert, bypass;

    // Compares the floats exactly, so a range has to survive the trip through text bit for bit,
    // and a NaN in a range would make a row unequal even to itself.
    bool operator== (const Row&) const = default;
};

// Plain links come first and MPE links after them, whatever order they were added in. Row indices
// in the tests below rely on this: a plain link added last still comes before the first MPE link.
std::vector<Row> rowsOf (const QVModulationManager& manager)
{
    std::vector<Row> rows;
    const auto add = [&rows] (const auto& link)
    {
        const auto& s = link->getState();
        rows.push_back ({ link->getSource(), link->getDestination(), s.rangeMin.load(), s.rangeMax.load(),
                          s.invert.load(), s.bypass.load() });
    };
    for (const auto& link : manager.getLinks())
        add (link);
    for (const auto& link : manager.getMPELinks())
        add (link);
    return rows;
}

// This is the library's own text form, a decimal byte count, a dot and then the data, not standard
// base64. A 9-byte block starts with "9.", which is why texts without a dot or with a false count
// are worth testing.
juce::String textOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// An old engine assignment's 9-byte block: depth, centre (floats), bypass.
juce::String legacyEngineBlock (float depth, float centre, std::uint8_t bypass)
{
    std::vector<std::uint8_t> bytes;
    for (auto value : { depth, centre })
    {
        std::uint32_t bits;
        // Copies the float's bits into an integer so that the shifts below can write the low byte
        // first on any host. For example 1.0f is 0x3F800000 and becomes 00 00 80 3F.
        std::memcpy (&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) (bits >> (8 * i)));
    }
    bytes.push_back (bypass);
    return textOf (bytes);
}

// The new element belongs to its parent, so the returned pointer must not be deleted. It is handed
// back so that a caller can add range attributes, or leave them out.
juce::XmlElement* addEntry (juce::XmlElement& modulations, const juce::String& source,
                            const juce::String& dest)
{
    auto* m = modulations.createNewChildElement ("M");
    m->setAttribute ("source", source);
    m->setAttribute ("dest", dest);
    return m;
}

TEST (ModulationStorage, SavedMatrixLoadsBackIntoAnotherState)
{
    ModulationFixture original;
    auto& manager = *original.manager;
    manager.addModulation (Source::MPEPressure{}, Dest::LayerVolume{ 0 });
    manager.addModulation (Source::ModulationEngine{ 3 }, Dest::LayerTranspose{ 2 });
    manager.addModulation (Source::MidiController{ 74, 9 }, Dest::MasterVolume{});
    // The third number of a layer effect destination is the effect type. Type 0 fits the slots of
    // a fresh fixture, so this link also finds its target in the second fixture, where no effect
    // has been set up.
    manager.addModulation (Source::MacroKnob{ 4 }, Dest::LayerEffectParameter{ 1, 3, 0, 123 });
    manager.addModulation (Source::MPEBend{}, Dest::LayerFineTune{ 3 });
    manager.addModulation (Source::MidiController{ 1, 2 }, Dest::LayerRelease{ 1 });

    // The MPE links are kept in a list of their own, so index 0 here is the engine link although
    // pressure was added first, and MPE index 1 below is the bend link.
    auto& a = manager.getLinks()[0]->getState();
    a.rangeMin = 0.125f;
    a.rangeMax = 0.6f;
    a.invert = true;
    auto& b = manager.getMPELinks()[1]->getState();
    b.bypass = true;
    // Range ends outside 0..1 are legal and have to come back unclipped.
    b.rangeMin = -0.25f;
    b.rangeMax = 1.5f;

    juce::XmlElement parent ("State");
    // An element already in the parent shows that saving leaves it alone and appends: the matrix
    // is then found at index 1.
    parent.createNewChildElement ("Before");
    manager.saveState (&parent, QVDocumentMode::hostState);

    auto* modulations = parent.getChildElement (1);
    ASSERT_NE (modulations, nullptr);
    EXPECT_EQ (modulations->getTagName(), "Modulations"); // appended last
    ASSERT_EQ (modulations->getNumChildElements(), 6);

    // Attributes in their order; plain links first, then MPE links.
    const auto* first = modulations->getChildElement (0);
    const juce::StringArray names{ "source", "dest", "rangeMin", "rangeMax", "invert", "bypass" };
    ASSERT_EQ (first->getNumAttributes(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (first->getAttributeName (i), names[i]);
    // Four plain links fill children 0 to 3, so child 4 is the first MPE link, pressure.
    EXPECT_EQ (first->getStringAttribute ("invert"), "1");
    EXPECT_EQ (Source::fromString (modulations->getChildElement (4)->getStringAttribute ("source")),
               std::optional<Source> (Source::MPEPressure{}));

    ModulationFixture restored;
    ModulationsCounter counter;
    restored.manager->addListener (&counter);
    restored.manager->loadState (&parent, QVDocumentMode::preset);
    // One notification covers the whole load, not one for each of the six links.
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (rowsOf (*restored.manager), rowsOf (manager));

    // The restored plain links are live: the engine drives the transpose.
    EXPECT_NE (restored.getLayer (2).getTranspose().modulationBinding.load(), nullptr);
    // The counter is declared after the fixture and so destroyed before it; removing it here keeps
    // the manager from holding a dangling listener.
    restored.manager->removeListener (&counter);
}

TEST (ModulationStorage, EntriesAreCheckedBeforeTheyBecomeLinks)
{
    ModulationFixture host;
    const auto delay = (std::uint8_t)QVEffectType::Delay;

    juce::XmlElement parent ("State");
    auto& modulations = *parent.createNewChildElement ("Modulations");
    const auto engine = Source (Source::ModulationEngine{ 0 }).toString();

    // The low end lies above the high end on purpose. Loading keeps the low end and raises the
    // high one to it, so 0.7 and 0.2 become 0.7 and 0.7.
    addEntry (modulations, engine, Dest (Dest::LayerAttack{ 0 }).toString())->setAttribute ("rangeMin", 0.7);
    modulations.getChildElement (0)->setAttribute ("rangeMax", 0.2);

    addEntry (modulations, engine,
              Dest (Dest::LayerEffectParameter{ 0, 2, delay, 5 }).toString()); // slot 2 is empty
    addEntry (modulations, engine, Dest (Dest::LayerVolume{ 4 }).toString());  // no layer 4
    addEntry (modulations, engine, Dest (Dest::LayerVolume{ -1 }).toString());
    addEntry (modulations, engine, Dest (Dest::MasterEffectParameter{ 9, 0, 5 }).toString()); // no slot 9
    addEntry (modulations, engine, "garbage");
    addEntry (modulations, "1.C", Dest (Dest::LayerDecay{ 0 }).toString());   // not a source code
    modulations.createNewChildElement ("M")->setAttribute ("source", engine); // no "dest"
    modulations.createNewChildElement ("X")->setAttribute ("source", engine);

    // Ranges that are not numbers, or so large that the value arithmetic would overflow.
    auto* wild = addEntry (modulations, Source (Source::ModulationEngine{ 1 }).toString(),
                           Dest (Dest::LayerSustain{ 0 }).toString());
    wild->setAttribute ("rangeMin", "nan");
    // The largest float is about 3.4e38, so this value fits a double but turns infinite when
    // narrowed.
    wild->setAttribute ("rangeMax", "1e39");
    auto* huge = addEntry (modulations, Source (Source::ModulationEngine{ 7 }).toString(),
                           Dest (Dest::LayerDecay{ 1 }).toString());
    // Each end fits a float, but the width, 6.0e38, does not, so checking the ends alone for being
    // finite would not be enough.
    huge->setAttribute ("rangeMin", -3.0e38);
    huge->setAttribute ("rangeMax", 3.0e38);

    // Old forms beside the current one are not read.
    parent.createNewChildElement ("Midi")
        ->createNewChildElement ("Map")
        ->createNewChildElement ("A")
        ->setAttribute ("name", "VOLUME LAYER (1)");

    host.manager->loadState (&parent, QVDocumentMode::hostState);

    const auto rows = rowsOf (*host.manager);
    // The survivors are the attack, sustain and decay entries. Engine 7 is among them: an unknown
    // engine index does not cost the link its place, unlike a destination that does not exist.
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].destination, Dest (Dest::LayerAttack{ 0 }));
    EXPECT_EQ (rows[0].rangeMin, 0.7f);
    EXPECT_EQ (rows[0].rangeMax, 0.7f);

    for (const auto& row : rows)
    {
        EXPECT_TRUE (std::isfinite (row.rangeMin));
        EXPECT_TRUE (std::isfinite (row.rangeMax));
        EXPECT_LE (row.rangeMin, row.rangeMax);
    }

    // An engine index outside 0..3 drives nothing: the inert source at the range's low end, limited.
    EXPECT_EQ (host.getLayer (1).getDecay().getModulatedValue (0), 0.0f);
    EXPECT_TRUE (std::isfinite (host.getLayer (0).getSustain().getModulatedValue (0)));
}

TEST (ModulationStorage, EmptyMatrixAndMissingElements)
{
    ModulationFixture host;
    juce::XmlElement parent ("State");
    host.manager->saveState (&parent, QVDocumentMode::hostState);
    ASSERT_NE (parent.getChildByName ("Modulations"), nullptr);
    EXPECT_EQ (parent.getChildByName ("Modulations")->getNumChildElements(), 0);

    // An empty "Modulations" creates nothing and hides the old forms.
    parent.createNewChildElement ("Engines")
        ->createNewChildElement ("E")
        ->createNewChildElement ("A")
        ->setAttribute ("name", "VOLUME LAYER (1)");
    // The block is a valid one, depth 1 around centre 0, so a row would appear if the old form
    // were read. A broken block would let the test pass for the wrong reason.
    parent.getChildByName ("Engines")->getChildElement (0)->getChildElement (0)->setAttribute (
        "state", legacyEngineBlock (1, 0, 0));

    ModulationsCounter counter;
    host.manager->addListener (&counter);
    host.manager->loadState (&parent, QVDocumentMode::hostState);
    EXPECT_EQ (host.manager->getNumRows(), 0);

    const juce::XmlElement nothing ("State");
    host.manager->loadState (&nothing, QVDocumentMode::hostState);
    // A null element is accepted by both calls. Loading from it still notifies, which makes the
    // third count below, while saving to it has nothing to write.
    host.manager->loadState (nullptr, QVDocumentMode::hostState);
    host.manager->saveState (nullptr, QVDocumentMode::hostState);
    EXPECT_EQ (counter.count, 3); // every load notifies
    EXPECT_EQ (host.manager->getNumRows(), 0);
    host.manager->removeListener (&counter);
}

TEST (ModulationStorage, OldEngineAssignmentsBecomeEngineLinks)
{
    ModulationFixture host;
    juce::XmlElement parent ("Preset");
    auto* engines = parent.createNewChildElement ("Engines");

    // Builds one old entry under an engine element. The engine carries no number of its own: its
    // position among the children of "Engines" is its index.
    const auto assign = [] (juce::XmlElement* engine, const juce::String& name, const juce::String& state)
    {
        auto* a = engine->createNewChildElement ("Assignment");
        a->setAttribute ("name", name);
        a->setAttribute ("state", state);
    };

    auto* e0 = engines->createNewChildElement ("E");
    assign (e0, "VOLUME LAYER (1)", legacyEngineBlock (-0.5f, 0.0f, 0));
    assign (e0, "PAN LAYER (2)", legacyEngineBlock (1.0f, 0.5f, 1));
    assign (e0, "NO SUCH NAME (1)", legacyEngineBlock (1.0f, 0.0f, 0));
    assign (e0, "DELAY FEEDBACK (1) (1)", legacyEngineBlock (1.0f, 0.0f, 0)); // slot holds no delay
    assign (e0, "DECAY LAYER (1)", "no dot");
    // A depth that is not finite has no usable range, so this entry and the next are dropped
    // instead of being clamped.
    assign (e0, "SUSTAIN LAYER (1)", legacyEngineBlock (std::nanf (""), 0.0f, 0));
    assign (e0, "SUSTAIN LAYER (2)", legacyEngineBlock (std::numeric_limits<float>::infinity(), 0.0f, 0));
    assign (e0, "RELEASE LAYER (3)", textOf ({ 0, 0, 0x80, 0x3F })); // depth 1 only: centre 0, not bypassed

    // An empty placeholder for engine 1. Without it the next element would be read as engine 1
    // instead of 2.
    engines->createNewChildElement ("E");
    auto* e2 = engines->createNewChildElement ("E");
    assign (e2, "ATTACK LAYER (4)", legacyEngineBlock (0.2f, -1.0f, 0));
    engines->createNewChildElement ("E");
    auto* e4 = engines->createNewChildElement ("E"); // a fifth engine never existed
    assign (e4, "ATTACK LAYER (1)", legacyEngineBlock (0.2f, 0.0f, 0));

    host.manager->loadState (&parent, QVDocumentMode::preset);

    const auto rows = rowsOf (*host.manager);
    // Three entries of the first engine and one of the third remain.
    ASSERT_EQ (rows.size(), 4u);

    // The range is (1 + centre) / 2 plus and minus half the size of the depth, and a negative
    // depth sets invert. Here -0.5 around 0 gives 0.5 plus and minus 0.25, inverted.
    EXPECT_EQ (rows[0],
               (Row{ Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 0 }, 0.25f, 0.75f, true, false }));
    // Centre 0.5 moves the middle to 0.75, and depth 1 reaches 0.5 to each side. The upper end of
    // 1.25 is kept, not cut at 1.
    EXPECT_EQ (rows[1],
               (Row{ Source::ModulationEngine{ 0 }, Dest::LayerPan{ 1 }, 0.25f, 1.25f, false, true }));
    EXPECT_EQ (rows[2],
               (Row{ Source::ModulationEngine{ 0 }, Dest::LayerRelease{ 2 }, 0.0f, 1.0f, false, false }));
    // Centre -1 puts the middle at 0, and depth 0.2 reaches 0.1 to each side, so the low end is
    // negative.
    EXPECT_EQ (rows[3],
               (Row{ Source::ModulationEngine{ 2 }, Dest::LayerAttack{ 3 }, -0.1f, 0.1f, false, false }));
}

TEST (ModulationStorage, OldControllerAssignmentsBecomeControllerLinks)
{
    ModulationFixture host;
    // Set before loading, because a held destination should keep reporting the value it had then.
    // The last checks look for this 0.33.
    host.getLayer (0).getDecay().setNormalisedValue (0.33f);

    juce::XmlElement parent ("Preset");
    auto* midi = parent.createNewChildElement ("Midi");
    auto* map = midi->createNewChildElement ("Map");
    auto* a = map->createNewChildElement ("A");
    a->setAttribute ("name", "VOLUME LAYER (1)");
    a->setAttribute ("cc", 7);
    map->createNewChildElement ("B")->setAttribute ("name", "PAN LAYER (1)"); // "cc" missing: 0
    // Controller 1 in the general map is treated like an entry of "ModWheel": the link made from
    // it also starts out holding.
    auto* held = map->createNewChildElement ("C");
    held->setAttribute ("name", "DECAY LAYER (1)");
    held->setAttribute ("cc", 1);
    // This name yields no link, as the five expected rows show.
    map->createNewChildElement ("D")->setAttribute ("name", "VOLUME MASTER");

    auto* wheel = midi->createNewChildElement ("ModWheel");
    auto* w = wheel->createNewChildElement ("W");
    w->setAttribute ("name", "SUSTAIN LAYER (2)");
    // The old flag has the opposite sense of the new one: active 0 becomes bypass true. The next
    // entry has neither flag and loads as active and not inverted.
    w->setAttribute ("active", 0);
    w->setAttribute ("inverted", 1);
    wheel->createNewChildElement ("W")->setAttribute ("name", "RELEASE LAYER (2)");

    // Entries under "Aftertouch" and "Timbre" produce no links, although their destination name is
    // a known one.
    midi->createNewChildElement ("Aftertouch")
        ->createNewChildElement ("A")
        ->setAttribute ("name", "ATTACK LAYER (1)");
    midi->createNewChildElement ("Timbre")->createNewChildElement ("A")->setAttribute ("name",
                                                                                       "ATTACK LAYER (1)");

    host.manager->loadState (&parent, QVDocumentMode::preset);

    const auto rows = rowsOf (*host.manager);
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0], (Row{ Source::MidiController{ 7, 0 }, Dest::LayerVolume{ 0 }, 0, 1, false, false }));
    EXPECT_EQ (rows[1], (Row{ Source::MidiController{ 0, 0 }, Dest::LayerPan{ 0 }, 0, 1, false, false }));
    EXPECT_EQ (rows[2], (Row{ Source::MidiController{ 1, 0 }, Dest::LayerDecay{ 0 }, 0, 1, false, false }));
    EXPECT_EQ (rows[3], (Row{ Source::MidiController{ 1, 0 }, Dest::LayerSustain{ 1 }, 0, 1, true, true }));
    EXPECT_EQ (rows[4], (Row{ Source::MidiController{ 1, 0 }, Dest::LayerRelease{ 1 }, 0, 1, false, false }));

    // Wheel links hold their destination at its restored value; others do not.
    EXPECT_FALSE (host.manager->getLinks()[0]->getState().holding.load());
    EXPECT_TRUE (host.manager->getLinks()[2]->getState().holding.load());
    EXPECT_TRUE (host.manager->getLinks()[4]->getState().holding.load());
    EXPECT_FLOAT_EQ (host.getLayer (0).getDecay().getModulatedValue (0), 0.33f);

    // Channel 0 in the ids: the registry's controller answers any channel the filter lets through.
    host.manager->processMidi (tessellon::test::controllerBuffer (9, 7, 127));
    EXPECT_FLOAT_EQ (
        host.getLayer (0).getEffectsStack().getVolumePanState().getVolume().getModulatedValue (0), 1.0f);
}

TEST (ModulationStorage, CopiedLayerLinksMoveToTheTargetLayer)
{
    ModulationFixture host;
    auto& manager = *host.manager;
    manager.addModulation (Source::ModulationEngine{ 0 }, Dest::LayerAttack{ 0 });
    manager.addModulation (Source::MPEPressure{}, Dest::LayerEffectParameter{ 0, 1, 0, 42 });
    manager.addModulation (Source::ModulationEngine{ 1 }, Dest::LayerDecay{ 1 });
    manager.addModulation (Source::ModulationEngine{ 2 }, Dest::MasterVolume{});
    manager.addModulation (Source::ModulationEngine{ 3 }, Dest::LayerPan{ 2 });

    // Copy layer 0, paste onto layer 2: what the hub does with the clipboard.
    juce::XmlElement clipboard ("Layer");
    // Saving writes the whole matrix, not one layer, so the entries of other layers have to be
    // filtered out afterwards.
    manager.saveState (&clipboard, QVDocumentMode::undo);
    auto* modulations = clipboard.getChildByName ("Modulations");
    // Runs backwards because removing a child shifts the later ones down; going forwards would
    // skip the entry after each removed one. Of the five entries, the attack link and the pressure
    // link stay.
    for (int i = modulations->getNumChildElements(); --i >= 0;)
    {
        const auto dest = Dest::fromString (modulations->getChildElement (i)->getStringAttribute ("dest"));
        if (!dest || !dest->belongsToLayer (0))
            modulations->removeChildElement (modulations->getChildElement (i), true);
    }
    // Reading the optional unchecked is sound here, since the loop above removed the entries whose
    // destination did not parse. withLayer gives back a changed destination, which must be written
    // into the attribute to count.
    for (auto* m : modulations->getChildIterator())
        m->setAttribute ("dest", Dest::fromString (m->getStringAttribute ("dest"))->withLayer (2).toString());

    // Has to come before loading, which only adds: otherwise the pan link of layer 2 would remain
    // beside the pasted ones.
    manager.removeModulationsForLayer (2);
    manager.loadState (&clipboard, QVDocumentMode::undo);

    const auto rows = rowsOf (manager);
    // Three plain links remain and one is pasted, giving rows 0 to 3. The pressure link follows as
    // row 4 and its copy as row 5.
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[3].destination, Dest (Dest::LayerAttack{ 2 })); // appended after the target's others
    EXPECT_EQ (rows[5].destination, Dest (Dest::LayerEffectParameter{ 2, 1, 0, 42 }));
    EXPECT_FALSE (manager.getSourceForDestination (Dest::LayerPan{ 2 }).has_value());
}

// Documents come from other people. Every truncation of every stored text, and random damage to the
// bytes inside them, must load without reading past anything and leave only links that name existing
// parts with finite settings.
TEST (ModulationStorage, TruncatedAndDamagedDocumentsLoadSafely)
{
    juce::XmlElement document ("State");
    {
        ModulationFixture original;
        auto& manager = *original.manager;
        manager.addModulation (Source::MidiController{ 1, 3 }, Dest::LayerVolume{ 1 });
        manager.addModulation (Source::ModulationEngine{ 2 }, Dest::LayerEffectParameter{ 3, 2, 0, 77 });
        manager.addModulation (Source::MPETimbre{}, Dest::MasterEffectParameter{ 1, 0, 5 });
        manager.addModulation (Source::MacroKnob{ 3 }, Dest::MasterVolume{});
        manager.saveState (&document, QVDocumentMode::hostState);
        original.engine (1).saveToXml (document.createNewChildElement ("E"), QVDocumentMode::hostState);
    }

    // A fixed seed repeats the same damage in each run, so a failure can be reproduced.
    juce::Random random (1234);
    ModulationFixture host;
    // Loads one document and checks the result twice: first the links and engine settings as
    // stored, then the values that come out when both are run.
    const auto check = [&host] (const juce::XmlElement& doc)
    {
        // A fresh matrix and engine for every document; the layers can stay.
        host.manager->removeAllModulations();
        host.manager = host.makeManager();
        QVModulationEngine engine (host.playhead(), 0, false);
        engine.prepare (48000.0, 128);

        host.manager->loadState (&doc, QVDocumentMode::hostState);
        engine.loadFromXml (doc.getChildByName ("E"), QVDocumentMode::hostState);

        for (const auto& link : host.manager->getLinks())
        {
            EXPECT_TRUE (link->getDestination().isValid (host));
            EXPECT_TRUE (std::isfinite (link->getState().rangeMin.load()));
        }
        for (const auto& link : host.manager->getMPELinks())
            EXPECT_TRUE (link->getDestination().isValid (host));

        // The step count has to stay within the 32 steps read below, whatever the damaged block
        // says.
        EXPECT_GE (engine.getSequencerLenghtStepsNumber(), 1);
        EXPECT_LE (engine.getSequencerLenghtStepsNumber(), 32);
        EXPECT_TRUE (std::isfinite (engine.getFrequency()));
        EXPECT_LT ((int)engine.getLoopLengthRate(), 9);
        for (int i = 0; i < 32; ++i)
            EXPECT_TRUE (std::isfinite (engine.getSequencerStepValue (i)));

        // Settings that look fine can still give a bad number once they are calculated with. Four
        // blocks of 128 samples, the size the engine was prepared for, let the phase move on
        // between checks.
        host.processSubBlock (tessellon::test::controllerBuffer (1, 1, 64));
        const juce::AudioBuffer<float> buffer (1, 128);
        for (int block = 0; block < 4; ++block)
        {
            engine.process (buffer);
            EXPECT_TRUE (std::isfinite (engine.getValue()));
            EXPECT_TRUE (std::isfinite (engine.getPhase()));
        }
    };

    // Every attribute cut at every length (child -1 is the engine's element).
    std::vector<std::pair<int, juce::String>> attributes;
    const auto* saved = document.getChildByName ("Modulations");
    for (int child = 0; child < saved->getNumChildElements(); ++child)
        for (int i = 0; i < saved->getChildElement (child)->getNumAttributes(); ++i)
            attributes.push_back ({ child, saved->getChildElement (child)->getAttributeName (i) });
    attributes.push_back ({ -1, "state" });
    attributes.push_back ({ -1, "sequence" });

    for (const auto& [child, name] : attributes)
    {
        // Finds the same element in whichever document it is given, so the text is read from the
        // intact one and written to a copy. The init-capture is there because some compilers
        // refuse to capture a structured binding by its plain name.
        const auto elementOf = [child = child] (juce::XmlElement& doc)
        {
            return child < 0 ? doc.getChildByName ("E")
                             : doc.getChildByName ("Modulations")->getChildElement (child);
        };

        const auto text = elementOf (document)->getStringAttribute (name);
        // Starts at the empty text and stops one short of the full length, which would be no
        // damage: "abc" is tried as "", "a" and "ab".
        for (int length = 0; length < text.length(); ++length)
        {
            juce::XmlElement damaged (document);
            elementOf (damaged)->setAttribute (name, text.substring (0, length));
            check (damaged);
        }
    }

    // Random bytes in the blocks, and block texts whose count lies about their length.
    for (int round = 0; round < 300; ++round)
    {
        juce::XmlElement damaged (document);
        for (auto* m : damaged.getChildByName ("Modulations")->getChildIterator())
        {
            for (auto name : { "source", "dest" })
            {
                // Decoding, changing about one byte in four and encoding again keeps the count and
                // the text form valid. The damage therefore reaches the code that reads the ids
                // instead of being refused as malformed text.
                juce::MemoryBlock block;
                block.fromBase64Encoding (m->getStringAttribute (name));
                for (size_t i = 0; i < block.getSize(); ++i)
                    if (random.nextInt (4) == 0)
                        block[i] = (char)random.nextInt (256);
                m->setAttribute (name, block.toBase64Encoding());
            }
        }

        // Anything from 0 to 199 bytes, so blocks that are empty, too short and too long all come
        // up.
        std::vector<std::uint8_t> bytes ((size_t)random.nextInt (200));
        for (auto& b : bytes)
            b = (std::uint8_t)random.nextInt (256);
        auto* engine = damaged.getChildByName ("E");
        engine->setAttribute (round % 2 == 0 ? "state" : "sequence", textOf (bytes));

        const juce::String lies[] = { "4000000000.", "2147483648.AAAA", "-1.AAAA", "13.", "128." };
        // The first five rounds replace the sequence with one of these texts. In rounds 0, 2 and 4
        // the state is random as well, so both attributes are bad at once.
        if (round < (int)std::size (lies))
            engine->setAttribute ("sequence", lies[round]);

        check (damaged);
    }
}
} // namespace
