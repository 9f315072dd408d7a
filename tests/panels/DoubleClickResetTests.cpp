// Every slider that a double-click or an Alt-click resets, driven as a user's mouse drives it (a
// double-click is press, release, second press, second release, then the double-click): the reset is one
// undo step, one undo brings back the value from before, and the value never visits the press point.
// A single click still moves the value there, or opens a number box's text field, once it is known to
// begin no double-click. In a window, the display's real pointer double-clicks each kind of slider.

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVEffectsStack.h"
#include "kiln/FakePointer.h"
#include "panels/PanelFixture.h"
#include "panels/PanelWindow.h"
#include "panels/QVArpPanel.h"
#include "panels/QVEffectParameters.h"
#include "panels/QVLayerEffectsComponent.h"

using namespace tessellon::test;

namespace
{
// Every value a slider takes, in order.
struct ValueTrail : juce::Slider::Listener
{
    explicit ValueTrail (juce::Slider& s) : slider (s) { slider.addListener (this); }
    ~ValueTrail() override { slider.removeListener (this); }
    void sliderValueChanged (juce::Slider*) override { values.push_back (slider.getValue()); }

    juce::Slider& slider;
    std::vector<double> values;
};

// The control the pointer acts on, the slider that holds the value, its reset value and a value to
// start from, away from the reset and from the press point.
struct Target
{
    juce::Component& control;
    juce::Slider& slider;
    double resetValue;
    double start;
};

// Opens a page; choosing the page that is open would close it.
void showPage (PanelFixture& h, QVEditorPanel panel)
{
    h.editorState().setLibraryVisible (false);
    if (h.editorState().getPanel() != panel)
        h.editorState().setPanel (panel);
}

juce::Slider& effectSlider (PanelFixture& h, std::string_view name)
{
    showPage (h, QVEditorPanelEffects);
    auto& stack = h.layer (1).getEffectsStack();
    // The first slot, which an undo leaves selected.
    stack.setSelectedSlot (0);
    stack.setSlotEffectType (0, (juce::uint8)QVEffectType::Delay);
    auto& panel = h.effects().getColumn (1).getParameters();
    return dynamic_cast<juce::Slider&> (*panel.getControl (QVEffectType::Delay, name));
}

struct Case
{
    const char* name;
    std::function<Target (PanelFixture&)> make;
    bool altResets = true;  // the arp's bars reset on a double-click only
    bool numberBox = false; // a click opens its text field rather than moving the value
};

// One of each kind of slider that resets, on the page that shows it.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        { "master volume",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelNone);
              auto& s = h.topBar().getVolumeSlider();
              return { s, s, 0.85, 0.6 };
          } },
        { "GLIDE",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelControls);
              auto& s = h.column (1).getGlideSlider();
              return { s, s, 0.0, 0.6 };
          } },
        { "TRANSPOSE",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelControls);
              auto& s = h.column (1).getTransposeSlider();
              return { s, s, 0.0, 7.0 };
          } },
        { "FINE TUNE",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelControls);
              auto& s = h.column (1).getFineTuneSlider();
              return { s, s, 0.0, 40.0 };
          } },
        { "envelope DECAY",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelControls);
              auto& s = h.column (1).getEnvelope().getSlider (1);
              return { s, s, 0.2, 0.7 };
          } },
        { "layer VOLUME",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelNone);
              auto& c = h.strip (1).getVolumePan().getVolumeSlider();
              return { c, c.getSlider(), 0.75, 0.4 };
          } },
        { "layer PAN",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelNone);
              auto& s = h.strip (1).getVolumePan().getPanSlider();
              return { s, s, 0.0, 0.6 };
          } },
        { "delay FEEDBACK",
          [] (auto& h) -> Target
          {
              auto& s = effectSlider (h, "feedback");
              return { s, s, s.getDoubleClickReturnValue(), 0.8 };
          } },
        { "delay DRY/WET",
          [] (auto& h) -> Target
          {
              auto& s = effectSlider (h, "dry_wet");
              return { s, s, s.getDoubleClickReturnValue(), 0.4 };
          } },
        { "arp VOLUME step",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelArpeggiator);
              auto& step = h.editor->getArpPanel().getRow (0).getStep (4);
              return { step, step, 1.0, 0.5 };
          },
          false },
        { "arp PAN number box",
          [] (auto& h) -> Target
          {
              showPage (h, QVEditorPanelArpeggiator);
              auto& step = h.editor->getArpPanel().getRow (2).getStep (4);
              return { step, step, 0.0, 20.0 };
          },
          true, true },
    };
    return all;
}

