#pragma once

#include <memory>
#include <vector>

#include "modulation/QVModulationBinding.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationSourceCC.h"
#include "modulation/QVModulationSourceId.h"
#include "modulation/QVModulationState.h"

class QVModulationHost;

// A link that drives one parameter of the state: a controller of the manager's registry or an engine,
// through the link's state (range, invert, bypass, hold), into the destination parameter. Voices reach
// the same parameter through their chain bindings. Never copied or moved: the parameter holds the
// address of the embedded binding.
class QVModulationLink
{
public:
    // Resolves both ends in the owner and attaches the binding at once. Controller sources come from the
    // manager's registry, which hands in its entry for a controller id (null otherwise). A destination
    // that names nothing leaves the link attached to nothing.
    QVModulationLink (QVModulationHost& owner, const QVModulationSourceId& source,
                      const QVModulationDestDescriptor& destination,
                      const QVModulationSourceCC* registrySource);

    // Detaches first when still attached.
    ~QVModulationLink();

    // Gives the destination parameter back its own value. Done on the message thread when the link is
    // removed, while the parameter surely exists; the link itself may be freed later.
    void detach() noexcept;

    const QVModulationSourceId& getSource() const noexcept { return source; }
    const QVModulationDestDescriptor& getDestination() const noexcept { return destination; }

    // Only the stored descriptor changes (slot reordering): the binding stays with its parameter, which
    // moved with its effect.
    QVModulationDestDescriptor& getDestinationForRemap() noexcept { return destination; }

    QVModulationState& getState() const noexcept { return *modulationState; }
    const std::shared_ptr<QVModulationState>& getSharedState() const noexcept { return modulationState; }
    QVParameter* getDestinationParameter() const noexcept { return destinationParameter; }

    // The value the destination reads, without the bypass step: one value.
    std::vector<float> getCurrentValues() const;

    // A link to the modulation wheel restored from a document keeps its destination at the value that
    // was restored, until the wheel moves.
    void holdIfModWheel() noexcept;
    void releaseHold() noexcept;

    // The display value of every binding registered in a state, by the value rule without its bypass
    // step. Message thread; voices may register and unregister meanwhile.
    static std::vector<float> getCurrentValuesOf (const QVModulationState& state);

private:
    QVModulationHost& owner;
    QVModulationSourceId source;
    QVModulationDestDescriptor destination;
    const QVModulationSourceCC* registrySource;
    std::shared_ptr<QVModulationState> modulationState;
    QVParameter* destinationParameter;
    QVModulationBinding binding;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE (QVModulationLink)
    JUCE_DECLARE_NON_MOVEABLE (QVModulationLink)
};
