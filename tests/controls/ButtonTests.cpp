/*
 * Paints text and drawable buttons into images and probes single pixels to find out which rule
 * coloured them, then sends mouse events and counts the callbacks. Both kinds share the QVButton
 * settings for colours, insets and ignored presses, so most tests set a few of these fields, fix
 * the size and state, and compare. Sizes are mostly 300 by 100, which makes the percentages easy
 * to follow: an inset of 12 % of the height is 12 pixels. Mouse tests also need the button to be
 * visible.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVDefaultLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "resources/QVImages.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
const juce::Colour red (200, 0, 0), green (0, 200, 0), blue (0, 0, 200), yellow (200, 200, 0);
const juce::Colour transparent = juce::Colours::transparentBlack;

struct ButtonTest : ::testing::Test
{
    // Holds the shared images for the length of a test, so that they outlive the buttons made in
    // its body.
    std::shared_ptr<QVImages> images = QVImages::getShared();
};

// Distinct colours, so a probe tells which rule painted a pixel.
void colourCoded (QVButton& b)
{
    b.bodyColour = red;
    b.bodyOnColour = blue;
    b.bodyDownColour = green;
}
} // namespace

TEST_F (ButtonTest, BackgroundFillsOnlyWhenOpaqueAndMakesTheButtonOpaque)
{
    struct Case
    {
        juce::Colour background;
        bool opaque;
    };

    // An opaque component promises to cover all of its pixels. Alpha 254 is just short of that, so
    // the button must not claim it, nor fill its background.
    for (const auto& c : { Case{ yellow, true }, Case{ yellow.withAlpha ((juce::uint8)254), false },
                           Case{ transparent, false } })
    {
        QVTextButton button (c.background);
        button.setSize (300, 100);
        EXPECT_EQ (button.isOpaque(), c.opaque);

        const auto image = paintToImage (button);
        // The corner lies outside the body (12 % inset): only the background reaches it.
        EXPECT_TRUE (pixelIs (image, 1, 1, c.opaque ? yellow : transparent));
        // The default body colour, the same in all three rows, shows that the body does not depend
        // on the background.
        EXPECT_TRUE (pixelIs (image, 150, 50, juce::Colour (37, 37, 47)));
    }
}

// Without a down inset the whole body takes the on or down colour. With one, the body keeps its
// off colour at the edge and the state shows in an inner body only, so each row probes two places.
TEST_F (ButtonTest, BodyColoursFollowToggleDownInsetAndIgnoreDownState)
{
    struct Case
    {
        const char* what;
        float downInset;
        bool ignoreDownState;
        bool on;
        juce::Button::ButtonState state;
        juce::Colour edge;   // just inside the body's edge
        juce::Colour centre; // the middle
    };

    const Case cases[] = {
        { "off", 0.0f, false, false, juce::Button::buttonNormal, red, red },
        { "on", 0.0f, false, true, juce::Button::buttonNormal, blue, blue },
        { "pressed swaps to the down colour", 0.0f, false, false, juce::Button::buttonDown, green, green },
        { "pressed with an inner body", 20.0f, false, false, juce::Button::buttonDown, red, green },
        { "on with an inner body", 20.0f, false, true, juce::Button::buttonNormal, red, blue },
        { "off with an inner body draws none", 20.0f, false, false, juce::Button::buttonNormal, red, red },
        { "ignoreDownState: pressed looks released", 0.0f, true, false, juce::Button::buttonDown, red, red },
        { "ignoreDownState: pressed and on looks on", 20.0f, true, true, juce::Button::buttonDown, red,
          blue },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QVTextButton button (transparent);
        colourCoded (button);
        button.downInset = c.downInset;
        button.ignoreDownState = c.ignoreDownState;
        button.setSize (300, 100);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);

        const auto image = paintToImage (button);
        // The body starts 12 pixels down, so y = 14 is 2 pixels inside its edge and well outside
        // an inner body.
        EXPECT_TRUE (pixelIs (image, 150, 14, c.edge));
        EXPECT_TRUE (pixelIs (image, 150, 50, c.centre));
    }
}

TEST_F (ButtonTest, SquareBodyIsCentred)
{
    QVTextButton button (transparent);
    colourCoded (button);
    button.square = true;
    button.setSize (300, 100);

    // Body 276 x 76 from the 12 % insets; its centred square spans x 112 .. 188.
    const auto image = paintToImage (button);
    // Each side of the square, at 112 and 188, is probed 4 pixels outside and 4 inside: 150 - 38 =
    // 112 and 150 + 38 = 188.
    EXPECT_TRUE (pixelIs (image, 108, 50, transparent));
    EXPECT_TRUE (pixelIs (image, 116, 50, red));
    EXPECT_TRUE (pixelIs (image, 184, 50, red));
    EXPECT_TRUE (pixelIs (image, 192, 50, transparent));
}

// Switches on three independent decorations at once and probes a different height for each, first
// hovered and off, then released and on.
TEST_F (ButtonTest, OutlineHoverHighlightAndOnBar)
{
    QVTextButton button (transparent);
    colourCoded (button);
    button.drawOutline = true;
    button.outlineColour = yellow;
    button.showHoverHighlight = true;
    button.showOnBar = true;
    button.setSize (300, 100);

    button.setState (juce::Button::buttonOver);
    auto image = paintToImage (button);
    EXPECT_TRUE (pixelIs (image, 150, 5, juce::Colour (55, 54, 69))); // highlight above the body
    EXPECT_TRUE (pixelIs (image, 150, 13, yellow));                   // outline 2.5 px along the body's edge
    EXPECT_TRUE (pixelIs (image, 150, 50, red));
    EXPECT_TRUE (pixelIs (image, 150, 0, transparent)); // highlight starts 1.5 px down; no bar while off

    // Hovering ends before the button goes on, so the white at the top edge can only come from the
    // bar.
    button.setState (juce::Button::buttonNormal);
    button.setToggleState (true, juce::dontSendNotification);
    image = paintToImage (button);
    EXPECT_TRUE (pixelIs (image, 150, 0, juce::Colours::white));
    // 3.8 % of 300 is 11.4, so x = 5 lies outside the bar.
    EXPECT_TRUE (pixelIs (image, 5, 1, transparent)); // the bar stops 3.8 % of the width from each side
}

// On and pressed both turn the text white, ignoring the down state keeps it grey, and a disabled
// button has its own colour whether it is on or off.
TEST_F (ButtonTest, TextColourFollowsStateAndDisabledWins)
{
    struct Case
    {
        const char* what;
        bool enabled;
        bool on;
        juce::Button::ButtonState state;
        bool ignoreDownState;
        juce::Colour expected;
    };

    const juce::Colour grey (147, 149, 170), white (255, 255, 255), disabled (76, 76, 76);
    const Case cases[] = {
        { "off", true, false, juce::Button::buttonNormal, false, grey },
        { "on", true, true, juce::Button::buttonNormal, false, white },
        { "pressed", true, false, juce::Button::buttonDown, false, white },
        { "pressed, ignoring down", true, false, juce::Button::buttonDown, true, grey },
        { "disabled off", false, false, juce::Button::buttonNormal, false, disabled },
        { "disabled on", false, true, juce::Button::buttonNormal, false, disabled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QVTextButton button (transparent);
        // Broad letters leave pixels fully covered by the text colour, where thin strokes might
        // give only blended ones.
        button.setButtonText ("WWW");
        button.setSize (300, 100);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.ignoreDownState = c.ignoreDownState;
        button.setState (c.state);

        const auto image = paintToImage (button);
        EXPECT_TRUE (containsColour (image, c.expected));
        // Finding the expected colour is not enough: the other two must be absent, so exactly one
        // rule may have painted the text.
        for (const auto other : { grey, white, disabled })
            if (other != c.expected)
                EXPECT_FALSE (containsColour (image, other));
    }
}

// A disabled colour that is not fully opaque counts as not given, and the body keeps the colour of
// its state.
TEST_F (ButtonTest, DisabledBodyColourOnlyWhenOpaque)
{
    for (const auto& [disabledColour, expected] :
         { std::pair (yellow, yellow), std::pair (yellow.withAlpha (0.5f), blue) })
    {
        QVTextButton button (transparent);
        colourCoded (button);
        button.bodyDisabledColour = disabledColour;
        button.setSize (300, 100);
        // On, so that the fallback is the blue on colour and can be told from the red off colour.
        button.setToggleState (true, juce::dontSendNotification);
        button.setEnabled (false);
        EXPECT_TRUE (pixelIs (paintToImage (button), 150, 50, expected));
    }
}

TEST_F (ButtonTest, OnTextShowsOnlyWhileOn)
{
    QVTextButton button (transparent);
    button.setButtonText ("PLAY");
    button.setSize (300, 100);

    EXPECT_EQ (drawnText (button), "PLAY");
    button.onText = "STOP";
    EXPECT_EQ (drawnText (button), "PLAY");
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (drawnText (button), "STOP");
    // An empty onText means "no text of its own", so the normal caption returns although the
    // button is still on.
    button.onText = {};
    EXPECT_EQ (drawnText (button), "PLAY");
}

// The image square comes from the shorter side, centred, then shrunk by the inset as a percentage
// of that side. For 300 by 100 with inset 36, the square starts at x = 100, and 36 more give 136,
// leaving 28.
TEST_F (ButtonTest, DrawableImageBoundsAreACentredShiftedSquare)
{
    struct Case
    {
        int w, h, inset, offsetX, offsetY;
        juce::Rectangle<float> expected;
    };

    const Case cases[] = {
        { 300, 100, 36, 0, 0, { 136.0f, 36.0f, 28.0f, 28.0f } },
        { 300, 100, 36, 10, 5, { 166.0f, 41.0f, 28.0f, 28.0f } },
        { 101, 50, 20, 0, 0, { 35.0f, 10.0f, 30.0f, 30.0f } }, // (101 - 50) / 2 is 25 in whole numbers
        { 100, 100, 60, 0, 0, { 60.0f, 60.0f, 0.0f, 0.0f } },  // an inset past the middle gives no square
    };

    for (const auto& c : cases)
    {
        QVDrawableButton button (transparent);
        button.imageInset = c.inset;
        button.imageOffsetX = c.offsetX;
        button.imageOffsetY = c.offsetY;
        button.setSize (c.w, c.h);
        EXPECT_EQ (button.getImageBounds(), c.expected) << c.w << " x " << c.h << ", inset " << c.inset;
    }
}

TEST_F (ButtonTest, DrawableCaptionHoverOverlayAndIgnoredDownState)
{
    // Declared before the button, which only points to it, and detached again at the end of the
    // test.
    QVDefaultLAF lookAndFeel;
    QVDrawableButton button (transparent);
    button.setLookAndFeel (&lookAndFeel);
    colourCoded (button);
    button.text = "MAP";
    button.showHoverOverlay = true;
    button.setSize (300, 100);

    EXPECT_EQ (drawnText (button), "MAP");
    EXPECT_TRUE (containsColour (paintToImage (button), juce::Colour (147, 149, 170)));

    button.setState (juce::Button::buttonOver);
    // x = 3 lies outside the body, so the overlay is seen there alone, at half strength over
    // nothing.
    EXPECT_TRUE (pixelIs (paintToImage (button), 3, 50, juce::Colour (67, 65, 83).withAlpha (0.5f)));

    // Pressed: the down colours, unless down is ignored (ignoreRightButton counts too).
    button.showHoverOverlay = false;
    button.setState (juce::Button::buttonDown);
    // y = 20 is inside the body but above the caption in the middle.
    EXPECT_TRUE (pixelIs (paintToImage (button), 150, 20, green));
    EXPECT_TRUE (containsColour (paintToImage (button), juce::Colours::white));
    button.ignoreRightButton = true;
    EXPECT_TRUE (pixelIs (paintToImage (button), 150, 20, red));
    EXPECT_FALSE (containsColour (paintToImage (button), juce::Colours::white));

    button.setLookAndFeel (nullptr);
}

// An ignored right press must neither toggle nor call back. One that is handled acts like a left
// press, except that the text button reports no drag for it.
TEST_F (ButtonTest, RightButtonHandling)
{
    struct Case
    {
        const char* what;
        bool drawable;
        bool ignoreRightButton;
        juce::ModifierKeys mods;
        bool toggles;
        bool callsDown;
        bool callsDrag;
    };

    const Case cases[] = {
        { "text, left", false, true, leftButton, true, true, true },
        { "text, right ignored", false, true, rightButton, false, false, false },
        { "text, right handled but never dragged", false, false, rightButton, true, true, false },
        { "drawable, left", true, true, leftButton, true, true, true },
        { "drawable, right ignored", true, true, rightButton, false, false, false },
        { "drawable, right handled and dragged", true, false, rightButton, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<juce::Button> owner;
        // QVButton supplies the settings and callbacks, juce::Button the button behaviour. Both
        // pointers refer to one object, and this one is taken before ownership moves.
        QVButton* style = nullptr;
        if (c.drawable)
        {
            auto b = std::make_unique<QVDrawableButton> (transparent);
            style = b.get();
            owner = std::move (b);
        }
        else
        {
            auto b = std::make_unique<QVTextButton> (transparent);
            style = b.get();
            owner = std::move (b);
        }

        auto& button = *owner;
        button.setBounds (0, 0, 100, 40);
        button.setVisible (true); // an invisible button ignores presses
        // Makes a completed click visible as a change of the toggle state.
        button.setClickingTogglesState (true);
        style->ignoreRightButton = c.ignoreRightButton;

        int downs = 0, ups = 0, drags = 0;
        style->onMouseDown = [&] (const juce::MouseEvent&) { ++downs; };
        style->onMouseUp = [&] (const juce::MouseEvent&) { ++ups; };
        style->onMouseDrag = [&] (const juce::MouseEvent&) { ++drags; };

        juce::Component& target = button; // the mouse handlers are protected in the button classes
        target.mouseDown (mouseEvent (button, { 50, 20 }, c.mods));
        target.mouseUp (mouseEvent (button, { 50, 20 }, c.mods));
        EXPECT_EQ (button.getToggleState(), c.toggles);
        EXPECT_EQ (downs, c.callsDown ? 1 : 0);
        // Releases follow the same rule as presses, so one column of the table serves both.
        EXPECT_EQ (ups, c.callsDown ? 1 : 0);

        // A second press, since the first ended with its release. The counts of presses are not
        // looked at again after it.
        target.mouseDown (mouseEvent (button, { 50, 20 }, c.mods));
        target.mouseDrag (mouseEvent (button, { 52, 20 }, c.mods, { 50, 20 }));
        EXPECT_EQ (drags, c.callsDrag ? 1 : 0);
    }
}

// The click handler destroys the button in the middle of its own mouse handler. After that, no
// callback may run, because it would be read from a deleted object.
TEST_F (ButtonTest, AClickThatDeletesItsButtonCallsNothingAfterwards)
{
    for (const bool onMouseDown : { false, true })
    {
        SCOPED_TRACE (onMouseDown ? "triggered on mouse down" : "triggered on mouse up");
        auto button = std::make_unique<QVTextButton> (transparent);
        button->setSize (100, 40);
        button->setVisible (true);
        button->setTriggeredOnMouseDown (onMouseDown);

        // Lives outside the button, so the count can still be read after the button is gone.
        int callbacks = 0;
        button->onMouseDown = [&] (const juce::MouseEvent&) { ++callbacks; };
        button->onMouseUp = [&] (const juce::MouseEvent&) { ++callbacks; };
        button->onClick = [&button] { button.reset(); }; // as a list rebuilt by its own delete button

        // The owner becomes null during the click, so the events go through a plain pointer, which
        // is used again only while the owner is still set.
        auto* raw = button.get();
        raw->mouseDown (mouseEvent (*raw, { 50, 20 }));
        if (button != nullptr)
        {
            EXPECT_FALSE (onMouseDown);
            EXPECT_EQ (callbacks, 1);
            // This release clicks and so deletes the button. The count stays at the 1 from the
            // press, which shows that onMouseUp was not called afterwards.
            raw->mouseUp (mouseEvent (*raw, { 50, 20 }));
            EXPECT_EQ (callbacks, 1);
        }
        else
        {
            EXPECT_TRUE (onMouseDown);
            // The click came first and removed the button, so not even onMouseDown was called.
            EXPECT_EQ (callbacks, 0);
        }
        EXPECT_EQ (button, nullptr);
    }
}
