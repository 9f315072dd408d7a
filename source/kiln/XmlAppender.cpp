#include "kiln/XmlAppender.h"

namespace kiln
{
XmlAppender::~XmlAppender()
{
    // Putting each at the front, from the last, costs the same for every child.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        parent.prependChildElement (*child);
}

juce::XmlElement* XmlAppender::add (const juce::String& tag)
{
    return add (new juce::XmlElement (tag));
}

juce::XmlElement* XmlAppender::add (juce::XmlElement* child)
{
    children.push_back (child);
    return child;
}
} // namespace kiln
