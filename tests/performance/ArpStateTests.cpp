/*
 * Checks how an arpeggiator engine is written to XML and read back, and what reading does with
 * absent, older or contradictory values. Tests set an engine up, write it or parse a short
 * literal, load the result and compare settings and steps through the getters. The boolean passed
 * to writing and reading chooses between full state and a pattern, which carries no on/off switch
 * of the arpeggiator. Engines belong to a state of four layers, and linked layers within one state
 * follow a load.
 */
#include <gtest/gtest.h>

#include "PerformanceFixtures.h"

using tessellon::test::ArpState;

namespace
{
class ArpStateTest : public ::testing::Test
{
protected:
    ArpStateTest() { tessellon::test::preparePlayhead (playhead); }

    QVArpEngine& arp() { return state.engine (0); }

    // The callers use the result as a temporary; it lives until the end of the full statement, and
    // so through the loadFromXml call that gets its raw pointer.
    static std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        return juce::XmlDocument::parse (text);
    }

    // Must stay above state, whose initialiser uses it: members are built in the order they are
    // declared.
    QVPlayhead playhead;
    ArpState state{ playhead };
};

TEST_F (ArpStateTest, ADefaultEngineWritesItsDefaults)
{
    // Only attributes and children are compared, so the tag name given here has no effect.
    juce::XmlElement element ("Arp");
    arp().writeToXml (&element, false);

    EXPECT_EQ (element.getNumAttributes(), 6);
    // Checked by index, so the order of the attributes is fixed as well as their text.
    const char* names[] = { "active", "sequencerActive", "sequencerLength", "swing", "mode", "stepLength" };
    const char* values[] = { "0", "0", "16", "0", "2", "13" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (element.getAttributeName (i), names[i]);
        EXPECT_EQ (element.getAttributeValue (i), values[i]);
    }

    // The empty marker element comes first and the 32 steps follow as its siblings, not as its
    // children. Step i is therefore child i + 1.
    ASSERT_EQ (element.getNumChildElements(), 33);
    EXPECT_EQ (element.getChildElement (0)->getTagName(), "sequencerSteps");
    EXPECT_EQ (element.getChildElement (0)->getNumChildElements(), 0);

    for (int i = 0; i < 32; ++i)
    {
        const auto* step = element.getChildElement (i + 1);
        EXPECT_EQ (step->getTagName(), "step" + juce::String (i));
        // Compared as text, so a change in number formatting, such as "1" for "1.0", fails here
        // even if it reads back equal.
        EXPECT_EQ (step->getStringAttribute ("volume"), "1.0");
        EXPECT_EQ (step->getStringAttribute ("pan"), "0.0");
        EXPECT_EQ (step->getStringAttribute ("octaveIndex"), "0");
        EXPECT_EQ (step->getStringAttribute ("density"), "0");
    }

    juce::XmlElement pattern ("Pattern");
    // Written as a pattern, the "active" attribute is left out and everything else moves up one
    // place.
    arp().writeToXml (&pattern, true);
    EXPECT_FALSE (pattern.hasAttribute ("active"));
    EXPECT_EQ (pattern.getAttributeName (0), "sequencerActive");
}

TEST_F (ArpStateTest, EverySettingAndStepSurvivesARoundTrip)
{
    arp().setActive (true, false);
    arp().setSwing (37, false);
    arp().setArpeggiatorMode (QVArpeggiatorMode::downUp, false);
    arp().setArpeggiatorNoteLength (9, false);
    arp().setSequencerLength (24, false);
    // The drawn values are not known in advance, so the comparison at the end is made against this
    // engine's own steps.
    arp().randomVolumeSequence();
    arp().randomPanSequence();
    arp().randomOctSequence();
    arp().randomDensitySequence();
    // Comes after the random fill, which would overwrite it.
    arp().setVolumeForStep (3, 0.3f);

    juce::XmlElement element ("Arp");
    arp().writeToXml (&element, false);
    // 0.3 has no exact float. The text holds the float's value with enough digits to give the same
    // float on reading, which the exact comparison of steps below needs.
    EXPECT_EQ (element.getChildByName ("step3")->getStringAttribute ("volume"), "0.300000011920929");

    // Through text, as a preset file carries it.
    const auto reread = juce::XmlDocument::parse (element.toString());
    // A separate state on the same playhead, so nothing can reach it except through the XML.
    ArpState other (playhead);
    other.engine (0).loadFromXml (reread.get(), false);

    const auto& loaded = other.engine (0);
    EXPECT_TRUE (loaded.isActive());
    EXPECT_FALSE (loaded.isSequencerActive());
    EXPECT_EQ (loaded.getSwing(), 37);
    EXPECT_EQ (loaded.getArpeggiatorMode(), QVArpeggiatorMode::downUp);
    EXPECT_EQ (loaded.getArpeggiatorNoteLength(), 9);
    EXPECT_EQ (loaded.getSequencerLength(), 24);
    EXPECT_EQ (loaded.getSequencerSteps(), arp().getSequencerSteps());
}

