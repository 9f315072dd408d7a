#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <boost/container/static_vector.hpp>
#include <juce_audio_utils/juce_audio_utils.h>

#include "controls/QVKeyboardAudioGuard.h"
#include "controls/QVKeyboardTicks.h"

// The plain on-screen keyboard: unfilled keys, an octave label on every C, a thin white line for each
// black key, and a ring with a velocity disc over every sounding note. The keyboard state's notes may
// come from the audio thread, so they are only noted there; the overlay is rebuilt on the keyboard's
// own timer.
class QVKeyboard : private QVKeyboardAudioGuard, public juce::MidiKeyboardComponent
{
public:
    // Notes shown at once; notes past these are not drawn.
    static constexpr int maxShownNotes = 32;

    struct Note
    {
        int channel = 0;
        int note = 0;
        float velocity = 0.0f;
    };

    using Notes = boost::container::static_vector<Note, maxShownNotes>;

    // The sounding notes of a keyboard state, kept without allocating: the state calls it from the
    // audio thread too.
    class NoteList : public juce::MidiKeyboardState::Listener
    {
    public:
        explicit NoteList (juce::MidiKeyboardState& state);
        ~NoteList() override;

        // Any thread. The same note on the same channel replaces its entry.
        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
        void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

        // When the list changed since the last call, copies it into the snapshot and returns true.
        bool takeChanges();
        const Notes& getSnapshot() const noexcept { return snapshot; }

    private:
        juce::MidiKeyboardState& state;
        Notes live;
        Notes snapshot;
        bool dirty = false;
        std::mutex mutex;
    };

    // A sounding note: a fixed ring and a disc that grows with the velocity (at 0.5 it fills the ring).
    // Clicks go through to the key beneath.
    class NoteComponent : public juce::Component
    {
    public:
        // The velocity whose disc just fills the ring.
        static constexpr float ringVelocity = 0.5f;

        NoteComponent (QVKeyboard& keyboard, int note, float velocity);

        void paint (juce::Graphics& g) override;

        int getNote() const noexcept { return note; }
        float getDiscDiameter() const noexcept { return (2.0f * baseRadius * velocity + 5.0f) * 2.0f; }
        float getRingDiameter() const noexcept { return (baseRadius + 5.0f) * 2.0f; }

    private:
        QVKeyboard& keyboard;
        const int note;
        const float baseRadius;
        const float velocity;
    };

    // The lock is the processor's callback lock when an audio thread plays the keyboard state.
    explicit QVKeyboard (juce::MidiKeyboardState& keyboardState,
                         const juce::CriticalSection* audioLock = nullptr);
    ~QVKeyboard() override;

    // "C" and the octave for a C ("C-2" for note 0, "C3" for 60); nothing for other notes.
    static juce::String getOctaveLabel (int note);

    // The looks both keyboards share.
    static void drawWhiteKeyLook (int note, juce::Graphics& g, juce::Rectangle<float> area);
    static void drawBlackKeyLook (juce::Graphics& g, juce::Rectangle<float> area);

    const std::vector<std::unique_ptr<NoteComponent>>& getOverlay() const noexcept { return overlay; }
    const NoteList& getNoteList() const noexcept { return noteList; }

    // The framework's key-state refresh, then the overlay when the notes changed.
    void timerCallback() override;

protected:
    void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    void rebuildOverlay();

    juce::MidiKeyboardState& state;
    NoteList noteList;
    std::vector<std::unique_ptr<NoteComponent>> overlay;
    QVKeyboardTicks ticks{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVKeyboard)
};
