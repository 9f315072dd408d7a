#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDefaultLAF.h"

// The one tooltip window of the process (700 ms delay, floating on the desktop), shared by the editors
// of every instrument instance and deleted with the last of them. It draws through a look of its own:
// a window without a parent takes the process's default look, which in a plug-in is the host's.
class QVTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 700;

    // Where the living window is registered, so every editor shares one.
    struct SharedHolder
    {
        juce::SpinLock lock;
        std::weak_ptr<QVTooltipWindow> window;
    };

    QVTooltipWindow();
    ~QVTooltipWindow() override;

    static SharedHolder& getSharedHolder();

    // The living window, or a new one registered in the holder. The lock is held until the reference
    // is returned, so editors built at the same time share one window. Message thread.
    static std::shared_ptr<QVTooltipWindow> getShared();

    // Message thread: the pointer entered or left one of the editors (or a component inside it). The
    // window polls for the component under the pointer only while the pointer is over an editor: an
    // idle instrument with the pointer elsewhere then costs no wake-ups for tooltips.
    void pointerEntered (const void* editor);
    void pointerLeft (const void* editor);
    bool isPolling() const noexcept;

private:
    // The framework's window polls from a timer of its own, a private base; a cast in the C style
    // reaches it.
    juce::Timer& poll() noexcept { return *(juce::Timer*)static_cast<juce::TooltipWindow*> (this); }
    const juce::Timer& poll() const noexcept
    {
        return *(const juce::Timer*)static_cast<const juce::TooltipWindow*> (this);
    }

    static constexpr int pollMs = 123; // the framework's own
    std::vector<const void*> editorsUnderPointer;
    QVDefaultLAF lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVTooltipWindow)
};
