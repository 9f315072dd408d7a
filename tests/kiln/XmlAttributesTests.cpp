/*
 * Checks reading an element's attributes into a list and replacing them all from one. The first
 * test edits the middle of three siblings and then looks at everything around the attributes,
 * including after writing the document out and parsing it again; the second does the same round of
 * read, change and replace with a very large element.
 */
#include <gtest/gtest.h>

#include "kiln/XmlAttributes.h"

namespace
{
// Lists the attributes through the framework's own accessors, so that replace is checked without
// relying on read.
juce::StringArray describe (const juce::XmlElement& element)
{
    juce::StringArray lines;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        lines.add (element.getAttributeName (i) + "=" + element.getAttributeValue (i));

    return lines;
}
} // namespace

// Read in order and replaced whole, in one pass each: values of any text survive exactly, and the element
// keeps its tag, its children and its place among its siblings.
TEST (XmlAttributes, ReadAndReplaceKeepEverythingElse)
{
    auto parent = juce::parseXML ("<Sounds><S a=\"1\"/><S f0=\"x\" rrLayer=\"2\" bpm0=\"120\">text<child "
                                  "k=\"v\"/>more</S><S z=\"3\"/></Sounds>");
    ASSERT_NE (parent, nullptr);
    auto* sound = parent->getChildElement (1);

    const auto read = kiln::XmlAttributes::read (*sound);
    ASSERT_EQ (read.size(), 3u);
    EXPECT_EQ (read[0], std::make_pair (juce::String ("f0"), juce::String ("x")));
    EXPECT_EQ (read[2], std::make_pair (juce::String ("bpm0"), juce::String ("120")));

    // Markup characters, both quotes, line ends, a tab, non-ASCII letters and a control character:
    // text that would change if it were escaped or normalised on the way.
    const juce::String awkward = juce::String ("a & b < c > d \" e ' f\r\n\tg ") +
                                 juce::String (juce::CharPointer_UTF8 ("\xc3\xbc\xe2\x82\xac")) +
                                 juce::String::charToString (1);
    // "f1" stands in it twice and "f0" is empty: the list is not a map, and both entries must
    // stay, in their places.
    kiln::XmlAttributes::List list{ { "f1", awkward }, { "rrLayer", "2" }, { "f0", "" }, { "f1", "twice" } };
    kiln::XmlAttributes::replace (*sound, list);

    juce::StringArray expected;
    expected.addArray (
        { "f1=" + awkward, juce::String ("rrLayer=2"), juce::String ("f0="), juce::String ("f1=twice") });
    EXPECT_EQ (describe (*sound), expected);
    EXPECT_EQ (kiln::XmlAttributes::read (*sound), list);
    EXPECT_EQ (sound->getTagName(), "S");
    // The two pieces of text on either side of the child, joined.
    EXPECT_EQ (sound->getAllSubText(), "textmore");
    ASSERT_NE (sound->getChildByName ("child"), nullptr);
    EXPECT_EQ (sound->getChildByName ("child")->getStringAttribute ("k"), "v");
    EXPECT_EQ (parent->getNumChildElements(), 3);
    EXPECT_EQ (parent->getChildElement (2)->getStringAttribute ("z"), "3");

    // Written and read back, the document says the same.
    const auto again = juce::parseXML (parent->toString());
    ASSERT_NE (again, nullptr);
    // False makes the order of the attributes count in the comparison.
    EXPECT_TRUE (again->isEquivalentTo (parent.get(), false));

    // An empty list takes away the attributes and leaves the text.
    kiln::XmlAttributes::replace (*sound, {});
    EXPECT_EQ (sound->getNumAttributes(), 0);
    EXPECT_EQ (sound->getAllSubText(), "textmore");
}

// Twenty thousand attributes are read and rewritten whole.
TEST (XmlAttributes, ManyAttributes)
{
    juce::MemoryOutputStream text;
    text << "<S";
    for (int i = 0; i < 20000; ++i)
        text << " f" << i << "=\"" << i << "\"";
    text << "/>";
    auto sound = juce::parseXML (text.toString());
    ASSERT_NE (sound, nullptr);

    auto list = kiln::XmlAttributes::read (*sound);
    ASSERT_EQ (list.size(), 20000u);

    // Bound by reference, so the list itself changes: "0" becomes "v0".
    for (auto& [name, value] : list)
        value = "v" + value;

    kiln::XmlAttributes::replace (*sound, list);
    EXPECT_EQ (sound->getAttributeValue (0), "v0");
    // Looks the last one up by name, where the line above takes the first by position.
    EXPECT_EQ (sound->getStringAttribute ("f19999"), "v19999");
    EXPECT_EQ (kiln::XmlAttributes::read (*sound).size(), 20000u);
}
