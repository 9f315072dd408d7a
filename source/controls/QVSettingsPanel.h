#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class QVManager;
class QVMidiManager;
class QVStandaloneHolder;

// The editor's settings overlay. In the standalone program the holder hands itself over after building
// the editor, and the panel then offers the holder's audio device and MIDI inputs; in a plug-in there
// is no holder.
class QVSettingsPanel : public juce::Component
{
public:
    explicit QVSettingsPanel (QVManager& manager);
    ~QVSettingsPanel() override;

    // Standalone program only: keeps the holder and its audio device manager (neither owned).
    void setStandaloneHolder (QVStandaloneHolder* holder);

    QVStandaloneHolder* getStandaloneHolder() const noexcept { return standaloneHolder; }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }

private:
    QVManager& manager;
    QVMidiManager* midiManager;
    QVStandaloneHolder* standaloneHolder = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSettingsPanel)
};
