/*
 * Checks the settings object against real files: its defaults, the XML it writes, the ranges it
 * keeps and what a failed write leaves behind. Tests change values through the setters, then look
 * at the file or open a second QVSettings on the same path to see what was stored. A change has to
 * be on disk when its setter returns, because the tests read or delete the file straight
 * afterwards. The value in memory and the one on disk may differ after a failed write, so the two
 * are checked separately.
 */
#include <gtest/gtest.h>

#include "core/QVSettings.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

namespace
{
juce::File settingsFileIn (const juce::File& folder)
{
    return folder.getChildFile ("Corvantis").getChildFile ("Tessellon").getChildFile ("settings.qvx");
}

juce::File writeSettingsFile (const juce::String& xml)
{
    const auto file = settingsFileIn (tessellon::test::makeTempDir());
    // EXPECT is used because the ASSERT macros need a function that returns void. After a failure
    // here the caller still receives the path and carries on.
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText (xml));
    return file;
}

TEST (Settings, DefaultsWithoutAFileAndNothingWrittenUntilAChange)
{
    const auto file = settingsFileIn (tessellon::test::makeTempDir());
    QVSettings settings (file);

    EXPECT_FALSE (settings.isMpeEnabled());
    EXPECT_EQ (settings.getExtraFontHeight(), 0);
    EXPECT_EQ (settings.getFontScale(), 1.0f);
    EXPECT_EQ (settings.getPreloadCacheBuffers(), 8);
    EXPECT_EQ (settings.getReadCacheSize(), 128);
    EXPECT_EQ (settings.getReadCacheThreads(), 1);

    // One thread is already the value in force, so there is no change to store, and neither the
    // file nor its folder may appear.
    settings.setReadCacheThreads (1);
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (file.getParentDirectory().exists());

    // The first change creates the folder and the file.
    settings.setExtraFontHeight (20);
    // An extra height of 0 gave 1.0 above and 20 gives 1.2, which fits 1 + height / 100.
    EXPECT_EQ (settings.getFontScale(), 1.2f);
    ASSERT_TRUE (file.existsAsFile());
    // Any entry beside the settings file, such as a leftover temporary one, would raise this
    // count.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(),
               1);
}

TEST (Settings, WritesEveryValueInOrderAndReadsThemBack)
{
    const auto file = settingsFileIn (tessellon::test::makeTempDir());
    {
        // The writing object is gone before the file is examined, so the values checked below can
        // come only from disk.
        QVSettings settings (file);
        settings.setMpeEnabled (true);
        settings.setExtraFontHeight (10);
        settings.setPreloadCacheBuffers (64);
        settings.setReadCacheSize (1024);
        settings.setReadCacheThreads (3);
    }

    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto root = juce::parseXML (file);
    // parseXML gives null for text it cannot parse, so the test has to stop here before using the
    // pointer.
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "TessellonSettings");

    // Position counts: attribute i must carry name i. The values are compared as text, so the flag
    // has to be stored as "1".
    const char* const names[] = { "mpeEnabled", "extraFontHeight", "preloadCacheBuffers", "readCacheSize",
                                  "readCacheThreads" };
    const char* const values[] = { "1", "10", "64", "1024", "3" };
    ASSERT_EQ (root->getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (root->getAttributeName (i), names[i]);
        EXPECT_EQ (root->getAttributeValue (i), values[i]);
    }

    const QVSettings reloaded (file);
    EXPECT_TRUE (reloaded.isMpeEnabled());
    EXPECT_EQ (reloaded.getExtraFontHeight(), 10);
    EXPECT_EQ (reloaded.getPreloadCacheBuffers(), 64);
    EXPECT_EQ (reloaded.getReadCacheSize(), 1024);
    EXPECT_EQ (reloaded.getReadCacheThreads(), 3);
}

TEST (Settings, LoadingKeepsValuesInTheirRanges)
{
    // One document and the values expected after loading it. An attribute missing from the
    // document is expected at its default: 0, 8, 128 or 1.
    struct Case
    {
        const char* xml;
        int fontHeight, preloadBuffers, cacheSize, threads;
    };
    // Values too large stop at 20, 256, 4096 and 4, values too small at 0, 8, 32 and 1. For the
    // preload buffers 8 is thus both the default and the lower limit: -1 loads as 8. The root tag
    // is not checked, so AnotherTag loads like the usual one.
    const Case cases[] = {
        { "<TessellonSettings extraFontHeight=\"35\"/>", 20, 8, 128, 1 },
        { "<TessellonSettings extraFontHeight=\"-4\"/>", 0, 8, 128, 1 },
        { "<AnotherTag extraFontHeight=\"10\" readCacheThreads=\"2\"/>", 10, 8, 128, 2 },
        { "<TessellonSettings readCacheThreads=\"9\" readCacheSize=\"100000000\" "
          "preloadCacheBuffers=\"100000\"/>",
          0, 256, 4096, 4 },
        { "<TessellonSettings readCacheThreads=\"0\" readCacheSize=\"-5\" preloadCacheBuffers=\"-1\"/>", 0, 8,
          32, 1 },
        { "not xml at all", 0, 8, 128, 1 },
    };

    for (const auto& c : cases)
    {
        const QVSettings settings (writeSettingsFile (c.xml));
        EXPECT_EQ (settings.getExtraFontHeight(), c.fontHeight) << c.xml;
        EXPECT_EQ (settings.getPreloadCacheBuffers(), c.preloadBuffers) << c.xml;
        EXPECT_EQ (settings.getReadCacheSize(), c.cacheSize) << c.xml;
        EXPECT_EQ (settings.getReadCacheThreads(), c.threads) << c.xml;
    }
}