// Near the low end of a horizontal slider and the bottom of the arp's vertical bars.
juce::Point<float> pressPoint (juce::Component& c)
{
    return { 0.1f * (float)c.getWidth(), 0.9f * (float)c.getHeight() };
}

// Starts from the case's value as an edit of its own, then forgets the edits so far.
Target prepare (PanelFixture& h, const Case& c)
{
    auto target = c.make (h);
    target.slider.setValue (target.start, juce::sendNotificationSync);
    h.history().clear();
    return target;
}

// The text field a number box shows while a value is typed into it.
juce::Label* textField (juce::Component& control)
{
    for (auto* child : control.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->isBeingEdited())
            return box;
    return nullptr;
}

struct DoubleClickReset : ::testing::Test, PanelFixture
{
    static void doubleClick (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto at = pressPoint (c);
        c.mouseDown (mouseEvent (c, at, mods, at, 1));
        c.mouseUp (mouseEvent (c, at, mods, at, 1));
        c.mouseDown (mouseEvent (c, at, mods, at, 2));
        c.mouseUp (mouseEvent (c, at, mods, at, 2));
        c.mouseDoubleClick (mouseEvent (c, at, mods, at, 2));
    }

    const ShortDoubleClickTime quick;
};

const auto alt = leftButton.withFlags (juce::ModifierKeys::altModifier);
} // namespace

TEST_F (DoubleClickReset, EveryResetIsOneUndoStepThatNeverVisitsThePressPoint)
{
    struct Gesture
    {
        const char* name;
        std::function<void (juce::Component&)> perform;
        bool alone = false; // resets only where Alt does
    };

    const Gesture gestures[] = {
        { "double-click", [] (auto& c) { doubleClick (c, leftButton); }, false },
        { "Alt-click",
          [] (auto& c)
          {
              const auto at = pressPoint (c);
              c.mouseDown (mouseEvent (c, at, alt));
              c.mouseUp (mouseEvent (c, at, alt));
          },
          true },
        { "Alt double-click", [] (auto& c) { doubleClick (c, alt); }, false },
    };

    for (const auto& c : cases())
        for (const auto& g : gestures)
        {
            if (g.alone && !c.altResets)
                continue;

            SCOPED_TRACE (std::string (c.name) + ", " + g.name);
            auto target = prepare (*this, c);
            const auto before = target.slider.getValue();
            ASSERT_GT (std::abs (before - target.resetValue), 0.01);

            ValueTrail trail (target.slider);
            g.perform (target.control);
            waitPastDoubleClickTime();

            EXPECT_NEAR (target.slider.getValue(), target.resetValue, 1.0e-6);
            EXPECT_EQ (undoSteps(), 1);
            EXPECT_EQ (textField (target.control), nullptr) << "a number box opens no text field";
            ASSERT_FALSE (trail.values.empty());
            for (const auto v : trail.values)
                EXPECT_NEAR (v, target.resetValue, 1.0e-6) << "on the way";

            history().undo();
            pumpMessages();
            EXPECT_NEAR (target.slider.getValue(), before, 1.0e-3);
        }
}

