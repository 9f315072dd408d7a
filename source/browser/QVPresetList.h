#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "library/QVLibraryManager.h"

class QVManager;

namespace kiln
{
class ViewportDragScroller;
}

// The presets of the library page: one row per preset of the browser's folder and pack that passes the
// filter. A row opens, with a short animation, to show the preset's tags and its layers' groups.
//
// Rows and their components come and go with every rebuild, and the tree deletes a row's component
// whenever it leaves the view. So nothing that runs later (a posted call, the answer to a question, a
// tag picked) holds a row: it holds the preset id and a safe pointer to the list, and a row never
// rebuilds the list inside its own handler, it posts the rebuild.
class QVPresetList : public juce::TreeView, public QVLibraryManager::Listener
{
public:
    // Opens the editor's tag picker on one tag; the callback is called once with the tag picked.
    using TagPicker = std::function<void (std::uint8_t tag, std::function<void (std::uint8_t)> onPicked)>;

    class RootItem;
    class PresetItem;

    QVPresetList (QVManager& manager, TagPicker tagPicker);
    ~QVPresetList() override;

    // Rebuilds every row from the library's folder, pack and filter. With keepSelection the first
    // selected row stays selected, and open when it was; the scroll position stays in any case.
    void refresh (bool keepSelection);

    // The same, from the message queue, if the list is still there then.
    void postRefresh (bool keepSelection);

    // Loads the preset step rows away from the loaded one, wrapping at both ends; row 0 when the loaded
    // preset is not listed. The selection stays as it is.
    void loadAdjacentPreset (std::int8_t step);

    // Selects the first row of that preset alone and scrolls it into view; an empty id does nothing.
    void selectPreset (const juce::String& presetId);

    int getNumRows() const;
    PresetItem* getRow (int index) const;
    juce::StringArray getSelectedPresetIds() const;

    // The question of the trash button and the Delete key: Yes deletes the preset, saving the index,
    // and rebuilds the list.
    void askToDeletePreset (const juce::String& presetId);

    //==============================================================================
    // A drag of the selected presets.

    // "p" + id of each, in row order.
    static juce::var createDragDescription (const juce::StringArray& presetIds);

    // One band of a closed row's height per preset, with its id.
    juce::Image createDragImage (const juce::StringArray& presetIds) const;

    // What a drag id shows: the id without its first character, long ones cut with "..".
    static juce::String getDragLabel (const juce::String& presetId);

    // The drag ended with the mouse at that screen position.
    void endPresetDrag (juce::Point<int> screenPosition);

    // The selected presets were dropped on the component (null for none). Outside the list and off any
    // pack tile, while a pack is selected, they leave that pack: user presets at once, imported ones
    // (which belong to no other place) after a question each, which deletes them.
    void dropSelectedPresets (juce::Component* componentUnderMouse, bool insideList);

    // Whether the component or one of its parents is a pack tile, which takes preset drops itself.
    static bool isOnPackTile (const juce::Component* component);

    // The pixel height of a row at that height in percent of baseHeight.
    int getRowPixelHeight (int percent) const;

    //==============================================================================
    void selectedPackChanged() override;
    void presetFilterChanged() override;
    void favoritesChanged() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void itemDragMove (const SourceDetails&) override {}

    // The height every row size is a percentage of; the owner sets it before laying the list out.
    int baseHeight = 0;

    QVManager& manager;
    QVLibraryManager& libraryManager;
    TagPicker tagPicker;
    std::unique_ptr<kiln::ViewportDragScroller> dragScroller;

    // A drag of selected presets started by a row is under way.
    bool isDraggingPresets = false;

    // Given to restoreOpennessState to make the tree lay its rows out again while a row's height moves.
    juce::XmlElement opennessState{ "X" };

private:
    // The answer to a deletion question: Yes deletes the preset, saving the index, and rebuilds the list.
    std::function<void (int)> deleteOnYes (const juce::String& presetId);

    void installRoot (std::unique_ptr<RootItem> newRoot);
    void deleteRetiredRoots();

    // Rows let go by a rebuild. The tree keeps the component of a row the mouse is dragging in, with a
    // reference to its row, so a row is deleted only once no component shows it.
    std::vector<std::unique_ptr<RootItem>> retiredRoots;

    JUCE_DECLARE_NON_COPYABLE (QVPresetList)
};

//==============================================================================
class QVPresetList::RootItem : public juce::TreeViewItem
{
public:
    bool mightContainSubItems() override { return true; }

    // Closes every row but the given one: at most one row is open.
    void closeOtherItems (const juce::TreeViewItem* except);
};

//==============================================================================
class QVPresetList::PresetItem : public juce::TreeViewItem, private juce::Timer
{
public:
    class PresetComponent;

    static constexpr int closedHeight = 8; // percent of the list's baseHeight
    static constexpr int openHeight = 48;
    static constexpr int heightStep = 8;

    PresetItem (QVPresetList& list, const juce::String& presetId, bool isSelected, bool wasOpen,
                bool inFavoritesFolder, bool shaded);
    ~PresetItem() override;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return presetId; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    int getItemHeight() const override;
    bool canBeSelected() const override { return true; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemDoubleClicked (const juce::MouseEvent&) override {}

    // The row's name as drawn: long names are cut with "..".
    static juce::String getShownName (const juce::String& displayName);

    // Whether the height animation is still running.
    bool isAnimating() const { return isTimerRunning(); }
    void stopAnimation() { stopTimer(); }
    void timerCallback() override;

    QVPresetList& list;
    QVLibraryManager& libraryManager;
    juce::String presetId;
    juce::String displayName;
    bool isLoaded = false;
    bool isFavorite = false;
    std::function<void (bool)> onOpennessChanged;
    const bool shaded;
    int currentHeight = closedHeight;
    int targetHeight = closedHeight;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetItem)
    JUCE_DECLARE_NON_COPYABLE (PresetItem)
};
