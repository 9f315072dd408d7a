#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "modulation/ModulationFixture.h"
#include "modulation/QVVoiceModulationDataMPE.h"
#include "support/AllocationCounter.h"

namespace
{
using Source = QVModulationSourceId;
using Dest = QVModulationDestDescriptor;
using tessellon::test::AllocationCounter;
using tessellon::test::ModulationFixture;

// What the audio thread does with the matrix each sub-block and at each note: take in MIDI (controller
// values, release of held links), run the engines, bind and release voices, read bound parameters. None
// of it may allocate or free, even right after the message thread removed links that voices still use.
TEST (ModulationAudioPath, NeitherAllocatesNorFrees)
{
    ModulationFixture host;
    auto& manager = *host.manager;

    juce::XmlElement saved ("State");
    {
        auto* m = saved.createNewChildElement ("Modulations")->createNewChildElement ("M");
        m->setAttribute ("source", Source (Source::MidiController{ 1, 1 }).toString());
        m->setAttribute ("dest", Dest (Dest::LayerVolume{ 0 }).toString());
    }
    manager.loadState (&saved, QVDocumentMode::preset); // a held wheel link, released on the audio path

    manager.addModulation (Source::MidiController{ 7, 1 }, Dest::LayerAttack{ 0 });
    manager.addModulation (Source::ModulationEngine{ 1 }, Dest::LayerDecay{ 0 });
    manager.addModulation (Source::MPEPressure{}, Dest::LayerVolume{ 1 });
    manager.addModulation (Source::MPEBend{}, Dest::LayerFineTune{ 1 });
    manager.addModulation (Source::MPETimbre{}, Dest::LayerPan{ 1 });
    manager.addModulation (Source::MPEStrike{}, Dest::MasterVolume{});

    std::vector<std::unique_ptr<QVVoiceModulationDataMPE>> voices;
    for (int i = 0; i < 8; ++i)
        voices.push_back (std::make_unique<QVVoiceModulationDataMPE>());
    QVVoiceModulationData plainVoice;

    // Bound once, then the MPE links removed: the voices now hold the only users of those states.
    for (size_t i = 0; i < voices.size(); ++i)
        manager.bindVoiceMPE (host.getLayer (1), *voices[i], 1 + (int)i);
    manager.removeModulationsForLayer (1);
    host.processSubBlock ({});
    manager.addModulation (Source::MPEPressure{},
                           Dest::LayerVolume{ 1 }); // frees what the audio thread let go

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 30), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 10), 5);
    const juce::AudioBuffer<float> subBlock (1, 128);
    float sum = 0.0f;

    {
        const AllocationCounter::Scope counting;

        for (int block = 0; block < 20; ++block)
        {
            manager.processMidi (midi);
            for (int i = 0; i < 4; ++i)
                host.engine (i).process (subBlock);
            manager.retriggerEngines();

            for (size_t i = 0; i < voices.size(); ++i)
            {
                voices[i]->pressure.value = (float)block / 20.0f;
                manager.bindVoiceMPE (host.getLayer (1), *voices[i], 1 + (int)((i + (size_t)block) % 16));
                sum += voices[i]->fineTune.getModulatedValue (0);
            }

            manager.bindVoice (host.getLayer (0), plainVoice, 3);
            sum += plainVoice.attack.getModulatedValue (0) + plainVoice.decay.getModulatedValue (0);
            sum += host.getLayer (0).getEffectsStack().getVolumePanState().getVolume().getModulatedValue (0);

            for (auto& voice : voices)
                voice->releaseBindings();
            plainVoice.releaseBindings();
        }
    }

    if (AllocationCounter::available())
    {
        EXPECT_EQ (AllocationCounter::count(), 0);
    }
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
