/*
 * Shows the messages held by a QVPopupController as panels stacked in one place, the newest in
 * front. The overlay listens to the controller and keeps one PopupView per message, in the order
 * they were added. A button press goes from the view to the controller, whose removal callback
 * then deletes the view and brings the one beneath it forward. Views refer to the controller's own
 * Popup objects and are found by address, so a message must stay where it is in memory while its
 * view exists. Progress is polled by a timer that runs only while some view has a bar.
 */
#include "editor/QVPopupOverlay.h"

#include <algorithm>

#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
using PC = QVPopupController;

const juce::Colour popupBackground (0xff434153);
const juce::Colour headerText (0xff9395aa);
const juce::Colour pressedFill (0xff373645);
const juce::Colour hairline (0xff25252f);

using kiln::percentOf;
using kiln::truncatedPercentOf;

// Compares the enum's numeric values, so renumbering QVPopupType would silently change which
// messages match. For these types paint stops after the header and the icon, without button lines
// or outline.
bool isProgressOnly (QVPopupType type)
{
    const auto t = (int)type;
    return t >= 32 && t <= 34;
}
} // namespace

//==============================================================================
QVPopupOverlay::PopupView::PopupView (QVPopupController& c, const QVPopupController::Popup& p,
                                      juce::LookAndFeel& buttonLAF)
    : controller (c), popup (p), buttonLookAndFeel (buttonLAF)
{
    setWantsKeyboardFocus (true);

    messageLabel = std::make_unique<juce::Label> (juce::String(), juce::String());
    messageLabel->setText (popup.message, juce::dontSendNotification);
    messageLabel->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*messageLabel);

    if (PC::hasProgressBar (popup.type))
    {
        // The bar keeps a reference to shownProgress and reads it by itself, so the value has to
        // be current before the bar is made.
        copyProgress();
        progressBar = std::make_unique<juce::ProgressBar> (shownProgress);
        progressBar->setPercentageDisplay (false);
        addAndMakeVisible (*progressBar);
    }

    // A set of bit flags: one message can ask for several buttons at once.
    const auto buttons = popup.getButtons();

    // Made before the No button, whose shortcut depends on it: with a Cancel button Escape means
    // Cancel and No has no key; without one Escape means No.
    if ((buttons & PC::cancelButton) != 0)
        cancelButton = makeButton ("Cancel", PC::resultCancel, juce::KeyPress::escapeKey);

    if ((buttons & PC::yesButton) != 0)
    {
        // This type gets its details box here, whatever hasDetailsBox says of it. The null check
        // at the end of the constructor keeps a second one from replacing it.
        if (popup.type == QVPopupType::deleteSounds)
            makeDetailsEditor();

        yesButton = makeButton ("Yes", PC::resultYes, juce::KeyPress::returnKey);
        noButton = makeButton ("No", PC::resultNo, cancelButton == nullptr ? juce::KeyPress::escapeKey : 0);
    }

    if ((buttons & PC::okButton) != 0)
        okButton = makeButton ("Ok", PC::resultOk, juce::KeyPress::escapeKey);

    if (PC::hasDetailsBox (popup.type) && detailsEditor == nullptr)
        makeDetailsEditor();
}

QVPopupOverlay::PopupView::~PopupView() = default;

// Makes a visible child button that reports result to the controller when clicked. A shortcutKey
// of 0 means no key. The button only borrows the overlay's look and feel, so that has to outlive
// it.
std::unique_ptr<juce::TextButton> QVPopupOverlay::PopupView::makeButton (const juce::String& text, int result,
                                                                         int shortcutKey)
{
    auto button = std::make_unique<juce::TextButton> (text);

    if (shortcutKey != 0)
        button->addShortcut (juce::KeyPress (shortcutKey));

    button->setLookAndFeel (&buttonLookAndFeel);

    // The controller runs the callback and then closes the message, which deletes this view and the
    // button: nothing may touch either afterwards.
    button->onClick = [&c = controller, &p = popup, result] { c.pressButton (p, result); };

    addAndMakeVisible (*button);
    return button;
}

void QVPopupOverlay::PopupView::makeDetailsEditor()
{
    // The character 0 means that the text is not masked as a password would be.
    detailsEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar)0);
    detailsEditor->setMultiLine (true, true);
    detailsEditor->setReadOnly (true);
    detailsEditor->setColour (juce::TextEditor::backgroundColourId, hairline);
    detailsEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    detailsEditor->setColour (juce::TextEditor::outlineColourId, hairline);
    detailsEditor->setJustification (juce::Justification::centred);
    detailsEditor->setText (popup.details, false);
    addAndMakeVisible (*detailsEditor);
}

