#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace kiln
{
// Adds children at the end of an element in one pass. The framework's own append walks the whole list
// of children each time, so a list of thousands built that way takes the square of its length. The
// children join the parent, in the order added, when the appender goes; the parent's list must not be
// read before then.
class XmlAppender
{
public:
    explicit XmlAppender (juce::XmlElement& parentElement) : parent (parentElement) {}
    ~XmlAppender();

    // A new child of that tag.
    juce::XmlElement* add (const juce::String& tag);

    // Takes the element as the next child.
    juce::XmlElement* add (juce::XmlElement* child);

private:
    juce::XmlElement& parent;
    std::vector<juce::XmlElement*> children;

    JUCE_DECLARE_NON_COPYABLE (XmlAppender)
};
} // namespace kiln
