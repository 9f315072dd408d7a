#pragma once

#include <memory>
#include <vector>

#include "modulation/QVModulationBinding.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationSourceId.h"
#include "modulation/QVModulationState.h"

class QVLayer;
class QVVoiceModulationDataMPE;

// A link from one of the five per-note MPE dimensions: it binds nothing by itself, and is bound anew in
// every MPE voice of its layer at every note start, to the voice's own parameter or to the effect
// instance of the voice's MIDI channel. The audio thread reads it while binding voices, so once made it
// never changes: renumbering its slot makes a new link that shares the same state.
class QVModulationLinkMPE
{
public:
    // Room for every voice that can be bound with one link at once, so that voices register on the
    // audio thread without allocating.
    static constexpr size_t reservedVoiceBindings = 128;

    QVModulationLinkMPE (const QVModulationSourceId& source, const QVModulationDestDescriptor& destination);

    // The same link for another destination, with the same shared settings.
    QVModulationLinkMPE (const QVModulationLinkMPE& other, const QVModulationDestDescriptor& newDestination);

    const QVModulationSourceId& getSource() const noexcept { return source; }
    const QVModulationDestDescriptor& getDestination() const noexcept { return destination; }
    QVModulationState& getState() const noexcept { return *modulationState; }
    const std::shared_ptr<QVModulationState>& getSharedState() const noexcept { return modulationState; }

    // The binding of one voice on MIDI channel 1..16 of the given layer: the voice's source for this
    // dimension, the voice's (or its channel's) parameter, a new reference to the shared state.
    QVModulationBinding makeVoiceBinding (QVVoiceModulationDataMPE& voice, QVLayer& layer, int channel) const;

    // One value per voice currently bound with this link, possibly none.
    std::vector<float> getCurrentValues() const;

private:
    const QVModulationSourceId source;
    const QVModulationDestDescriptor destination;
    const std::shared_ptr<QVModulationState> modulationState;

    JUCE_DECLARE_NON_COPYABLE (QVModulationLinkMPE)
};
