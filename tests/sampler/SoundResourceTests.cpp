/*
 * Tests the layer that turns a sample's location into bytes, without decoding audio. A location is
 * first classed as a plain file or an archive entry, which decides its container and the kind of
 * resource created. The resource then hands out stream views, which must stay within their entry
 * and keep positions of their own. A failure shows up as a null view or stream, while the resource
 * object itself is still created.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "SampleFixtures.h"
#include "kiln/ZipFile.h"
#include "sampler/ArchiveSoundResource.h"
#include "sampler/FileSoundResource.h"
#include "sampler/QVSoundResource.h"
#include "sampler/StreamWrapper.h"

using namespace tessellon::test;

namespace
{
// A limit of -1 makes JUCE copy until the stream ends, so a stream running past its entry would
// give too many bytes.
juce::MemoryBlock readAll (juce::InputStream& stream)
{
    juce::MemoryOutputStream out;
    out.writeFromInputStream (stream, -1);
    return out.getMemoryBlock();
}

// The byte count leaves out the terminating zero, so "KICK-BYTES" becomes exactly 10 bytes.
juce::MemoryBlock bytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

TEST (SoundResource, ArchiveRuleAndContainers)
{
    const auto folder = makeTempDir();
    const auto path = [&] (const char* relative) { return kiln::File (folder.getChildFile (relative)); };

    struct Case
    {
        const char* location;
        bool isEntry;
        const char* container;
    };

    // None of these files are created; the expected answers follow from the path. A parent folder
    // name containing ".tlsample" makes the location an entry, even with more text after it, but
    // upper case does not count.
    const Case cases[] = {
        { "samples.tlsample/kick.wav", true, "samples.tlsample" },
        { "kick.wav", false, "kick.wav" },
        { "old.tlsample.bak/kick.wav", true, "old.tlsample.bak" },
        { "SAMPLES.TLSAMPLE/kick.wav", false, "SAMPLES.TLSAMPLE/kick.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        const auto location = path (c.location);
        EXPECT_EQ (isSampleArchiveEntry (location), c.isEntry);
        EXPECT_EQ (getSampleContainerLocation (location).getLocalFile(), folder.getChildFile (c.container));
        // The container hash is that of the container's full path, so entries of one archive share
        // it, while the location hash below differs by entry.
        EXPECT_EQ (hashSampleContainer (location),
                   folder.getChildFile (c.container).getFullPathName().hashCode64());
        EXPECT_EQ (hashSampleLocation (location), location.getFullPathName().hashCode64());
    }

    // Pins the hash formula: (97 * 101 + 98) * 101 + 99 = 999494. The pool test with two colliding
    // paths depends on it.
    EXPECT_EQ (juce::String ("abc").hashCode64(), 999494);
    EXPECT_EQ (juce::String().hashCode64(), 0);
}

// Views of stored entries hand out exactly the entry's bytes and nothing after them; compressed,
// missing and nested entries give no view; the input stream matches names ignoring case.
TEST (SoundResource, ArchiveViewsStayInsideTheirEntry)
{
    const auto folder = makeTempDir();
    const auto archive =
        writeArchive (folder.getChildFile ("samples.tlsample"),
                      { { "kick.wav", bytes ("KICK-BYTES"), 0 },
                        { "Snare.wav", bytes ("SNARE-BYTES-FOLLOWING"), 0 },
                        { "packed.wav", bytes (juce::String::repeatedString ("abc", 500)), 9 },
                        { "sub/hat.wav", bytes ("HAT"), 0 } });
    const auto entry = [&] (const char* name) { return kiln::File (archive.getChildFile (name)); };

    // The resource is made from an entry's location but stands for the whole archive, as the
    // location check below shows.
    auto resource = createSoundResource (entry ("kick.wav"));
    ASSERT_NE (dynamic_cast<ArchiveSoundResource*> (resource.get()), nullptr);
    EXPECT_EQ (resource->getLocation().getLocalFile(), archive);

    // Repeats the checks for the four view indices. A view taken later must start at the beginning
    // of the entry, whatever the earlier ones did.
    for (int i = 0; i < 4; ++i)
    {
        auto view = resource->createReaderStream (entry ("kick.wav"), i);
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->getTotalLength(), 10);

        // Asking for far more than the entry holds stops at its end.
        juce::HeapBlock<char> buffer (100, true);
        EXPECT_EQ (view->read (buffer, 100), 10);
        EXPECT_EQ (juce::String (buffer.get(), 10), "KICK-BYTES");
        EXPECT_TRUE (view->isExhausted());
        EXPECT_EQ (view->read (buffer, 100), 0);

        // A position set past the end reads nothing either.
        view->setPosition (8);
        EXPECT_EQ (view->read (buffer, 100), 2);
        view->setPosition (200);
        EXPECT_EQ (view->read (buffer, 100), 0);
    }

    auto shared = resource->createSharedStream (entry ("kick.wav"));
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (readAll (*shared), bytes ("KICK-BYTES"));

    // In order: compressed, not there, wrong case, and stored in a subfolder. Views match names
    // exactly, unlike the plain input stream further down.
    for (auto* name : { "packed.wav", "missing.wav", "snare.wav", "hat.wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (resource->createReaderStream (entry (name), 0), nullptr);
        EXPECT_EQ (resource->createSharedStream (entry (name)), nullptr);
    }

    // The plain stream finds "Snare.wav" under any case, and stops at the entry's end too.
    auto snare = createSampleInputStream (entry ("snare.wav"));
    ASSERT_NE (snare, nullptr);
    EXPECT_EQ (readAll (*snare), bytes ("SNARE-BYTES-FOLLOWING"));

    // Ignoring case does not loosen the other rules: compressed and missing entries still give
    // null here, as does an archive that is not there.
    EXPECT_EQ (createSampleInputStream (entry ("packed.wav")), nullptr);
    EXPECT_EQ (createSampleInputStream (entry ("missing.wav")), nullptr);
    EXPECT_EQ (createSampleInputStream (kiln::File (folder.getChildFile ("none.tlsample/kick.wav"))),
               nullptr);
}

TEST (SoundResource, MissingOrBrokenArchiveGivesNoViews)
{
    const auto folder = makeTempDir();
    const auto notZip = folder.getChildFile ("bad.tlsample");
    notZip.replaceWithText ("this is not a zip archive at all");

    // The resource is used without a null check, because a bad archive is reported through the
    // views.
    for (const auto& archive : { folder.getChildFile ("missing.tlsample"), notZip })
    {
        auto resource = createSoundResource (kiln::File (archive.getChildFile ("kick.wav")));
        EXPECT_EQ (resource->createReaderStream (kiln::File (archive.getChildFile ("kick.wav")), 0), nullptr);
        EXPECT_EQ (resource->createSharedStream (kiln::File (archive.getChildFile ("kick.wav"))), nullptr);
    }
}

// The four reader views of a plain file share one stream; every read seeks first, so interleaved
// reads still return each view's own bytes.
TEST (SoundResource, PlainFileViewsShareOneStream)
{
    const auto file = makeTempDir().getChildFile ("plain.bin");
    juce::MemoryBlock data (4096);

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char)(i * 7);

    file.replaceWithData (data.getData(), data.getSize());

    auto resource = createSoundResource (kiln::File (file));
    ASSERT_NE (dynamic_cast<FileSoundResource*> (resource.get()), nullptr);

    std::vector<std::unique_ptr<StreamWrapper>> views;

    for (int i = 0; i < 4; ++i)
        views.push_back (resource->createReaderStream (kiln::File (file), i));

    // The shared stream joins the four reader views, so five positions compete for the one file.
    views.push_back (resource->createSharedStream (kiln::File (file)));

    for (size_t v = 0; v < views.size(); ++v)
    {
        ASSERT_NE (views[v], nullptr);
        EXPECT_EQ (views[v]->getTotalLength(), 4096);
        // Sets the positions 0, 100, 200, 300 and 400 before the first read, so a view that kept
        // no position of its own would be found out.
        views[v]->setPosition ((juce::int64)v * 100);
    }

    // If a view did not seek, view 1 would continue at byte 16, where view 0 stopped, instead of
    // at 100. After 20 rounds of 16 bytes the furthest view is at 720, well inside the 4096 bytes.
    for (int round = 0; round < 20; ++round)
    {
        for (size_t v = 0; v < views.size(); ++v)
        {
            const auto position = views[v]->getPosition();
            char chunk[16];
            ASSERT_EQ (views[v]->read (chunk, 16), 16);

            for (int i = 0; i < 16; ++i)
                ASSERT_EQ (chunk[i], data[(size_t)(position + i)]);
        }
    }

    EXPECT_EQ (createSoundResource (kiln::File (file.getSiblingFile ("missing.wav")))
                   ->createReaderStream (kiln::File (file.getSiblingFile ("missing.wav")), 0),
               nullptr);
}
