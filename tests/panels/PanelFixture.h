#pragma once

// The pages inside a real editor, off-screen: an instrument prepared as a host prepares it, its editor at
// 1024 x 768 with the top bar and the controls page, and the layer strips, keyboard area and tab bar in
// the block under the pages. Colours and undo steps are those of the instrument, as in a host.

#include <memory>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "editor/QVEditor.h"
#include "panels/QVControlsPanel.h"
#include "panels/QVMainPanel.h"
#include "panels/QVModulationPanel.h"
#include "editor/QVEffectsPanel.h"
#include "panels/QVMasterPanel.h"
#include "support/GuiTestSupport.h"
#include "editor/QVLayersPanel.h"
#include "panels/QVEditorSelector.h"
#include "panels/QVKeyboardMPEComponent.h"
#include "panels/QVLayerComponent.h"

namespace tessellon::test
{
struct PanelFixture
{
    PanelFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        manager().getEditorState().setSize (1024, 768);
        editor = std::make_unique<QVEditor> (processor);
    }

    ~PanelFixture() { editor.reset(); }

    QVManager& manager() { return processor.getManager(); }
    QVState& state() { return manager().getCurrentState(); }
    QVLayer& layer (int index) { return state().getLayer (index); }
    QVUndoHistory& history() { return manager().getUndoHistory(); }
    QVEditorState& editorState() { return manager().getEditorState(); }
    int undoSteps() { return (int)history().getNumUndoSteps(); }

    QVMainPanel& topBar() { return editor->getMainPanel(); }
    QVControlsPanel& controls() { return editor->getControlsPanel(); }
    QVModulationPanel& modulation() { return editor->getModulationPanel(); }
    QVEffectsPanel& effects() { return editor->getEffectsPanel(); }
    QVMasterPanel& master() { return editor->getMasterPanel(); }
    QVLayerControlsComponent& column (int layerIndex) { return controls().getColumn (layerIndex); }
    QVLayersPanel& layersPanel() { return editor->getLayersPanel(); }
    QVLayerComponent& strip (int layerIndex) { return layersPanel().getStrip (layerIndex); }
    QVEditorSelector& tabs() { return layersPanel().getControlBar().getEditorSelector(); }
    QVKeyboardMPEComponent& keyboardArea() { return layersPanel().getKeyboardArea(); }

    // A press and release at a point of the component, with the main mouse source, so that buttons see
    // themselves held down while the press runs.
    static void click (juce::Component& component, juce::Point<float> at = { -1.0f, -1.0f },
                       juce::ModifierKeys mods = leftButton)
    {
        if (at.x < 0.0f)
            at = component.getLocalBounds().getCentre().toFloat();

        component.mouseDown (mouseEvent (component, at, mods));
        component.mouseUp (mouseEvent (component, at, mods));
    }

    // A press at one share of the width, a drag through the middle to another, the release.
    static void drag (juce::Component& component, float from, float to)
    {
        const auto y = (float)component.getHeight() / 2.0f;
        const juce::Point<float> start (from * (float)component.getWidth(), y),
            end (to * (float)component.getWidth(), y);
        component.mouseDown (mouseEvent (component, start));
        component.mouseDrag (mouseEvent (component, (start + end) / 2.0f, leftButton, start));
        component.mouseDrag (mouseEvent (component, end, leftButton, start));
        component.mouseUp (mouseEvent (component, end, leftButton, start));
    }

    static void doubleClick (juce::Component& component)
    {
        const auto at = component.getLocalBounds().getCentre().toFloat();
        component.mouseDoubleClick (mouseEvent (component, at, leftButton, at, 2));
    }

    QVProcessor processor;
    std::unique_ptr<QVEditor> editor;
};
} // namespace tessellon::test
