/*
 * Keeps the wheel values, pitch-bend ranges, channel choices and device lists, and passes changes
 * between the screen, the audio block and the listeners. Screen wheel movements are stored packed
 * in atomics and picked up by processIncoming, which puts them at the front of the next block.
 * Incoming wheel messages travel the other way: processIncoming stores the value and raises a
 * flag, and deliverMirroredWheels later turns the flag into a listener call. A slower timer
 * compares the device source's lists with the stored ones. Range changes rebuild the MPE zone
 * layout from the range atomics, so the atomic has to be set first.
 */
#include "core/QVMidiManager.h"

#include "core/QVSettings.h"

namespace
{
// Fifteen members and the master on channel 1 take up all sixteen MIDI channels, so the lower
// zone's members are channels 2 to 16.
constexpr int numMpeMemberChannels = 15;
constexpr int mpeMasterChannel = 1;
constexpr int modWheelController = 1;

// Room for the events of a busy block, so that the wheel merge does not grow its buffer.
constexpr int mergeBufferBytes = 16384;

class SystemMidiDevices : public QVMidiManager::DeviceSource
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        return juce::MidiOutput::getAvailableDevices();
    }
};

// Compares position by position, so the same devices in another order count as a change.
bool sameDevices (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].identifier != b[i].identifier)
            return false;

    return true;
}
} // namespace

QVMidiManager::QVMidiManager (QVManager& owner, std::unique_ptr<DeviceSource> source)
    : manager (owner),
      deviceSource (source != nullptr ? std::move (source) : std::make_unique<SystemMidiDevices>())
{
    mappingKeyboardState = std::make_unique<juce::MidiKeyboardState>();
    keyboardState = std::make_unique<juce::MidiKeyboardState>();
    mpeKeyboardState = std::make_unique<QVMPEKeyboardState> (createZoneLayout());

    for (size_t i = 0; i < outputSlots.size(); ++i)
        outputSlots[i].channel = (std::uint8_t) (i + 1);

    mergeBuffer.ensureSize (mergeBufferBytes);

    // Built here, so that the audio thread's first look at the MPE switch does not read the file.
    juce::ignoreUnused (QVSettings::getInstance());

    // The lists are filled before polling starts, so the first poll reports only what changed
    // after construction.
    inputDevices = deviceSource->getInputs();
    outputDevices = deviceSource->getOutputs();

    startTimer (devicePollMilliseconds);
    wheelMirrorTimer.start();
}

QVMidiManager::~QVMidiManager()
{
    // Both timers call back into this object, so they are stopped before its members are
    // destroyed.
    wheelMirrorTimer.stop();
    stopTimer();
}

//==============================================================================
juce::MPEZoneLayout QVMidiManager::createZoneLayout() const
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (numMpeMemberChannels, perNotePitchBendRange.load(), masterPitchBendRange.load());
    return layout;
}

void QVMidiManager::setRange (std::atomic<int>& range, int semitones, void (Listener::*callback) (int))
{
    // The exchange stores the new range and returns the old one in a single step. It has to come
    // before the layout is rebuilt, because createZoneLayout reads the range back from the atomic.
    if (range.exchange (semitones) == semitones)
        return;

    mpeKeyboardState->setZoneLayout (createZoneLayout());
    listeners.call (callback, semitones);
}

void QVMidiManager::setPerNotePitchBendRange (int semitones)
{
    setRange (perNotePitchBendRange, semitones, &Listener::perNotePitchBendRangeChanged);
}

void QVMidiManager::setMasterPitchBendRange (int semitones)
{
    setRange (masterPitchBendRange, semitones, &Listener::masterPitchBendRangeChanged);
}

void QVMidiManager::setKeyMappingOctave (int octave)
{
    // The current octave may lie outside these limits after loading, for example at 9. A step down
    // to 8 is then accepted, while a step up to 10 is ignored.
    if (octave != keyMappingOctave && octave >= minKeyMappingOctave && octave <= maxKeyMappingOctave)
        keyMappingOctave = octave;
}

//==============================================================================
int QVMidiManager::wheelChannel() const noexcept
{
    // The wheels need one definite channel to send on: the master channel under MPE, otherwise the
    // chosen input channel, with channel 1 standing in for omni.
    if (QVSettings::getInstance().isMpeEnabled())
        return mpeMasterChannel;

    const auto channel = inputChannel.load();
    return channel == omni ? 1 : channel;
}

