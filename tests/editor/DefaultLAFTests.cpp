/*
 * Checks a look-and-feel by calling its drawing and sizing methods directly, or by painting a
 * component that uses it, and then probing pixels, searching for colours or reading back the drawn
 * text. Each fixture test gets its own look, and text states are judged by a pair of colours, one
 * that must appear and one that must not. Two further tests cover the shared tooltip window: it
 * lives as long as somebody holds a handle to it, and it polls while at least one editor has been
 * entered and not yet left.
 */
#include <memory>

#include <gtest/gtest.h>

#include "editor/QVDefaultLAF.h"
#include "editor/QVTooltipWindow.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
// The text colour of items and buttons that are neither lit nor pressed, and of an inactive
// window's title. The tests pair it with white: finding one and missing the other proves the
// state, where finding one alone would also pass if both were drawn.
const juce::Colour dim (81, 94, 111);
const juce::Colour white = juce::Colours::white;
const juce::Colour transparent = juce::Colours::transparentBlack;

struct DefaultLAFTest : ::testing::Test
{
    // Draws one menu item over the whole image, with no submenu, shortcut, icon or text colour of
    // its own, so what shows up comes from the flags and the text alone.
    juce::Image drawItem (int w, int h, const juce::String& text, bool separator, bool active,
                          bool highlighted, bool ticked)
    {
        return drawToImage (w, h,
                            [&] (juce::Graphics& g)
                            {
                                laf.drawPopupMenuItem (g, { 0, 0, w, h }, separator, active, highlighted,
                                                       ticked, false, text, {}, nullptr, nullptr);
                            });
    }

    // Held for the whole test and declared before the look, so it is released after it.
    std::shared_ptr<QVImages> images = QVImages::getShared();
    QVDefaultLAF laf;
};
} // namespace

TEST_F (DefaultLAFTest, ColoursOfTheEditor)
{
    struct Case
    {
        int id;
        juce::Colour colour;
    };

    const Case cases[] = {
        { juce::TextEditor::backgroundColourId, juce::Colour (37, 37, 47) },
        { juce::TextEditor::outlineColourId, transparent },
        { juce::TextEditor::focusedOutlineColourId, transparent },
        { juce::TextEditor::textColourId, white },
        { juce::TextEditor::highlightColourId, juce::Colour (76, 76, 76) },
        { juce::CaretComponent::caretColourId, white },
        { juce::ProgressBar::backgroundColourId, juce::Colour (37, 37, 47) },
        { juce::ProgressBar::foregroundColourId, white },
        { juce::DrawableButton::backgroundOnColourId, transparent },
        { juce::PopupMenu::backgroundColourId, transparent }, // kept from the combo box look
        { juce::ComboBox::backgroundColourId, transparent },
    };

    // A failing id is printed in hex, the form in which the framework's headers list colour ids.
    for (const auto& c : cases)
        EXPECT_EQ (laf.findColour (c.id), c.colour) << std::hex << c.id;

    // This one is read from the colour scheme, not through a colour id; the title bar test expects
    // the same colour as its fill.
    EXPECT_EQ (
        laf.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground),
        juce::Colour (28, 28, 35));
}

TEST_F (DefaultLAFTest, TextEditorIsAPlainFillWithoutOutline)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&laf);
    editor.setBounds (0, 0, 200, 40);

    const auto image = paintToImage (editor);
    // An outline would show at the first pixel, at the last one (199, 39) or in the middle of the
    // top edge; the fourth point is the centre of the fill.
    for (const auto& [x, y] :
         { std::pair (0, 0), std::pair (199, 39), std::pair (100, 0), std::pair (100, 20) })
        EXPECT_TRUE (pixelIs (image, x, y, juce::Colour (37, 37, 47)));

    editor.setLookAndFeel (nullptr);
}

