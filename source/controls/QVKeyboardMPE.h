#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class QVManager;

// The on-screen keyboard while MPE is on: the plain keyboard's key look over the framework's MPE
// keyboard, whose note circles are drawn in translucent white.
class QVKeyboardMPE : public juce::MPEKeyboardComponent
{
public:
    QVKeyboardMPE (juce::MPEInstrument& mpeInstrument, QVManager& manager);

private:
    void drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawBlackKey (int note, juce::Graphics& g, juce::Rectangle<float> area) override;

    QVManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVKeyboardMPE)
};
