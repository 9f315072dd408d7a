#pragma once

#include <memory>

#include "core/QVParameterBase.h"
#include "modulation/QVModulationSource.h"
#include "modulation/QVModulationState.h"

class QVParameter;

// The one input of a parameter. A link binding reads a modulation source through the link's shared
// state; a chain binding has no state and makes a private copy of a parameter (a voice's, an effect
// instance's) follow a common upstream parameter, modulation included.
//
// A binding never attaches itself: whoever puts it in its final place stores its address in the
// parameter's modulationBinding, and it must not move while attached.
struct QVModulationBinding
{
    // A source read through a link's state (an empty state reads the source as it is).
    QVModulationBinding (const QVModulationSource* source, QVParameter* parameter,
                         std::shared_ptr<QVModulationState> state);

    // A chain: the parameter follows upstream.
    QVModulationBinding (const QVParameterBase* upstream, QVParameter* parameter);

    // Copies register in the state as bindings of their own.
    QVModulationBinding (const QVModulationBinding& other);
    QVModulationBinding& operator= (const QVModulationBinding& other);
    ~QVModulationBinding();

    // What the input currently says, before the state's range, invert, bypass and hold.
    float getSourceValue (int flag) const noexcept
    {
        if (source != nullptr)
            return source->getValue (flag);
        if (upstream != nullptr)
            return upstream->getModulatedValue (flag);
        return 0.0f;
    }

    const QVModulationSource* source = nullptr;
    const QVParameterBase* upstream = nullptr;
    QVParameter* parameter = nullptr;
    std::shared_ptr<QVModulationState> state;

private:
    void registerInState();
    void unregisterFromState() noexcept;
};
