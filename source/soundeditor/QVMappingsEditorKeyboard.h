#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "controls/QVKeyboardAudioGuard.h"
#include "controls/QVKeyboardTicks.h"

class QVManager;

// The keyboard under the key and velocity map: every key of an octave takes one equal slot, so that key n
// lies exactly under the map's column n; black keys are as long as white ones and differ only in
// colour; keys are flat bars with rounded bottom corners and a label on every C. It plays through the
// keyboard state it is given and never takes the keyboard focus.
class QVMappingsEditorKeyboard : private QVKeyboardAudioGuard,
                                 public juce::MidiKeyboardComponent,
                                 public juce::MPEInstrument::Listener
{
public:
    QVMappingsEditorKeyboard (juce::MidiKeyboardState& keyboardState, QVManager& manager,
                              bool transparentLook);
    ~QVMappingsEditorKeyboard() override;

    // Key n starts at n slots, whatever its colour.
    juce::Range<float> getKeyPosition (int midiNoteNumber, float slotWidth) const override;

    // Any thread: the note is handed to the message thread, and taken there only while the keyboard
    // shows.
    void noteAdded (juce::MPENote newNote) override;
    void noteReleased (juce::MPENote finishedNote) override;

    const std::vector<int>& getPlayedNotes() const noexcept { return playedNotes; }

    static const juce::Colour keyDownColour;
    static const juce::Colour whiteKeyColour;
    static const juce::Colour blackKeyColour;

protected:
    void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    static void drawKeyBar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
    void postNote (int note, bool added);
    void takeAddedNote (int note);
    void takeReleasedNote (int note);

    juce::MidiKeyboardState& state;
    QVManager& manager;
    std::vector<int> playedNotes;
    QVKeyboardTicks ticks{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVMappingsEditorKeyboard)
};
