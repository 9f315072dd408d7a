#pragma once

class QVLayer;
class QVEffectsStack;
class QVModulationEngine;

// What the modulation manager and its links need of the state that owns them: the parts in which
// sources and destinations are resolved. The live state implements it; tests implement it with a few
// parts of their own.
class QVModulationHost
{
public:
    static constexpr int numLayers = 4;
    static constexpr int numEngines = 4;
    static constexpr int numEffectSlots = 4;

    virtual ~QVModulationHost() = default;

    // Indices 0..3 only; the modulation code tests every stored index before it asks.
    virtual QVLayer& getLayer (int index) = 0;
    virtual QVModulationEngine& getModulationEngine (int index) = 0;

    virtual QVEffectsStack& getMasterEffects() = 0;
};
