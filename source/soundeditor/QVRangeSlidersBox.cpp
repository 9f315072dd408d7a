/*
 * Lays out a title and two value sliders in a row and paints the rounded box and the dash behind
 * them. Sizes come from the component's width and height, so the box scales as a whole. Both
 * sliders share one look, which the destructor detaches before the members go.
 */
#include "soundeditor/QVRangeSlidersBox.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

QVRangeSlidersBox::QVRangeSlidersBox (const juce::String& titleText)
{
    setOpaque (true);

    title.setColour (juce::Label::textColourId, juce::Colour (147, 149, 170));
    title.setJustificationType (juce::Justification::centredRight);
    title.setText (titleText, juce::dontSendNotification);
    title.setEditable (false);
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);

    valueLook.labelFontHeight = 40.0f;

    for (auto* slider : { &lower, &upper })
    {
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->setSliderSnapsToMousePosition (false);
        slider->setLookAndFeel (&valueLook);
        slider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        addAndMakeVisible (*slider);
        // A starting range of whole steps, which the owner may replace.
        slider->setRange (0.0, 127.0, 1.0);
    }
}

QVRangeSlidersBox::~QVRangeSlidersBox()
{
    lower.setLookAndFeel (nullptr);
    upper.setLookAndFeel (nullptr);
}

void QVRangeSlidersBox::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    g.fillAll (juce::Colour (37, 37, 47));
    g.setColour (juce::Colour (28, 28, 35));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), percentOf (H, 18.598f));

    // At a width of 1000 the dash is 10 high and runs from about 722 to 750, across the point at
    // 743 where resized makes the two fields meet.
    const auto dashHeight = W / 100.0f;
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (percentOf (W, 72.2148f), (H - dashHeight) / 2.0f,
                                        percentOf (W, 2.7757f), dashHeight));
}

void QVRangeSlidersBox::resized()
{
    const auto c = juce::jmin (truncatedPercentOf ((float)getWidth(), 48.6638f), getWidth());
    title.setBounds (0, 0, c, getHeight());
    title.setFont (QVFonts::getSemiBoldFont (percentOf ((float)getHeight(), 40.0f), 0.1f));

    // The upper field takes what is left, so rounding leaves no gap: a width of 301 splits into
    // 146 for the title, 77 and 78.
    const auto r = getWidth() - c;
    const auto f = juce::jmin (truncatedPercentOf ((float)r, 50.0f), r);
    lower.setBounds (c, 0, f, getHeight());
    upper.setBounds (c + f, 0, r - f, getHeight());
}
