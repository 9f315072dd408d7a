/*
 * Keeps the stack of open messages and carries each one from request to answer. A request made on
 * the message thread acts at once; one from another thread is posted there first, so the stack
 * changes on one thread. Button, key and outside presses, like removals by type, end in close,
 * which runs the callback, tells the listeners and erases the pop-up. Pop-ups are looked up by id
 * around callbacks, because a callback may change the stack. The static functions are a table
 * giving text, header, buttons and key answers for a type.
 */
#include "core/QVPopupController.h"

#include <algorithm>

namespace
{
const juce::String crlf2 = "\r\n\r\n";

// Both ends count: 22 and 29 are each between 22 and 29. The table functions depend on this and on
// the numeric order of the types.
bool isBetween (QVPopupType type, int low, int high)
{
    const auto value = (int)type;
    return value >= low && value <= high;
}
} // namespace

// The shared pointer owns a small cell holding this address, not the controller itself. Its
// lifetime serves as the sign that the controller still exists.
QVPopupController::QVPopupController() : self (std::make_shared<QVPopupController*> (this)) {}

QVPopupController::~QVPopupController()
{
    // Posted calls still on their way find nothing; open pop-ups go without their callbacks.
    self.reset();
    // Listeners get no popupRemoved for the messages dropped here.
    popups.clear();
}

//==============================================================================
juce::String QVPopupController::getMessageText (QVPopupType type, const juce::String& text)
{
    // Types whose wording has no place for the text ignore it here. Missing samples, sounds to
    // delete and the library transfer show it in the details box instead, which showPopupMessage
    // fills.
    switch (type)
    {
        case QVPopupType::presetSystemFailed:
            return "Failed to create preset system on your drive." + crlf2 +
                   "Please contact support if the problem persists.";
        case QVPopupType::waitForDownloads:
            return "Please wait for all active downloads to complete before relocating the library.";
        case QVPopupType::imageLoadFailed:
            return "Failed to load image file.";
        case QVPopupType::importPackFailed:
            return text.isEmpty() ? "Failed to import pack." + crlf2 + "The file may be damaged."
                                  : "Failed to import pack:" + crlf2 + text;
        case QVPopupType::exportPackFailed:
            return "Failed to export pack.";
        case QVPopupType::packNameExists:
            return "Pack with the following name already exists:" + crlf2 + text;
        case QVPopupType::loadPresetFailed:
            return "Failed to load preset with name:" + crlf2 + text;
        case QVPopupType::savePresetFailed:
            return "Failed to save preset with name:" + crlf2 + text;
        case QVPopupType::presetNameExists:
            return "Preset with the following name already exists:" + crlf2 + text;
        case QVPopupType::newerVersion:
            return juce::String ("The preset or plugin state was saved with newer version of ") + "Tessellon";
        case QVPopupType::loadGroupFailed:
            return "Failed to load group with name:" + crlf2 + text;
        case QVPopupType::exportGroupFailed:
            return "Failed to export group.";
        case QVPopupType::importGroupFailed:
            return "Failed to import group." + crlf2 + "The file may be damaged.";
        case QVPopupType::groupNameExists:
            return "Group with the following name already exists:" + crlf2 + text;
        case QVPopupType::groupWithoutName:
            return "Unable to save group without a name." + crlf2 +
                   " Please add a name before attempting to save.";
        case QVPopupType::loadPatternFailed:
            return "Failed to load pattern with name:" + crlf2 + text;
        case QVPopupType::savePatternFailed:
            return "Failed to save pattern with name:" + crlf2 + text;
        case QVPopupType::missingSamples:
            return "The following audio samples are missing or invalid:";
        case QVPopupType::deletePack:
            return "Are you sure you want to delete " + text + " pack?" + crlf2 +
                   "Remove user presets and imported samples along with the pack?";
        case QVPopupType::deletePreset:
            return "Are you sure you want to delete this preset:" + crlf2 + text;
        case QVPopupType::removeFolder:
            return "Are you sure you want to remove this folder from the list:" + crlf2 + text;
        case QVPopupType::deleteGroup:
            return "Are you sure you want to Delete this Group ?" + crlf2 + text + " " + crlf2 +
                   "The Group will be permanently deleted which may affect Presets that are using this "
                   "Group.";
        case QVPopupType::replaceSound:
            return "Are you sure you want to replace this Sound:" + crlf2 + text;
        case QVPopupType::deleteSounds:
            return "Are you sure you want to delete the following sounds?" + crlf2;
        case QVPopupType::overwriteGroup:
            return "Are you sure you want to Overwrite this Group ?" + crlf2 + text;
        case QVPopupType::overwritePreset:
            return "Are you sure you want to Overwrite this Preset ?" + crlf2 + text;
        case QVPopupType::transferLibrary:
            return "Would you like to transfer content of the library folder to new location?\r\n"
                   "This action is recommended";
        case QVPopupType::transferringLibrary:
            return "Transfering library content to new location";
        case QVPopupType::loading:
            return "Loading..." + crlf2 + "Please wait.";
        case QVPopupType::exporting:
            return "Exporting..." + crlf2 + "Please wait.";
        case QVPopupType::processing:
            return "Processing..." + crlf2 + "Please wait.";
        case QVPopupType::libraryLocationFailed:
            // Why the location was refused, and where: the caller's own words, when it has any.
            return text.isNotEmpty() ? text : juce::String ("Failed to set the library location.");
        // These types have no wording, so they leave the switch and yield an empty string. With no
        // default case, a compiler that checks switches over enums can point out a newly added
        // type.
        case QVPopupType::type6:
        case QVPopupType::type20:
        case QVPopupType::type30:
            break;
    }

    return {};
}

