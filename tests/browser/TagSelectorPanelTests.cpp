/*
 * Drives the tag selector through its two modes and records what it reports. The filter mode holds
 * up to three tags and reports the whole set on each press, while the slot mode holds one tag,
 * reports it on release and closes. Tests open the panel with one of the two helpers, send mouse
 * events to the button of a tag byte and compare the reports with the buttons that are lit. Each
 * mode has its own list of reports, so a call to the wrong callback shows up.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "browser/QVTagSelectorPanel.h"
#include "core/QVProcessor.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
using Tags = QVTagSelectorPanel::Tags;

// Genres have bytes below 128. Categories start at 128, so their table index is the byte minus
// 128.
constexpr std::uint8_t afro = 1, funk = 30, house = 38, jazz = 42, world = 67, bass = 128, loops = 141;

// The panel over an editor of 1024 x 768, recording what it reports.
struct TagSelector : ::testing::Test
{
    TagSelector()
    {
        host.setSize (1024, 768);
        // Added without being shown, so a test that finds the panel visible knows that opening it
        // did that.
        host.addChildComponent (panel);
        panel.setBounds (host.getLocalBounds());
    }

    void openForFilter (const Tags& tags)
    {
        panel.showForTags (tags, [this] (const Tags& changed) { reports.push_back (changed); });
    }

    void openForSlot (std::uint8_t tag)
    {
        panel.showForTag (tag, [this] (std::uint8_t picked) { picks.push_back (picked); });
    }

    juce::Component& buttonOf (std::uint8_t tag)
    {
        auto* button = panel.getButtonForTag (tag);
        EXPECT_NE (button, nullptr) << (int)tag;
        return *button;
    }

    // Only the press, so that a test can look at the state before the release.
    void press (std::uint8_t tag)
    {
        auto& button = buttonOf (tag);
        button.mouseDown (mouseEvent (button, { 5.0f, 5.0f }));
    }

    // Released at a point of the panel, wherever the press began.
    void release (std::uint8_t tag, juce::Point<float> where = { 5.0f, 5.0f })
    {
        auto& button = buttonOf (tag);
        button.mouseUp (mouseEvent (button, where, noButton, { 5.0f, 5.0f }));
    }

    // The tag bytes whose buttons are on.
    std::vector<int> shownTags() const
    {
        // Walks the whole byte range, skipping bytes without a button, so the result is in
        // ascending order whatever the order of the slots.
        std::vector<int> on;
        for (int tag = 0; tag < 256; ++tag)
            if (auto* button = panel.getButtonForTag ((std::uint8_t)tag);
                button != nullptr && button->getToggleState())
                on.push_back (tag);
        return on;
    }

    // Declared ahead of the panel, so the images exist before the panel is built and until it is
    // gone.
    QVProcessor processor; // the image store
    juce::Component host;
    QVTagSelectorPanel panel;
    std::vector<Tags> reports;
    std::vector<std::uint8_t> picks;
};
} // namespace

// The steps form one sequence: each starts from the tags the step before it left, so moving a row
// changes what the later rows expect.
TEST_F (TagSelector, UpToThreeTagsEachChangeReportedAtOnce)
{
    openForFilter ({ jazz, 0, 0 });
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (shownTags(), std::vector<int> ({ jazz }));

    struct Step
    {
        std::uint8_t pressed;
        Tags expected;
    } steps[] = {
        { house, { jazz, house, 0 } },     { jazz, { 0, house, 0 } }, // a selected tag frees its slot
        { funk, { funk, house, 0 } },                                 // the first free slot takes the next
        { bass, { funk, house, bass } },                              // categories share the slots
        { world, { world, house, bass } },                            // all taken: slot 0 is replaced,
        { afro, { world, afro, bass } },                              // then slot 1,
        { loops, { world, afro, loops } },                            // then slot 2
        { afro, { world, 0, loops } }, // and a selected tag still frees its slot
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE ((int)step.pressed);
        // Cleared before each step, so the comparison below also proves that press and release
        // together report exactly once.
        reports.clear();
        press (step.pressed);
        release (step.pressed);
        EXPECT_EQ (panel.getTags(), step.expected);
        EXPECT_EQ (reports, std::vector<Tags> ({ step.expected }));

        // Slots keep the order of picking, but shownTags() counts upwards. For { world, house,
        // bass }, which is 67, 38, 128, the lit list is 38, 67, 128.
        std::vector<int> expectedOn;
        for (const auto tag : step.expected)
            if (tag != 0)
                expectedOn.push_back (tag);
        std::sort (expectedOn.begin(), expectedOn.end());
        EXPECT_EQ (shownTags(), expectedOn);
    }

    EXPECT_TRUE (panel.isVisible()) << "stays open until a click outside the buttons";
    EXPECT_TRUE (picks.empty());
}

// With all slots taken, bass goes to slot 0 and loops to slot 1. Had the position survived the
// second opening, bass would land in slot 2 instead of slot 0.
TEST_F (TagSelector, TheSlotToReplaceStartsAtTheFirstOnEveryOpening)
{
    openForFilter ({ jazz, house, funk });
    press (bass);
    press (loops);
    EXPECT_EQ (panel.getTags(), (Tags{ bass, loops, funk }));

    openForFilter ({ jazz, house, funk });
    press (bass);
    EXPECT_EQ (panel.getTags(), (Tags{ bass, house, funk }));
}

TEST_F (TagSelector, BytesWithoutAButtonSwitchNothing)
{
    // 100 and 200 have no button but still occupy their slots. House therefore replaces slot 0
    // instead of finding a free one, and 200 stays as it was.
    openForFilter ({ 100, 200, jazz });
    EXPECT_EQ (shownTags(), std::vector<int> ({ jazz }));

    press (house);
    EXPECT_EQ (panel.getTags(), (Tags{ house, 200, jazz }));
    EXPECT_EQ (shownTags(), std::vector<int> ({ house, jazz }));

    // These include both ends of the gap between genres and categories, and both ends of the range
    // above the categories.
    for (const std::uint8_t tag : { 68, 100, 127, 142, 200, 255 })
    {
        EXPECT_EQ (panel.getButtonForTag (tag), nullptr) << (int)tag;
        openForSlot (tag);
        // An unknown byte does not fall back to the dash, which stands for 0 alone.
        EXPECT_TRUE (shownTags().empty()) << (int)tag;
    }
}

TEST_F (TagSelector, TheFilterModeOffersNoDashAndStartsWithTheFirstGenre)
{
    openForFilter ({ 0, 0, 0 });
    EXPECT_FALSE (panel.getGenreButton (0).isVisible());
    EXPECT_TRUE (shownTags().empty()) << "free slots light nothing";
    // Without the dash the first genre takes the first cell. The slot mode shows the dash there,
    // and the genres move on by one cell.
    const auto firstCell = panel.getGenreButton (afro).getBounds();

    openForSlot (0);
    EXPECT_TRUE (panel.getGenreButton (0).isVisible());
    EXPECT_EQ (panel.getGenreButton (0).getBounds(), firstCell);
    EXPECT_EQ (panel.getGenreButton (afro).getBounds(), firstCell.translated (firstCell.getWidth(), 0));
    // A 0 lights the dash here, whereas in the filter mode it is a free slot that lights nothing.
    EXPECT_EQ (shownTags(), std::vector<int> ({ 0 }));

    for (int i = 0; i < QVTagSelectorPanel::numCategories; ++i)
        EXPECT_TRUE (panel.getCategoryButton (i).isVisible());
}

// A press moves the light at once, but the report and the closing wait for the release.
TEST_F (TagSelector, OneTagIsReportedOnceOnReleaseAndClosesThePanel)
{
    struct Case
    {
        const char* name;
        std::uint8_t start;
        std::uint8_t pressed;
        // Relative to the pressed button. The release counts even far outside it, so no point of
        // the panel cancels a press.
        juce::Point<float> releasedAt;
    } cases[] = {
        { "a genre", jazz, house, { 5.0f, 5.0f } },
        { "a category", 0, bass, { 5.0f, 5.0f } },
        { "released far from the button", jazz, funk, { -300.0f, 400.0f } },
        { "none", jazz, 0, { 5.0f, 5.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        picks.clear();
        openForSlot (c.start);
        EXPECT_TRUE (panel.isSingleTagMode());

        press (c.pressed);
        EXPECT_TRUE (picks.empty()) << "nothing before the release";
        EXPECT_EQ (shownTags(), std::vector<int> ({ c.pressed }));

        release (c.pressed, c.releasedAt);
        EXPECT_EQ (picks, std::vector<std::uint8_t> ({ c.pressed }));
        EXPECT_FALSE (panel.isVisible());
    }

    EXPECT_TRUE (reports.empty());
}

// The filter leaves jazz, house and funk lit. Opening for a slot must put out all but its own tag,
// and going back must do the same.
TEST_F (TagSelector, NoMarkOfTheFilterModeSurvivesIntoTheSlotMode)
{
    openForFilter ({ jazz, 0, 0 });
    press (house);
    press (funk);

    openForSlot (house);
    EXPECT_EQ (shownTags(), std::vector<int> ({ house }));

    openForFilter ({ 0, jazz, 0 });
    EXPECT_EQ (shownTags(), std::vector<int> ({ jazz }));
}

TEST_F (TagSelector, AClickOutsideTheButtonsClosesWithoutAReport)
{
    for (const auto singleTag : { false, true })
    {
        SCOPED_TRACE (singleTag ? "one tag" : "up to three");
        // This first opening is there for the layout, since the points below are computed from the
        // box and the genre area.
        if (singleTag)
            openForSlot (jazz);
        else
            openForFilter ({ jazz, 0, 0 });

        const auto box = panel.getBox();
        // One point lies outside the box, two in its title strip and one in the gap between genres
        // and categories. With the sizes checked below, the last is (101, 581), between 576 and
        // 617.
        for (const auto point : { juce::Point<int> (10, 10), box.getTopLeft() + juce::Point<int> (20, 10),
                                  box.getTopRight() + juce::Point<int> (-10, 10),
                                  panel.getGenreArea().getBottomLeft() + juce::Point<int> (5, 5) })
        {
            // Opened again for every point, because each click closes the panel.
            if (singleTag)
                openForSlot (jazz);
            else
                openForFilter ({ jazz, 0, 0 });

            // Makes sure that the point hits the panel itself and not a button, which would make
            // the click a choice.
            ASSERT_EQ (panel.getComponentAt (point), &panel) << point.toString();
            juce::Component& target = panel;
            target.mouseDown (mouseEvent (panel, point.toFloat()));
            target.mouseUp (mouseEvent (panel, point.toFloat()));
            EXPECT_FALSE (panel.isVisible()) << point.toString();
        }
    }

    EXPECT_TRUE (reports.empty());
    EXPECT_TRUE (picks.empty());
}

TEST_F (TagSelector, LaysOutItsGridsInAnEditorOf1024By768)
{
    openForFilter ({ 0, 0, 0 });

    // The numbers fit together. Seven columns of 117 plus 6 on each side make 831, ten rows of 41
    // plus 4 above and below make 418, and two category rows make 90.
    EXPECT_EQ (panel.getUnit(), 41);
    EXPECT_EQ (panel.getBox(), juce::Rectangle<int> (92, 117, 839, 594));
    EXPECT_EQ (panel.getGenreArea(), juce::Rectangle<int> (96, 158, 831, 418));
    EXPECT_EQ (panel.getCategoryArea(), juce::Rectangle<int> (96, 617, 831, 90));

    struct Case
    {
        juce::Component* button;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { &panel.getGenreButton (1), { 102, 162, 117, 41 } },
        { &panel.getGenreButton (8), { 102, 162 + 41, 117, 41 } },
        { &panel.getGenreButton (world), { 102 + 117 * 3, 162 + 41 * 9, 117, 41 } },
        { &panel.getCategoryButton (0), { 102, 621, 117, 41 } },
        { &panel.getCategoryButton (6), { 102 + 117 * 6, 621, 117, 41 } },
        { &panel.getCategoryButton (13), { 102 + 117 * 6, 621 + 41, 117, 41 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.button->getBounds(), c.bounds) << c.button->getName();

    // The dash takes a cell, so 67 = 9 * 7 + 4 puts world one column further right in the same
    // row.
    openForSlot (0);
    EXPECT_EQ (panel.getGenreButton (world).getBounds(),
               juce::Rectangle<int> (102 + 117 * 4, 162 + 41 * 9, 117, 41));
}

TEST_F (TagSelector, TheTitleNamesTheMode)
{
    // The expected text has no spaces because drawnText() is compared as it comes.
    openForFilter ({ 0, 0, 0 });
    EXPECT_TRUE (drawnText (panel).contains ("Selectupto3tags"));
    EXPECT_TRUE (drawnText (panel).contains ("Category"));

    openForSlot (0);
    EXPECT_TRUE (drawnText (panel).startsWith ("Genre"));
}

// The position in a table is the byte kept in presets, so sorting the labels would change the
// meaning of stored tags. Dubstep at 18 stands before Disco at 19 and must stay there.
TEST (TagSelectorTables, LabelsKeepTheOrderOfTheStoredBytes)
{
    const auto& genres = QVTagSelectorPanel::genreLabels;
    const auto& categories = QVTagSelectorPanel::categoryLabels;

    EXPECT_STREQ (genres[0], "-");
    EXPECT_STREQ (genres[afro], "Afro");
    EXPECT_STREQ (genres[18], "Dubstep");
    EXPECT_STREQ (genres[19], "Disco");
    EXPECT_STREQ (genres[funk], "Funk");
    EXPECT_STREQ (genres[house], "House");
    EXPECT_STREQ (genres[jazz], "Jazz");
    EXPECT_STREQ (genres[world], "World");
    EXPECT_STREQ (categories[bass - 128], "Bass");
    EXPECT_STREQ (categories[loops - 128], "Loops");
}
