#pragma once

#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationSourceCC.h"
#include "modulation/QVModulationSourceId.h"

class QVLayer;
class QVModulationHost;
class QVParameter;
class QVVoiceModulationData;
class QVVoiceModulationDataMPE;

// Turns identifiers into the live objects they name, in a state or in one voice. Every stored index is
// tested before it is used: an identifier that names nothing resolves to the inert source or to no
// parameter at all, never to a neighbour's memory.
class QVModulationResolver
{
public:
    // Value 0, channel and controller -1, never written: sources that produce nothing read this.
    static const QVModulationSourceCC& getInertSource() noexcept;

    // A plain link's source. Controller sources come from the manager's registry, so the caller passes
    // the registry entry for a controller id.
    static const QVModulationSource& resolveSource (QVModulationHost& host, const QVModulationSourceId& id,
                                                    const QVModulationSourceCC* registrySource) noexcept;

    // A plain link's parameter in the host, or null when the destination names nothing there.
    static QVParameter* resolveDestination (QVModulationHost& host,
                                            const QVModulationDestDescriptor& destination) noexcept;

    // An MPE link's source in one voice.
    static const QVModulationSource& resolveVoiceSource (QVVoiceModulationDataMPE& voice,
                                                         const QVModulationSourceId& id) noexcept;

    // An MPE link's parameter for one voice of the given layer on MIDI channel 1..16: the voice's own
    // copy, or the channel's effect or volume/pan instance. Null where there is no per-voice counterpart
    // (the master destinations) or nothing matches.
    static QVParameter* resolveVoiceDestination (QVLayer& layer, QVVoiceModulationData& voice,
                                                 const QVModulationDestDescriptor& destination,
                                                 int channel) noexcept;
};
