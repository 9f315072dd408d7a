// Every slider that a double-click or an Alt-click resets, driven as a user's mouse drives it (a
// double-click is press, release, second press, second release, then the double-click): the reset is one
// undo step, one undo brings back the value from before, and the value never visits the press point.
// A single click still moves the value there, once it is known to begin no double-click.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVEffectsStack.h"
#include "panels/PanelHarness.h"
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

struct DoubleClickReset : ::testing::Test, PanelHarness
{
    // The control the pointer acts on, the slider that holds the value, its reset value and a value
    // to start from, away from the reset and from the press point.
    struct Target
    {
        juce::Component& control;
        juce::Slider& slider;
        double resetValue;
        double start;
    };

    struct Case
    {
        const char* name;
        std::function<Target (DoubleClickReset&)> make;
        bool altResets = true; // the arp's bars reset on a double-click only
    };

    static const std::vector<Case>& cases()
    {
        static const std::vector<Case> all{
            { "master volume",
              [] (auto& h) -> Target
              {
                  auto& s = h.topBar().getVolumeSlider();
                  return { s, s, 0.85, 0.6 };
              } },
            { "GLIDE",
              [] (auto& h) -> Target
              {
                  auto& s = h.column (1).getGlideSlider();
                  return { s, s, 0.0, 0.6 };
              } },
            { "TRANSPOSE",
              [] (auto& h) -> Target
              {
                  auto& s = h.column (1).getTransposeSlider();
                  return { s, s, 0.0, 7.0 };
              } },
            { "FINE TUNE",
              [] (auto& h) -> Target
              {
                  auto& s = h.column (1).getFineTuneSlider();
                  return { s, s, 0.0, 40.0 };
              } },
            { "envelope DECAY",
              [] (auto& h) -> Target
              {
                  auto& s = h.column (1).getEnvelope().getSlider (1);
                  return { s, s, 0.2, 0.7 };
              } },
            { "layer VOLUME",
              [] (auto& h) -> Target
              {
                  auto& c = h.strip (1).getVolumePan().getVolumeSlider();
                  return { c, c.getSlider(), 0.75, 0.4 };
              } },
            { "layer PAN",
              [] (auto& h) -> Target
              {
                  auto& s = h.strip (1).getVolumePan().getPanSlider();
                  return { s, s, 0.0, 0.6 };
              } },
            { "delay FEEDBACK",
              [] (auto& h) -> Target
              {
                  auto& s = h.effectSlider ("feedback");
                  return { s, s, s.getDoubleClickReturnValue(), 0.8 };
              } },
            { "delay DRY/WET",
              [] (auto& h) -> Target
              {
                  auto& s = h.effectSlider ("dry_wet");
                  return { s, s, s.getDoubleClickReturnValue(), 0.4 };
              } },
            { "arp VOLUME step",
              [] (auto& h) -> Target
              {
                  h.editorState().setPanel (QVEditorPanelArpeggiator);
                  auto& step = h.editor->getArpPanel().getRow (0).getStep (4);
                  return { step, step, 1.0, 0.5 };
              },
              false },
        };
        return all;
    }

    juce::Slider& effectSlider (std::string_view name)
    {
        editorState().setPanel (QVEditorPanelEffects);
        auto& stack = layer (1).getEffectsStack();
        // The first slot, which an undo leaves selected.
        stack.setSelectedSlot (0);
        stack.setSlotEffectType (0, (juce::uint8)QVEffectType::Delay);
        auto& panel = effects().getColumn (1).getParameters();
        return dynamic_cast<juce::Slider&> (*panel.getControl (QVEffectType::Delay, name));
    }

    // Near the low end of a horizontal slider and the bottom of the arp's vertical bars.
    static juce::Point<float> pressPoint (juce::Component& c)
    {
        return { 0.1f * (float)c.getWidth(), 0.9f * (float)c.getHeight() };
    }

    static void doubleClick (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto at = pressPoint (c);
        c.mouseDown (mouseEvent (c, at, mods, at, 1));
        c.mouseUp (mouseEvent (c, at, mods, at, 1));
        c.mouseDown (mouseEvent (c, at, mods, at, 2));
        c.mouseUp (mouseEvent (c, at, mods, at, 2));
        c.mouseDoubleClick (mouseEvent (c, at, mods, at, 2));
    }

    // Starts from the case's value as an edit of its own, then forgets the edits so far.
    Target prepare (const Case& c)
    {
        auto target = c.make (*this);
        target.slider.setValue (target.start, juce::sendNotificationSync);
        history().clear();
        return target;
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
            auto target = prepare (c);
            const auto before = target.slider.getValue();
            ASSERT_GT (std::abs (before - target.resetValue), 0.01);

            ValueTrail trail (target.slider);
            g.perform (target.control);
            waitPastDoubleClickTime();

            EXPECT_NEAR (target.slider.getValue(), target.resetValue, 1.0e-6);
            EXPECT_EQ (undoSteps(), 1);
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
        auto target = prepare (c);
        const auto before = target.slider.getValue();
        auto& control = target.control;
        const auto at = pressPoint (control);

        // A click: nothing until the double-click time has passed, then one step to the press point.
        control.mouseDown (mouseEvent (control, at));
        control.mouseUp (mouseEvent (control, at));
        EXPECT_EQ (target.slider.getValue(), before);
        EXPECT_EQ (undoSteps(), 0);
        waitPastDoubleClickTime();
        const auto clicked = target.slider.getValue();
        EXPECT_GT (std::abs (clicked - before), 0.01);
        EXPECT_GT (std::abs (clicked - target.resetValue), 0.01);
        EXPECT_EQ (undoSteps(), 1);

        // A drag acts as soon as it moves, as one step.
        const juce::Point<float> to (0.8f * (float)control.getWidth(), 0.2f * (float)control.getHeight());
        control.mouseDown (mouseEvent (control, at));
        control.mouseDrag (mouseEvent (control, to, leftButton, at));
        EXPECT_GT (std::abs (target.slider.getValue() - clicked), 0.01);
        EXPECT_EQ (undoSteps(), 2);
        control.mouseUp (mouseEvent (control, to, leftButton, at));
        waitPastDoubleClickTime();
        EXPECT_EQ (undoSteps(), 2);

        history().undo();
        EXPECT_NEAR (target.slider.getValue(), clicked, 1.0e-3);
    }
}
