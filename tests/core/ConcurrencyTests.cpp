#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVUndoHistory.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

// The audio thread renders without pause, under the processor's callback lock as a host holds it, while
// the message thread replaces states, layers and previews. Meant for the thread sanitizer's build.
TEST (Concurrency, StateChangesWhileTheAudioThreadRenders)
{
    InstrumentFixture instance (48000.0, 256);
    auto& p = instance.processor;
    auto& manager = instance.manager();

    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            while (running)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)90), 17);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, blocks % 128), 101);

                const juce::ScopedLock lock (p.getCallbackLock());
                p.processBlock (buffer, midi);
                ++blocks;
            }
        });

    const auto preset = instance.saveDocument (QVManager::presetMode);

    for (int round = 0; round < 20; ++round)
    {
        manager.getUndoHistory().push();
        instance.state().getLayer (round % 4).getSolo().setOn (round % 3 == 0);
        instance.state().getLayer ((round + 1) % 4).getEnabled().setOn (round % 2 == 0);
        instance.state().resetLayer (round % 4);

        manager.copyLayer ((unsigned int)(round % 4));
        manager.pasteLayer ((unsigned int)((round + 2) % 4));

        manager.previewPreset (preset.get(), (unsigned int)(round % 5));
        if (round % 4 == 3)
            manager.stopPreview();

        const auto state = instance.saveHostState();
        p.setStateInformation (state.getData(), (int)state.getSize());

        manager.getUndoHistory().undo();
        tessellon::test::pumpMessages (20); // lets the finished states be deleted as the rounds go on
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);

    // Everything replaced ends up deleted on the message thread.
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
        p.processBlock (buffer, midi);

    EXPECT_TRUE (tessellon::test::runMessageLoopUntil (
        [&] {
            return manager.getModel().getNumFadingStates() == 0 &&
                   manager.getModel().getNumRetiredStates() == 0;
        }));
}
