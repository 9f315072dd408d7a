/*
 * Keeps the list of bindings in a shared modulation state in step with the bindings that exist.
 * The list holds plain addresses, so each copy must enter its own and each destructor must take it
 * out, or a dangling pointer would stay behind. Chain bindings have no state, and both steps pass
 * over them.
 */
#include "modulation/QVModulationBinding.h"

#include <algorithm>

QVModulationBinding::QVModulationBinding (const QVModulationSource* sourceToRead, QVParameter* boundParameter,
                                          std::shared_ptr<QVModulationState> sharedState)
    : source (sourceToRead), parameter (boundParameter), state (std::move (sharedState))
{
    registerInState();
}

QVModulationBinding::QVModulationBinding (const QVParameterBase* upstreamParameter,
                                          QVParameter* boundParameter)
    : upstream (upstreamParameter), parameter (boundParameter)
{
}

QVModulationBinding::QVModulationBinding (const QVModulationBinding& other)
    : source (other.source), upstream (other.upstream), parameter (other.parameter), state (other.state)
{
    registerInState();
}

QVModulationBinding& QVModulationBinding::operator= (const QVModulationBinding& other)
{
    // Assigning to itself would otherwise lose the link: unregistering empties the state, which
    // would then be copied from itself as null.
    if (this != &other)
    {
        unregisterFromState();
        source = other.source;
        upstream = other.upstream;
        parameter = other.parameter;
        state = other.state;
        registerInState();
    }
    return *this;
}

QVModulationBinding::~QVModulationBinding()
{
    unregisterFromState();
}

void QVModulationBinding::registerInState()
{
    if (state == nullptr)
        return;

    const juce::SpinLock::ScopedLockType lock (state->bindingsLock);
    state->bindings.push_back (this);
}

void QVModulationBinding::unregisterFromState() noexcept
{
    if (state == nullptr)
        return;

    {
        const juce::SpinLock::ScopedLockType lock (state->bindingsLock);
        auto& list = state->bindings;
        const auto found = std::find (list.begin(), list.end(), this);
        if (found != list.end())
            list.erase (found);
    }

    // Released only after the lock's scope has closed: this may be the last owner, and the lock
    // lives inside the state.
    state.reset();
}
