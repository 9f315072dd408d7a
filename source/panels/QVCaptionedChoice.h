#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "resources/QVImages.h"

// One choice of a page's picture selector (the arpeggiator modes, the vector shapes): a toggle in a
// radio group showing "<image>_off", or "<image>_on" on a 0xFF555369 body while chosen, with a small
// caption below, grey or white while chosen.
inline std::unique_ptr<QVDrawableButton> makeCaptionedChoice (const juce::String& image,
                                                              const juce::String& caption, int radioGroup,
                                                              float marginPercent, int imageInset,
                                                              int imageOffsetY)
{
    auto button = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    button->setClickingTogglesState (true);
    button->setRadioGroupId (radioGroup);
    button->setImages (QVImages::getDrawable (image + "_off"), nullptr, nullptr, nullptr,
                       QVImages::getDrawable (image + "_on"));
    button->drawBody = true;
    button->ignoreDownState = true;
    button->insetX = button->insetY = marginPercent;
    button->bodyColour = button->bodyDownColour = juce::Colours::transparentBlack;
    button->bodyOnColour = juce::Colour (0xFF555369);
    button->imageInset = imageInset;
    button->imageOffsetY = imageOffsetY;
    button->text = caption;
    button->fontHeight = 10.2f;
    button->textOffsetY = 27;
    button->textColour = juce::Colour (0xFF9395AA);
    button->textOnColour = juce::Colours::white;
    return button;
}
