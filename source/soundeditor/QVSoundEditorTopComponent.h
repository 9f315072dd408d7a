#pragma once

#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVFileNameFilter.h"
#include "controls/QVTextButton.h"
#include "groups/QVGroupManager.h"

class QVLayer;
class QVManager;

// The strip across the top of the sound-editor page: the name of the edited layer's sample group, and
// what is done with the group as a whole: save it, save it under another name, name a new one (with a
// dice that proposes a name), open the group list, undo and redo, leave the sound editor. A group file
// or group archive dropped on it goes to the layer.
//
// It only reads the group manager's names and flags, calls its operations and mirrors its
// notifications. Questions it asks act later only on what they named, and only while the header is
// still bound to the layer they were asked for. Message thread.
class QVSoundEditorTopComponent : public juce::Component,
                                  private QVGroupManager::Listener,
                                  public juce::FileDragAndDropTarget
{
public:
    static const juce::Colour pageColour;
    static const juce::Colour bodyColour;
    static const juce::Colour nameBoxColour;
    static const juce::Colour dropHighlightColour;

    explicit QVSoundEditorTopComponent (QVManager& manager);
    ~QVSoundEditorTopComponent() override;

    // Binding another layer, or unbinding, forgets every question still open.
    void bind (QVLayer& layer);
    void unbind();
    QVLayer* getBoundLayer() const noexcept { return layer; }

    // The page was shown: naming and the group list close, and the field shows the layer's group.
    void refresh();

    // SAVE (also Return in the field and Ctrl+S on the page) and SAVE AS....
    void save();
    void saveAs();

    // The field's text as a name: without the spaces around it, so a blank field counts as empty.
    juce::String getTypedName() const;

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isDragOver() const noexcept { return dragOver; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // The children, for the page and for tests.
    QVTextButton& getSaveButton() noexcept { return *saveButton; }
    QVTextButton& getSaveAsButton() noexcept { return *saveAsButton; }
    QVTextButton& getCloseButton() noexcept { return *closeButton; }
    QVTextButton& getCancelButton() noexcept { return *cancelButton; }
    QVTextButton& getNameAreaButton() noexcept { return *nameAreaButton; }
    juce::TextEditor& getNameField() noexcept { return *nameField; }
    QVDrawableButton& getGroupMenuButton() noexcept { return *groupMenuButton; }
    QVDrawableButton& getUndoButton() noexcept { return *undoButton; }
    QVDrawableButton& getRedoButton() noexcept { return *redoButton; }
    QVDrawableButton& getDiceButton() noexcept { return *diceButton; }
    QVDrawableButton& getEditButton() noexcept { return *editButton; }
    bool isCancelActive() const noexcept { return cancelActive; }

private:
    // QVGroupManager::Listener
    void groupNameChanged (const juce::String& groupName) override;
    void createGroupActiveChanged (bool active) override;
    void editGroupNameActiveChanged (bool active) override;
    void soundEditorGroupPopupVisibilityChanged (bool show) override;

    void setNaming (bool active);
    void setCancelActive (bool active);
    void askToOverwrite (const juce::String& displayName);
    std::uint8_t getLayerIndex() const;

    std::unique_ptr<QVTextButton> saveButton;
    std::unique_ptr<QVTextButton> saveAsButton;
    QVManager& manager;
    QVGroupManager& groups;
    QVLayer* layer = nullptr;
    std::uint64_t binding = 1; // changes whenever the bound layer does; late answers compare it
    QVFileNameFilter nameFilter;
    std::unique_ptr<juce::TextEditor> nameField;
    std::unique_ptr<QVTextButton> closeButton;
    std::unique_ptr<QVTextButton> cancelButton;
    std::unique_ptr<QVTextButton> nameAreaButton;
    std::unique_ptr<QVDrawableButton> groupMenuButton;
    std::unique_ptr<QVDrawableButton> undoButton;
    std::unique_ptr<QVDrawableButton> redoButton;
    std::unique_ptr<QVDrawableButton> diceButton;
    std::unique_ptr<QVDrawableButton> editButton;
    bool dragOver = false;
    bool cancelActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSoundEditorTopComponent)
};
