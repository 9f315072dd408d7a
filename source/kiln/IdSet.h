#pragma once

#include <set>

#include <juce_core/juce_core.h>

namespace kiln
{
// Identifier order of every set of ids (presets, favourites, groups): natural (digit runs by value),
// letter case ignored, so ids that differ only in case are one element.
struct NaturalLess
{
    bool operator() (const juce::String& a, const juce::String& b) const
    {
        return a.compareNatural (b, false) < 0;
    }
};

using IdSet = std::set<juce::String, NaturalLess>;
} // namespace kiln