TEST_F (DefaultLAFTest, MenuItemsAreUpperCaseCentredAndTickedWithoutATick)
{
    struct Case
    {
        const char* what;
        bool active;
        bool ticked;
        juce::Colour text;
    };

    // Text is dim only when the item is neither active nor ticked. Being ticked is shown by white
    // text alone, so an active item looks the same with and without it.
    const Case cases[] = {
        { "active", true, false, white },
        { "inactive", false, false, dim },
        { "inactive but ticked", false, true, white },
        { "ticked", true, true, white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = drawItem (200, 40, "MMM", false, c.active, false, c.ticked);
        EXPECT_TRUE (containsColour (image, c.text));
        EXPECT_FALSE (containsColour (image, c.text == white ? dim : white));

        // No tick mark (nor anything else) for an item without text.
        const auto empty = drawItem (200, 40, {}, false, c.active, false, c.ticked);
        EXPECT_FALSE (containsColour (empty, white) || containsColour (empty, dim));
    }

    // The item is given a shortcut and a submenu flag, yet the text read back is the upper-cased
    // name alone: the shortcut is not drawn.
    EXPECT_EQ (drawnText (200, 25,
                          [this] (juce::Graphics& g)
                          {
                              laf.drawPopupMenuItem (g, { 0, 0, 200, 25 }, false, true, false, false, true,
                                                     "Empty", "Ctrl+E", nullptr, nullptr);
                          }),
               "EMPTY");
}

TEST_F (DefaultLAFTest, MenuHighlightAndSeparator)
{
    // The highlight is cut 2.2 % of the width in at the sides and 1.2 % of the width at top and bottom.
    auto image = drawItem (500, 40, {}, false, true, true, false);
    // For a width of 500 the cuts are 11 px at the sides and 6 px at top and bottom. So y = 8 is
    // inside the highlight, while y = 5 and x = 9 lie just outside it.
    EXPECT_TRUE (pixelIs (image, 250, 20, juce::Colour (55, 54, 69)));
    EXPECT_TRUE (pixelIs (image, 250, 8, juce::Colour (55, 54, 69)));
    EXPECT_TRUE (pixelIs (image, 250, 5, transparent));
    EXPECT_TRUE (pixelIs (image, 9, 20, transparent));
    // An inactive item under the pointer gets no highlight, even at its centre.
    EXPECT_TRUE (pixelIs (drawItem (500, 40, {}, false, false, true, false), 250, 20, transparent));

    // The separator is a half-transparent white line through the middle row of a 25 px item; it
    // starts somewhere between x = 20 and x = 30, so it does not touch the item's edge.
    image = drawItem (500, 25, {}, true, true, false, false);
    EXPECT_TRUE (pixelIs (image, 250, 12, white.withAlpha (0.5f), 3));
    EXPECT_TRUE (pixelIs (image, 20, 12, transparent));
    EXPECT_TRUE (pixelIs (image, 30, 12, white.withAlpha (0.5f), 3));
}

TEST_F (DefaultLAFTest, MenuItemsAre25HighAndAsWideAsTheirTextPlus25)
{
    const auto font = laf.getPopupMenuFont();
    for (const auto& [text, separator] :
         { std::pair (juce::String ("Learn MIDI CC"), false), std::pair (juce::String ("Empty"), false),
           std::pair (juce::String(), true) })
    {
        int w = 0, h = 0;
        // The standard height of 45 passed in has no effect on the result of 25. The width is
        // rounded up before 25 is added: text 80.2 px wide would give 81 + 25 = 106, and a
        // separator without text gives 25.
        laf.getIdealPopupMenuItemSize (text, separator, 45, w, h);
        EXPECT_EQ (h, 25);
        EXPECT_EQ (w, 25 + (int)std::ceil (font.getStringWidthFloat (text))) << text; // not upper-cased
    }
}

TEST_F (DefaultLAFTest, TooltipGoesBesideThePointerAndStaysInsideTheArea)
{
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    // The size depends on the text and not on the pointer here, so w and h from this first call
    // serve for all the cases below. The box is larger than its text by 14 px across and 6 px
    // down, hence the two lower limits.
    const auto first = laf.getTooltipBounds ("Solo this layer", { 100, 100 }, area);
    const auto w = first.getWidth();
    const auto h = first.getHeight();
    EXPECT_GT (w, 14);
    EXPECT_GT (h, 6);

    struct Case
    {
        juce::Point<int> pointer;
        juce::Point<int> topLeft;
    };

    // The pointer is compared with the area's centre, (500, 400), on each axis separately. Left of
    // it the tip starts 24 px to the right of the pointer, otherwise it ends 12 px to the left;
    // above it the tip starts 6 px below, otherwise it ends 6 px above. The last two cases put the
    // pointer close to an edge, where the same rule still keeps the tip inside.
    const Case cases[] = {
        { { 100, 100 }, { 124, 106 } },                  // upper left: right of and below the pointer
        { { 900, 100 }, { 900 - w - 12, 106 } },         // upper right: ends 12 px left of it
        { { 100, 700 }, { 124, 700 - h - 6 } },          // lower left: ends 6 px above it
        { { 900, 700 }, { 900 - w - 12, 700 - h - 6 } }, // lower right
        { { 995, 10 }, { 995 - w - 12, 16 } },
        { { 1, 795 }, { 25, 795 - h - 6 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (laf.getTooltipBounds ("Solo this layer", c.pointer, area),
                   juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, w, h))
            << c.pointer.toString();

    // Moved and cut to lie inside a small area.
    const juce::Rectangle<int> small (10, 10, 60, 12);
    const auto cut = laf.getTooltipBounds ("A much longer tip that cannot fit", { 15, 12 }, small);
    EXPECT_TRUE (small.contains (cut)) << cut.toString();

    // Long tips wrap at 400 px.
    const auto longTip = laf.getTooltipBounds (juce::String::repeatedString ("wrap ", 60), { 10, 10 }, area);
    // The limit is 400 px of text plus the 14 px around it. A box of two lines would be 2 * h - 6
    // high, since the 6 px around the text count once: with h = 20, a line is 14 and two lines
    // need 34. Anything higher has at least a third line.
    EXPECT_LE (longTip.getWidth(), 414);
    EXPECT_GT (longTip.getHeight(), 2 * h - 6);
}

TEST_F (DefaultLAFTest, TooltipIsABlackRoundedBoxWithWhiteText)
{
    const auto image =
        drawToImage (200, 40, [this] (juce::Graphics& g) { laf.drawTooltip (g, "WWW", 200, 40); });
    EXPECT_TRUE (pixelIs (image, 5, 20, juce::Colours::black));
    EXPECT_TRUE (pixelIs (image, 0, 0, transparent)); // corner 10 % of the height
    EXPECT_TRUE (containsColour (image, white));
    // Unlike a menu item, a tip keeps the case of its text.
    EXPECT_EQ (drawnText (200, 40, [this] (juce::Graphics& g) { laf.drawTooltip (g, "Solo", 200, 40); }),
               "Solo");
}

TEST_F (DefaultLAFTest, ScrollBarIsASlimTrackWithAWhiteThumbInTheRightQuarter)
{
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&laf);
    bar.setBounds (0, 0, 20, 200);
    // The limits have to come first, because the current range is constrained to them; under the
    // default limits 0..50 would be cut down.
    bar.setRangeLimits (0.0, 100.0);
    bar.setCurrentRange (0.0, 50.0);
    EXPECT_FALSE (laf.areScrollbarButtonsVisible());

    // With no buttons, the thumb has the whole height of 200 to move in, and 0..50 of 0..100 puts
    // it in the upper 100 px. So y = 40 hits the thumb and y = 160 the bare track. The right
    // quarter starts at x = 15, which leaves x = 10 clear.
    const auto image = paintToImage (bar);
    EXPECT_TRUE (pixelIs (image, 10, 100, transparent));
    EXPECT_TRUE (pixelIs (image, 17, 40, white));
    EXPECT_TRUE (pixelIs (image, 17, 160, juce::Colour (37, 37, 47)));

    bar.setLookAndFeel (nullptr);
}

TEST_F (DefaultLAFTest, TextButtonTextIsWhiteWhenOnOrDown)
{
    juce::TextButton button ("WWW");
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 200, 40);

    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 40).getHeight(),
                     QVFonts::getSemiBoldFont (14.0f, 0.1f).getHeight());

    // The on state is read from the button itself, while the pressed state is passed to the
    // drawing call, so it can be tested without a mouse press.
    for (const auto& [on, down, colour] :
         { std::tuple (false, false, dim), std::tuple (true, false, white), std::tuple (false, true, white) })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image =
            drawToImage (200, 40, [&] (juce::Graphics& g) { laf.drawButtonText (g, button, false, down); });
        EXPECT_TRUE (containsColour (image, colour));
        EXPECT_FALSE (containsColour (image, colour == white ? dim : white));
    }

    button.setLookAndFeel (nullptr);
}

