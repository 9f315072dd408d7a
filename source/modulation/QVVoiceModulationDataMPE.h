#pragma once

#include "modulation/QVModulationSourceCC.h"
#include "modulation/QVModulationSourcePitchWheel.h"
#include "modulation/QVVoiceModulationData.h"

// An MPE voice's copy, with the five per-note sources that its MPE links read. The voice writes them:
// strike and lift from its note-on and note-off velocities, bend, pressure and timbre from the note.
class QVVoiceModulationDataMPE : public QVVoiceModulationData
{
public:
    QVVoiceModulationDataMPE() = default;

    // The bindings read the sources below, which go before the base's storage.
    ~QVVoiceModulationDataMPE() override { discardBindings(); }

    QVModulationSourceCC strike;
    QVModulationSourceCC lift;
    QVModulationSourcePitchWheel bend;
    QVModulationSourceCC pressure;
    QVModulationSourceCC timbre;
};
