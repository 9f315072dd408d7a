#pragma once

#include <cstdint>

#include "modulation/QVModulationSource.h"

// A value written from a 7-bit MIDI quantity: a controller of the manager's registry (value / 127), or
// one of an MPE voice's strike, lift, pressure and timbre sources.
class QVModulationSourceCC : public QVModulationSource
{
public:
    QVModulationSourceCC() noexcept = default;
    QVModulationSourceCC (std::int32_t midiChannel, std::int32_t controllerNumber) noexcept
        : channel (midiChannel), controller (controllerNumber)
    {
    }

    // The channel of the request that created it (1..16, 0 from old presets, -1 for voice sources).
    const std::int32_t channel = -1;
    const std::int32_t controller = -1;
};
