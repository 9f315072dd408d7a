#pragma once

#include <cstdint>

#include "modulation/QVModulationSource.h"

// An MPE voice's bend: the note's 14-bit pitch bend / 16383.
class QVModulationSourcePitchWheel : public QVModulationSource
{
public:
    std::int32_t wheel = -1; // kept for the voice; modulation does not read it
};
