#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "kiln/RegularFile.h"
#include "kiln/Utf8Text.h"
#include "kiln/XmlReader.h"
#include "support/TestSupport.h"

namespace
{
juce::String nested (int levels)
{
    juce::String open, close;
    for (int i = 0; i < levels; ++i)
    {
        open << "<a>";
        close << "</a>";
    }
    return open + close;
}

juce::MemoryBlock bytesOf (const char* text)
{
    return { text, std::strlen (text) };
}
} // namespace

// The scan counts what the framework's parser would nest into, and refuses what it cannot follow.
TEST (XmlReader, MeasuresTheNestingTheParserWouldReach)
{
    struct Case
    {
        const char* name;
        juce::String text;
        std::optional<int> depth;
    };

    const Case cases[] = {
        { "one element", "<a/>", 1 },
        { "header, comment and instruction", "<?xml version=\"1.0\"?><!-- c --><a><?p x?><b/></a>", 2 },
        { "three levels", "<a x=\"1\"><b><c/></b><b/></a>", 3 },
        { "close tags inside values", "<a x=\"/>\" y='</a>'><b/></a>", 2 },
        { "tags inside a comment", "<a><!-- <b><c><d> --></a>", 1 },
        { "tags inside CDATA", "<a><![CDATA[<b><c><d>]]></a>", 1 },
        { "written entities", "<a x=\"&amp;&lt;&#10;&#x41;\">&quot;&apos;&gt;</a>", 1 },
        { "cut short", "<a><b><c", 2 },
        { "text only", "plain", 0 },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"<b><b>\">]><a>&e;</a>", std::nullopt },
        { "unknown entity", "<a>&nbsp;</a>", std::nullopt },
        // The parser reads a numeric entity up to its ';', past the closing quote: it would nest where
        // the quotes suggest it closed.
        { "entity eating its quote", "<a b=\"&#x\"/>\" c=\"1\"><a/></a>", std::nullopt },
        { "unquoted value", "<a b=1><c/></a>", std::nullopt },
        { "no tag name", "<a>< ></a>", std::nullopt },
        { "256 levels", nested (256), 256 },
        { "257 levels", nested (257), std::nullopt },
        { "28,000 levels", nested (28000), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kiln::XmlReader::measureDepth (c.text), c.depth);

        // What the scan accepts the parser reads; what it refuses is never handed to the parser.
        const auto parsed = kiln::XmlReader::parse (c.text);
        if (!c.depth.has_value())
        {
            EXPECT_EQ (parsed, nullptr);
        }
    }

    EXPECT_NE (kiln::XmlReader::parse (nested (256)), nullptr);
}

// Malformed UTF-8 is replaced, so the parser and every later string step see well-formed text; valid
// text comes through unchanged.
TEST (XmlReader, ReplacesMalformedUtf8)
{
    struct Case
    {
        const char* bytes;
        const char* attribute; // as UTF-8
    };

    const Case cases[] = {
        { "<a f=\"\xc3/x.wav\"/>", "\xef\xbf\xbd/x.wav" },
        { "<a f=\"\xf0\"/>", "\xef\xbf\xbd" },
        { "<a f=\"\xed\xa0\x80\"/>", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "\xef\xbb\xbf<a f=\"caf\xc3\xa9\"/>", "caf\xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        const auto data = bytesOf (c.bytes);
        const auto root = kiln::XmlReader::parse (data.getData(), data.getSize());
        ASSERT_NE (root, nullptr) << c.bytes;
        EXPECT_STREQ (root->getStringAttribute ("f").toRawUTF8(), c.attribute);
        EXPECT_TRUE (kiln::Utf8Text::isValid (root->getStringAttribute ("f")));
    }

    // A lead byte as the very last byte: the parser would step over the end of the text.
    const char cut[] = { '<', 'a', '/', '>', '\xf0' };
    EXPECT_NE (kiln::XmlReader::parse (cut, sizeof (cut)), nullptr);
}

TEST (XmlReader, ReadsTheFrameworksBinaryStateForm)
{
    juce::XmlElement element ("State");
    element.setAttribute ("x", "caf\xc3\xa9");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);

    const auto read = kiln::XmlReader::parseBinaryState (block.getData(), (int)block.getSize());
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&element, false));

    // A length past the data is cut to the data; a wrong magic number or no length gives nothing.
    auto longer = block;
    static_cast<juce::uint32*> (longer.getData())[1] = 0x7fffffff;
    EXPECT_NE (kiln::XmlReader::parseBinaryState (longer.getData(), (int)longer.getSize()), nullptr);

    auto wrongMagic = block;
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (kiln::XmlReader::parseBinaryState (wrongMagic.getData(), (int)wrongMagic.getSize()), nullptr);

    auto negative = block;
    static_cast<juce::uint32*> (negative.getData())[1] = 0xffffffff;
    EXPECT_EQ (kiln::XmlReader::parseBinaryState (negative.getData(), (int)negative.getSize()), nullptr);

    EXPECT_EQ (kiln::XmlReader::parseBinaryState (block.getData(), 8), nullptr);
}

