#pragma once

#include <array>
#include <memory>
#include <optional>

#include "browser/QVPresetList.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"

// The component of one visible preset row: play, name, edit, trash, favourite and expand along the top;
// the preset's three tags and its four layers' groups below, while the row is open. The tree deletes it
// when the row leaves the view or the list is rebuilt, so whatever answers later holds the preset id and
// the list, never this component.
class QVPresetList::PresetItem::PresetComponent : public juce::Component,
                                                  public QVLibraryManager::Listener,
                                                  private juce::Timer
{
public:
    class GroupButton;

    explicit PresetComponent (PresetItem& item);
    ~PresetComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void loadedPresetChanged (juce::String presetId) override;
    void openPresetChanged (juce::String presetId) override;

    // Renaming in place: the edit button starts it; Return or a loss of focus commits, Escape cancels.
    void startRenaming();
    void commitRename();
    void cancelRename();

    // The id a rename to that text gives, or none when the rename changes nothing: the text trimmed,
    // under the preset's prefix ("U", or an imported preset's pack folder); empty or the same id.
    static std::optional<juce::String> getRenamedId (const juce::String& presetId, const juce::String& text);

    // Starts a drag of the selected presets, if the row lies in a drag container; the mouse position is
    // in this component.
    void startDraggingSelection (juce::Point<int> mousePosition, const juce::MouseInputSource* source);

    // The half-second hold that starts a drag.
    void timerCallback() override;

    PresetItem& item;
    QVLibraryManager& libraryManager;

    std::unique_ptr<QVDrawableButton> previewButton;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<QVDrawableButton> editButton;
    std::unique_ptr<QVDrawableButton> favoriteButton;
    std::unique_ptr<QVDrawableButton> expandButton;
    std::array<std::unique_ptr<QVTextButton>, 3> tagButtons;
    std::unique_ptr<QVDrawableButton> trashButton;
    std::array<std::unique_ptr<GroupButton>, 4> groupButtons;

private:
    int getClosedHeight() const;
    void selectRow();
    void showTags (const QVLibraryManager::Tags& tags);
    void openTagPicker (int slot);
    void applyFavorite();

    // Whether the row's item is still there (the tree deletes items and components in either order).
    juce::WeakReference<PresetItem> itemRef;
    juce::Point<float> pressScreenPosition;
    std::optional<juce::MouseEvent> touchPress;
    bool renaming = false;
    bool startedDrag = false;

    JUCE_DECLARE_NON_COPYABLE (PresetComponent)
};
