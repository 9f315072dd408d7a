#include "effects/QVNoiseEngine.h"
#include "effects/QVEffectValues.h"

#include <algorithm>

namespace QVEffects
{

QVNoiseEngine::QVNoiseEngine (std::shared_ptr<const QVNoiseSamples> samplesToUse)
    : samples (std::move (samplesToUse))
{
    jassert (samples != nullptr);

    QVNoiseSound::Ptr sound (new QVNoiseSound());
    sound->takeSampleFrom (samples->getSound (0));
    synth.setNoiseSound (sound);
}

void QVNoiseEngine::updateParameters (const QVNoise::Parameters& parameters) noexcept
{
    if (resetPending.exchange (false))
        synth.stopAll();

    auto& sound = *synth.getNoiseSound();

    // The type has sixteen values for fifteen recordings: the last value plays the last recording.
    const auto type = std::clamp (readModulated (parameters.type), 0, QVNoiseSamples::numRecordings - 1);

    if (type != currentType)
    {
        sound.takeSampleFrom (samples->getSound (type));
        currentType = type;
    }

    sound.tune = readModulated (parameters.tune);
    sound.volume = limitedTo (readModulated (parameters.volume), 0.0f, 1.0f);

    // Times from a saved state may lie below their ranges (0 s stages are intended); never below 0.
    juce::ADSR::Parameters envelope;
    envelope.attack = std::max (0.0f, readModulated (parameters.attack));
    envelope.decay = std::max (0.0f, readModulated (parameters.decay));
    envelope.sustain = limitedTo (readModulated (parameters.sustain), 0.0f, 1.0f);
    envelope.release = std::max (0.0f, readModulated (parameters.release));
    synth.getNoiseVoice().setEnvelopeParameters (envelope);
}
} // namespace QVEffects
