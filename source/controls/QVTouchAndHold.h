#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// A press held still long enough: the owner stores the press and starts the timer; when it fires it
// stops and hands the stored press to the callback. Stopping the timer cancels the hold. The stored
// event's component may be gone by then, so callbacks read only its values (buttons, positions).
class QVTouchAndHold : public juce::Timer
{
public:
    QVTouchAndHold() = default;

    void store (const juce::MouseEvent& e) { event = std::make_unique<juce::MouseEvent> (e); }
    const juce::MouseEvent* getStoredEvent() const noexcept { return event.get(); }

    void timerCallback() override;

    std::function<void (const juce::MouseEvent*)> callback;

private:
    std::unique_ptr<juce::MouseEvent> event;

    JUCE_DECLARE_NON_COPYABLE (QVTouchAndHold)
};
