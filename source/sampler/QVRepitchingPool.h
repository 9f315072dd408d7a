#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

class QVSamplerVoiceMPEBackendRepitching;

// The repitching stages of one layer, shared by its voices (both synthesisers' and the preview's). A
// stage's time stretcher takes about 5 MB of heap at 48 kHz (10 MB at 96 kHz), so a layer keeps a few
// rather than one per voice: a voice takes one when its note starts and gives it back when the note
// ends. When every stage is taken, the one held longest goes to the new note and its old voice stops, as
// a stolen voice does.
//
// Stages are built on the message thread, aside, and then published with one atomic store, so building
// never holds a lock the audio thread waits for.
class QVRepitchingPool
{
public:
    // Eight stages keep a layer under 50 MB; four layers of them render in real time on one core at
    // 48 kHz. A stage costs about twice the memory and time at twice the rate, so higher rates get
    // proportionally fewer.
    static constexpr int stagesAt48k = 8;
    static int capacityFor (double outputRate) noexcept;

    QVRepitchingPool();
    ~QVRepitchingPool();

    // Message thread. Makes count stages ready for the output rate, unless stages for that rate are
    // there already, at least as many. Replacing stages (another rate, or more of them) frees the old
    // ones at once: only while the audio thread does not render the layer (before it plays, or while
    // it is being prepared).
    void prepare (double outputRate, int count);

    int getNumStages() const noexcept;
    double getRate() const noexcept;

    // Audio thread, or the message thread while the audio thread is shut out. A stage for the owner,
    // taken from the voice that held one longest when none is free; null when none is built.
    QVSamplerVoiceMPEBackendRepitching* acquire (const void* owner) noexcept;

    // Gives the stage back, when the owner still holds it.
    void release (const void* owner, const QVSamplerVoiceMPEBackendRepitching* stage) noexcept;

    // False once the stage went to another voice (or was replaced): the owner must not touch it again.
    bool holds (const void* owner, const QVSamplerVoiceMPEBackendRepitching* stage) const noexcept;

    // Stages held by voices, for tests and display.
    int getNumHeld() const noexcept;

private:
    struct Slot
    {
        std::unique_ptr<QVSamplerVoiceMPEBackendRepitching> stage;
        std::atomic<const void*> owner{ nullptr };
        std::uint64_t since = 0;
    };

    struct Stages
    {
        double rate = 0.0;
        std::vector<std::unique_ptr<Slot>> slots;
    };

    const Slot* find (const QVSamplerVoiceMPEBackendRepitching* stage) const noexcept;

    std::unique_ptr<Stages> owned;
    std::atomic<Stages*> published{ nullptr };
    std::uint64_t acquisitions = 0;

    JUCE_DECLARE_NON_COPYABLE (QVRepitchingPool)
};
