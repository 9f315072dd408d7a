/*
 * Lays three radio buttons edge to edge and draws the dividing lines itself. A click changes the
 * buttons' own toggle state, while setMotion shows a motion chosen elsewhere.
 */
#include "panels/QVModulationMotionSelector.h"

#include "panels/QVGridButtonStyle.h"

namespace
{
constexpr const char* texts[] = { "LOOP", "PING-PONG", "REVERSE" };
const juce::Colour lineColour (0xFF1C1C23);
} // namespace

QVModulationMotionSelector::QVModulationMotionSelector()
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (false);

    // The index ties each text to its motion, so texts and buttons must keep the same order and
    // length.
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = *(buttons[i] = std::make_unique<QVTextButton> (lineColour));
        button.setButtonText (texts[i]);
        styleGridButton (button, button, radioGroup, juce::Colour (0xFF434153));
        button.drawOutline = false;
        button.fontHeight = 27.476f;
        addAndMakeVisible (button);
    }
}

// Silent, so no click action runs. A motion outside 0 to 2 switches all three off.
void QVModulationMotionSelector::setMotion (int motion)
{
    for (int i = 0; i < numMotions; ++i)
        buttons[(size_t)i]->setToggleState (i == motion, juce::dontSendNotification);
}

void QVModulationMotionSelector::paint (juce::Graphics& g)
{
    g.fillAll (lineColour);
}

void QVModulationMotionSelector::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children, because the buttons cover the whole area and would hide lines
    // painted beneath them.
    g.setColour (lineColour);
    g.fillRect (0.0f, 0.0f, (float)getWidth(), 0.5f);
    g.fillRect (0.0f, 0.0f, 0.5f, (float)getHeight());

    for (auto& button : buttons)
        g.fillRect ((float)button->getX(), 0.0f, 0.5f, (float)getHeight());
}

void QVModulationMotionSelector::resized()
{
    auto area = getLocalBounds();
    const auto third = getWidth() / 3;
    buttons[0]->setBounds (area.removeFromLeft (third));
    buttons[1]->setBounds (area.removeFromLeft (third));
    // The last button takes the rounding remainder: a width of 100 gives 33, 33 and 34.
    buttons[2]->setBounds (area);
}