juce::String QVPopupController::getHeaderText (QVPopupType type)
{
    // The split is purely numeric: 19 gives ERROR, 21 gives WARNING, and so do the progress types
    // 31 to 34.
    return (int)type > 20 ? "WARNING" : "ERROR";
}

int QVPopupController::getButtons (QVPopupType type)
{
    if (type == QVPopupType::deletePack)
        return yesButton | noButton | cancelButton;

    // Type 21 was answered above with a third button, so the plain yes-or-no questions start at
    // 22.
    if (isBetween (type, 22, 29))
        return yesButton | noButton;

    // Starts at 32, not 31: the library transfer has a progress bar too but keeps its Ok button.
    // These three have nothing to press and stay until code closes them.
    if (isBetween (type, 32, 34))
        return noButtons;

    // The transfer message's stop request comes through its Ok button; Escape reaches it as well.
    return okButton;
}

bool QVPopupController::hasProgressBar (QVPopupType type)
{
    return isBetween (type, 31, 34);
}

bool QVPopupController::hasDetailsBox (QVPopupType type)
{
    return type == QVPopupType::missingSamples || type == QVPopupType::deleteSounds ||
           type == QVPopupType::transferLibrary;
}

// The result is optional because 0 is a real answer, No. Worked through: type 21 has Yes, No and
// Cancel and gives -1, type 22 gives 0, type 5 gives 3, and type 32 gives nothing.
std::optional<int> QVPopupController::getEscapeResult (QVPopupType type)
{
    const auto buttons = getButtons (type);

    if ((buttons & okButton) != 0)
        return resultOk;
    if ((buttons & cancelButton) != 0)
        return resultCancel;
    if ((buttons & noButton) != 0)
        return resultNo;

    return std::nullopt;
}

// Return answers only questions with a Yes button. A message with just Ok leaves the key unused,
// though Escape closes it.
std::optional<int> QVPopupController::getReturnResult (QVPopupType type)
{
    if ((getButtons (type) & yesButton) != 0)
        return resultYes;

    return std::nullopt;
}

//==============================================================================
bool QVPopupController::isMessageThread() const
{
    // A thread holding the message manager lock counts too, since the message thread is stopped
    // meanwhile. A message raised under that lock is therefore added before the call returns.
    return juce::MessageManager::existsAndIsCurrentThread() ||
           juce::MessageManager::existsAndIsLockedByCurrentThread();
}

void QVPopupController::post (std::function<void (QVPopupController&)> call)
{
    // The lambda takes a weak reference instead of this, as the controller may be destroyed before
    // the message loop delivers the call.
    juce::MessageManager::callAsync (
        [weakSelf = std::weak_ptr<QVPopupController*> (self), call = std::move (call)]
        {
            if (const auto strong = weakSelf.lock())
                call (**strong);
        });
}

void QVPopupController::addPopupMessage (QVPopupType type, const juce::String& text,
                                         std::function<void (int)> callback,
                                         const std::atomic<double>* progress)
{
    if (isMessageThread())
    {
        showPopupMessage (type, text, std::move (callback), progress);
        return;
    }

    // The text and callback are captured by value, because the caller's arguments may be gone by
    // delivery. The progress pointer is copied as it is, so its target must still exist then. The
    // lambda is mutable so that the callback can be moved out of it.
    post ([type, text, callback = std::move (callback), progress] (QVPopupController& controller) mutable
          { controller.showPopupMessage (type, text, std::move (callback), progress); });
}

void QVPopupController::removePopupMessage (QVPopupType type, int result)
{
    if (isMessageThread())
    {
        closePopupMessages (type, result);
        return;
    }

    post ([type, result] (QVPopupController& controller) { controller.closePopupMessages (type, result); });
}

