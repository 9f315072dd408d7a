#pragma once

#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

namespace kiln
{
// The attributes of an element, all read or all replaced in one pass. The framework reaches an attribute
// only by walking the element's list from its start, by position or by name, so a loop that reads the
// attributes by position, or sets them one after another, grows with the square of their number.
class XmlAttributes
{
public:
    using List = std::vector<std::pair<juce::String, juce::String>>; // names and values, in order

    // Copies the element, children included, to read it: meant for elements with few children.
    static List read (const juce::XmlElement& element);

    // The element's attributes become the list, in its order; its tag and children stay.
    static void replace (juce::XmlElement& element, const List& attributes);
};
} // namespace kiln
