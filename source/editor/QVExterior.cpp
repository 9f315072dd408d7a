/*
 * Builds one path from the full rectangle and the rounded holes, then uses it both as clip and as
 * fill, which keeps the cover, the highlight and the shadows out of the holes. The setters store
 * areas and highlight and ask for a repaint, while the open page, the library and the cover are
 * read from the manager at paint time.
 */
#include "editor/QVExterior.h"

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "kiln/Percent.h"
#include "library/QVLibraryManager.h"

QVExterior::QVExterior (QVManager& m) : manager (m)
{
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
    setRepaintsOnMouseActivity (false);
}

void QVExterior::setAreas (juce::Rectangle<int> newPanelArea, juce::Rectangle<int> newLayersArea)
{
    panelArea = newPanelArea;
    layersArea = newLayersArea;
    repaint();
}

void QVExterior::setDropHighlight (bool highlight)
{
    if (dropHighlight == highlight)
        return;

    dropHighlight = highlight;
    repaint();
}

void QVExterior::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto corner = kiln::percentOf (b.getWidth(), 0.5f);
    const auto& editorState = manager.getEditorState();
    const auto panelHole = editorState.getPanel() != QVEditorPanelNone || editorState.isLibraryVisible();

    juce::Path frame;
    frame.addRectangle (b);

    juce::Path panelPath, layersPath;
    panelPath.addRoundedRectangle (panelArea.toFloat(), corner);
    layersPath.addRoundedRectangle (layersArea.toFloat(), corner);

    if (panelHole)
        frame.addPath (panelPath);

    frame.addPath (layersPath);
    // With the even-odd rule a point in a hole lies inside two outlines, an even count, and so
    // falls outside the frame. Non-zero winding could fill the holes instead.
    frame.setUsingNonZeroWinding (false);

    g.reduceClipRegion (frame);

    coverCache = manager.getLibraryManager().getCurrentPackCover (juce::roundToInt (b.getWidth()),
                                                                  juce::roundToInt (b.getHeight()));

    if (coverCache.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (coverCache, b, juce::RectanglePlacement::fillDestination);
    }
    else
    {
        g.setColour (fallbackColour);
        g.fillPath (frame);
    }

    if (dropHighlight)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillPath (frame);
    }

    // Without an open page or library there is no panel hole, and this shadow would appear in the
    // middle of the cover.
    if (panelHole)
        panelShadow.drawForPath (g, panelPath);

    layersShadow.drawForPath (g, layersPath);
}
