#include "modulation/QVModulationLink.h"

#include <algorithm>

#include "core/QVParameter.h"
#include "modulation/QVModulationLinkMPE.h"
#include "modulation/QVModulationResolver.h"

namespace
{
// Holds room for the link's own binding and a spare, so that nothing grows while a voice could look.
std::shared_ptr<QVModulationState> makeState()
{
    auto state = std::make_shared<QVModulationState>();
    state->bindings.reserve (2);
    return state;
}
} // namespace

QVModulationLink::QVModulationLink (QVModulationHost& ownerState, const QVModulationSourceId& sourceId,
                                    const QVModulationDestDescriptor& destinationId,
                                    const QVModulationSourceCC* registrySourceForId)
    : owner (ownerState), source (sourceId), destination (destinationId),
      registrySource (registrySourceForId), modulationState (makeState()),
      destinationParameter (QVModulationResolver::resolveDestination (owner, destination)),
      binding (&QVModulationResolver::resolveSource (owner, source, registrySource), destinationParameter,
               modulationState)
{
    if (destinationParameter != nullptr)
    {
        // Release: the audio thread sees the binding and its state complete once it sees the address.
        destinationParameter->modulationBinding.store (&binding, std::memory_order_release);
        attached = true;
    }
}

QVModulationLink::~QVModulationLink()
{
    detach();
}

void QVModulationLink::detach() noexcept
{
    if (!attached)
        return;

    // Only our own binding is taken away: a link restored later to the same parameter keeps its own.
    const QVModulationBinding* expected = &binding;
    destinationParameter->modulationBinding.compare_exchange_strong (expected, nullptr,
                                                                     std::memory_order_acq_rel);
    attached = false;
}

std::vector<float> QVModulationLink::getCurrentValues() const
{
    return getCurrentValuesOf (*modulationState);
}

void QVModulationLink::holdIfModWheel() noexcept
{
    if (!source.hasTypeCode (QVModulationSourceId::midiControllerCode) || registrySource == nullptr ||
        registrySource->controller != 1)
        return;

    modulationState->heldValue.store (
        destinationParameter != nullptr ? destinationParameter->getNormalisedValue() : 0.0f);
    modulationState->holding.store (true, std::memory_order_release);
}

void QVModulationLink::releaseHold() noexcept
{
    modulationState->holding.store (false);
}

std::vector<float> QVModulationLink::getCurrentValuesOf (const QVModulationState& state)
{
    // Room first, so nothing is allocated while the voices' registrations wait on the lock.
    std::vector<float> values;
    values.reserve (QVModulationLinkMPE::reservedVoiceBindings + 4);

    const juce::SpinLock::ScopedLockType lock (state.bindingsLock);

    for (const auto* binding : state.bindings)
    {
        if (values.size() == values.capacity())
            break;

        const auto* bindingState = binding->state.get();
        auto value = binding->getSourceValue (0);

        if (bindingState != nullptr)
        {
            if (bindingState->holding.load())
            {
                value = bindingState->heldValue.load();
            }
            else
            {
                if (bindingState->invert.load())
                    value = 1.0f - value;

                const auto rangeMin = bindingState->rangeMin.load();
                const auto rangeMax = bindingState->rangeMax.load();
                value = rangeMin + (rangeMax - rangeMin) * value;

                if (rangeMin < 0.0f || rangeMax > 1.0f)
                    value = std::clamp (value, 0.0f, 1.0f);
            }
        }

        values.push_back (value);
    }

    return values;
}
