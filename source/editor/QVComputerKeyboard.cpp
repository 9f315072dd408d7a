/*
 * Plays notes from the computer keyboard by comparing which mapped keys are down with what was
 * down before. A key change is checked against the two octave keys first, then starts or ends
 * notes on the MIDI manager's keyboard state. heldNotes records, per note number, the channel a
 * note was started on, 0 meaning not held, so a note-off goes to the channel of its note-on even
 * if the channel settings have changed since.
 */
#include "editor/QVComputerKeyboard.h"

#include "core/QVMidiManager.h"
#include "core/QVSettings.h"

namespace
{
const juce::KeyPress octaveDownKey ('z');
const juce::KeyPress octaveUpKey ('x');
} // namespace

QVComputerKeyboard::QVComputerKeyboard (QVMidiManager& m) : midiManager (m)
{
    const juce::String characters (mappedCharacters);

    for (int i = 0; i < characters.length(); ++i)
        addMapping (juce::KeyPress (characters[i]), i);
}

void QVComputerKeyboard::addMapping (const juce::KeyPress& key, int offset)
{
    // An offset keeps one key: a new key replaces the old one. Counting down keeps the indexes
    // still to visit valid after a removal.
    for (int i = keyPressNotes.size(); --i >= 0;)
    {
        if (keyPressNotes[i] == offset)
        {
            keyPresses.remove (i);
            keyPressNotes.remove (i);
        }
    }

    keyPresses.add (key);
    keyPressNotes.add (offset);
}

// Only claims the keys, so that they aren't passed on; the notes come from keyStateChanged().
bool QVComputerKeyboard::keyPressed (const juce::KeyPress& key, bool hasFocus) const
{
    const auto mods = key.getModifiers();

    if (!hasFocus || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();

    if (code == octaveDownKey.getKeyCode() || code == octaveUpKey.getKeyCode())
        return true;

    for (const auto& mapped : keyPresses)
        if (mapped.getKeyCode() == code)
            return true;

    return false;
}

void QVComputerKeyboard::storeOctaveKeys (const KeyIsDown& isDown)
{
    octaveDownKeyDown = isDown (octaveDownKey);
    octaveUpKeyDown = isDown (octaveUpKey);
}

int QVComputerKeyboard::channelForNoteOn() const
{
    // With MPE the first member channel of the zone; otherwise the input channel, with omni on 1.
    if (QVSettings::getInstance().isMpeEnabled())
        return 2;

    const auto input = midiManager.inputChannel.load();
    return input >= 2 ? input : 1;
}

bool QVComputerKeyboard::keyStateChanged (bool hasFocus, bool modifiersHeld, const KeyIsDown& isDown)
{
    if (!hasFocus || modifiersHeld)
    {
        releaseAll();
        storeOctaveKeys (isDown);
        return false;
    }

    for (auto [key, flag, step] : { std::tuple (octaveDownKey, &octaveDownKeyDown, -1),
                                    std::tuple (octaveUpKey, &octaveUpKeyDown, 1) })
    {
        const auto down = isDown (key);

        // Acts on changes only, so an octave key held down steps once.
        if (down == *flag)
            continue;

        *flag = down;

        if (!down)
            continue;

        const auto before = midiManager.keyMappingOctave;
        midiManager.setKeyMappingOctave (before + step);

        // After a shift the held keys map to other note numbers, and their release would miss the
        // old notes. Ending those here lets the loop below restart the keys still down in the new
        // octave.
        if (midiManager.keyMappingOctave != before)
            releaseAll();
    }

    auto& state = *midiManager.keyboardState;
    auto used = false;

    for (int i = keyPresses.size(); --i >= 0;)
    {
        // Octave 5 and offset 4 give note 64; octave 10 and offset 8 give 128, which is skipped.
        const auto note = 12 * midiManager.keyMappingOctave + keyPressNotes[i];

        if (note < 0 || note > 127)
            continue;

        auto& held = heldNotes[(size_t)note];
        const auto down = isDown (keyPresses[i]);

        if (down && held == 0)
        {
            held = channelForNoteOn();
            state.noteOn (held, note, velocity);
            used = true;
        }
        else if (!down && held != 0)
        {
            state.noteOff (held, note, 0.0f);
            held = 0;
            used = true;
        }
    }

    return used;
}

void QVComputerKeyboard::focusChanged (bool hasFocus, const KeyIsDown& isDown)
{
    if (!hasFocus)
        releaseAll();

    // An octave key already down when the focus arrives is stored as down, so it does not count as
    // a new press.
    storeOctaveKeys (isDown);
}

void QVComputerKeyboard::releaseAll()
{
    for (int note = 0; note < 128; ++note)
    {
        auto& held = heldNotes[(size_t)note];

        if (held != 0)
        {
            midiManager.keyboardState->noteOff (held, note, 0.0f);
            held = 0;
        }
    }
}
