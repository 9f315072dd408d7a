#pragma once

#include <array>
#include <cstdint>

#include <juce_core/juce_core.h>

#include "core/QVValueDescription.h"
#include "kiln/ListenerList.h"

// The instrument's musical clock: sample rate, tempo, transport and the musical durations in samples at
// the current tempo and rate. The processor owns one and copies the host's transport into it at the
// start of every block; the engines, the XY pad, the arpeggiator, the delay and the synthesisers read
// the members directly during the block.
//
// Every setter runs under the processor's callback lock, which the framework also holds around each
// audio block, so a setter never lands in the middle of a block. The owner hands that lock in; without
// one (a play head with no processor) the setters take no lock.
class QVPlayhead
{
public:
    // The tempo, described once: the clock starts from its default and the standalone program's tempo
    // box reads the rest. A host's tempo may lie anywhere; the box has no double-click value.
    struct Values
    {
        static constexpr QVValueDescription tempo{
            "tempo", 60.0, 240.0, 120.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Delivered on the message thread. syncToHostChanged and tempoChanged carry the member's value at
        // delivery; playingChanged carries the value of the change.
        virtual void syncToHostChanged (bool /*syncToHost*/) {}
        virtual void playingChanged (bool /*playing*/) {}
        virtual void tempoChanged (double /*tempo*/) {}
    };

    static constexpr int numNoteLengths = 9;
    static constexpr int numRateLengths = 21;

    // Fractions of a whole note: sixteenth note to sixteen whole notes.
    static constexpr std::array<double, numNoteLengths> noteLengthFactors{ 0.0625, 0.125, 0.25, 0.5, 1.0,
                                                                           2.0,    4.0,   8.0,  16.0 };

    // Fractions of a whole note, each value dotted, straight and triplet: "1/1D" to "1/64T".
    static constexpr std::array<double, numRateLengths> rateLengthFactors{
        1.5,        1.0,       2.0 / 3.0, 0.75,       0.5,        1.0 / 3.0, 0.375,
        0.25,       1.0 / 6.0, 0.1875,    0.125,      1.0 / 12.0, 0.09375,   0.0625,
        1.0 / 24.0, 0.046875,  0.03125,   1.0 / 48.0, 0.0234375,  0.015625,  1.0 / 96.0
    };

    explicit QVPlayhead (const juce::CriticalSection* processorCallbackLock = nullptr) noexcept;

    // A playing change is acted on once; starting while not synced to a host restarts at position 0.
    void setPlaying (bool shouldPlay, bool notify);

    // Ignored in the standalone program, where there is no host to follow.
    void setSyncToHost (bool sync, bool notify);

    // Rescales the positions so that they keep their musical place. A tempo that is not a finite value
    // above zero is refused: it would make every length infinite or NaN.
    void setTempo (double beatsPerMinute, bool notify);

    // Recomputes the lengths from the tempo and the sample rate.
    void updateLengths() noexcept;

    bool isPlaying() const noexcept { return playing; }

    // Written by the processor when it prepares; the lengths are valid once updateLengths has run.
    double sampleRate = 44100.0;
    std::uint8_t mainChannels = 0;
    std::array<std::uint8_t, 4> layerChannels{};

    // Transport position in samples, written by the host sync.
    std::int64_t position = 0;
    std::int64_t secondPosition = 0;
    bool tempoChangedWhilePlaying = false;

    double samplesPerWholeNote = 0.0;
    std::array<double, numRateLengths> rateLengths{};
    double samplesPerBeat = 0.0;
    std::array<double, numNoteLengths> noteLengths{};

    bool syncToHost = true;
    double tempo = Values::tempo.defaultValue;
    bool playing = false;
    bool lastPlaying = false;

    kiln::ListenerList<Listener> listeners;

private:
    template <typename Member>
    Member readUnderLock (const Member& member) const noexcept;

    const juce::CriticalSection* callbackLock;

    JUCE_DECLARE_NON_COPYABLE (QVPlayhead)
};
