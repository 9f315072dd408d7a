#pragma once

// The built VST3 plug-in loaded through the framework's own VST3 host, as a DAW loads it, and the
// plug-in's document inside the host's state.

#include <memory>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef TESSELLON_VST3_BINARY
#error "TESSELLON_VST3_BINARY names the plug-in's shared library inside its bundle"
#endif

namespace coretest
{
// Tessellon.vst3/Contents/x86_64-linux/Tessellon.so
inline juce::File getVst3Bundle()
{
    return juce::File (TESSELLON_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// The plug-in's own document inside the host's state: the "IComponent" stream starts with it.
inline std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int)component.getSize());
}

// The host's state with the plug-in's document replaced.
inline juce::MemoryBlock withDocument (const juce::MemoryBlock& hostState, const juce::XmlElement& document)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (document, component);

    auto* element = head->getChildByName ("IComponent");
    element->deleteAllTextElements();
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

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
