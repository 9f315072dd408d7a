/*
 * Checks the modulation manager from MIDI intake to the parameters it drives. Edits come from the
 * message thread, here the test's own, and create links between a source and a destination; the
 * intake runs on the audio thread, filters controllers and stores their values in sources that
 * linked parameters then read. A learn crosses between the two: it is caught on the audio thread
 * and becomes a link once the message loop runs. MPE links are listed apart from the plain ones
 * and bound per voice. Apart from the sub-block test, each test builds its own fixture.
 */
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVSettings.h"
#include "modulation/ModulationFixture.h"
#include "modulation/QVVoiceModulationDataMPE.h"
#include "support/TestSupport.h"

namespace
{
using Source = QVModulationSourceId;
using Dest = QVModulationDestDescriptor;
using tessellon::test::controllerBuffer;
using tessellon::test::ModulationFixture;
using tessellon::test::ModulationsCounter;

// MPE mode is a process-wide setting; a test that turns it on turns it off again.
struct ScopedMpe
{
    explicit ScopedMpe (bool on) { QVSettings::getInstance().setMpeEnabled (on); }
    // Switches to off, not back to an earlier value, so two of these must not be nested: when the
    // inner one ends, MPE is off for the rest of the outer one.
    ~ScopedMpe() { QVSettings::getInstance().setMpeEnabled (false); }
};

// The MIDI intake as the audio thread runs it.
void processOnAudioThread (ModulationFixture& host, const juce::MidiBuffer& midi)
{
    // A fresh thread plays the audio thread, and the join makes what it wrote visible to the
    // caller. The message loop does not run meanwhile, so a caught learn is still unanswered when
    // this returns.
    std::thread audio ([&] { host.manager->processMidi (midi); });
    audio.join();
}

QVParameter& layerVolume (ModulationFixture& host, int layer)
{
    return host.getLayer (layer).getEffectsStack().getVolumePanState().getVolume();
}

TEST (ModulationManager, LearnIsCaughtOnTheAudioThreadAndMadeOnTheMessageThread)
{
    ModulationFixture host;
    auto& manager = *host.manager;
    const Dest volume = Dest::LayerVolume{ 0 };
    host.setInputChannel (3);

    manager.learnCCModulation (volume);
    EXPECT_TRUE (manager.isLearningCC());

    // Channel 5 fails the filter, but the learn takes any channel.
    processOnAudioThread (host, controllerBuffer (5, 7, 100));
    EXPECT_EQ (manager.getNumRows(), 0); // the audio thread makes no link
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return manager.getNumRows() == 1; }));

    EXPECT_FALSE (manager.isLearningCC());
    // The source lists the controller first and the channel second, while getCCSource takes the
    // channel first.
    EXPECT_EQ (manager.getSourceForDestination (volume),
               std::optional<Source> (Source::MidiController{ 7, 5 }));
    EXPECT_EQ (manager.getCCSource (5, 7)->value.load(), 0.0f); // the filtered message set nothing
    EXPECT_EQ (layerVolume (host, 0).getModulatedValue (0), 0.0f);

    // The link was learnt from channel 5, yet a value on channel 3 moves it: once a message has
    // passed the filter, its channel does not keep it from a source with the same controller
    // number.
    processOnAudioThread (host, controllerBuffer (3, 7, 127));
    EXPECT_EQ (manager.getCCSource (3, 7)->value.load(), 1.0f);
    EXPECT_EQ (layerVolume (host, 0).getModulatedValue (0), 1.0f);

    // A message that passes the filter also sets the controller source that its learn created.
    manager.learnCCModulation (Dest::LayerPan{ 1 });
    processOnAudioThread (host, controllerBuffer (3, 20, 64));
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return manager.getNumRows() == 2; }));
    EXPECT_FLOAT_EQ (manager.getCCSource (3, 20)->value.load(), 64.0f / 127.0f);
}