TEST_F (ArpStateTest, ReadingAppliesDefaultsLegacyLengthsAndTheStepMarker)
{
    // Missing values: the length 16, no swing, sequencer off; mode and step length as they are.
    arp().setArpeggiatorMode (QVArpeggiatorMode::down, false);
    // Each setting is moved off its default first. That way a value that was kept can be told from
    // one that was reset.
    arp().setArpeggiatorNoteLength (4, false);
    arp().setSequencerLength (9, false);
    arp().setSwing (12, false);
    arp().setDensityForStep (0, 2);
    arp().loadFromXml (parse (R"(<Arp><step0 density="4"/></Arp>)").get(), false);

    EXPECT_EQ (arp().getArpeggiatorMode(), QVArpeggiatorMode::down);
    EXPECT_EQ (arp().getArpeggiatorNoteLength(), 4);
    EXPECT_EQ (arp().getSequencerLength(), 16);
    EXPECT_EQ (arp().getSwing(), 0);
    EXPECT_EQ (arp().getStep (0).density, 0) << "without the marker every row is reset, steps or not";

    // With the marker only the step elements beside it count; those inside it are not steps.
    arp().setDensityForStep (2, 1);
    // Step 0 stays at density 0 because its element is inside the marker. Step 2 has no element
    // and keeps the 1 set above. Step 3 takes the two values given, while its pan and density stay
    // at 0.
    arp().loadFromXml (parse (R"(<Arp><sequencerSteps><step0 density="4"/></sequencerSteps>
                                 <step3 volume="0.5" octaveIndex="-1"/></Arp>)")
                           .get(),
                       false);
    EXPECT_EQ (arp().getStep (0).density, 0);
    EXPECT_EQ (arp().getStep (2).density, 1) << "a step without an element keeps its values";
    EXPECT_EQ (arp().getStep (3), (QVArpStep{ 0.5f, 0.0f, -1, 0 }));

    // Older files carry "noteLength" in the older numbering; it wins over "stepLength".
    const std::pair<const char*, int> legacy[] = { { R"(<Arp noteLength="10"/>)", 13 },
                                                   { R"(<Arp noteLength="5"/>)", 7 },
                                                   { R"(<Arp noteLength="15"/>)", 7 },
                                                   { R"(<Arp noteLength="-1"/>)", 7 },
                                                   { R"(<Arp noteLength="0" stepLength="13"/>)", 1 },
                                                   { R"(<Arp stepLength="11"/>)", 11 } };
    // The older numbers are looked up rather than shifted: 10 becomes 13 and 0 becomes 1. Numbers
    // outside the table, 15 and -1 here, end up at 7, the same as the older 5.
    for (const auto& [text, expected] : legacy)
    {
        arp().loadFromXml (parse (text).get(), true);
        EXPECT_EQ (arp().getArpeggiatorNoteLength(), expected) << text;
    }
    // The older 1 gives 0 while the older 0 gives 1, so the order is not kept. 14 is valid and
    // gives 19, where 15 already falls back.
    EXPECT_EQ (noteValueFromLegacyIndex (1), 0);
    EXPECT_EQ (noteValueFromLegacyIndex (14), 19);
}

TEST_F (ArpStateTest, TheSequencerSwitchWinsOverTheActiveSwitch)
{
    // A running sequencer needs a running arpeggiator, so the stored "active" of 0 gives way.
    arp().loadFromXml (parse (R"(<Arp active="0" sequencerActive="1"/>)").get(), false);
    EXPECT_TRUE (arp().isActive());
    EXPECT_TRUE (arp().isSequencerActive());

    // A pattern carries no switch of its own; an "active" in one is ignored.
    arp().setSequencerActive (false, false);
    // Read as a pattern, with the arpeggiator still on from the first load. Reading the 0 here
    // would turn it off.
    arp().loadFromXml (parse (R"(<Pattern active="0"/>)").get(), true);
    EXPECT_TRUE (arp().isActive());

    // A null element is accepted and changes nothing.
    arp().loadFromXml (nullptr, false);
    EXPECT_TRUE (arp().isActive());
}

TEST_F (ArpStateTest, LoadingIntoAStateThatDoesNotPlayLeavesThePlayingStateAlone)
{
    // The playing state and a state being filled from a preset, each with all four layers linked.
    state.link ({ 0, 1, 2, 3 });
    // Linked in the same way as the playing state, so a load that reached linked layers outside
    // its own state would show up there.
    ArpState loading (playhead);
    loading.link ({ 0, 1, 2, 3 });

    juce::XmlElement element ("Arp");
    {
        // Lives in its own scope, so this state is gone before the load and the element alone
        // carries the settings.
        ArpState source (playhead);
        source.engine (0).setSequencerActive (true, false);
        source.engine (0).setSwing (55, false);
        source.engine (0).randomOctSequence();
        source.engine (0).writeToXml (&element, false);
    }

    // Loads into layer 0 only; layers 1 to 3 must get the settings through the link.
    loading.engine (0).loadFromXml (&element, false);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (loading.engine (i).isSequencerActive()) << "linked layers of the loading state follow";
        EXPECT_EQ (loading.engine (i).getSwing(), 55);

        EXPECT_FALSE (state.engine (i).isActive()) << "the playing state is not touched";
        EXPECT_EQ (state.engine (i).getSwing(), 0);
        // Default-made steps: the random octaves of the source must not appear here.
        EXPECT_EQ (state.engine (i).getSequencerSteps(), QVArpEngine::Steps{});
    }
}
} // namespace
