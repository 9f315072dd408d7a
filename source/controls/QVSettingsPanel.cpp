/*
 * Stores the standalone holder and its audio device manager together, so that both are set or, for
 * a null holder, both are null.
 */
#include "controls/QVSettingsPanel.h"

#include "core/QVManager.h"
#include "standalone/QVStandaloneHolder.h"

QVSettingsPanel::QVSettingsPanel (QVManager& owner) : manager (owner), midiManager (&owner.getMidiManager())
{
}

QVSettingsPanel::~QVSettingsPanel() = default;

void QVSettingsPanel::setStandaloneHolder (QVStandaloneHolder* holder)
{
    standaloneHolder = holder;
    deviceManager = holder != nullptr ? &holder->getDeviceManager() : nullptr;
}