// Gives null both for a button this message doesn't have and for an unknown result, so callers
// have to check.
juce::TextButton* QVPopupOverlay::PopupView::getButton (int result) const
{
    switch (result)
    {
        case PC::resultOk:
            return okButton.get();
        case PC::resultYes:
            return yesButton.get();
        case PC::resultNo:
            return noButton.get();
        case PC::resultCancel:
            return cancelButton.get();
        default:
            return nullptr;
    }
}

void QVPopupOverlay::PopupView::setDetails (const juce::String& text)
{
    // Messages without a details box ignore the new text.
    if (detailsEditor != nullptr)
    {
        detailsEditor->setText (text, false);
        resized(); // the font applies to the whole text
    }
}

// Carries the shared atomic value over into the plain number that the progress bar reads. Relaxed
// order is enough because no other data depends on it. Without a progress source the last value
// stays.
void QVPopupOverlay::PopupView::copyProgress()
{
    if (popup.progress != nullptr)
        shownProgress = popup.progress->load (std::memory_order_relaxed);
}

// Cuts the panel up from the outside in: header, button strip, progress line, details, and the
// message gets what is left. The order matters, since each step takes its share from the remaining
// area. With H = 200 the header takes 30 and the strip 32, leaving 138; a details box takes 80 of
// these and the message keeps 58. The std::min calls keep a part from taking more than there is.
void QVPopupOverlay::PopupView::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    auto area = getLocalBounds();

    area.removeFromTop (truncatedPercentOf (H, popup.type == QVPopupType::missingSamples ? 12.0f : 15.0f));

    auto strip = area.removeFromBottom (std::min (truncatedPercentOf (H, 16.0f), area.getHeight()));
    const auto stripTop = strip.getY();

    if (okButton != nullptr)
    {
        okButton->setBounds (strip);
    }
    else if (yesButton != nullptr && noButton != nullptr)
    {
        // With three buttons Yes and Cancel take a truncated third each and No fills the middle,
        // so rounding leaves no gap: W = 600 gives 199, 202 and 199.
        if (cancelButton != nullptr)
        {
            yesButton->setBounds (
                strip.removeFromLeft (std::min (truncatedPercentOf (W, 33.3f), getWidth())));
            cancelButton->setBounds (
                strip.removeFromRight (std::min (truncatedPercentOf (W, 33.3f), strip.getWidth())));
        }
        else
        {
            yesButton->setBounds (
                strip.removeFromLeft (std::min (truncatedPercentOf (W, 50.0f), getWidth())));
        }

        noButton->setBounds (strip);
    }

    if (progressBar != nullptr)
    {
        // A thin line p pixels above the bottom; the text keeps everything above it.
        const auto p = std::min (truncatedPercentOf (H, 43.0f), area.getHeight());
        area.removeFromBottom (p);
        const auto inset = truncatedPercentOf (W, 12.0f);
        // Adding the strip's height to its top gives the panel's bottom, from which p is measured.
        // For H = 200, p is 86, so the bar lies at y = 114 and is 2 high, while the text area
        // already ends at 82.
        progressBar->setBounds (area.getX() + inset, stripTop + truncatedPercentOf (H, 16.0f) - p,
                                std::max (getWidth() - 2 * inset, 0), std::max (getHeight() / 100, 0));
    }

    if (detailsEditor != nullptr)
    {
        detailsEditor->setBounds (
            area.removeFromBottom (std::min (truncatedPercentOf (H, 40.0f), area.getHeight())));
        detailsEditor->applyFontToAllText (QVFonts::getRegularFont (percentOf (H, 6.0f), 0.05f));
    }

    messageLabel->setBounds (area.reduced (getWidth() / 100, 0));
    messageLabel->setFont (QVFonts::getRegularFont (percentOf (H, 7.0f), 0.05f));
}

