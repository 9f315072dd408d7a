#include "modulation/QVVoiceModulationData.h"

#include "effects/QVEffectsStack.h"

QVVoiceModulationData::QVVoiceModulationData()
{
    bindings.reserve (maxBindings);
}

QVVoiceModulationData::~QVVoiceModulationData()
{
    discardBindings();
}

void QVVoiceModulationData::discardBindings() noexcept
{
    for (auto& binding : bindings)
    {
        if (isOwnParameter (binding.parameter))
        {
            const QVModulationBinding* expected = &binding;
            binding.parameter->modulationBinding.compare_exchange_strong (expected, nullptr);
        }
    }

    bindings.clear();
}

QVParameter* QVVoiceModulationData::getParameter (int index) noexcept
{
    switch (index)
    {
        case 0:
            return &glide;
        case 1:
            return &transpose;
        case 2:
            return &octave;
        case 3:
            return &fineTune;
        case 4:
            return &attack;
        case 5:
            return &decay;
        case 6:
            return &sustain;
        case 7:
            return &release;
        default:
            return nullptr;
    }
}

bool QVVoiceModulationData::isOwnParameter (const QVParameter* parameter) const noexcept
{
    const std::array<const QVParameter*, numParameters> own{ &glide,  &transpose, &octave,  &fineTune,
                                                             &attack, &decay,     &sustain, &release };
    return parameter != nullptr && std::find (own.begin(), own.end(), parameter) != own.end();
}

bool QVVoiceModulationData::addBinding (const QVModulationBinding& binding) noexcept
{
    if (bindings.size() >= bindings.capacity())
        return false;

    const auto& stored = bindings.emplace_back (binding);

    if (stored.parameter != nullptr)
        stored.parameter->modulationBinding.store (&stored, std::memory_order_release);

    return true;
}

void QVVoiceModulationData::releaseBindings() noexcept
{
    bool tookOverChannel = false;

    for (auto& binding : bindings)
    {
        if (binding.parameter == nullptr)
            continue;

        if (isOwnParameter (binding.parameter))
        {
            const QVModulationBinding* expected = &binding;
            binding.parameter->modulationBinding.compare_exchange_strong (expected, nullptr,
                                                                          std::memory_order_acq_rel);
        }
        else
        {
            tookOverChannel = true;
        }
    }

    // A per-voice binding on an effect instance is undone by chaining the channel back to the common
    // States rather than by clearing the parameter: the instance may have been replaced since (its slot
    // was given another effect), and a cleared parameter would leave the channel's effect at its
    // default instead of the slot's settings for the rest of its tail.
    if (tookOverChannel && boundStack != nullptr)
        boundStack->rebindChannel (boundChannel);

    bindings.clear();
}
