/*
 * Checks that a location built from a file or a full path keeps its local file and its URL in step
 * through parent lookup, copies and moves. URLs are compared as text through urlOf(), and
 * expectEmpty() defines the empty state: an empty URL and a default juce::File.
 */
#include <gtest/gtest.h>

#include "kiln/File.h"

#include <utility>

namespace
{
const juce::File sampleFile ("/tmp/pack/samples.tlsample/kick.wav");

// juce::URL's operator== compares empty memory blocks with memcmp on null pointers, which UBSan rejects.
juce::String urlOf (const juce::File& f)
{
    return juce::URL (f).toString (true);
}

void expectEmpty (const kiln::File& location)
{
    EXPECT_TRUE (location.getURL().isEmpty());
    EXPECT_EQ (location.getLocalFile(), juce::File());
}
} // namespace

TEST (KilnFile, KeepsTheFileWithItsURL)
{
    for (const auto& location : { kiln::File (sampleFile), kiln::File (sampleFile.getFullPathName()) })
    {
        EXPECT_EQ (location.getLocalFile(), sampleFile);
        EXPECT_EQ (location.getURL().toString (true), urlOf (sampleFile));
        EXPECT_EQ (location.getURL().getLocalFile(), sampleFile);
        EXPECT_EQ (location.getFullPathName(), "/tmp/pack/samples.tlsample/kick.wav");
        EXPECT_EQ (location.getFileName(), "kick.wav");

        const auto archive = location.getParentDirectory();
        EXPECT_EQ (archive.getLocalFile(), juce::File ("/tmp/pack/samples.tlsample"));
        EXPECT_EQ (archive.getURL().toString (true), urlOf (juce::File ("/tmp/pack/samples.tlsample")));
    }

    expectEmpty (kiln::File());
}

TEST (KilnFile, AMoveLeavesTheSourceEmpty)
{
    kiln::File source (sampleFile);
    const kiln::File copy (source);
    EXPECT_EQ (copy.getLocalFile(), sampleFile);
    EXPECT_EQ (source.getURL().toString (true), copy.getURL().toString (true));

    kiln::File moved (std::move (source));
    EXPECT_EQ (moved.getLocalFile(), sampleFile);
    EXPECT_EQ (moved.getURL().toString (true), urlOf (sampleFile));
    // The source is read after the move on purpose. Both of its parts have to be empty, since a
    // file left behind without its URL would make the two disagree.
    expectEmpty (source);

    // Starts with another file, so the assignment has to replace both parts.
    kiln::File assigned (juce::File ("/tmp/other.wav"));
    assigned = std::move (moved);
    EXPECT_EQ (assigned.getLocalFile(), sampleFile);
    EXPECT_EQ (assigned.getURL().toString (true), urlOf (sampleFile));
    expectEmpty (moved);
}
