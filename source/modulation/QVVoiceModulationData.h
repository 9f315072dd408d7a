#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/QVParameterEnum.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "modulation/QVModulationBinding.h"

class QVEffectsStack;

// A voice's own copy of its layer's playing parameters, and the bindings that feed it. The modulation
// manager binds the copy at every note start (to the layer's parameters, and for MPE voices partly to
// the voice's own sources); the voice reads the copy, never the layer, while it renders. Audio thread
// only, apart from construction and destruction.
class QVVoiceModulationData
{
public:
    static constexpr int numParameters = 8;

    // Parameters keep the addresses of their binding records, so the records live in storage that is
    // reserved once and never grows: eight chain bindings plus room for per-voice links on every
    // parameter a layer's effects can offer.
    static constexpr size_t maxBindings = 64;

    QVVoiceModulationData();
    virtual ~QVVoiceModulationData();

    // Glide, transpose, octave, fine tune, attack, decay, sustain, release, in that order; null outside.
    QVParameter* getParameter (int index) noexcept;
    bool isOwnParameter (const QVParameter* parameter) const noexcept;

    // Appends a binding and attaches it to its parameter. False (and nothing changes) once the storage
    // is full. A binding whose parameter is null is kept for display and attached nowhere.
    bool addBinding (const QVModulationBinding& binding) noexcept;

    // Detaches and destroys every binding, keeping the storage. Parameters of the channel's effect
    // instances that a per-voice binding had taken over are chained back to their common values. The
    // voice calls this when its note ends; the manager calls it before binding afresh.
    void releaseBindings() noexcept;

    // The layer's effects stack and MIDI channel of the last binding, which releaseBindings re-chains.
    void setBoundChannel (QVEffectsStack* stack, int channel) noexcept
    {
        boundStack = stack;
        boundChannel = channel;
    }

    const std::vector<QVModulationBinding>& getBindings() const noexcept { return bindings; }

    QVParameterRangedNorm<float> glide{ 0.0f };
    QVParameterRanged<std::int32_t> transpose{ -12, 12, 0 };
    QVParameterEnum<std::int32_t> octave{ { 0, 1, 2, 3, 4 }, 2 }; // -24, -12, 0, +12, +24 semitones
    QVParameterRanged<float> fineTune{ -100.0f, 100.0f, 0.0f };
    QVParameterRangedNorm<float> attack{ 0.0f };
    QVParameterRangedNorm<float> decay{ 0.2f };
    QVParameterRangedNorm<float> sustain{ 1.0f };
    QVParameterRangedNorm<float> release{ 0.1f };

protected:
    // Destroys the bindings while everything they read still exists, touching only our own parameters:
    // the layer's effects stack may already be gone.
    void discardBindings() noexcept;

private:
    std::vector<QVModulationBinding> bindings;
    QVEffectsStack* boundStack = nullptr;
    int boundChannel = 0;

    JUCE_DECLARE_NON_COPYABLE (QVVoiceModulationData)
};
