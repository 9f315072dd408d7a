#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "core/QVParameter.h"
#include "core/QVValueDescription.h"
#include "effects/QVEffectParameterIds.h"
#include "modulation/QVModulationBinding.h"

// The parameter set of an effect (its "State"). A slot's common State is what the panels, the saved
// state and the ordinary modulation links touch; each instance's own State is chained to it entry by
// entry, so effects read the common values unless a per-voice binding has taken one parameter over.
class QVEffectStateBase
{
public:
    struct ParameterEntry
    {
        QVParameter* parameter;
        juce::String name;
        juce::uint64 identifier;
        const QVValueDescription* value = nullptr; // what the effect says of it; null for a bare entry
    };

    virtual ~QVEffectStateBase() = default;

    virtual juce::String getName() const = 0;
    virtual juce::uint8 getTypeId() const = 0;

    // The lower-case name of an entry; empty for an index outside the entries.
    juce::String getParameterName (int index) const;

    // The type's own attributes on a slot's "S" element of the saved "Effects" element.
    virtual void loadFromXml (const juce::XmlElement& slotElement) { juce::ignoreUnused (slotElement); }
    virtual void saveToXml (juce::XmlElement& slotElement) const { juce::ignoreUnused (slotElement); }

    const std::vector<ParameterEntry>& getEntries() const noexcept { return entries; }
    const std::vector<QVModulationBinding>& getChainBindings() const noexcept { return chainBindings; }

    // The chaining every effect's bindToCommonState performs. The first call makes one chain record per
    // entry of common (a State of the same type); later calls only point the parameters back at those
    // records, which is how a per-voice binding is undone on the audio thread without allocating.
    void bindChain (const QVEffectStateBase& common) noexcept;

protected:
    QVEffectStateBase() = default;

    void addParameter (juce::uint64 identifier, const juce::String& name, QVParameter* parameter);

    // Registers a parameter under its description's name; the description must outlive the State.
    void addParameter (const QVValueDescription& value, QVParameter* parameter);

private:
    std::vector<ParameterEntry> entries;

    // Parameters hold the addresses of these records, so the vector is reserved as entries are added
    // and never grows past that.
    std::vector<QVModulationBinding> chainBindings;

    JUCE_DECLARE_NON_COPYABLE (QVEffectStateBase)
};