//==============================================================================
void QVPopupController::showPopupMessage (QVPopupType type, const juce::String& text,
                                          std::function<void (int)> callback,
                                          const std::atomic<double>* progress)
{
    jassert (isMessageThread());

    // Missing samples gather in the one open list instead of stacking up pop-ups.
    if (type == QVPopupType::missingSamples)
    {
        // At most one missing-samples pop-up is open at a time, since a later report ends in this
        // branch while the first is open.
        const auto open =
            std::find_if (popups.begin(), popups.end(),
                          [] (const auto& p) { return p->type == QVPopupType::missingSamples; });

        if (open != popups.end())
        {
            auto& popup = **open;

            // Text already in the list is not repeated, and listeners are then not called. In
            // either case the callback passed with this report is dropped; the open pop-up keeps
            // its own.
            if (!popup.details.contains (text))
            {
                popup.details = popup.details + "\r\n" + text;
                listeners.call ([&popup] (Listener& l) { l.popupDetailsChanged (popup); });
            }

            return;
        }
    }

    auto popup = std::make_unique<Popup>();
    // Ids count up from 1 and are not reused, so an id kept across a callback cannot match a newer
    // pop-up.
    popup->id = nextId++;
    popup->type = type;
    popup->message = getMessageText (type, text);
    popup->callback = std::move (callback);

    if (hasDetailsBox (type))
        popup->details = text;

    // A progress pointer given for a type without a bar is not kept.
    if (hasProgressBar (type))
        popup->progress = progress;

    // Taken before the move, which leaves the local pointer empty. The pop-up lives on the heap,
    // so the reference stays good when the vector grows.
    auto& added = *popup;
    popups.push_back (std::move (popup));
    listeners.call ([&added] (Listener& l) { l.popupAdded (added); });
}

void QVPopupController::closePopupMessages (QVPopupType type, int result)
{
    jassert (isMessageThread());

    // Searching from the back finds the latest of several messages of one type; older ones stay
    // open. With none open, nothing happens. Unlike a button press, this path does not itself call
    // onLastPopupClosed.
    const auto newest =
        std::find_if (popups.rbegin(), popups.rend(), [type] (const auto& p) { return p->type == type; });

    if (newest != popups.rend())
        close ((*newest)->id, result);
}

void QVPopupController::pressButton (const Popup& popup, int result)
{
    jassert (isMessageThread());

    // The popup reference may be dead once close returns, so only its id is used, and before that.
    // The emptiness test comes after the callback: if that raised a follow-up message, the stack
    // is not empty and onLastPopupClosed waits.
    if (close (popup.id, result) && popups.empty() && onLastPopupClosed)
        onLastPopupClosed();
}

void QVPopupController::dismissPopup (const Popup& popup)
{
    // With no result, close skips the callback but still notifies the listeners and erases.
    if (close (popup.id, std::nullopt) && popups.empty() && onLastPopupClosed)
        onLastPopupClosed();
}

QVPopupController::Popup* QVPopupController::find (std::uint64_t id) const
{
    const auto found =
        std::find_if (popups.begin(), popups.end(), [id] (const auto& p) { return p->id == id; });
    return found == popups.end() ? nullptr : found->get();
}

// Returns false only when the id is not open, so a second press on a message already gone has no
// effect.
bool QVPopupController::close (std::uint64_t id, std::optional<int> result)
{
    auto* popup = find (id);

    if (popup == nullptr)
        return false;

    // The callback runs while its pop-up is still open and may raise or close other messages, even this
    // one; it runs from a copy so that it survives that.
    if (result.has_value() && popup->callback)
    {
        const auto callback = popup->callback;
        // Cleared before the call: a callback that closes its own message re-enters close, finds
        // no callback and goes straight to removal instead of recursing.
        popup->callback = nullptr; // at most once
        callback (*result);
        // The callback may have erased this pop-up, leaving the old pointer dangling, so it is
        // looked up again.
        popup = find (id);

        // Closed from within its callback, which still counts as closed: pressButton can then go
        // on to test for an empty stack.
        if (popup == nullptr)
            return true;
    }

    // Listeners see it one last time, then it goes.
    listeners.call ([popup] (Listener& l) { l.popupRemoved (*popup); });

    // A listener may have closed the same pop-up during the call above. Erasing the end iterator
    // would be undefined, hence the second lookup.
    if (find (id) != nullptr)
        popups.erase (
            std::find_if (popups.begin(), popups.end(), [id] (const auto& p) { return p->id == id; }));

    return true;
}

void QVPopupController::pressOutside()
{
    if (const auto* newest = getNewestPopup())
        if (const auto result = getEscapeResult (newest->type))
            pressButton (*newest, *result);
}

bool QVPopupController::pressEscape()
{
    if (const auto* newest = getNewestPopup())
    {
        // Only the newest pop-up is asked. While a buttonless one such as loading is on top, the
        // key is not taken, even if a question lies beneath it.
        if (const auto result = getEscapeResult (newest->type))
        {
            pressButton (*newest, *result);
            return true;
        }
    }

    return false;
}

bool QVPopupController::pressReturn()
{
    if (const auto* newest = getNewestPopup())
    {
        // Even a newest message that Escape would close returns false here when it has no Yes
        // button.
        if (const auto result = getReturnResult (newest->type))
        {
            pressButton (*newest, *result);
            return true;
        }
    }

    return false;
}