TEST_F (DoubleClickReset, AClickMovesToThePressPointOnceItBeginsNoDoubleClickAndADragAtOnce)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        auto target = prepare (*this, c);
        const auto before = target.slider.getValue();
        auto& control = target.control;
        const auto at = pressPoint (control);

        // A click: nothing until the double-click time has passed, then one step to the press point, or
        // on a number box its text field open, no edit yet.
        control.mouseDown (mouseEvent (control, at));
        control.mouseUp (mouseEvent (control, at));
        EXPECT_EQ (target.slider.getValue(), before);
        EXPECT_EQ (undoSteps(), 0);
        EXPECT_EQ (textField (control), nullptr);
        waitPastDoubleClickTime();
        const auto clicked = target.slider.getValue();
        const auto steps = c.numberBox ? 0 : 1;

        if (c.numberBox)
        {
            EXPECT_EQ (clicked, before);
            ASSERT_NE (textField (control), nullptr);
            textField (control)->hideEditor (true);
        }
        else
        {
            EXPECT_GT (std::abs (clicked - before), 0.01);
            EXPECT_GT (std::abs (clicked - target.resetValue), 0.01);
        }
        EXPECT_EQ (undoSteps(), steps);

        // A drag acts as soon as it moves, as one step.
        const juce::Point<float> to (0.8f * (float)control.getWidth(), 0.2f * (float)control.getHeight());
        control.mouseDown (mouseEvent (control, at));
        control.mouseDrag (mouseEvent (control, to, leftButton, at));
        EXPECT_GT (std::abs (target.slider.getValue() - clicked), 0.01);
        EXPECT_EQ (undoSteps(), steps + 1);
        control.mouseUp (mouseEvent (control, to, leftButton, at));
        waitPastDoubleClickTime();
        EXPECT_EQ (undoSteps(), steps + 1);
        EXPECT_EQ (textField (control), nullptr) << "a drag types nothing";

        history().undo();
        EXPECT_NEAR (target.slider.getValue(), clicked, 1.0e-3);
    }
}

namespace
{
// The pages in a window, double-clicked with the display's real pointer: the framework counts the
// clicks, times them and sends the double-click itself, as it does for a user.
void realDoubleClick (FakePointer& pointer, juce::Component& control)
{
    const auto at = control.localPointToGlobal (pressPoint (control).roundToInt());
    pointer.moveTo (at.x, at.y);
    pumpMessages (60);
    // The display stamps each event as it arrives, and the framework tells a double-click by those
    // stamps: the four go out 30 ms apart whatever the message loop is busy with, as a hand makes them,
    // and the loop takes them in afterwards. Pumping between them let a loaded machine stretch the gap
    // past the double-click time.
    for (int click = 0; click < 2; ++click)
    {
        pointer.pressLeft (true);
        juce::Thread::sleep (30);
        pointer.pressLeft (false);
        juce::Thread::sleep (30);
    }
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 200);
}

[[noreturn]] void realDoubleClicksReset()
{
    {
        FakePointer::letErrorsOfAMissingWindowManagerPass();
        FakePointer pointer;
        require (pointer.isOpen(), "the display's test extension");
        PanelWindow window;

        for (const auto& c : cases())
        {
            const juce::String name (c.name);
            auto target = prepare (window, c);
            pumpMessages (100);
            require (target.control.isShowing(), name + " shows");
            const auto before = target.slider.getValue();

            ValueTrail trail (target.slider);
            realDoubleClick (pointer, target.control);

            require (std::abs (target.slider.getValue() - target.resetValue) < 1.0e-6,
                     name + ": reset, not at " + juce::String (target.slider.getValue()));
            require (window.undoSteps() == 1,
                     name + ": one undo step, not " + juce::String (window.undoSteps()));
            require (textField (target.control) == nullptr, name + ": no text field open");
            for (const auto v : trail.values)
                require (std::abs (v - target.resetValue) < 1.0e-6,
                         name + ": passed " + juce::String (v) + " on the way");

            window.history().undo();
            pumpMessages (50);
            require (std::abs (c.make (window).slider.getValue() - before) < 1.0e-3,
                     name + ": one undo brings back " + juce::String (before));
        }
    }

    checksPassed();
}
} // namespace

class DoubleClickResetOnScreen : public OnVirtualDisplay
{
};

TEST_F (DoubleClickResetOnScreen, ARealDoubleClickResetsAsOneUndoStepOnEveryKindOfSlider)
{
    runOnDisplay (realDoubleClicksReset);
}
