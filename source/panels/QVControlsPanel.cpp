/*
 * Lays out one column of controls for each of four layers and answers which layer parameter a
 * given component stands for. Each column is bound to the whole state as well as to its own layer.
 * The lookup first finds the column that holds the component, which gives the layer index, and
 * then the control inside it, which gives the parameter.
 */
#include "panels/QVControlsPanel.h"

#include "core/QVState.h"

QVControlsPanel::QVControlsPanel (QVManager& m) : manager (m)
{
    setOpaque (true);
    // The page itself takes no clicks but its children do, so the mouse passes through the empty
    // space between controls.
    setInterceptsMouseClicks (false, true);

    for (int i = 0; i < numColumns; ++i)
        addAndMakeVisible (*(columns[(size_t)i] = std::make_unique<QVLayerControlsComponent> (i)));
}

void QVControlsPanel::bind (QVState& state)
{
    for (int i = 0; i < numColumns; ++i)
        columns[(size_t)i]->bind (state, state.getLayer (i));
}

void QVControlsPanel::unbind()
{
    for (auto& column : columns)
        column->unbind();
}

void QVControlsPanel::updateColours()
{
    for (auto& column : columns)
        column->updateColours();
}

std::optional<QVModulationDestDescriptor>
QVControlsPanel::getModulationDestination (const juce::Component* c) const
{
    using D = QVModulationDestDescriptor;

    for (int i = 0; i < numColumns; ++i)
    {
        auto& column = *columns[(size_t)i];

        if (!isWithin (c, column))
            continue;

        auto& envelope = column.getEnvelope();

        if (isWithin (c, column.getTransposeSlider()))
            return D::LayerTranspose{ i };
        if (isWithin (c, column.getOctaveSelector()))
            return D::LayerOctave{ i };
        if (isWithin (c, column.getFineTuneSlider()))
            return D::LayerFineTune{ i };
        if (isWithin (c, envelope.getSlider (0)))
            return D::LayerAttack{ i };
        if (isWithin (c, envelope.getSlider (1)))
            return D::LayerDecay{ i };
        if (isWithin (c, envelope.getSlider (2)))
            return D::LayerSustain{ i };
        if (isWithin (c, envelope.getSlider (3)))
            return D::LayerRelease{ i };

        // The component lies in this column but on a control without a destination, so the
        // remaining columns are not searched.
        return {};
    }

    return {};
}

void QVControlsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF373645));
}

void QVControlsPanel::resized()
{
    auto area = getLocalBounds();
    // The cast rounds down: a width of 1003 gives columns of 250 and leaves 3 pixels of background
    // at the right.
    const auto columnWidth = (int)(0.25f * (float)getWidth());

    for (auto& column : columns)
        column->setBounds (area.removeFromLeft (columnWidth));
}
