#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVSlider.h"
#include "controls/QVTextButton.h"
#include "panels/QVPentaSelector.h"
#include "panels/QVSelectorTwo.h"
#include "performance/QVChordEngine.h"

class QVLayer;

// One column of the CHORDS page: a layer's chord generator. Every control writes through the engine's
// setters and the column shows the engine's values whenever it reports a change.
class QVChordConfigurationComponent : public juce::Component, public QVChordEngine::Listener
{
public:
    static constexpr int numStrumModes = 3;

    explicit QVChordConfigurationComponent (int layerIndex);
    ~QVChordConfigurationComponent() override;

    void bind (QVLayer& layer);
    void unbind();
    void setColour (juce::Colour colour);

    QVChordEngine* getBoundEngine() const noexcept { return engine; }

    QVSelectorTwo& getOnOffSelector() noexcept { return onOff; }
    juce::ComboBox& getKeyBox() noexcept { return keyBox; }
    juce::ComboBox& getScaleBox() noexcept { return scaleBox; }
    juce::ComboBox& getChordTypeBox() noexcept { return chordTypeBox; }
    QVPentaSelector& getOctaveSelector() noexcept { return octave; }
    QVPentaSelector& getInvertSelector() noexcept { return invert; }
    QVSlider& getVelocitySlider() noexcept { return velocity; }
    QVSlider& getStrumSlider() noexcept { return strum; }
    QVSlider& getBendSlider() noexcept { return bend; }
    QVDrawableButton& getStrumButton (int mode) noexcept { return *strumButtons[(size_t)mode]; }
    QVTextButton& getBendOnButton() noexcept { return bendOn; }
    QVTextButton& getBendOffButton() noexcept { return bendOff; }

    void chordEngineChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void pushUndo();
    // Pushes an undo step and writes the chosen item's index (nothing when no item is chosen).
    void editFromBox (const juce::ComboBox& box, void (QVChordEngine::*set) (int));
    void editFromSlider (const juce::Slider& slider, void (QVChordEngine::*set) (int));

    QVLayer* layer = nullptr;
    QVChordEngine* engine = nullptr;

    QVSelectorTwo onOff{ { "CHORDS OFF", "CHORDS ON" } };
    QVComboBoxLAF keyLook, scaleLook, chordTypeLook;
    juce::ComboBox keyBox, scaleBox, chordTypeBox;
    QVPentaSelector octave, invert;
    QVHorizontalSliderLAF barLook;
    QVSlider velocity{ "VELOCITY OFFSET", false };
    QVSlider strum{ "STRUM OFFSET", false };
    std::array<std::unique_ptr<QVDrawableButton>, numStrumModes> strumButtons;
    QVSlider bend{ "BEND", false };
    QVTextButton bendOn{ juce::Colours::transparentBlack };
    QVTextButton bendOff{ juce::Colours::transparentBlack };

    // Drawn as nothing: they sit over the edges of the sliders beneath them and take the clicks there.
    std::array<juce::Component, 3> emptyStrips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVChordConfigurationComponent)
};
