#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVKeyboard.h"
#include "controls/QVKeyboardMPE.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "panels/QVMidiWheelLAF.h"

class QVState;

// The playing area under the layer strips: the pitch and modulation wheels and the on-screen keyboard
// (the MPE one while MPE is on). The wheels send MIDI and follow the wheels of MIDI input; the pitch
// wheel springs back to the centre in steps once released. With the map lines on, each layer's mapped
// keys show as a bar in the layer's colour above the keys.
class QVKeyboardMPEComponent : public juce::Component,
                               public QVMidiManager::Listener,
                               public QVLayer::Listener,
                               public QVEditorState::Listener,
                               public QVManager::Listener,
                               public juce::Timer
{
public:
    static constexpr int pitchCentre = (int)QVMidiManager::Values::pitchWheel.defaultValue;
    static constexpr int glideStep = 500;
    static constexpr int glideHz = 120;

    explicit QVKeyboardMPEComponent (QVManager& manager);
    ~QVKeyboardMPEComponent() override;

    void bind (QVState& state);
    void unbind();
    void updateColours();
    QVState* getBoundState() const noexcept { return state; }

    // The rows of the mapped ranges: one bar per layer that has keys on the keyboard, in layer order.
    struct MapLine
    {
        int layer;
        juce::Rectangle<float> bar;
    };
    juce::Array<MapLine> getMapLines() const;

    juce::Slider& getPitchWheel() noexcept { return pitchWheel; }
    juce::Slider& getModWheel() noexcept { return modWheel; }
    QVKeyboard& getKeyboard() noexcept { return keyboard; }
    QVKeyboardMPE& getMPEKeyboard() noexcept { return mpeKeyboard; }
    QVMidiWheelLAF& getPitchWheelLook() noexcept { return pitchLook; }
    int getGlideValue() const noexcept { return glideValue; }

    void mpeModeChanged() override;
    void pitchWheelValueChanged (int value) override;
    void modWheelValueChanged (int value) override;
    void layerSoundsChanged() override;
    void mapLinesChanged (bool shown) override;

    // One step of the pitch wheel's return to the centre.
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::KeyboardComponentBase& shownKeyboard() noexcept;
    const juce::KeyboardComponentBase& shownKeyboard() const noexcept;

    QVManager& manager;
    QVState* state = nullptr;
    QVMidiManager& midiManager;
    QVMidiWheelLAF pitchLook;
    QVMidiWheelLAF modLook;
    juce::Slider pitchWheel{ juce::Slider::LinearBarVertical, juce::Slider::NoTextBox };
    juce::Slider modWheel{ juce::Slider::LinearBarVertical, juce::Slider::NoTextBox };
    QVKeyboard keyboard;
    QVKeyboardMPE mpeKeyboard;
    int glideValue = pitchCentre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVKeyboardMPEComponent)
};
