// The arp page's step rows: drawing across the open row (skipped steps on a line, the right button's
// default, Shift for all 32, nothing outside the row), the texts each row shows and reads, and a row
// too narrow for a step.

#include <functional>

#include <gtest/gtest.h>

#include "panels/PanelFixture.h"
#include "panels/QVArpPanel.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
using Type = QVArpSequencerType;

// Draws on the step rows with mouse events handed straight to a step component, then checks what
// layer 0's arp engine holds. stepPoint picks a point in row coordinates, and drawOn turns each
// point into the pressed step's coordinates and plays press, drags and release in that order. For
// volume, the share from the top is the value turned upside down: 0.2 from the top writes about
// 0.8. A left press that does not move takes effect only after the double-click time, so drawOn
// waits it out before it returns.
struct ArpStepRows : ::testing::Test, PanelFixture
{
    ArpStepRows() { editorState().setPanel (QVEditorPanelArpeggiator); }

    QVArpSequencer& row (int i) { return editor->getArpPanel().getRow (i); }
    QVArpEngine& engine() { return layer (0).getArpEngine(); }

    // The point of step i at a share of the row's height from the top, in the row.
    static juce::Point<float> stepPoint (QVArpSequencer& r, int i, float fromTop)
    {
        // Only the lookup is clamped, and only the step's height is taken from it; x uses i as
        // given, so an i past 31 gives a point to the right of the last step.
        const auto& step = r.getStep (juce::jlimit (0, 31, i));
        const auto x = (float)r.getStep (0).getX() + ((float)i + 0.5f) * (float)r.getStepWidth();
        return { x, fromTop * (float)step.getHeight() };
    }

    // A press on one step and a drag through the given points, in row coordinates.
    static void drawOn (QVArpSequencer& r, int pressed, std::vector<juce::Point<float>> points,
                        juce::ModifierKeys mods = leftButton)
    {
        auto& step = r.getStep (pressed);
        const auto start = points.front();
        // Every event of the gesture goes to the step that was pressed, as JUCE does while a
        // button is held, so points over other steps are also given relative to it.
        const auto inStep = [&] (juce::Point<float> p) { return p - step.getPosition().toFloat(); };
        step.mouseDown (mouseEvent (step, inStep (start), mods));
        for (const auto& p : points)
            step.mouseDrag (mouseEvent (step, inStep (p), mods, inStep (start)));
        step.mouseUp (mouseEvent (step, inStep (points.back()), mods, inStep (start)));

        // A left press that does not move may begin a double-click, and acts once it cannot.
        if (mods.isLeftButtonDown())
            waitPastDoubleClickTime();
    }

    const ShortDoubleClickTime quick;
};
} // namespace

TEST_F (ArpStepRows, ASkippingDragFillsTheStepsBetweenOnALine)
{
    auto& volume = row (0);
    ASSERT_TRUE (volume.isSelected());
    engine().setVolumeForStep (3, 0.2f);

    drawOn (volume, 3, { stepPoint (volume, 3, 0.8f), stepPoint (volume, 9, 0.2f) });

    const auto at3 = engine().getStep (3).volume;
    const auto at9 = engine().getStep (9).volume;
    EXPECT_NEAR (at9, 0.8f, 0.01f);
    // The drag jumps from 3 to 9, and the steps between lie on the line joining their values: with
    // 0.2 and 0.8 at the ends, step 6 gets 0.2 + 3 * 0.6 / 6 = 0.5.
    for (int j = 4; j < 9; ++j)
        EXPECT_NEAR (engine().getStep (j).volume, at3 + (float)(j - 3) * (at9 - at3) / 6.0f, 0.002f) << j;
    EXPECT_FLOAT_EQ (engine().getStep (10).volume, 1.0f);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (volume.getLastDragStep(), QVArpSequencer::noStep);
}

