#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

#include "core/QVEditorPanel.h"
#include "core/QVExtraPanel.h"
#include "kiln/ListenerList.h"

class QVManager;

// What the editor window shows: its size, the main page, the overlay panel, whether the library covers
// the main area, the layer the sound editor works on and whether mapped key ranges are drawn. Owned by
// the manager so that a reopened editor comes back as it was. Only the size, the page and the map-lines
// flag travel in the host state.
//
// Setters are meant for the message thread, but a host may restore its state from a thread of its own,
// so every field is atomic; listeners then hear of the change later, on the message thread, and read
// the values current at delivery.
class QVEditorState
{
public:
    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;
    static constexpr int numLayers = 4;

    // A stored size outside these bounds (a damaged host state, a hand-edited file) is brought inside
    // them, so an editor never opens with no area or an absurd one.
    static constexpr int minWidth = 160;
    static constexpr int minHeight = 120;
    static constexpr int maxWidth = 16384;
    static constexpr int maxHeight = 12288;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void editedLayerChanged (int /*layer*/) {}
        virtual void editorPanelChanged (QVEditorPanel /*panel*/) {}
        virtual void extraPanelChanged (QVExtraPanel /*panel*/) {}
        virtual void libraryVisibilityChanged() {}
        virtual void mapLinesChanged (bool /*shown*/) {}
    };

    explicit QVEditorState (QVManager& manager);

    //==============================================================================
    // The layer whose sounds the sound editor shows; always 0..3 (the audio thread reads it, without a
    // lock, to route the mapping editor's keyboard, and uses it as a layer index).
    void setEditedLayer (int layer);
    int getEditedLayer() const noexcept { return editedLayer.load (std::memory_order_relaxed); }

    // Opening a page closes the overlay and hides the library; selecting the open page again closes it.
    void setPanel (QVEditorPanel panel);
    QVEditorPanel getPanel() const noexcept { return (QVEditorPanel)panel.load (std::memory_order_relaxed); }

    // A toggle: the overlay that is open closes. Always notifies.
    void setExtraPanel (QVExtraPanel panel);
    QVExtraPanel getExtraPanel() const noexcept
    {
        return (QVExtraPanel)extraPanel.load (std::memory_order_relaxed);
    }

    // Showing the library first closes the overlay.
    void setLibraryVisible (bool visible);
    bool isLibraryVisible() const noexcept { return libraryVisible.load (std::memory_order_relaxed); }

    void setMapLines (bool shown);
    bool getMapLines() const noexcept { return mapLines.load (std::memory_order_relaxed); }

    // Stores the editor size, held within the bounds above, without telling anyone: the editor writes
    // it on every resize.
    void setSize (int width, int height);
    int getWidth() const noexcept { return width.load (std::memory_order_relaxed); }
    int getHeight() const noexcept { return height.load (std::memory_order_relaxed); }

    // The folder of the last sample chosen or imported, where the sample choosers open; none until then,
    // when each opens in a folder of its own. Not saved. Message thread.
    void setSampleFolder (const juce::File& folder) { sampleFolder = folder; }
    juce::File getSampleFolder() const { return sampleFolder; }

    //==============================================================================
    // Host state: "e-width", "e-height", "e-panel", "e-mapLines" on the given element.
    void saveToXml (juce::XmlElement& root) const;
    void loadFromXml (const juce::XmlElement& root);

    //==============================================================================
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    QVManager& manager;
    std::atomic<int> width{ defaultWidth };
    std::atomic<int> height{ defaultHeight };
    std::atomic<int> editedLayer{ 0 };
    std::atomic<int> panel{ QVEditorPanelNone };
    std::atomic<int> extraPanel{ QVExtraPanelNone };
    std::atomic<bool> libraryVisible{ false };
    std::atomic<bool> mapLines{ true };
    juce::File sampleFolder;
    kiln::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVEditorState)
};