TEST (TooltipWindowHolder, EditorsShareOneWindowThatGoesWithTheLast)
{
    auto first = QVTooltipWindow::getShared();
    auto second = QVTooltipWindow::getShared();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->getParentComponent(), nullptr);
    EXPECT_NE (dynamic_cast<QVDefaultLAF*> (&first->getLookAndFeel()), nullptr);

    // Watches the window without owning it and turns null when the window is deleted. A handle
    // kept here instead would hold the window alive and defeat the checks below.
    const juce::Component::SafePointer<juce::Component> window (first.get());
    first.reset();
    EXPECT_NE (window, nullptr);
    second.reset();
    EXPECT_EQ (window, nullptr);
    // The shared holder outlasts the window but keeps only a weak reference, so it does not
    // prolong the window's life.
    EXPECT_TRUE (QVTooltipWindow::getSharedHolder().window.expired());

    // A later editor makes a new one.
    const auto third = QVTooltipWindow::getShared();
    EXPECT_NE (third, nullptr);
}

// The window looks for the component under the pointer only while the pointer is over some editor.
TEST (TooltipWindowHolder, PollsOnlyWhileThePointerIsOverAnEditor)
{
    const auto window = QVTooltipWindow::getShared();
    // Stand for two editors by address alone; two live objects never share an address, so the
    // equal values do not matter.
    const int first = 0, second = 0;
    EXPECT_FALSE (window->isPolling());

    window->pointerEntered (&first);
    window->pointerEntered (&second);
    window->pointerEntered (&first); // from one of its components to another
    EXPECT_TRUE (window->isPolling());

    window->pointerLeft (&first);
    EXPECT_TRUE (window->isPolling());
    // The first editor was entered twice and left once, yet this leave ends the polling. Editors
    // are therefore remembered by identity, not counted: a counter would stand at 3 - 2 = 1 and go
    // on polling. For the same reason, leaving again below changes nothing.
    window->pointerLeft (&second);
    EXPECT_FALSE (window->isPolling());
    window->pointerLeft (&second);
    EXPECT_FALSE (window->isPolling());
}

