// Where keys, columns, velocities and the key-range bar sit on the map, and how positions read back.

#include <gtest/gtest.h>

#include "core/QVMidiManager.h"
#include "soundeditor/QVMappingsEditorKeyboard.h"
#include "soundeditor/MappingsEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
using MappingsGeometry = MappingsEditorTest;
} // namespace

// The keyboard is 470 pixels wide and its end keys are 47 apart, so a key takes ten pixels. The
// range holds 48 keys, which puts the last one just past the right edge.
TEST_F (MappingsGeometry, EveryKeyTakesOneSlotUnderItsColumn)
{
    auto& keyboard = editor.getKeyboard();
    ASSERT_EQ (keyboard.getWidth(), 470);
    EXPECT_EQ (keyboard.getKeyWidth(), 10.0f);
    EXPECT_EQ (keyboard.getKeyStartPosition (48), 90.0f);
    // The names are drawn for keys 48, 60, 72 and 84, the four Cs within 39..86, and are read back
    // as one string.
    EXPECT_EQ (drawnText (keyboard), "C2C3C4C5");

    for (int note = 39; note <= 86; ++note)
    {
        const auto key = keyboard.getRectangleForKey (note);
        EXPECT_EQ (key.getX(), (float)(note - 39) * 10.0f) << note;
        EXPECT_EQ (key.getWidth(), 10.0f) << note;
        EXPECT_EQ (key.getHeight(), (float)keyboard.getHeight())
            << "black keys are as long as white ones, " << note;

        // Key rectangles are relative to the keyboard and column bounds to the editor, so the
        // keyboard's own x is added before comparing.
        const auto column = editor.getKeyColumnBounds (note);
        EXPECT_EQ (column.getX(), (float)keyboard.getX() + key.getX()) << note;
        EXPECT_EQ (column.getWidth(), 10.0f) << note;
        EXPECT_EQ (column.toNearestInt().getVerticalRange(), editor.getMapArea().getVerticalRange()) << note;
    }

    // The top key of the range starts where the keyboard ends.
    EXPECT_EQ (editor.getKeyColumnBounds (86).getX(), (float)keyboard.getRight());
    EXPECT_TRUE (editor.getKeyColumnBounds (87).isEmpty());
}

TEST_F (MappingsGeometry, KeysAreBarsInTheirColoursWithAnOctaveLabelOnEveryC)
{
    struct Case
    {
        int low, high;
        const char* labels;
    };

    // Each range spans twelve keys with exactly one C in it: 0, 60 and 120. The two outer ranges
    // also check the labels at both ends of the MIDI keys.
    for (const auto& c : { Case{ 0, 11, "C-2" }, Case{ 55, 66, "C3" }, Case{ 116, 127, "C8" } })
    {
        QVMappingsEditorKeyboard keyboard (*manager().getMidiManager().mappingKeyboardState, manager(), true);
        keyboard.setAvailableRange (c.low, c.high);
        keyboard.setBounds (0, 0, 240, 40);
        // Here the width is divided by the number of keys, so all twelve fit at 20 pixels each,
        // unlike in the editor, where the top key starts at the edge.
        keyboard.setKeyWidth (240.0f / (float)(c.high - c.low + 1));
        EXPECT_EQ (drawnText (keyboard), c.labels) << c.low;
    }

    const auto image = paintToImage (editor.getKeyboard());
    const auto middle = editor.getKeyboard().getHeight() / 2;
    // At ten pixels per key, x = 5 is the middle of key 39, a D sharp, and x = 15 the middle of
    // key 40, an E.
    EXPECT_TRUE (pixelIs (image, 5, middle, QVMappingsEditorKeyboard::blackKeyColour)) << "key 39";
    EXPECT_TRUE (pixelIs (image, 15, middle, QVMappingsEditorKeyboard::whiteKeyColour)) << "key 40";
    EXPECT_TRUE (
        pixelIs (image, 5, editor.getKeyboard().getHeight() - 8, QVMappingsEditorKeyboard::blackKeyColour))
        << "a black key reaches as far down as a white one";
}

