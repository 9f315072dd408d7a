#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVLayerSoundListOperations.h"

namespace
{
struct CountingListener : QVLayerSoundListOperations::Listener
{
    void selectionChanged() override { ++selectionChanges; }
    int selectionChanges = 0;
};

struct SoundListTest : ::testing::Test
{
    SoundListTest() { operations.addListener (&listener); }
    ~SoundListTest() override { operations.removeListener (&listener); }

    // The selection only compares and stores the pointers; stand-ins never dereferenced.
    QVSamplerSound* sound (int i) { return reinterpret_cast<QVSamplerSound*> (&storage[(size_t)i]); }

    QVProcessor processor;
    QVLayer& layer{ processor.getManager().getCurrentState().getLayer (0) };
    QVLayerSoundListOperations operations{ processor.getManager(), layer };
    CountingListener listener;
    std::array<int, 3> storage{};
};
} // namespace

TEST_F (SoundListTest, APlayedSoundIsSelectedOnlyWhileTheMidiSwitchIsOn)
{
    operations.addToSelection (sound (0));
    operations.addToSelection (sound (1));
    listener.selectionChanges = 0;

    operations.selectPlayedSound (sound (2));
    EXPECT_EQ (operations.getNumSelected(), 2);
    EXPECT_EQ (listener.selectionChanges, 0);

    operations.setSelectSoundFromMidi (true);
    operations.selectPlayedSound (sound (2));
    EXPECT_EQ (operations.getNumSelected(), 1);
    EXPECT_TRUE (operations.isSelected (sound (2)));
    EXPECT_EQ (listener.selectionChanges, 1);
}

TEST_F (SoundListTest, SelectionOperationsAlwaysNotify)
{
    EXPECT_TRUE (operations.addToSelection (sound (1)));
    EXPECT_FALSE (operations.addToSelection (sound (1)));
    EXPECT_TRUE (operations.addToSelection (sound (0)));
    EXPECT_EQ (operations.getFirstSelected(), std::min (sound (0), sound (1)));

    operations.clearSelection();
    EXPECT_EQ (operations.getFirstSelected(), nullptr);

    // A layer without sounds has no last sound to select, and says so anyway.
    operations.addToSelection (sound (2));
    operations.selectLastSound();
    EXPECT_EQ (operations.getNumSelected(), 0);
    EXPECT_EQ (listener.selectionChanges, 6);
}
