#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QVValueDescription.h"

// A slider that adjusts a described value takes everything of its control from the description: its
// ends, step and skew, its double-click value and the unit its look prints. Only the look, the title
// and what the slider writes stay with its page.
namespace QVValueSlider
{
void setUp (juce::Slider& slider, const QVValueDescription& value);

// A number box, which prints its value as text: set up as above, with the sign of a percentage after
// the number.
void setUpBox (juce::Slider& box, const QVValueDescription& value);
} // namespace QVValueSlider
