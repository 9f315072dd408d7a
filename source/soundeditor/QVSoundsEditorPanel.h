#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVPage.h"
#include "groups/QVGroupManager.h"

class QVGroupsPanel;
class QVLayer;
class QVManager;
class QVSoundEditor;
class QVSoundEditorTopComponent;
class QVSoundsMappingsEditor;

// The sound-editor page: the group header on top, the per-sample editor under it and the key and
// velocity map below, with the group list floating over the whole page while it is open. The page binds
// its children to the edited layer, answers the page's keys (delete the selected sounds, undo, redo,
// save the group, snapshot, close) and closes the group list at a press anywhere outside it.
//
// The editor window owns one page, binds it to the current state, whose edited layer it then edits (again
// after every state replacement, unbinding it before, and at each change of the edited layer), and
// refreshes it each time it shows it. Message thread.
class QVSoundsEditorPanel : public QVPage, private QVGroupManager::Listener, public juce::KeyListener
{
public:
    static const juce::Colour backgroundColour;

    explicit QVSoundsEditorPanel (QVManager& manager);
    ~QVSoundsEditorPanel() override;

    // The header first and the per-sample editor last; unbinding goes the other way round. A bind
    // without an unbind before it moves every child to the new layer.
    void bind (QVLayer& layer);
    void unbind() override;
    QVLayer* getBoundLayer() const noexcept { return layer; }

    // Binds to the layer of the state that the editor state names as edited.
    void bind (QVState& state) override;

    // The page was shown: the group list and naming close, the page takes the keys, the children
    // redraw from the model.
    void refresh() override;

    // Gives the map the keyboard focus, when the page shows.
    void focusMappingsEditor();
    void afterLastPopupClosed() override { focusMappingsEditor(); }

    QVSoundEditorTopComponent& getHeader() noexcept { return *header; }
    QVSoundEditor& getSoundEditor() noexcept { return *soundEditor; }
    QVSoundsMappingsEditor& getMappingsEditor() noexcept { return *mappingsEditor; }
    QVGroupsPanel& getGroupsPanel() noexcept { return *groupsPanel; }

    // The page's keys; true when the key was taken.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // QVGroupManager::Listener
    void soundEditorGroupPopupVisibilityChanged (bool show) override;

    QVManager& manager;
    QVLayer* layer = nullptr;
    std::unique_ptr<QVSoundEditorTopComponent> header;
    std::unique_ptr<QVSoundEditor> soundEditor;
    std::unique_ptr<QVSoundsMappingsEditor> mappingsEditor;
    std::unique_ptr<QVGroupsPanel> groupsPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSoundsEditorPanel)
};
