#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include "kiln/SharedTicker.h"
#include "core/QVMPEKeyboardState.h"
#include "core/QVValueDescription.h"
#include "kiln/ListenerList.h"

class QVManager;

// The instrument's MIDI settings and helpers: the input channel and computer-keyboard octave, the MPE
// pitch-bend ranges with the zone layout made from them, the on-screen keyboards' states, the device
// lists, the wheels (mirrored from the input and injected from the screen) and the per-layer output
// choices. Saved as the "MidiManager" element of the host state.
//
// The audio thread takes no lock here: the ranges, the wheel values and the wheel movements waiting
// for the next block are atomics, and the mirrored wheels reach the listeners through a message-thread
// timer rather than a queued call per message.
class QVMidiManager : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void pitchWheelValueChanged (int /*value*/) {}
        virtual void modWheelValueChanged (int /*value*/) {}
        virtual void perNotePitchBendRangeChanged (int /*range*/) {}
        virtual void masterPitchBendRangeChanged (int /*range*/) {}
        virtual void midiInputsChanged() {}
        virtual void midiOutputDevicesChanged() {}
        virtual void midiOutputsChanged() {}
    };

    // Where the device lists come from: the system's MIDI devices unless a test puts its own in.
    class DeviceSource
    {
    public:
        virtual ~DeviceSource() = default;
        virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
        virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;
    };

    struct OutputSlot
    {
        juce::MidiDeviceInfo device;
        std::uint8_t channel = 1;
        std::unique_ptr<juce::MidiOutput> output;
    };

    // The pitch-bend ranges and the wheels, described once: the manager starts from the defaults and the
    // settings page's boxes and the keyboard area's wheels read them. None of them has a double-click
    // value.
    struct Values
    {
        static constexpr QVValueDescription::Control wholeNumbers{ .step = 1.0,
                                                                   .unit = QVValueUnit::integer,
                                                                   .resets = false };

        // In semitones.
        static constexpr QVValueDescription perNotePitchBendRange{ "per_note_pitch_bend_range", 1.0, 48.0,
                                                                   48.0, wholeNumbers };
        static constexpr QVValueDescription masterPitchBendRange{ "master_pitch_bend_range", 1.0, 48.0, 2.0,
                                                                  wholeNumbers };

        // The wheels' own MIDI values; the pitch wheel rests at its centre.
        static constexpr QVValueDescription pitchWheel{ "pitch_wheel", 0.0, 16383.0, 8192.0, wholeNumbers };
        static constexpr QVValueDescription modWheel{ "mod_wheel", 0.0, 127.0, 0.0, wholeNumbers };
    };

    static constexpr int omni = 0;
    static constexpr int numOutputSlots = 4;
    static constexpr int allArpsOutput = 4;
    static constexpr int devicePollMilliseconds = 2000;
    static constexpr int wheelMirrorMilliseconds = 30;

    // The computer keyboard plays 12 * octave + 0..16; these octaves keep every such note in 0..127.
    static constexpr int numMappedKeys = 17;
    static constexpr int minKeyMappingOctave = 1, maxKeyMappingOctave = 8;
    static constexpr int minStoredKeyMappingOctave = 0;
    static constexpr int maxStoredKeyMappingOctave = (127 - (numMappedKeys - 1)) / 12;

    // The system's devices are polled unless a source is given.
    explicit QVMidiManager (QVManager& manager, std::unique_ptr<DeviceSource> deviceSource = nullptr);
    ~QVMidiManager() override;

    // Any thread.
    int getPerNotePitchBendRange() const noexcept { return perNotePitchBendRange.load(); }
    int getMasterPitchBendRange() const noexcept { return masterPitchBendRange.load(); }
    int getPitchWheel() const noexcept { return pitchWheel.load(); }
    int getModWheel() const noexcept { return modWheel.load(); }

    // Message thread. An unchanged range does nothing; a new one rebuilds the MPE layout.
    void setPerNotePitchBendRange (int semitones);
    void setMasterPitchBendRange (int semitones);

    // 1..8; anything else, or the current octave, is ignored.
    void setKeyMappingOctave (int octave);

    // Message thread: the on-screen wheels. The newest movement of each wheel goes into the next block.
    void sendModWheel (int value);
    void sendPitchWheel (int value);

    // Audio thread: mirrors the incoming wheels to the screen and puts the injected wheel messages in
    // front of the block's events. Neither allocates nor locks while the block fits the storage
    // prepared for it.
    void processIncoming (juce::MidiBuffer& block);

    // Message thread: hands the wheel values mirrored since the last call to the listeners. Runs on a
    // timer; callable directly.
    void deliverMirroredWheels();

    // Message thread: one device poll, as the timer runs it every two seconds.
    void pollDevices();

    // Message thread: replaces the device source and takes its current lists without notification.
    void setDeviceSource (std::unique_ptr<DeviceSource> source);
    DeviceSource& getDeviceSource() const noexcept { return *deviceSource; }

    // A null element does nothing.
    void saveToXml (juce::XmlElement* element) const;
    void loadFromXml (const juce::XmlElement* element);

    // A typed note: "C3" is 60 with octave argument 3; a plain number is taken as it is.
    static int parseNoteName (const juce::String& text, int octave);

    // The settings panel hands its output choices here; they change nothing (the slots keep the routing
    // loaded with the state) and no MIDI is sent to an output device.
    void setOutputDevice (std::uint8_t layer, int deviceIndex);
    void setOutputChannel (std::uint8_t layer, int channel);
    void setArpOutput (int choice);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // Read and written directly by the settings panel and the keyboards.
    std::atomic<int> inputChannel{ omni }; // also read on the audio thread
    QVManager& manager;
    std::unique_ptr<juce::MidiKeyboardState> mappingKeyboardState;
    std::unique_ptr<juce::MidiKeyboardState> keyboardState;
    std::unique_ptr<QVMPEKeyboardState> mpeKeyboardState;
    std::array<OutputSlot, numOutputSlots> outputSlots;
    std::uint8_t arpOutput = allArpsOutput;
    int keyMappingOctave = 5;
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;

