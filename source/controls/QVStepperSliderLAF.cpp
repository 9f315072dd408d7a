/*
 * Draws a numeric slider in layers and supplies the text box that shows and edits its value. A
 * slider using this look gets its box from createSliderTextBox, and the box keeps a plain pointer
 * to the look, so the look must outlive it. The box reads the edit settings through that pointer
 * at each paint, layout or edit, whereas the justification, ID and text colours set on the box
 * itself are taken once, when it is created. Sizes are percentages of the current bounds, so the
 * drawing scales with the slider.
 */
#include "controls/QVStepperSliderLAF.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

QVStepperSliderLAF::StepperSliderTextBox::StepperSliderTextBox (QVStepperSliderLAF& owner) : laf (&owner) {}

void QVStepperSliderLAF::StepperSliderTextBox::paint (juce::Graphics& g)
{
    // While editing, the rounded box replaces Label's own painting; the typed text is drawn by the
    // editor, a child component on top. The inset is a percentage of the width but is taken off
    // all four sides: a 60 by 30 box with inset 10 leaves 48 by 18.
    if (isBeingEdited() && laf->drawEditBox)
    {
        const auto w = (float)getWidth();
        g.setColour (laf->editBoxColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (percentOf (w, laf->editBoxInset)),
                                percentOf ((float)getHeight(), laf->editBoxCorner));
        return;
    }

    juce::Label::paint (g);
}

void QVStepperSliderLAF::StepperSliderTextBox::resized()
{
    auto* textEditor = getCurrentTextEditor();
    if (textEditor == nullptr)
        return;

    // Raised and made taller by 3 % of the height, so the typed text sits where the value was drawn.
    const auto raise = truncatedPercentOf ((float)getHeight(), 3.0f);
    // This replaces Label's layout, which would give the editor the box's exact bounds. At height
    // 40, 3 % is 1.2, truncated to 1, so the editor starts 1 pixel above the box and is 42 high,
    // ending 1 below it.
    textEditor->setBounds (
        getLocalBounds()
            .translated (truncatedPercentOf ((float)getWidth(), (float)laf->editorOffsetX), -raise)
            .withHeight (juce::jmax (0, getHeight() + 2 * raise)));
}

juce::TextEditor* QVStepperSliderLAF::StepperSliderTextBox::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification (laf->justification);
    // With no top indent, the text's vertical place depends on the bounds set in resized() and the
    // justification.
    textEditor->setIndents (textEditor->getLeftIndent(), 0);
    textEditor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    return textEditor;
}

void QVStepperSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto W = (float)slider.getWidth();
    const auto H = (float)slider.getHeight();

    if (drawBackground)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (slider.getLocalBounds().toFloat().reduced (percentOf (H, 5.0f)),
                                percentOf (H, backgroundCorner));
    }

    if (showSquareCircle)
    {
        if (auto* image = QVImages::getDrawable ("squareCircle"))
        {
            // The inset comes off the shorter side but is measured on the height: 80 by 40 with
            // inset 10 gives 40 - 4 = 36. The lower limit of 0 stops a large inset from making the
            // side negative.
            const auto side = juce::jmax (0.0f, juce::jmin (H, W) - percentOf (H, squareCircleInset));
            image->drawWithin (g, slider.getLocalBounds().toFloat().withSizeKeepingCentre (side, side),
                               juce::RectanglePlacement::centred, 1.0f);
        }
    }

    if (showUnit)
    {
        g.setColour (juce::Colour (147, 149, 170));
        g.setFont (QVFonts::getSemiBoldFont (percentOf (H, unitFontHeight), 0.1f));
        g.drawText (
            "Hz",
            juce::Rectangle<float> (percentOf (W, unitX), percentOf (H, unitY), percentOf (H, 45.0461f), H),
            juce::Justification::centred, false);
    }
}

juce::Label* QVStepperSliderLAF::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label.
    auto* box = new StepperSliderTextBox (*this);
    box->setJustificationType (justification);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::textColourId, editorTextColour);
    box->setColour (juce::Label::textWhenEditingColourId, editorTextColour);
    box->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);

    if (textBoxId.isNotEmpty())
        box->setComponentID (textBoxId);

    return box;
}

juce::Font QVStepperSliderLAF::getLabelFont (juce::Label& label)
{
    return QVFonts::getSemiBoldFont (percentOf ((float)label.getHeight(), labelFontHeight), 0.1f);
}
