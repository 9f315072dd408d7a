/*
 * Builds a picture button for each arp mode and two sliders, then places the buttons in a wrapping
 * grid above the sliders, with bounds worked out as fractions of the component's size. The slider
 * colour is looked up from the current arp engine panel, so updateColours has to run again after
 * that panel changes; the constructor does not call it.
 */
#include "panels/QVArpTypeAndRateComponent.h"

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "performance/QVArpEngine.h"
#include "performance/QVArpsManager.h"
#include "panels/QVCaptionedChoice.h"

namespace
{
const juce::Colour pageColour (0xFF373645);

// What one button shows. image is a base name that makeCaptionedChoice extends with _off and _on.
// An entry's place in modes is the index getModeButton takes, so the table needs an entry for each
// of the numModes buttons, in mode order.
struct Mode
{
    const char* label;
    const char* image;
};

const Mode modes[] = { { "UP", "arp_up" },
                       { "DOWN", "arp_down" },
                       { "UP + DOWN", "arp_up_down" },
                       { "DOWN + UP", "arp_down_up" },
                       { "RANDOM", "arp_random" },
                       { "ALL", "arp_all" } };
} // namespace

QVArpTypeAndRateComponent::QVArpTypeAndRateComponent (QVArpsManager& a) : arps (a)
{
    sliderLook.fontHeightPercent = 16.96f;
    sliderLook.modulationTopPercent = 63.3f;
    setOpaque (true);

    rateSlider.setOpaque (false);
    rateSlider.setColour (juce::Slider::backgroundColourId, pageColour);
    QVValueSlider::setUp (rateSlider, QVArpEngine::Values::stepLength);
    rateSlider.setLookAndFeel (&sliderLook);

    swingSlider.setOpaque (false);
    swingSlider.setColour (juce::Slider::backgroundColourId, pageColour);
    QVValueSlider::setUp (swingSlider, QVArpEngine::Values::swing);
    swingSlider.setLookAndFeel (&sliderLook);

    // JUCE calls onDragStart once per drag, before the drag changes the value, so one drag makes
    // one undo step however many values it passes through.
    for (auto* slider : { &rateSlider, &swingSlider })
        slider->onDragStart = [this] { QVUndoHistory::forComponent (this).push(); };

    for (int i = 0; i < numModes; ++i)
    {
        auto& button = *(modeButtons[(size_t)i] =
                             makeCaptionedChoice (modes[i].image, modes[i].label, radioGroup, 0.0f, 32, -6));
        button.setOpaque (false);
        button.setTriggeredOnMouseDown (true);
    }

    addAndMakeVisible (rateSlider);
    addAndMakeVisible (swingSlider);
    for (auto& button : modeButtons)
        addAndMakeVisible (*button);
}

QVArpTypeAndRateComponent::~QVArpTypeAndRateComponent()
{
    // A slider does not own its look, so both let go of sliderLook before it is destroyed.
    rateSlider.setLookAndFeel (nullptr);
    swingSlider.setLookAndFeel (nullptr);
}

void QVArpTypeAndRateComponent::setActive (bool active)
{
    const auto alpha = active ? 1.0f : 0.5f;
    for (auto& button : modeButtons)
        button->setAlpha (alpha);
    rateSlider.setAlpha (alpha);
    swingSlider.setAlpha (alpha);
}

void QVArpTypeAndRateComponent::updateColours()
{
    const auto colour = QVManager::getColourFor (this, (int)arps.getCurrentArpEnginePanel());
    for (auto* slider : { &rateSlider, &swingSlider })
    {
        slider->setColour (juce::Slider::thumbColourId, colour);
        slider->repaint();
    }
}

void QVArpTypeAndRateComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void QVArpTypeAndRateComponent::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    const auto m = 0.05f * W;
    const auto inner = juce::Rectangle<float> (m, 0.2137f * H, W - 2.0f * m, H - 2.0f * m);

    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::flexStart;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::center;
    // Two buttons take 0.76 of the inner width and a third would need 1.14, so the six wrap into
    // three rows of two.
    const auto side = 0.38f * inner.getWidth();
    for (auto& button : modeButtons)
        flex.items.add (juce::FlexItem (*button).withWidth (side).withHeight (side));
    flex.performLayout (inner);

    const auto place = [W, H] (juce::Component& c, float x, float y, float w, float h)
    { c.setBounds ((int)(x * W), (int)(y * H), (int)(w * W), (int)(h * H)); };
    place (rateSlider, 0.0864f, 0.7821f, 0.8321f, 0.1141f);
    // Its top lies above the bottom of the rate slider's bounds (0.8962 of the height); added
    // later, the swing slider is in front where they overlap.
    place (swingSlider, 0.0864f, 0.8554f, 0.8321f, 0.1141f);
}
