/*
 * Passes the calls of its page on to four effect columns, which hold the controls. The constructor
 * creates the columns, so the other methods use them without a null check. bind then ties column i
 * to layer i of the given state, and unbind makes the columns let go of it.
 */
#include "editor/QVEffectsPanel.h"

#include "core/QVState.h"
#include "modulation/QVModulationManager.h"

QVEffectsPanel::QVEffectsPanel (QVManager& m) : manager (m)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, true);
    setRepaintsOnMouseActivity (false);

    for (auto& column : columns)
        addAndMakeVisible (*(column = std::make_unique<QVLayerEffectsComponent>()));
}

QVEffectsPanel::~QVEffectsPanel()
{
    // Deletes the columns in reverse order of creation, while the panel they are children of still
    // exists.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        it->reset();
}

void QVEffectsPanel::bind (QVState& state)
{
    for (int i = 0; i < numColumns; ++i)
        columns[(size_t)i]->bind (state.getModulationManager(), state.getLayer (i));
}

void QVEffectsPanel::unbind()
{
    for (auto& column : columns)
        column->unbind();
}

void QVEffectsPanel::updateColours()
{
    for (auto& column : columns)
        column->updateColours();
}

void QVEffectsPanel::refresh()
{
    for (auto& column : columns)
        column->refresh();
}

std::optional<QVModulationDestDescriptor>
QVEffectsPanel::getModulationDestination (const juce::Component* c) const
{
    for (const auto& column : columns)
        if (const auto d = column->getParameters().getModulationDestination (c))
            return d;

    return {};
}

void QVEffectsPanel::paint (juce::Graphics& g)
{
    // The constructor declares the panel opaque, so this fill must cover it completely with a
    // colour that has full alpha.
    g.fillAll (juce::Colour (0xFF373645));
}

void QVEffectsPanel::resized()
{
    auto area = getLocalBounds();
    const auto columnWidth = getWidth() / numColumns;

    // The last column takes whatever the integer division leaves over: at a width of 403, three
    // columns get 100 pixels and the fourth gets 103.
    for (int i = 0; i < numColumns; ++i)
        columns[(size_t)i]->setBounds (i == numColumns - 1 ? area : area.removeFromLeft (columnWidth));
}
