#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <juce_core/juce_core.h>

#include "modulation/QVModulationDestDescriptor.h"

// The destination names of documents written before modulation destinations were stored as
// identifiers: an upper-case parameter name followed by the layer number ("VOLUME LAYER (1)"), or an
// old effect name and key followed by the layer (or the word master) and the slot number
// ("DELAY FEEDBACK (2) (3)").
namespace QVEffects
{
// The destination an old name stands for; nothing for a name that is not recognised or that names a
// layer or slot other than the four that exist.
std::optional<QVModulationDestDescriptor> convertLegacyDestination (const juce::String& oldName);

// The number of the last token, minus 1, when it is made of the digits 1 to 4 only.
std::optional<int> parseLegacyLayerIndex (const juce::String& oldName);

// (layer, slot) from the last two tokens, each minus 1; layer -1 when the second to last is "master".
std::optional<std::pair<int, int>> parseLegacyLayerAndSlot (const juce::String& oldName);

// A master effect parameter for a negative layer, a layer effect parameter otherwise. The identifier
// text is hashed as the effects hash their parameter names.
QVModulationDestDescriptor makeLegacyEffectDestination (int layer, int slot, std::uint8_t effectType,
                                                        const juce::String& parameterIdentifier);
} // namespace QVEffects
