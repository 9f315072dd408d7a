#pragma once

#include <atomic>

// Anything that produces a modulation value: the controller and pitch-wheel sources, the engines'
// sources, the MPE sources of a voice, the inert source. Owned by whoever embeds it.
class QVModulationSource
{
public:
    virtual ~QVModulationSource() = default;

    // The current value, by convention 0..1 (nothing here limits it). The flag is passed through from
    // the reading parameter; no source uses it.
    virtual float getValue ([[maybe_unused]] int flag) const noexcept
    {
        return value.load (std::memory_order_relaxed);
    }

    // Written on the audio thread at most once per sub-block; also read by the editor for display.
    std::atomic<float> value{ 0.0f };
};
