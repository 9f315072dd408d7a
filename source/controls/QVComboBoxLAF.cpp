/*
 * Replaces the framework's painting of combo boxes and their popup menus with shapes scaled from
 * the box or row height. For a box, the framework asks for the text position and the popup
 * options, and drawComboBox() paints the pill, arrow and caption behind the label. For a menu,
 * getIdealPopupMenuItemSize() fixes the row size first and the item and header painters then
 * derive insets and fonts from it. The public members are read at each call, so one instance holds
 * one look for the boxes that share it.
 */
#include "controls/QVComboBoxLAF.h"

#include "core/QVSettings.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;

QVComboBoxLAF::QVComboBoxLAF()
{
    // The framework treats a menu as opaque only if this colour is, so a transparent one lets what
    // lies behind show around the rounded corners.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
}

void QVComboBoxLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto H = (float)box.getHeight();
    // Two heights are in use below: H is the whole box, for the inset and the caption's font, and
    // h the pill, for the rest. With H = 40 the inset is 2, h is 36 and the default corner is 18,
    // which makes the ends full half circles.
    const auto reduced = box.getLocalBounds().toFloat().reduced (percentOf (H, boxInset));
    const auto h = reduced.getHeight();

    g.setColour (boxColour);
    g.fillRoundedRectangle (reduced, percentOf (h, cornerSize));

    if (showPointer)
    {
        // The arrow lights up while the menu is open, or for as long as the owner sets
        // highlighted.
        const auto name = (box.isPopupActive() || highlighted) ? "pointer_down_on" : "pointer_down_off";
        if (auto* image = QVImages::getDrawable (name))
        {
            // A square as high as the pill, cut by 36.2% of h on each side: with h = 36 about 10
            // pixels remain for the arrow.
            const auto area = juce::Rectangle<float> (percentOf (reduced.getWidth(), pointerX),
                                                      reduced.getY() + percentOf (h, pointerY), h, h)
                                  .reduced (percentOf (h, 36.2f));
            image->drawWithin (g, area, juce::RectanglePlacement::centred, box.isEnabled() ? 1.0f : 0.5f);
        }
    }

    if (title.isNotEmpty())
    {
        g.setFont (QVFonts::getSemiBoldFont (percentOf (H, fontHeight), 0.1f));
        g.setColour (titleColour);
        // The caption's width is half the pill less its left inset, 96 for a box of 200 x 40, and
        // stays at 0 for a very narrow box.
        const juce::Rectangle<float> area (percentOf (reduced.getWidth(), titleX),
                                           reduced.getY() + percentOf (h, titleY),
                                           juce::jmax (0.0f, reduced.getWidth() / 2.0f - reduced.getX()), h);
        g.drawText (title, area, juce::Justification::centredLeft, false);
    }
}

// Runs when the framework lays out the box, not at each paint: a change to fontHeight, textX or
// textY shows in the label after the next layout.
void QVComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = (float)box.getWidth();
    const auto H = (float)box.getHeight();
    label.setFont (QVFonts::getSemiBoldFont (percentOf (H, fontHeight), 0.1f));
    label.setJustificationType (juce::Justification::centred);
    label.setBounds (box.getLocalBounds()
                         .toFloat()
                         .translated (percentOf (w, textX), percentOf (H, textY))
                         .toNearestInt());
}

// The menu is at least as wide as the box and prefers to open below it.
juce::PopupMenu::Options QVComboBoxLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // Drawn inside the editor window rather than as a window of its own.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withParentComponent (box.getTopLevelComponent())
        .withMinimumWidth (box.getWidth())
        .withMinimumNumColumns (popupColumns)
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
}

void QVComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float)width, (float)height);
    g.setColour (juce::Colour (37, 37, 47));
    g.fillRoundedRectangle (area, 7.0f);
    g.setColour (juce::Colour (147, 149, 170).withAlpha (0.5f));
    g.drawRoundedRectangle (area, 7.0f, 0.25f);
}

void QVComboBoxLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool,
                                       const juce::String& text, const juce::String&, const juce::Drawable*,
                                       const juce::Colour*)
{
    const auto r = area.toFloat();

    if (isSeparator)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (r.withSizeKeepingCentre (r.getWidth() * 0.9f, 0.5f));
        return;
    }

    const auto h = r.getHeight();

    // A row with this text gets a thin rule near its bottom edge. It must be drawn before the clip
    // below, which ends at 88.5% of the row height and would cut off a line at 96% to 97%.
    if (text == "Empty")
    {
        const auto lineHeight = percentOf (h, 1.0f);
        g.setColour (juce::Colour (67, 65, 83));
        g.fillRect (r.getX(), r.getY() + percentOf (h, 97.0f) - lineHeight, r.getWidth(), lineHeight);
    }

    // Puts the clip region back on return, so that the next row isn't confined to this one's
    // shape.
    const juce::Graphics::ScopedSaveState saved (g);

    juce::Path shape;
    shape.addRoundedRectangle (r.reduced (percentOf (h, 11.5f)), 4.0f);
    g.reduceClipRegion (shape);

    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (55, 54, 69));
        g.fillPath (shape);
    }

    // Ticked rows differ by colour alone, and inactive ones fade to a third of their strength.
    g.setColour ((isTicked ? tickedTextColour : itemTextColour).withAlpha (isActive ? 1.0f : 0.33f));
    g.setFont (getPopupMenuFontWithHeight (percentOf (h, itemFontHeight)));

    const auto margin = juce::jmax (5.0f, r.getWidth() * 0.1f);
    g.drawFittedText (text, r.reduced (margin, 0.0f).toNearestInt(), juce::Justification::centred, 1);
}

void QVComboBoxLAF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName)
{
    const auto r = area.toFloat();
    g.setColour (headerColour);
    g.setFont (getPopupMenuFontWithHeight (percentOf (r.getHeight(), itemFontHeight)));
    g.drawFittedText (sectionName, area, juce::Justification::centred, 1);

    // Half a pixel thick, or less in a row that is lower than that, with 8% of the width free at
    // either side.
    const auto rule = juce::jmin (0.5f, r.getHeight());
    g.fillRect (r.getX() + r.getWidth() * 0.08f, r.getBottom() - rule, r.getWidth() * 0.84f, rule);
}

juce::Font QVComboBoxLAF::getPopupMenuFont()
{
    return QVFonts::getSemiBoldFont (menuFontHeight, 0.1f);
}

juce::Font QVComboBoxLAF::getPopupMenuFontWithHeight (float height)
{
    // Keeps the typeface of getPopupMenuFont() but not its height: a row of 45 at 23% gives 10.35,
    // times the user's scale.
    return getPopupMenuFont().withHeight (height * QVSettings::getInstance().getFontScale());
}

void QVComboBoxLAF::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    if (auto* image = QVImages::getDrawable (isScrollUpArrow ? "pointer_up_off" : "pointer_down_off"))
    {
        const auto h = (float)height;
        // The arrow is centred in the middle 30% of the scroll strip.
        image->drawWithin (g, { 0.0f, h * 0.35f, (float)width, h * 0.3f }, juce::RectanglePlacement::centred,
                           1.0f);
    }
}

void QVComboBoxLAF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                               int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Called first for the width, which stands unless measureItemWidth is set; the height is
    // replaced below in either case.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);

    // Separators get a full row: the thin line sits in the middle of it.
    idealHeight = itemHeight + (text == "Empty" ? 5 : 0);

    // Measured at menuFontHeight, not at the size the row is drawn in. The row height serves as
    // side padding: text 60 wide in a row of 45 gives 105.
    if (measureItemWidth)
        idealWidth = (int)std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + idealHeight;
}
