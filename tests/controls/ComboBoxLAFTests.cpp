/*
 * Checks how a look-and-feel sizes, places and paints a combo box and its popup menu. The fixture
 * attaches one laf to a 400 x 80 box. Tests of the box paint the whole component, while tests of
 * menu rows, headers and backgrounds draw straight onto an image, so no popup has to open. Results
 * are read back as single pixels, as a colour found in an area, or as drawn text. Tests set laf's
 * public fields to vary the look; gtest builds a new fixture for each test, so these changes do
 * not carry over.
 */
#include <cmath>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "controls/QVComboBoxLAF.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
const juce::Colour boxColour (37, 37, 47);
const juce::Colour transparent = juce::Colours::transparentBlack;

struct ComboBoxLAFTest : ::testing::Test
{
    ComboBoxLAFTest()
    {
        box.setLookAndFeel (&laf);
        box.setBounds (0, 0, 400, 80);
    }

    // Detaches the box while laf is still alive, so that it no longer refers to the look-and-feel
    // when laf is destroyed.
    ~ComboBoxLAFTest() override { box.setLookAndFeel (nullptr); }

    // The first pixel of the arrow's area painted fully in the colour.
    std::optional<juce::Point<int>> findInArrow (const juce::Image& image, juce::Colour colour) const
    {
        // Rows are scanned from the top over the right-hand quarter alone: in an image 400 wide,
        // columns 300 to 399.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = image.getWidth() * 3 / 4; x < image.getWidth(); ++x)
                if (sameColour (image.getPixelAt (x, y), colour, 1))
                    return juce::Point<int> (x, y);
        return std::nullopt;
    }

    // Declared before laf and box, so the shared images are held until both are gone.
    std::shared_ptr<QVImages> images = QVImages::getShared();
    QVComboBoxLAF laf;
    juce::ComboBox box;
};

juce::Image drawItem (QVComboBoxLAF& laf, int w, int h, const juce::String& text, bool separator, bool active,
                      bool highlighted, bool ticked)
{
    return drawToImage (w, h,
                        [&] (juce::Graphics& g)
                        {
                            laf.drawPopupMenuItem (g, { 0, 0, w, h }, separator, active, highlighted, ticked,
                                                   false, text, {}, nullptr, nullptr);
                        });
}
} // namespace

TEST_F (ComboBoxLAFTest, ItemHeightsAndMeasuredWidths)
{
    struct Case
    {
        juce::String text;
        bool separator;
        int height;
    };

    const auto font = QVFonts::getSemiBoldFont (22.0f, 0.1f);

    // The exact text "Empty" adds 5 px, 45 + 5 = 50, but "EMPTY" does not, so the comparison is
    // case-sensitive. The standard height of 30 passed in does not affect the result.
    for (const auto& c : { Case{ "Piano", false, 45 }, Case{ "Empty", false, 50 }, Case{ {}, true, 45 },
                           Case{ "EMPTY", false, 45 } })
    {
        SCOPED_TRACE (c.text);
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize (c.text, c.separator, 30, w, h);
        EXPECT_EQ (h, c.height);

        laf.measureItemWidth = true;
        laf.getIdealPopupMenuItemSize (c.text, c.separator, 30, w, h);
        // A measured width is the text's width rounded up plus the row's height, so the separator
        // with its empty text comes to 0 + 45 = 45.
        EXPECT_EQ (w, (int)std::ceil (font.getStringWidthFloat (c.text)) + c.height);
        laf.measureItemWidth = false;
    }

    laf.itemHeight = 30;
    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSize ("Empty", false, 0, w, h);
    EXPECT_EQ (h, 35);
}

TEST_F (ComboBoxLAFTest, BoxIsAPillInsetByFivePercent)
{
    // 400 x 80: the body is (4, 4, 392, 72) with half circles of radius 36 at its ends.
    const auto image = paintToImage (box);
    // The inset is 5 % of the height, 80 x 0.05 = 4 px, across the width as well as down.
    EXPECT_TRUE (pixelIs (image, 2, 40, transparent));
    EXPECT_TRUE (pixelIs (image, 6, 40, boxColour));
    EXPECT_TRUE (pixelIs (image, 200, 5, boxColour));
    EXPECT_TRUE (pixelIs (image, 200, 2, transparent));
    // The end circle's centre is (40, 40). This point is 32 px from it in both directions, about
    // 45 px in a straight line, which is more than the radius of 36.
    EXPECT_TRUE (pixelIs (image, 8, 8, transparent)); // outside the rounded end
    EXPECT_TRUE (pixelIs (image, 40, 8, boxColour));  // above the centre of the end circle
    EXPECT_TRUE (pixelIs (image, 393, 40, boxColour));
    EXPECT_TRUE (pixelIs (image, 397, 40, transparent));
}

