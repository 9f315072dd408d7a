#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectType.h"
#include "modulation/ModulationFixture.h"
#include "modulation/QVVoiceModulationDataMPE.h"

namespace
{
using Source = QVModulationSourceId;
using Dest = QVModulationDestDescriptor;
using tessellon::test::ModulationFixture;

// The volume parameter of the volume/pan instance that a layer keeps for a MIDI channel.
QVParameter& channelVolume (QVLayer& layer, int channel)
{
    const auto& instances = layer.getEffectsStack().getVolumePanInstances();
    return *instances[(size_t)(channel - 1)]->getState()->getEntries()[0].parameter;
}

QVParameter& commonVolume (QVLayer& layer)
{
    return layer.getEffectsStack().getVolumePanState().getVolume();
}

TEST (VoiceBinding, PlainVoiceFollowsItsLayerThroughChains)
{
    ModulationFixture host;
    auto& layer = host.getLayer (2);
    QVVoiceModulationData voice;

    layer.getTranspose().setValue (5);
    layer.getSustain().setNormalisedValue (0.25f);
    host.manager->addModulation (Source::ModulationEngine{ 0 }, Dest::LayerAttack{ 2 });
    host.engine (0).setSyncActive (false);
    host.engine (0).setSelectedShapeType (QVModulationShapeTypes::invertedSaw); // 1 at phase 0
    host.processSubBlock ({});

    host.manager->bindVoice (layer, voice, 4);
    EXPECT_EQ (voice.getBindings().size(), 8u);
    EXPECT_EQ (voice.transpose.valueFromNormalised (voice.transpose.getModulatedValue (0)), 5);
    EXPECT_FLOAT_EQ (voice.sustain.getModulatedValue (0), 0.25f);
    EXPECT_FLOAT_EQ (voice.attack.getModulatedValue (0), 1.0f); // through the layer's link
    EXPECT_FLOAT_EQ (voice.glide.getModulatedValue (0), 0.0f);

    // The layer's later edits reach the voice on the next read.
    layer.getSustain().setNormalisedValue (0.75f);
    EXPECT_FLOAT_EQ (voice.sustain.getModulatedValue (0), 0.75f);

    // Rebinding keeps the storage; releasing gives every parameter its own value.
    const auto* storage = voice.getBindings().data();
    host.manager->bindVoice (layer, voice, 5);
    EXPECT_EQ (voice.getBindings().data(), storage);
    EXPECT_EQ (voice.getBindings().size(), 8u);

    voice.releaseBindings();
    EXPECT_TRUE (voice.getBindings().empty());
    for (int i = 0; i < QVVoiceModulationData::numParameters; ++i)
        EXPECT_EQ (voice.getParameter (i)->modulationBinding.load(), nullptr);
    EXPECT_FLOAT_EQ (voice.sustain.getModulatedValue (0), 1.0f);
}

TEST (VoiceBinding, MpeLinksReachTheVoiceAndItsChannelsVolumeInstance)
{
    ModulationFixture host;
    auto& layer = host.getLayer (0);
    auto& manager = *host.manager;

    manager.addModulation (Source::MPEPressure{}, Dest::LayerVolume{ 0 });
    manager.addModulation (Source::MPEBend{}, Dest::LayerFineTune{ 0 });
    manager.addModulation (Source::MPEStrike{}, Dest::LayerVolume{ 1 }); // another layer's
    manager.addModulation (Source::MPETimbre{}, Dest::MasterVolume{});   // no per-voice counterpart
    commonVolume (layer).setNormalisedValue (0.3f);
    layer.getFineTune().setNormalisedValue (0.9f);

    QVVoiceModulationDataMPE first, second;
    first.pressure.value = 0.2f;
    first.bend.value = 0.6f;
    second.pressure.value = 0.8f;

    manager.bindVoiceMPE (layer, first, 2);
    manager.bindVoiceMPE (layer, second, 3);

    // Two MPE bindings and chains for the seven private parameters they left.
    EXPECT_EQ (first.getBindings().size(), 9u);

    // Each channel's volume stage follows its own note; an untouched channel the layer's volume.
    EXPECT_FLOAT_EQ (channelVolume (layer, 2).getModulatedValue (0), 0.2f);
    EXPECT_FLOAT_EQ (channelVolume (layer, 3).getModulatedValue (0), 0.8f);
    EXPECT_FLOAT_EQ (channelVolume (layer, 4).getModulatedValue (0), 0.3f);
    first.pressure.value = 0.5f;
    EXPECT_FLOAT_EQ (channelVolume (layer, 2).getModulatedValue (0), 0.5f);

    // The fine tune of the voice follows its bend, not the layer.
    EXPECT_FLOAT_EQ (first.fineTune.getModulatedValue (0), 0.6f);
    EXPECT_FLOAT_EQ (second.fineTune.getModulatedValue (0), 0.0f);
    EXPECT_FLOAT_EQ (commonVolume (host.getLayer (1)).getModulatedValue (0), 0.75f);

    // One value per voice bound with the link.
    const auto values = manager.getModulationValues (Dest::LayerVolume{ 0 });
    ASSERT_TRUE (values.has_value());
    EXPECT_EQ (*values, (std::vector<float>{ 0.5f, 0.8f }));
    EXPECT_EQ (manager.getModulationValues (Dest::MasterVolume{})->size(), 0u); // layer 0 voices only

    // A plain voice starting on the channel chains it back to the common values.
    QVVoiceModulationData plain;
    manager.bindVoice (layer, plain, 3);
    EXPECT_FLOAT_EQ (channelVolume (layer, 3).getModulatedValue (0), 0.3f);

    // A voice that ends gives its channel back to the common values too (not to the stage's default).
    first.releaseBindings();
    EXPECT_FLOAT_EQ (channelVolume (layer, 2).getModulatedValue (0), 0.3f);
    EXPECT_EQ (manager.getModulationValues (Dest::LayerVolume{ 0 })->size(), 1u);
}

TEST (VoiceBinding, BypassedMpeLinksLeaveTheVoicesOwnValues)
{
    ModulationFixture host;
    auto& layer = host.getLayer (1);
    auto& manager = *host.manager;

    manager.addModulation (Source::MPELift{}, Dest::LayerAttack{ 1 });
    manager.addModulation (Source::MPELift{}, Dest::LayerVolume{ 1 });
    for (const auto& link : manager.getMPELinks())
        link->getState().bypass = true;

    layer.getAttack().setNormalisedValue (0.7f);
    commonVolume (layer).setNormalisedValue (0.3f);

    QVVoiceModulationDataMPE voice;
    voice.lift.value = 1.0f;
    manager.bindVoiceMPE (layer, voice, 6);

    // Claimed by the bypassed link, so neither follows the layer: each reads its own initial value.
    EXPECT_FLOAT_EQ (voice.attack.getModulatedValue (0), 0.0f);
    EXPECT_FLOAT_EQ (channelVolume (layer, 6).getModulatedValue (0), 0.75f);
}

TEST (VoiceBinding, RemovedMpeLinkStaysWithTheSoundingNoteOnly)
{
    ModulationFixture host;
    auto& layer = host.getLayer (0);
    auto& manager = *host.manager;

    manager.addModulation (Source::MPEPressure{}, Dest::LayerDecay{ 0 });
    manager.getMPELinks()[0]->getState().rangeMax = 0.5f;

    QVVoiceModulationDataMPE voice;
    voice.pressure.value = 1.0f;
    manager.bindVoiceMPE (layer, voice, 1);
    EXPECT_FLOAT_EQ (voice.decay.getModulatedValue (0), 0.5f);

    manager.removeModulation (Dest::LayerDecay{ 0 });
    host.processSubBlock ({}); // the audio thread moves on; the next edit frees what it retired
    manager.addModulation (Source::ModulationEngine{ 0 }, Dest::LayerRelease{ 3 });

    // Still modulated by the removed link's settings, which the voice keeps alive.
    EXPECT_FLOAT_EQ (voice.decay.getModulatedValue (0), 0.5f);

    manager.bindVoiceMPE (layer, voice, 1);
    EXPECT_FLOAT_EQ (voice.decay.getModulatedValue (0), 0.2f); // the layer's decay again
}

TEST (VoiceBinding, MpeLinksOnEffectParametersTakeTheChannelsInstance)
{
    ModulationFixture host;
    auto& layer = host.getLayer (3);
    auto& stack = layer.getEffectsStack();
    const auto delay = (std::uint8_t)QVEffectType::Delay;

    stack.setSlotEffectType (1, delay);
    if (stack.getSlotType (1) != delay || stack.getSlotState (1).getEntries().empty())
        GTEST_SKIP() << "the effect factory does not build delays yet";

    const auto feedbackId = QVEffects::hashParameterName ("feedback");
    QVParameter* common = nullptr;
    for (const auto& entry : stack.getSlotState (1).getEntries())
        if (entry.identifier == feedbackId)
            common = entry.parameter;
    ASSERT_NE (common, nullptr);
    common->setNormalisedValue (0.1f);

    const auto instanceParameter = [&] (int channel) -> QVParameter&
    {
        for (const auto& entry : stack.getSlotInstances (1)[(size_t)(channel - 1)]->getState()->getEntries())
            if (entry.identifier == feedbackId)
                return *entry.parameter;
        throw std::logic_error ("no feedback");
    };

    host.manager->addModulation (Source::MPEPressure{},
                                 Dest::LayerEffectParameter{ 3, 1, delay, feedbackId });

    QVVoiceModulationDataMPE a, b;
    a.pressure.value = 0.25f;
    b.pressure.value = 0.75f;
    host.manager->bindVoiceMPE (layer, a, 2);
    host.manager->bindVoiceMPE (layer, b, 3);

    EXPECT_FLOAT_EQ (instanceParameter (2).getModulatedValue (0), 0.25f);
    EXPECT_FLOAT_EQ (instanceParameter (3).getModulatedValue (0), 0.75f);
    EXPECT_FLOAT_EQ (instanceParameter (4).getModulatedValue (0), 0.1f);

    // The panel removes the slot's links and replaces its effect while the notes still sound; their
    // release must not touch the instances that went with the old effect.
    host.manager->removeModulationsForLayerEffectSlot (3, 1);
    stack.setSlotEffectType (1, (std::uint8_t)QVEffectType::Chorus);
    a.releaseBindings();
    b.releaseBindings();
    EXPECT_TRUE (a.getBindings().empty());
}

TEST (VoiceBinding, StorageNeverMovesHoweverManyLinksALayerHas)
{
    ModulationFixture host;
    auto& layer = host.getLayer (0);

    // The loaders append without replacing, so one layer can carry many MPE links.
    juce::XmlElement saved ("State");
    auto* modulations = saved.createNewChildElement ("Modulations");
    for (int i = 0; i < 100; ++i)
    {
        auto* m = modulations->createNewChildElement ("M");
        m->setAttribute ("source", Source (Source::MPEStrike{}).toString());
        m->setAttribute (
            "dest",
            Dest (i % 2 == 0 ? Dest (Dest::LayerVolume{ 0 }) : Dest (Dest::LayerPan{ 0 })).toString());
    }
    host.manager->loadState (&saved, QVDocumentMode::preset);
    ASSERT_EQ (host.manager->getMPELinks().size(), 100u);

    QVVoiceModulationDataMPE voice;
    const auto* storage = voice.getBindings().data();
    host.manager->bindVoiceMPE (layer, voice, 1);

    EXPECT_EQ (voice.getBindings().data(), storage);
    EXPECT_EQ (voice.getBindings().size(), QVVoiceModulationData::maxBindings);

    // Every private parameter is still bound (here all by chains), and every binding is where its
    // parameter points.
    for (int i = 0; i < QVVoiceModulationData::numParameters; ++i)
    {
        const auto* binding = voice.getParameter (i)->modulationBinding.load();
        ASSERT_NE (binding, nullptr);
        EXPECT_GE (binding, voice.getBindings().data());
        EXPECT_LT (binding, voice.getBindings().data() + voice.getBindings().size());
    }

    voice.strike.value = 0.6f;
    EXPECT_FLOAT_EQ (channelVolume (layer, 1).getModulatedValue (0), 0.6f);
}
} // namespace
