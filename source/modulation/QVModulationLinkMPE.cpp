/*
 * Turns a per-note link into voice bindings. The link holds just a source, a destination and a
 * shared state; makeVoiceBinding resolves the first two against the given voice, layer and channel
 * and hands over the state. The display values are then read from the bindings registered in that
 * state.
 */
#include "modulation/QVModulationLinkMPE.h"

#include "modulation/QVModulationLink.h"
#include "modulation/QVModulationResolver.h"
#include "modulation/QVVoiceModulationDataMPE.h"

namespace
{
std::shared_ptr<QVModulationState> makeState()
{
    auto state = std::make_shared<QVModulationState>();
    state->bindings.reserve (QVModulationLinkMPE::reservedVoiceBindings);
    return state;
}
} // namespace

QVModulationLinkMPE::QVModulationLinkMPE (const QVModulationSourceId& sourceId,
                                          const QVModulationDestDescriptor& destinationId)
    : source (sourceId), destination (destinationId), modulationState (makeState())
{
}

// Both links point at one state object, so range, invert and bypass carry over, and voices bound
// through the old link still show in the new link's values.
QVModulationLinkMPE::QVModulationLinkMPE (const QVModulationLinkMPE& other,
                                          const QVModulationDestDescriptor& newDestination)
    : source (other.source), destination (newDestination), modulationState (other.modulationState)
{
}

QVModulationBinding QVModulationLinkMPE::makeVoiceBinding (QVVoiceModulationDataMPE& voice, QVLayer& layer,
                                                           int channel) const
{
    return QVModulationBinding (
        &QVModulationResolver::resolveVoiceSource (voice, source),
        QVModulationResolver::resolveVoiceDestination (layer, voice, destination, channel), modulationState);
}

std::vector<float> QVModulationLinkMPE::getCurrentValues() const
{
    return QVModulationLink::getCurrentValuesOf (*modulationState);
}
