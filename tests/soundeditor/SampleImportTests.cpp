// Audio files dropped on the map: which drags are taken, where the pointer puts the files, and what a drop
// makes of missing and unreadable files. Drops call the drop-target methods as the framework does.

#include <cmath>

#include <gtest/gtest.h>

#include "soundeditor/MappingsEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
// drop() drives the editor through a whole drag, made() reads back what the layer then holds, and
// describe() flattens that into one string, so a case can compare a complete import with a single
// expectation.
struct SampleImport : MappingsEditorTest
{
    // The map is 225 pixels high from y 61; each fourteenth of it going up is one more key per file.
    static constexpr int mapTop = 61;
    static constexpr int mapBottom = 286;

    // Gives the lowest row, the one nearest the bottom edge, that stands for this many keys per
    // file. Rounding up is what crosses the threshold: for 1 key 225 / 14 is 16.07, so 17 pixels
    // up from 286 gives y 269, while 270 still means 0. For 13 keys it is 208.93, so 209 pixels up
    // gives y 77.
    static int yForKeysPerSample (int keys)
    {
        return keys == 0 ? mapBottom - 1 : mapBottom - (int)std::ceil (keys * 225.0 / 14.0);
    }

    // The list keeps the order of the arguments, and that order decides which file gets which keys
    // or velocities.
    juce::StringArray paths (std::initializer_list<juce::File> files)
    {
        juce::StringArray result;
        for (const auto& f : files)
            result.add (f.getFullPathName());
        return result;
    }

    // Enter, move to the key at that height, drop.
    void drop (const juce::StringArray& files, int key, int keysPerSample)
    {
        const auto x = juce::roundToInt (editor.getKeyColumnBounds (key).getCentreX());
        const auto y = yForKeysPerSample (keysPerSample);
        // A failed ASSERT leaves this helper and not the test that called it, so a refused drag
        // drops nothing and the caller's own checks still run.
        ASSERT_TRUE (editor.isInterestedInFileDrag (files));
        editor.fileDragEnter (files, x, y);
        editor.fileDragMove (files, x, y);
        // Checks what the hover worked out before dropping. A pointer position that is converted
        // wrongly is caught here and does not show up as a puzzling set of sounds.
        ASSERT_EQ (editor.getKeysPerSample(), keysPerSample);
        ASSERT_EQ (editor.getDropKey(), key);
        editor.filesDropped (files, x, y);
    }

    // A plain copy of what the tests compare. The end of keys is exclusive, so one key at 60 is
    // the pair 60, 61, while both velocity limits are inclusive.
    struct Made
    {
        juce::String name;
        std::pair<int, int> keys;
        int root;
        int velocityMin, velocityMax;
    };

    // Lists the sounds in the order the layer visits them, and the expected strings depend on that
    // order. The name comes from sample 0, which each sound must therefore have.
    std::vector<Made> made()
    {
        std::vector<Made> result;
        layer().forEachSound (
            [&result] (QVSamplerSound* s)
            {
                result.push_back ({ s->getSample (0).file.getFileName(), s->getSoundRange(), s->getRootNote(),
                                    s->getMappedVelocityMin(), s->getMappedVelocityMax() });
            });
        return result;
    }

    // The brackets carry the meaning of the range: "[60,64)" covers keys 60 to 63. A change to
    // this format has to be made in each expected string as well.
    static juce::String describe (const std::vector<Made>& sounds)
    {
        juce::StringArray lines;
        for (const auto& s : sounds)
            lines.add (s.name + " [" + juce::String (s.keys.first) + "," + juce::String (s.keys.second) +
                       ") root " + juce::String (s.root) + " vel " + juce::String (s.velocityMin) + ".." +
                       juce::String (s.velocityMax));
        return lines.joinIntoString ("; ");
    }

    void clearLayer()
    {
        layer().removeSounds ([] (const QVSamplerSound&) { return true; });
        // The listeners are called by hand after the removal, so that they learn of the emptied
        // layer before the next drop.
        layer().getListeners().call (&QVLayer::Listener::layerSoundsChanged);
    }
};
} // namespace

