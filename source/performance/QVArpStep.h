#pragma once

// One step of the arpeggiator's 32-step sequencer.
struct QVArpStep
{
    float volume = 1.0f; // 0..1, the velocity of the step's notes
    float pan = 0.0f;    // -50..50; kept and edited with the step, not applied to the notes
    int octaveIndex = 0; // -2..2
    int density = 0;     // 0..5: 1, 2, 3, 4, 6 or 8 hits in the step

    bool operator== (const QVArpStep&) const = default;
};
