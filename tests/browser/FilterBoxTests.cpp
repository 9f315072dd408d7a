// The genre box: its chips follow the tags picked, keep their colours, and go one message after their
// close button is clicked.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "browser/QVFilterBox.h"
#include "browser/QVTagSelectorPanel.h"
#include "library/LibraryTestFixture.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
using Tags = QVLibraryManager::Tags;
using Chip = QVFilterBox::TagComponent;

// Puts a genre box on a library and checks that chips, colours and filter tags stay in step. Picks
// enter through tagsPicked or the shared picker, reach the library's filter at once and then show
// as chips. Closing a chip clears its tag immediately but removes the chip from the message loop,
// so tests look at the state both before and after pumpMessages. The picker is declared before the
// box because the box holds its address and must be destroyed first.
struct FilterBox : LibraryTest
{
    FilterBox()
    {
        // A height of 192 gives four bands of 48: the header and up to three chips.
        box.setBounds (0, 0, 200, 192);
        box.setVisible (true);
    }

    // tag:colour of each chip, in order.
    juce::String chips() const
    {
        juce::StringArray texts;
        for (const auto& chip : box.getChips())
            texts.add (juce::String (chip->tag) + ":" + juce::String (chip->colourIndex));
        return texts.joinIntoString (" ");
    }

    // Compares chips by identity, which the text of chips() cannot do: a chip rebuilt with the
    // same tag and colour would read the same there. The pointers own nothing and are only
    // compared.
    std::vector<const Chip*> chipPointers() const
    {
        std::vector<const Chip*> pointers;
        for (const auto& chip : box.getChips())
            pointers.push_back (chip.get());
        return pointers;
    }

    QVTagSelectorPanel selector;
    QVFilterBox box{ manager(), &selector };
};

TEST_F (FilterBox, ChipsFollowThePickedTagsAndKeepTheirColours)
{
    // One row of a running sequence. Each step starts from the chips and the next colour left by
    // the step before it, so the rows cannot be reordered or run alone.
    struct Step
    {
        Tags picked;
        const char* chips;
        int nextColour;
    };

    // Colours go 0, 1, 2, 3 and round, skipping those in use.
    const Step steps[] = {
        { { 1, 2, 3 }, "1:0 2:1 3:2", 3 },
        { { 1, 2, 3 }, "1:0 2:1 3:2", 3 },           // the same tags change nothing
        { { 1, 5, 3 }, "1:0 3:2 5:3", 0 },           // a replaced tag keeps the others and their colours
        { { 1, 0, 3 }, "1:0 3:2", 0 },               // a cleared slot
        { { 1, 12, 3 }, "1:0 3:2 12:1", 2 },         // colour 0 is taken: the first free one from there
        { { 128 + 4, 12, 3 }, "3:2 12:1 132:3", 0 }, // colour 2 taken as well
        { { 0, 0, 0 }, "", 0 },
    };

    // Chips that stay keep their order and new ones go to the end, whatever slot the tag is in:
    // replacing 2 by 5 in the middle gives 1, 3, 5. Tag 12 starts looking at colour 0, finds it
    // held by tag 1 and takes 1, which leaves 2 as next. Tag 132 then starts at 2, held by tag 3,
    // takes 3, and the next colour wraps to 0.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.chips);
        const auto before = chipPointers();
        box.tagsPicked (step.picked);
        EXPECT_EQ (chips(), step.chips);
        EXPECT_EQ (box.getNextColourIndex(), step.nextColour);
        EXPECT_EQ (library().getBrowsing().getPresetFilterTags(), step.picked);

        // The first step also picks 1, 2, 3 but starts with no chips, so the size test limits this
        // check to the repeated pick.
        if (step.picked == Tags{ 1, 2, 3 } && before.size() == 3)
            EXPECT_EQ (chipPointers(), before) << "no chip was made again";
    }
}

TEST_F (FilterBox, ChipsStackUnderTheHeaderAndShowTheirTagsName)
{
    box.tagsPicked ({ 128 + 5, 19, 0 });
    ASSERT_EQ (box.getChips().size(), 2u);
    // The chips start at 48 and 96, below the header's 48. The close button is a 48 square at the
    // chip's right end: 130 - 48 = 82.
    EXPECT_EQ (box.getChips()[0]->getBounds(), juce::Rectangle<int> (20, 48, 130, 48));
    EXPECT_EQ (box.getChips()[1]->getBounds(), juce::Rectangle<int> (20, 96, 130, 48));
    EXPECT_EQ (box.getChips()[0]->closeButton->getBounds(), juce::Rectangle<int> (82, 0, 48, 48));

    EXPECT_EQ (drawnText (*box.getChips()[0]).removeCharacters (" "), "Pads") << "a category byte";
    EXPECT_EQ (drawnText (*box.getChips()[1]).removeCharacters (" "), "Disco");

    // The palette's colour fills the chip.
    const auto image = paintToImage (*box.getChips()[1]);
    EXPECT_TRUE (pixelIs (image, 40, 8, juce::Colour (255, 182, 77)));
}

