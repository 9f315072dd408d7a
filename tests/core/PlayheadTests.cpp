/*
 * Checks the play head's arithmetic by writing its public fields directly, calling the setters and
 * reading the fields back, while a recording listener collects the notifications. The setters run
 * on the test's own thread except in the last two tests, where a second thread plays the audio
 * thread: one shows that a setter blocks on the callback lock, the other that listeners hear of
 * the change later, through the message loop. Each test builds its own play head, so the one state
 * that could leak between them is JUCE's global application factory, which the standalone scope
 * sets and clears.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "core/QVPlayhead.h"
#include "support/TestSupport.h"

namespace
{
struct RecordingListener : QVPlayhead::Listener
{
    void syncToHostChanged (bool sync) override { syncs.push_back (sync); }
    void playingChanged (bool playing) override { plays.push_back (playing); }
    void tempoChanged (double tempo) override { tempos.push_back (tempo); }

    std::vector<bool> syncs, plays;
    std::vector<double> tempos;
};

// Makes the process look like the standalone program for a scope.
struct ScopedStandalone
{
    ScopedStandalone()
    {
        // JUCE takes a factory that is not null as the sign of a standalone application, so the
        // function may return nullptr as long as nothing calls it.
        juce::JUCEApplicationBase::createInstance = [] { return (juce::JUCEApplicationBase*)nullptr; };
    }
    // Sets null instead of putting back an earlier value, so these scopes must not be nested.
    ~ScopedStandalone() { juce::JUCEApplicationBase::createInstance = nullptr; }
};

// The rate goes straight into the field, which recalculates nothing by itself, so updateLengths
// has to follow before a length is read.
QVPlayhead& prepared (QVPlayhead& playhead, double sampleRate)
{
    playhead.sampleRate = sampleRate;
    playhead.updateLengths();
    return playhead;
}

TEST (Playhead, LengthsFollowTempoAndRate)
{
    // Lengths are in samples and may be fractions. At 120 bpm and 44100 Hz a beat is 44100 * 60 /
    // 120 = 22050 and a whole note four beats, 88200. The dotted whole note is 1.5 times that,
    // 132300, the eighth triplet a twelfth, 7350, and the sixty-fourth triplet a ninety-sixth,
    // 918.75.
    struct Case
    {
        double tempo, sampleRate;
        double wholeNote, beat;
        double sixteenth, sixteenWholeNotes;                   // note lengths 0 and 8
        double dottedWhole, eighthTriplet, sixtyFourthTriplet; // rates "1/1D", "1/8T", "1/64T"
    };
    const Case cases[] = {
        { 120.0, 44100.0, 88200.0, 22050.0, 5512.5, 1411200.0, 132300.0, 7350.0, 918.75 },
        { 120.0, 48000.0, 96000.0, 24000.0, 6000.0, 1536000.0, 144000.0, 8000.0, 1000.0 },
        { 90.0, 44100.0, 117600.0, 29400.0, 7350.0, 1881600.0, 176400.0, 9800.0, 1225.0 },
        { 90.0, 48000.0, 128000.0, 32000.0, 8000.0, 2048000.0, 192000.0, 128000.0 / 12.0, 128000.0 / 96.0 },
        { 60.0, 44100.0, 176400.0, 44100.0, 11025.0, 2822400.0, 264600.0, 14700.0, 1837.5 },
        { 60.0, 48000.0, 192000.0, 48000.0, 12000.0, 3072000.0, 288000.0, 16000.0, 2000.0 },
    };

    for (const auto& c : cases)
    {
        QVPlayhead playhead;
        playhead.setTempo (c.tempo, false);
        prepared (playhead, c.sampleRate);

        SCOPED_TRACE (testing::Message() << c.tempo << " bpm at " << c.sampleRate << " Hz");
        EXPECT_DOUBLE_EQ (playhead.samplesPerWholeNote, c.wholeNote);
        EXPECT_DOUBLE_EQ (playhead.samplesPerBeat, c.beat);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[0], c.sixteenth);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[4], c.wholeNote);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[8], c.sixteenWholeNotes);
        EXPECT_DOUBLE_EQ (playhead.rateLengths[0], c.dottedWhole);
        EXPECT_DOUBLE_EQ (playhead.rateLengths[7], c.beat); // "1/4"
        EXPECT_DOUBLE_EQ (playhead.rateLengths[11], c.eighthTriplet);
        EXPECT_DOUBLE_EQ (playhead.rateLengths[13], c.sixteenth); // "1/16"
        EXPECT_DOUBLE_EQ (playhead.rateLengths[20], c.sixtyFourthTriplet);
    }
}

TEST (Playhead, TempoChangeKeepsPositionsAtTheirMusicalPlace)
{
    // A position is multiplied by from / to and rounded down. 1000 samples at 120 bpm become 1000
    // * 120 / 90 = 1333.33, so 1333, and 44101 going to 240 bpm become 22050.5, so 22050.
    struct Case
    {
        double from, to;
        std::int64_t position, expected;
    };
    const Case cases[] = {
        { 120.0, 60.0, 44100, 88200 },
        { 120.0, 90.0, 1000, 1333 },
        { 120.0, 240.0, 44101, 22050 },
        { 90.0, 120.0, -1000, -750 },
    };

    for (const auto& c : cases)
    {
        QVPlayhead playhead;
        playhead.setTempo (c.from, false);
        playhead.position = c.position;
        // Twice the position shows that the second one is rescaled from its own value: 88202
        // halves to 44101, while doubling the rounded first result would give 44100.
        playhead.secondPosition = 2 * c.position;

        playhead.setTempo (c.to, false);
        EXPECT_EQ (playhead.position, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ (playhead.secondPosition,
                   (std::int64_t)std::floor (2.0 * (double)c.position * c.from / c.to));
        EXPECT_EQ (playhead.tempo, c.to);
    }
}

TEST (Playhead, RefusesTempoThatIsNotAFinitePositiveNumber)
{
    QVPlayhead playhead;
    // The tempo is never set here, so the checks in the loop rely on the default of 120 bpm: a
    // whole note at 48000 Hz is then 96000 samples.
    prepared (playhead, 48000.0);
    playhead.position = 48000;
    RecordingListener listener;
    playhead.listeners.add (&listener);

    for (const double bad :
         { std::numeric_limits<double>::quiet_NaN(), 0.0, -120.0, std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity() })
    {
        // Notification is asked for, so the empty list after the loop shows a refusal and not a
        // muted call.
        playhead.setTempo (bad, true);
        EXPECT_EQ (playhead.tempo, 120.0) << bad;
        EXPECT_EQ (playhead.position, 48000) << bad;
        EXPECT_DOUBLE_EQ (playhead.samplesPerWholeNote, 96000.0) << bad;
    }
    EXPECT_TRUE (listener.tempos.empty());

    // The current tempo changes nothing and sends nothing either.
    playhead.setTempo (120.0, true);
    EXPECT_TRUE (listener.tempos.empty());

    // A valid change does arrive, which proves that the listener was connected during the
    // refusals.
    playhead.setTempo (100.0, true);
    EXPECT_EQ (listener.tempos, std::vector<double>{ 100.0 });
    // The listener was declared after the play head and is destroyed before it, so it has to be
    // taken off the list first.
    playhead.listeners.remove (&listener);
}

TEST (Playhead, TempoChangeIsFlaggedOnlyWhilePlaying)
{
    QVPlayhead playhead;
    playhead.setTempo (100.0, false);
    EXPECT_FALSE (playhead.tempoChangedWhilePlaying);

    playhead.setPlaying (true, false);
    playhead.setTempo (110.0, false);
    EXPECT_TRUE (playhead.tempoChangedWhilePlaying);

    playhead.setPlaying (false, false);
    playhead.setTempo (120.0, false);
    EXPECT_TRUE (playhead.tempoChangedWhilePlaying); // never cleared here
}

TEST (Playhead, PlayingChangesActOnce)
{
    QVPlayhead playhead;
    RecordingListener listener;
    playhead.listeners.add (&listener);

    playhead.position = 5000;
    playhead.setPlaying (true, true);
    EXPECT_TRUE (playhead.isPlaying());
    EXPECT_EQ (playhead.position, 5000); // synced to a host: the host owns the position

    playhead.setPlaying (true, true);
    EXPECT_EQ (listener.plays, std::vector<bool>{ true });

    // The second argument mutes the listeners but not the change: the flag falls while the count
    // of calls stays at one.
    playhead.setPlaying (false, false);
    EXPECT_FALSE (playhead.isPlaying());
    EXPECT_EQ (listener.plays.size(), 1u);

    playhead.setSyncToHost (false, true);
    EXPECT_EQ (listener.syncs, std::vector<bool>{ false });
    playhead.position = 5000;
    playhead.setPlaying (true, true);
    EXPECT_EQ (playhead.position, 0); // without a host, starting starts from the top
    EXPECT_EQ (listener.plays, (std::vector<bool>{ true, true }));

    playhead.listeners.remove (&listener);
}

TEST (Playhead, StandaloneIgnoresHostSync)
{
    QVPlayhead playhead;
    // Created after the play head, so the constructor runs as in a plug-in and the setter is what
    // meets the standalone check.
    const ScopedStandalone standalone;

    playhead.setSyncToHost (false, true);
    EXPECT_TRUE (playhead.syncToHost);
}

TEST (Playhead, SettersWaitForTheCallbackLock)
{
    juce::CriticalSection callbackLock;
    QVPlayhead playhead (&callbackLock);
    std::atomic<bool> done{ false };

    // Declared outside the block so that the join comes after the lock is released. Joining while
    // holding it would deadlock, as the setter needs the same lock.
    std::thread audio;
    {
        const juce::ScopedLock blockInProgress (callbackLock);
        std::atomic<int> audioThread{ 0 };
        audio = std::thread (
            [&]
            {
                // Stored before the setter is called, since the id is how the test finds the
                // thread to watch. Zero means that it has not started yet.
                audioThread = tessellon::test::currentThreadId();
                playhead.setTempo (60.0, false);
                done = true;
            });

        // Until the setter waits for the lock the block holds.
        EXPECT_TRUE (tessellon::test::waitUntil (
            [&]
            { return audioThread.load() != 0 && tessellon::test::isWaitingOnALock (audioThread.load()); }));
        // Means something only after the wait above: without it, the flag could be false just
        // because the thread had not reached the setter.
        EXPECT_FALSE (done.load());
    }
    audio.join();
    EXPECT_TRUE (done.load());
    EXPECT_EQ (playhead.tempo, 60.0);
}

TEST (Playhead, AudioThreadNotificationsArriveOnTheMessageThread)
{
    juce::CriticalSection callbackLock;
    QVPlayhead playhead (&callbackLock);
    RecordingListener listener;
    playhead.listeners.add (&listener);

    std::thread audio (
        [&]
        {
            playhead.setPlaying (true, true);
            playhead.setTempo (100.0, true);
        });
    audio.join();
    // The thread has finished but the message loop has not run since, so a call recorded by now
    // would have been made on the wrong thread.
    EXPECT_TRUE (listener.tempos.empty());

    // Tempo is read when delivered, the playing flag as it was when it changed.
    playhead.setTempo (140.0, false);
    playhead.setPlaying (false, false);
    // Waits for the tempo, which was sent second, so the playing call is expected to be there as
    // well. Both values were changed silently in between: the tempo arrives as 140, not 100, and
    // playing still as true.
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return listener.tempos.size() == 1; }));
    EXPECT_EQ (listener.tempos, std::vector<double>{ 140.0 });
    EXPECT_EQ (listener.plays, std::vector<bool>{ true });

    playhead.listeners.remove (&listener);
}
} // namespace