void QVPopupOverlay::PopupView::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = percentOf (H, 3.0f);

    juce::Path outline;
    outline.addRoundedRectangle (bounds, corner);
    // Keeps the background and the pressed fill of the outer buttons inside the rounded corners.
    g.reduceClipRegion (outline);

    g.fillAll (popupBackground);

    const auto headerHeight = std::max (percentOf (H, 15.95f), 0.0f);
    g.setColour (headerText);
    g.setFont (QVFonts::getSemiBoldFont (percentOf (headerHeight, 35.11f), 0.1f));
    g.drawText (PC::getHeaderText (popup.type),
                juce::Rectangle<float> (percentOf (W, 6.834f), percentOf (H, 2.12f),
                                        std::max (percentOf (W, 15.0f), 0.0f), headerHeight),
                juce::Justification::centredLeft, true);

    if (const auto* icon = QVImages::getDrawable ("warning"))
    {
        // The destination is always a line at most: the icon takes its width, centred on it.
        const auto area = juce::Rectangle<float> (percentOf (W, -3.85f), percentOf (H, -7.69f),
                                                  std::max (percentOf (W, 15.0f), 0.0f), headerHeight)
                              .reduced (percentOf (H, 17.54f));
        // fillDestination keeps the proportions and takes the larger of the two scales. In a panel
        // of 600 by 200 the area is 90 - 70.16 = 19.84 wide, and its height, 31.9 - 70.16, is held
        // at 0, so the width alone sets the size.
        icon->drawWithin (g, area, juce::RectanglePlacement::fillDestination, 1.0f);
    }

    if (isProgressOnly (popup.type))
        return;

    // The buttons draw no plate of their own here: this fill is the only pressed feedback.
    juce::Rectangle<int> pressed;

    for (const auto* button : { yesButton.get(), noButton.get(), cancelButton.get(), okButton.get() })
        if (button != nullptr && button->isDown())
            pressed = button->getBounds();

    // The rectangle stays empty while no button is down.
    if (!pressed.isEmpty())
    {
        g.setColour (pressedFill);
        g.fillRect (pressed);
    }

    g.setColour (hairline);
    // Uses the untruncated 16 %, so the line lies on the top edge of the button strip or less than
    // a pixel above it.
    g.fillRect (juce::Rectangle<float> (0.0f, H - percentOf (H, 16.0f), W, 0.5f));

    // Yes draws the line on its right and Cancel the one on its left. No lies between them and
    // needs none of its own.
    if (yesButton != nullptr)
    {
        auto b = yesButton->getBounds().toFloat();
        g.fillRect (b.removeFromRight (std::min (b.getWidth(), 0.5f)));
    }

    if (cancelButton != nullptr)
    {
        auto b = cancelButton->getBounds().toFloat();
        g.fillRect (b.removeFromLeft (std::min (b.getWidth(), 0.5f)));
    }

    g.drawRoundedRectangle (bounds, corner, 0.5f);
}

//==============================================================================
QVPopupOverlay::QVPopupOverlay (QVPopupController& c)
    : controller (c), images (QVImages::getShared()),
      shadow (juce::Colours::black.withAlpha (0.25f), 15, { 0, 0 })
{
    buttonLookAndFeel.backgroundDownColour = juce::Colour (0x00000000);
    buttonLookAndFeel.backgroundColour = juce::Colour (0x00000000);
    buttonLookAndFeel.textColour = juce::Colours::white;

    setAlwaysOnTop (true);

    // Messages may have been raised before the overlay existed. Their views are made here but get
    // their bounds and focus only once the overlay has a parent, through parentHierarchyChanged.
    for (const auto& popup : controller.getPopups())
        addView (*popup);

    controller.addListener (this);
}

QVPopupOverlay::~QVPopupOverlay()
{
    // Listening and the timer stop first, as both lead to code that uses the views.
    controller.removeListener (this);
    progressTimer.reset();

    // The buttons go before the look and feel they are drawn with.
    views.clear();
}

// The place shared by the panels and their shadow: centred across the area, a little above its
// middle. An area of 1000 by 800 gives x = 240, y = 280 and a size of 520 by 200.
juce::Rectangle<int> QVPopupOverlay::getPopupBounds (juce::Rectangle<int> area)
{
    const auto W = (float)area.getWidth();
    const auto H = (float)area.getHeight();
    const auto w = truncatedPercentOf (W, 52.0f);

    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + truncatedPercentOf (H, 35.0f), w,
             truncatedPercentOf (H, 25.0f) };
}

QVPopupOverlay::PopupView* QVPopupOverlay::getView (int index) const
{
    return index >= 0 && index < (int)views.size() ? views[(size_t)index].get() : nullptr;
}

QVPopupOverlay::PopupView* QVPopupOverlay::getNewestView() const
{
    return views.empty() ? nullptr : views.back().get();
}

// Compares addresses, not contents, so two messages with the same text stay distinct.
QVPopupOverlay::PopupView* QVPopupOverlay::findView (const QVPopupController::Popup& popup) const
{
    for (const auto& view : views)
        if (&view->getPopup() == &popup)
            return view.get();

    return nullptr;
}