TEST_F (FilterBox, AChipsNameEndsBeforeItsCrossShortenedWithTwoDotsWhereItIsLonger)
{
    box.tagsPicked ({ 128 + 3, 128 + 5, 0 }); // "Guitar & Plucked", "Pads"
    ASSERT_EQ (box.getChips().size(), 2u);

    // The pair gives the chip's index and whether its name should fit whole: "Guitar & Plucked"
    // must be cut, "Pads" must not.
    for (const auto& [index, whole] : { std::pair{ 0, false }, std::pair{ 1, true } })
    {
        auto& chip = *box.getChips()[(size_t)index];
        // The limit is the cross as drawn, not the button's edge: the button's position in the
        // chip plus the offset of the image inside the button.
        const auto cross = (float)chip.closeButton->getX() + chip.closeButton->getImageBounds().getX();
        const auto drawn = drawnTextAndBounds (chip);
        const auto name = drawn.text.removeCharacters (" ");

        EXPECT_FALSE (drawn.bounds.isEmpty()) << index;
        EXPECT_LE (drawn.bounds.getRight(), cross) << index << ": " << name;
        EXPECT_GE (drawn.bounds.getX(), 0.0f) << index;

        if (whole)
            EXPECT_EQ (name, "Pads");
        else
            EXPECT_TRUE (name.startsWith ("Guitar") && name.endsWith ("..") && !name.endsWith ("..."))
                << name;
    }
}

TEST_F (FilterBox, ClosingAChipClearsItsTagAtOnceAndTheChipGoesOneMessageLater)
{
    // The empty middle slot makes no chip, so tags 7 and 9 become chips 0 and 1.
    library().setPresetFilterTags ({ 7, 0, 9 });
    QVFilterBox fromLibrary (manager(), &selector);
    EXPECT_EQ (juce::String (fromLibrary.getChips()[0]->tag) + juce::String (fromLibrary.getChips()[1]->tag),
               "79")
        << "a box made later shows the filter it finds";

    // The chips are 4, 6 and 8 with colours 0, 1 and 2. Closing 6 puts a zero in its slot without
    // moving 8 forward, and 8 keeps colour 2. Its chip does move up, from 48 + 2 * 48 = 144 to 96.
    box.tagsPicked ({ 4, 6, 8 });
    box.getChips()[1]->closeButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (library().getBrowsing().getPresetFilterTags(), (Tags{ 4, 0, 8 }));
    EXPECT_EQ (chips(), "4:0 8:2");
    EXPECT_EQ (box.getChips()[1]->getY(), 96) << "laid out again";

    // Straight from the handler: the filter changes now, the chip after the handler has returned.
    box.closeTag (8);
    EXPECT_EQ (library().getBrowsing().getPresetFilterTags(), (Tags{ 4, 0, 0 }));
    // The second chip must still exist here: its close button may be the caller, and deleting it
    // now would destroy the object whose handler is running.
    EXPECT_EQ (box.getChips().size(), 2u);
    pumpMessages();
    EXPECT_EQ (chips(), "4:0");
}

TEST_F (FilterBox, APostedRemovalOrAPickerAnswerAfterTheBoxWentDoesNothing)
{
    // Two things are left over when the box goes: the removal posted by closeTag (4), which has
    // not been pumped, and the callback the picker received when the click opened it. Both must
    // notice that the box is gone.
    auto gone = std::make_unique<QVFilterBox> (manager(), &selector);
    gone->tagsPicked ({ 4, 6, 0 });
    gone->closeTag (6);
    gone->triggerClick();
    pumpMessages();
    ASSERT_TRUE (selector.isVisible());
    gone->closeTag (4);
    gone.reset();
    pumpMessages();

    // The picker still holds the box's callback.
    selector.getGenreButton (10).mouseDown (mouseEvent (selector.getGenreButton (10), { 2.0f, 2.0f }));
    // Both tags were cleared while the box lived, so the filter is empty already. A callback still
    // acting for the box would put tag 10 into it.
    EXPECT_EQ (library().getBrowsing().getPresetFilterTags(), (Tags{ 0, 0, 0 }));
}

TEST_F (FilterBox, AClickOnTheBoxOrAChipsBodyOpensThePickerOnTheFilter)
{
    box.tagsPicked ({ 3, 128 + 1, 0 });
    auto& chip = *box.getChips()[0];

    // The chip lets a click on its body through to the box; its close button keeps its own.
    const auto body = chip.getBounds().getTopLeft() + juce::Point<int> (10, 20);
    EXPECT_EQ (box.getComponentAt (body), &box);
    const auto close = chip.getBounds().getTopLeft() + chip.closeButton->getBounds().getCentre();
    EXPECT_EQ (box.getComponentAt (close), chip.closeButton.get());

    box.triggerClick();
    pumpMessages();
    EXPECT_TRUE (selector.isVisible());
    EXPECT_FALSE (selector.isSingleTagMode());
    EXPECT_EQ (selector.getTags(), (Tags{ 3, 128 + 1, 0 }));

    // Each pick reaches the filter at once.
    auto& pads = selector.getCategoryButton (5);
    // Category 5 is stored as the byte 128 + 5 = 133 and lands in the third slot, the one still
    // empty. Its chip takes colour 2, as 0 and 1 are in use.
    pads.mouseDown (mouseEvent (pads, { 2.0f, 2.0f }));
    EXPECT_EQ (library().getBrowsing().getPresetFilterTags(), (Tags{ 3, 128 + 1, 128 + 5 }));
    EXPECT_EQ (chips(), "3:0 129:1 133:2");
}

TEST_F (FilterBox, TheHeaderReadsGenre)
{
    EXPECT_EQ (drawnText (box), "Genre");

    // A box may be made without a picker; a click on it must then do nothing, and the fixture's
    // picker stays hidden.
    QVFilterBox withoutPicker (manager(), nullptr);
    withoutPicker.triggerClick();
    pumpMessages();
    EXPECT_FALSE (selector.isVisible());
}
} // namespace