// Velocity heights are whole pixels, so the way back must undo the rounding. The smallest map
// allowed, 200 pixels, leaves about 1.6 pixels per velocity, enough for each to have a row of its
// own.
TEST_F (MappingsGeometry, EveryVelocityReadsBackFromItsOwnHeightOnMapsOf200To600Pixels)
{
    int layouts = 0;

    for (int h = 300; h <= 1100; ++h)
    {
        editor.setBounds (0, 0, width, h);
        const auto mapHeight = editor.getMapArea().getHeight();
        if (mapHeight < 200 || mapHeight > 600)
            continue;

        ++layouts;
        // The assertion ends the test at the first mismatch instead of reporting up to 128 of them
        // for each of several hundred layouts.
        for (int velocity = 0; velocity <= 127; ++velocity)
            ASSERT_EQ (editor.getVelocityAtY ((float)editor.getYForVelocity (velocity)), velocity)
                << "map " << mapHeight << " px, velocity " << velocity;

        // Velocity grows upwards: 127 lies on the map's top edge and 0 on its bottom edge, which
        // is one pixel below the last row.
        EXPECT_EQ (editor.getYForVelocity (127), editor.getMapArea().getY());
        EXPECT_EQ (editor.getYForVelocity (0), editor.getMapArea().getBottom());
    }

    // Guards against the height filter skipping nearly everything. The map is 225 pixels high in
    // an editor of 400, and at that share roughly 710 of the 801 heights pass.
    EXPECT_GT (layouts, 700);
}

TEST_F (MappingsGeometry, ThePointerReadsTheColumnWhoseLeftAndTopEdgesItTouches)
{
    const auto map = editor.getMapArea();
    // The positions below are worked out for exactly this rectangle, so the test stops here if the
    // layout differs.
    ASSERT_EQ (map, juce::Rectangle<int> (49, 61, 470, 225));
    const auto top = (float)map.getY();
    const auto bottom = (float)map.getBottom();

    struct Case
    {
        float x, y;
        int note;
    };

    // Columns include their left edge and exclude their right one: key 48 starts at 49 + 9 * 10 =
    // 139 and ends before 149. The top key runs from 519 to 529, so it is still read beyond the
    // map area's right edge. Vertically, 61 is inside and 286 is not.
    for (const auto& c :
         { Case{ 139.0f, 100.0f, 48 }, Case{ 148.99f, 100.0f, 48 }, Case{ 149.0f, 100.0f, 49 },
           Case{ 49.0f, 100.0f, 39 }, Case{ 48.99f, 100.0f, -1 }, Case{ 519.0f, 100.0f, 86 },
           Case{ 529.0f, 100.0f, -1 }, Case{ 139.0f, top, 48 }, Case{ 139.0f, top - 0.01f, -1 },
           Case{ 139.0f, bottom - 0.01f, 48 }, Case{ 139.0f, bottom, -1 } })
        EXPECT_EQ (editor.getNoteAtPosition (c.x, c.y), c.note) << c.x << ", " << c.y;
}

TEST_F (MappingsGeometry, TheBarShowsTheLayersKeysAndReadsTheSameKeysBack)
{
    // A key divided by 127 is rarely exact as a float, so reading it back has to land on the same
    // key for all 128 values.
    for (int key = 0; key <= 127; ++key)
        EXPECT_EQ (QVSoundsMappingsEditor::barToKey (QVSoundsMappingsEditor::keyToBar (key)), key);

    auto& bar = editor.getRangeBar();
    struct Case
    {
        int low, high;
    };

    // Ranges that touch either end are shown too: only the user's own window drags stop short of them.
    for (const auto& c : { Case{ 39, 86 }, Case{ 0, 127 }, Case{ 0, 40 }, Case{ 90, 127 }, Case{ 1, 126 } })
    {
        // Opening the low end first keeps it from ever lying above the high end. Going from 0..40
        // to 90..127, setting the low end directly would put 90 above 40.
        layer().setMappingRangeLow (0);
        layer().setMappingRangeHigh (c.high);
        layer().setMappingRangeLow (c.low);
        EXPECT_EQ (bar.getMin(), (float)c.low / 127.0f) << c.low << ".." << c.high;
        EXPECT_EQ (bar.getMax(), (float)c.high / 127.0f) << c.low << ".." << c.high;
        EXPECT_EQ (QVSoundsMappingsEditor::barToKey (bar.getMin()), c.low);
        EXPECT_EQ (QVSoundsMappingsEditor::barToKey (bar.getMax()), c.high);
    }

    // A selection wider than the keys shown on both sides stretches them to its extent: the bar follows.
    layer().setMappingRangeLow (39);
    layer().setMappingRangeHigh (86);
    operations().selectOnly (addSound (0, 127));
    // A move by nothing is enough to make the map stretch its range to the selection; selecting
    // the sound is not relied on for that.
    operations().moveSelection (0, 0);
    EXPECT_EQ (bar.getMin(), 0.0f);
    EXPECT_EQ (bar.getMax(), 1.0f);
}

