/*
 * Checks how a pack's colours and picture names travel to and from XML, how its pictures are
 * decoded at the wanted size, and how icons and covers prepared by background jobs reach a pack.
 * The plain tests drive Pack and the loading functions directly. The fixture tests write an index,
 * load it, ask the library for a picture and call finishJobs before they look at the result. That
 * result shows in several places which must agree: the file name in the pack, the files in the
 * image cache folder, and the listener's events or a popup.
 */
#include <gtest/gtest.h>

#include "library/LibraryTestFixture.h"
#include "library/QVPackPictures.h"

using namespace tessellon::test;
using Pack = QVLibraryManager::Pack;

namespace
{
// The top left quarter is white and the rest is the given colour, so a picture has one sharp
// corner at its centre. At 300 by 150 the last white pixel is (149, 74), which the blur check
// relies on.
juce::Image makePicture (int width, int height, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, width / 2, height / 2);
    return image;
}

// Writes JPEG for a "jpg" extension and PNG for any other name, even one without an extension. The
// stream closes on return, so callers can read the file at once.
juce::File writePicture (const juce::File& file, int width, int height)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture left in place would stay in
    // front of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    const auto image = makePicture (width, height);

    if (file.hasFileExtension ("jpg"))
        juce::JPEGImageFormat().writeImageToStream (image, out);
    else
        juce::PNGImageFormat().writeImageToStream (image, out);

    return file;
}

// Lists files directly in the folder, not those in subfolders. The case-sensitive sort gives a
// fixed order to compare with: "photo(2).png" comes before "photo.png" because "(" sorts before
// ".".
juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());

    names.sort (false);
    return names;
}
} // namespace

//==============================================================================
TEST (LibraryPack, ColoursAreWrittenAsLowerCaseHexAndReadFromAnyHexDigits)
{
    // Leading zeros are not written: 0x01020304 becomes the seven digits "1020304", and the fully
    // transparent default colour a lone "0". Text in the index can therefore be shorter than eight
    // digits.
    const std::pair<juce::Colour, const char*> written[] = {
        { juce::Colours::red, "ffff0000" },
        { juce::Colour(), "0" },
        { juce::Colour (0x01020304), "1020304" },
        { Pack::getDefaultColour (QVColourLayer0), "ffff6370" },
    };

    for (const auto& [colour, text] : written)
    {
        Pack pack;
        pack.colours[0] = colour;
        juce::XmlElement element ("Pack");
        pack.saveToXml (&element);
        EXPECT_EQ (element.getStringAttribute ("c0"), text);
    }

    // Reading picks out the hex digits in either case and passes over other characters, so "#" and
    // "-" do no harm and text that is no colour still gives a value instead of an error.
    const std::pair<const char*, juce::Colour> read[] = {
        { "ffff0000", juce::Colours::red },
        { "#ffff0000", juce::Colours::red },
        { "FFFF0000", juce::Colours::red },
        { "ff-ff-00-00", juce::Colours::red },
        { "0", juce::Colour() },
        { "not a colour", juce::Colour (0xac) }, // only its "a" and "c" are hex digits
    };

    for (const auto& [text, colour] : read)
    {
        SCOPED_TRACE (text);
        juce::XmlElement element ("Pack");
        element.setAttribute ("c_btnback", text);
        Pack pack;
        pack.loadFromXml (&element, {});
        EXPECT_EQ (pack.colours[QVColourButton], colour);
    }
}

