#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "core/QVPopupType.h"
#include "kiln/ListenerList.h"

// The instrument's error, question and progress messages. Any thread may raise or close a message;
// the open messages live here, on the message thread, as a stack (newest last), and the editor's
// overlay draws them and forwards button presses. Nothing here blocks or shows a window, so a host
// call (a state restore, a program change) can raise a message safely: it waits until an editor
// shows it.
class QVPopupController
{
public:
    // What a button hands to the message's callback.
    static constexpr int resultNo = 0;
    static constexpr int resultYes = 1;
    static constexpr int resultOk = 3;
    static constexpr int resultCancel = -1;

    // The buttons a message has, as bits.
    enum Buttons : int
    {
        noButtons = 0,
        okButton = 1,
        yesButton = 2,
        noButton = 4,
        cancelButton = 8
    };

    // One open message.
    struct Popup
    {
        QVPopupType type;
        juce::String message;               // the message label's text
        juce::String details;               // the read-only details box (types 19, 26, 29)
        std::function<void (int)> callback; // may be empty; called at most once
        // Types 31..34: written by the job, copied into the progress bar on the message thread.
        const std::atomic<double>* progress = nullptr;
        std::uint64_t id = 0; // unique within its controller

        int getButtons() const noexcept { return QVPopupController::getButtons (type); }
        bool hasButton (Buttons button) const noexcept { return (getButtons() & button) != 0; }
    };

    // Calls arrive on the message thread. A removed pop-up is still alive during popupRemoved.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void popupAdded (const Popup& /*popup*/) {}
        virtual void popupDetailsChanged (const Popup& /*popup*/) {}
        virtual void popupRemoved (const Popup& /*popup*/) {}
    };

    QVPopupController();
    ~QVPopupController();

    //==============================================================================
    // Any thread. On the message thread the message is added at once; elsewhere the request is posted
    // there. For types 31..34 the progress value must outlive the message.
    void addPopupMessage (QVPopupType type, const juce::String& text, std::function<void (int)> callback,
                          const std::atomic<double>* progress);

    // Any thread: closes the newest message of the type, handing the result to its callback.
    void removePopupMessage (QVPopupType type, int result);

    //==============================================================================
    // Message thread.
    void showPopupMessage (QVPopupType type, const juce::String& text, std::function<void (int)> callback,
                           const std::atomic<double>* progress);
    void closePopupMessages (QVPopupType type, int result);

    // A button of the pop-up was pressed: its callback runs while it is still open, then it closes.
    void pressButton (const Popup& popup, int result);

    // A press outside every pop-up answers the newest one as Escape does: Ok, else Cancel, else No. A
    // stray click on the pack-removal question must keep the pack, so Cancel comes before No there.
    void pressOutside();

    // Escape and Return on the newest pop-up; true when a button took the key.
    bool pressEscape();
    bool pressReturn();

    // Closes the pop-up without calling its callback. The last one closed this way (by a button) calls
    // onLastPopupClosed.
    void dismissPopup (const Popup& popup);

    const std::vector<std::unique_ptr<Popup>>& getPopups() const noexcept { return popups; }
    const Popup* getNewestPopup() const noexcept { return popups.empty() ? nullptr : popups.back().get(); }

    // Called when a button closes the last open pop-up.
    std::function<void()> onLastPopupClosed;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // The message table.
    static juce::String getMessageText (QVPopupType type, const juce::String& text);
    static juce::String getHeaderText (QVPopupType type);
    static int getButtons (QVPopupType type);
    static bool hasProgressBar (QVPopupType type);
    static bool hasDetailsBox (QVPopupType type);
    static std::optional<int> getEscapeResult (QVPopupType type);
    static std::optional<int> getReturnResult (QVPopupType type);

private:
    bool isMessageThread() const;
    void post (std::function<void (QVPopupController&)> call);
    Popup* find (std::uint64_t id) const;
    bool close (std::uint64_t id, std::optional<int> result);

    std::vector<std::unique_ptr<Popup>> popups;
    std::uint64_t nextId = 1;
    kiln::ListenerList<Listener> listeners;

    // Posted calls hold this weakly, so a call that arrives after the controller has gone does nothing.
    std::shared_ptr<QVPopupController*> self;

    JUCE_DECLARE_NON_COPYABLE (QVPopupController)
};
