#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

// The mouse handling of a control that a double-click resets. A double-click reaches a control as two
// presses before the double-click itself; acted on at once, each press would start an edit (an undo
// step, and with a slider the value moved to the press point), so a reset took three undo steps and one
// undo left the value where the first press put it. Here a first press is held back until it is known
// to begin no double-click: when the pointer moves away, or when the double-click time has passed since
// it. Then it acts as it would have at once (with its release, when that came meanwhile). A second press
// of a double-click does nothing, and the double-click resets: one undo step, from the value before the
// gesture.
//
// The control forwards its mouse handlers here; the actions are its own handling of each event. Message
// thread; the actions must stay callable for the object's life.
class QVDoubleClickGesture : private juce::Timer
{
public:
    enum class Press
    {
        acts,   // acts at once and begins no double-click (a control without a reset, a right press)
        resets, // resets at once (the reset modifier held)
        held    // may begin a double-click
    };

    struct Actions
    {
        std::function<Press (const juce::MouseEvent&)> kindOf;
        std::function<void (const juce::MouseEvent&)> press, drag, release;
        // A held press released without moving, once it is known to begin no double-click. Optional:
        // without it the click acts as its press and release.
        std::function<void (const juce::MouseEvent& press, const juce::MouseEvent& release)> click;
        // Sets the default value as one undo step; nothing when the value is there already.
        std::function<void (const juce::MouseEvent&)> reset;
    };

    explicit QVDoubleClickGesture (Actions actions);
    ~QVDoubleClickGesture() override;

    // A framework slider's own handlers (called past any override), reset to its double-click value by
    // a double-click or a press with Alt, as the framework does; every event acts at once when the
    // slider has no double-click value.
    static Actions ofSlider (juce::Slider& slider);

    void mouseDown (const juce::MouseEvent& e);
    void mouseDrag (const juce::MouseEvent& e);
    void mouseUp (const juce::MouseEvent& e);
    void mouseDoubleClick (const juce::MouseEvent& e);

    // Whether a press is being held back.
    bool isHolding() const noexcept { return stage == Stage::held || stage == Stage::clicked; }

private:
    enum class Stage
    {
        idle,
        held,    // a first press held back, the button still down
        clicked, // the held press was released without moving
        acting,  // the gesture acts on its events
        ignoring // the rest of a press that did its part already (a reset, or a double-click's second)
    };

    void timerCallback() override;
    void actOnHeldPress();
    void drop();

    Actions actions;
    Stage stage = Stage::idle;
    std::optional<juce::MouseEvent> heldPress, heldRelease;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVDoubleClickGesture)
    JUCE_DECLARE_NON_COPYABLE (QVDoubleClickGesture)
};
