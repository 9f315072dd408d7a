// The boxes of the map: what a press selects, what each part of a box drags, and the undo steps a
// gesture records.

#include <gtest/gtest.h>

#include "soundeditor/MappingsEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
using MappedSoundBox = MappingsEditorTest;
using Zone = QVSoundMappedComponent::HitZone;
} // namespace

// The zones are tested in the box's own coordinates, with points on both sides of each border.
TEST_F (MappedSoundBox, EdgesTakeATenthOfEachSideAndTheSidesWinAtTheCorners)
{
    auto& b = box (addSound (60, 64, 70, 127)); // 40 x 101 pixels: edges of 4 and 10.1
    // The points below are worked out for exactly this size, so another size has to stop the test
    // here.
    ASSERT_EQ (b.getWidth(), 40);
    ASSERT_EQ (b.getHeight(), 101);

    struct Case
    {
        float x, y;
        Zone zone;
    };

    // The left edge ends before 4.0 and the right one starts at 40 - 4 = 36.0. The top edge
    // reaches 10.1, and the bottom one starts at 101 - 10.1 = 90.9, so 90.8 is still body. The
    // point (1, 1) lies in both the left and the top edge and counts as left. A position equal to
    // the width or height is already outside.
    for (const auto& c : { Case{ 0.0f, 50.0f, Zone::leftEdge }, Case{ 3.9f, 50.0f, Zone::leftEdge },
                           Case{ 4.0f, 50.0f, Zone::body }, Case{ 36.0f, 50.0f, Zone::rightEdge },
                           Case{ 35.9f, 50.0f, Zone::body }, Case{ 20.0f, 0.0f, Zone::topEdge },
                           Case{ 20.0f, 10.0f, Zone::topEdge }, Case{ 20.0f, 10.2f, Zone::body },
                           Case{ 20.0f, 91.0f, Zone::bottomEdge }, Case{ 20.0f, 90.8f, Zone::body },
                           Case{ 1.0f, 1.0f, Zone::leftEdge }, Case{ 39.0f, 1.0f, Zone::rightEdge },
                           Case{ 1.0f, 100.0f, Zone::leftEdge }, Case{ 39.0f, 100.0f, Zone::rightEdge },
                           Case{ 40.0f, 50.0f, Zone::none }, Case{ -0.1f, 50.0f, Zone::none },
                           Case{ 20.0f, 101.0f, Zone::none } })
        EXPECT_EQ (b.getHitZone ({ c.x, c.y }), c.zone) << c.x << ", " << c.y;
}