TEST_F (ArpStepRows, TheButtonsAndShiftAndTheRowsEdgesDecideWhatADrawWrites)
{
    struct Case
    {
        const char* name;
        int rowIndex;
        std::function<void (QVArpSequencer&)> draw;
        std::function<void (QVArpEngine&)> check;
    };

    const Case cases[] = {
        { "right button: the volume default", 0,
          [] (auto& r) {
              // At 0.9 from the top a left draw would write about 0.1; the right button ignores
              // the height.
              drawOn (r, 5, { stepPoint (r, 5, 0.9f), stepPoint (r, 6, 0.9f) }, rightButton);
          },
          [] (auto& e)
          {
              EXPECT_FLOAT_EQ (e.getStep (5).volume, 1.0f);
              EXPECT_FLOAT_EQ (e.getStep (6).volume, 1.0f);
          } },
        { "Shift: all 32 steps", 0,
          [] (auto& r)
          {
              drawOn (r, 2, { stepPoint (r, 2, 0.75f) },
                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier |
                                          juce::ModifierKeys::shiftModifier));
          },
          [] (auto& e)
          {
              for (int i = 0; i < 32; ++i)
                  EXPECT_NEAR (e.getStep (i).volume, 0.25f, 0.002f) << i;
          } },
        { "outside the row: nothing", 0,
          [] (auto& r)
          {
              auto& step = r.getStep (0);
              const juce::Point<float> outside (-(float)step.getX() - 5.0f, 2.0f);
              step.mouseDown (mouseEvent (step, outside));
              step.mouseUp (mouseEvent (step, outside));
              waitPastDoubleClickTime();
          },
          [] (auto& e) { EXPECT_FLOAT_EQ (e.getStep (0).volume, 1.0f); } },
        { "right of step 31 inside the row: step 31 is the last touched", 0,
          [] (auto& r)
          {
              auto& step = r.getStep (31);
              // The last pixel column inside the row, given relative to step 31. Whole-pixel step
              // widths can leave a strip here that belongs to no step.
              const juce::Point<float> beyond ((float)(r.getWidth() - step.getX() - 1), 2.0f);
              step.mouseDown (mouseEvent (step, beyond));
              waitPastDoubleClickTime();
              // Read before the release, which sets the last touched step back to noStep, and
              // after the wait, since the press acts only then.
              EXPECT_EQ (r.getLastDragStep(), 31);
              step.mouseUp (mouseEvent (step, beyond));
          },
          [] (auto& e) { EXPECT_FLOAT_EQ (e.getStep (31).volume, 1.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine().resetVolumeSequence();
        for (int i = 0; i < 32; ++i)
            engine().setVolumeForStep (i, 0.5f);
        engine().resetVolumeSequence();
        c.draw (row (c.rowIndex));
        c.check (engine());
    }
}

TEST_F (ArpStepRows, EachRowShowsAndReadsItsOwnTexts)
{
    struct Case
    {
        Type type;
        double value;
        const char* shown;
    };

    // Density is kept as an index into the shown numbers: 0 is shown as 1, 3 as 4, 4 as 6 and 5 as
    // 8. Volume is a share shown as a rounded percentage, so 0.456 reads 46.
    for (const auto& c :
         { Case{ Type::pan, 0.0, "C" }, Case{ Type::pan, 25.0, "R25" }, Case{ Type::pan, -50.0, "L50" },
           Case{ Type::volume, 0.456, "46" }, Case{ Type::volume, 1.0, "100" },
           Case{ Type::octave, -1.0, "-1" }, Case{ Type::density, 0.0, "1" }, Case{ Type::density, 3.0, "4" },
           Case{ Type::density, 4.0, "6" }, Case{ Type::density, 5.0, "8" } })
        EXPECT_EQ (QVArpSequencer::valueToText (c.type, c.value), c.shown) << c.shown;

    struct Typed
    {
        Type type;
        const char* text;
        double value;
    };

    // Reading takes the shown form back to the stored one. A pan without a letter counts as right,
    // and 5, which is not among the densities, reads as index 4, shown as 6.
    for (const auto& t :
         { Typed{ Type::pan, "L20", -20.0 }, Typed{ Type::pan, "R7", 7.0 }, Typed{ Type::pan, "C", 0.0 },
           Typed{ Type::pan, "12", 12.0 }, Typed{ Type::density, "6", 4.0 }, Typed{ Type::density, "8", 5.0 },
           Typed{ Type::density, "5", 4.0 }, Typed{ Type::density, "1", 0.0 },
           Typed{ Type::volume, "37", 0.37 } })
        EXPECT_DOUBLE_EQ (QVArpSequencer::textToValue (t.type, t.text), t.value) << t.text;

    // A typed value reaches the engine through the step.
    auto& pan = row (2);
    pan.getStep (4).setValue (pan.getStep (4).getValueFromText ("L20"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine().getStep (4).pan, -20.0f);
}

TEST_F (ArpStepRows, TheToolsAreUndoStepsAndARowTooNarrowForAStepIgnoresDrawing)
{
    click (row (3).getRandomButton());
    EXPECT_EQ (undoSteps(), 1);
    click (row (3).getResetButton());
    EXPECT_EQ (undoSteps(), 2);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (engine().getStep (i).density, 0);

    // Shift with the right button resets the row later, as a click on its reset button.
    engine().setVolumeForStep (7, 0.3f);
    auto& volume = row (0);
    const auto shiftRight =
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier);
    drawOn (volume, 7, { stepPoint (volume, 7, 0.5f) }, shiftRight);
    // Nothing has run the message loop since the press, so the old value shows that the reset is
    // put off; the loop below stops as soon as it has happened.
    EXPECT_FLOAT_EQ (engine().getStep (7).volume, 0.3f);
    runMessageLoopUntil ([&] { return engine().getStep (7).volume == 1.0f; }, 2000);
    EXPECT_FLOAT_EQ (engine().getStep (7).volume, 1.0f);

    // Twenty pixels over 32 steps round down to a step width of 0, so finding a step by dividing
    // by the width would divide by zero.
    volume.setBounds (volume.getX(), volume.getY(), 20, volume.getHeight());
    ASSERT_EQ (volume.getStepWidth(), 0);
    auto& step = volume.getStep (0);
    step.mouseDown (mouseEvent (step, { 0.0f, 1.0f }));
    step.mouseDrag (mouseEvent (step, { 3.0f, 1.0f }));
    step.mouseUp (mouseEvent (step, { 3.0f, 1.0f }));
    EXPECT_FLOAT_EQ (engine().getStep (0).volume, 1.0f);
    // Nothing is compared here: painting at step width 0 just has to get through.
    paintToImage (volume);
}