TEST (ModulationManager, OnlyTheRequestStillPendingIsAnswered)
{
    ModulationFixture host;
    auto& manager = *host.manager;

    // Two requests in a row: only the second destination gets a link.
    manager.learnCCModulation (Dest::LayerAttack{ 0 });
    // A new request replaces the pending one, so controller 11 is bound to decay and attack gets
    // nothing.
    manager.learnCCModulation (Dest::LayerDecay{ 0 });
    processOnAudioThread (host, controllerBuffer (1, 11, 5));
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return manager.getNumRows() == 1; }));
    EXPECT_FALSE (manager.getSourceForDestination (Dest::LayerAttack{ 0 }).has_value());
    EXPECT_TRUE (manager.getSourceForDestination (Dest::LayerDecay{ 0 }).has_value());

    // Caught, then cancelled before the message thread got to it: no link.
    manager.learnCCModulation (Dest::LayerSustain{ 0 });
    processOnAudioThread (host, controllerBuffer (1, 12, 5));
    manager.cancelCCLearn();
    // The absence of a link cannot be waited for, so the loop is pumped for a fixed time that
    // gives a wrong one the chance to appear.
    tessellon::test::pumpMessages (50);
    EXPECT_EQ (manager.getNumRows(), 1);

    // Caught for a request that was then replaced: the new request waits for its own message.
    manager.learnCCModulation (Dest::LayerRelease{ 0 });
    processOnAudioThread (host, controllerBuffer (1, 13, 5));
    // Controller 13 was caught for release, so its answer is out of date when the message thread
    // reaches it. It must be dropped without ending the transpose request, which then takes
    // controller 14 on channel 2.
    manager.learnCCModulation (Dest::LayerTranspose{ 0 });
    tessellon::test::pumpMessages (50);
    EXPECT_EQ (manager.getNumRows(), 1);
    EXPECT_TRUE (manager.isLearningCC());

    processOnAudioThread (host, controllerBuffer (2, 14, 5));
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return manager.getNumRows() == 2; }));
    EXPECT_EQ (manager.getSourceForDestination (Dest::LayerTranspose{ 0 }),
               std::optional<Source> (Source::MidiController{ 14, 2 }));
    EXPECT_FALSE (manager.getSourceForDestination (Dest::LayerRelease{ 0 }).has_value());
}

TEST (ModulationManager, ControllerFilterFollowsInputChannelAndMpeMode)
{
    ModulationFixture host;
    auto& manager = *host.manager;
    manager.addModulation (Source::MidiController{ 7, 1 }, Dest::LayerVolume{ 0 });
    auto* source = manager.getCCSource (1, 7);

    struct Case
    {
        bool mpe;
        int inputChannel;
        int messageChannel;
        bool passes;
    };

    // With MPE off, input channel 0 lets any channel in and another number only that channel. With
    // MPE on, channel 1 passes and the input channel has no say: setting 5 refuses channel 5 and
    // accepts channel 1.
    const Case cases[] = {
        { false, 0, 1, true }, { false, 0, 16, true }, { false, 3, 3, true }, { false, 3, 4, false },
        { true, 0, 1, true },  { true, 0, 2, false },  { true, 5, 5, false }, { true, 5, 1, true },
    };

    int value = 1;
    for (const auto& c : cases)
    {
        const ScopedMpe mpe (c.mpe);
        host.setInputChannel (c.inputChannel);
        // No controller value can give 0.5, as that would need 63.5 out of 127, so an untouched
        // source is never mistaken for a set one.
        source->value = 0.5f;

        manager.processMidi (controllerBuffer (c.messageChannel, 7, value));
        EXPECT_EQ (source->value.load(), c.passes ? (float)value / 127.0f : 0.5f)
            << "mpe " << c.mpe << " input " << c.inputChannel << " message " << c.messageChannel;
        value = (value * 7) % 127 + 1;
    }

    // Other messages are not controller values.
    source->value = 0.5f;
    juce::MidiBuffer other;
    // The note and the key pressure carry 7 as their first data byte, just as controller 7 does,
    // so an intake that looked at that byte without the message type would fail here.
    other.addEvent (juce::MidiMessage::noteOn (1, 7, (juce::uint8)100), 0);
    other.addEvent (juce::MidiMessage::pitchWheel (1, 100), 1);
    other.addEvent (juce::MidiMessage::aftertouchChange (1, 7, 99), 2);
    manager.processMidi (other);
    EXPECT_EQ (source->value.load(), 0.5f);
}

