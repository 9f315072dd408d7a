/*
 * Draws an information card and places a row of link buttons on it. The constructor builds one
 * button per entry of the links table, and resized sets them out from left to right in that order.
 * paintButton draws the texts, logos and separators behind them. Positions and font sizes are
 * percentages of the component's width or height, so the card scales as a whole, and the
 * separators and the button cells are computed apart from each other but have to agree. The card
 * is a button itself, so a click beside the links counts as a click on the card.
 */
#include "editor/QVInfoPanel.h"

#include <cmath>

#include "core/QVManager.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "resources/QVWebPages.h"

using kiln::percentOf;

// A link without an address does nothing when clicked. Manual and Support are meant to share one address.
const std::array<QVInfoPanel::Link, QVInfoPanel::numLinks> QVInfoPanel::links{ {
    { "Manual", "info_manual", "info_manual_hover", QVWebPages::manual },
    { "Videos", "info_videos", "info_videos_hover", QVWebPages::videos },
    { "Support", "info_support", "info_support_hover", QVWebPages::support },
    { "Website", "info_website", "info_website_hover", QVWebPages::website },
    { "Forum", "info_forum", "info_forum_hover", QVWebPages::forum },
    { "Join Us", "info_email", "info_email_hover", QVWebPages::joinUs },
} };

const char* const QVInfoPanel::reverbCredit = "The reverb is Tessellon's own, written for this instrument";
const char* const QVInfoPanel::teamCredit =
    "Made by the Tessellon team with JUCE, the Rubber Band Library and the Montserrat typeface";

namespace
{
const juce::Colour grey (147, 149, 170);
const juce::Colour cardEdge (37, 37, 47);

// Pixel positions that are rounded rather than truncated: to the nearest integer, halves to even.
int roundToEven (float value)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4, where a plain cast would give 2
    // and 3.
    return (int)std::nearbyint (value);
}
} // namespace

//==============================================================================
QVInfoPanel::QVHyperlinkButton::QVHyperlinkButton (const juce::String& caption, const juce::URL& page,
                                                   juce::Drawable* icon, juce::Drawable* hoverIcon)
    : juce::Button ({}), text (caption), url (page), image (icon), hoverImage (hoverIcon)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QVInfoPanel::QVHyperlinkButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    // A missing icon is skipped and the caption is still drawn. In a button 200 pixels high, the
    // icon spans about y 38 to 121 and the caption about 159 to 199.
    if (auto* icon = highlighted ? hoverImage : image)
        icon->drawWithin (g, { 0.0f, percentOf (h, 19.15f), w, percentOf (h, 41.5f) },
                          juce::RectanglePlacement::centred, 1.0f);

    g.setFont (QVFonts::getSemiBoldFont (percentOf (h, 7.0f), 0.1f));
    g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.5f : 1.0f));
    g.drawText (
        text,
        juce::Rectangle<float> (0.0f, percentOf (h, 79.34f), w, juce::jmax (0.0f, percentOf (h, 20.0f))),
        juce::Justification::centred, true);
}

void QVInfoPanel::QVHyperlinkButton::clicked()
{
    // Both an address and a page opener are needed; if either is missing, the click has no effect.
    if (url.toString (true).isNotEmpty() && openPage)
        openPage (url);
}

//==============================================================================
QVInfoPanel::QVInfoPanel (int year) : juce::Button ({}), noticeYear (year)
{
    // The corners outside the rounded card are left unpainted, so the parent has to be drawn
    // behind them.
    setOpaque (false);

    for (size_t i = 0; i < links.size(); ++i)
    {
        const auto& link = links[i];
        // The button keeps bare pointers to the two drawables, so they have to outlive it.
        linkButtons[i] = std::make_unique<QVHyperlinkButton> (link.caption, juce::URL (link.address),
                                                              QVImages::getDrawable (link.icon),
                                                              QVImages::getDrawable (link.hoverIcon));
        addAndMakeVisible (*linkButtons[i]);
    }
}

QVInfoPanel::~QVInfoPanel()
{
    // The index is tested before it is lowered, so the loop runs from the last button down to 0
    // and ends without the unsigned value wrapping into a bad index.
    for (auto i = linkButtons.size(); i-- > 0;)
        linkButtons[i].reset();
}

juce::String QVInfoPanel::getNoticeLine() const
{
    // The sign is written as UTF-8 bytes and needs fromUTF8, because the plain char constructor of
    // juce::String expects ASCII.
    return juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (noticeYear) + " Corvantis";
}

juce::String QVInfoPanel::getHelpText()
{
    return juce::String (
               "Below you will find links to user manuals, video tutorials, guides, access to our support,") +
           "\t\t\t\t\t\t  \r\n" +
           "or you can connect with our team and other users to suggest new features on our community forum.";
}

juce::Font QVInfoPanel::getTextFont (float percentOfHeight) const
{
    return QVFonts::getSemiBoldFont (percentOf ((float)getHeight(), percentOfHeight), 0.1f);
}

// Measures name and version together, so that the pair is centred and not the name alone. With a
// card 1000 wide, a name of 120 and a version of 80, the start is (1000 - 200) / 2 = 400; the name
// takes 400 to 520 and the version 520 to 600. The font must be the one paintButton sets for the
// title, or the measured widths no longer fit the drawn text.
juce::Rectangle<float> QVInfoPanel::getTitleNameArea() const
{
    const auto font = getTextFont (2.5f);
    const auto nameWidth = font.getStringWidthFloat (productName);
    const auto versionWidth =
        font.getStringWidthFloat (juce::String (" VERSION ") + QVManager::productVersion);
    const auto h = (float)getHeight();
    const auto start = ((float)getWidth() - (nameWidth + versionWidth)) / 2.0f;
    return { start, percentOf (h, 4.46f), nameWidth, percentOf (h, 5.0f) };
}