// Folders, pipes, devices and oversized files are not read; reading never waits for a writer.
TEST (XmlReader, ReadsOnlyRegularFilesOfBoundedSize)
{
    const auto folder = tessellon::test::makeTempDir();

    const auto document = folder.getChildFile ("doc.qvx");
    ASSERT_TRUE (document.replaceWithText ("<Doc v=\"1\"/>"));

    const auto link = folder.getChildFile ("link.qvx");
    ASSERT_TRUE (document.createSymbolicLink (link, true));

    const auto [pipe, zeroes, namedLikeAFile] = tessellon::test::makeNonRegularFiles (folder, ".qvx");
    ASSERT_TRUE (pipe.exists() && zeroes.exists() && namedLikeAFile.exists());

    const auto empty = folder.getChildFile ("empty.qvx");
    ASSERT_TRUE (empty.create());

    const auto large = folder.getChildFile ("large.qvx");
    ASSERT_TRUE (large.replaceWithText ("<Doc>" + juce::String::repeatedString ("<e/>", 300) + "</Doc>"));

    struct Case
    {
        juce::File file;
        bool regular;
        bool read;
    };

    const Case cases[] = {
        { document, true, true },
        { link, true, true },
        { pipe, false, false },
        { zeroes, false, false },
        { namedLikeAFile, false, false },
        { juce::File ("/"), false, false },
        { folder.getChildFile ("missing.qvx"), false, false },
        { empty, true, false },
        { large, true, false }, // over the limit given below
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (kiln::RegularFile::isRegularFile (c.file), c.regular);
        EXPECT_EQ (kiln::XmlReader::parseFile (c.file, 1000) != nullptr, c.read);
    }

    EXPECT_NE (kiln::XmlReader::parseFile (large), nullptr);

    const auto loaded = kiln::RegularFile::load (document, 12);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->toString(), "<Doc v=\"1\"/>");
    EXPECT_FALSE (kiln::RegularFile::load (document, 11).has_value());
}

// Every new name is filed in the framework's one sorted list of names: a document of a few hundred
// thousand different names took over a minute. Names used again and again cost nothing more.
TEST (XmlReader, RefusesDocumentsOfTooManyDifferentNames)
{
    const auto document = [] (int numNames, int numElements)
    {
        juce::MemoryOutputStream text;
        text << "<root>";

        for (int e = 0; e < numElements; ++e)
        {
            text << "<S";

            for (int a = 0; a < numNames; ++a)
                text << " f" << a << "=\"" << a << "\"";

            text << "/>";
        }

        text << "</root>";
        return text.toString();
    };

    // root and S are names too.
    EXPECT_NE (kiln::XmlReader::parse (document (kiln::XmlReader::maxNames - 2, 1)), nullptr);
    EXPECT_EQ (kiln::XmlReader::parse (document (kiln::XmlReader::maxNames - 1, 1)), nullptr);
    EXPECT_EQ (kiln::XmlReader::parse (document (300000, 1)), nullptr);

    const auto many = kiln::XmlReader::parse (document (8, 20000));
    ASSERT_NE (many, nullptr);
    EXPECT_EQ (many->getNumChildElements(), 20000);

    // Many tags of different names count as well.
    juce::String tags ("<root>");
    for (int i = 0; i < kiln::XmlReader::maxNames; ++i)
        tags << "<t" << i << "/>";
    EXPECT_EQ (kiln::XmlReader::parse (tags + "</root>"), nullptr);
}