TEST (ModulationManager, ModulationWheelReleasesHeldLinksOnlyThroughTheFilter)
{
    ModulationFixture host;
    auto& volume = layerVolume (host, 2);
    volume.setNormalisedValue (0.42f);

    juce::XmlElement saved ("State");
    {
        // The saved form is a Modulations element with one M child per link, whose source and dest
        // attributes hold the identifier texts.
        auto* m = saved.createNewChildElement ("Modulations")->createNewChildElement ("M");
        m->setAttribute ("source", Source (Source::MidiController{ 1, 1 }).toString());
        m->setAttribute ("dest", Dest (Dest::LayerVolume{ 2 }).toString());
    }
    host.manager->loadState (&saved, QVDocumentMode::preset);
    // Written straight to the source, not through the intake, so it does not count as a wheel
    // movement and the link goes on holding.
    host.manager->getCCSource (1, 1)->value = 1.0f;

    // Restored as saved, whatever the wheel's source says, until the wheel moves.
    EXPECT_FLOAT_EQ (volume.getModulatedValue (0), 0.42f);

    {
        const ScopedMpe mpe (true);
        host.manager->processMidi (controllerBuffer (2, 1, 30)); // fails the MPE filter
        EXPECT_FLOAT_EQ (volume.getModulatedValue (0), 0.42f);
        EXPECT_FLOAT_EQ (host.manager->getCCSource (1, 1)->value.load(), 1.0f);

        host.manager->processMidi (controllerBuffer (1, 1, 30));
        EXPECT_FLOAT_EQ (volume.getModulatedValue (0), 30.0f / 127.0f);
    }

    // A link the user adds never holds.
    host.manager->addModulation (Source::MidiController{ 1, 1 }, Dest::LayerPan{ 2 });
    EXPECT_FALSE (host.manager->getLinks().back()->getState().holding.load());
}

TEST (ModulationManager, EditsKeepOneLinkPerDestinationAndNotifyOnChange)
{
    ModulationFixture host;
    auto& manager = *host.manager;
    ModulationsCounter counter;
    manager.addListener (&counter);

    const Dest attack = Dest::LayerAttack{ 1 };
    manager.addModulation (Source::MPEPressure{}, attack);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (manager.getMPELinks().size(), 1u);

    // Replacing an MPE link: the removal and the addition each notify.
    manager.addModulation (Source::ModulationEngine{ 2 }, attack);
    // One notification for the first link and two for the replacement: 1 + 2 = 3. The link also
    // changes lists, since an engine source makes a plain link.
    EXPECT_EQ (counter.count, 3);
    EXPECT_EQ (manager.getMPELinks().size(), 0u);
    EXPECT_EQ (manager.getLinks().size(), 1u);
    EXPECT_EQ (manager.getSourceForDestination (attack),
               std::optional<Source> (Source::ModulationEngine{ 2 }));

    manager.removeModulation (Dest::LayerDecay{ 1 }); // nothing to remove: silent
    EXPECT_EQ (counter.count, 3);

    manager.addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 0 });
    manager.addModulation (Source::MPEBend{}, Dest::LayerFineTune{ 0 });
    manager.addModulation (Source::ModulationEngine{ 1 }, Dest::MasterVolume{});
    counter.count = 0;

    manager.removeModulationsForLayer (3);
    EXPECT_EQ (counter.count, 0);
    // Layer 0 has a plain volume link and an MPE fine tune link; both go under a single
    // notification.
    manager.removeModulationsForLayer (0);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (manager.getNumRows(), 2); // layer 1's attack and the master volume remain
    EXPECT_EQ (manager.getLinks()[0]->getDestination(), attack);

    manager.removeAllModulations();
    manager.removeAllModulations(); // always notifies
    EXPECT_EQ (counter.count, 3);
    EXPECT_EQ (manager.getNumRows(), 0);
    EXPECT_EQ (host.getLayer (1).getAttack().modulationBinding.load(), nullptr);
    // Needed before the counter goes out of scope: it is destroyed before the fixture, whose
    // destructor removes all modulations and so notifies once more.
    manager.removeListener (&counter);
}

