/*
 * Checks the undo history of an instrument: its limit of fifty steps, the way undo and redo
 * exchange states, and what empties the lists. The master volume often serves as a marker that
 * tells which state is live. push stores the state as it is, so it has to come before the edit
 * that should be undone, while undo moves the live state to the redo list.
 */
#include <gtest/gtest.h>

#include "core/QVUndoHistory.h"
#include "effects/QVEffectsStack.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
auto& masterVolumeOf (QVState& state)
{
    return state.getMasterEffects().getVolumePanState().getParameters().volume;
}

class UndoHistory : public ::testing::Test
{
protected:
    // Looks the parameter up on each call, because undo and redo put another state object in place
    // and a kept reference would belong to the old one.
    float volume() { return masterVolumeOf (instance.state()).getValue(); }

    // Lets the replaced states fade out and be deleted, as the audio and message threads would.
    void settle()
    {
        // Audio has to run first, since a replaced state is ready for deletion only once it has
        // faded out.
        instance.process (5120);
        instance.model().deleteRetired();
    }
    void setVolume (float value) { masterVolumeOf (instance.state()).setValue (value); }

    // Must stay declared before history, which is initialised from it; members are built in order
    // of declaration.
    InstrumentFixture instance;
    QVUndoHistory& history = instance.manager().getUndoHistory();
};
} // namespace

TEST_F (UndoHistory, KeepsTheNewestFiftySteps)
{
    for (int i = 0; i < 60; ++i)
    {
        // Push number i stores a volume of i / 100, so the value found after an undo names the
        // push it came from.
        setVolume ((float)i / 100.0f);
        history.push();
    }

    EXPECT_EQ (history.getNumUndoSteps(), 50u);

    // The oldest kept step is push number 10.
    for (int i = 0; i < 50; ++i)
    {
        history.undo();
        settle();
    }

    EXPECT_FALSE (history.canUndo());
    EXPECT_FLOAT_EQ (volume(), 0.10f);
}

TEST_F (UndoHistory, UndoAndRedoSwapTheLiveState)
{
    setVolume (0.2f);
    history.push();
    // This value is never pushed. Undo itself has to keep it for the redo below.
    setVolume (0.9f);

    history.undo();
    EXPECT_FLOAT_EQ (volume(), 0.2f);
    EXPECT_EQ (history.getNumUndoSteps(), 0u);
    EXPECT_EQ (history.getNumRedoSteps(), 1u);

    history.redo();
    EXPECT_FLOAT_EQ (volume(), 0.9f);
    EXPECT_EQ (history.getNumUndoSteps(), 1u);
    EXPECT_EQ (history.getNumRedoSteps(), 0u);

    // Empty lists do nothing.
    history.clear();
    auto* before = &instance.state();
    history.undo();
    history.redo();
    EXPECT_EQ (&instance.state(), before);
}

TEST_F (UndoHistory, APushForgetsTheRedoSteps)
{
    history.push();
    history.push();
    history.undo();
    EXPECT_EQ (history.getNumRedoSteps(), 1u);

    history.push();
    EXPECT_EQ (history.getNumRedoSteps(), 0u);
    // The undo left one of the two steps, and the new push adds one.
    EXPECT_EQ (history.getNumUndoSteps(), 2u);
}

TEST_F (UndoHistory, RedoIgnoresTheLimitUntilTheNextPush)
{
    for (int i = 0; i < 50; ++i)
        history.push();

    history.undo();
    history.redo();
    EXPECT_EQ (history.getNumUndoSteps(), 50u);

    // The list is full again after the redo, so this push has to drop the oldest step.
    history.push();
    EXPECT_EQ (history.getNumUndoSteps(), 50u);
}

TEST_F (UndoHistory, AResetThatClearsTheHistoryKeepsTheStateBeforeItAsTheOneStep)
{
    // Volumes 0.1, 0.2 and 0.3 each follow a push, so the undo below returns to 0.2 and leaves a
    // redo step.
    for (int i = 1; i <= 3; ++i)
    {
        history.push();
        setVolume ((float)i / 10.0f);
    }
    history.undo();
    settle();
    ASSERT_TRUE (history.canRedo());

    // The callback clears the lists itself, yet the state from before it, with volume 0.2, must be
    // the one step left. The snapshot therefore has to be taken before the callback and survive
    // the clearing inside it.
    history.pushBeforeReset (
        [&]
        {
            history.clear();
            setVolume (0.9f);
        });

    EXPECT_EQ (history.getNumUndoSteps(), 1u);
    EXPECT_FALSE (history.canRedo());

    history.undo();
    settle();
    EXPECT_FLOAT_EQ (volume(), 0.2f);
    EXPECT_FALSE (history.canUndo());
}

TEST_F (UndoHistory, AResetEmptiesBothLists)
{
    history.push();
    history.push();
    history.undo();

    instance.manager().initState();
    EXPECT_EQ (history.getNumUndoSteps(), 0u);
    EXPECT_EQ (history.getNumRedoSteps(), 0u);
}

TEST_F (UndoHistory, AComponentOutsideAnEditorReachesAHistoryThatRecordsNothing)
{
    juce::Component loose;
    // A component without an editor above it still gets a usable history, so callers need no null
    // check. Its push stores nothing, and the colour lookup likewise falls back to opaque black.
    auto& detached = QVUndoHistory::forComponent (&loose);
    EXPECT_NE (&detached, &history);

    detached.push();
    detached.undo();
    EXPECT_FALSE (detached.canUndo());
    EXPECT_EQ (QVManager::getColourFor (&loose, 0), juce::Colour (0xff000000));
}
