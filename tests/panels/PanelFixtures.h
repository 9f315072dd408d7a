#pragma once

// Sounds for the page tests: a hand-mapped sound over a key range, and a layer's sounds as the XML a
// group file or a library drag carries.

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "groups/QVGroupManager.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
// A sound mapped by hand over keys first to end - 1.
inline void mapKeys (QVLayer& layer, int first, int end)
{
    static const auto sine = writeSine (makeTempDir().getChildFile ("keys.wav"), 440.0, 4800);
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (sine), sine, 120 });
    d.keyRange = { first, end };
    d.baseKey = first;
    d.rootNote = first;
    d.repitchMode = QVRepitchMode::resampling;
    ASSERT_NE (layer.addSound (d, 0, 0, true), nullptr);
}

// The layer's sounds under the given tag, as group files and drags carry them.
inline std::unique_ptr<juce::XmlElement> soundsOf (const QVLayer& layer, const juce::String& tag)
{
    auto root = std::make_unique<juce::XmlElement> (tag);
    root->setAttribute ("gv", 1);
    layer.saveSounds (*root);
    return root;
}
} // namespace tessellon::test
