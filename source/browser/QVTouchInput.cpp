/*
 * Answers from the event's own source unless a Scoped object has set the shared override; each
 * Scoped puts back the value it found.
 */
#include "browser/QVTouchInput.h"

namespace
{
constexpr int notForced = -1;
int forcedTouch = notForced;
} // namespace

bool QVTouchInput::isTouch (const juce::MouseEvent& e)
{
    return forcedTouch != notForced ? forcedTouch != 0 : e.source.isTouch();
}

QVTouchInput::Scoped::Scoped (bool everyPressIsTouch) noexcept : previous (forcedTouch)
{
    forcedTouch = everyPressIsTouch ? 1 : 0;
}

QVTouchInput::Scoped::~Scoped()
{
    forcedTouch = previous;
}
