/*
 * Checks the information card, a panel with a title, a row of link buttons and the credits, at the
 * size it has in a 1024 x 768 window. The fixture replaces the page opener of the links with a
 * recorder and counts clicks on the card itself, so a simulated click shows which of the two took
 * it. Mouse handlers are called directly and take effect at once, with no message loop. Looks are
 * checked by painting links into images, and wording by collecting the text the card draws.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/QVProcessor.h"
#include "editor/QVInfoPanel.h"
#include "resources/QVImages.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
// The card as the editor places it in a 1024 x 768 window, its links opening nothing for real.
struct InfoCard : ::testing::Test
{
    InfoCard()
    {
        card.setBounds (5, 77, 1014, 410);
        card.setVisible (true); // the editor shows it while the info overlay is open
        card.onClick = [this] { ++cardClicks; };

        // The recorder stands in for the real opener and keeps the address with its parameters, so
        // a test can compare it as plain text.
        for (int i = 0; i < QVInfoPanel::numLinks; ++i)
            card.getLink (i).openPage = [this] (const juce::URL& page) { opened.add (page.toString (true)); };
    }

    // A click where the mouse lands: on whatever component of the card is under the point.
    void clickAt (juce::Point<int> point)
    {
        // getComponentAt gives the deepest component at the point, or the card itself where no
        // link lies, so the click goes where a real one would.
        auto* target = card.getComponentAt (point);
        ASSERT_NE (target, nullptr);
        // The handlers expect positions relative to their own component, not to the card.
        const auto local = target->getLocalPoint (&card, point).toFloat();
        target->mouseDown (mouseEvent (*target, local));
        target->mouseUp (mouseEvent (*target, local));
    }

    // The largest alpha of the area: text in a colour at some opacity reaches that opacity somewhere.
    static int peakAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starting at zero makes an empty area count as fully transparent. The peak is what
        // matters, because glyph edges are only partly covered and would pull an average down.
        int peak = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                peak = juce::jmax (peak, (int)image.getPixelAt (x, y).getAlpha());
        return peak;
    }

    // Declared before the card, so it exists before the card is built and is still there when the
    // card is destroyed.
    QVProcessor processor; // the image store
    // A fixed year keeps the drawn notice independent of the clock.
    QVInfoPanel card{ 2031 };
    int cardClicks = 0;
    juce::StringArray opened;
};
} // namespace

TEST_F (InfoCard, SixEqualCellsWithTheFirstLinkNarrower)
{
    // W 1014: the links span 3 % of W to 97 %, from 27.5 % of H, 37.76 % of H high.
    const auto cellWidth = (1014.0f - 2.0f * 30.42f) / 6.0f;

    // A cell is (1014 - 60.84) / 6 = 158.86 wide, so the first centre is 30.42 + 79.43 = 109.85.
    // Vertically, 27.5 % of 410 is 112.75, rounded to 113, and 37.76 % is 154.8, rounded to 155.
    for (int i = 0; i < QVInfoPanel::numLinks; ++i)
    {
        SCOPED_TRACE (i);
        const auto bounds = card.getLink (i).getBounds();
        EXPECT_EQ (bounds.getY(), 113);
        EXPECT_EQ (bounds.getHeight(), 155);
        EXPECT_NEAR (bounds.toFloat().getCentreX(), 30.42f + cellWidth * ((float)i + 0.5f), 1.0f);
        // 158.86 less twice 20.28 is 118.3 for the first link; less twice 2.03 it is 154.8 for the
        // others.
        EXPECT_EQ (bounds.getWidth(), i == 0 ? 118 : 155) << "2 % of W off each side against 0.2 %";
    }
}

TEST_F (InfoCard, HoverSwapsTheIconAndHalvesTheCaption)
{
    auto& link = card.getLink (0);
    // At a height of 155 the icon runs from 29.7 to 94.0 and the caption starts at 123.0. Separate
    // bands let each be checked without pixels of the other.
    const auto icon = juce::Rectangle<int> (0, 30, link.getWidth(), 64);     // 19.15 % to 60.65 % of h
    const auto caption = juce::Rectangle<int> (0, 123, link.getWidth(), 31); // from 79.34 % of h

    // The button paints its current state, so each state is set just before its own image is
    // taken.
    link.setState (juce::Button::buttonNormal);
    const auto normal = paintToImage (link);
    link.setState (juce::Button::buttonOver);
    const auto hovered = paintToImage (link);
    link.setState (juce::Button::buttonDown);
    const auto pressed = paintToImage (link);

    const juce::Colour grey (147, 149, 170);
    // Both colours are looked for in both states, which shows that one icon replaces the other
    // instead of being drawn over it.
    EXPECT_TRUE (containsColour (normal, grey, icon));
    EXPECT_FALSE (containsColour (normal, juce::Colours::white, icon));
    EXPECT_TRUE (containsColour (hovered, juce::Colours::white, icon));
    EXPECT_FALSE (containsColour (hovered, grey, icon));

    EXPECT_EQ (peakAlpha (normal, caption), 255);
    // Half of 255 is 127.5; the tolerance takes up rounding in the blend.
    EXPECT_NEAR (peakAlpha (hovered, caption), 128, 2);
    EXPECT_TRUE (sameImage (hovered, pressed)) << "pressing shows nothing more";
}

TEST_F (InfoCard, AClickOnTheCardReachesItsOwnerAndAClickOnALinkDoesNot)
{
    for (int i = 0; i < QVInfoPanel::numLinks; ++i)
    {
        const auto centre = card.getLink (i).getBounds().getCentre();
        // If something lay over the link, the click would say nothing about it, so the test stops
        // here first.
        ASSERT_EQ (card.getComponentAt (centre), &card.getLink (i));
        clickAt (centre);
    }

    EXPECT_EQ (cardClicks, 0);
    EXPECT_TRUE (opened.isEmpty()) << "the links have no addresses";

    // The gap is about four pixels wide, 0.2 % of 1014 from each neighbour, so its middle near x =
    // 348 is a tight spot that still belongs to the card. The other two points lie above and below
    // the links, which span y = 113 to 268.
    const auto between = juce::Point<int> ((card.getLink (1).getRight() + card.getLink (2).getX()) / 2,
                                           card.getLink (1).getBounds().getCentreY());
    for (const auto point : { between, juce::Point<int> (500, 20), juce::Point<int> (500, 380) })
        clickAt (point);

    EXPECT_EQ (cardClicks, 3);
}

TEST_F (InfoCard, ALinkOpensOnlyAnAddress)
{
    struct Case
    {
        const char* address;
        juce::StringArray opened;
    } cases[] = {
        { "", {} },
        { "https://example.invalid/manual", { "https://example.invalid/manual" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        QVInfoPanel::QVHyperlinkButton link ("Manual", juce::URL (c.address), nullptr, nullptr);
        // The whole list of opened pages is compared, so a page opened twice fails just as a
        // missed one does.
        juce::StringArray pages;
        link.openPage = [&pages] (const juce::URL& page) { pages.add (page.toString (true)); };
        link.setBounds (0, 0, 100, 100);
        link.setVisible (true);

        // juce::Button declares its mouse handlers protected while juce::Component has them
        // public, so the calls go through the base class.
        juce::Component& target = link;
        target.mouseDown (mouseEvent (link, { 50.0f, 50.0f }));
        target.mouseUp (mouseEvent (link, { 50.0f, 50.0f }));
        EXPECT_EQ (pages, c.opened);
    }
}

TEST_F (InfoCard, EveryLinkHasItsCaptionAndDrawnIcons)
{
    const char* captions[] = { "Manual", "Videos", "Support", "Website", "Forum", "Join Us" };

    for (int i = 0; i < QVInfoPanel::numLinks; ++i)
    {
        // The static table and the card's buttons are both held against the same captions, so a
        // wrong order in either shows up.
        const auto& link = QVInfoPanel::links[(size_t)i];
        SCOPED_TRACE (link.caption);
        EXPECT_STREQ (link.caption, captions[i]);
        EXPECT_EQ (card.getLink (i).getText(), captions[i]);

        // A name missing from the image store gives an empty drawable.
        for (const auto* name : { link.icon, link.hoverIcon })
            EXPECT_FALSE (QVImages::getDrawable (name)->getDrawableBounds().isEmpty()) << name;
    }
}

TEST_F (InfoCard, TheTitleIsCentredAsAWhole)
{
    const auto name = card.getTitleNameArea();
    const auto version = card.getTitleVersionArea();

    EXPECT_FLOAT_EQ (version.getX(), name.getRight());
    // The space left of the name has to equal the space right of the version, within float
    // rounding.
    EXPECT_NEAR (name.getX(), 1014.0f - version.getRight(), 0.01f);
    EXPECT_GT (name.getWidth(), 0.0f);
    EXPECT_GT (version.getWidth(), name.getWidth()) << "\" VERSION 1.3.6\" is the longer part";

    // The collected text comes back without its spaces, so the expected strings here and in the
    // credits are joined up.
    const auto text = drawnText (card);
    EXPECT_TRUE (text.startsWith ("TessellonVERSION1.3.6"));
}

TEST_F (InfoCard, TheCreditsSayWhatTheProgramIsMadeOf)
{
    const auto text = drawnText (card);

    for (const auto* expected : { "Wanttolearn", "communityforum.", "reverbisTessellon'sown", "JUCE",
                                  "RubberBand", "Montserrat", "2031Corvantis" })
        EXPECT_TRUE (text.contains (expected)) << expected;

    EXPECT_TRUE (text.contains ("support,oryoucan"))
        << "the tabs before the line break draw nothing: " << text;
    // Made without a year, the panel takes the current one, unlike the fixture's card.
    EXPECT_TRUE (
        QVInfoPanel().getNoticeLine().contains (juce::String (juce::Time::getCurrentTime().getYear())));
}
