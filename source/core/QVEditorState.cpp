/*
 * Holds the editor's view state in atomics that other threads can read, and tells listeners of
 * changes from the setters. The setters also keep the views from competing: asking for a page
 * closes the extra panel and the library, and showing the library closes the extra panel. Asking
 * for a page or extra panel that is already open closes it. Size, page and map lines are saved;
 * the edited layer, extra panel and library visibility are not.
 */
#include "core/QVEditorState.h"

QVEditorState::QVEditorState (QVManager& m) : manager (m)
{
    juce::ignoreUnused (manager);
}

void QVEditorState::setEditedLayer (int layer)
{
    // The audio thread indexes the layers with it; a host state or caller never gets it out of range.
    const auto stored = juce::jlimit (0, numLayers - 1, layer);
    editedLayer.store (stored, std::memory_order_relaxed);
    // Listeners get the limited index, so a request for layer -1 is reported as 0.
    listeners.call (&Listener::editedLayerChanged, stored);
}

void QVEditorState::setPanel (QVEditorPanel newPanel)
{
    setExtraPanel (QVExtraPanelNone);

    if (newPanel != QVEditorPanelNone)
        setLibraryVisible (false);

    // With the effects page (2) open, asking for 2 again stores 0, the layers view. Listeners get
    // the stored result, not the request.
    const auto stored = newPanel == getPanel() ? QVEditorPanelNone : newPanel;
    panel.store (stored, std::memory_order_relaxed);
    listeners.call (&Listener::editorPanelChanged, stored);
}

void QVEditorState::setExtraPanel (QVExtraPanel newPanel)
{
    const auto stored = newPanel == getExtraPanel() ? QVExtraPanelNone : newPanel;
    extraPanel.store (stored, std::memory_order_relaxed);
    listeners.call (&Listener::extraPanelChanged, stored);
}

void QVEditorState::setLibraryVisible (bool visible)
{
    // A repeated request ends here, with no notification and no effect on the extra panel.
    if (visible == isLibraryVisible())
        return;

    if (visible)
        setExtraPanel (QVExtraPanelNone);

    libraryVisible.store (visible, std::memory_order_relaxed);
    listeners.call (&Listener::libraryVisibilityChanged);
}

void QVEditorState::setMapLines (bool shown)
{
    if (shown == getMapLines())
        return;

    mapLines.store (shown, std::memory_order_relaxed);
    listeners.call (&Listener::mapLinesChanged, shown);
}

void QVEditorState::setSize (int newWidth, int newHeight)
{
    // Each side is limited on its own, so the proportions may change; no listener is told.
    width.store (juce::jlimit (minWidth, maxWidth, newWidth), std::memory_order_relaxed);
    height.store (juce::jlimit (minHeight, maxHeight, newHeight), std::memory_order_relaxed);
}

//==============================================================================
void QVEditorState::saveToXml (juce::XmlElement& root) const
{
    root.setAttribute ("e-width", getWidth());
    root.setAttribute ("e-height", getHeight());
    root.setAttribute ("e-panel", (int)getPanel());
    root.setAttribute ("e-mapLines", getMapLines() ? 1 : 0);
}

void QVEditorState::loadFromXml (const juce::XmlElement& root)
{
    const auto newHeight = root.getIntAttribute ("e-height", defaultHeight);
    const auto newWidth = root.getIntAttribute ("e-width", defaultWidth);
    setSize (newWidth, newHeight);

    // Restoring a state brings back its page: the page toggle of setPanel must not close a page that
    // happens to be open already.
    const auto savedPanel = (QVEditorPanel)root.getIntAttribute ("e-panel", QVEditorPanelNone);

    // If page 4 is both saved and open, it is silently set to 0 so that setPanel (4) opens it;
    // listeners hear only of 4.
    if (savedPanel != QVEditorPanelNone && savedPanel == getPanel())
        panel.store (QVEditorPanelNone, std::memory_order_relaxed);

    setPanel (savedPanel);
    setMapLines (root.getBoolAttribute ("e-mapLines", true));
}
