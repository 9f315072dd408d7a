/*
 * Drives QVModulationEngine through its public methods and checks its phase, shapes, step
 * sequence, notifications and saved XML. The fixture owns a playhead at 48 kHz which the engines
 * go on reading after construction, so a test moves playhead.position and then calls run() to
 * process one sub-block. Engines not built as standalone start synced to that playhead, so tests
 * that rely on the free-running phase switch sync off first. Recorder turns callbacks into a list
 * of names, which lets a test compare their order as well as their number.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "modulation/QVModulationEngine.h"
#include "support/TestSupport.h"

namespace
{
using Shape = QVModulationShapeTypes;
using Motion = QVModulationMotion;

// Reads JUCE's own Base64 form, which puts the byte count in front of the data, so a general
// Base64 decoder would not accept it. A text that does not parse fails the test but does not stop
// it.
std::vector<std::uint8_t> bytesOf (const juce::String& text)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (text)) << text;
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// The inverse of bytesOf, used to build damaged attributes byte by byte.
juce::String textOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// Gives the bytes lowest first on any host, because it shifts the value instead of copying its
// memory. 1.0f has the bits 0x3F800000 and comes out as 00 00 80 3F, the order the saved state
// uses.
std::vector<std::uint8_t> floatBytes (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, 4);
    return { (std::uint8_t)bits, (std::uint8_t) (bits >> 8), (std::uint8_t) (bits >> 16),
             (std::uint8_t) (bits >> 24) };
}

// Records every callback by name, in order.
struct Recorder : QVModulationEngine::Listener
{
    void selectedShapeTypeChanged (QVModulationEngine*, Shape) override { calls.push_back ("shape"); }
    void syncActiveChanged (QVModulationEngine*, bool) override { calls.push_back ("sync"); }
    void loopLengthRateChanged (QVModulationEngine*, QVLoopLength) override
    {
        calls.push_back ("loopLength");
    }
    void frequencyChanged (QVModulationEngine*, float) override { calls.push_back ("frequency"); }
    void retriggerActiveChanged (QVModulationEngine*, bool) override { calls.push_back ("retrigger"); }
    void motionChanged (QVModulationEngine*, Motion) override { calls.push_back ("motion"); }
    void sequenceChanged (QVModulationEngine*) override { calls.push_back ("sequence"); }
    void engineLoaded (QVModulationEngine*) override { calls.push_back ("loaded"); }
    void bypassAllActiveChanged (QVModulationEngine*, bool) override { calls.push_back ("bypass"); }
    void infinityActiveChanged (QVModulationEngine*, bool) override { calls.push_back ("infinity"); }
    void infinityCounterChanged (QVModulationEngine*, std::uint8_t) override { calls.push_back ("counter"); }

    // Has no lock of its own, so a test that runs the engine on a second thread must join it
    // before reading this.
    std::vector<std::string> calls;
};

class ModulationEngineTest : public ::testing::Test
{
protected:
    ModulationEngineTest()
    {
        // The rate is set before the lengths are worked out. The sync test counts on the result, a
        // whole note of 96000 samples.
        playhead.sampleRate = 48000.0;
        playhead.updateLengths();
    }

    // Nothing is written into the buffer, so the checks may depend on its length but not on its
    // contents.
    void run (QVModulationEngine& e, int numSamples)
    {
        const juce::AudioBuffer<float> buffer (1, numSamples);
        e.process (buffer);
    }

    // Lives in the fixture so that it outlasts the engines, which are locals of the test bodies.
    QVPlayhead playhead;
};

TEST_F (ModulationEngineTest, DefaultsAndTheirSavedStateBlock)
{
    QVModulationEngine engine (playhead, 2, false);

    EXPECT_EQ (engine.getIndex(), 2);
    EXPECT_EQ (engine.getSelectedShapeType(), Shape::sine);
    EXPECT_FLOAT_EQ (engine.getFrequency(), 1.0f);
    EXPECT_EQ (engine.getMotion(), Motion::loop);
    EXPECT_EQ (engine.getSequencerLenghtStepsNumber(), 32);
    EXPECT_EQ (engine.getLoopLengthRate(), 6);
    EXPECT_FALSE (engine.isRetriggerActive());
    EXPECT_FALSE (engine.isInfinityActive());
    EXPECT_EQ (engine.getInfinityCounter(), 1);
    EXPECT_FALSE (engine.isBypassAllActive());
    EXPECT_TRUE (engine.isSyncActive());
    EXPECT_FLOAT_EQ (engine.getSequencerStepValue (2), 0.9f);
    EXPECT_FLOAT_EQ (engine.getSequencerStepValue (31), 0.2f);

    juce::XmlElement element ("E");
    engine.saveToXml (&element, QVDocumentMode::hostState);
    // Thirteen bytes: shape 0, retrigger 0, the frequency 1.0 as four bytes, loop length 6, then
    // motion, bypass and infinity all 0, counter 1, step count 0x20 (32) and sync 1. Saved
    // sessions depend on this layout, so a changed position or size breaks loading them.
    const std::vector<std::uint8_t> expected{ 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x06,
                                              0x00, 0x00, 0x00, 0x01, 0x20, 0x01 };
    EXPECT_EQ (bytesOf (element.getStringAttribute ("state")), expected);

    // The steps are stored as 32 floats in a row, without a count in front.
    std::vector<std::uint8_t> sequence;
    for (auto step : QVModulationEngine::defaultSequence)
        for (auto b : floatBytes (step))
            sequence.push_back (b);
    EXPECT_EQ (bytesOf (element.getStringAttribute ("sequence")), sequence);

    // The standalone program never syncs.
    QVModulationEngine standalone (playhead, 0, true);
    EXPECT_FALSE (standalone.isSyncActive());
    juce::XmlElement standaloneElement ("E");
    standalone.saveToXml (&standaloneElement, QVDocumentMode::hostState);
    // The sync flag is the last byte of the block.
    EXPECT_EQ (bytesOf (standaloneElement.getStringAttribute ("state")).back(), 0);

    // There is nothing to compare here; the check is that the call returns.
    engine.saveToXml (nullptr, QVDocumentMode::hostState); // nothing to write into
}

TEST_F (ModulationEngineTest, FreeRunningPublishesTheFirstSampleOfEachSubBlock)
{
    QVModulationEngine engine (playhead, 0, false);
    // While synced, the engine does not advance its own phase, and the checks below would see it
    // stay at 0.
    engine.setSyncActive (false);
    engine.prepare (48000.0, 128);
    EXPECT_FLOAT_EQ (engine.getPhaseIncrement(), 1.0f / 48000.0f);

    // Sub-block k starts at the phase of 128 k increments, whatever happened inside the sub-block.
    for (int k = 0; k < 40; ++k)
    {
        // Read before run(), because processing moves the phase on by 128 increments while the
        // published value belongs to where it started. For k = 3 that is 384 / 48000 = 0.008.
        const auto phase = engine.getPhase();
        EXPECT_NEAR (phase, (float)k * 128.0f / 48000.0f, 1.0e-4f);
        run (engine, 128);
        // The sine is moved from -1..1 to 0..1, and loop motion uses only the fractional part of
        // the phase.
        EXPECT_NEAR (engine.getValue(), (std::sin (std::fmod (phase, 1.0f) * 6.2831855f) + 1.0f) * 0.5f,
                     1.0e-5f);
    }

    // Four cycles in, the phase starts again from 0.
    float highest = 0.0f;
    // With the 40 sub-blocks above, this makes 1640 * 128 = 209920 samples, or about 4.37 cycles
    // at 1 Hz. The phase therefore passes 4 once and ends near 0.37. It has to run beyond 1, since
    // pingPong plays its way back between 1 and 2.
    for (int k = 0; k < 1600; ++k)
    {
        highest = std::max (highest, engine.getPhase());
        run (engine, 128);
    }
    EXPECT_GE (highest, 3.99f);
    EXPECT_LT (engine.getPhase(), 0.5f);

    // Retrigger restarts the phase only when switched on.
    run (engine, 1000);
    engine.retrigger();
    EXPECT_GT (engine.getPhase(), 0.0f);
    engine.setRetriggerActive (true);
    engine.retrigger();
    EXPECT_EQ (engine.getPhase(), 0.0f);
}

TEST_F (ModulationEngineTest, ShapesAndMotions)
{
    QVModulationEngine engine (playhead, 0, false);

    struct Case
    {
        Shape shape;
        Motion motion;
        float phase;
        float expected;
    };

    // The motion folds the phase first and the shape is read at the result: pingPong at 1.25 gives
    // 2 - 1.25 = 0.75, and reverse at 0.25 gives 1 - 0.25 = 0.75. The ends differ: a saw yields 0
    // for pingPong at 1.0 but 1 for reverse at 0.0. A shape number outside the enum yields 1.
    const Case cases[] = {
        { Shape::sine, Motion::loop, 0.25f, 1.0f },     { Shape::sine, Motion::loop, 2.0f, 0.5f },
        { Shape::triangle, Motion::loop, 0.25f, 0.5f }, { Shape::triangle, Motion::loop, 0.75f, 0.5f },
        { Shape::square, Motion::loop, 0.5f, 1.0f },    { Shape::square, Motion::loop, 0.49999f, 0.0f },
        { Shape::saw, Motion::loop, 3.3f, 0.3f },       { Shape::invertedSaw, Motion::loop, 0.3f, 0.7f },
        { Shape::saw, Motion::pingPong, 1.0f, 0.0f },   { Shape::saw, Motion::pingPong, 1.25f, 0.75f },
        { Shape::saw, Motion::pingPong, 0.25f, 0.25f }, { Shape::saw, Motion::reverse, 0.0f, 1.0f },
        { Shape::saw, Motion::reverse, 0.25f, 0.75f },  { (Shape)9, Motion::loop, 0.3f, 1.0f },
    };

    for (const auto& c : cases)
    {
        engine.setSelectedShapeType (c.shape);
        engine.setMotion (c.motion);
        EXPECT_NEAR (engine.getShapeValue (c.phase), c.expected, 1.0e-4f)
            << "shape " << (int)c.shape << " motion " << (int)c.motion << " phase " << c.phase;
    }

    // Eight steps: m in [0.125, 0.25) is step 1; reverse at phase 0 maps to 1, which is the last step.
    engine.setSelectedShapeType (Shape::sequence);
    engine.setSequencerLenghtStepsNumber (8);
    engine.setMotion (Motion::loop);
    EXPECT_FLOAT_EQ (engine.getShapeValue (0.125f), QVModulationEngine::defaultSequence[1]);
    EXPECT_FLOAT_EQ (engine.getShapeValue (0.2499f), QVModulationEngine::defaultSequence[1]);
    engine.setMotion (Motion::reverse);
    // 1.0 * 8 steps would be index 8, one past the end, so the index has to be held at 7.
    EXPECT_FLOAT_EQ (engine.getShapeValue (0.0f), QVModulationEngine::defaultSequence[7]);
}

TEST_F (ModulationEngineTest, SyncFollowsThePlayheadOverTheLoopLength)
{
    QVModulationEngine engine (playhead, 0, false);
    ASSERT_TRUE (engine.isSyncActive());

    // 120 bpm at 48 kHz: a whole note is 96000 samples, the default loop (four wholes) 384000.
    playhead.position = 96000;
    // A synced loop spans four cycles, so the phase is position / loop length * 4: 96000 / 384000
    // * 4 = 1.0.
    run (engine, 128);
    EXPECT_NEAR (engine.getValue(), 0.5f, 1.0e-5f); // phase 1.0, loop motion 0
    EXPECT_NEAR (engine.getDisplayPosition(), 0.0f, 1.0e-6f);

    engine.setSelectedShapeType (Shape::saw);
    // 144000 / 384000 * 4 = 1.5, and the saw returns the fraction 0.5.
    playhead.position = 96000 + 48000;
    run (engine, 128);
    EXPECT_NEAR (engine.getValue(), 0.5f, 1.0e-4f);

    engine.setLoopLengthRate (4); // one whole note: four cycles per whole note
    // The loop is now 96000 samples long, so 12000 / 96000 * 4 = 0.5.
    playhead.position = 12000;
    run (engine, 128);
    EXPECT_NEAR (engine.getValue(), 0.5f, 1.0e-4f);

    // Before the song's start (pre-roll) the loop still runs within 0..1.
    playhead.position = -12000;
    run (engine, 128);
    EXPECT_NEAR (engine.getValue(), 0.5f, 1.0e-4f);

    // A play head with no lengths yet gives phase 0 rather than NaN.
    QVPlayhead unprepared;
    // updateLengths has not been called on this playhead, so there is no loop length to divide by.
    QVModulationEngine early (unprepared, 0, false);
    early.setSelectedShapeType (Shape::saw);
    unprepared.position = 1000;
    const juce::AudioBuffer<float> buffer (1, 64);
    early.process (buffer);
    EXPECT_EQ (early.getValue(), 0.0f);

    // The free phase is left alone while synced.
    EXPECT_EQ (engine.getPhase(), 0.0f);
}

TEST_F (ModulationEngineTest, InfinityReRandomisesAfterTheCountedPasses)
{
    // Two steps and a tenth of a cycle per sample: every cycle passes through step 0.
    const auto makeEngine = [this] (std::uint8_t counter)
    {
        // At 4800 Hz and 48 kHz the phase moves 0.1 per sample, so each of the two steps lasts
        // about five samples. The setters run before a listener is attached; otherwise the step
        // count's own "sequence" notice would be counted as a re-randomisation.
        auto e = std::make_unique<QVModulationEngine> (playhead, 0, false);
        e->setSyncActive (false);
        e->setFrequency (4800.0f);
        e->setSelectedShapeType (Shape::sequence);
        e->setSequencerLenghtStepsNumber (2);
        e->setInfinityCounter (counter);
        e->setInfinityActive (true);
        return e;
    };

    // Runs sample by sample, counting the passes (arrivals at step 0) as the step display shows them.
    const auto runPasses = [this] (QVModulationEngine& e, int samples, int& passes, int& previous)
    {
        // A pass counts only on the change into step 0, not for each sample spent there. The
        // caller keeps passes and previous, so counting carries on across calls. Sub-blocks of one
        // sample are needed because a longer one could hide an arrival inside it.
        for (int i = 0; i < samples; ++i)
        {
            run (e, 1);
            const auto step = (int)e.getCurrentStep();
            if (step == 0 && previous != 0)
                ++passes;
            previous = step;
        }
    };

    // Callbacks are counted right after processing, without running a message loop: on this thread
    // they arrive during the call itself.
    const auto randomisations = [] (const Recorder& r)
    { return (int)std::count (r.calls.begin(), r.calls.end(), "sequence"); };

    {
        auto engine = makeEngine (1);
        Recorder recorder;
        engine->addListener (&recorder);

        // A fresh engine whose first sample lies in step 0 re-randomises at once (previous step is 1).
        int passes = 0, previous = 1;
        runPasses (*engine, 1, passes, previous);
        EXPECT_EQ (passes, 1);
        EXPECT_EQ (randomisations (recorder), 1);
        EXPECT_NE (engine->getSequencerStepValue (0), QVModulationEngine::defaultSequence[0]);

        runPasses (*engine, 400, passes, previous);
        // 401 samples at ten per cycle bring about 40 passes; 38 leaves room for rounding in the
        // phase.
        EXPECT_GE (passes, 38);
        EXPECT_EQ (randomisations (recorder), passes);
        // The recorder is declared after the engine and so is destroyed first; it has to be
        // detached before that.
        engine->removeListener (&recorder);
    }

    {
        auto engine = makeEngine (3);
        Recorder recorder;
        engine->addListener (&recorder);
        int passes = 0, previous = 1;
        runPasses (*engine, 400, passes, previous);
        // With 40 passes, a counter of 3 gives 13 re-randomisations and leaves a pass count of 1.
        EXPECT_EQ (randomisations (recorder), passes / 3);
        EXPECT_EQ ((int)engine->getPassCount(), passes % 3);
        engine->removeListener (&recorder);
    }

    {
        // Counter 0: the byte count comes back to 0 only after 256 passes.
        auto engine = makeEngine (0);
        Recorder recorder;
        engine->addListener (&recorder);
        int passes = 0, previous = 1;
        // Going one sample at a time stops the loop exactly on the arrival, before the next pass
        // can begin.
        while (passes < 255)
            runPasses (*engine, 1, passes, previous);
        // The next arrival is about ten samples away, so five more cannot add a pass.
        runPasses (*engine, 5, passes, previous); // within the same pass
        EXPECT_EQ (randomisations (recorder), 0);
        while (passes < 256)
            runPasses (*engine, 1, passes, previous);
        EXPECT_EQ (randomisations (recorder), 1);
        engine->removeListener (&recorder);
    }
}

TEST_F (ModulationEngineTest, ReRandomisingOnTheAudioThreadNotifiesOnTheMessageThread)
{
    QVModulationEngine engine (playhead, 0, false);
    engine.setSyncActive (false);
    engine.setSelectedShapeType (Shape::sequence);
    engine.setInfinityActive (true);

    Recorder recorder;
    engine.addListener (&recorder);

    // One sample is enough: a fresh engine starts in step 0, and with the default counter of 1
    // that first arrival already re-randomises.
    std::thread audio ([&] { run (engine, 1); });
    audio.join();

    EXPECT_TRUE (recorder.calls.empty()); // not delivered on the audio thread
    // The notice is still queued after the join and is delivered only once this thread runs its
    // message loop.
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return !recorder.calls.empty(); }));
    EXPECT_EQ (recorder.calls, std::vector<std::string>{ "sequence" });
    engine.removeListener (&recorder);
}

// The editor's listeners run on the message thread; while one of them is busy, the audio thread must
// still get through its sub-block.
TEST_F (ModulationEngineTest, AudioThreadNeverWaitsOnListenerCode)
{
    QVModulationEngine engine (playhead, 0, false);

    struct Blocking : QVModulationEngine::Listener
    {
        std::function<void()> inside;
        void frequencyChanged (QVModulationEngine*, float) override { inside(); }
        void sequenceChanged (QVModulationEngine*) override { inside(); }
    } listener;

    int finishedInTime = 0;
    // Set before the listener is attached, since calling an empty std::function throws.
    listener.inside = [&]
    {
        // std::launch::async forces a real second thread. A deferred task would run only inside
        // wait() and could not show whether processing gets through during the callback.
        auto audio = std::async (std::launch::async, [&] { run (engine, 128); });
        if (audio.wait_for (std::chrono::seconds (5)) == std::future_status::ready)
            ++finishedInTime;
        // Ends the audio run before the callback returns, so that it cannot overlap the next
        // change to the engine.
        audio.wait();
    };

    engine.addListener (&listener);
    // This call and the next two cause one callback each, which makes the three finished runs
    // expected below.
    engine.setFrequency (3.0f);
    engine.setSequencerStepValue (0, 0.5f);
    engine.randomizeSequence();
    engine.removeListener (&listener);

    EXPECT_EQ (finishedInTime, 3);
}

TEST_F (ModulationEngineTest, BypassFreezesEverything)
{
    QVModulationEngine engine (playhead, 0, false);
    engine.setSyncActive (false);
    engine.setFrequency (100.0f);
    // 500 samples at 100 Hz are about 1.04 cycles, so the frozen phase differs from a fresh
    // engine's 0 and a reset would show.
    run (engine, 500);

    const auto value = engine.getValue();
    const auto phase = engine.getPhase();
    const auto position = engine.getDisplayPosition();

    engine.setBypassAllActive (true);
    // Without bypass these 6400 samples would move the phase on by more than 13 cycles. The
    // comparisons below are exact because nothing may be recalculated.
    for (int k = 0; k < 50; ++k)
        run (engine, 128);

    EXPECT_EQ (engine.getValue(), value);
    EXPECT_EQ (engine.getPhase(), phase);
    EXPECT_EQ (engine.getDisplayPosition(), position);

    engine.setBypassAllActive (false);
    run (engine, 128);
    EXPECT_NE (engine.getPhase(), phase);
}

TEST_F (ModulationEngineTest, SettersNotifyByTheirRules)
{
    QVModulationEngine engine (playhead, 0, false);
    Recorder recorder;
    engine.addListener (&recorder);

    engine.setSelectedShapeType (Shape::sine);                     // unchanged: nothing
    engine.setFrequency (1.0f);                                    // unchanged: nothing
    engine.setMotion (Motion::loop);                               // unchanged: nothing
    engine.setInfinityCounter (1);                                 // unchanged: nothing
    // Reported as "sequence", the same callback that a changed step value uses.
    engine.setSequencerLenghtStepsNumber (32);                     // always
    engine.setBypassAllActive (false);                             // always
    engine.setSequencerStepValue (3, 0.25f);                       // always
    engine.setSequencerStepValue (32, 0.25f);                      // no such step: nothing
    engine.setSequencerStepValue (-1, 0.25f);                      // no such step: nothing
    engine.setFrequency (std::numeric_limits<float>::quiet_NaN()); // not a frequency: nothing
    engine.setFrequency (std::numeric_limits<float>::infinity());  // not a frequency: nothing
    engine.setLoopLengthRate (9);                                  // not in the table: nothing
    engine.setFrequency (2.0f);
    engine.resetSequence();

    // Five of the fourteen calls notify: the step count, bypass, step 3, the frequency 2.0 and the
    // reset.
    EXPECT_EQ (recorder.calls,
               (std::vector<std::string>{ "sequence", "bypass", "sequence", "frequency", "sequence" }));
    EXPECT_FLOAT_EQ (engine.getFrequency(), 2.0f);
    // The increment follows the frequency at once, without a call to prepare.
    EXPECT_FLOAT_EQ (engine.getPhaseIncrement(), 2.0f / 48000.0f);
    EXPECT_EQ (engine.getLoopLengthRate(), 6);
    // The reset has replaced the 0.25 written above with the default step.
    EXPECT_FLOAT_EQ (engine.getSequencerStepValue (3), 0.5f);
    engine.removeListener (&recorder);
}

TEST_F (ModulationEngineTest, StandaloneIgnoresSync)
{
    QVModulationEngine engine (playhead, 0, true);
    Recorder recorder;
    engine.addListener (&recorder);

    engine.setSyncActive (true);
    engine.setLoopLengthRate (2);
    EXPECT_FALSE (engine.isSyncActive());
    EXPECT_EQ (engine.getLoopLengthRate(), 6);
    // Checked before the load below, which would add callbacks of its own.
    EXPECT_TRUE (recorder.calls.empty());

    // A synced engine's state ends in a sync byte of 1; loading it must not switch sync on in a
    // standalone engine.
    QVModulationEngine plugin (playhead, 0, false);
    juce::XmlElement element ("E");
    plugin.saveToXml (&element, QVDocumentMode::hostState);
    engine.loadFromXml (&element, QVDocumentMode::hostState);
    EXPECT_FALSE (engine.isSyncActive());
    engine.removeListener (&recorder);
}

TEST_F (ModulationEngineTest, SavedEngineLoadsBackWithItsNotificationsInOrder)
{
    QVModulationEngine source (playhead, 0, false);
    // The values set from here to the sync flag all differ from the defaults, so a field lost on
    // the way shows up in the target.
    source.setSelectedShapeType (Shape::triangle);
    source.setRetriggerActive (true);
    source.setFrequency (3.5f);
    source.setLoopLengthRate (2);
    source.setMotion (Motion::pingPong);
    source.setInfinityActive (true);
    source.setInfinityCounter (7);
    source.setSequencerLenghtStepsNumber (12);
    source.setSyncActive (false);
    for (int i = 0; i < 32; ++i)
        source.setSequencerStepValue (i, (float)i / 31.0f);

    juce::XmlElement element ("E");
    source.saveToXml (&element, QVDocumentMode::hostState);
    EXPECT_EQ (bytesOf (element.getStringAttribute ("state")).size(), 13u);
    // All 32 steps are saved although only 12 are in use, so lengthening the sequence later brings
    // the others back.
    EXPECT_EQ (bytesOf (element.getStringAttribute ("sequence")).size(), 128u);

    QVModulationEngine target (playhead, 1, false);
    Recorder recorder;
    target.addListener (&recorder);
    // Saved as host state but loaded as a preset: these fields come across in either mode.
    target.loadFromXml (&element, QVDocumentMode::preset);

    // The fields notify in the byte order of the state block. The first "sequence" comes from the
    // step count and the second from the step values, and "loaded" is last, when the whole engine
    // is in place. Bypass is unchanged but notifies all the same.
    EXPECT_EQ (recorder.calls,
               (std::vector<std::string>{ "shape", "retrigger", "frequency", "loopLength", "motion", "bypass",
                                          "infinity", "counter", "sequence", "sync", "sequence", "loaded" }));
    EXPECT_EQ (target.getSelectedShapeType(), Shape::triangle);
    EXPECT_TRUE (target.isRetriggerActive());
    EXPECT_FLOAT_EQ (target.getFrequency(), 3.5f);
    EXPECT_EQ (target.getLoopLengthRate(), 2);
    EXPECT_EQ (target.getMotion(), Motion::pingPong);
    EXPECT_TRUE (target.isInfinityActive());
    EXPECT_EQ (target.getInfinityCounter(), 7);
    EXPECT_EQ (target.getSequencerLenghtStepsNumber(), 12);
    EXPECT_FALSE (target.isSyncActive());
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ (target.getSequencerStepValue (i), (float)i / 31.0f);

    // Without attributes only the loaded notice arrives; without an element nothing at all.
    recorder.calls.clear();
    const juce::XmlElement empty ("E");
    target.loadFromXml (&empty, QVDocumentMode::hostState);
    target.loadFromXml (nullptr, QVDocumentMode::hostState);
    EXPECT_EQ (recorder.calls, std::vector<std::string>{ "loaded" });
    target.removeListener (&recorder);
}

TEST_F (ModulationEngineTest, DamagedSavedDataIsCheckedNotTrusted)
{
    // A null sequence leaves the attribute out, which is different from an empty one: the engine
    // then keeps its default steps.
    const auto load =
        [this] (const std::vector<std::uint8_t>& state, const std::vector<std::uint8_t>* sequence)
    {
        auto engine = std::make_unique<QVModulationEngine> (playhead, 0, false);
        juce::XmlElement element ("E");
        element.setAttribute ("state", textOf (state));
        if (sequence != nullptr)
            element.setAttribute ("sequence", textOf (*sequence));
        engine->loadFromXml (&element, QVDocumentMode::hostState);
        return engine;
    };

    // Builds a full block of 13 bytes in the saved order, with retrigger, motion, bypass and
    // infinity at 0, the counter at 1 and sync on. Only the three arguments vary.
    const auto stateWith = [] (float frequency, std::uint8_t loopLength, std::uint8_t steps)
    {
        std::vector<std::uint8_t> bytes{ 5, 0 };
        for (auto b : floatBytes (frequency))
            bytes.push_back (b);
        // The casts are needed because a loop over a braced list requires one common element type.
        for (auto b : { loopLength, (std::uint8_t)0, (std::uint8_t)0, (std::uint8_t)0, (std::uint8_t)1, steps,
                        (std::uint8_t)1 })
            bytes.push_back (b);
        return bytes;
    };

    // A step count of 0 or above 32 is held to 1..32.
    EXPECT_EQ (load (stateWith (1.0f, 6, 0), nullptr)->getSequencerLenghtStepsNumber(), 1);
    EXPECT_EQ (load (stateWith (1.0f, 6, 33), nullptr)->getSequencerLenghtStepsNumber(), 32);
    EXPECT_EQ (load (stateWith (1.0f, 6, 255), nullptr)->getSequencerLenghtStepsNumber(), 32);

    // A frequency that is not finite and a loop length outside the table keep their defaults.
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity() })
    {
        auto engine = load (stateWith (bad, 9, 8), nullptr);
        EXPECT_FLOAT_EQ (engine->getFrequency(), 1.0f);
        // The increment is derived from the frequency, and one that is not finite would spoil the
        // phase from the first sample on.
        EXPECT_TRUE (std::isfinite (engine->getPhaseIncrement()));
    }
    EXPECT_EQ (load (stateWith (1.0f, 9, 8), nullptr)->getLoopLengthRate(), 6);
    EXPECT_EQ (load (stateWith (1.0f, 255, 8), nullptr)->getLoopLengthRate(), 6);

    // A "state" cut short reads its missing fields as 0 (the step count then as the least it can be).
    {
        // Only the shape and retrigger bytes are present. The missing frequency reads as 0.0,
        // which is finite and so replaces the default, unlike the rejected values above. The step
        // count reads as 0 and is raised to 1.
        auto engine = load ({ 3, 1 }, nullptr);
        EXPECT_EQ (engine->getSelectedShapeType(), Shape::saw);
        EXPECT_TRUE (engine->isRetriggerActive());
        EXPECT_EQ (engine->getFrequency(), 0.0f);
        EXPECT_EQ (engine->getLoopLengthRate(), 0);
        EXPECT_EQ (engine->getSequencerLenghtStepsNumber(), 1);
        EXPECT_EQ (engine->getInfinityCounter(), 0);
        EXPECT_FALSE (engine->isSyncActive());
    }

    // A "sequence" shorter than 32 steps gives only the steps it holds; values that are not in 0..1
    // (or not numbers) are held there.
    std::vector<std::uint8_t> shortSequence;
    // In turn these are kept, set to 0 because NaN has no place in the range, lowered to 1 and
    // raised to 0.
    for (auto value : { 0.25f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -3.0f })
        for (auto b : floatBytes (value))
            shortSequence.push_back (b);
    shortSequence.push_back (0x7F); // a stray byte: not a whole step
    {
        // The attribute holds 17 bytes, which make four whole steps with one byte left over; steps
        // 4 to 31 keep their defaults.
        auto engine = load (stateWith (1.0f, 6, 32), &shortSequence);
        EXPECT_FLOAT_EQ (engine->getSequencerStepValue (0), 0.25f);
        EXPECT_FLOAT_EQ (engine->getSequencerStepValue (1), 0.0f);
        EXPECT_FLOAT_EQ (engine->getSequencerStepValue (2), 1.0f);
        EXPECT_FLOAT_EQ (engine->getSequencerStepValue (3), 0.0f);
        for (int i = 4; i < 32; ++i)
            EXPECT_FLOAT_EQ (engine->getSequencerStepValue (i),
                             QVModulationEngine::defaultSequence[(size_t)i]);
    }

    // A huge (finite) frequency neither hangs the phase nor leaves it.
    {
        auto engine = load (stateWith (1.0e30f, 6, 32), nullptr);
        // The loaded state has switched sync on, and the huge frequency matters only to the
        // free-running phase.
        engine->setSyncActive (false);
        engine->setSelectedShapeType (Shape::sine);
        // The phase moves by about 2e25 per sample. At that size a float does not change when 4 is
        // subtracted, so wrapping by repeated subtraction would not end.
        for (int k = 0; k < 4; ++k)
            run (*engine, 128);
        EXPECT_TRUE (std::isfinite (engine->getPhase()));
        EXPECT_GE (engine->getValue(), 0.0f);
        EXPECT_LE (engine->getValue(), 1.0f);
    }
}
} // namespace
