#include "core/QVMPEKeyboardState.h"

namespace
{
// Room for a busy block, so that the audio thread's merge does not grow its buffers.
constexpr int bufferBytes = 16384;
} // namespace

QVMPEKeyboardState::QVMPEKeyboardState (juce::MPEZoneLayout layout) : juce::MPEInstrument (layout)
{
    queuedEvents.ensureSize (bufferBytes);
    swapBuffer.ensureSize (bufferBytes);

    ticker.start();
}

QVMPEKeyboardState::~QVMPEKeyboardState()
{
    ticker.stop();
}

void QVMPEKeyboardState::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    juce::MPEInstrument::noteOn (midiChannel, midiNoteNumber, midiNoteOnVelocity);
    queue (juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, midiNoteOnVelocity.asUnsignedFloat()));
}

void QVMPEKeyboardState::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    juce::MPEInstrument::noteOff (midiChannel, midiNoteNumber, midiNoteOffVelocity);
    queue (juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, midiNoteOffVelocity.asUnsignedFloat()));
}

void QVMPEKeyboardState::pitchbend (int midiChannel, juce::MPEValue value)
{
    juce::MPEInstrument::pitchbend (midiChannel, value);
    queue (juce::MidiMessage::pitchWheel (midiChannel, value.as14BitInt()));
}

void QVMPEKeyboardState::queue (const juce::MidiMessage& message)
{
    // What the instrument does while it follows outside notes already sounds: it is not played again.
    if (followingOutside)
        return;

    const std::lock_guard<std::mutex> guard (queueLock);
    queuedEvents.addEvent (message, 0);
}

void QVMPEKeyboardState::mergeEventsInto (juce::MidiBuffer& block)
{
    for (const auto metadata : block)
    {
        // Channel messages only; anything longer (system exclusive) is of no interest to the keyboard.
        if (metadata.numBytes < 1 || metadata.numBytes > 3 || metadata.data[0] < 0x80 ||
            metadata.data[0] >= 0xf0)
            continue;

        const auto write = outsideFifo.write (1);
        if (write.blockSize1 == 0)
            break;

        ShortMessage message{};
        std::copy (metadata.data, metadata.data + metadata.numBytes, message.begin());
        outsideEvents[(size_t)write.startIndex1] = message;
    }

    swapBuffer.clear();

    {
        std::unique_lock<std::mutex> guard (queueLock, std::try_to_lock);

        if (!guard.owns_lock() || queuedEvents.isEmpty())
            return; // nothing from the keyboard (or not yet): the block stays as it is

        // Only the storage changes hands under the lock; the emptied buffer goes back to the keyboard.
        swapBuffer.swapWith (queuedEvents);
    }

    swapBuffer.addEvents (block, 0, -1, 0);
    swapBuffer.swapWith (block);
    swapBuffer.clear();
}

void QVMPEKeyboardState::followOutsideEvents()
{
    const auto read = outsideFifo.read (outsideFifo.getNumReady());

    followingOutside = true;

    const auto follow = [this] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            const auto& bytes = outsideEvents[(size_t)i];
            processNextMidiEvent (juce::MidiMessage (
                bytes.data(), juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0])));
        }
    };

    follow (read.startIndex1, read.blockSize1);
    follow (read.startIndex2, read.blockSize2);

    followingOutside = false;
}
