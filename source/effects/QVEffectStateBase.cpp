/*
 * Keeps an effect's parameters in registration order and links them, index by index, to those of a
 * common State. The State's constructor registers through addParameter, which also reserves room
 * for the chain records; bindChain fills that room once and afterwards merely re-points the
 * parameters.
 */
#include "effects/QVEffectStateBase.h"

#include <algorithm>

juce::String QVEffectStateBase::getParameterName (int index) const
{
    if (!juce::isPositiveAndBelow (index, (int)entries.size()))
    {
        jassertfalse;
        return {};
    }

    return entries[(size_t)index].name;
}

void QVEffectStateBase::addParameter (juce::uint64 identifier, const juce::String& name,
                                      QVParameter* parameter)
{
    jassert (chainBindings.empty()); // registration belongs to the constructor

    entries.push_back ({ parameter, name.toLowerCase(), identifier });
    chainBindings.reserve (entries.size());
}

void QVEffectStateBase::addParameter (const QVValueDescription& value, QVParameter* parameter)
{
    addParameter (QVEffects::hashParameterName (value.name),
                  juce::String (value.name.data(), value.name.size()), parameter);
    // The entry that the call above has just added; the plain overload leaves its value null.
    entries.back().value = &value;
}

void QVEffectStateBase::bindChain (const QVEffectStateBase& common) noexcept
{
    if (!chainBindings.empty())
    {
        for (auto& record : chainBindings)
            record.parameter->modulationBinding.store (&record, std::memory_order_release);

        return;
    }

    // Entries pair up by index alone, so both States must register the same parameters in the same
    // order.
    jassert (common.getTypeId() == getTypeId() && common.entries.size() == entries.size());

    // At most one record per own entry, which the reservation covers: a reallocation would leave the
    // parameters pointing at freed records.
    const auto count = std::min (common.entries.size(), entries.size());
    jassert (count <= chainBindings.capacity());

    for (size_t i = 0; i < count; ++i)
    {
        auto& record = chainBindings.emplace_back (common.entries[i].parameter, entries[i].parameter);
        // The release store publishes the finished record together with its address.
        entries[i].parameter->modulationBinding.store (&record, std::memory_order_release);
    }
}
