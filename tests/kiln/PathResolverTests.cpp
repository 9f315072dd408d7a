/*
 * Checks the path rules with tables of inputs and expected answers, in three stages: whether a
 * text is a well-formed path, whether a file lies inside a folder, and what a relative path
 * becomes below a root. The last builds on the ideas of the first two, and a refusal there shows
 * as an empty path. Malformed UTF-8 is made by a helper that sends the bytes through the XML
 * parser.
 */
#include <gtest/gtest.h>

#include "kiln/PathResolver.h"
#include "kiln/Utf8Text.h"

namespace
{
// A string holding exactly these bytes, as the framework's XML parser makes them from a document.
juce::String rawString (const char* bytes)
{
    // The bytes go between the quotes unescaped, so they must hold no quote, ampersand or
    // less-than sign; a failed parse gives an empty string.
    const auto xml =
        juce::XmlDocument::parse (juce::String ("<a f=\"") + juce::String::fromUTF8 (bytes) + "\"/>");
    return xml != nullptr ? xml->getStringAttribute ("f") : juce::String();
}
} // namespace

TEST (PathResolver, ChecksPathsAsText)
{
    struct Case
    {
        juce::String path;
        bool ok;
    };

    const Case cases[] = {
        { "a/b.wav", true },  { "/abs/b.wav", true }, { "/", true },   { "caf\xc3\xa9.wav", true },
        { "", false },        { "a//b.wav", false },  { "a/", false }, { "//a", false },
        { "../x.wav", true }, // text only: climbing is for resolveBelow to judge
    };

    for (const auto& c : cases)
        EXPECT_EQ (kiln::PathResolver::isPathText (c.path), c.ok) << c.path;

    const auto broken = rawString ("\xc3/x.wav");
    // Shows that the bad bytes survived the parse: an empty string would be refused by the next
    // check too, but for another reason.
    EXPECT_FALSE (kiln::Utf8Text::isValid (broken));
    EXPECT_FALSE (kiln::PathResolver::isPathText (broken));
}

TEST (PathResolver, DecidesContainmentWithoutRecursion)
{
    struct Case
    {
        const char* file;
        const char* folder;
        bool inside;
    };

    const Case cases[] = {
        { "/lib/a.wav", "/lib", true },      { "/lib/x/y/a.wav", "/lib", true }, { "/lib", "/lib", false },
        { "/library/a.wav", "/lib", false }, { "/other/a.wav", "/lib", false },  { "/a.wav", "/", true },
        { "/lib/a.wav", "", false },
    };

    // "/library" begins with the same letters as "/lib" but is another folder, so comparing bare
    // prefixes would fail here.
    for (const auto& c : cases)
        EXPECT_EQ (kiln::PathResolver::isInside (juce::File (c.file), juce::File (c.folder)), c.inside)
            << c.file << " in " << c.folder;

    // A very deep path is decided as quickly as a shallow one.
    const auto deep = juce::File ("/lib" + juce::String::repeatedString ("/d", 20000) + "/a.wav");
    // 20,000 folders lie between the two, enough to make one call per level costly in stack.
    EXPECT_TRUE (kiln::PathResolver::isInside (deep, juce::File ("/lib")));
}

TEST (PathResolver, ResolvesRelativePathsOnlyBelowTheRoot)
{
    const juce::File root ("/home/user/Library");

    struct Case
    {
        juce::String relative;
        juce::String resolved; // empty: refused
    };

    const Case cases[] = {
        { "Packs/kick.wav", "/home/user/Library/Packs/kick.wav" },
        { "./a/../b.wav", "/home/user/Library/b.wav" },
        { "../Library/b.wav", "/home/user/Library/b.wav" }, // the steps are taken first
        { "a/../../x.wav", "" },
        { "..", "" },
        { ".", "" },
        { "/etc/passwd", "" },
        { "a//b.wav", "" },
        { rawString ("\xc3/x.wav"), "" },
        { rawString ("\xf0\x9f/x.wav"), "" },
    };

    // "./a/../b.wav" loses its steps and leaves b.wav, while "a/../../x.wav" ends at
    // /home/user/x.wav, outside the root. A refused path is an empty juce::File, whose full name
    // is "", so one comparison serves both outcomes.
    for (const auto& c : cases)
        EXPECT_EQ (kiln::PathResolver::resolveBelow (root, c.relative).getFullPathName(), c.resolved)
            << c.relative;
}