TEST (Settings, SettersKeepValuesInTheirRanges)
{
    QVSettings settings (settingsFileIn (tessellon::test::makeTempDir()));

    settings.setReadCacheThreads (16);
    EXPECT_EQ (settings.getReadCacheThreads(), 4);
    settings.setReadCacheThreads (0);
    EXPECT_EQ (settings.getReadCacheThreads(), 1);
    // 1 << 30 still fits an int, so this tests the upper limit and not an overflow.
    settings.setReadCacheSize (1 << 30);
    EXPECT_EQ (settings.getReadCacheSize(), 4096);
    settings.setPreloadCacheBuffers (1000);
    EXPECT_EQ (settings.getPreloadCacheBuffers(), 256);
    settings.setExtraFontHeight (50);
    EXPECT_EQ (settings.getExtraFontHeight(), 20);
}

TEST (Settings, AnEqualValueDoesNotRewriteTheFile)
{
    const auto file = settingsFileIn (tessellon::test::makeTempDir());
    QVSettings settings (file);

    settings.setReadCacheSize (256);
    // With the file removed, its return shows that a setter has written.
    ASSERT_TRUE (file.deleteFile());

    settings.setReadCacheSize (256);
    settings.setReadCacheThreads (7); // stored as 4
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (file.deleteFile());
    // The new value is compared with the stored 4, not with the 7 that was asked for, so this call
    // changes nothing and must not write.
    settings.setReadCacheThreads (4);
    EXPECT_FALSE (file.exists());
}

TEST (Settings, AFailedWriteKeepsThePreviousFile)
{
    const auto file = settingsFileIn (tessellon::test::makeTempDir());
    QVSettings settings (file);
    settings.setReadCacheSize (512);
    const auto before = file.loadFileAsString();
    ASSERT_TRUE (before.contains ("readCacheSize=\"512\""));

    {
        // The limit lasts only for this scope. The write inside is meant to fail, while the later
        // one with 2048 runs without the limit.
        const tessellon::test::FileSizeLimit limit (16);
        settings.setReadCacheSize (1024);
    }

    EXPECT_EQ (settings.getReadCacheSize(), 1024); // the value is in force for this process
    EXPECT_EQ (file.loadFileAsString(), before);
    // A fresh object knows only the disk, so it still reads 512 while the running one already
    // answers 1024.
    EXPECT_EQ (QVSettings (file).getReadCacheSize(), 512);

    // No half-written temporary file is left beside it.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(),
               1);

    // One failed write must not keep later changes from being stored.
    settings.setReadCacheSize (2048);
    EXPECT_EQ (QVSettings (file).getReadCacheSize(), 2048);
}

TEST (Settings, AFolderThatCannotBeCreatedLeavesTheValueInForce)
{
    const auto folder = tessellon::test::makeTempDir();
    // A plain file takes the name of the first folder level, so the folders below it cannot be
    // made.
    ASSERT_TRUE (folder.getChildFile ("Corvantis").replaceWithText ("a file where the folder should be"));

    QVSettings settings (settingsFileIn (folder));
    settings.setMpeEnabled (true);
    EXPECT_TRUE (settings.isMpeEnabled());
    EXPECT_FALSE (settingsFileIn (folder).exists());
}

TEST (Settings, TheSharedInstanceLivesInTheProductFolder)
{
    auto& settings = QVSettings::getInstance();
    EXPECT_EQ (&settings, &QVSettings::getInstance());

    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Corvantis/Tessellon/settings.qvx");
    // The test goes on to write to this path, so it stops unless the path lies below the test
    // home.
    ASSERT_TRUE (expected.isAChildOf (tessellon::test::getTestHome()));

    // Flipping the current value guarantees a change, and so a write, whatever was stored before.
    // The old value is put back at the end because the instance is shared by the whole process.
    const auto wasEnabled = settings.isMpeEnabled();
    settings.setMpeEnabled (!wasEnabled);
    EXPECT_TRUE (expected.existsAsFile());
    EXPECT_EQ (QVSettings (expected).isMpeEnabled(), !wasEnabled);
    settings.setMpeEnabled (wasEnabled);
}
} // namespace
