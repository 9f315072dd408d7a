#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVPlainButtonLAF.h"
#include "core/QVPopupController.h"
#include "kiln/DropShadow.h"
#include "kiln/TimerWhileShowing.h"

class QVImages;

// The layer over the whole editor that draws the open messages of a QVPopupController: one panel per
// message, all in the same place, the newest in front, with a soft shadow around them. While a message
// is open the layer takes every mouse press, so the editor underneath cannot be used; a press outside
// the panels answers the newest message as Escape does. The messages themselves stay in the
// controller: a message raised while no editor is open shows in the next overlay.
//
// Needs no window: give it bounds and paint it into an image (createComponentSnapshot). It must not
// outlive its controller.
class QVPopupOverlay : public juce::Component, private QVPopupController::Listener
{
public:
    class PopupView;

    explicit QVPopupOverlay (QVPopupController& controller);
    ~QVPopupOverlay() override;

    // Lays the panels out and, when the overlay has a parent and a message is open, shows the overlay
    // and gives the keyboard focus to the newest panel. The editor calls it right after adding the
    // overlay; new messages do it by themselves.
    void showPendingPopups();

    // Copies each job's progress into its bar; a timer does it while a progress message shows on screen.
    void refreshProgress();

    // Oldest first.
    int getNumViews() const noexcept { return (int)views.size(); }
    PopupView* getView (int index) const;
    PopupView* getNewestView() const;

    // The rectangle of every panel inside an overlay of that area.
    static juce::Rectangle<int> getPopupBounds (juce::Rectangle<int> area);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    void popupAdded (const QVPopupController::Popup& popup) override;
    void popupDetailsChanged (const QVPopupController::Popup& popup) override;
    void popupRemoved (const QVPopupController::Popup& popup) override;

    void addView (const QVPopupController::Popup& popup);
    PopupView* findView (const QVPopupController::Popup& popup) const;
    void updateTimer();

    QVPopupController& controller;
    std::shared_ptr<QVImages> images; // keeps the warning icon's store alive
    QVPlainButtonLAF buttonLookAndFeel;
    std::vector<std::unique_ptr<PopupView>> views;
    juce::Path shadowPath;
    kiln::DropShadow shadow;
    std::unique_ptr<kiln::TimerWhileShowing> progressTimer; // only while a progress message is open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPopupOverlay)
};

// One message: header, warning icon, text, and its buttons, details box or progress bar.
class QVPopupOverlay::PopupView : public juce::Component
{
public:
    PopupView (QVPopupController& controller, const QVPopupController::Popup& popup,
               juce::LookAndFeel& buttonLookAndFeel);
    ~PopupView() override;

    const QVPopupController::Popup& getPopup() const noexcept { return popup; }

    // The button that hands this result to the message's callback, or null.
    juce::TextButton* getButton (int result) const;
    juce::Label& getMessageLabel() const noexcept { return *messageLabel; }
    juce::TextEditor* getDetailsEditor() const noexcept { return detailsEditor.get(); }
    juce::ProgressBar* getProgressBar() const noexcept { return progressBar.get(); }
    double getShownProgress() const noexcept { return shownProgress; }

    void setDetails (const juce::String& text);
    void copyProgress();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, int result, int shortcutKey);
    void makeDetailsEditor();

    QVPopupController& controller;
    const QVPopupController::Popup& popup;
    juce::LookAndFeel& buttonLookAndFeel;

    std::unique_ptr<juce::TextEditor> detailsEditor;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<juce::TextButton> okButton, yesButton, noButton, cancelButton;
    double shownProgress = 0.0; // what the bar reads; only the message thread touches it
    std::unique_ptr<juce::ProgressBar> progressBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupView)
};