private:
    // The mirrored wheels are handed over on their own, faster timer.
    void timerCallback() override { pollDevices(); }
    juce::MPEZoneLayout createZoneLayout() const;
    int wheelChannel() const noexcept;
    bool wheelChannelPasses (int channel, bool mpe) const noexcept;
    void setRange (std::atomic<int>& range, int semitones, void (Listener::*callback) (int));

    // A wheel message waiting for the next block: channel and value packed, or none.
    static constexpr int noPendingWheel = -1;
    static int packWheel (int channel, int value) noexcept { return (channel << 16) | (value & 0xffff); }

    std::atomic<int> perNotePitchBendRange{ (int)Values::perNotePitchBendRange.defaultValue };
    std::atomic<int> masterPitchBendRange{ (int)Values::masterPitchBendRange.defaultValue };
    std::atomic<int> pitchWheel{ (int)Values::pitchWheel.defaultValue };
    std::atomic<int> modWheel{ (int)Values::modWheel.defaultValue };
    std::atomic<int> pendingPitchWheel{ noPendingWheel };
    std::atomic<int> pendingModWheel{ noPendingWheel };
    std::atomic<bool> pitchWheelMirrored{ false };
    std::atomic<bool> modWheelMirrored{ false };
    juce::MidiBuffer mergeBuffer; // audio thread only
    std::unique_ptr<DeviceSource> deviceSource;
    kiln::ListenerList<Listener> listeners;
    kiln::SharedTicker wheelMirrorTimer{ 1000 / wheelMirrorMilliseconds,
                                         [this] { deliverMirroredWheels(); } };

    JUCE_DECLARE_NON_COPYABLE (QVMidiManager)
};
