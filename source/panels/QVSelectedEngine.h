#pragma once

#include <juce_core/juce_core.h>

#include "core/QVState.h"
#include "modulation/QVModulationEngine.h"

// The modulation engine the modulation page shows for a bound state; null while unbound.
inline QVModulationEngine* selectedEngineOf (QVState* state) noexcept
{
    if (state == nullptr)
        return nullptr;

    return &state->getModulationEngine (
        juce::jlimit (0, QVState::numEngines - 1, state->selectedModulationEngine));
}
