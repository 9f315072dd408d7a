#pragma once

#include <array>
#include <mutex>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "kiln/SharedTicker.h"

// The model behind the on-screen MPE keyboard. The keyboard plays into it on the message thread; its
// own note-ons, note-offs and bends are queued as MIDI and put in front of the next audio block, so the
// keyboard plays the instrument like an outside MPE controller. It also follows the notes that come
// from outside, so the keyboard shows them: the audio thread only copies those events into a fixed
// queue, and the message thread feeds them to the instrument (whose note list grows and shrinks, which
// the audio thread must not do).
class QVMPEKeyboardState : public juce::MPEInstrument
{
public:
    // Outside events kept between two drains; more are dropped from the display (never from the sound).
    static constexpr int outsideQueueSize = 1024;
    static constexpr int drainIntervalMs = 33;

    explicit QVMPEKeyboardState (juce::MPEZoneLayout layout);
    ~QVMPEKeyboardState() override;

    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity) override;
    void pitchbend (int midiChannel, juce::MPEValue pitchbend) override;

    // Audio thread: the keyboard's messages first, at position 0, then the block's own events. Never
    // waits: while the keyboard is adding a message, its messages wait for the next block.
    void mergeEventsInto (juce::MidiBuffer& block);

    // Message thread: feeds the outside events queued so far to the instrument. Runs on a timer.
    void followOutsideEvents();

private:
    using ShortMessage = std::array<juce::uint8, 3>;

    void queue (const juce::MidiMessage& message);

    juce::MidiBuffer queuedEvents; // guarded by queueLock
    std::mutex queueLock;
    juce::MidiBuffer swapBuffer; // audio thread only

    juce::AbstractFifo outsideFifo{ outsideQueueSize };
    std::array<ShortMessage, outsideQueueSize> outsideEvents{};
    bool followingOutside = false; // message thread: the instrument is being fed outside events

    // Last: stopped before the queues it drains go.
    kiln::SharedTicker ticker{ 1000 / drainIntervalMs, [this] { followOutsideEvents(); } };

    JUCE_DECLARE_NON_COPYABLE (QVMPEKeyboardState)
};
