/*
 * Configures the framework's MPE keyboard and paints its keys through QVKeyboard's static look
 * functions, so a change to those looks shows on both keyboards.
 */
#include "controls/QVKeyboardMPE.h"

#include "controls/QVKeyboard.h"

QVKeyboardMPE::QVKeyboardMPE (juce::MPEInstrument& mpeInstrument, QVManager& m)
    : juce::MPEKeyboardComponent (mpeInstrument, horizontalKeyboard), manager (m)
{
    setScrollButtonsVisible (false);

    for (const auto id : { whiteNoteColourId, blackNoteColourId, textLabelColourId })
        setColour (id, juce::Colours::transparentBlack);

    // The note circles are the framework's own drawing, so they are styled through colours alone.
    setColour (noteCircleFillColourId, juce::Colours::white.withAlpha (0.5f));
    setColour (noteCircleOutlineColourId, juce::Colours::white);
}

void QVKeyboardMPE::drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    QVKeyboard::drawWhiteKeyLook (note, g, area);
}

void QVKeyboardMPE::drawBlackKey (int, juce::Graphics& g, juce::Rectangle<float> area)
{
    QVKeyboard::drawBlackKeyLook (g, area);
}