TEST_F (MappedSoundBox, APressSelectsItsSoundAndShiftAddsIt)
{
    auto* first = addSound (60, 64);
    auto* second = addSound (70, 74);

    click (box (first), at (62, 60));
    EXPECT_TRUE (operations().isSelected (first));
    EXPECT_FALSE (operations().isSelected (second));

    // Shift keeps the first sound selected, where a plain press would have replaced it.
    click (box (second), at (72, 60), leftButton.withFlags (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (operations().getNumSelected(), 2);

    // A right press selects too, before the menu opens.
    operations().clearSelection();
    // The button is still down during the checks, which shows that the press selects and not the
    // release.
    press (box (second), at (72, 60), rightButton);
    EXPECT_TRUE (operations().isSelected (second));
    EXPECT_EQ (operations().getNumSelected(), 1);
    release (at (72, 60));
}

TEST_F (MappedSoundBox, SideEdgesDragTheKeysOfSoundsThatShareThem)
{
    struct Case
    {
        const char* name;
        int secondLow, secondHigh;
        bool edited;
    };

    for (const auto& c : { Case{ "shared range", 60, 64, true }, Case{ "different ranges", 64, 68, false } })
    {
        layer().removeSounds ([] (const QVSamplerSound&) { return true; });
        // Removing sounds directly does not go through the fixture, so the change is announced by
        // hand for the boxes to follow.
        layer().getListeners().call (&QVLayer::Listener::layerSoundsChanged);
        auto* a = addSound (60, 64);
        auto* b = addSound (c.secondLow, c.secondHigh);
        operations().selectOnly (a);
        operations().addToSelection (b);

        // The left edge of the first box to key 57, then its right edge to key 66.
        press (box (a), at (60, 60) + juce::Point<float> (-4.5f, 0.0f));
        dragTo (at (57, 60));
        release (at (57, 60));
        // The box is looked up again because the first drag may have moved its edges; one pixel
        // inside the right side is well within the edge zone.
        press (box (a), { (float)box (a).getRight() - 1.0f, (float)editor.getYForVelocity (60) });
        dragTo (at (66, 60));
        release (at (66, 60));

        if (c.edited)
        {
            // The left end takes the key under the pointer, 57, while the right end is stored one
            // above it: key 66 gives 67. The second sound follows although only the first one's
            // box was dragged.
            EXPECT_EQ (a->getSoundRange(), std::make_pair (57, 67)) << c.name;
            EXPECT_EQ (b->getSoundRange(), std::make_pair (57, 67)) << c.name;
        }
        else
        {
            // With unequal ranges the drag is refused for the whole selection, so even the box
            // under the pointer keeps its keys.
            EXPECT_EQ (a->getSoundRange(), std::make_pair (60, 64)) << c.name;
            EXPECT_EQ (b->getSoundRange(), std::make_pair (c.secondLow, c.secondHigh)) << c.name;
        }
    }
}

TEST_F (MappedSoundBox, TheTopEdgeStopsWhereTheSoundStopsAcceptingIt)
{
    auto* sound = addSound (60, 64, 20, 40);
    auto& b = box (sound);
    // Half a pixel below the top and 20 pixels in from the left, so the press hits the top edge
    // and not a side.
    const auto top = juce::Point<float> ((float)b.getX() + 20.0f, (float)b.getY() + 0.5f);

    press (b, top);
    // Moves one velocity at a time, because each value is accepted or refused by itself. With the
    // lower end at 20, the value 30 is the last accepted, and 29 down to 15 change nothing. A
    // single jump to 15 would leave the end at 40.
    for (int velocity = 39; velocity >= 15; --velocity)
        dragTo ({ top.x, (float)editor.getYForVelocity (velocity) });
    release ({ top.x, (float)editor.getYForVelocity (15) });

    // The sound keeps its ends at least ten apart when one of them moves alone.
    EXPECT_EQ (sound->getMappedVelocityMax(), 30);
    EXPECT_EQ (sound->getMappedVelocityMin(), 20);

    // The bottom edge likewise, from below.
    auto& again = box (sound);
    const auto bottom = juce::Point<float> ((float)again.getX() + 20.0f, (float)again.getBottom() - 0.5f);
    press (again, bottom);
    dragTo ({ bottom.x, (float)editor.getYForVelocity (5) });
    // The upper end is now 30, so 25 would leave a gap of only five and is refused, while 5 was
    // taken just before.
    dragTo ({ bottom.x, (float)editor.getYForVelocity (25) });
    release ({ bottom.x, (float)editor.getYForVelocity (25) });
    EXPECT_EQ (sound->getMappedVelocityMin(), 5) << "the last accepted value stays";
}

TEST_F (MappedSoundBox, TheBodyMovesTheSelectionWithTheGrabbedPointUnderThePointer)
{
    auto* a = addSound (60, 64, 0, 60);
    auto* b = addSound (66, 68, 0, 60);
    operations().selectOnly (a);
    operations().addToSelection (b);

    // The pointer goes from key 61 to 64 and from velocity 30 to 50, so everything selected shifts
    // by 3 keys and 20 velocities: 60..64 becomes 63..67, and velocities 0..60 become 20..80. The
    // root moves along, and no range changes its size.
    press (box (a), at (61, 30));
    dragTo (at (64, 50));
    release (at (64, 50));

    EXPECT_EQ (a->getSoundRange(), std::make_pair (63, 67));
    EXPECT_EQ (b->getSoundRange(), std::make_pair (69, 71));
    EXPECT_EQ (a->getRootNote(), 63);
    EXPECT_EQ (a->getMappedVelocityMin(), 20);
    EXPECT_EQ (a->getMappedVelocityMax(), 80);
}

TEST_F (MappedSoundBox, ShiftDragsMoveNothing)
{
    auto* sound = addSound (60, 64);
    const auto shift = leftButton.withFlags (juce::ModifierKeys::shiftModifier);

    // The same gesture without shift would move the sound by nine keys, so an unchanged range
    // shows that shift alone prevents it.
    press (box (sound), at (61, 60), shift);
    dragTo (at (70, 90));
    release (at (70, 90));

    EXPECT_EQ (sound->getSoundRange(), std::make_pair (60, 64));
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
}

TEST_F (MappedSoundBox, ADragRecordsOneUndoStepOnceThePointerMovesMoreThanAPixel)
{
    auto* sound = addSound (60, 64, 0, 60);
    const auto start = at (61, 30);

    press (box (sound), start);
    // Both small moves are measured from the press and not added up; even 1.4 pixels downward does
    // not start the drag.
    dragTo (start + juce::Point<float> (1.0f, 0.0f));
    dragTo (start + juce::Point<float> (0.0f, 1.4f));
    release (start);
    EXPECT_EQ (undo().getNumUndoSteps(), 0u) << "within a pixel of the press";
    EXPECT_EQ (sound->getSoundRange(), std::make_pair (60, 64));

    press (box (sound), start);
    // Nine drag events follow, and all of them have to share one undo step. The sound ends 70 - 61
    // = 9 keys higher, at 69..73.
    for (int note = 62; note <= 70; ++note)
        dragTo (at (note, 30));
    release (at (70, 30));
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (sound->getSoundRange(), std::make_pair (69, 73));

    undo().undo();
    EXPECT_EQ (keyRanges(), (std::vector<std::pair<int, int>>{ { 60, 64 } }));
}

TEST_F (MappedSoundBox, ABoxDraggedPastTheKeysShownKeepsDraggingAsTheViewFollows)
{
    auto* sound = addSound (82, 85, 0, 60);
    // The address is kept to compare after the drag: the box receiving the mouse events must not
    // be replaced while the button is down.
    auto* dragged = &box (sound);

    press (*dragged, at (83, 30));
    dragTo (at (86, 30)); // the column of the top key, just past the keyboard's end

    // Grabbed at key 83 and dragged to 86, the sound moves by three keys, and its new upper end,
    // 88, widens the keys shown.
    EXPECT_EQ (sound->getSoundRange(), std::make_pair (85, 88));
    EXPECT_EQ (layer().getMappingRangeHigh(), 88);
    EXPECT_EQ (editor.findBox (sound), dragged) << "the box under the pointer outlives the rebuild it caused";

    dragTo (at (85, 30));
    release (at (85, 30));
    // The distance still counts from the press at key 83, not from the last event: 85 - 83 = 2, so
    // 82..85 becomes 84..87.
    EXPECT_EQ (sound->getSoundRange(), std::make_pair (84, 87));
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
}

TEST_F (MappedSoundBox, TheRightEdgeDraggedOntoTheTopKeyWidensTheKeysShown)
{
    auto* sound = addSound (80, 84);

    press (box (sound), { (float)box (sound).getRight() - 1.0f, 150.0f });
    dragTo (at (86, 60) + juce::Point<float> (2.0f, 0.0f));
    release (at (86, 60));

    // As with any right edge, the end is stored one above the key under the pointer, so key 86
    // gives 87.
    EXPECT_EQ (sound->getSoundRange(), std::make_pair (80, 87));
    EXPECT_EQ (layer().getMappingRangeHigh(), 88);
}

TEST_F (MappedSoundBox, ADoubleClickSpreadsTheSelectionOverTheKeyboardAsOneStep)
{
    auto* a = addSound (60, 64);
    auto* b = addSound (70, 72);
    operations().selectOnly (a);
    operations().addToSelection (b);

    auto& target = box (b);
    // The event is sent straight to the box, without the presses a real double click begins with,
    // so the single undo step comes from the double click alone.
    target.mouseDoubleClick (eventOn (target, at (71, 60), leftButton, at (71, 60), 2));

    EXPECT_EQ (a->getSoundRange(), std::make_pair (0, 127));
    EXPECT_EQ (b->getSoundRange(), std::make_pair (0, 127));
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);

    target.mouseDoubleClick (eventOn (target, at (71, 60), rightButton, at (71, 60), 2));
    EXPECT_EQ (undo().getNumUndoSteps(), 1u) << "not with the right button";
}

TEST_F (MappedSoundBox, TheRootShowsAsADotWithAPointerUnlessItIsTheTopKey)
{
    struct Case
    {
        int low, high, root;
        bool pointer;
    };

    // The top key is one below the range's second number. In 60..61 and 55..61 it is key 60, the
    // root itself, so no pointer is drawn; in 60..64 it is 63, which leaves room for one.
    for (const auto& c : { Case{ 60, 61, 60, false }, Case{ 60, 64, 60, true }, Case{ 55, 61, 60, false } })
    {
        layer().removeSounds ([] (const QVSamplerSound&) { return true; });
        auto* sound = addSound (c.low, c.high, 0, 127, 1, c.root);
        EXPECT_EQ (box (sound).showsRootPointer(), c.pointer) << c.low << ".." << c.high;

        // The dot: white, four pixels across, at the foot of the root's column.
        const auto image = paintToImage (editor);
        const auto column = editor.getKeyColumnBounds (c.root);
        // The dot's centre sits seven pixels above 99.5 percent of the box's height: in a box 200
        // pixels high that is 199 - 7 = 192. The searched square reaches two pixels to each side
        // of it.
        const auto footY = box (sound).getY() + (int)(box (sound).getHeight() * 0.995f) - 7;
        EXPECT_TRUE (containsColour (image, juce::Colours::white,
                                     { (int)column.getCentreX() - 2, footY - 2, 4, 4 }, 40))
            << c.low << ".." << c.high;
    }
}

TEST_F (MappedSoundBox, TwoSamplesColourTheBoxGreenAndTheSelectionIsOutlined)
{
    auto* one = addSound (50, 54, 0, 127, 1);
    auto* two = addSound (60, 64, 0, 127, 2);
    // Only one box is selected, so the other serves as the comparison for the outline.
    operations().selectOnly (two);

    const auto image = paintToImage (editor);
    // Five pixels in and 40 down is clear of the outline, and still over the column of the box's
    // first key.
    const auto inside = [this, &image] (const QVSamplerSound* s)
    { return image.getPixelAt (box (s).getX() + 5, box (s).getY() + 40); };

    // The fill covers the column at 40 percent, so the expected colour is six parts column to four
    // parts box colour. Keys 50 and 60 are both white keys, which is why one column colour serves
    // both boxes.
    const auto blueOverColumn = QVSoundsMappingsEditor::whiteKeyColumnColour.interpolatedWith (
        QVSoundMappedComponent::oneSampleColour, 0.4f);
    const auto greenOverColumn = QVSoundsMappingsEditor::whiteKeyColumnColour.interpolatedWith (
        QVSoundMappedComponent::severalSamplesColour, 0.4f);
    EXPECT_TRUE (sameColour (inside (one), blueOverColumn, 3)) << inside (one).toDisplayString (true);
    EXPECT_TRUE (sameColour (inside (two), greenOverColumn, 3)) << inside (two).toDisplayString (true);

    // The outline brightens the selected box's edge; the other box's edge is no brighter than its fill.
    const auto edge = [this, &image] (const QVSamplerSound* s)
    { return image.getPixelAt (box (s).getX(), box (s).getY() + 40).getBrightness(); };
    EXPECT_GT (edge (two), inside (two).getBrightness() + 0.1f);
    EXPECT_LE (edge (one), inside (one).getBrightness());
}

TEST_F (MappedSoundBox, ANarrowBoxsNameReadsUpwardFromAboveTheRootDotShortenedToItsRoom)
{
    struct Case
    {
        const char* name;
        int velocityMax; // the box's height
        bool shortened;
    };

    // Room is what decides: a short name fits the full height, a long one does not, and at
    // velocity 40 the box is so low that even "Snare.wav" is cut.
    const Case cases[] = {
        { "Kick.wav", 127, false },
        { "A Rather Long Sample Name For One Key.wav", 127, true },
        { "Snare.wav", 40, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        layer().removeSounds ([] (const QVSamplerSound&) { return true; });
        // The description is filled in by hand because the sample's file name is what the box
        // shows.
        QVSamplerSound::soundDescription d;
        const auto file = sine (c.name);
        d.samples.push_back ({ kiln::File (file), file, 120 });
        d.rootNote = d.baseKey = 60;
        d.keyRange = { 60, 60 };
        d.velocityMax = c.velocityMax;
        auto* sound = layer().addSound (d, 0, layer().getCurrentRoundRobinLayer(), true);
        // The sound was added to the layer directly, so the listeners have to be told before a box
        // for it can be found.
        layer().getListeners().call (&QVLayer::Listener::layerSoundsChanged);

        auto& b = box (sound);
        // These two checks hold the conditions the rest relies on: a box taller than wide, whose
        // name reads upward, and a column wide enough for a dot of four pixels.
        ASSERT_LT (b.getWidth(), b.getHeight());
        ASSERT_GE (editor.getKeyColumnBounds (60).getWidth(), 4.0f);
        // Seven pixels up to the dot's centre plus two for its upper half make nine.
        const auto dotTop = (float)b.getHeight() * 0.995f - 9.0f; // a dot four pixels across
        const auto drawn = drawnTextAndBounds (b);

        // Empty bounds could satisfy the limits that follow, so a name that is not drawn at all
        // has to fail here.
        EXPECT_FALSE (drawn.bounds.isEmpty());
        // Text reading upward begins at its lower end, so the bottom of the bounds is where the
        // name starts.
        EXPECT_LE (drawn.bounds.getBottom(), dotTop) << "the name starts above the dot";
        EXPECT_GE (drawn.bounds.getY(), 0.0f);
        EXPECT_EQ (drawn.text.endsWith (".."), c.shortened) << drawn.text;
    }
}
