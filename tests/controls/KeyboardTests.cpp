/*
 * Checks how the on-screen keyboards draw their keys and show sounding notes. Notes reach the
 * plain keyboard through the MidiKeyboardState, possibly from another thread, but the overlay,
 * with one component for each shown note, is brought up to date in timerCallback. A test therefore
 * has to call timerCallback after playing and before it looks at the overlay; calling it by hand
 * also avoids waiting for a real timer. The last test paints the MPE keyboard and expects the same
 * keys and labels as on the plain one.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVKeyboard.h"
#include "controls/QVKeyboardMPE.h"
#include "core/QVMidiManager.h"
#include "core/QVProcessor.h"
#include "support/AllocationCounter.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
// The line of a black key: one pixel wide at the key's left edge, which may fall between two pixels.
bool whiteLineAt (const juce::Image& image, float x, int y)
{
    // Gives a column's alpha if its colour is pure white, otherwise 0. A line at x = 13.4 covers
    // 60 % of column 13 and 40 % of column 14, so the alphas of about 153 and 102 add up to 255.
    const auto covered = [&] (int column)
    {
        const auto pixel = image.getPixelAt (column, y);
        return pixel.getRed() == 255 && pixel.getGreen() == 255 && pixel.getBlue() == 255
                   ? (int)pixel.getAlpha()
                   : 0;
    };
    // The limit of 250 allows for rounding. The pixel three columns on must be clear, which tells
    // a line from a filled key.
    return covered ((int)x) + covered ((int)x + 1) >= 250 && image.getPixelAt ((int)x + 3, y).isTransparent();
}

// Two octaves from note 0, 20 pixels a white key.
struct KeyboardTest : ::testing::Test
{
    KeyboardTest()
    {
        keyboard.setAvailableRange (0, 23);
        keyboard.setKeyWidth (20.0f);
        // Notes 0 to 23 hold 14 white keys, and 14 x 20 = 280 fills the width exactly.
        keyboard.setBounds (0, 0, 280, 75);
        keyboard.setVisible (true);
    }

    juce::String shownNotes()
    {
        juce::StringArray notes;
        for (const auto& entry : keyboard.getNoteList().getSnapshot())
            notes.add (juce::String (entry.channel) + "/" + juce::String (entry.note) + "/" +
                       juce::String (entry.velocity, 2));
        return notes.joinIntoString (" ");
    }

    // Declared before keyboard, which is constructed with a reference to it.
    juce::MidiKeyboardState state;
    QVKeyboard keyboard{ state };
};
} // namespace

TEST_F (KeyboardTest, TheSameNoteOnTheSameChannelReplacesAnotherChannelAddsAndOffRemoves)
{
    struct Step
    {
        bool on;
        int channel, note;
        float velocity;
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        const char* shown;
    };

    const Case cases[] = {
        { "played again", { { true, 1, 12, 0.3f }, { true, 1, 12, 0.8f } }, "1/12/0.80" },
        { "another channel", { { true, 1, 12, 0.3f }, { true, 2, 12, 0.5f } }, "1/12/0.30 2/12/0.50" },
        { "released", { { true, 1, 12, 0.3f }, { true, 1, 14, 0.4f }, { false, 1, 12, 0.0f } }, "1/14/0.40" },
        { "released elsewhere", { { true, 1, 12, 0.3f }, { false, 2, 12, 0.0f } }, "1/12/0.30" },
    };

    for (const auto& c : cases)
    {
        // The cases share one keyboard. Channel 0 stands for all channels here, and the tick after
        // it clears the overlay, so each case starts empty.
        state.allNotesOff (0);
        keyboard.timerCallback();

        for (const auto& step : c.steps)
            step.on ? state.noteOn (step.channel, step.note, step.velocity)
                    : state.noteOff (step.channel, step.note, 0.0f);

        EXPECT_TRUE (keyboard.getOverlay().size() <= 2) << "nothing is rebuilt before the tick";
        keyboard.timerCallback();
        EXPECT_EQ (shownNotes(), c.shown) << c.what;
        EXPECT_EQ ((int)keyboard.getOverlay().size(), juce::StringArray::fromTokens (c.shown, " ", {}).size())
            << c.what;
    }
}

TEST_F (KeyboardTest, ADiscOfVelocityHalfIsExactlyTheSizeOfItsRing)
{
    struct Case
    {
        float velocity;
        int comparedWithRing; // -1 smaller, 0 equal, 1 larger
    };

    for (const auto& c : { Case{ 0.1f, -1 }, Case{ 0.5f, 0 }, Case{ 1.0f, 1 } })
    {
        const QVKeyboard::NoteComponent note (keyboard, 12, c.velocity);
        const auto disc = note.getDiscDiameter();
        const auto ring = note.getRingDiameter();
        // Reduces the comparison to -1, 0 or 1. Velocity 0.5 has to match exactly, with no
        // tolerance.
        EXPECT_EQ (disc < ring ? -1 : disc > ring ? 1 : 0, c.comparedWithRing) << c.velocity;
    }

    // Key width 20: the ring's radius is 20 / 1.5 + 5; a soft note leaves the ring's inside clear.
    state.noteOn (1, 12, 0.1f);
    keyboard.timerCallback();
    ASSERT_EQ (keyboard.getOverlay().size(), 1u);
    auto& overlay = *keyboard.getOverlay().front();
    const auto image = paintToImage (overlay);
    const auto centre = overlay.getLocalBounds().getCentre();
    const auto halfWhite = juce::Colours::white.withAlpha (0.5f);
    EXPECT_TRUE (pixelIs (image, centre.x, centre.y, halfWhite, 3));
    // The ring's radius is about 18.3, so 12 px from the centre lies between the small disc and
    // the ring. The next check searches columns 17 to 19 for the ring, with a wide tolerance
    // because its edges are blended.
    EXPECT_TRUE (pixelIs (image, centre.x + 12, centre.y, juce::Colours::transparentBlack));
    EXPECT_TRUE (containsColour (image, halfWhite, { centre.x + 17, centre.y - 1, 3, 3 }, 40));
}

TEST_F (KeyboardTest, EveryCIsLabelledWithItsOctave)
{
    struct Case
    {
        int note;
        const char* label;
    };

    // The octave is the note divided by 12, less 2: 60 / 12 - 2 = 3 gives "C3". Note 61 is not a C
    // and gets no label.
    for (const auto& c : { Case{ 0, "C-2" }, Case{ 12, "C-1" }, Case{ 24, "C0" }, Case{ 60, "C3" },
                           Case{ 120, "C8" }, Case{ 61, "" } })
    {
        EXPECT_EQ (QVKeyboard::getOctaveLabel (c.note), c.label);
        EXPECT_EQ (drawnText (20, 75,
                              [&c] (juce::Graphics& g) {
                                  QVKeyboard::drawWhiteKeyLook (c.note, g, { 0.0f, 0.0f, 20.0f, 75.0f });
                              }),
                   c.label);
    }
}

TEST_F (KeyboardTest, KeysAreUnfilledAndEachBlackKeyIsOneWhiteLine)
{
    const auto image = paintToImage (keyboard);
    const auto black = keyboard.getRectangleForKey (1); // C#-2

    EXPECT_TRUE (pixelIs (image, 10, 70, juce::Colours::transparentBlack)) << "a white key is not filled";
    EXPECT_TRUE (whiteLineAt (image, black.getX(), (int)(black.getHeight() / 2.0f)));
    // The range holds two Cs, notes 0 and 12, and their labels are read back joined together.
    EXPECT_EQ (drawnText (keyboard), "C-2C-1");
}

TEST_F (KeyboardTest, ASoundingKeyStillTakesTheMouse)
{
    state.noteOn (1, 12, 1.0f);
    keyboard.timerCallback();
    ASSERT_EQ (keyboard.getOverlay().size(), 1u);

    // The centre of the note's overlay is where it would catch a click if it took the mouse
    // itself; the keyboard must be found there instead.
    const auto centre = keyboard.getOverlay().front()->getBounds().getCentre();
    EXPECT_EQ (keyboard.getComponentAt (centre), &keyboard);
}

TEST_F (KeyboardTest, NotesFromTheAudioThreadAllocateNothingAndShowAtTheNextTick)
{
    juce::MidiBuffer block;
    // Makes 200 different notes, 0 to 99 on channel 1 and then 0 to 99 on channel 2, at sample
    // positions that all fit in the block of 512.
    for (int i = 0; i < 200; ++i)
        block.addEvent (juce::MidiMessage::noteOn (1 + i / 100, i % 100, (juce::uint8)100), i);

    // Stays -1 if the thread never stores its count, so the check cannot pass by accident.
    int allocations = -1;
    std::thread audio (
        [&]
        {
            // Opened inside the thread and after the block was built, so that just the handling of
            // the notes is counted.
            const AllocationCounter::Scope counting;
            state.processNextMidiBuffer (block, 0, 512, false);
            allocations = AllocationCounter::count();
        });
    audio.join();

    if (AllocationCounter::available())
        EXPECT_EQ (allocations, 0);

    EXPECT_TRUE (keyboard.getOverlay().empty());
    keyboard.timerCallback();
    ASSERT_EQ ((int)keyboard.getOverlay().size(), QVKeyboard::maxShownNotes)
        << "notes past the first 32 are not drawn";
    // The notes arrive in order, so the 32 that are kept are 0 to 31 on channel 1.
    EXPECT_EQ (keyboard.getOverlay().front()->getNote(), 0);
    EXPECT_EQ (keyboard.getOverlay().back()->getNote(), 31);
}

TEST_F (KeyboardTest, TwoNoteThreadsAndTheTimerShareTheList)
{
    std::atomic<int> running{ 2 };
    const auto play = [&] (int channel, int firstNote)
    {
        for (int round = 0; round < 500; ++round)
            for (int i = 0; i < 4; ++i)
            {
                state.noteOn (channel, firstNote + i, 0.5f);
                // The last round leaves its notes on, so each thread ends with four sounding
                // notes, 8 in all. The threads use different channels and notes and do not release
                // each other's.
                if (round < 499)
                    state.noteOff (channel, firstNote + i, 0.0f);
            }
        --running;
    };

    std::thread a (play, 1, 0), b (play, 2, 10);
    // Ticks on this thread while both others are still playing, so the list is read and written at
    // the same time.
    while (running > 0)
        keyboard.timerCallback();
    a.join();
    b.join();

    // Notes may have arrived after the loop's last tick, so one more is needed once both threads
    // have ended.
    keyboard.timerCallback();
    EXPECT_EQ (keyboard.getOverlay().size(), 8u);
}

TEST (MPEKeyboard, DrawsThePlainKeyboardsKeysAndTranslucentNoteCircles)
{
    QVProcessor processor;
    // The keyboard uses the MPE state and manager owned by the processor, which is declared first
    // and so outlives it.
    QVKeyboardMPE keyboard (*processor.getManager().getMidiManager().mpeKeyboardState,
                            processor.getManager());
    keyboard.setAvailableRange (0, 23);
    keyboard.setKeyWidth (20.0f);
    keyboard.setBounds (0, 0, 280, 75);

    EXPECT_EQ (drawnText (keyboard), "C-2C-1");
    EXPECT_EQ (keyboard.findColour (juce::MPEKeyboardComponent::noteCircleFillColourId),
               juce::Colours::white.withAlpha (0.5f));
    EXPECT_EQ (keyboard.findColour (juce::MPEKeyboardComponent::noteCircleOutlineColourId),
               juce::Colours::white);

    const auto image = paintToImage (keyboard);
    const auto black = keyboard.getRectangleForKey (1);
    EXPECT_TRUE (pixelIs (image, 10, 70, juce::Colours::transparentBlack));
    EXPECT_TRUE (whiteLineAt (image, black.getX(), (int)(black.getHeight() / 2.0f)));
}
