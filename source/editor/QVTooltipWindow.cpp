/*
 * Shares one tooltip window through a weak reference and lets its timer run just while an editor
 * is listed as under the pointer: the first pointerEntered starts it, the last pointerLeft stops
 * it and hides the tip.
 */
#include "editor/QVTooltipWindow.h"

#include <algorithm>

QVTooltipWindow::QVTooltipWindow() : juce::TooltipWindow (nullptr, delayMs)
{
    setLookAndFeel (&lookAndFeel);
    // The base constructor may have started the timer already; polling has to wait for
    // pointerEntered.
    poll().stopTimer();
}

void QVTooltipWindow::pointerEntered (const void* editor)
{
    if (std::find (editorsUnderPointer.begin(), editorsUnderPointer.end(), editor) ==
        editorsUnderPointer.end())
        editorsUnderPointer.push_back (editor);

    if (!poll().isTimerRunning())
        poll().startTimer (pollMs);
}

void QVTooltipWindow::pointerLeft (const void* editor)
{
    std::erase (editorsUnderPointer, editor);

    // Nothing polls any more to take a shown tip away.
    if (editorsUnderPointer.empty() && poll().isTimerRunning())
    {
        poll().stopTimer();
        hideTip();
    }
}

bool QVTooltipWindow::isPolling() const noexcept
{
    return poll().isTimerRunning();
}

QVTooltipWindow::~QVTooltipWindow()
{
    // The look is a member and is destroyed before the base class, which must not keep a pointer
    // to it.
    setLookAndFeel (nullptr);
}

QVTooltipWindow::SharedHolder& QVTooltipWindow::getSharedHolder()
{
    static SharedHolder holder;
    return holder;
}

std::shared_ptr<QVTooltipWindow> QVTooltipWindow::getShared()
{
    auto& holder = getSharedHolder();
    const juce::SpinLock::ScopedLockType lock (holder.lock);

    if (auto window = holder.window.lock())
        return window;

    auto window = std::make_shared<QVTooltipWindow>();
    holder.window = window;
    return window;
}
