/*
 * Checks how the arpeggiator engines of four layers change, report and share their settings. Each
 * engine has a recorder that stores its callbacks as text, so a test can compare their order and
 * also see that none came. The fixture owns the manager and answers its requests for an engine;
 * layer 0 is the one shown, so its settings are reported while those of other layers change
 * silently. The last argument of the setters says whether the change also goes to linked layers,
 * which the tests choose through the state.
 */
#include <gtest/gtest.h>

#include "PerformanceFixtures.h"
#include "performance/QVArpsManager.h"
#include "support/TestSupport.h"

using tessellon::test::ArpState;

namespace
{
// Records the callbacks of one engine as text, in the order they arrive.
struct Recorder : QVArpEngine::Listener
{
    // Flags and enum values are written as numbers, so switching on reads "active 1".
    void activeChanged (bool v) override { calls.add ("active " + juce::String ((int)v)); }
    void modeChanged (QVArpeggiatorMode m) override { calls.add ("mode " + juce::String ((int)m)); }
    void swingChanged (int v) override { calls.add ("swing " + juce::String (v)); }
    void noteLengthChanged (QVNoteLength v) override { calls.add ("noteLength " + juce::String ((int)v)); }
    // The number in the per-step entries is the step, not its new value: "oct 5" means that step 5
    // changed.
    void volumeForStepChanged (int s) override { calls.add ("volume " + juce::String (s)); }
    void panForStepChanged (int s) override { calls.add ("pan " + juce::String (s)); }
    void octIndexForStepChanged (int s) override { calls.add ("oct " + juce::String (s)); }
    void densityForStepChanged (int s) override { calls.add ("density " + juce::String (s)); }
    void volumeSequenceChanged() override { calls.add ("volumeSequence"); }
    void panSequenceChanged() override { calls.add ("panSequence"); }
    void octSequenceChanged() override { calls.add ("octSequence"); }
    void densitySequenceChanged() override { calls.add ("densitySequence"); }
    void sequencerActiveChanged (bool v) override { calls.add ("sequencerActive " + juce::String ((int)v)); }
    void sequencerLengthChanged (int v) override { calls.add ("sequencerLength " + juce::String (v)); }

    juce::StringArray calls;
};

// Being the manager's owner, the fixture supplies the engines the manager works on.
class ArpEditingTest : public ::testing::Test, public QVArpsManager::Owner
{
protected:
    ArpEditingTest()
    {
        tessellon::test::preparePlayhead (playhead);
        // The state doesn't exist yet at this point, so an engine can't be asked for until the
        // next line has run.
        manager = std::make_unique<QVArpsManager> (*this, tessellon::test::makeTempDir());
        state = std::make_unique<ArpState> (playhead, manager.get());

        // Attached last, so nothing that happens during construction is recorded.
        for (int i = 0; i < 4; ++i)
            state->engine (i).listeners.add (&recorders[(size_t)i]);
    }

    // Runs before any member is destroyed, so engines and recorders both still exist. The
    // recorders are destroyed first, and the engines must not be left holding pointers to them.
    ~ArpEditingTest() override
    {
        for (int i = 0; i < 4; ++i)
            state->engine (i).listeners.remove (&recorders[(size_t)i]);
    }

    QVArpEngine& getArpEngineOfCurrentState (int layerIndex) override { return state->engine (layerIndex); }
    void addPopupMessage (int, const juce::String&) override {}

    QVArpEngine& engine (int i) { return state->engine (i); }
    juce::StringArray& calls (int i) { return recorders[(size_t)i].calls; }
    void clearCalls()
    {
        for (auto& r : recorders)
            r.calls.clear();
    }

