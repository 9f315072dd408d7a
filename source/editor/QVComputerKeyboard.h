#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class QVMidiManager;

// The standalone program's computer keyboard: "awsedftgyhujkolp;" play the semitones from the C of
// the MIDI manager's octave up to the E above, 'z' and 'x' move the octave. Notes go into the MIDI
// manager's keyboard state, which the instrument merges into every block. Each held note remembers
// the channel of its note-on, so its note-off goes there even if the channel setting changed.
//
// The editor decides whether it has the keyboard focus and reads the keys' states; both come in as
// arguments, so the rules can be driven without a window.
class QVComputerKeyboard
{
public:
    static constexpr const char* mappedCharacters = "awsedftgyhujkolp;";
    static constexpr float velocity = 80.0f / 127.0f;

    using KeyIsDown = std::function<bool (const juce::KeyPress&)>;

    explicit QVComputerKeyboard (QVMidiManager& midiManager);

    // Whether the editor consumes the key: a mapped key or 'z'/'x' without shift, control or alt,
    // while it has the focus.
    bool keyPressed (const juce::KeyPress& key, bool hasFocus) const;

    // Plays and releases notes after any key went down or up; true when a note changed.
    bool keyStateChanged (bool hasFocus, bool modifiersHeld, const KeyIsDown& isDown);

    // Losing the focus releases every note; the octave keys' states are taken as they are now, so a
    // key held when the focus returns does not move the octave.
    void focusChanged (bool hasFocus, const KeyIsDown& isDown);

    void releaseAll();

    // The channel a held note was sent on, 0 when the computer keyboard does not hold it.
    int getHeldChannel (int note) const noexcept { return heldNotes[(size_t)note]; }

    const juce::Array<juce::KeyPress>& getKeys() const noexcept { return keyPresses; }

private:
    void addMapping (const juce::KeyPress& key, int offset);
    void storeOctaveKeys (const KeyIsDown& isDown);
    int channelForNoteOn() const;

    QVMidiManager& midiManager;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    std::array<int, 128> heldNotes{};
    bool octaveDownKeyDown = false;
    bool octaveUpKeyDown = false;
};