bool QVMidiManager::wheelChannelPasses (int channel, bool mpe) const noexcept
{
    // With "OMNI" no channel passes: the wheels follow only an input channel that was chosen.
    return mpe ? channel == mpeMasterChannel : channel == inputChannel.load();
}

void QVMidiManager::sendModWheel (int value)
{
    const auto channel = wheelChannel();

    // The stored value is shared with the incoming wheel, so moving the screen wheel to where the
    // hardware wheel already stands sends nothing.
    if (modWheel.exchange (value) == value)
        return;

    // Overwrites a movement that no block has taken yet, so only the latest one is sent. Channel 1
    // with value 64 is packed as 65536 + 64 = 65600.
    pendingModWheel.store (packWheel (channel, value));
}

void QVMidiManager::sendPitchWheel (int value)
{
    const auto channel = wheelChannel();

    if (pitchWheel.exchange (value) == value)
        return;

    pendingPitchWheel.store (packWheel (channel, value));
}

void QVMidiManager::processIncoming (juce::MidiBuffer& block)
{
    // Read once, so that all events of the block are judged by the same mode.
    const auto mpe = QVSettings::getInstance().isMpeEnabled();

    // Read from the bytes: a long message (system exclusive) would be copied to the heap by getMessage.
    for (const auto metadata : block)
    {
        // Pitch-wheel and controller messages are three bytes long, so other lengths can be
        // skipped before their data is touched.
        if (metadata.numBytes != 3)
            continue;

        const auto status = metadata.data[0] & 0xf0;
        const auto channel = (metadata.data[0] & 0x0f) + 1;

        if (status == 0xe0)
        {
            if (wheelChannelPasses (channel, mpe))
            {
                // The low seven bits come first: data bytes 0 and 64 give 64 << 7 = 8192, the
                // centre. The value is stored before the flag, so whoever sees the flag finds this
                // value or a newer one.
                pitchWheel.store (metadata.data[1] | (metadata.data[2] << 7));
                pitchWheelMirrored.store (true);
            }
        }
        else if (status == 0xb0 && metadata.data[1] == modWheelController)
        {
            if (wheelChannelPasses (channel, mpe))
            {
                modWheel.store (metadata.data[2]);
                modWheelMirrored.store (true);
            }
        }
    }

    // Taking and clearing in one step sends each movement once; one stored after this waits for
    // the next block. The scan above has already run, so injected messages raise no mirror flag
    // and are not reported back to the listeners.
    const auto mod = pendingModWheel.exchange (noPendingWheel);
    const auto pitch = pendingPitchWheel.exchange (noPendingWheel);

    if (mod == noPendingWheel && pitch == noPendingWheel)
        return;

    // The screen's wheels go first, ahead of anything at sample 0.
    mergeBuffer.clear();

    if (mod != noPendingWheel)
        mergeBuffer.addEvent (
            juce::MidiMessage::controllerEvent (mod >> 16, modWheelController, mod & 0xffff), 0);

    if (pitch != noPendingWheel)
        mergeBuffer.addEvent (juce::MidiMessage::pitchWheel (pitch >> 16, pitch & 0xffff), 0);

    // A length of -1 takes all the events. Events with equal positions keep their order of
    // insertion, so the block's own events at sample 0 follow the wheels.
    mergeBuffer.addEvents (block, 0, -1, 0);
    // Exchanges the storage instead of copying it back; the old events now in the merge buffer are
    // then cleared.
    mergeBuffer.swapWith (block);
    mergeBuffer.clear();
}

void QVMidiManager::deliverMirroredWheels()
{
    // The flag is cleared before the value is read. A wheel message arriving in between raises it
    // again, so at worst a value is delivered twice and the last one is not lost.
    if (pitchWheelMirrored.exchange (false))
        listeners.call (&Listener::pitchWheelValueChanged, pitchWheel.load());

    if (modWheelMirrored.exchange (false))
        listeners.call (&Listener::modWheelValueChanged, modWheel.load());
}

