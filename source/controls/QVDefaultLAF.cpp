/*
 * Sets the editor's general colours once, in the constructor, and paints the standard widgets to
 * match: scroll bars, text buttons, text editors, menu rows, the corner resizer, title bars,
 * tooltips and call-out boxes. The painters keep no state; they work from the size and state that
 * the framework passes in. Two pairs must stay in step: the menu row size with the row painter,
 * and the tooltip bounds with the tooltip painter, which share layoutTooltip() for that reason.
 */
#include "controls/QVDefaultLAF.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

namespace
{
// The shared grey for text at rest: buttons that are off, inactive menu rows and inactive window
// titles. Call-out boxes use it for their outline.
const juce::Colour dimText (81, 94, 111);

juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, QVFonts::getSemiBoldFont (14.0f, 0.1f), colour);

    juce::TextLayout layout;
    // Wraps at 400 pixels at most and evens out the line lengths, so a long tip doesn't end in a
    // single short word. The colour has no effect on the size.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}
} // namespace

QVDefaultLAF::QVDefaultLAF()
{
    auto scheme = getCurrentColourScheme();
    scheme.setUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground, juce::Colour (28, 28, 35));
    setColourScheme (scheme);

    // A new colour scheme resets every colour, the base's transparent menu and box backgrounds too.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);

    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (37, 37, 47));
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (76, 76, 76));
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (37, 37, 47));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
}

void QVDefaultLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool,
                                  int thumbStart, int thumbSize, bool, bool)
{
    // The thumb always runs along the vertical axis, in the right quarter of the bar.
    const auto bounds = bar.getLocalBounds();
    // For a bar 12 wide, q is 9: the track starts there, is 3 wide and has corners of 1.5, which
    // rounds its ends fully.
    const auto q = bounds.proportionOfWidth (0.75f);
    const juce::Rectangle<float> track ((float)(bounds.getX() + q), (float)bounds.getY(),
                                        (float)juce::jmax (0, bounds.getWidth() - q),
                                        (float)bounds.getHeight());
    const auto corner = percentOf (track.getWidth(), 50.0f);

    g.setColour (juce::Colour (37, 37, 47));
    g.fillRoundedRectangle (track, corner);

    g.setColour (juce::Colours::white);
    // The thumb reuses the track's x and width, and thumbStart, measured along the bar, becomes
    // its y. A negative size is drawn as 0.
    g.fillRoundedRectangle (track.withY ((float)thumbStart).withHeight ((float)juce::jmax (0, thumbSize)),
                            corner);
}

juce::Font QVDefaultLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 30 high gets text 10.5 high. drawButtonText() asks here too, so the drawn font is
    // the one that the framework measures with.
    return QVFonts::getSemiBoldFont (percentOf ((float)buttonHeight, 35.0f), 0.1f);
}

void QVDefaultLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour ((button.getToggleState() || down) ? juce::Colours::white : dimText);
    // Text that is too wide is squeezed to no less than 80% of its width before it is cut short.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 0.8f);
}

void QVDefaultLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                             juce::TextEditor& editor)
{
    // Looked up through the editor, so a colour set on a single editor wins over the one from the
    // constructor.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void QVDefaultLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool isTicked, bool,
                                      const juce::String& text, const juce::String&, const juce::Drawable*,
                                      const juce::Colour*)
{
    const auto r = area.toFloat();
    const auto w = r.getWidth();
    const auto h = r.getHeight();

    if (isSeparator)
    {
        g.setColour (juce::Colours::white);
        // Centred by hand: in a row 200 wide the line runs from 10 to 190, half a pixel thick.
        g.fillRect (r.getX() + (w - 0.9f * w) / 2.0f, r.getY() + (h - 0.5f) / 2.0f, 0.9f * w, 0.5f);
        return;
    }

    const juce::Graphics::ScopedSaveState saved (g);

    juce::Path shape;
    // Both insets come from the row's width, not its height: 200 wide gives 4.4 at the sides and
    // 2.4 above and below. A wide, low row therefore loses more of its height.
    shape.addRoundedRectangle (r.reduced (percentOf (w, 2.2f), percentOf (w, 1.2f)), 4.0f);
    g.reduceClipRegion (shape);

    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (55, 54, 69));
        g.fillPath (shape);
    }

    // A tenth of the width stays free on each side, and at least 5 pixels in a narrow menu.
    const auto margin = juce::jmax (5.0f, percentOf (w, 10.0f));
    const auto textArea = r.reduced (margin, 0.0f).toNearestInt();

    // Ticked items show only in white: no tick mark, shortcut, icon or sub-menu arrow is drawn.
    g.setColour ((isActive || isTicked) ? juce::Colours::white : dimText);
    // Half the row height, so 12.5 in the standard row of 25, before the user's font scale.
    g.setFont (getPopupMenuFontWithHeight (percentOf (h, 50.0f)));
    g.drawFittedText (text.toUpperCase(), textArea, juce::Justification::centred, 1);
}

void QVDefaultLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int, int& idealWidth,
                                              int& idealHeight)
{
    // The height is fixed, for separators too. The width is that of the text as given, in the
    // unscaled menu font, plus 25 for the margins: 60.3 becomes 61 + 25 = 86.
    idealHeight = 25;
    idealWidth = 25 + (int)std::ceil (getPopupMenuFont().getStringWidthFloat (text));
}

void QVDefaultLAF::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const auto d = kiln::truncatedPercentOf ((float)h, 13.0f);
    // Trims the ends of the lines: at 16 x 16, d is 2 and a square of 12 x 12 remains.
    g.reduceClipRegion (d, d, juce::jmax (0, w - 2 * d), juce::jmax (0, h - 2 * d));
    g.setColour (juce::Colour (156, 169, 177));

    const auto fw = (float)w;
    const auto fh = (float)h;
    // Draws four parallel diagonals, for e = 0, 0.3, 0.6 and 0.9. The first runs from corner to
    // corner, and the others get shorter towards the bottom right.
    for (float e = 0.0f; e < 1.0f; e += 0.3f)
        g.drawLine (fw * e, fh + 0.1f, fw + 0.1f, fh * e, 1.0f);
}

void QVDefaultLAF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                               int titleSpaceX, int titleSpaceW, const juce::Image*,
                                               bool drawTitleTextOnLeft)
{
    // A title bar with no width or height has nothing to paint.
    if (w * h == 0)
        return;

    g.fillAll (juce::Colour (28, 28, 35));

    const auto font = QVFonts::getSemiBoldFont (0.6f * (float)h, 0.1f);
    g.setFont (font);

    // Capped to the title space, so that a long name is drawn with an ellipsis and doesn't run
    // under the buttons.
    const auto textW = juce::jmin ((int)std::ceil (font.getStringWidthFloat (window.getName())), titleSpaceW);
    // Centres the name in the whole window, then keeps it within the title space. With w = 300, a
    // space from 10 to 210 and text 160 wide, the centred start of 70 would end at 230, so it
    // moves back to 50.
    auto left = (drawTitleTextOnLeft || titleSpaceX >= (w - textW) / 2) ? titleSpaceX : (w - textW) / 2;
    if (left + textW > titleSpaceX + titleSpaceW)
        left = titleSpaceX + titleSpaceW - textW;

    g.setColour (window.isActiveWindow() ? juce::Colours::white : dimText);
    g.drawText (window.getName(), left, juce::roundToInt (0.1f * (float)h), textW, h,
                juce::Justification::centredLeft, true);
}

juce::Rectangle<int> QVDefaultLAF::getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                                     juce::Rectangle<int> parentArea)
{
    // Black is arbitrary here, as only the size is used.
    const auto layout = layoutTooltip (text, juce::Colours::black);
    const auto w = (int)(layout.getWidth() + 14.0f);
    const auto h = (int)(layout.getHeight() + 6.0f);

    // The tip opens towards the roomier side of the pointer. In an area 800 x 600 at the origin, a
    // tip 100 wide for a pointer at (700, 100) goes to x = 588, left of it, and y = 106, below it.
    // The last step pushes a tip that still sticks out back into the area.
    const auto x = pointer.x > parentArea.getCentreX() ? pointer.x - w - 12 : pointer.x + 24;
    const auto y = pointer.y > parentArea.getCentreY() ? pointer.y - h - 6 : pointer.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void QVDefaultLAF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto corner = percentOf ((float)height, 10.0f);

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, corner);
    // Half a pixel in, so that the one-pixel border lies wholly within the component.
    g.drawRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (0, width - 1), (float)juce::jmax (0, height - 1),
                            corner, 1.0f);

    // Laid out afresh from the same text, which gives the same lines that getTooltipBounds()
    // measured.
    layoutTooltip (text, juce::Colours::white).draw (g, { 0.0f, 0.0f, (float)width, (float)height });
}

void QVDefaultLAF::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path,
                                             juce::Image&)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // Confines the fill to the bubble and its arrow. It also halves the stroke below, which is
    // centred on the path, so just its inner half shows.
    g.reduceClipRegion (path);
    g.fillAll (juce::Colour (28, 28, 35));
    g.setColour (dimText);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