TEST_F (MappingsGeometry, DraggingTheBarsEndsSetsTheKeysItShows)
{
    auto& bar = editor.getRangeBar();
    const auto y = (float)bar.getHeight() / 2.0f;
    // The bar spans all keys from 0 to 127 whatever the map shows, so key 39 lies at 470 * 39 /
    // 127, about 144 pixels from the bar's left edge, and not at 0 as on the keyboard.
    const auto pixelOfKey = [&bar] (int key) { return (float)bar.getWidth() * (float)key / 127.0f; };

    // The low end from key 39 to key 30, the high end from 86 to 100.
    bar.mouseDown (mouseEvent (bar, { pixelOfKey (39), y }));
    bar.mouseDrag (mouseEvent (bar, { pixelOfKey (30), y }, leftButton, { pixelOfKey (39), y }));
    bar.mouseUp (mouseEvent (bar, { pixelOfKey (30), y }, leftButton, { pixelOfKey (39), y }));
    EXPECT_EQ (layer().getMappingRangeLow(), 30);

    bar.mouseDown (mouseEvent (bar, { pixelOfKey (86), y }));
    bar.mouseDrag (mouseEvent (bar, { pixelOfKey (100), y }, leftButton, { pixelOfKey (86), y }));
    // Checked before the button is released, so the layer, the keyboard and the columns must
    // follow the drag itself.
    EXPECT_EQ (layer().getMappingRangeHigh(), 100);
    EXPECT_EQ (editor.getKeyboard().getRangeEnd(), 100);
    // Both ends count: 100 - 30 + 1 = 71.
    EXPECT_EQ (editor.getKeyColumns().size(), 71u);
}

TEST_F (MappingsGeometry, AnEmptyMapShowsTheDropHintUntilASoundIsAdded)
{
    // The hint is white text in the middle of the map, drawn with the key columns.
    const juce::Rectangle<int> hintArea (142, 164, 284, 40);
    // Paints the editor anew at each call, so the answer reflects the sounds present at that
    // moment.
    const auto hintShown = [this, hintArea]
    { return containsColour (paintToImage (editor), juce::Colours::white, hintArea, 60); };

    EXPECT_TRUE (hintShown());

    // Key 80 starts at 49 + 41 * 10 = 459 and the hint area ends at 426, so the hint cannot merely
    // be covered by the box.
    addSound (80, 81); // its box lies right of the hint
    EXPECT_FALSE (hintShown());

    layer().addRoundRobinLayer(); // the new round-robin layer is current and holds nothing
    EXPECT_TRUE (editor.getBoxes().empty());
    // The sound added above still exists on the first round-robin layer: the hint goes by the
    // current one alone.
    EXPECT_TRUE (hintShown());
}

TEST_F (MappingsGeometry, BoxesCoverTheirKeysAndVelocitiesAndHideOffTheRange)
{
    auto* inside = addSound (60, 64, 20, 90);
    auto* above = addSound (90, 95);
    // Its high key is the lowest key shown. That touch is enough to keep the box visible, although
    // the stretch from the left edge to the start of key 39 has no width.
    auto* endingAtLow = addSound (30, 39);
    auto* acrossLow = addSound (35, 45);

    // The box is looked up at each call, after the last sound was added, because adding a sound
    // rebuilds the map.
    const auto boxOf = [this] (const QVSamplerSound* s) { return box (s).getBounds(); };
    // A box runs from the start of its low key to the start of its high key: 49 + 21 * 10 = 259,
    // and four keys of ten pixels make 40. Its top comes from the higher velocity, since y grows
    // downwards.
    EXPECT_EQ (boxOf (inside),
               juce::Rectangle<int> (259, editor.getYForVelocity (90), 40,
                                     editor.getYForVelocity (20) - editor.getYForVelocity (90)));
    EXPECT_TRUE (box (inside).isVisible());
    EXPECT_FALSE (box (above).isVisible());
    EXPECT_TRUE (box (endingAtLow).isVisible());
    EXPECT_EQ (boxOf (acrossLow).getX(), 49)
        << "a range reaching below the keys shown starts at the map's edge";
    // The right edge is not moved by the cut on the left: key 45 starts six keys after 39, so 60
    // pixels in.
    EXPECT_EQ (boxOf (acrossLow).getRight(), 49 + 60);
}