TEST (ModulationManager, LinksDriveTheirDestinationsAndReportValues)
{
    ModulationFixture host;
    auto& manager = *host.manager;

    // An engine drives the layer's attack; a macro knob drives nothing but its range.
    manager.addModulation (Source::ModulationEngine{ 0 }, Dest::LayerAttack{ 0 });
    host.engine (0).setSyncActive (false);
    host.engine (0).setSelectedShapeType (QVModulationShapeTypes::square);
    host.engine (0).setMotion (QVModulationMotion::reverse); // phase 0 maps to 1: square high
    host.processSubBlock ({});
    EXPECT_EQ (host.getLayer (0).getAttack().getModulatedValue (0), 1.0f);
    EXPECT_EQ (manager.getModulationValues (Dest::LayerAttack{ 0 }),
               std::optional<std::vector<float>> (std::vector<float>{ 1.0f }));

    manager.addModulation (Source::MacroKnob{ 1 }, Dest::LayerDecay{ 0 });
    auto& decayState = manager.getLinks().back()->getState();
    decayState.rangeMin = 0.3f;
    decayState.rangeMax = 0.9f;
    // The knob's source is at 0, so the result is the lower end of the range, 0.3; inverted, it
    // counts as 1 and gives the upper end, 0.9.
    EXPECT_FLOAT_EQ (host.getLayer (0).getDecay().getModulatedValue (0), 0.3f);
    decayState.invert = true;
    EXPECT_FLOAT_EQ (host.getLayer (0).getDecay().getModulatedValue (0), 0.9f);

    // An MPE source in a plain link is inert too; an MPE link without voices has no values yet.
    manager.addModulation (Source::MPETimbre{}, Dest::LayerSustain{ 0 });
    // An empty list means that the destination is linked but has no values to report; no list at
    // all, as for release below, means that nothing is linked.
    EXPECT_EQ (manager.getModulationValues (Dest::LayerSustain{ 0 }),
               std::optional<std::vector<float>> (std::vector<float>{}));
    EXPECT_FALSE (manager.getModulationValues (Dest::LayerRelease{ 0 }).has_value());

    // Reset: range and invert back, bypass kept.
    decayState.bypass = true;
    manager.resetAllModulations();
    EXPECT_EQ (decayState.rangeMin.load(), 0.0f);
    EXPECT_EQ (decayState.rangeMax.load(), 1.0f);
    EXPECT_FALSE (decayState.invert.load());
    EXPECT_TRUE (decayState.bypass.load());

    // Removing a plain link gives the parameter its own value back at once.
    host.getLayer (0).getAttack().setNormalisedValue (0.2f);
    manager.removeModulation (Dest::LayerAttack{ 0 });
    EXPECT_FLOAT_EQ (host.getLayer (0).getAttack().getModulatedValue (0), 0.2f);
}

TEST (ModulationManager, DestinationsOutsideTheStateBindNothing)
{
    ModulationFixture host; // its getLayer throws for an index outside 0..3
    auto& manager = *host.manager;

    // Destinations out of range are still listed as links but get no parameter. The fixture throws
    // on a bad layer index, so the manager has to check the range before it asks for the layer.
    const Dest outside[] = { Dest::LayerVolume{ 4 }, Dest::LayerAttack{ -1 },
                             Dest::LayerEffectParameter{ 9, 0, 0, 1 },
                             Dest::LayerEffectParameter{ 0, 7, 0, 1 },
                             Dest::MasterEffectParameter{ -3, 0, 1 } };
    for (const auto& d : outside)
        EXPECT_NO_THROW (manager.addModulation (Source::ModulationEngine{ 0 }, d));
    for (const auto& d : { Dest (Dest::LayerDecay{ 5 }), Dest (Dest::LayerEffectParameter{ 0, -1, 0, 1 }) })
        EXPECT_NO_THROW (manager.addModulation (Source::MPEPressure{}, d));
    EXPECT_EQ (manager.getNumRows(), 7);
    for (const auto& link : manager.getLinks())
        EXPECT_EQ (link->getDestinationParameter(), nullptr);

    QVVoiceModulationDataMPE voice;
    EXPECT_NO_THROW (manager.bindVoiceMPE (host.getLayer (0), voice, 1));
    EXPECT_NO_THROW (manager.bindVoiceMPE (host.getLayer (0), voice, 17)); // no such channel
    EXPECT_EQ (voice.getBindings().size(), 9u); // the slot -1 link is kept for display, attached nowhere
    EXPECT_NO_THROW (manager.removeAllModulations());
}

