#pragma once

// Group files and hand-made sounds for the tests of the controls that load groups into layers.

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "groups/QVGroupManager.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
// A group file of that display name holding no sounds.
inline void writeEmptyGroup (const QVGroupManager& groups, const juce::String& displayName)
{
    juce::XmlElement root (QVGroupManager::groupRootTag);
    root.setAttribute ("gv", 1);
    root.setAttribute ("pv", "1.3.6");
    const auto file = groups.getGroupsFolder().getChildFile (displayName + QVGroupManager::groupExtension);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (file));
}

// A sound the user mapped by hand: the layer is touched, and the sound is in no group file.
inline void mapSoundByHand (QVLayer& layer)
{
    const auto sine = writeSine (makeTempDir().getChildFile ("hand.wav"), 440.0, 4800);
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (sine), sine, 120 });
    ASSERT_NE (layer.addSound (d, 0, 0, true), nullptr);
    layer.notifyTouchedChanged();
}
} // namespace tessellon::test