    // Members are destroyed in reverse order, so the state goes before the manager and playhead it
    // was given. Keep this order.
    QVPlayhead playhead;
    std::unique_ptr<QVArpsManager> manager; // shows layer 0's arpeggiator
    std::unique_ptr<ArpState> state;
    std::array<Recorder, 4> recorders;
};

// The sequencer can't run without the arpeggiator. Turning the arpeggiator off takes the sequencer
// with it, and turning the sequencer on brings the arpeggiator along.
TEST_F (ArpEditingTest, TheTwoSwitchesKeepTheSequencerInsideTheArpeggiator)
{
    struct Case
    {
        bool active, sequencer;
        std::function<void (QVArpEngine&)> call;
        bool activeAfter, sequencerAfter;
        juce::StringArray callbacks;
    };
    // The order of the callbacks keeps the same rule: the sequencer reports off before the
    // arpeggiator does, and on after it. A listener is therefore never told of a running sequencer
    // in a stopped arpeggiator. The last row sets a value that is already there and expects
    // silence.
    const Case cases[] = {
        { false, false, [] (QVArpEngine& e) { e.setActive (true, false); }, true, false, { "active 1" } },
        { true, false, [] (QVArpEngine& e) { e.setActive (false, false); }, false, false, { "active 0" } },
        { true,
          true,
          [] (QVArpEngine& e) { e.setActive (false, false); },
          false,
          false,
          { "sequencerActive 0", "active 0" } },
        { false,
          false,
          [] (QVArpEngine& e) { e.setSequencerActive (true, false); },
          true,
          true,
          { "active 1", "sequencerActive 1" } },
        { true,
          false,
          [] (QVArpEngine& e) { e.setSequencerActive (true, false); },
          true,
          true,
          { "sequencerActive 1" } },
        { true,
          true,
          [] (QVArpEngine& e) { e.setSequencerActive (false, false); },
          true,
          false,
          { "sequencerActive 0" } },
        { true, false, [] (QVArpEngine& e) { e.setActive (true, false); }, true, false, {} },
    };

    for (const auto& c : cases)
    {
        // The starting state is made with the setters under test, so the table holds no row with
        // the sequencer on and the arpeggiator off.
        engine (0).setActive (c.active, false);
        engine (0).setSequencerActive (c.sequencer, false);
        ASSERT_EQ (engine (0).isActive(), c.active);
        // Drops the callbacks of the setup, leaving just those of the call being tested.
        clearCalls();

        c.call (engine (0));

        EXPECT_EQ (engine (0).isActive(), c.activeAfter);
        EXPECT_EQ (engine (0).isSequencerActive(), c.sequencerAfter);
        // Comparing whole lists catches extra and misplaced callbacks as well as absent ones.
        EXPECT_EQ (calls (0), c.callbacks) << calls (0).joinIntoString (", ");
    }
}

TEST_F (ArpEditingTest, OnlyTheShownEngineReportsItsSettingsButActiveAlwaysReports)
{
    engine (1).setArpeggiatorMode (QVArpeggiatorMode::down, false);
    engine (1).setSwing (10, false);
    engine (1).setActive (true, false);
    // Mode and swing changed too but are not in the list; the mode is read back below to show that
    // it was applied.
    EXPECT_EQ (calls (1), juce::StringArray ({ "active 1" }));
    EXPECT_EQ (engine (1).getArpeggiatorMode(), QVArpeggiatorMode::down);

    // Swing and note length are applied and reported again with an unchanged value; the others not.
    engine (0).setSwing (0, false);
    engine (0).setArpeggiatorNoteLength (13, false);
    engine (0).setArpeggiatorMode (QVArpeggiatorMode::upDown, false);
    engine (0).setSequencerLength (16, false);
    // All four calls pass the value the engine already has, yet two of them report.
    EXPECT_EQ (calls (0), juce::StringArray ({ "swing 0", "noteLength 13" }));
}

TEST_F (ArpEditingTest, SettingsReachTheLinkedLayersOnly)
{
    state->link ({ 0, 2 });

    engine (0).setArpeggiatorMode (QVArpeggiatorMode::random, true);
    // Switches on the arpeggiator of layer 2 as well as its sequencer, since the rule that joins
    // them also holds for a linked change.
    engine (0).setSequencerActive (true, true);
    engine (0).setSequencerLength (7, true);

    for (int i : { 0, 2 })
    {
        EXPECT_EQ (engine (i).getArpeggiatorMode(), QVArpeggiatorMode::random) << i;
        EXPECT_TRUE (engine (i).isActive() && engine (i).isSequencerActive()) << i;
        EXPECT_EQ (engine (i).getSequencerLength(), 7) << i;
    }
    for (int i : { 1, 3 })
    {
        EXPECT_EQ (engine (i).getArpeggiatorMode(), QVArpeggiatorMode::upDown) << i;
        EXPECT_FALSE (engine (i).isActive()) << i;
    }

    // A layer whose link is off changes alone.
    engine (1).setSwing (30, true);
    // Layer 1 asked for its change to be shared, but its own link is off, so layer 0 keeps a swing
    // of 0.
    EXPECT_EQ (engine (0).getSwing(), 0);
    EXPECT_EQ (engine (1).getSwing(), 30);
}

TEST_F (ArpEditingTest, StepEditsCopyTheirRowToLinkedLayers)
{
    state->link ({ 0, 1, 3 });
    engine (2).setOctIndexForStep (4, 2); // an unlinked layer keeps its own values
    // A copy taken after the edit, so the comparison below has a value that differs from the
    // defaults.
    const auto before = engine (2).getSequencerSteps();

    engine (0).randomPanSequence();

    for (int i : { 1, 3 })
        for (int s = 0; s < QVArpEngine::numSteps; ++s)
        {
            EXPECT_EQ (engine (i).getStep (s).pan, engine (0).getStep (s).pan);
            // Volume 1 is the default, so the other rows of the receiving layer were left alone.
            EXPECT_EQ (engine (i).getStep (s).volume, 1.0f) << "only the pan row is copied";
        }
    EXPECT_EQ (engine (2).getSequencerSteps(), before);
    EXPECT_TRUE (calls (1).isEmpty()) << "copies send nothing on the receiving engines";

    // A per-step edit copies that one field; an unchanged value copies and reports nothing.
    auto steps = engine (1).getSequencerSteps();
    // Makes layer 1 differ from layer 0 at step 5. Layer 0 already has 0 there, so setting 0
    // changes nothing and the -1 must survive; a copy would overwrite it.
    steps[5].octaveIndex = -1;
    engine (1).setSequencerSteps (steps); // copies nothing
    engine (0).setOctIndexForStep (5, 0);
    EXPECT_EQ (engine (1).getStep (5).octaveIndex, -1);
    EXPECT_TRUE (calls (0).contains ("panSequence") && !calls (0).contains ("oct 5"));

    engine (0).setOctIndexForStep (5, 1);
    EXPECT_EQ (engine (1).getStep (5).octaveIndex, 1);
    EXPECT_EQ (engine (3).getStep (5).octaveIndex, 1);
    // The last entry is checked because the pan edit has already left one in the list.
    EXPECT_EQ (calls (0)[calls (0).size() - 1], "oct 5");

    // The copy itself: one field of one step, or of all 32.
    steps = engine (0).getSequencerSteps();
    steps[9].density = 3;
    // Changed but not copied at first, so a copy that took more than step 9 would show up here.
    steps[10].density = 4;
    engine (0).setSequencerSteps (steps);
    engine (0).copySequencerStepsToLinkedLayers (QVArpSequencerType::density, 9);
    EXPECT_EQ (engine (1).getStep (9).density, 3);
    EXPECT_EQ (engine (1).getStep (10).density, 0) << "only step 9";
    // Passing -1 as the step copies the field for the whole row, which now brings step 10 over.
    engine (0).copySequencerStepsToLinkedLayers (QVArpSequencerType::density, -1);
    EXPECT_EQ (engine (3).getStep (10).density, 4);

    state->link ({});
    engine (0).randomVolumeSequence();
    // The random tool gives volumes below 1, so a volume of exactly 1 can't have come from layer
    // 0.
    EXPECT_EQ (engine (1).getStep (0).volume, 1.0f) << "with layer 0 unlinked nothing is copied";
}

TEST_F (ArpEditingTest, RandomToolsStayInTheirRangesAndResetsRestoreDefaults)
{
    // The values are random, so one round could stay in range by luck; 50 make a slip more likely
    // to show.
    for (int round = 0; round < 50; ++round)
    {
        engine (0).randomVolumeSequence();
        engine (0).randomPanSequence();
        engine (0).randomOctSequence();
        engine (0).randomDensitySequence();

        int withDensity = 0;
        for (const auto& step : engine (0).getSequencerSteps())
        {
            // The upper end is left out for volume and pan, while the whole-number rows below
            // include both of their limits.
            EXPECT_TRUE (step.volume >= 0.0f && step.volume < 1.0f);
            EXPECT_TRUE (step.pan >= -50.0f && step.pan < 50.0f);
            EXPECT_TRUE (step.octaveIndex >= -2 && step.octaveIndex <= 2);
            EXPECT_TRUE (step.density >= 0 && step.density <= 5);
            withDensity += step.density > 0 ? 1 : 0;
        }
        // Only a few of the 32 steps get a density, from two to four, and the rest stay at 0.
        EXPECT_TRUE (withDensity >= 2 && withDensity <= 4) << withDensity;
    }

    // Each reset restores one row, so all four are needed before a step equals a default one.
    engine (0).resetVolumeSequence();
    engine (0).resetPanSequence();
    engine (0).resetOctSequence();
    engine (0).resetDensitySequence();
    for (const auto& step : engine (0).getSequencerSteps())
        EXPECT_EQ (step, QVArpStep{});

    // The tools report also on an engine that is not shown.
    engine (2).resetPanSequence();
    // Unlike mode or swing, a step tool reports on a layer that is not shown. It does so even
    // here, where the pan row was already at its defaults.
    EXPECT_EQ (calls (2), juce::StringArray ({ "panSequence" }));
}

TEST_F (ArpEditingTest, ResetAllRestoresTheDefaults)
{
    // Also switches the arpeggiator on, so the check after the reset covers both flags.
    engine (0).setSequencerActive (true, false);
    engine (0).setSwing (40, false);
    engine (0).setArpeggiatorMode (QVArpeggiatorMode::all, false);
    engine (0).setArpeggiatorNoteLength (3, false);
    engine (0).setSequencerLength (5, false);
    // Leaves at least two steps with a density, so the steps are sure to differ from the defaults
    // before the reset.
    engine (0).randomDensitySequence();

    engine (0).resetAll();

    EXPECT_FALSE (engine (0).isActive() || engine (0).isSequencerActive());
    EXPECT_EQ (engine (0).getSwing(), 0);
    EXPECT_EQ (engine (0).getArpeggiatorMode(), QVArpeggiatorMode::upDown);
    EXPECT_EQ (engine (0).getArpeggiatorNoteLength(), 13);
    EXPECT_EQ (engine (0).getSequencerLength(), 16);
    // A default-built set of steps is the reference, so every field of every step is compared.
    EXPECT_EQ (engine (0).getSequencerSteps(), QVArpEngine::Steps{});
}
} // namespace
