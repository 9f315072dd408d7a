#pragma once

#include <atomic>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/QVValueDescription.h"

struct QVModulationBinding;

// The settings one link shares with every binding made from it (its own and the per-voice copies).
// The message thread edits range, invert and bypass while the audio thread reads them: each field is
// atomic, and a sub-block that sees an old and a new field together is accepted.
struct QVModulationState
{
    // The ends of the span a link maps its source onto, described once: links start from and reset to
    // the defaults, and the page's range slider reads them. Documents may hold ends a little beyond.
    struct Values
    {
        static constexpr QVValueDescription rangeMin{
            "range_min", 0.0, 1.0, 0.0, { .step = 0.0, .resets = false }
        };
        static constexpr QVValueDescription rangeMax{
            "range_max", 0.0, 1.0, 1.0, { .step = 0.0, .resets = false }
        };
    };

    std::atomic<float> rangeMin{ (float)Values::rangeMin.defaultValue };
    std::atomic<float> rangeMax{ (float)Values::rangeMax.defaultValue };
    std::atomic<bool> invert{ false };
    std::atomic<bool> bypass{ false };
    std::atomic<float> heldValue{ 0.0f };
    std::atomic<bool> holding{ false };

    // Every binding that currently uses this state, in the order they registered (the link's own first).
    // Voices register and unregister on the audio thread while the editor reads the list for display, so
    // every access holds bindingsLock, and only for a few pointer moves or value reads. Links reserve room
    // for every voice that can bind at once, so registration on the audio thread never allocates.
    std::vector<QVModulationBinding*> bindings;
    mutable juce::SpinLock bindingsLock;
};
