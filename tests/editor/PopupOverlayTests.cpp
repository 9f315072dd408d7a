/*
 * Tests the overlay that shows pop-up messages over an editor, together with the controller that
 * holds them, and at the end a look for plain buttons. A message goes from addPopupMessage to a
 * view in the overlay; an answer comes back through a button or a press beside the panel, reaches
 * the message's callback, and the view goes. Calls made on a worker thread and triggered clicks
 * take effect only once the message loop runs, so the tests wait for them. Layout is checked at
 * fixed sizes and drawing through snapshots.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVPlainButtonLAF.h"
#include "editor/QVPopupOverlay.h"
#include "resources/QVFonts.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
using PC = QVPopupController;

// A press at a point of the component, as the framework delivers it.
juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
{
    // One time and one position serve for the event and for its mouse-down alike, which makes this
    // a single click without any drag. The modifiers are empty, so the press carries no
    // mouse-button flag.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

struct OverlayTest : ::testing::Test
{
    OverlayTest()
    {
        parent.setBounds (0, 0, 800, 600);
        // addChildComponent leaves the overlay hidden, so when a test finds it visible, a message
        // has shown it.
        parent.addChildComponent (overlay);
        overlay.setBounds (parent.getLocalBounds());
    }

    // The overlay is constructed from the controller and so comes last; it is then destroyed
    // first, while the controller and the parent still exist.
    juce::Component parent;
    QVPopupController controller;
    QVPopupOverlay overlay{ controller };
};
} // namespace

//==============================================================================
TEST (PopupOverlayLayout, PanelsTakeTheMiddleOfTheArea)
{
    // The expected panels fit 52 % of the width and 25 % of the height, cut to whole pixels, with
    // the spare width halved and the top at 35 %. For 1001 x 799 that is 520 and 199, x = 481 / 2
    // = 240 and y = 279. For 3 x 3 the width is 1, x and y are 1 and the height falls to 0.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] = {
        { { 0, 0, 1000, 800 }, { 240, 280, 520, 200 } },
        { { 0, 0, 1001, 799 }, { 240, 279, 520, 199 } },
        { { 0, 0, 800, 600 }, { 192, 210, 416, 150 } },
        { { 0, 0, 3, 3 }, { 1, 1, 1, 0 } },
    };

    for (const auto& [area, expected] : cases)
        EXPECT_EQ (QVPopupOverlay::getPopupBounds (area), expected) << area.toString();
}

TEST_F (OverlayTest, EachTypeBuildsItsButtonsDetailsAndProgressBar)
{
    std::atomic<double> progress{ 0.5 };

    // Running up to numPopupTypes brings in a type added before that count without a change here.
    for (int t = 0; t < numPopupTypes; ++t)
    {
        SCOPED_TRACE (t);
        const auto type = (QVPopupType)t;
        // The progress value is passed with each type, so a missing bar follows from the type and
        // not from missing data.
        controller.addPopupMessage (type, "Lead", {}, &progress);
        auto* view = overlay.getNewestView();
        ASSERT_NE (view, nullptr);

        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (192, 210, 416, 150));
        EXPECT_EQ (view->getMessageLabel().getText(), PC::getMessageText (type, "Lead"));

        const auto buttons = PC::getButtons (type);
        // Escape goes to Ok and to Cancel, and to No only where there is no Cancel, so a question
        // with all three answers has one meaning for the key. A key of 0 means neither shortcut.
        const std::tuple<int, int, const char*, int> expected[] = {
            { PC::okButton, PC::resultOk, "Ok", juce::KeyPress::escapeKey },
            { PC::yesButton, PC::resultYes, "Yes", juce::KeyPress::returnKey },
            { PC::noButton, PC::resultNo, "No",
              (buttons & PC::cancelButton) != 0 ? 0 : juce::KeyPress::escapeKey },
            { PC::cancelButton, PC::resultCancel, "Cancel", juce::KeyPress::escapeKey },
        };

        for (const auto& [bit, result, text, key] : expected)
        {
            auto* button = view->getButton (result);
            // Presence is compared both ways: a button without its bit fails just as a bit without
            // its button does. After that, a missing button is an expected one and is skipped.
            ASSERT_EQ (button != nullptr, (buttons & bit) != 0) << text;

            if (button == nullptr)
                continue;

            EXPECT_EQ (button->getButtonText(), text);
            // Both keys are asked of each button, so a shortcut that sits on the wrong one is
            // found too.
            EXPECT_EQ (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)),
                       key == juce::KeyPress::escapeKey);
            EXPECT_EQ (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)),
                       key == juce::KeyPress::returnKey);
            EXPECT_FALSE (button->getBounds().isEmpty());
        }

        auto* details = view->getDetailsEditor();
        ASSERT_EQ (details != nullptr, PC::hasDetailsBox (type));
        if (details != nullptr)
        {
            EXPECT_EQ (details->getText(), "Lead");
            EXPECT_TRUE (details->isReadOnly());
            EXPECT_TRUE (details->isMultiLine());
        }

        ASSERT_EQ (view->getProgressBar() != nullptr, PC::hasProgressBar (type));
        // A view without a bar reports 0.0, although the value passed in is 0.5.
        EXPECT_EQ (view->getShownProgress(), PC::hasProgressBar (type) ? 0.5 : 0.0);

        // Closing by type has to empty the overlay before the next type is added.
        controller.closePopupMessages (type, 0);
        EXPECT_EQ (overlay.getNumViews(), 0);
    }
}

TEST_F (OverlayTest, ButtonsShareTheStripAsTheTypeSays)
{
    // 800 x 600 gives 416 x 150 panels and a 24-pixel strip at the bottom.
    struct Case
    {
        QVPopupType type;
        // Result codes with the bounds of their buttons, relative to the panel, so the first
        // button starts at x = 0.
        std::vector<std::pair<int, juce::Rectangle<int>>> buttons;
    };

    // The strip starts at 150 - 24 = 126. Two buttons take 208 each; a third of 416 is 138.67, so
    // the outer ones get 138 and the middle one the remaining 140, which leaves no gap.
    const Case cases[] = {
        { QVPopupType::newerVersion, { { PC::resultOk, { 0, 126, 416, 24 } } } },
        { QVPopupType::deletePreset,
          { { PC::resultYes, { 0, 126, 208, 24 } }, { PC::resultNo, { 208, 126, 208, 24 } } } },
        { QVPopupType::deletePack,
          { { PC::resultYes, { 0, 126, 138, 24 } },
            { PC::resultNo, { 138, 126, 140, 24 } },
            { PC::resultCancel, { 278, 126, 138, 24 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.type);
        // Messages of earlier rounds stay open, so the newest view is the one to measure.
        controller.addPopupMessage (c.type, "x", {}, nullptr);

        for (const auto& [result, bounds] : c.buttons)
            EXPECT_EQ (overlay.getNewestView()->getButton (result)->getBounds(), bounds);
    }

    // The progress bar is a line 1 % of the panel high: 192 gives 1, 99 gives none.
    std::atomic<double> progress{ 0.0 };
    controller.addPopupMessage (QVPopupType::exporting, {}, {}, &progress);

    for (const auto& [overlayHeight, barHeight] : { std::pair{ 768, 1 }, std::pair{ 396, 0 } })
    {
        // The panel already open has to follow the new size of the overlay. Its line is cut to
        // whole pixels, so 1.92 becomes 1 and 0.99 becomes 0.
        overlay.setSize (800, overlayHeight);
        EXPECT_EQ (overlay.getNewestView()->getProgressBar()->getHeight(), barHeight);
    }
}

TEST_F (OverlayTest, ButtonsAnswerAndOnlyTheFrontPanelTakesKeys)
{
    // The callbacks add nothing, 10 or 100 to the result, so an entry tells who was answered and
    // how: 11 is Yes, which is 1, from the preset question.
    std::vector<int> results;
    int lastClosed = 0;
    controller.onLastPopupClosed = [&] { ++lastClosed; };

    // Added first, this question ends up behind the preset question and is disabled while that one
    // is open.
    controller.addPopupMessage (
        QVPopupType::deletePack, "Vintage", [&] (int r) { results.push_back (r); }, nullptr);
    controller.addPopupMessage (
        QVPopupType::deletePreset, "Lead", [&] (int r) { results.push_back (10 + r); }, nullptr);

    ASSERT_EQ (overlay.getNumViews(), 2);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_FALSE (overlay.getView (0)->isEnabled());
    EXPECT_TRUE (overlay.getView (1)->isEnabled());

    // The click is only posted, so the view goes once the loop runs.
    overlay.getNewestView()->getButton (PC::resultYes)->triggerClick();
    runMessageLoopUntil ([&] { return overlay.getNumViews() == 1; });
    EXPECT_EQ (results, std::vector<int>{ 11 });
    // Closing the front panel enables the one behind it. The last-closed hook has to wait, because
    // a message is still open.
    EXPECT_TRUE (overlay.getView (0)->isEnabled());
    EXPECT_EQ (lastClosed, 0);

    // A press beside the panel answers the pack question with Cancel, which keeps the pack.
    overlay.mouseDown (pressAt (overlay, { 5.0f, 5.0f }));
    runMessageLoopUntil ([&] { return overlay.getNumViews() == 0; });
    EXPECT_EQ (results, (std::vector<int>{ 11, PC::resultCancel }));
    EXPECT_EQ (lastClosed, 1);
    EXPECT_FALSE (overlay.isVisible());

    // Nothing answers a progress message but its job.
    controller.addPopupMessage (
        QVPopupType::loading, {}, [&] (int r) { results.push_back (100 + r); }, nullptr);
    overlay.mouseDown (pressAt (overlay, { 5.0f, 5.0f }));
    // Gives an answer that was posted by mistake time to arrive before the views are counted.
    pumpMessages (30);
    EXPECT_EQ (overlay.getNumViews(), 1);
    controller.removePopupMessage (QVPopupType::loading, 0);
    // Removal passes 0 to the callback, which records 100. The last-closed count still stands at 1
    // here, although this was the only message open.
    EXPECT_EQ (results.back(), 100);
    EXPECT_EQ (lastClosed, 1);
}

TEST (PopupOverlay, MessagesRaisedBeforeItExistsShowWhenItJoinsAnEditor)
{
    QVPopupController controller;
    // The worker adds both messages and ends before anything is read. They reach the controller's
    // list through the message loop of this thread, hence the wait for two after the join.
    std::thread worker (
        [&]
        {
            controller.addPopupMessage (QVPopupType::missingSamples, "a.wav", {}, nullptr);
            controller.addPopupMessage (QVPopupType::loadGroupFailed, "Keys", {}, nullptr);
        });
    worker.join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controller.getPopups().size() == 2; }));

    QVPopupOverlay overlay (controller);
    // The constructor takes over the messages already waiting and keeps their order, so view 0 is
    // the one raised first.
    ASSERT_EQ (overlay.getNumViews(), 2);
    EXPECT_EQ (overlay.getView (0)->getPopup().type, QVPopupType::missingSamples);
    // Without a parent there is nothing to cover, so the overlay stays hidden despite its two
    // views.
    EXPECT_FALSE (overlay.isVisible());

    juce::Component editor;
    editor.setBounds (0, 0, 640, 480);
    editor.addChildComponent (overlay);
    overlay.setBounds (editor.getLocalBounds());
    // Called once the overlay has its parent and bounds, so the waiting panels can be placed: 640
    // x 480 gives (154, 168, 332, 120).
    overlay.showPendingPopups();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getNewestView()->getBounds(), QVPopupOverlay::getPopupBounds ({ 0, 0, 640, 480 }));

    // More missing samples join the open list.
    controller.addPopupMessage (QVPopupType::missingSamples, "b.wav", {}, nullptr);
    // A further message of this type adds a line to the open view, so the number of views stays at
    // two. Line ends are unified so that the comparison holds for either form.
    EXPECT_EQ (overlay.getView (0)->getDetailsEditor()->getText().replace ("\r\n", "\n"), "a.wav\nb.wav");
    EXPECT_EQ (overlay.getNumViews(), 2);
}

TEST_F (OverlayTest, AProgressBarFollowsTheValueItsJobWrites)
{
    // Atomic, because the job writes it on its own thread while the view reads it on this one.
    std::atomic<double> progress{ 0.0 };
    controller.addPopupMessage (QVPopupType::loading, {}, {}, &progress);
    ASSERT_TRUE (overlay.isVisible());

    // On screen a timer does the copying; here it is done by hand, as a tick would.
    for (const auto value : { 0.25, 0.5, 1.0 })
    {
        // The join guarantees that the value is stored before the refresh reads it.
        std::thread job ([&] { progress.store (value); });
        job.join();
        // The view shows a copy of the value, so a new one appears only after this call.
        overlay.refreshProgress();
        EXPECT_EQ (overlay.getNewestView()->getShownProgress(), value);
    }

    // Called on a worker thread, the removal reaches the overlay through the message loop, so the
    // view may outlast the join for a moment.
    std::thread job ([&] { controller.removePopupMessage (QVPopupType::loading, 0); });
    job.join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return overlay.getNumViews() == 0; }));
}

TEST_F (OverlayTest, DrawsThePanelItsShadowAndThePressedButton)
{
    controller.addPopupMessage (QVPopupType::deletePreset, "Lead", {}, nullptr);
    auto* view = overlay.getNewestView();
    const auto panel = view->getBounds(); // 192, 210, 416, 150

    // Each call paints a new image, since one taken earlier does not follow a later change of
    // state.
    const auto snapshot = [&] { return overlay.createComponentSnapshot (overlay.getLocalBounds(), false); };
    auto image = snapshot();

    // Background beside the text, and a dark rim of shadow that fades to nothing further out.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 4, panel.getY() + 60), juce::Colour (0xff434153));
    // Two pixels outside the panel the shadow is visible and dark; forty pixels out, at x = 152,
    // its alpha has to be 0.
    const auto nearShadow = image.getPixelAt (panel.getX() - 2, panel.getCentreY());
    EXPECT_GT (nearShadow.getAlpha(), 0);
    EXPECT_LT (nearShadow.getBrightness(), 0.2f);
    EXPECT_EQ (image.getPixelAt (panel.getX() - 40, panel.getCentreY()).getAlpha(), 0);
    // Far from the panel the overlay stays fully transparent, so it does not dim the editor
    // beneath.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    // The header is drawn in its own colour somewhere in its band.
    auto headerPixels = 0;
    // Glyph edges are blended with the background, so a tolerance of 12 is allowed and a few hits
    // are enough, wherever in the band the letters fall.
    for (int x = panel.getX(); x < panel.getX() + 100; ++x)
        for (int y = panel.getY(); y < panel.getY() + 24; ++y)
            headerPixels += sameColour (image.getPixelAt (x, y), juce::Colour (0xff9395aa), 12) ? 1 : 0;
    EXPECT_GT (headerPixels, 3);

    // The hairline along the strip darkens the row it lies on; a held button fills its area.
    const auto yes = view->getButton (PC::resultYes)->getBounds() + panel.getPosition();
    // Panel coordinates are shifted into the overlay's: the strip starts at 210 + 126 = 336, and
    // the Yes button covers (192, 336, 208, 24).
    const auto lineRow = image.getPixelAt (panel.getX() + 4, panel.getY() + 126);
    EXPECT_LT (lineRow.getBrightness(), juce::Colour (0xff434153).getBrightness());
    EXPECT_EQ (image.getPixelAt (yes.getX() + 4, yes.getCentreY()), juce::Colour (0xff434153));

    // The point four pixels in from the left edge stays clear of the text, so the same pixel shows
    // the fill before and after. The earlier image has to be replaced for that.
    view->getButton (PC::resultYes)->setState (juce::Button::buttonDown);
    image = snapshot();
    EXPECT_EQ (image.getPixelAt (yes.getX() + 4, yes.getCentreY()), juce::Colour (0xff373645));

    // Button text is white on no plate of its own.
    auto whitePixels = 0;
    // One row through the middle of the button crosses the letters; the tolerance of 40 lets
    // blended edges count as white.
    for (int x = yes.getX(); x < yes.getRight(); ++x)
        whitePixels += sameColour (image.getPixelAt (x, yes.getCentreY()), juce::Colours::white, 40) ? 1 : 0;
    EXPECT_GT (whitePixels, 0);
}

//==============================================================================
TEST (PlainButtonLAF, DrawsItsPlateAndTextInTheColoursOfItsState)
{
    // The defaults are checked first and then replaced by plain red and green, which cannot be
    // mistaken for each other or for the text.
    QVPlainButtonLAF lookAndFeel;
    EXPECT_EQ (lookAndFeel.backgroundColour, juce::Colour (0x00000000));
    EXPECT_EQ (lookAndFeel.textColour, juce::Colour (0xff515e6f));
    EXPECT_EQ (lookAndFeel.textDownColour, juce::Colours::white);
    EXPECT_EQ (lookAndFeel.fontHeightPercent, 36);
    EXPECT_EQ (lookAndFeel.cornerPercent, 5);

    lookAndFeel.backgroundColour = juce::Colours::red;
    lookAndFeel.backgroundDownColour = juce::Colours::green;
    lookAndFeel.cornerPercent = 50;

    juce::TextButton button ("Ok");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 40);

    // 36 % of the height of 40 is 14.4.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(),
                     QVFonts::getSemiBoldFont (14.4f, 0.1f).getHeight());

    // Paints the button anew for each reading, so a state set just before is included. The point
    // (20, 20) used below is on the plate but left of the centred text.
    const auto plateAt = [&] (int x, int y)
    { return button.createComponentSnapshot (button.getLocalBounds(), false).getPixelAt (x, y); };

    EXPECT_EQ (plateAt (20, 20), juce::Colours::red);
    EXPECT_EQ (plateAt (0, 0).getAlpha(), 0); // outside the rounded corner
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (plateAt (20, 20), juce::Colours::green);
    // Toggled on and held down share one colour, so the toggle is switched off first and the held
    // state is tested by itself.
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (plateAt (20, 20), juce::Colours::green);

    // The button does not own its look, so it lets go of it before both are destroyed.
    button.setLookAndFeel (nullptr);
}
