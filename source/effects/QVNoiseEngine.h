#pragma once

#include <atomic>
#include <memory>

#include "effects/QVNoise.h"
#include "effects/QVNoiseSamples.h"
#include "effects/QVNoiseSynth.h"

namespace QVEffects
{
// What one noise generator plays with: its one-voice synthesiser, the shared recordings it takes its
// sound's samples from, and the reset that other threads may request.
class QVNoiseEngine
{
public:
    explicit QVNoiseEngine (std::shared_ptr<const QVNoiseSamples> samplesToUse);

    // Audio thread: carries out a pending reset, then brings the recording, tune, volume and envelope in
    // line with the parameters (read with their modulation).
    void updateParameters (const QVNoise::Parameters& parameters) noexcept;

    void requestReset() noexcept { resetPending.store (true); }
    bool isResetPending() const noexcept { return resetPending.load(); }

    QVNoiseSynth& getSynth() noexcept { return synth; }
    const QVNoiseSynth& getSynth() const noexcept { return synth; }
    const QVNoiseSamples& getSamples() const noexcept { return *samples; }
    int getCurrentType() const noexcept { return currentType; }

private:
    const std::shared_ptr<const QVNoiseSamples> samples;
    QVNoiseSynth synth;
    std::atomic<bool> resetPending{ false };
    int currentType = 0;

    JUCE_DECLARE_NON_COPYABLE (QVNoiseEngine)
};
} // namespace QVEffects
