// The normalised values the pages write and read, and the glides of the switches, selectors and the
// tab bar: each lands exactly on its end in its number of steps, and a resize puts it there at once.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVProcessor.h"
#include "panels/QVEditorSelector.h"
#include "panels/QVLayerSwitchButton.h"
#include "panels/QVNormalisedValue.h"
#include "panels/QVPentaSelector.h"
#include "panels/QVSelectorTwo.h"
#include "panels/QVSwitchButton.h"
#include "panels/QVVoiceModeSelector.h"

namespace
{
namespace Normalised = QVNormalisedValue;

// Checks the conversions between the controls' values and the 0 to 1 range the pages write, then
// the glides of six controls. The conversion tests are tables of input and expected output. The
// glide tests run from one table, glideCases: each case builds its control and hands back a Glide,
// a set of functions that start the movement, read position and target, and resize. The tests call
// timerCallback themselves in place of a running message loop, so that ticks can be counted
// exactly.
TEST (NormalisedValue, IndexesWriteTheCentreOfTheirSlotAndReadBackWithinTheirRange)
{
    struct Kind
    {
        const char* name;
        int minimum, count;
    };

    for (const auto& kind : { Kind{ "voice mode", 0, 3 }, Kind{ "octave", 0, 5 },
                              Kind{ "transpose", -12, 25 }, Kind{ "rate", 0, 21 } })
        for (int value = kind.minimum; value < kind.minimum + kind.count; ++value)
            EXPECT_EQ (Normalised::toIndex (Normalised::fromIndex (value, kind.minimum, kind.count),
                                            kind.minimum, kind.count),
                       value)
                << kind.name;

    struct Read
    {
        float normalised;
        int minimum, count, value;
    };

    // A host state or a square wave at its top holds exactly 1.0; nothing reads past the last value.
    const Read reads[] = {
        { 1.0f, 0, 3, 2 },
        { 1.0f, 0, 5, 4 },
        { 1.0f, -12, 25, 12 },
        { 1.7f, 0, 5, 4 },
        { 0.0f, -12, 25, -12 },
        { -0.3f, -12, 25, -12 },
        { 0.999f, 0, 3, 2 },
        { 0.3333f, 0, 3, 0 },
        { 0.3334f, 0, 3, 1 },
        { 0.5f, -12, 25, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 5, 0 },
    };

    // The unit range is cut into count equal slots: 0.3334 * 3 = 1.0002 falls in slot 1, 0.3333 *
    // 3 = 0.9999 in slot 0, and 0.5 * 25 = 12.5 in slot 12, which is -12 + 12 = 0. Input outside
    // the range is held at the first or last value, and NaN reads as the first.
    for (const auto& r : reads)
        EXPECT_EQ (Normalised::toIndex (r.normalised, r.minimum, r.count), r.value)
            << r.normalised << " over " << r.count << " values";
}

TEST (NormalisedValue, SwitchesAndRangesConvertBothWays)
{
    for (const auto& [normalised, on] : { std::pair (0.0f, false), std::pair (0.49f, false),
                                          std::pair (0.5f, true), std::pair (1.0f, true) })
        EXPECT_EQ (Normalised::toBool (normalised), on) << normalised;

    EXPECT_EQ (Normalised::fromBool (true), 1.0f);
    EXPECT_EQ (Normalised::fromBool (false), 0.0f);

    struct Range
    {
        double value, minimum, maximum;
        float normalised;
    };

    // -7 lies 93 above the minimum of -100 in a span of 200, hence 93 / 200 = 0.465.
    for (const auto& r : { Range{ -7.0, -100.0, 100.0, 0.465f }, Range{ 100.0, -100.0, 100.0, 1.0f },
                           Range{ 0.85, 0.0, 1.0, 0.85f }, Range{ -1.0, -1.0, 1.0, 0.0f } })
    {
        EXPECT_FLOAT_EQ (Normalised::fromRange (r.value, r.minimum, r.maximum), r.normalised) << r.value;
        EXPECT_NEAR (Normalised::toRange (r.normalised, r.minimum, r.maximum), r.value, 1.0e-5) << r.value;
    }
}

//==============================================================================
// One glide as its owner runs it: change the state, start the timer, and watch the moving value.
struct Glide
{
    std::function<void()> start;
    // The control itself, seen as a juce::Timer; it is not owned here but lives in the vector
    // given to make.
    juce::Timer* timer = nullptr;
    std::function<double()> position;
    // Worked out on each call from the present layout, so after a resize it gives the new end.
    std::function<double()> target;
    std::function<void()> resize;
};

struct GlideCase
{
    const char* name;
    int steps;
    // Adds the control to the vector, which must outlive the returned Glide, as its functions hold
    // references to the control.
    std::function<Glide (std::vector<std::unique_ptr<juce::Component>>&, QVProcessor&)> make;
};

// Builds a component, gives it its bounds and hands ownership to the vector. The reference is
// taken before the move, which empties the local pointer, and stays valid when the vector grows,
// because the component itself stays where it is on the heap.
template <typename ComponentType, typename... Args>
ComponentType& own (std::vector<std::unique_ptr<juce::Component>>& owned, juce::Rectangle<int> bounds,
                    Args&&... args)
{
    auto component = std::make_unique<ComponentType> (std::forward<Args> (args)...);
    auto& result = *component;
    result.setBounds (bounds);
    owned.push_back (std::move (component));
    return result;
}

const GlideCase glideCases[] = {
    { "switch", 10,
      [] (auto& owned, QVProcessor&)
      {
          auto& s = own<QVSwitchButton> (owned, { 0, 0, 203, 41 });
          return Glide{ [&s]
                        {
                            s.setToggleState (true, juce::dontSendNotification);
                            s.startTimerHz (QVSwitchButton::animationHz);
                        },
                        &s, [&s] { return (double)s.getThumbX(); },
                        [&s] { return (double)s.getThumbTargetX(); }, [&s] { s.setBounds (0, 0, 251, 41); } };
      } },
    { "layer switch", 8,
      [] (auto& owned, QVProcessor&)
      {
          auto& s = own<QVLayerSwitchButton> (owned, { 0, 0, 106, 31 });
          s.setToggleState (true, juce::dontSendNotification);
          // The knob has to start at rest on the ON side. The resize from 106 to 105 pixels puts
          // it there at once; setting the same size again would not, as JUCE calls resized only on
          // a change of size.
          s.setBounds (0, 0, 105, 31);
          return Glide{ [&s]
                        {
                            s.setToggleState (false, juce::dontSendNotification);
                            s.startTimerHz (QVLayerSwitchButton::animationHz);
                        },
                        &s, [&s] { return (double)s.getKnobX(); },
                        [&s] { return (double)s.getKnobTargetX(); }, [&s] { s.setBounds (0, 0, 130, 31); } };
      } },
    { "two-way selector", 10,
      [] (auto& owned, QVProcessor&)
      {
          auto& s = own<QVSelectorTwo> (owned, { 0, 0, 187, 30 }, juce::StringArray{ "OFF", "ON" });
          return Glide{ [&s]
                        {
                            s.setToggleState (true, juce::dontSendNotification);
                            s.startTimerHz (QVSelectorTwo::animationHz);
                        },
                        &s, [&s] { return (double)s.getHighlightX(); },
                        [&s] { return s.getToggleState() ? s.getWidth() / 2.0 : 0.0; },
                        [&s] { s.setBounds (0, 0, 211, 30); } };
      } },
    { "five-way selector", 10,
      [] (auto& owned, QVProcessor&)
      {
          auto& s = own<QVPentaSelector> (owned, { 0, 0, 207, 26 }, 0, 2,
                                          juce::StringArray{ "-24", "-12", "0", "12", "24" });
          s.setSelected (2);
          // Ends any glide this selection may have begun; the one-pixel resize then settles the
          // highlight on button 2, so that the measured glide to button 4 starts from there.
          s.stopTimer();
          s.setBounds (0, 0, 206, 26);
          return Glide{ [&s] { s.setSelected (4); }, &s, [&s] { return (double)s.getHighlightCentre(); },
                        [&s] { return (double)(s.getButton (4).getBounds().getCentreX()); },
                        [&s] { s.setBounds (0, 0, 300, 26); } };
      } },
    { "voice modes", 8,
      [] (auto& owned, QVProcessor&)
      {
          auto& s = own<QVVoiceModeSelector> (owned, { 0, 0, 187, 26 });
          return Glide{ [&s]
                        {
                            s.getButton (0).setToggleState (true, juce::dontSendNotification);
                            s.startTimerHz (QVVoiceModeSelector::animationHz);
                        },
                        &s, [&s] { return (double)s.getHighlightCentre(); },
                        [&s] { return (double)(s.getButton (0).getX() + s.getButton (0).getWidth() / 2); },
                        [&s] { s.setBounds (0, 0, 250, 26); } };
      } },
    { "tab bar", 8,
      [] (auto& owned, QVProcessor& processor)
      {
          auto& manager = processor.getManager();
          auto& s = own<QVEditorSelector> (owned, { 0, 0, 638, 33 }, manager);
          manager.getEditorState().setPanel (QVEditorPanelControls);
          return Glide{ [&s, &manager]
                        {
                            // Off-screen the bar only jumps; a shown one glides from where it was.
                            manager.getEditorState().setPanel (QVEditorPanelArpeggiator);
                            // The first call places the highlight on the controls tab at once, the
                            // second lets it glide to the arpeggiator tab, whose index is 4.
                            s.moveHighlight (QVEditorPanelControls, true);
                            s.moveHighlight (QVEditorPanelArpeggiator, false);
                        },
                        &s, [&s] { return (double)s.getHighlightX(); },
                        [&s] { return (double)s.getTab (4).getX(); }, [&s] { s.setBounds (0, 0, 700, 33); } };
      } },
};

TEST (ControlGlides, EachEndsExactlyOnItsTargetInItsSteps)
{
    for (const auto& c : glideCases)
    {
        // Declared before the controls, so destroyed after them: the tab bar is built on this
        // processor's manager.
        QVProcessor processor;
        std::vector<std::unique_ptr<juce::Component>> owned;
        auto glide = c.make (owned, processor);
        const auto from = glide.position();
        glide.start();
        ASSERT_TRUE (glide.timer->isTimerRunning()) << c.name;
        ASSERT_NE (from, glide.target()) << c.name;

        int ticks = 0;
        // The limit of 100 ends the loop if a timer never stops; the tick count below then fails
        // the case.
        while (glide.timer->isTimerRunning() && ticks < 100)
        {
            glide.timer->timerCallback();
            ++ticks;

            // With 10 steps, ticks 1 to 9 have to be off the target and tick 10 on it, with the
            // timer stopped in that same tick.
            if (ticks < c.steps)
            {
                EXPECT_NE (glide.position(), glide.target()) << c.name << " arrived early, at tick " << ticks;
            }
        }

        EXPECT_EQ (ticks, c.steps) << c.name;
        EXPECT_EQ (glide.position(), glide.target()) << c.name;
    }
}

TEST (ControlGlides, AResizeDuringAGlidePutsItAtItsEnd)
{
    for (const auto& c : glideCases)
    {
        QVProcessor processor;
        std::vector<std::unique_ptr<juce::Component>> owned;
        auto glide = c.make (owned, processor);
        glide.start();
        // Two ticks leave every case in mid-glide, as the shortest takes 8.
        glide.timer->timerCallback();
        glide.timer->timerCallback();

        glide.resize();
        // The target is read after the resize, so the control has to stand at the end that belongs
        // to its new layout.
        EXPECT_EQ (glide.position(), glide.target()) << c.name;

        // The next tick finds nothing left to do.
        glide.timer->timerCallback();
        // The resize may leave the timer running; one more tick has to stop it without moving
        // anything.
        EXPECT_FALSE (glide.timer->isTimerRunning()) << c.name;
        EXPECT_EQ (glide.position(), glide.target()) << c.name;
    }
}
} // namespace