TEST_F (ComboBoxLAFTest, ArrowIsHalfOpaqueWhenDisabledAndLitWhenOpen)
{
    const juce::Colour grey (147, 149, 170), lit (0, 255, 174);

    const auto enabled = paintToImage (box);
    // The point is found once and used again below, so the enabled, disabled and open states are
    // compared at the same pixel.
    const auto at = findInArrow (enabled, grey);
    ASSERT_TRUE (at.has_value());
    EXPECT_FALSE (findInArrow (enabled, lit).has_value());

    box.setEnabled (false);
    // Half of the grey over the box's fill gives about (92, 93, 108); the tolerance takes up
    // rounding in the blend.
    EXPECT_TRUE (pixelIs (paintToImage (box), at->x, at->y, boxColour.interpolatedWith (grey, 0.5f), 2));
    box.setEnabled (true);

    laf.highlighted = true; // as while the popup shows
    const auto open = paintToImage (box);
    EXPECT_TRUE (pixelIs (open, at->x, at->y, lit));
    EXPECT_FALSE (findInArrow (open, grey).has_value());

    // Must be reset first: a lit arrow has no grey in it, so the last check would pass whether or
    // not showPointer hid the arrow.
    laf.highlighted = false;
    laf.showPointer = false;
    EXPECT_FALSE (findInArrow (paintToImage (box), grey).has_value());
}

TEST_F (ComboBoxLAFTest, TitleIsDrawnOnlyWhenSet)
{
    EXPECT_EQ (drawnText (box), "");
    laf.title = "CHANNEL";
    EXPECT_EQ (drawnText (box), "CHANNEL");
    EXPECT_TRUE (containsColour (paintToImage (box), laf.titleColour));
}

TEST_F (ComboBoxLAFTest, TextLabelIsShiftedAndCentred)
{
    laf.textX = 10.0f;
    laf.textY = 5.0f;
    // The box's size has not changed since the fields were set, so nothing else would place the
    // label again.
    box.resized();

    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // textX and textY are percentages of the box's width and height: 10 % of 400 is 40 and 5 % of
    // 80 is 4. The label keeps the box's full size, so it is shifted, not shrunk.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (40, 4, 400, 80));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(),
                     QVFonts::getSemiBoldFont (80.0f * 37.7f / 100.0f, 0.1f).getHeight());
}

TEST_F (ComboBoxLAFTest, PopupOptionsOpenInsideTheWindowAndAtLeastAsWideAsTheBox)
{
    juce::Component window;
    window.addAndMakeVisible (box);
    laf.popupColumns = 3;

    juce::Label label;
    const auto options = laf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getParentComponent(), &window);
    EXPECT_EQ (options.getMinimumWidth(), 400);
    EXPECT_EQ (options.getMinimumNumColumns(), 3);
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
    EXPECT_EQ (laf.getPopupMenuBorderSizeWithOptions (options), 0);
    EXPECT_EQ (laf.getPopupMenuColumnSeparatorWidthWithOptions (options), 0);

    // The box belongs to the fixture and outlives this local window, so it is taken out before the
    // window goes.
    window.removeChildComponent (&box);
}

