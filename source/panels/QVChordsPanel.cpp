/*
 * Splits a page into four equal columns and passes binding, unbinding and colour changes on to
 * each of them. The columns are created once in the constructor and live as long as the page,
 * while bind and unbind change what they are attached to, so the same components can serve one
 * state after another.
 */
#include "panels/QVChordsPanel.h"

#include "core/QVManager.h"
#include "core/QVState.h"

QVChordsPanel::QVChordsPanel()
{
    setOpaque (true);

    for (int i = 0; i < numColumns; ++i)
        addAndMakeVisible (*(columns[(size_t)i] = std::make_unique<QVChordConfigurationComponent> (i)));
}

QVChordsPanel::~QVChordsPanel()
{
    unbind();
}

void QVChordsPanel::bind (QVState& newState)
{
    state = &newState;

    for (int i = 0; i < numColumns; ++i)
        columns[(size_t)i]->bind (newState.getLayer (i));

    updateColours();
}

void QVChordsPanel::unbind()
{
    for (auto& column : columns)
        column->unbind();

    state = nullptr;
}

void QVChordsPanel::updateColours()
{
    for (int i = 0; i < numColumns; ++i)
        columns[(size_t)i]->setColour (QVManager::getColourFor (this, i));
}

void QVChordsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF373645));

    // The divider is shortened at both ends by 5 percent of the page's height: on a page 600 high
    // it starts 30 below the column's top and stops 30 above its bottom.
    const auto inset = (int)(0.05f * (float)getHeight());
    g.setColour (juce::Colour (0xFF25252F));
    // Starting at 1 leaves out the page's left edge, so four columns get three dividers.
    for (int i = 1; i < numColumns; ++i)
    {
        const auto& column = *columns[(size_t)i];
        g.fillRect (column.getX(), column.getY() + inset, 1, juce::jmax (0, column.getHeight() - 2 * inset));
    }
}

void QVChordsPanel::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    for (auto& column : columns)
        row.items.add (juce::FlexItem (*column).withFlex (1.0f));

    row.performLayout (getLocalBounds().toFloat().reduced (0.03f * (float)getHeight()));
}
