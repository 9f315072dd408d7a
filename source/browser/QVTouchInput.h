#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a press comes from a touch screen, where the browser's grids and lists scroll by dragging.
// The framework reports touch sources only on some platforms (none on X11), so tests put the answer
// they need in place while a Scoped object lives. Message thread.
class QVTouchInput
{
public:
    static bool isTouch (const juce::MouseEvent& e);

    class Scoped
    {
    public:
        explicit Scoped (bool everyPressIsTouch) noexcept;
        ~Scoped();

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        int previous;
    };
};
