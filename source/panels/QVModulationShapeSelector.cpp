/*
 * Offers the wave shapes as a grid of two rows by three, one radio button each. A user's click
 * reports the button's index through onShapeSelected, while setShape() moves the selection
 * silently, so showing a value never looks like a choice.
 */
#include "panels/QVModulationShapeSelector.h"

#include "panels/QVGridButtonStyle.h"
#include "resources/QVImages.h"

namespace
{
// Both tables share one order, and the index is also the shape number handed to the callback.
constexpr const char* onImages[] = {
    "sine_on", "triangle_on", "square_on", "saw_on", "saw_inv_on", "seq_on"
};
constexpr const char* offImages[] = { "sine_off", "triangle_off", "square_off",
                                      "saw_off",  "saw_inv_off",  "seq_off" };
const juce::Colour lineColour (0xFF1C1C23);
} // namespace

QVModulationShapeSelector::QVModulationShapeSelector()
{
    setOpaque (true);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = *(buttons[i] = std::make_unique<QVDrawableButton> (lineColour));
        auto* off = QVImages::getDrawable (offImages[i]);
        auto* on = QVImages::getDrawable (onImages[i]);
        button.setImages (off, off, off, nullptr, on, on, on);
        styleGridButton (button, button, radioGroup, juce::Colour (0xFF1E1F26));
        // The last image, the sequence one, gets a smaller inset than the others.
        button.imageInset = i == 5 ? 7 : 19;

        // The group also reports a click to the button it switches off: only the one now on acts.
        button.onClick = [this, i]
        {
            if (state != nullptr && buttons[i]->getToggleState() && onShapeSelected)
                onShapeSelected ((int)i);
        };
        addAndMakeVisible (button);
    }
}

void QVModulationShapeSelector::setShape (int shape)
{
    // A number outside the grid is ignored and the current selection stays.
    if (juce::isPositiveAndBelow (shape, numShapes))
        buttons[(size_t)shape]->setToggleState (true, juce::dontSendNotification);
}

void QVModulationShapeSelector::paint (juce::Graphics& g)
{
    g.fillAll (lineColour);
}

// Drawn over the children because the buttons would cover these lines. The first row's left edges
// serve both rows, which share their columns.
void QVModulationShapeSelector::paintOverChildren (juce::Graphics& g)
{
    g.setColour (lineColour);
    const auto h = (float)getHeight();

    for (size_t i = 0; i < 3; ++i)
        g.fillRect ((float)buttons[i]->getX(), 0.0f, 0.5f, h);

    g.fillRect (0.0f, (float)buttons[0]->getBottom(), (float)getWidth(), 0.5f);
}

void QVModulationShapeSelector::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (juce::jmin ((int)((float)getHeight() * 50.0f / 100.0f), getHeight()));
    const auto third = getWidth() / 3;

    // The third button takes the rest of the row: a width of 100 gives 33, 33 and 34.
    for (size_t row = 0; row < 2; ++row)
    {
        auto line = row == 0 ? top : area;
        buttons[row * 3]->setBounds (line.removeFromLeft (third));
        buttons[row * 3 + 1]->setBounds (line.removeFromLeft (third));
        buttons[row * 3 + 2]->setBounds (line);
    }
}
