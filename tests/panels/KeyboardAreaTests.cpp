// The keyboard area: the pitch wheel's return to the centre, wheels from MIDI input shown without being
// sent back, the keyboard that follows the MPE setting, and each layer's mapped keys as a line.

#include <gtest/gtest.h>

#include "core/QVSettings.h"
#include "panels/PanelFixtures.h"
#include "panels/PanelFixture.h"

using namespace tessellon::test;

namespace
{
// The tests stand in for the threads and timers around the keyboard area. A wheel on screen hands
// its value to the MIDI manager, nextBlock() plays the audio callback that collects it, and
// timerCallback() is called directly so that the wheel's glide advances one step at a time without
// waiting. Comparing the block, the manager's value and the wheel shows that sound and screen
// agree. The last tests check which keyboard is visible and where the lines of mapped keys are
// laid out.
struct KeyboardArea : ::testing::Test, PanelFixture
{
    QVMidiManager& midi() { return manager().getMidiManager(); }

    // What the next audio block receives from the screen's wheels.
    juce::MidiBuffer nextBlock (juce::MidiBuffer incoming = {})
    {
        // The buffer is changed in place. Starting from an empty one, whatever it holds afterwards
        // came from the screen's wheels.
        midi().processIncoming (incoming);
        return incoming;
    }

    // The pitch wheel let go at a value, as a drag that ends there.
    void releasePitchWheelAt (int value)
    {
        auto& wheel = keyboardArea().getPitchWheel();
        // The handlers run in the order of a real drag: the start stops a glide still running, and
        // the end starts one if the wheel is off its centre.
        wheel.onDragStart();
        wheel.setValue (value, juce::sendNotificationSync);
        wheel.onDragEnd();
    }
};

// Gives the first pitch wheel value in the block, or -1 if there is none. Pitch values run from 0
// to 16383, so -1 cannot be mistaken for one.
int pitchIn (const juce::MidiBuffer& block)
{
    for (const auto metadata : block)
        if (metadata.getMessage().isPitchWheel())
            return metadata.getMessage().getPitchWheelValue();
    return -1;
}
} // namespace

TEST_F (KeyboardArea, AReleasedPitchWheelReturnsToTheCentreInSteps)
{
    struct Release
    {
        int from;
        std::vector<int> steps;
    };

    std::vector<int> down, up;
    // From the top, 16 steps of 500 lead from 15883 to 8383. Another full step would pass the
    // centre, so the 17th is only 191 and lands on 8192. From the bottom, 500 to 8000 are again 16
    // steps, and the last one is 192.
    for (int v = 16383 - 500; v > 8192; v -= 500)
        down.push_back (v);
    for (int v = 500; v < 8192; v += 500)
        up.push_back (v);
    down.push_back (8192);
    up.push_back (8192);
    ASSERT_EQ (down.size(), 17u);
    ASSERT_EQ (down.front(), 15883);

    for (const auto& r : { Release{ 16383, down }, Release{ 0, up } })
    {
        auto& area = keyboardArea();
        releasePitchWheelAt (r.from);
        EXPECT_EQ (pitchIn (nextBlock()), r.from);
        ASSERT_TRUE (area.isTimerRunning());

        for (size_t i = 0; i < r.steps.size(); ++i)
        {
            area.timerCallback();
            EXPECT_EQ (midi().getPitchWheel(), r.steps[i]) << r.from << " step " << i;
            EXPECT_EQ (pitchIn (nextBlock()), r.steps[i]) << r.from << " step " << i;
            // The wheel is drawn where the sound is.
            EXPECT_EQ ((int)area.getPitchWheel().getValue(), r.steps[i]) << r.from << " step " << i;
        }

        // The glide stops its own timer with the step that reaches the centre.
        EXPECT_FALSE (area.isTimerRunning()) << r.from;
    }

    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (KeyboardArea, GrabbingTheWheelStopsTheGlideAndTheCentreStartsNone)
{
    auto& area = keyboardArea();
    releasePitchWheelAt (16383);
    area.timerCallback();
    area.timerCallback();

    area.getPitchWheel().onDragStart();
    EXPECT_FALSE (area.isTimerRunning());
    // Two steps have brought 16383 down to 15383. Grabbing the wheel keeps it there, without a
    // jump back or on to the centre.
    EXPECT_EQ (midi().getPitchWheel(), 15383);

    releasePitchWheelAt (8192);
    EXPECT_FALSE (area.isTimerRunning());
}

TEST_F (KeyboardArea, WheelsFromMidiInputMoveOnScreenWithoutBeingSentBack)
{
    auto& area = keyboardArea();
    midi().inputChannel = 3; // with every channel taken, no wheel is followed
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::pitchWheel (3, 12000), 0);
    incoming.addEvent (juce::MidiMessage::controllerEvent (3, 1, 99), 5);
    midi().processIncoming (incoming);
    // The incoming values are taken in by the block and handed to the screen by this call, made by
    // hand after it.
    midi().deliverMirroredWheels();

    EXPECT_EQ (area.getPitchWheel().getValue(), 12000.0);
    EXPECT_EQ (area.getModWheel().getValue(), 99.0);
    // If setting the wheels on screen ran their change handlers, the values would come back here
    // as new events. The pitch wheel rests off centre at 12000, yet no glide starts, since only
    // the end of a drag begins one.
    EXPECT_TRUE (nextBlock().isEmpty());
    EXPECT_FALSE (area.isTimerRunning());

    // The screen's own modulation wheel is sent.
    area.getModWheel().setValue (64.0, juce::sendNotificationSync);
    EXPECT_EQ (midi().getModWheel(), 64);
    EXPECT_FALSE (nextBlock().isEmpty());
}

