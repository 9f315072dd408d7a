#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the numeric sliders that show their value as text and change it by dragging: no thumb
// and no track, an optional body, "squareCircle" image and unit text, and a text box whose editor
// sits a little higher and taller than the box.
class QVStepperSliderLAF : public juce::LookAndFeel_V4
{
public:
    // The slider's value text. The wheel does nothing over it.
    class StepperSliderTextBox : public juce::Label
    {
    public:
        explicit StepperSliderTextBox (QVStepperSliderLAF& owner);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    protected:
        juce::TextEditor* createEditorComponent() override;

    private:
        QVStepperSliderLAF* laf;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepperSliderTextBox)
    };

    QVStepperSliderLAF() = default;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Font getLabelFont (juce::Label& label) override;

    juce::String textBoxId;
    juce::Justification justification = juce::Justification::centred;
    juce::Colour editBoxColour = juce::Colours::transparentBlack;
    int editorOffsetX = 0;
    bool drawEditBox = false;
    float labelFontHeight = 28.59f;
    bool drawBackground = false;
    juce::Colour backgroundColour{ 37, 37, 47 };
    juce::Colour editorTextColour{ 255, 255, 255 };
    bool showUnit = false;
    float unitFontHeight = 32.0f;
    float unitX = 66.1f;
    float unitY = 27.1f;
    bool showSquareCircle = false;
    float editBoxInset = 10.0f;
    float editBoxCorner = 10.0f;
    float squareCircleInset = 0.0f;
    float backgroundCorner = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVStepperSliderLAF)
};