// The newest view becomes the last child and so lies in front. It has no bounds yet;
// showPendingPopups has to follow.
void QVPopupOverlay::addView (const QVPopupController::Popup& popup)
{
    views.push_back (std::make_unique<PopupView> (controller, popup, buttonLookAndFeel));
    addAndMakeVisible (*views.back());
}

// Brings bounds, enabled state, visibility, focus and timer in line with the current views. It has
// to run after each change to them and may be repeated freely.
void QVPopupOverlay::showPendingPopups()
{
    resized();

    // Only the front panel answers keys: covered ones would otherwise take Escape and Return first.
    for (const auto& view : views)
        view->setEnabled (view == views.back());

    // Without messages the overlay is hidden, so it no longer takes presses meant for the editor
    // beneath it.
    setVisible (!views.empty() && getParentComponent() != nullptr);

    // Comes after setVisible, because a component that isn't showing can't take the keyboard
    // focus.
    if (!views.empty() && isShowing())
        views.back()->grabKeyboardFocus();

    updateTimer();
}

void QVPopupOverlay::refreshProgress()
{
    for (const auto& view : views)
        view->copyProgress();
}

void QVPopupOverlay::updateTimer()
{
    const auto anyProgress = std::any_of (views.begin(), views.end(),
                                          [] (const auto& v) { return v->getProgressBar() != nullptr; });

    // A timer that is already running is kept, so another message doesn't restart its interval.
    if (!anyProgress)
        progressTimer.reset();
    else if (progressTimer == nullptr)
        progressTimer = std::make_unique<kiln::TimerWhileShowing> (*this, 30, [this] { refreshProgress(); });
}

//==============================================================================
void QVPopupOverlay::popupAdded (const QVPopupController::Popup& popup)
{
    addView (popup);
    showPendingPopups();
}

void QVPopupOverlay::popupDetailsChanged (const QVPopupController::Popup& popup)
{
    if (auto* view = findView (popup))
        view->setDetails (popup.details);
}

void QVPopupOverlay::popupRemoved (const QVPopupController::Popup& popup)
{
    const auto found = std::find_if (views.begin(), views.end(),
                                     [&popup] (const auto& v) { return &v->getPopup() == &popup; });

    // A message without a view is ignored.
    if (found == views.end())
        return;

    // The shadow is drawn by the overlay outside the panel's bounds, so removing the view alone
    // would not redraw it.
    repaint();
    // Deletes the view along with the button whose click may have led here. The view before it, if
    // any, becomes the newest and is enabled and focused by the next call.
    views.erase (found);
    showPendingPopups();
}

//==============================================================================
void QVPopupOverlay::mouseDown (const juce::MouseEvent&)
{
    // Presses on a panel go to the panel; this is a press beside them. The click arrives shortly after,
    // exactly as a press of that button would.
    if (const auto* view = getNewestView())
        if (const auto result = PC::getEscapeResult (view->getPopup().type))
            if (auto* button = view->getButton (*result))
                button->triggerClick();
}

void QVPopupOverlay::paint (juce::Graphics& g)
{
    if (views.empty())
        return;

    const auto area = getPopupBounds (getLocalBounds());

    shadowPath.clear();
    shadowPath.addRoundedRectangle (area.toFloat(), 2.0f);

    // The panels cover the middle of the shadow; only its rim needs drawing.
    const auto innerWidth = juce::roundToInt (area.getWidth() * 0.9);
    const auto innerHeight = juce::roundToInt (area.getHeight() * 0.9);
    // For a panel of 520 by 200 this leaves out 468 by 180, so a rim of 26 pixels at the sides and
    // 10 at top and bottom remains inside the panel's edge. However many panels are stacked, the
    // shadow is drawn once.
    g.excludeClipRegion ({ area.getX() + (area.getWidth() - innerWidth) / 2,
                           area.getY() + (area.getHeight() - innerHeight) / 2, innerWidth, innerHeight });

    shadow.drawForPath (g, shadowPath);
}

void QVPopupOverlay::resized()
{
    const auto area = getPopupBounds (getLocalBounds());

    // The views are the only children added here, so they all get the same place and the front one
    // covers the rest.
    for (auto* child : getChildren())
        child->setBounds (area);
}

void QVPopupOverlay::parentHierarchyChanged()
{
    // Visibility and focus depend on having a parent, so messages that were waiting appear as soon
    // as the overlay is added to one.
    showPendingPopups();
}