TEST_F (DefaultLAFTest, TitleBarAndResizeCorner)
{
    // Not put on the desktop, so it cannot become the active window, and its title is drawn dim.
    juce::DocumentWindow window ("Tessellon", juce::Colours::black, 0, false);
    auto image =
        drawToImage (400, 30,
                     [&] (juce::Graphics& g)
                     { laf.drawDocumentWindowTitleBar (window, g, 400, 30, 10, 380, nullptr, false); });
    EXPECT_TRUE (pixelIs (image, 2, 2, juce::Colour (28, 28, 35)));
    EXPECT_TRUE (containsColour (image, dim)); // not the active window
    EXPECT_FALSE (containsColour (image, white));
    EXPECT_EQ (drawnText (400, 30,
                          [&] (juce::Graphics& g)
                          { laf.drawDocumentWindowTitleBar (window, g, 400, 30, 10, 380, nullptr, false); }),
               "Tessellon");

    // Four thin diagonal lines, cut 13 % of the height in from every edge.
    image = drawToImage (100, 100,
                         [this] (juce::Graphics& g) { laf.drawCornerResizer (g, 100, 100, false, false); });
    // On a 100 px square the cut is 13 px, so the lines must lie within 13 to 87 on both axes. The
    // two searches after this one cover the top 12 rows and the right-hand 12 columns, which have
    // to stay free of the line colour.
    EXPECT_TRUE (containsColour (image, juce::Colour (156, 169, 177), { 13, 13, 74, 74 }, 40));
    EXPECT_FALSE (containsColour (image, juce::Colour (156, 169, 177), { 0, 0, 100, 12 }, 40));
    EXPECT_FALSE (containsColour (image, juce::Colour (156, 169, 177), { 88, 0, 12, 100 }, 40));
}