TEST_F (KeyboardArea, TheKeyboardShownFollowsTheMpeSetting)
{
    auto& area = keyboardArea();
    auto& settings = QVSettings::getInstance();
    // The settings are one shared instance that outlives this test, so the old value is kept and
    // put back after the loop.
    const auto was = settings.isMpeEnabled();

    for (const auto mpe : { true, false })
    {
        settings.setMpeEnabled (mpe);
        manager().getListeners().call ([] (QVManager::Listener& l) { l.mpeModeChanged(); });
        EXPECT_EQ (area.getMPEKeyboard().isVisible(), mpe);
        EXPECT_EQ (area.getKeyboard().isVisible(), !mpe);
    }

    settings.setMpeEnabled (was);
    EXPECT_EQ (area.getKeyboard().getRangeEnd(), 119);
    EXPECT_EQ (area.getMPEKeyboard().getRangeEnd(), 120);
}

TEST_F (KeyboardArea, EachLayerWithKeysOnTheKeyboardTakesTheNextRow)
{
    auto& area = keyboardArea();
    const auto& keys = area.getKeyboard();
    // The upper bound is exclusive: 40 to 60 ends on key 59, and 70 to 91 on key 90. Layer 0 has
    // no keys and layer 2 none in view, so layers 1 and 3 take the first and second rows without
    // gaps.
    mapKeys (layer (1), 40, 60);
    mapKeys (layer (2), 121, 127); // above the keys shown
    mapKeys (layer (3), 70, 91);

    const auto lines = area.getMapLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0].layer, 1);
    EXPECT_EQ (lines[1].layer, 3);

    const auto h = area.getHeight();
    // With a height of 200, the row is (200 - 130) / 4 = 17 and the top is 12. The bars fill the
    // lower 0.4 of their rows, so they start at 22.2 and 39.2 and are 6.8 high.
    const auto row = (h - (int)(0.653f * (float)h)) / 4;
    const auto top = (int)(0.0616f * (float)h);
    const auto x = (float)keys.getX();
    EXPECT_FLOAT_EQ (lines[0].bar.getY(), (float)top + 0.6f * (float)row);
    EXPECT_FLOAT_EQ (lines[1].bar.getY(), (float)(top + row) + 0.6f * (float)row);
    EXPECT_FLOAT_EQ (lines[0].bar.getHeight(), 0.4f * (float)row);
    // Key rectangles are relative to the keyboard, the bars to the whole area, hence the
    // keyboard's own x is added.
    EXPECT_FLOAT_EQ (lines[0].bar.getX(), x + keys.getRectangleForKey (40).getX());
    EXPECT_FLOAT_EQ (lines[0].bar.getRight(), x + keys.getRectangleForKey (59).getRight());
    EXPECT_FLOAT_EQ (lines[1].bar.getRight(), x + keys.getRectangleForKey (90).getRight());

    // Full colour in the middle of the line, under the keys.
    const auto image = paintToImage (area);
    const auto middle = lines[0].bar.getCentre().toInt();
    EXPECT_TRUE (pixelIs (image, middle.x, middle.y, QVManager::getColourFor (&area, 1), 12));

    editorState().setMapLines (false);
    EXPECT_TRUE (area.getMapLines().isEmpty());
}