TEST_F (ComboBoxLAFTest, ItemRows)
{
    const juce::Colour highlight (55, 54, 69), emptyLine (67, 65, 83);

    // "Empty" carries a 1 % line whose bottom is at 97 % of the height.
    auto image = drawItem (laf, 300, 100, "Empty", false, true, false, false);
    EXPECT_TRUE (pixelIs (image, 150, 96, emptyLine));
    EXPECT_TRUE (pixelIs (image, 150, 98, transparent));
    image = drawItem (laf, 300, 100, "Piano", false, true, false, false);
    EXPECT_TRUE (pixelIs (image, 150, 96, transparent));

    // The highlight fills the row less 11.5 % of its height, and only for an active item.
    image = drawItem (laf, 300, 100, {}, false, true, true, false);
    // The margin is 11.5 px here, at the side as well as above: y = 13 is inside, y = 10 and x =
    // 10 are outside.
    EXPECT_TRUE (pixelIs (image, 150, 13, highlight));
    EXPECT_TRUE (pixelIs (image, 150, 10, transparent));
    EXPECT_TRUE (pixelIs (image, 10, 50, transparent));
    EXPECT_TRUE (pixelIs (drawItem (laf, 300, 100, {}, false, false, true, false), 150, 50, transparent));

    // A separator is a row with a 0.5 px white line across the middle 90 %.
    image = drawItem (laf, 300, 45, {}, true, true, false, false);
    // A white line half a pixel thick covers half of row 22, which reads as white at alpha 0.5. It
    // runs from 5 % to 95 % of 300, so from x = 15 to x = 285.
    EXPECT_TRUE (pixelIs (image, 150, 22, juce::Colours::white.withAlpha (0.5f), 3));
    EXPECT_TRUE (pixelIs (image, 10, 22, transparent));
    EXPECT_TRUE (pixelIs (image, 20, 22, juce::Colours::white.withAlpha (0.5f), 3));
    EXPECT_TRUE (pixelIs (image, 150, 10, transparent));
}

TEST_F (ComboBoxLAFTest, ItemTextColours)
{
    struct Case
    {
        const char* what;
        bool active;
        bool ticked;
        juce::Colour colour;
    };

    const Case cases[] = {
        { "plain", true, false, laf.itemTextColour },
        { "ticked", true, true, laf.tickedTextColour },
        { "inactive", false, false, laf.itemTextColour.withAlpha (0.33f) },
        { "inactive and ticked", false, true, laf.tickedTextColour.withAlpha (0.33f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = drawItem (laf, 300, 100, "MMM", false, c.active, false, c.ticked);
        // Letter edges are blended, so some pixel has to lie wholly inside a stroke to show the
        // pure colour. Translucent pixels lose a little precision in the image, hence the wider
        // tolerance for inactive items.
        EXPECT_TRUE (containsColour (image, c.colour, {}, c.active ? 1 : 3));
        if (!c.active)
            EXPECT_FALSE (containsColour (image, c.colour.withAlpha (1.0f)));
    }

    EXPECT_EQ (drawnText (300, 45,
                          [this] (juce::Graphics& g)
                          {
                              laf.drawPopupMenuItem (g, { 0, 0, 300, 45 }, false, true, false, true, true,
                                                     "Piano", "Ctrl+P", nullptr, nullptr);
                          }),
               "Piano"); // no tick, shortcut or arrow
}

TEST_F (ComboBoxLAFTest, SectionHeaderBackgroundAndScrollArrows)
{
    auto image = drawToImage (300, 60,
                              [this] (juce::Graphics& g) {
                                  laf.drawPopupMenuSectionHeader (g, { 0, 0, 300, 60 }, "LAYERS");
                              });
    // The rule: 0.5 px at the bottom from 8 % to 92 % of the width.
    EXPECT_TRUE (pixelIs (image, 150, 59, juce::Colours::white.withAlpha (0.5f), 3));
    // 8 % and 92 % of 300 are 24 and 276, so both samples lie 4 px beyond the ends of the rule.
    EXPECT_TRUE (pixelIs (image, 20, 59, transparent));
    EXPECT_TRUE (pixelIs (image, 280, 59, transparent));
    EXPECT_EQ (drawnText (300, 60,
                          [this] (juce::Graphics& g) {
                              laf.drawPopupMenuSectionHeader (g, { 0, 0, 300, 60 }, "LAYERS");
                          }),
               "LAYERS");

    image = drawToImage (300, 200, [this] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 300, 200); });
    EXPECT_TRUE (pixelIs (image, 150, 100, boxColour));
    EXPECT_TRUE (pixelIs (image, 0, 0, transparent)); // rounded corner

    // Scroll arrows sit in the band from 35 % to 65 % of their area.
    image = drawToImage (300, 40,
                         [this] (juce::Graphics& g) { laf.drawPopupMenuUpDownArrow (g, 300, 40, true); });
    // At a height of 40 the band covers rows 14 to 25; the two checks after this one leave out
    // rows 13 and 26, next to its edges.
    EXPECT_TRUE (containsColour (image, juce::Colour (147, 149, 170), { 0, 14, 300, 12 }));
    EXPECT_FALSE (containsColour (image, juce::Colour (147, 149, 170), { 0, 0, 300, 13 }));
    EXPECT_FALSE (containsColour (image, juce::Colour (147, 149, 170), { 0, 27, 300, 13 }));
}
