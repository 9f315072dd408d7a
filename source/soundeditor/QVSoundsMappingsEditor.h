#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVBoxSliderWithArrows.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVTextButton.h"
#include "controls/QVTouchAndHold.h"
#include "core/QVLayer.h"
#include "groups/QVGroupManager.h"
#include "groups/QVLayerSoundListOperations.h"
#include "kiln/File.h"
#include "sampler/QVSamplerSound.h"
#include "soundeditor/QVMappingsEditorKeyboard.h"
#include "soundeditor/QVSampleChooser.h"
#include "soundeditor/QVScrollAndRangeBar.h"
#include "soundeditor/QVSoundMappedComponent.h"
#include "soundeditor/QVSoundRemover.h"

class QVManager;

// The key and velocity map of the edited layer: each sound of the current round-robin layer is a box
// as wide as its key range and as high as its velocity range, over a keyboard that plays the layer and
// a bar that scrolls and zooms the keys shown. Boxes are selected by click, shift-click or lasso, moved
// and stretched by dragging (the boxes do that), spread over the keyboard by a double-click, removed
// after a question; audio files dropped on the map or chosen from its menu become new sounds. The row
// above acts on the selection; "+" and "-" narrow and widen the keys shown.
//
// Bound to one layer at a time by its owner; every edit goes through the layer's sound-list operations.
// While unbound it draws what it last drew and does nothing. Message thread.
class QVSoundsMappingsEditor : public juce::Component,
                               public juce::FileDragAndDropTarget,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget,
                               private QVLayer::Listener,
                               private QVLayerSoundListOperations::Listener,
                               private QVScrollAndRangeBar::Listener,
                               public juce::LassoSource<QVSoundMappedComponent*>,
                               private QVGroupManager::Listener
{
public:
    // The play toggle of the control row, with its own text and icon drawing.
    class QVPreviewButton : public QVTextButton
    {
    public:
        QVPreviewButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    // One key shown on the map: its column over the keyboard key of that note.
    struct KeyColumn
    {
        int note = 0;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

        juce::Rectangle<float> getBounds() const noexcept { return { x, y, width, height }; }
    };

    // What the sample chooser is opened with.
    struct SampleChooserRequest
    {
        juce::String title;
        juce::File folder;
        juce::String patterns;
    };

    // Menu items.
    static constexpr int importSamplesItem = 1;
    static constexpr int duplicateItem = 2;
    static constexpr int removeItem = 3;

    static constexpr int holdMilliseconds = 500;
    static constexpr int holdCancelDistance = 8;

    static const juce::Colour backgroundColour;
    static const juce::Colour whiteKeyColumnColour;
    static const juce::Colour blackKeyColumnColour;
    static const juce::Colour accentColour;

    explicit QVSoundsMappingsEditor (QVManager& manager);
    ~QVSoundsMappingsEditor() override;

    //==============================================================================
    // Binding another layer first leaves the previous one; binding the same layer again registers once.
    void bind (QVLayer& layer);
    void unbind();
    QVLayer* getLayer() const noexcept { return layer; }

    void refresh() { updateView(); }
    void updateView();
    void updateSelection();

    //==============================================================================
    // Map geometry, in this editor's coordinates.
    int getNoteAtPosition (juce::Point<float> position) const;
    int getNoteAtPosition (float x, float y) const { return getNoteAtPosition ({ x, y }); }

    // Velocity and y use one scale, mapHeight / 127, both ways; reading rounds to the nearest velocity, so
    // every velocity read back from its own y is itself.
    int getVelocityAtY (float y) const;
    int getYForVelocity (int velocity) const;

    // The column of the note, or an empty rectangle when the note is not shown.
    juce::Rectangle<float> getKeyColumnBounds (int note) const;

    // The keyboard's area as laid out (left, width), before rounding; edge drags extend the keys shown
    // when the pointer passes its right end.
    float getKeyboardAreaLeft() const noexcept { return keyboardAreaLeft; }
    float getKeyboardAreaWidth() const noexcept { return keyboardAreaWidth; }
    juce::Rectangle<int> getMapArea() const noexcept { return { mapX, mapY, mapWidth, mapHeight }; }
    const std::vector<KeyColumn>& getKeyColumns() const noexcept { return keyColumns; }

    // The keys and velocities of the map as shown on the bar: key k sits at k / 127.
    static float keyToBar (int key) noexcept { return (float)key / 127.0f; }
    static int barToKey (float position) noexcept;

    //==============================================================================
    // The right-click menu at the event's position: DUPLICATE and REMOVE on a box, IMPORT SAMPLES...
    // elsewhere. Nothing while a menu shows.
    void showSoundPopup (const juce::MouseEvent& e);
    void handleSoundPopupResult (int result);
    const juce::PopupMenu& getSoundMenu() const noexcept { return soundMenu; }
    QVComboBoxLAF& getMenuLook() noexcept { return menuLook; }
    bool isMenuShowing() const noexcept { return menuShowing; }
    int getTargetKey() const noexcept { return targetKey; }

    // DUPLICATE: one undo step, then a copy of each selected sound (every setting and sample) in the
    // current round-robin layer; the copies end up selected.
    void duplicateSelectedSounds();

    //==============================================================================
    // Import.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The chooser's answer: its files, in order, from the key of the right-click that opened the menu,
    // one key each.
    void importChosenFiles (const juce::Array<juce::URL>& results);

    // One sound per file from the target key upward, keysPerSample keys each, or velocity layers (0, and
    // 13 in reverse order). Missing files are skipped; files that cannot be read as audio keep their keys
    // and are listed in pop-up 19. The import stops at the first file past key 127.
    void importFiles (std::vector<kiln::File> files);

    int getKeysPerSample() const noexcept { return keysPerSample; }
    int getDropKey() const noexcept { return dropKey; }
    int getDraggedFileCount() const noexcept { return draggedFileCount; }

    // The velocity slice [low, high] of file i of n when files become velocity layers.
    static std::pair<int, int> getVelocitySlice (int index, int count);

    // Internal drags (presets, group buttons) are never taken here.
    bool isInterestedInDragSource (const SourceDetails&) override { return false; }
    void itemDropped (const SourceDetails&) override {}

    //==============================================================================
    // Lasso: boxes are only ever added to the selection during a lasso gesture.
    void findLassoItemsInArea (juce::Array<QVSoundMappedComponent*>& results,
                               const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<QVSoundMappedComponent*>& getLassoSelection() override { return lassoSelection; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    // Children, for the owner's layout and for tests.
    QVMappingsEditorKeyboard& getKeyboard() noexcept { return keyboard; }
    QVScrollAndRangeBar& getRangeBar() noexcept { return rangeBar; }
    QVTextButton& getMapAcrossButton() noexcept { return mapAcrossButton; }
    QVTextButton& getRemoveButton() noexcept { return removeButton; }
    QVTextButton& getSelectFromMidiButton() noexcept { return selectFromMidiButton; }
    QVBoxSliderWithArrows& getRootNoteBox() noexcept { return rootNoteBox; }
    QVPreviewButton& getPreviewButton() noexcept { return previewButton; }
    QVTextButton& getZoomInButton() noexcept { return zoomInButton; }
    QVTextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    QVTouchAndHold& getTouchAndHold() noexcept { return touchAndHold; }
    QVSoundRemover& getSoundRemover() noexcept { return soundRemover; }
    const std::vector<std::unique_ptr<QVSoundMappedComponent>>& getBoxes() const noexcept { return boxes; }
    QVSoundMappedComponent* findBox (const QVSamplerSound* sound) const;
    bool isLassoActive() const noexcept { return lasso.getParentComponent() != nullptr; }

protected:
    // Shows the menu; tests stand in for the framework's menu window.
    virtual void launchSoundMenu (juce::Point<int> position);
    // Opens the sample chooser; its answer arrives through the callback, possibly much later.
    virtual void launchSampleChooser (const SampleChooserRequest& request,
                                      std::function<void (const juce::Array<juce::URL>&)> done);

private:
    // QVLayer::Listener
    void layerParametersChanged() override;
    void layerSoundsChanged() override;
    // QVLayerSoundListOperations::Listener
    void selectionChanged() override;
    void soundsChanged() override;
    void mappingChanged() override;
    // QVScrollAndRangeBar::Listener
    void minChanged (QVScrollAndRangeBar* bar, float x) override;
    void maxChanged (QVScrollAndRangeBar* bar, float x) override;
    void rangeChanged (QVScrollAndRangeBar* bar, float newMin, float newMax) override;
    // QVGroupManager::Listener
    void groupNameChanged (const juce::String& name) override;

    const KeyColumn* findColumn (int note) const;
    void buildControls();
    void openSoundMenu (juce::Point<float> position, bool onBox);
    bool isVisibleInItsWindow() const;
    void zoomIn();
    void zoomOut();
    void previewClicked();
    bool addImportedSound (const QVSamplerSound::soundDescription& description, int index, int count);
    void layOutBoxes();
    void layOutControlRow();
    void drawBackground (juce::Graphics& g) const;
    void drawDropPreview (juce::Graphics& g) const;
    static bool isAudioFileName (const juce::String& path, const juce::String& wildcards);

    QVManager& manager;
    QVLayer* layer = nullptr;
    std::uint64_t binding = 0; // changes with every bind and unbind; late answers compare it

    juce::SelectedItemSet<QVSoundMappedComponent*> lassoSelection;
    std::vector<KeyColumn> keyColumns;
    int mapX = 0, mapY = 0, mapWidth = 0, mapHeight = 0;
    float keyboardAreaLeft = 0.0f, keyboardAreaWidth = 0.0f;

    int dropKey = -1;
    int keysPerSample = 1;
    int draggedFileCount = 0;

    QVMappingsEditorKeyboard keyboard;
    QVTextButton mapAcrossButton{ juce::Colours::transparentBlack };
    QVTextButton removeButton{ juce::Colours::transparentBlack };
    QVTextButton selectFromMidiButton{ juce::Colours::transparentBlack };
    QVBoxSliderWithArrows rootNoteBox{ true };
    std::vector<std::unique_ptr<QVSoundMappedComponent>> boxes;
    QVScrollAndRangeBar rangeBar;
    QVTextButton zoomInButton{ juce::Colours::transparentBlack };
    QVTextButton zoomOutButton{ juce::Colours::transparentBlack };
    juce::LassoComponent<QVSoundMappedComponent*> lasso;
    QVComboBoxLAF menuLook;
    juce::PopupMenu soundMenu;
    std::unique_ptr<QVSampleChooser> fileChooser;
    int targetKey = -1;
    bool menuShowing = false;
    QVTouchAndHold touchAndHold;
    juce::Point<float> holdPosition; // the held press, in this editor's coordinates
    bool holdOnBox = false;
    int importKey = -1;
    std::vector<kiln::File> filesToImport;
    bool pressedOnBox = false;
    QVPreviewButton previewButton;
    QVSoundRemover soundRemover{ *this };

    // The key columns and the hint, drawn once per layout at the scale last painted at.
    mutable juce::Image background;
    mutable float backgroundScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSoundsMappingsEditor)
};
