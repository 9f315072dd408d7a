#include "editor/QVTooltipWindow.h"

QVTooltipWindow::QVTooltipWindow() : juce::TooltipWindow (nullptr, delayMs)
{
    setLookAndFeel (&lookAndFeel);
}

QVTooltipWindow::~QVTooltipWindow()
{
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
