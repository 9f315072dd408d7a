#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/DropShadow.h"

class QVManager;

// The frame laid over the whole editor: the pack's cover everywhere except two rounded holes, the
// layers block and (while a page or the library is open) the page area, with soft shadows round the
// holes. Clicks fall through to the panels beneath. It is buffered: whoever changes what it shows
// (the areas, the drop highlight, the page) repaints it.
class QVExterior : public juce::Component
{
public:
    explicit QVExterior (QVManager& manager);

    void setAreas (juce::Rectangle<int> panelArea, juce::Rectangle<int> layersArea);
    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }
    juce::Rectangle<int> getLayersArea() const noexcept { return layersArea; }

    // Lightens the frame while a pack file is dragged over the editor; repaints on a change.
    void setDropHighlight (bool highlight);
    bool isDropHighlighted() const noexcept { return dropHighlight; }

    void paint (juce::Graphics& g) override;

private:
    bool dropHighlight = false;
    QVManager& manager;
    juce::Image coverCache;
    const juce::Colour fallbackColour{ 37, 37, 47 };
    juce::Rectangle<int> panelArea;
    juce::Rectangle<int> layersArea;
    kiln::DropShadow layersShadow{ juce::Colours::black.withAlpha (0.5f), 5, {} };
    kiln::DropShadow panelShadow{ juce::Colours::black.withAlpha (0.5f), 5, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVExterior)
};
