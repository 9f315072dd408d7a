#pragma once

// The built VST3 plug-in loaded through the framework's own VST3 host, as a DAW loads it, and the
// plug-in's document inside the host's state.

#include <memory>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/Vst3Documents.h"

#ifndef TESSELLON_VST3_BINARY
#error "TESSELLON_VST3_BINARY names the plug-in's shared library inside its bundle"
#endif

namespace coretest
{
inline juce::File getVst3Bundle()
{
    return tessellon::test::vst3BundleOf (juce::File (TESSELLON_VST3_BINARY));
}

using tessellon::test::documentOf;
using tessellon::test::withDocument;

// Finds the bundle's one plug-in and makes instances of it.
class Vst3Loader
{
public:
    // False (with a test failure) when the bundle is missing or describes other than one plug-in.
    bool load()
    {
        EXPECT_TRUE (getVst3Bundle().isDirectory()) << getVst3Bundle().getFullPathName();
        format.findAllTypesForFile (types, getVst3Bundle().getFullPathName());
        EXPECT_EQ (types.size(), 1);
        return types.size() == 1;
    }

    const juce::PluginDescription& getDescription() const { return *types[0]; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0,
                                                               int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace coretest