TEST (LibraryPack, PictureNamesMustBeFilesOfTheImageFolder)
{
    const auto root = makeTempDir();
    // The pictures in "sub" and beside the folder really exist, so their names are refused for
    // where they lead and not because a file is missing.
    const auto images = root.getChildFile ("ImageCache");
    writePicture (images.getChildFile ("icon.png"), 8, 8);
    writePicture (images.getChildFile ("cover.png"), 8, 8);
    writePicture (images.getChildFile ("sub").getChildFile ("deep.png"), 8, 8);
    const auto outside = writePicture (root.getChildFile ("private.png"), 8, 8);

    // Icon and cover are judged separately: one missing file must not cost the pack its other
    // picture.
    struct Case
    {
        juce::String icon, cover;
        bool iconKept, coverKept;
    };

    // Names that lead out of the folder name no picture even when the file they reach exists.
    const Case cases[] = {
        { "icon.png", "cover.png", true, true },
        { "missing.png", "cover.png", false, true },
        { "icon.png", "missing.png", true, false },
        { "../private.png", "../private.png", false, false },
        { outside.getFullPathName(), outside.getFullPathName(), false, false },
        { "sub/deep.png", "sub\\deep.png", false, false },
        { ".", "..", false, false },
        { "", "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.icon + " | " + c.cover);
        juce::XmlElement element ("Pack");
        element.setAttribute ("icon", c.icon);
        element.setAttribute ("cover", c.cover);

        Pack pack;
        pack.loadFromXml (&element, images);

        // A refused name leaves both the name and the loader empty, so the two can be tested in
        // place of each other. The blurred cover has no attribute of its own here; it takes the
        // cover's name and gets its own loader.
        EXPECT_EQ (pack.icon.file, c.iconKept ? c.icon : juce::String());
        EXPECT_EQ ((bool)pack.icon.loader, c.iconKept);
        EXPECT_EQ (pack.cover.file, c.coverKept ? c.cover : juce::String());
        EXPECT_EQ (pack.blurredCover.file, pack.cover.file);
        EXPECT_EQ ((bool)pack.cover.loader, c.coverKept);
        EXPECT_EQ ((bool)pack.blurredCover.loader, c.coverKept);
    }

    // Without an image folder (a pack read from an archive) the pictures stay as they were.
    Pack pack;
    pack.icon.file = "kept.png";
    juce::XmlElement element ("Pack");
    element.setAttribute ("icon", "other.png");
    pack.loadFromXml (&element, {});
    EXPECT_EQ (pack.icon.file, "kept.png");
}

TEST (LibraryPack, PicturesAreDecodedOncePerSizeClass)
{
    const auto file = writePicture (makeTempDir().getChildFile ("reuse.png"), 600, 300);

    // The 600 by 300 file is cached at width 300, which then serves widths from 150 to 600.
    // Holding this image also keeps its pixel data alive, so a later picture can't turn up at the
    // same address and upset the comparisons.
    const auto first = loadPackImage (file, "icon", 300, 150);
    ASSERT_EQ (first.getWidth(), 300);
    EXPECT_EQ (first.getHeight(), 150);

    // From half to twice the cached width the cached picture serves, unchanged.
    for (const auto width : { 150, 200, 500, 600 })
    {
        SCOPED_TRACE (width);
        // This compares the identity of the pixel data, not its content: an equal picture decoded
        // a second time would fail. The caller gets the 300 wide picture even when it asked for
        // 150 or 600.
        EXPECT_EQ (loadPackImage (file, "icon", width, width / 2).getPixelData(), first.getPixelData());
    }

    // Width 100 is less than half of 300, so the file is decoded again at the smaller size.
    const auto smaller = loadPackImage (file, "icon", 100, 50);
    EXPECT_NE (smaller.getPixelData(), first.getPixelData());
    EXPECT_EQ (smaller.getWidth(), 100);

    // Another key is another picture; the blurred cover is kept apart from the cover.
    const auto cover = loadPackImage (file, "cover", 300, 150);
    EXPECT_NE (cover.getPixelData(), loadPackImage (file, "icon", 100, 50).getPixelData());

    const auto blurred = loadBlurredPackImage (file, 300, 150);
    ASSERT_EQ (blurred.getWidth(), 300);
    EXPECT_NE (blurred.getPixelData(), cover.getPixelData());
    // Blurred pictures follow the same rule of reuse: 400 lies between half and twice the cached
    // 300.
    EXPECT_EQ (loadBlurredPackImage (file, 400, 200).getPixelData(), blurred.getPixelData());

    // The sharp corner between white and orange is soft once blurred.
    EXPECT_EQ (cover.getPixelAt (149, 74), juce::Colours::white);
    EXPECT_NE (blurred.getPixelAt (149, 74), juce::Colours::white);

    // A file that doesn't exist gives an invalid image, which callers can test for.
    EXPECT_FALSE (loadPackImage (file.getSiblingFile ("none.png"), "icon", 10, 10).isValid());
}

//==============================================================================
TEST_F (LibraryTest, AnIconIsScaledToTheSquareWrittenAsPngAndReplacesTheOldOne)
{
    writeIndex ({ { "A", {} }, { "B", {} } });
    library().loadContent();
    const auto cache = library().getIndex().getImageCacheFolder();
    const auto pictures = makeTempDir();

    // One icon change and what must be true after it. The steps build on each other, since each
    // starts with the cache the previous one left, so their order matters.
    struct Step
    {
        short pack;
        juce::File file;
        juce::Image image;
        const char* expectedName;
        int width, height;
        const char* cacheAfter;
    };

    // Icons are fitted into a 200 by 200 square with their proportions kept: 400 by 100 becomes
    // 200 by 50, and 10 by 30 becomes 67 by 200, as 66.7 is rounded up. A taken name gets a
    // number. In the last step "img.png" is still in use while the new icon is made, hence
    // "img(2).png", and the old file goes only afterwards.
    const Step steps[] = {
        { 1,
          writePicture (pictures.getChildFile ("photo.jpg"), 400, 100),
          {},
          "photo.png",
          200,
          50,
          "photo.png" },
        { 0, pictures.getChildFile ("photo.jpg"), {}, "photo(2).png", 200, 50, "photo(2).png photo.png" },
        // An image alone, small: enlarged; the pack's old icon goes.
        { 0, {}, makePicture (50, 50), "img.png", 200, 200, "img.png photo.png" },
        { 0, {}, makePicture (10, 30), "img(2).png", 67, 200, "img(2).png photo.png" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.expectedName);
        // Cleared in each round so that the comparison below proves exactly one event for this
        // step.
        listener.events.clear();
        library().setPackIconImage (step.pack, step.file, step.image);
        finishJobs();

        const auto& pack = *library().getPack (step.pack);
        EXPECT_EQ (pack.icon.file, step.expectedName);
        EXPECT_EQ (listener.events, juce::StringArray ({ "icon:" + juce::String (step.pack) }));

        const auto stored = juce::ImageFileFormat::loadFrom (cache.getChildFile (step.expectedName));
        EXPECT_EQ (stored.getWidth(), step.width);
        EXPECT_EQ (stored.getHeight(), step.height);
        EXPECT_TRUE (pack.icon.loader (step.width, step.height).isValid());
        EXPECT_EQ (fileNames (cache).joinIntoString (" "), step.cacheAfter);

        // The index is written by a job of its own that the icon's arrival starts.
        const auto indexNames = [&]
        {
            // The file may not be written yet or may still hold the previous icon. A failed parse
            // or a missing element counts as not ready, and the message loop runs on until the new
            // name appears.
            const auto index = juce::XmlDocument::parse (library().getIndex().getLibraryFile());
            const auto* packs = index != nullptr ? index->getChildByName ("Packs") : nullptr;
            const auto* element = packs != nullptr ? packs->getChildElement (step.pack) : nullptr;
            return element != nullptr && element->getStringAttribute ("icon") == step.expectedName;
        };
        EXPECT_TRUE (runMessageLoopUntil (indexNames));
    }
}

TEST_F (LibraryTest, AnIconSharedWithAnotherPackStaysWhenOneOfThemChanges)
{
    // The picture must exist before loadContent, because loading drops names that have no file in
    // the image folder.
    writePicture (library().getIndex().getImageCacheFolder().getChildFile ("shared.png"), 20, 20);
    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.createNewChildElement ("Favorite");
    auto* packs = root.createNewChildElement ("Packs");
    for (const auto* name : { "A", "B" })
    {
        auto* pack = packs->createNewChildElement ("Pack");
        pack->setAttribute ("name", name);
        pack->setAttribute ("icon", "shared.png");
    }
    writeXml (library().getIndex().getLibraryFile(), root);
    library().loadContent();

    // Pack 0 moves to "img.png" while pack 1 still names "shared.png", so the old file must stay.
    library().setPackIconImage (0, {}, makePicture (20, 20));
    finishJobs();
    EXPECT_TRUE (library().getIndex().getImageCacheFolder().getChildFile ("shared.png").existsAsFile());

    // Neither a file nor an image means that the icon is removed. The listener hears of this just
    // as it does of a new icon.
    library().setPackIconImage (1, {}, {}); // removed: B was the last to use it
    finishJobs();

    EXPECT_EQ (library().getPack (0)->icon.file, "img.png");
    EXPECT_TRUE (library().getPack (1)->icon.file.isEmpty());
    EXPECT_FALSE (library().getIndex().getImageCacheFolder().getChildFile ("shared.png").exists());
    EXPECT_EQ (listener.events, juce::StringArray ({ "icon:0", "icon:1" }));
}

TEST_F (LibraryTest, AnIconThatCannotBeMadeRaisesMessageTwoAndKeepsTheOldOne)
{
    writeIndex ({ { "A", {} } });
    library().loadContent();
    library().setPackIconImage (0, {}, makePicture (20, 20));
    finishJobs();
    // The first icon raised an event of its own; without this the check for silence at the end
    // would fail.
    listener.events.clear();

    // The extension promises a PNG but the content is plain text, so the failure comes from
    // decoding and not from a missing file.
    const auto notAPicture = makeTempDir().getChildFile ("notes.png");
    ASSERT_TRUE (notAPicture.replaceWithText ("no picture here"));
    library().setPackIconImage (0, notAPicture, {});
    finishJobs();

    ASSERT_EQ (popups().getPopups().size(), 1u);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::imageLoadFailed);
    EXPECT_EQ (library().getPack (0)->icon.file, "img.png");
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST_F (LibraryTest, AnIconMadeForAPackThatWentIsThrownAway)
{
    writeIndex ({ { "A", {} } });
    library().loadContent();

    // Holds the job back until the list has been replaced; otherwise the icon could arrive while
    // pack A is still there.
    PoolBlocker blocker;
    library().setPackIconImage (0, {}, makePicture (20, 20));

    // The list is read anew and the pack is another one now, wherever it lies in memory.
    writeIndex ({ { "Other", {} } });
    library().loadContent();
    blocker.stop();
    finishJobs();

    // The new pack also stands at position 0, so matching by position alone would hand it A's
    // icon. The picture made for A must not stay in the cache either.
    EXPECT_TRUE (library().getPack (0)->icon.file.isEmpty());
    EXPECT_TRUE (fileNames (library().getIndex().getImageCacheFolder()).isEmpty());
    EXPECT_TRUE (listener.events.isEmpty());
}

// Pictures are named after the user's files; a name that the file system would read as a home ("~",
// "~user") still leads into the image cache.
TEST_F (LibraryTest, PicturesNamedLikeAHomeStayInTheImageCache)
{
    writeIndex ({ { "A", {} } });
    library().loadContent();
    const auto cache = library().getIndex().getImageCacheFolder();
    const auto pictures = makeTempDir();
    // The last part of the home folder's path serves as a user name that exists on this machine,
    // so "~" followed by it can really lead to a home.
    const auto userName = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFileName();

    for (const auto& name : juce::StringArray { "~", "~.png", "~" + userName, "~" + userName + ".png" })
    {
        SCOPED_TRACE (name);
        // Spelt out whole: getChildFile would read the name as a home too.
        const auto picture = writePicture (juce::File (pictures.getFullPathName() + "/" + name), 16, 16);
        ASSERT_TRUE (picture.existsAsFile());

        library().setPackIconImage (0, picture, {});
        finishJobs();
        const auto icon = library().getPack (0)->icon.file;
        // A stored name of "~" would make getChildFile return the home folder, which is no file,
        // so this fails unless the name was changed to one that stays in the cache.
        EXPECT_TRUE (cache.getChildFile (icon).existsAsFile()) << icon;
        EXPECT_TRUE (library().getImageCacheFile (icon).has_value()) << icon;

        // Covers take another route, through the working copy, and need the same protection for
        // their names.
        auto* copy = library().createCachedPack (0);
        ASSERT_NE (copy, nullptr);
        library().setCachedPackCoverImage (picture, {});
        finishJobs();
        EXPECT_TRUE (cache.getChildFile (copy->cover.file).existsAsFile()) << copy->cover.file;
        EXPECT_TRUE (library().getImageCacheFile (copy->cover.file).has_value()) << copy->cover.file;
        picture.deleteFile();
    }
}

TEST_F (LibraryTest, ACoverGoesToTheWorkingCopyThatAskedForIt)
{
    writeIndex ({ { "A", {} } });
    library().loadContent();
    const auto cache = library().getIndex().getImageCacheFolder();
    const auto photo = writePicture (makeTempDir().getChildFile ("photo.jpg"), 64, 48);

    // Covers are set on the working copy, not on the pack in the list, so the pointer returned
    // here is where results are looked for until another copy is made.
    auto* copy = library().createCachedPack (0);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->name, "A");
    listener.events.clear();

    // A file is copied unchanged under its own name; an image alone is written as PNG.
    library().setCachedPackCoverImage (photo, {});
    finishJobs();
    EXPECT_EQ (copy->cover.file, "photo.jpg");
    EXPECT_EQ (copy->blurredCover.file, "photo.jpg");
    // Identical content shows that a cover is not scaled or encoded again, unlike an icon; scaling
    // happens in the loader when a size is asked for.
    EXPECT_TRUE (cache.getChildFile ("photo.jpg").hasIdenticalContentTo (photo));
    EXPECT_EQ (copy->cover.loader (32, 24).getWidth(), 32);
    EXPECT_TRUE (copy->blurredCover.loader (32, 24).isValid());

    library().setCachedPackCoverImage ({}, makePicture (30, 20));
    finishJobs();
    EXPECT_EQ (copy->cover.file, "img.png");
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (cache.getChildFile ("img.png")).getWidth(), 30);

    // Neither: no cover; no file is deleted before the copy is applied.
    library().setCachedPackCoverImage ({}, {});
    EXPECT_TRUE (copy->cover.file.isEmpty());
    EXPECT_FALSE ((bool)copy->blurredCover.loader);
    EXPECT_EQ (listener.events, juce::StringArray ({ "current", "current", "current" }));
    // The pack in the list has no cover through all of this, because changes stay in the copy
    // until it is applied.
    EXPECT_TRUE (library().getPack (0)->cover.file.isEmpty());

    // A copy replaced while its cover was made leaves nothing behind.
    {
        PoolBlocker blocker;
        library().setCachedPackCoverImage (photo, {});
        // Replaces the working copy while the job waits. The pointer must be taken anew, as the
        // checks below concern the new copy, which must not receive the old one's cover.
        copy = library().createCachedPack (-1);
    }
    finishJobs();
    EXPECT_TRUE (copy->cover.file.isEmpty());
    // Both earlier covers are still there although the copy dropped them. A picture left by the
    // abandoned job would show as a third name.
    EXPECT_EQ (fileNames (cache).joinIntoString (" "), "img.png photo.jpg");
}