juce::Rectangle<float> QVInfoPanel::getTitleVersionArea() const
{
    const auto name = getTitleNameArea();
    const auto versionWidth =
        getTextFont (2.5f).getStringWidthFloat (juce::String (" VERSION ") + QVManager::productVersion);
    // Starts exactly where the name ends; the gap seen between them is the leading space of the
    // version text, which is part of its measured width.
    return name.withX (name.getRight()).withWidth (versionWidth);
}

//==============================================================================
void QVInfoPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto side = percentOf (w, 3.0f);
    // The height leaves out twice 31.12%, but the top is at 27.5%, so the row sits a little above
    // the middle. On a card of 1000 by 800 it starts at x 30, y 220 and measures 940 by about 302,
    // which gives six cells of about 156.7 each.
    auto area = juce::Rectangle<float> (side, percentOf (h, 27.5f), juce::jmax (0.0f, w - 2.0f * side),
                                        juce::jmax (0.0f, h - 2.0f * percentOf (h, 31.12f)));
    const auto cellWidth = area.getWidth() / (float)numLinks;

    for (size_t i = 0; i < linkButtons.size(); ++i)
    {
        const auto cell = area.removeFromLeft (juce::jmin (cellWidth, area.getWidth()));

        // The first link sits narrower in its cell than the others.
        const auto bounds = cell.reduced (percentOf (w, i == 0 ? 2.0f : 0.2f), 0.0f);
        // At a card width of 1000 the first button loses 20 pixels on each side and becomes 117
        // wide, while the others lose 2 on each side and become 153. Position and size are rounded
        // separately.
        linkButtons[i]->setBounds (roundToEven (bounds.getX()), roundToEven (bounds.getY()),
                                   roundToEven (bounds.getWidth()), roundToEven (bounds.getHeight()));
    }
}

void QVInfoPanel::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = percentOf (w, 0.5f);

    {
        // Limits the rounded clip to this block; without it the outline and everything drawn later
        // would be clipped to the card as well.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path card;
        card.addRoundedRectangle (bounds, corner);
        g.reduceClipRegion (card);
        g.fillAll (juce::Colour (55, 54, 69));
    }

    g.setColour (cardEdge);
    g.drawRoundedRectangle (bounds, corner, 0.25f);

    // The name and the version read as one line centred on the card, each part in its own colour.
    g.setFont (getTextFont (2.5f));
    g.setColour (grey);
    g.drawText (productName, getTitleNameArea(), juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::white);
    g.drawText (juce::String (" VERSION ") + QVManager::productVersion, getTitleVersionArea(),
                juce::Justification::centredRight, true);

    const auto textFont = getTextFont (2.25f);
    g.setFont (textFont);
    g.drawText ("Want to learn how to make the most out of our software?",
                juce::Rectangle<float> (0.0f, percentOf (h, 10.6f), w, percentOf (h, 5.0f)),
                juce::Justification::centred, false);

    g.setColour (grey);
    // Takes top and height as percentages of the card's height and draws with whatever font and
    // colour are current, so both must be set before a call. The scale of 1.0 keeps the letters
    // from being squeezed: long text is wrapped, up to the given number of lines.
    const auto line = [&] (const juce::String& shown, float top, float height, int lines)
    {
        const juce::Rectangle<float> area (0.0f, percentOf (h, top), w, percentOf (h, height));
        g.drawFittedText (shown, { 0, roundToEven (area.getY()), getWidth(), roundToEven (area.getHeight()) },
                          juce::Justification::centred, lines, 1.0f);
    };

    line (getHelpText(), 13.7f, 10.0f, 2);
    line (reverbCredit, 71.13f, 5.0f, 2);

    // The drawable is looked up on each paint, and a missing logo just leaves its band empty.
    if (auto* logo = QVImages::getDrawable ("info_revurazo_logo"))
        logo->drawWithin (g, { 0.0f, percentOf (h, 76.79f), w, percentOf (h, 2.87f) },
                          juce::RectanglePlacement::centred, 1.0f);

    line (teamCredit, 84.1f, 5.0f, 2);
    line (getNoticeLine(), 86.8f, 5.0f, 2);

    if (auto* logo = QVImages::getDrawable ("info_corvantis_logo"))
        logo->drawWithin (g, { 0.0f, percentOf (h, 91.8f), w, percentOf (h, 5.0f) },
                          juce::RectanglePlacement::centred, 1.0f);

    g.setColour (cardEdge);
    const auto separatorHeight = juce::jmax (0.0f, percentOf (h, 39.13f));

    // Draws one separator fewer than there are links. At a width of 1000 they stand at 187, 343.5,
    // 500, 656.5 and 813, within half a pixel of the cell borders in resized (186.7, 343.3, 500,
    // 656.7 and 813.3). The two sets of percentages are independent, so a new number of links or
    // another side margin there needs new values here.
    for (int i = 0; i < numLinks - 1; ++i)
        g.fillRect (juce::Rectangle<float> (percentOf (w, 18.7f) + (float)i * percentOf (w, 15.65f),
                                            percentOf (h, 27.2f), 0.5f, separatorHeight));
}
