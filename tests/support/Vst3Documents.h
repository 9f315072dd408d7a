#pragma once

// The plug-in's own document inside a VST3 host's state, read and replaced: what a host keeps for the
// plug-in in its project, for the tests and the benchmarks that load the built plug-in.

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessellon::test
{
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

// The bundle around the plug-in's shared library (Tessellon.vst3/Contents/x86_64-linux/Tessellon.so).
inline juce::File vst3BundleOf (const juce::File& binary)
{
    return binary.getParentDirectory().getParentDirectory().getParentDirectory();
}
} // namespace tessellon::test