//==============================================================================
void QVMidiManager::pollDevices()
{
    const auto inputs = deviceSource->getInputs();

    // The last input unplugged keeps the list that was seen, so its choices survive a replug.
    if (!sameDevices (inputs, inputDevices) && !inputs.isEmpty())
    {
        inputDevices = inputs;
        listeners.call (&Listener::midiInputsChanged);
    }

    const auto outputs = deviceSource->getOutputs();

    if (!sameDevices (outputs, outputDevices))
    {
        outputDevices = outputs;
        listeners.call (&Listener::midiOutputDevicesChanged);
    }
}

void QVMidiManager::setDeviceSource (std::unique_ptr<DeviceSource> source)
{
    if (source == nullptr)
        return;

    deviceSource = std::move (source);
    // Taken at once, so that the next poll compares the new source with itself and not with the
    // previous source's devices.
    inputDevices = deviceSource->getInputs();
    outputDevices = deviceSource->getOutputs();
}

//==============================================================================
void QVMidiManager::saveToXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    element->setAttribute ("input-channel", inputChannel.load());
    element->setAttribute ("keyMappingOctave", keyMappingOctave);

    auto* outputs = element->createNewChildElement ("Outputs");
    outputs->setAttribute ("output-arp", (int)arpOutput);

    // The slot index is part of the attribute name, from output-channel0 to output-channel3, and
    // loadFromXml rebuilds the same names.
    for (size_t i = 0; i < outputSlots.size(); ++i)
    {
        outputs->setAttribute ("output-device" + juce::String (i), outputSlots[i].device.name);
        outputs->setAttribute ("output-channel" + juce::String (i), (int)outputSlots[i].channel);
    }
}

void QVMidiManager::loadFromXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    inputChannel = element->getIntAttribute ("input-channel", omni);

    // Wider than the octave keys allow, so that a saved octave comes back as it was, but never so far
    // that a computer-keyboard note leaves the MIDI range.
    keyMappingOctave = juce::jlimit (minStoredKeyMappingOctave, maxStoredKeyMappingOctave,
                                     element->getIntAttribute ("keyMappingOctave", keyMappingOctave));

    // Sent before the outputs are looked up, so a document without them still announces its input
    // settings.
    listeners.call (&Listener::midiInputsChanged);

    const auto* outputs = element->getChildByName ("Outputs");
    if (outputs == nullptr)
        return;

    for (size_t i = 0; i < outputSlots.size(); ++i)
        outputSlots[i].channel =
            (std::uint8_t)outputs->getIntAttribute ("output-channel" + juce::String (i), (int)i + 1);

    listeners.call (&Listener::midiOutputsChanged);
}

//==============================================================================
int QVMidiManager::parseNoteName (const juce::String& text, int octave)
{
    // Flats sit twelve places after their sharps, so that both give the same pitch class; the empty
    // entries between them let an empty name read as C.
    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                                             "",  "Db", "",  "Eb", "",  "",  "Gb", "",  "Ab", "",  "Bb" };

    // The minus sign counts as the start of the number, so that negative octaves such as "C-2" are
    // split correctly.
    const auto firstNumber = text.indexOfAnyOf ("0123456789-");

    if (firstNumber == 0)
        return text.getIntValue();

    auto name = text;
    auto noteOctave = octave;

    if (firstNumber > 0)
    {
        name = text.substring (0, firstNumber);
        // The octave argument is the number that middle C carries. With 3, "C3" gives 3 + 5 - 3 =
        // 5 and "C-2" gives 0, the lowest MIDI octave.
        noteOctave = text.substring (firstNumber).getIntValue() + 5 - octave;
    }

    name = name.trim();

    int position = -1;
    for (int i = 0; i < (int)std::size (noteNames); ++i)
    {
        if (name.equalsIgnoreCase (noteNames[i]))
        {
            position = i;
            break;
        }
    }

    // The remainder folds the flats onto their sharps: "Bb3" with octave argument 3 is found at
    // 22, which gives 10 + 12 * 5 = 70, the same as "A#3".
    return position % 12 + 12 * noteOctave;
}

//==============================================================================
// The choices are kept as the settings panel leaves them in the slots; nothing is sent anywhere.
void QVMidiManager::setOutputDevice (std::uint8_t layer, int deviceIndex)
{
    juce::ignoreUnused (layer, deviceIndex);
}

void QVMidiManager::setOutputChannel (std::uint8_t layer, int channel)
{
    juce::ignoreUnused (layer, channel);
}

void QVMidiManager::setArpOutput (int choice)
{
    juce::ignoreUnused (choice);
}