// With 1 or 4 keys per file the files sit side by side. Both 0 and 13 stack them on the drop key
// as velocity layers, 0 with the first file lowest and 13 with the first file highest. For three
// files the layers start at 0, 127 / 3 = 42.33 and 84.67, cut to 0, 42 and 84, and each ends one
// below the next.
TEST_F (SampleImport, ThreeFilesAtKey60LandByTheHeightOfThePointer)
{
    const auto files = paths ({ sine ("a.wav"), sine ("b.wav"), sine ("c.wav") });

    struct Case
    {
        int keysPerSample;
        const char* sounds;
    };

    for (
        const auto& c :
        { Case{
              1,
              "a.wav [60,61) root 60 vel 0..127; b.wav [61,62) root 61 vel 0..127; c.wav [62,63) root 62 vel "
              "0..127" },
          Case{
              4,
              "a.wav [60,64) root 60 vel 0..127; b.wav [64,68) root 64 vel 0..127; c.wav [68,72) root 68 vel "
              "0..127" },
          Case{
              0,
              "a.wav [60,61) root 60 vel 0..41; b.wav [60,61) root 60 vel 42..83; c.wav [60,61) root 60 vel "
              "84..127" },
          Case{
              13,
              "c.wav [60,61) root 60 vel 0..41; b.wav [60,61) root 60 vel 42..83; a.wav [60,61) root 60 vel "
              "84..127" } })
    {
        // Clearing at the start of a case and not at its end leaves the last case's three sounds
        // in place for the checks after the loop.
        clearLayer();
        drop (files, 60, c.keysPerSample);
        EXPECT_EQ (describe (made()), c.sounds) << c.keysPerSample << " keys per sample";
        EXPECT_EQ (editor.getDraggedFileCount(), 0);
    }

    EXPECT_EQ (undo().getNumUndoSteps(), 0u) << "imports record no undo step";
    // The import also remembers the folder the files came from.
    EXPECT_EQ (manager().getEditorState().getSampleFolder(), folder);
    EXPECT_TRUE (layer().isTouched());
    EXPECT_EQ (editor.getBoxes().size(), 3u);
}

// At 12 keys per file the first sound would cover 120 to 131 and is cut at the range's top, 127.
// The second would start at 132, past the top, so it is not made at all.
TEST_F (SampleImport, FilesPastTheTopKeyStopTheImport)
{
    layer().setMappingRangeHigh (127);
    layer().setMappingRangeLow (80);
    drop (paths ({ sine ("a.wav"), sine ("b.wav") }), 120, 12);

    EXPECT_EQ (describe (made()), "a.wav [120,127) root 120 vel 0..127");
}

// A missing file takes no key, so b.wav follows a.wav directly at 61. The unreadable one uses up
// key 62, so c.wav lands on 63.
TEST_F (SampleImport, MissingAndUnreadableFilesAreListedAndUnreadableOnesKeepTheirKeys)
{
    // The name ends in .wav and the file exists, so the import can fail on it only when its
    // content is read.
    const auto unreadable = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (unreadable.replaceWithText ("not a sound"));
    const auto missing = folder.getChildFile ("gone.wav");

    drop (paths ({ sine ("a.wav"), missing, sine ("b.wav"), unreadable, sine ("c.wav") }), 60, 1);

    EXPECT_EQ (describe (made()), "a.wav [60,61) root 60 vel 0..127; b.wav [61,62) root 61 vel 0..127; "
                                  "c.wav [63,64) root 63 vel 0..127");
    // One popup names both files, in the order they were dropped, whatever the reason each was
    // left out.
    EXPECT_EQ (popupText (QVPopupType::missingSamples),
               missing.getFullPathName() + "\r\n" + unreadable.getFullPathName());
}

// A sample first in the list is enough, even with a text file behind it, and the reverse order is
// refused. A folder is taken when it is alone, but not with a file after it.
TEST_F (SampleImport, TheFirstPathDecidesWhetherADragIsTaken)
{
    // The upper-case extension checks that the comparison ignores case.
    const auto upper = sine ("LOUD.WAV");
    const auto text = folder.getChildFile ("readme.txt");
    ASSERT_TRUE (text.replaceWithText ("text"));
    const auto noExtension = folder.getChildFile ("plain");
    ASSERT_TRUE (noExtension.replaceWithText ("text"));
    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    const auto wav = sine ("x.wav");

    struct Case
    {
        juce::StringArray files;
        bool taken;
    };

    for (const auto& c : { Case{ paths ({ upper }), true }, Case{ paths ({ wav, text }), true },
                           Case{ paths ({ text, wav }), false }, Case{ paths ({ noExtension }), false },
                           Case{ paths ({ sub }), true }, Case{ paths ({ sub, wav }), false } })
        EXPECT_EQ (editor.isInterestedInFileDrag (c.files), c.taken) << c.files.joinIntoString (", ");

    drop (paths ({ upper }), 60, 1);
    EXPECT_EQ (describe (made()), "LOUD.WAV [60,61) root 60 vel 0..127");

    // A lone folder is taken and adds nothing, quietly.
    drop (paths ({ sub }), 62, 1);
    // The one sound is LOUD.WAV from the drop before, so the folder added none.
    EXPECT_EQ (layer().getNumSounds(), 1);
    EXPECT_TRUE (popups().getPopups().empty());
}

