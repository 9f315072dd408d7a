#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDoubleClickGesture.h"

struct QVHorizontalSliderLAF;

// A horizontal bar slider that draws itself: title at the top left, the value as a whole percentage at
// the top right, a thin rounded bar filled to the value, and a white dot per modulation link. It can
// show a value imposed from elsewhere (its control value) instead of its own. The inner slider handles
// the value (range, skew, drag, double-click, wheel) but draws nothing and takes no clicks: the
// component forwards its mouse events, held to the bar's ends, so each press, wheel step or double
// click reaches the slider's drag-start callback once; a double-click's presses never move the value.
class QVSliderComponent : public juce::Component, public juce::Slider::Listener, public juce::LookAndFeel_V4
{
public:
    QVSliderComponent (const juce::String& title, QVHorizontalSliderLAF& proportions);
    ~QVSliderComponent() override;

    juce::Slider& getSlider() noexcept { return slider; }
    double getValue() const { return slider.getValue(); }
    void setValue (double value, juce::NotificationType notification);

    // Sets a colour of the inner slider; the bar fills in its thumb colour.
    void setColour (int colourId, juce::Colour colour);

    void setCanDrawControl (bool canDraw);
    void setControlValue (float value);
    void setCanDrawModulation (bool canDraw);
    void setModulationValues (const std::vector<float>& values);

    // The whole percentage shown for the displayed value: the control value when it is on, else the
    // slider's own, as a proportion of the slider's (skewed) length.
    int getShownPercent();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

    // The inner slider draws nothing: this component paints the bar.
    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override
    {
    }

private:
    juce::Rectangle<float> getBar() const;
    double getShownValue() const;
    int percentFor (double value);
    juce::Rectangle<int> getPercentArea() const;
    juce::Rectangle<int> getModulationStrip() const;
    juce::MouseEvent toSlider (const juce::MouseEvent& e);
    template <typename ToSlider, typename ToParent>
    void forwardOnce (ToSlider&& toSlider, ToParent&& toParent);

    juce::String title;
    juce::Slider slider;
    QVDoubleClickGesture gesture{ QVDoubleClickGesture::ofSlider (slider) };
    QVHorizontalSliderLAF* laf;
    bool forwarding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSliderComponent)
};
