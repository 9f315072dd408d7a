/*
 * Draws a piano keyboard of equal flat bars and keeps a list of the notes an MPE instrument
 * reports as sounding. The drawing overrides replace the framework's key shapes, while
 * getKeyPosition replaces its layout. Note reports take a separate path: noteAdded and
 * noteReleased pass the note number to postNote, which queues it for the message thread, where the
 * list is changed. The list therefore needs no lock, as long as its readers stay on that thread
 * too.
 */
#include "soundeditor/QVMappingsEditorKeyboard.h"

#include <algorithm>

#include "controls/QVKeyboard.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

const juce::Colour QVMappingsEditorKeyboard::keyDownColour{ 255, 255, 255 };
const juce::Colour QVMappingsEditorKeyboard::whiteKeyColour{ 147, 150, 170 };
const juce::Colour QVMappingsEditorKeyboard::blackKeyColour{ 81, 83, 96 };

// The guard is the first base, so it has the callback lock's address before the framework's
// keyboard is built, and outlives it. The keyboard state is held by reference and must outlive
// this component.
QVMappingsEditorKeyboard::QVMappingsEditorKeyboard (juce::MidiKeyboardState& keyboardState, QVManager& m,
                                                    bool transparentLook)
    : QVKeyboardAudioGuard (&m.getProcessor().getCallbackLock()), juce::MidiKeyboardComponent (
                                                                      keyboardState, horizontalKeyboard),
      state (keyboardState), manager (m)
{
    setScrollButtonsVisible (false);
    // With both proportions at 1, a black key fills its slot in length and width; getKeyPosition
    // reads the width back.
    setBlackNoteLengthProportion (1.0f);
    setBlackNoteWidthProportion (1.0f);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    // The framework fills the background with the white note colour, so that colour must be clear
    // for the parent to show through and solid when the component is opaque. The key bars use
    // their own fixed colours in both looks.
    if (transparentLook)
    {
        setOpaque (false);
        setColour (whiteNoteColourId, juce::Colours::transparentBlack);
        setColour (shadowColourId, juce::Colours::transparentBlack);
        setColour (keySeparatorLineColourId, juce::Colours::transparentBlack);
    }
    else
    {
        setOpaque (true);
        setColour (whiteNoteColourId, whiteKeyColour);
        setColour (shadowColourId, juce::Colour (204, 208, 213));
        setColour (keySeparatorLineColourId, juce::Colour (204, 208, 213));
    }

    finishConstruction();
}

QVMappingsEditorKeyboard::~QVMappingsEditorKeyboard()
{
    // The body runs before members and bases are destroyed, so the guard still gets a whole
    // keyboard here.
    leave (*this, state);
}

juce::Range<float> QVMappingsEditorKeyboard::getKeyPosition (int midiNoteNumber, float slotWidth) const
{
    // The octave and the key within it add up to note * slotWidth: note 61 at width 10 gives 1 *
    // 10 + 5 * 120 = 610.
    const auto start =
        slotWidth * (float)(midiNoteNumber % 12) + (float)(midiNoteNumber / 12) * 12.0f * slotWidth;
    const auto length = juce::MidiMessage::isMidiNoteBlack (midiNoteNumber)
                            ? slotWidth * getBlackNoteWidthProportion()
                            : slotWidth;
    return { start, juce::jmax (start, start + length) };
}

void QVMappingsEditorKeyboard::drawKeyBar (juce::Graphics& g, juce::Rectangle<float> area,
                                           juce::Colour colour)
{
    // The radius follows the key's height, and only the two bottom corners are rounded.
    const auto corner = percentOf (area.getHeight(), 5.0f);
    juce::Path bar;
    bar.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                             false, false, true, true);
    g.setColour (colour);
    g.fillPath (bar);
}

void QVMappingsEditorKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool, juce::Colour, juce::Colour)
{
    drawKeyBar (g, area, isDown ? keyDownColour : whiteKeyColour);

    // Multiples of 12 are the Cs, which alone carry a label.
    if (note % 12 != 0)
        return;

    const auto font = QVFonts::getSemiBoldFont (area.getWidth() / 2.0f, 0.1f);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    // The label strip is one font height tall at the key's foot, cut to the key's height so that
    // it can't rise above a short key.
    g.drawText (QVKeyboard::getOctaveLabel (note),
                area.withTop (area.getBottom() - juce::jmin (area.getHeight(), font.getHeight())),
                juce::Justification::centredBottom, false);
}

void QVMappingsEditorKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool, juce::Colour)
{
    drawKeyBar (g, area, isDown ? keyDownColour : blackKeyColour);
}

//==============================================================================
void QVMappingsEditorKeyboard::noteAdded (juce::MPENote newNote)
{
    // The initial note number stays the same while a note is bent, so the release finds the number
    // that was added.
    postNote (newNote.initialNote, true);
}

void QVMappingsEditorKeyboard::noteReleased (juce::MPENote finishedNote)
{
    postNote (finishedNote.initialNote, false);
}

void QVMappingsEditorKeyboard::postNote (int note, bool added)
{
    // The safe pointer turns null when the keyboard is deleted, so a note still queued then is
    // dropped.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<QVMappingsEditorKeyboard> (this), note, added]
        {
            if (safe == nullptr)
                return;

            if (added)
                safe->takeAddedNote (note);
            else
                safe->takeReleasedNote (note);
        });
}

void QVMappingsEditorKeyboard::takeAddedNote (int note)
{
    if (!isShowing())
        return;

    playedNotes.push_back (note);
    repaint();
}

void QVMappingsEditorKeyboard::takeReleasedNote (int note)
{
    if (!isShowing() || playedNotes.empty())
        return;

    // One release removes every copy of the note: 60, 64, 60 becomes 64 after a release of 60.
    playedNotes.erase (std::remove (playedNotes.begin(), playedNotes.end(), note), playedNotes.end());
    repaint();
}
