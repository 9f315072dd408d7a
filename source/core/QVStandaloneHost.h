#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioDeviceManager;
}

// What the standalone program, as the instrument's host, lets the settings page choose: the audio device
// it plays on and the MIDI inputs it listens to. The standalone holder is the one implementation; a
// plug-in has none. Message thread.
class QVStandaloneHost
{
public:
    virtual ~QVStandaloneHost() = default;

    virtual juce::AudioDeviceManager& getDeviceManager() noexcept = 0;

    // By device identifier.
    virtual void setMidiInputEnabled (const juce::String& identifier, bool enabled) = 0;
    virtual bool isMidiInputEnabled (const juce::String& identifier) const = 0;
};
