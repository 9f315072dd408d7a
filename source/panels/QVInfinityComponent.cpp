/*
 * Places a toggle button to the left of a count box and styles both. The count's look doesn't
 * follow the button by itself: setCountActive has to be called for that.
 */
#include "panels/QVInfinityComponent.h"

#include "controls/QVValueSlider.h"
#include "modulation/QVModulationEngine.h"
#include "resources/QVImages.h"

QVInfinityComponent::QVInfinityComponent()
{
    auto* off = QVImages::getDrawable ("infinity_off");
    auto* on = QVImages::getDrawable ("infinity_on");
    button.setImages (off, off, off, QVImages::getDrawable ("infinity_disable"), on, on, on);
    button.setClickingTogglesState (true);
    button.drawBody = false;
    button.imageInset = 6;
    addAndMakeVisible (button);

    countBox.backgroundColour = juce::Colours::transparentBlack;
    QVValueSlider::setUp (countBox.getSlider(), QVModulationEngine::Values::infinityCounter);
    countBox.leftArrowXPercent = -20.86f;
    countBox.rightArrowXPercent = 106.79f;
    countBox.sliderRightPercent = 86.1f;
    countBox.getLeftArrow().imageInset = 38;
    countBox.getRightArrow().imageInset = 38;
    addAndMakeVisible (countBox);
}

// Changes only the colour of the number; the slider's value and enabled state stay as they were.
void QVInfinityComponent::setCountActive (bool active)
{
    // 0xFF434153 brightened by 0.15: each channel c becomes 255 - (255 - c) / 1.15.
    countBox.getSlider().setColour (juce::Slider::textBoxTextColourId,
                                    active ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFF5B5969));
    countBox.getSlider().repaint();
}

void QVInfinityComponent::resized()
{
    auto area = getLocalBounds();
    // Taking the button's part also shrinks area, so the box must be placed second. A width of 300
    // gives the button 129 and the box the remaining 171.
    button.setBounds (
        area.removeFromLeft (juce::jmin ((int)((float)getWidth() * 43.33f / 100.0f), getWidth())));
    countBox.setBounds (area);
}
