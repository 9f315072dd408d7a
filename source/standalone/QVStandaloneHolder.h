#pragma once

#include <functional>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QVStandaloneHost.h"

class QVManager;
class QVPlayhead;
class QVProcessor;

// Plays the host's part in the standalone program: it builds the processor and its editor, runs the
// processor on an audio device, feeds it the enabled MIDI inputs and keeps the editor size, the audio
// device and the MIDI choices in "state.qvx". Compiled into every build, built only by the standalone
// window.
class QVStandaloneHolder : public juce::AudioIODeviceCallback, public QVStandaloneHost
{
public:
    static constexpr double initialSampleRate = 44100.0;
    static constexpr int initialBlockSize = 512;
    static constexpr const char* defaultDeviceName = "DeviceDefault";

    // The devices the program plays on and listens to: the system's, through the device manager, unless
    // a test or the screenshot program brings its own.
    class Devices
    {
    public:
        virtual ~Devices() = default;

        // The audio device types offered, in the order the settings panel lists them.
        virtual void createAudioDeviceTypes (juce::AudioDeviceManager& deviceManager,
                                             juce::OwnedArray<juce::AudioIODeviceType>& types);

        // Opens the input and sends what it receives to the callback; false when it could not be opened.
        virtual bool enableMidiInput (juce::AudioDeviceManager& deviceManager, const juce::String& identifier,
                                      juce::MidiInputCallback& callback);
        virtual void disableMidiInput (juce::AudioDeviceManager& deviceManager,
                                       const juce::String& identifier, juce::MidiInputCallback& callback);
        virtual bool isMidiInputEnabled (const juce::AudioDeviceManager& deviceManager,
                                         const juce::String& identifier) const;
    };

    explicit QVStandaloneHolder (std::unique_ptr<Devices> devices = nullptr);
    ~QVStandaloneHolder() override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    // A missing, unreadable or foreign file changes nothing.
    void loadSettings();

    // Writes the whole file beside the old one and then puts it in its place, so a failed write keeps
    // the choices saved before. Returns whether the new file is in place.
    bool saveSettings();

    // By device identifier. Enabling also routes the input to the processor. An empty identifier does
    // nothing: the device manager would take it for every input and deliver each message twice.
    void setMidiInputEnabled (const juce::String& identifier, bool enabled) override;
    bool isMidiInputEnabled (const juce::String& identifier) const override;

    // The holder of this process, or null (always null in a plug-in).
    static QVStandaloneHolder* getInstance() noexcept;

    //==============================================================================
    QVProcessor& getProcessor() const noexcept { return *processor; }
    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }
    QVManager& getManager() const noexcept { return *manager; }
    juce::AudioDeviceManager& getDeviceManager() noexcept override { return deviceManager; }
    const juce::File& getStateFile() const noexcept { return stateFile; }

    // application data / "Corvantis" / "Tessellon" / "state.qvx"
    static juce::File getDefaultStateFile();

    // The input that a saved entry names among those present: its identifier when that is still
    // there, otherwise the first device of the saved name (identifiers of the same device can change
    // between runs), otherwise none.
    static juce::String findMidiInput (const juce::String& identifier, const juce::String& name,
                                       const juce::Array<juce::MidiDeviceInfo>& available);

    // Lets the writer fill a temporary file beside the target, then moves it over the target. When the
    // folder cannot be made, the writer fails or the stream reports an error, the target stays as it was.
    static bool replaceFile (const juce::File& target,
                             const std::function<bool (juce::OutputStream&)>& write);

private:
    // Offers the audio device types of the holder's devices.
    class DeviceManager : public juce::AudioDeviceManager
    {
    public:
        explicit DeviceManager (Devices& d) : devices (d) {}

        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            devices.createAudioDeviceTypes (*this, types);
        }

    private:
        Devices& devices;
    };

    int getNumMainOutputs() const;

    std::unique_ptr<Devices> devices; // outlives the device manager, which asks it for types
    std::unique_ptr<QVProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    QVManager* manager = nullptr;
    QVPlayhead* playhead = nullptr;
    DeviceManager deviceManager{ *devices };
    juce::AudioProcessorPlayer player{ false };
    juce::File stateFile;

    // The inputs the player was added to, so that it can leave them all before it goes.
    juce::StringArray playerMidiInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVStandaloneHolder)
};