TEST_F (LibraryTest, PicturesMadeAtOnceNeverTakeTheSameName)
{
    juce::StringArray names;
    for (int i = 0; i < 8; ++i)
        names.add ("Pack " + juce::String (i));

    std::vector<std::pair<juce::String, juce::StringArray>> packList;
    for (const auto& name : names)
        packList.push_back ({ name, {} });
    writeIndex (packList);
    library().loadContent();
    const auto photo = writePicture (makeTempDir().getChildFile ("photo.jpg"), 300, 300);

    // All start together once the pool is free, each looking for a free "photo.png".
    {
        // Holding the pool until eight jobs are queued makes them compete for the name. Run one
        // after another, they would find free names without any need for care.
        PoolBlocker blocker;
        for (short i = 0; i < 8; ++i)
            library().setPackIconImage (i, photo, {});
    }
    finishJobs();

    // Counts distinct names, so two packs sharing a file would give fewer than eight. A single
    // pack left without an icon would still add an empty name and reach eight; the count of files
    // below catches that, as it would be seven.
    juce::StringArray icons;
    for (int i = 0; i < 8; ++i)
        icons.addIfNotAlreadyThere (library().getPack (i)->icon.file);

    EXPECT_EQ (icons.size(), 8);
    EXPECT_EQ (fileNames (library().getIndex().getImageCacheFolder()).size(), 8);
}
