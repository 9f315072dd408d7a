#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDoubleClickGesture.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVStepperSliderLAF.h"
#include "performance/QVArpSequencerType.h"

class QVArpsManager;
class QVArpEngine;

// One row of the arp page's step sequencer: 32 steps of one per-step value of the current arpeggiator,
// with a randomise button on the left and a reset button on the right. The open row draws its steps as
// bars and is edited by drawing across them; the others are compact cells that show their value as text
// and are dragged or typed into like plain sliders.
class QVArpSequencer : public juce::Component
{
public:
    static constexpr int numSteps = 32;
    static constexpr int expandedPercent = 17;
    static constexpr int compactPercent = 5;
    static constexpr int heightStepPercent = 4;
    static constexpr std::uint8_t noStep = 255;

    class SliderBox : public juce::Slider
    {
    public:
        SliderBox (QVArpSequencer& row, int index);

        juce::String getTextFromValue (double value) override;
        double getValueFromText (const juce::String& text) override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

        void paint (juce::Graphics& g) override;

        int getIndex() const noexcept { return index; }

    private:
        QVDoubleClickGesture::Actions drawingActions();
        QVDoubleClickGesture::Actions typingActions();
        QVDoubleClickGesture& gesture() noexcept { return row.selected ? drawing : typing; }

        QVArpSequencer& row;
        const std::uint8_t index;
        QVDoubleClickGesture drawing, typing;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBox)
    };

    QVArpSequencer (QVArpSequencerType type, QVArpsManager& arps, bool selected);
    ~QVArpSequencer() override;

    // The text of a row type's value, and the value of a typed text.
    static juce::String valueToText (QVArpSequencerType type, double value);
    static double textToValue (QVArpSequencerType type, const juce::String& text);
    static double defaultValue (QVArpSequencerType type) noexcept;

    QVArpSequencerType getType() const noexcept { return type; }

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    void setSequencerActive (bool active);
    void setSequencerLength (int count);
    void setCurrentStep (int step);
    int getCurrentStep() const noexcept { return currentStep; }
    void refreshStep (int step);
    void refreshAllSteps();
    void updateColours();

    // The row's height in percent of the page's, and where the page's animation moves it.
    int heightPercent = compactPercent;
    int targetHeightPercent = compactPercent;

    SliderBox& getStep (int index) noexcept { return *steps[(size_t)index]; }
    QVDrawableButton& getRandomButton() noexcept { return randomButton; }
    QVDrawableButton& getResetButton() noexcept { return resetButton; }
    int getStepWidth() const noexcept { return stepWidth; }
    int getLastDragStep() const noexcept { return lastDragStep; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    friend class SliderBox;

    // The drawing gesture over the open row's steps.
    void drawAt (const juce::MouseEvent& e, SliderBox& pressed);
    void writeStep (int index, double value);
    void randomise();
    void reset();
    void clickResetLater();
    juce::Rectangle<float> getBaseRectangle (const SliderBox& step) const noexcept;
    void pushUndo();

    const QVArpSequencerType type;
    QVArpsManager& arps;
    QVDrawableButton randomButton{ juce::Colours::transparentBlack };
    QVDrawableButton resetButton{ juce::Colours::transparentBlack };
    // The steps draw their own text; the value box shows only while a value is typed into it.
    struct StepLook : public QVStepperSliderLAF
    {
        void drawLabel (juce::Graphics& g, juce::Label& label) override;
    };

    StepLook look;
    std::array<std::unique_ptr<SliderBox>, numSteps> steps;
    int currentStep = -1;
    bool sequencerActive = true;
    bool selected = false;
    int compactHeight = 0;
    int expandedHeight = 0;
    int stepWidth = 0;
    std::uint8_t lastDragStep = noStep;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVArpSequencer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVArpSequencer)
};
