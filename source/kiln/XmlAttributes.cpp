#include "kiln/XmlAttributes.h"

namespace kiln
{
namespace
{
// As the framework writes attribute values, with every control character as a reference, so that the
// parser gives back exactly the text.
void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '&':
                out << "&amp;";
                break;
            case '"':
                out << "&quot;";
                break;
            case '<':
                out << "&lt;";
                break;
            case '>':
                out << "&gt;";
                break;
            default:
                if (c < 0x20)
                    out << "&#" << (int)c << ';';
                else
                    out.appendUTF8Char (c);
                break;
        }
    }
}
} // namespace

XmlAttributes::List XmlAttributes::read (const juce::XmlElement& element)
{
    // The first attribute is the one the framework reaches at once: the copy gives them up from the front.
    List list;
    juce::XmlElement copy (element);

    for (;;)
    {
        const auto& name = copy.getAttributeName (0);

        if (name.isEmpty())
            break;

        list.emplace_back (name, copy.getAttributeValue (0));
        copy.removeAttribute (list.back().first);
    }

    return list;
}

void XmlAttributes::replace (juce::XmlElement& element, const List& attributes)
{
    // The parser is the one way to build a list of attributes in a single pass.
    juce::MemoryOutputStream text;
    text << "<a";

    for (const auto& [name, value] : attributes)
    {
        text << ' ' << name << "=\"";
        writeEscaped (text, value);
        text << '"';
    }

    text << "/>";
    const auto parsed = juce::XmlDocument::parse (text.toString());

    if (parsed == nullptr)
    {
        // Only a name that is no XML name gets here; the slow way still gives the right result.
        element.removeAllAttributes();

        for (const auto& [name, value] : attributes)
            element.setAttribute (name, value);

        return;
    }

    // Copying an element keeps its place among its siblings; the children are taken off first and put
    // back in order, each at the front.
    std::vector<juce::XmlElement*> children;

    while (auto* child = element.getFirstChildElement())
    {
        element.removeChildElement (child, false);
        children.push_back (child);
    }

    const auto tag = element.getTagName();
    element = *parsed;
    element.setTagName (tag);

    for (auto child = children.rbegin(); child != children.rend(); ++child)
        element.prependChildElement (*child);
}
} // namespace kiln