// The height above the bottom edge, 286, times 14 / 225 and cut to a whole number gives the keys.
// At y 254 that is 32 * 14 / 225 = 1.99, so 1, and at y 253 it is 2.05, so 2. At the top row, y
// 61, the result would be 14 and is held at 13. Just outside the zone, at x 50 and 516 or y 60 and
// 286, the value is 0.
TEST_F (SampleImport, ThePointersHeightChoosesKeysPerSampleInFourteenthsOfTheMap)
{
    const auto files = paths ({ sine ("a.wav") });

    struct Case
    {
        int x, y, keysPerSample;
    };

    // The zone is 465 pixels wide from x 51 and spans the map's rows.
    for (const auto& c : { Case{ 300, 285, 0 }, Case{ 300, 270, 0 }, Case{ 300, 269, 1 }, Case{ 300, 254, 1 },
                           Case{ 300, 253, 2 }, Case{ 300, 200, 5 }, Case{ 300, 78, 12 }, Case{ 300, 77, 13 },
                           Case{ 300, 61, 13 }, Case{ 300, 60, 0 }, Case{ 300, 286, 0 }, Case{ 50, 200, 0 },
                           Case{ 51, 200, 5 }, Case{ 515, 200, 5 }, Case{ 516, 200, 0 } })
    {
        editor.fileDragEnter (files, c.x, c.y);
        editor.fileDragMove (files, c.x, c.y);
        EXPECT_EQ (editor.getKeysPerSample(), c.keysPerSample) << c.x << ", " << c.y;
        // Ends the drag after each point, so no case starts with the state of the one before it.
        editor.fileDragExit (files);
    }

    // After the last exit there is no drop key, which is shown as -1, and no file counts as
    // dragged.
    EXPECT_EQ (editor.getDropKey(), -1);
    EXPECT_EQ (editor.getDraggedFileCount(), 0);
}

// At x 10 the pointer is left of the zone, so the drop has no key to land on although the drag
// itself was entered properly.
TEST_F (SampleImport, ADropAwayFromEveryKeyOrWithoutADragAddsNothing)
{
    const auto files = paths ({ sine ("a.wav") });

    editor.fileDragEnter (files, 10, 200);
    editor.fileDragMove (files, 10, 200);
    editor.filesDropped (files, 10, 200);
    EXPECT_EQ (layer().getNumSounds(), 0);

    // The point lies inside the zone, where a drop would otherwise add a sound, so the missing
    // fileDragEnter is what stops it.
    editor.filesDropped (files, 300, 200); // no drag entered
    EXPECT_EQ (layer().getNumSounds(), 0);
}

// Each layer starts at i * 127 / 20 cut to a whole number, so layer 1 starts at 6 (6.35) and layer
// 19 at 120 (120.65). The last two checks make sure that the layers reach both ends, 0 and 127.
TEST_F (SampleImport, TwentyVelocityLayersShareTheWholeRangeInOrder)
{
    juce::StringArray files;
    for (int i = 0; i < 20; ++i)
        files.add (sine ("v" + juce::String (i).paddedLeft ('0', 2) + ".wav").getFullPathName());

    drop (files, 60, 0);
    const auto sounds = made();
    // The loop below indexes up to 19, so a wrong count has to stop the test here.
    ASSERT_EQ (sounds.size(), 20u);

    for (int i = 0; i < 20; ++i)
    {
        const auto [low, high] = QVSoundsMappingsEditor::getVelocitySlice (i, 20);
        EXPECT_EQ (sounds[(size_t)i].velocityMin, low) << i;
        EXPECT_EQ (sounds[(size_t)i].velocityMax, high) << i;
        EXPECT_EQ (low, (int)(i * 127.0 / 20.0)) << i;
    }

    EXPECT_EQ (sounds.front().velocityMin, 0);
    EXPECT_EQ (sounds.back().velocityMax, 127);
}

TEST_F (SampleImport, TheDropPreviewShowsWhereTheFilesWillLand)
{
    const auto files = paths ({ sine ("a.wav"), sine ("b.wav") });
    const auto accent = QVSoundsMappingsEditor::accentColour;
    // Turns a key and a velocity into the pixel that shows them on the map, so the checks can be
    // written in musical terms.
    const auto columnAt = [this] (int key, int velocity) { return at (key, velocity).toInt(); };

    // Four keys per file from key 60: keys 60..67 lit, 68 not.
    const auto y4 = yForKeysPerSample (4);
    editor.fileDragEnter (files, (int)at (60, 60).x, y4);
    editor.fileDragMove (files, (int)at (60, 60).x, y4);
    auto image = paintToImage (editor);
    for (int key = 60; key <= 67; ++key)
        EXPECT_TRUE (pixelIs (image, columnAt (key, 60).x, columnAt (key, 60).y, accent)) << key;
    // Tests the neighbour on either side as well, so a preview that is one key too wide or shifted
    // by one key fails.
    EXPECT_FALSE (pixelIs (image, columnAt (68, 60).x, columnAt (68, 60).y, accent));
    EXPECT_FALSE (pixelIs (image, columnAt (59, 60).x, columnAt (59, 60).y, accent));

    // Velocity layers: the drop column only, lit from bottom to top.
    editor.fileDragMove (files, (int)at (60, 60).x, yForKeysPerSample (0));
    image = paintToImage (editor);
    EXPECT_TRUE (pixelIs (image, columnAt (60, 20).x, columnAt (60, 20).y, accent));
    EXPECT_TRUE (pixelIs (image, columnAt (60, 110).x, columnAt (60, 110).y, accent));
    EXPECT_FALSE (pixelIs (image, columnAt (61, 20).x, columnAt (61, 20).y, accent));

    // Leaving the map has to remove the preview, so a pixel that was lit before is checked again.
    editor.fileDragExit (files);
    image = paintToImage (editor);
    EXPECT_FALSE (pixelIs (image, columnAt (60, 20).x, columnAt (60, 20).y, accent));
}