TEST (ModulationManager, SlotReorderRenumbersEffectDestinations)
{
    ModulationFixture host;
    auto& manager = *host.manager;
    ModulationsCounter counter;

    const auto fx = [] (int layer, int slot) {
        return Dest (Dest::LayerEffectParameter{ layer, slot, 0, 9 });
    };
    manager.addModulation (Source::ModulationEngine{ 0 }, fx (0, 2));
    manager.addModulation (Source::MPEPressure{}, fx (0, 0));
    manager.addModulation (Source::ModulationEngine{ 1 }, fx (0, 1));
    manager.addModulation (Source::MPETimbre{}, fx (0, 3));
    manager.addModulation (Source::ModulationEngine{ 2 }, fx (1, 2)); // another layer: untouched
    manager.addListener (&counter);

    // Entry n of the list names the old slot whose effect now sits in slot n. With 2, 0, 1, 3, old
    // slot 2 goes to 0, old 0 to 1 and old 1 to 2. Each link must be renumbered once: applying the
    // moves one after another could carry the first link from 2 to 0 and then on to 1.
    manager.remapLayerEffectSlots (0, { 2, 0, 1, 3 });
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (manager.getLinks()[0]->getDestination(), fx (0, 0));
    EXPECT_EQ (manager.getLinks()[1]->getDestination(), fx (0, 2));
    EXPECT_EQ (manager.getLinks()[2]->getDestination(), fx (1, 2));
    EXPECT_EQ (manager.getMPELinks()[0]->getDestination(), fx (0, 1));
    EXPECT_EQ (manager.getMPELinks()[1]->getDestination(), fx (0, 3));

    // A renumbered MPE link keeps its settings.
    manager.getMPELinks()[0]->getState().rangeMax = 0.5f;
    // The first reorder left this link at slot 1, and the new order takes it to slot 0. Its state
    // must travel with it, as a link removed and added afresh would start with the full range.
    manager.remapLayerEffectSlots (0, { 1, 0, 2, 3 });
    EXPECT_EQ (manager.getMPELinks()[0]->getDestination(), fx (0, 0));
    EXPECT_EQ (manager.getMPELinks()[0]->getState().rangeMax.load(), 0.5f);

    // Nothing moves, yet a destination was matched: still notified.
    counter.count = 0;
    manager.remapLayerEffectSlots (0, { 0, 1, 2, 3 });
    EXPECT_EQ (counter.count, 1);
    manager.remapLayerEffectSlots (2, { 1, 0, 2, 3 }); // no destination in layer 2
    EXPECT_EQ (counter.count, 1);

    manager.addModulation (Source::ModulationEngine{ 3 }, Dest::MasterEffectParameter{ 3, 0, 9 });
    counter.count = 0;
    manager.remapMasterEffectSlots ({ 3, 2, 1, 0 });
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (manager.getLinks().back()->getDestination(), Dest (Dest::MasterEffectParameter{ 0, 0, 9 }));

    counter.count = 0;
    manager.removeModulationsForMasterEffectSlot (1);
    EXPECT_EQ (counter.count, 0);
    manager.removeModulationsForMasterEffectSlot (0);
    manager.removeModulationsForLayerEffectSlot (1, 2);
    EXPECT_EQ (counter.count, 2);
    EXPECT_EQ (manager.getNumRows(), 4);
    manager.removeListener (&counter);
}

TEST (ModulationManager, SubBlocksAreCutAtLaterNotesAndControllers)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 0);
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    buffer.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 40);
    buffer.addEvent (juce::MidiMessage::noteOff (1, 60), 90);
    buffer.addEvent (juce::MidiMessage::channelPressureChange (1, 20), 100);

    juce::MidiBuffer controllers;
    // An end iterator must not be dereferenced, so it is reported as -1. The lambda serves both
    // buffers and reads their ends when it is called, so it can be written before the second one
    // is filled.
    const auto positionOf = [&] (juce::MidiBufferIterator it)
    { return it == buffer.cend() || it == controllers.cend() ? -1 : (*it).samplePosition; };

    // The note-on shares sample 0 with the starting event, and a cut there would give an empty
    // sub-block. The pitch wheel at 40 is passed over because it is neither a note nor a
    // controller, which leaves the note-off at 90.
    auto it = QVModulationManager::findNextSplitEvent (buffer, buffer.cbegin());
    EXPECT_EQ (positionOf (it), 90);
    EXPECT_EQ ((*it).data[0] & 0xf0, 0x80);

    // Starting from the note-off must not return it again, or a caller stepping through the block
    // would never advance. Only channel pressure follows, which does not cut.
    EXPECT_EQ (positionOf (QVModulationManager::findNextSplitEvent (buffer, it)), -1);
    EXPECT_EQ (QVModulationManager::findNextSplitEvent (buffer, buffer.cend()), buffer.cend());

    controllers.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 5);
    controllers.addEvent (juce::MidiMessage::controllerEvent (2, 1, 10), 6);
    EXPECT_EQ (positionOf (QVModulationManager::findNextSplitEvent (controllers, controllers.cbegin())), 6);
}

