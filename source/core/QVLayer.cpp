#include "core/QVLayer.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QVPackedBlock.h"
#include "effects/QVEffectsStack.h"

namespace
{
void readSwitch (QVPackedBlock::Reader& reader, QVParameterBool& parameter)
{
    if (const auto value = reader.readByte())
        parameter.setOn (*value != 0);
}

// A saved float outside its range, or not a number at all, would reach the voices and the volume stage
// as it is (a gain of thousands, a NaN in the mix); valid documents never hold one.
template <typename Parameter>
void readFloat (QVPackedBlock::Reader& reader, Parameter& parameter)
{
    if (const auto value = reader.readFloat(); value && std::isfinite (*value))
        parameter.setValue (std::clamp (*value, parameter.min, parameter.max));
}
} // namespace

QVLayer::QVLayer (int layerIndex, QVPlayhead* playhead, int layerKind) : index (layerIndex), kind (layerKind)
{
    jassert (index >= 0 && index < 4);
    jassert (kind == previewKind || kind == liveKind);

    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (numThumbnails);
    effectsStack = std::make_unique<QVEffectsStack> (playhead, QVEffectsStack::layerMode);
}

QVLayer::~QVLayer() = default;

//==============================================================================
void QVLayer::saveToXml (juce::XmlElement& element, int mode) const
{
    element.setAttribute ("state", createStateBlock());
    element.setAttribute ("settings", createSettingsBlock());
    effectsStack->saveToXml (*element.createNewChildElement ("Effects"), mode);
}

void QVLayer::loadFromXml (const juce::XmlElement& element, const juce::String& groupName, int mode)
{
    juce::ignoreUnused (groupName); // names the group to load once layers hold sounds

    if (const auto block = QVPackedBlock::fromText (element.getStringAttribute ("state")))
        readStateBlock (*block);

    if (const auto block = QVPackedBlock::fromText (element.getStringAttribute ("settings")))
        readSettingsBlock (*block);

    if (const auto* effects = element.getChildByName ("Effects"))
        effectsStack->loadFromXml (*effects, mode);
}

juce::String QVLayer::createStateBlock() const
{
    const auto& volumePan = effectsStack->getVolumePanState().getParameters();

    QVPackedBlock::Writer writer;
    writer.writeByte (enabled.isOn() ? 1 : 0);
    writer.writeByte (linked.isOn() ? 1 : 0);
    writer.writeByte (solo.isOn() ? 1 : 0);
    writer.writeFloat (volumePan.pan.getValue());
    writer.writeFloat (volumePan.volume.getValue());

    jassert (writer.getBlock().getSize() == stateBlockSize);
    return writer.toText();
}

juce::String QVLayer::createSettingsBlock() const
{
    QVPackedBlock::Writer writer;
    writer.writeByte ((std::uint8_t)voiceMode.getValue());
    writer.writeFloat (glide.getValue());
    writer.writeInt32 (transpose.getValue());
    writer.writeFloat (fineTune.getValue());
    writer.writeInt32 (octave.getValue());
    writer.writeFloat (attack.getValue());
    writer.writeFloat (decay.getValue());
    writer.writeFloat (sustain.getValue());
    writer.writeFloat (release.getValue());

    jassert (writer.getBlock().getSize() == settingsBlockSize);
    return writer.toText();
}

void QVLayer::readStateBlock (const juce::MemoryBlock& block)
{
    auto& volumePan = effectsStack->getVolumePanState().getParameters();

    QVPackedBlock::Reader reader (block);
    readSwitch (reader, enabled);
    readSwitch (reader, linked);
    readSwitch (reader, solo);
    readFloat (reader, volumePan.pan);
    readFloat (reader, volumePan.volume);
}

void QVLayer::readSettingsBlock (const juce::MemoryBlock& block)
{
    QVPackedBlock::Reader reader (block);

    if (const auto mode = reader.readByte())
        voiceMode.setIndexFromValue ((QVVoiceMode)std::min (*mode, (std::uint8_t)QVVoiceMode::POLY));

    readFloat (reader, glide);

    if (const auto semitones = reader.readInt32())
        transpose.setValue (std::clamp (*semitones, transpose.min, transpose.max));

    readFloat (reader, fineTune);

    if (const auto element = reader.readInt32())
    {
        const auto& elements = octave.getElements();
        octave.setIndexFromValue (std::clamp (*element, elements.front(), elements.back()));
    }

    readFloat (reader, attack);
    readFloat (reader, decay);
    readFloat (reader, sustain);
    readFloat (reader, release);
}

//==============================================================================
void QVLayer::notifyParametersChanged()
{
    listeners.call (&Listener::layerParametersChanged);
}

void QVLayer::notifyTouchedChanged()
{
    listeners.call (&Listener::layerTouchedChanged);
}

void QVLayer::setMappingRangeLow (int key)
{
    mappingRangeLow = key;
    mappingRangeHigh = std::max (mappingRangeHigh, key);
    notifyParametersChanged();
}

void QVLayer::setMappingRangeHigh (int key)
{
    mappingRangeHigh = key;
    mappingRangeLow = std::min (mappingRangeLow, key);
    notifyParametersChanged();
}
