#pragma once

#include <juce_core/juce_core.h>

#include "groups/QVGroupManager.h"

namespace screenshots
{
// Empty group files under these display names, so that the group lists have rows to show.
template <typename Names>
void writeEmptyGroups (QVGroupManager& groups, const Names& displayNames)
{
    for (const auto* name : displayNames)
    {
        juce::XmlElement root (QVGroupManager::groupRootTag);
        root.setAttribute ("gv", 1);
        root.setAttribute ("pv", "1.3.6");
        const auto file =
            groups.getGroupsFolder().getChildFile (juce::String (name) + QVGroupManager::groupExtension);
        file.getParentDirectory().createDirectory();
        root.writeTo (file);
    }
}
} // namespace screenshots