TEST (ModulationManager, RetriggerRestartsTheEnginesThatAskForIt)
{
    ModulationFixture host;
    for (int i = 0; i < 4; ++i)
        host.engine (i).setSyncActive (false);
    host.engine (1).setRetriggerActive (true);
    // Moves the phases off zero first; without this, a retrigger that did nothing could also leave
    // engine 1 at 0.
    host.processSubBlock ({});
    host.processSubBlock ({});

    host.manager->retriggerEngines();
    EXPECT_EQ (host.engine (1).getPhase(), 0.0f);
    EXPECT_GT (host.engine (0).getPhase(), 0.0f);
}

// Edits on the message thread while the audio thread takes in MIDI, reads the bound parameters and
// binds voices: run under ThreadSanitizer and AddressSanitizer, this shows the hand-over is race-free
// and no link is read after it is freed.
TEST (ModulationManager, EditsWhileTheAudioThreadReadsAreSafe)
{
    ModulationFixture host;
    auto& manager = *host.manager;
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };

    auto voice = std::make_unique<QVVoiceModulationDataMPE>();
    auto plainVoice = std::make_unique<QVVoiceModulationData>();

    std::thread audio (
        [&]
        {
            juce::MidiBuffer midi;
            // Reserves room once, so adding the two events in the loop does not have to allocate
            // on the audio thread.
            midi.ensureSize (256);
            float sum = 0.0f;
            int value = 0;

            while (running.load())
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127 - value), 1);
                value = (value + 1) % 128;

                host.processSubBlock (midi, 64);
                host.manager->bindVoiceMPE (host.getLayer (0), *voice, 1 + blocks.load() % 16);
                host.manager->bindVoice (host.getLayer (1), *plainVoice, 2);

                voice->pressure.value = (float)value / 127.0f;
                for (int layer = 0; layer < 2; ++layer)
                {
                    auto& l = host.getLayer (layer);
                    sum += l.getAttack().getModulatedValue (0) + l.getDecay().getModulatedValue (0) +
                           layerVolume (host, layer).getModulatedValue (0);
                }
                sum += voice->attack.getModulatedValue (0) + plainVoice->decay.getModulatedValue (0);
                for (const auto& instance : host.getLayer (0).getEffectsStack().getVolumePanInstances())
                    sum += instance->getState()->getEntries()[0].parameter->getModulatedValue (0);

                voice->releaseBindings();
                ++blocks;
            }

            // Using the sum keeps the reads from being optimised away. A NaN or infinity from any
            // pass would still show here, since adding more values cannot make the sum finite
            // again.
            EXPECT_TRUE (std::isfinite (sum));
        });

    const Source sources[] = { Source::MidiController{ 1, 1 }, Source::MidiController{ 7, 1 },
                               Source::ModulationEngine{ 0 }, Source::MPEPressure{}, Source::MPEStrike{} };
    const Dest destinations[] = { Dest::LayerAttack{ 0 }, Dest::LayerDecay{ 0 }, Dest::LayerVolume{ 0 },
                                  Dest::LayerAttack{ 1 }, Dest::LayerDecay{ 1 }, Dest::LayerVolume{ 1 } };

    juce::XmlElement saved ("State");
    for (int i = 0; i < 400; ++i)
    {
        // The destination changes at each step and the source at every third, so the 5 sources and
        // 6 destinations meet in all 30 pairs within 30 steps, and links are replaced again and
        // again while the audio thread reads them.
        const auto& destination = destinations[(size_t)i % std::size (destinations)];
        manager.addModulation (sources[(size_t)(i / 3) % std::size (sources)], destination);
        manager.getModulationValues (destination);

        if (i % 7 == 0)
            manager.removeModulationsForLayer (i % 2);
        if (i % 11 == 0)
            manager.resetAllModulations();
        if (i % 13 == 0)
        {
            saved.deleteAllChildElements();
            manager.saveState (&saved, QVDocumentMode::undo);
            manager.loadState (&saved, QVDocumentMode::undo);
        }
        // The audio thread keeps sending controllers 1 and 7, so the request can be caught in its
        // next pass and the sustain link made by the message loop below.
        if (i % 17 == 0)
            manager.learnCCModulation (Dest::LayerSustain{ 0 });

        tessellon::test::pumpMessages (1);
    }

    // Let the audio thread acknowledge, then one more edit frees what it retired.
    const auto seen = blocks.load();
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    manager.removeAllModulations();

    // Stops the thread only after the final removal, so that this edit too runs against a live
    // audio thread.
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);

    voice.reset();
    plainVoice.reset();
}
} // namespace
