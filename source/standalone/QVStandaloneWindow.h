#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/QVStandaloneHolder.h"

// The standalone program's main window: its own title bar with minimise and close, and the holder's
// editor as content.
class QVStandaloneWindow : public juce::DocumentWindow
{
public:
    QVStandaloneWindow();
    ~QVStandaloneWindow() override;

    // Quits the program at once.
    void closeButtonPressed() override;

    QVStandaloneHolder& getHolder() const noexcept { return *holder; }

private:
    std::unique_ptr<QVStandaloneHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVStandaloneWindow)
};
