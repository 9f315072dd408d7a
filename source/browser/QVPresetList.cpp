/*
 * Fills the tree with one row per preset of the current folder, pack and filter, and handles
 * selecting, dragging and deleting those rows. Library callbacks lead to refresh, which builds a
 * complete new root and swaps it in through installRoot, so no row pointer may be kept across a
 * rebuild. The old root is retired and deleted once no component shows its rows. Opening a row
 * closes the others and starts a timer that moves its height and makes the tree lay out again.
 * Deletions wait for a pop-up's answer, which carries the preset id instead of a row.
 */
#include "browser/QVPresetList.h"

#include "browser/QVPresetBrowser.h"
#include "browser/QVPresetComponent.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/ViewportDragScroller.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "resources/QVFonts.h"

namespace
{
const juce::Colour listBackground (28, 28, 35);
const juce::Colour dragImageBackground (33, 33, 41);
constexpr int maxDragLabelLength = 32;
constexpr int maxShownNameLength = 44;

// A negative or too large index means that no pack is selected: refresh then lists from the whole
// library, and a drop removes nothing.
bool isPackIndexValid (const QVLibraryManager& library, int index)
{
    return index >= 0 && index < library.getNumPacks();
}
} // namespace

//==============================================================================
QVPresetList::QVPresetList (QVManager& m, TagPicker picker)
    : juce::TreeView (juce::String()), manager (m), libraryManager (m.getLibraryManager()),
      tagPicker (std::move (picker))
{
    setOpaque (true);
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setMultiSelectEnabled (true);

    setColour (juce::TreeView::backgroundColourId, listBackground);
    auto& bar = getViewport()->getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    getViewport()->setScrollBarsShown (true, false);

    dragScroller = std::make_unique<kiln::ViewportDragScroller> (getViewport());

    // A press below the last row lands on the viewport or its content, never on the tree itself.
    getViewport()->addMouseListener (this, true);

    // No rows are built here; they come with the first refresh, called from outside or by one of
    // the library's callbacks.
    libraryManager.addListener (this);
}

QVPresetList::~QVPresetList()
{
    libraryManager.removeListener (this);
    getViewport()->removeMouseListener (this);

    // Let the tree go of the rows (and delete their components) while they still exist.
    std::unique_ptr<juce::TreeViewItem> root (getRootItem());
    setRootItem (nullptr);
    root.reset();
    retiredRoots.clear();
    dragScroller.reset();
}

//==============================================================================
void QVPresetList::refresh (bool keepSelection)
{
    // Copied out because the selected row is replaced below. Only the first selected row counts,
    // so a multiple selection is not carried over.
    juce::String keptId;
    bool keptOpen = false;

    if (keepSelection)
    {
        if (auto* selected = dynamic_cast<PresetItem*> (getSelectedItem (0)))
        {
            keptId = selected->presetId;
            keptOpen = selected->isOpen();
        }
    }

    // Read before the swap and set again after it, because a new root changes the content under
    // the viewport. The viewport limits the position itself when there are fewer rows now.
    const auto viewY = getViewport()->getViewPositionY();

    auto root = std::make_unique<RootItem>();
    bool shaded = false;

    const auto addRow = [&] (const juce::String& id, bool inFavoritesFolder)
    {
        if (!libraryManager.presetPassesFilter (id))
            return;

        // Toggled only for rows that pass the filter, so the shading alternates without gaps:
        // first row shaded, second not, third shaded.
        shaded = !shaded;
        const auto isKept = keptId.isNotEmpty() && id == keptId;
        root->addSubItem (new PresetItem (*this, id, isKept, isKept && keptOpen, inFavoritesFolder, shaded));
    };

    const auto folder = libraryManager.getBrowsing().getBrowserFolder();
    const auto packIndex = (int)libraryManager.getBrowsing().getSelectedPackIndex();

    if (isPackIndexValid (libraryManager, packIndex))
    {
        const auto inFavorites = folder == QVLibraryManager::Favorites;

        // With a pack selected, the folder narrows that pack: Sounds keeps all of it, User the ids
        // beginning with "U", Favorites the favourites.
        for (const auto& id : libraryManager.getPack (packIndex)->presets)
        {
            const auto keep = folder == QVLibraryManager::Sounds ||
                              (folder == QVLibraryManager::User && id.startsWith ("U")) ||
                              (inFavorites && libraryManager.isFavorite (id));
            if (keep)
                addRow (id, inFavorites);
        }
    }
    else if (folder == QVLibraryManager::Sounds || folder == QVLibraryManager::User)
    {
        for (const auto& id : libraryManager.getIndex().getUserPresets())
            addRow (id, false);

        // Without a pack, User stops at the index's user presets. Sounds adds the presets
        // beginning with "I", which are found by going through every pack.
        if (folder == QVLibraryManager::Sounds)
            for (const auto& pack : libraryManager.getIndex().getPacks())
                for (const auto& id : pack->presets)
                    if (id.startsWith ("I"))
                        addRow (id, false);
    }
    else if (folder == QVLibraryManager::Favorites)
    {
        for (const auto& id : libraryManager.getIndex().getFavorites())
            addRow (id, true);
    }

    installRoot (std::move (root));
    getViewport()->setViewPosition (0, viewY);
}

void QVPresetList::installRoot (std::unique_ptr<RootItem> newRoot)
{
    // The tree calls into its old root while it installs a new one, so the old root goes afterwards.
    auto* old = dynamic_cast<RootItem*> (getRootItem());
    // The tree holds a plain pointer and does not own its root, hence the release. This class
    // takes ownership back at the next rebuild or in the destructor.
    setRootItem (newRoot.release());

    if (old != nullptr)
    {
        // A retired row may live on for a while, and a running timer would keep moving its height
        // and making the tree lay out again.
        for (int i = 0; i < old->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<PresetItem*> (old->getSubItem (i)))
                row->stopAnimation();

        retiredRoots.emplace_back (old);
    }

    // Also tries roots left from earlier rebuilds. One that still has a component waits for the
    // next rebuild or the destructor.
    deleteRetiredRoots();
}

void QVPresetList::deleteRetiredRoots()
{
    const auto isShown = [this] (const RootItem& root)
    {
        for (int i = 0; i < root.getNumSubItems(); ++i)
            if (getItemComponent (root.getSubItem (i)) != nullptr)
                return true;

        return false;
    };

    retiredRoots.erase (std::remove_if (retiredRoots.begin(), retiredRoots.end(),
                                        [&] (const auto& root) { return !isShown (*root); }),
                        retiredRoots.end());
}

void QVPresetList::postRefresh (bool keepSelection)
{
    juce::MessageManager::callAsync (
        [list = juce::Component::SafePointer<QVPresetList> (this), keepSelection]
        {
            if (list != nullptr)
                list->refresh (keepSelection);
        });
}

void QVPresetList::loadAdjacentPreset (std::int8_t step)
{
    juce::StringArray ids;

    for (int i = 0; i < getNumRows(); ++i)
        ids.add (getRow (i)->presetId);

    const auto target =
        QVPresetBrowser::findAdjacentRow (ids, libraryManager.getBrowsing().getLoadedPreset(), step);

    // Null when the list is empty or the target is out of range, since getSubItem gives null for
    // such an index; nothing is loaded then.
    if (auto* row = getRow (target))
    {
        scrollToKeepItemVisible (row);
        libraryManager.loadPreset (row->presetId);
    }
}

void QVPresetList::selectPreset (const juce::String& presetId)
{
    if (presetId.isEmpty())
        return;

    for (int i = 0; i < getNumRows(); ++i)
    {
        if (auto* row = getRow (i); row->presetId == presetId)
        {
            row->setSelected (true, true);
            scrollToKeepItemVisible (row);
            return;
        }
    }
}

int QVPresetList::getNumRows() const
{
    auto* root = getRootItem();
    return root != nullptr ? root->getNumSubItems() : 0;
}

QVPresetList::PresetItem* QVPresetList::getRow (int index) const
{
    auto* root = getRootItem();
    return root != nullptr ? dynamic_cast<PresetItem*> (root->getSubItem (index)) : nullptr;
}

juce::StringArray QVPresetList::getSelectedPresetIds() const
{
    juce::StringArray ids;

    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = getRow (i); row->isSelected())
            ids.add (row->presetId);

    return ids;
}

int QVPresetList::getRowPixelHeight (int percent) const
{
    // With a baseHeight of 500, a closed row (8 percent) is 40 pixels high and an open one (48
    // percent) 240.
    return juce::roundToInt ((float)percent * 0.01f * (float)baseHeight);
}

//==============================================================================
void QVPresetList::askToDeletePreset (const juce::String& presetId)
{
    // Drops only the first character, so "UBass" is asked about as "Bass". The answer gets the
    // whole id.
    manager.getPopupController().addPopupMessage (QVPopupType::deletePreset, presetId.substring (1),
                                                  deleteOnYes (presetId), nullptr);
}

std::function<void (int)> QVPresetList::deleteOnYes (const juce::String& presetId)
{
    // The library outlives the pop-ups (the manager owns both), so a Yes given after the list has gone
    // still deletes; the rebuild needs the list.
    return [library = &libraryManager, list = juce::Component::SafePointer<QVPresetList> (this),
            presetId] (int result)
    {
        if (result != QVPopupController::resultYes)
            return;

        library->deletePreset (presetId, false, true);

        if (list != nullptr)
            list->refresh (false);
    };
}

//==============================================================================
juce::var QVPresetList::createDragDescription (const juce::StringArray& presetIds)
{
    juce::StringArray description;

    for (const auto& id : presetIds)
        description.add ("p" + id);

    return description;
}

juce::String QVPresetList::getDragLabel (const juce::String& presetId)
{
    // An id of 31 characters is shown as its last 30; one of 32 becomes 29 characters plus "..",
    // since substring excludes its end index.
    if (presetId.length() >= maxDragLabelLength)
        return presetId.substring (1, maxDragLabelLength - 2) + "..";

    return presetId.substring (1);
}

juce::Image QVPresetList::createDragImage (const juce::StringArray& presetIds) const
{
    const auto r = getRowPixelHeight (PresetItem::closedHeight);
    // Sizes follow the closed row: with r = 40 and a list 400 wide, textX is 48 and the width 400
    // - 48 - 80 = 272. The clamps keep a narrow list from giving a negative width.
    const auto textX = juce::roundToInt (1.2f * (float)r);
    const auto width =
        juce::jmax (0, juce::jmax (0, getWidth() - textX) - juce::roundToInt (2.0f * (float)r));
    const auto height = presetIds.size() * r;

    // At least one pixel each way, because an image may not be empty; a list not laid out yet, or
    // no ids, would give zero.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (dragImageBackground);
    g.setFont (QVFonts::getSemiBoldFont (0.27f * (float)r, 0.1f));
    g.setColour (juce::Colours::white.withAlpha (0.5f));

    for (int i = 0; i < presetIds.size(); ++i)
        g.drawText (getDragLabel (presetIds[i]), textX, i * r, width, r, juce::Justification::centredLeft,
                    false);

    return image;
}

void QVPresetList::endPresetDrag (juce::Point<int> screenPosition)
{
    auto* under = juce::Desktop::getInstance().findComponentAt (screenPosition);
    dropSelectedPresets (under, getScreenBounds().contains (screenPosition));
}

bool QVPresetList::isOnPackTile (const juce::Component* component)
{
    // The tile's own buttons cover most of it, so its children count as the tile.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (c->getComponentID() == "pT")
            return true;

    return false;
}

void QVPresetList::dropSelectedPresets (juce::Component* componentUnderMouse, bool insideList)
{
    // Cleared before the early returns, so that the drag counts as over wherever it ends.
    isDraggingPresets = false;

    const auto packIndex = (int)libraryManager.getBrowsing().getSelectedPackIndex();

    if (componentUnderMouse == nullptr || insideList || !isPackIndexValid (libraryManager, packIndex) ||
        isOnPackTile (componentUnderMouse))
        return;

    bool packChanged = false;

    for (int i = 0; i < getNumRows(); ++i)
    {
        auto* row = getRow (i);

        if (!row->isSelected())
            continue;

        const auto id = row->presetId;

        if (id.startsWith ("I"))
        {
            // An imported preset lives only in its pack: taking it out deletes it.
            manager.getPopupController().addPopupMessage (QVPopupType::deletePreset, row->displayName,
                                                          deleteOnYes (id), nullptr);
        }
        else
        {
            libraryManager.removePresetFromPack (id, (short)packIndex);
            packChanged = true;
        }
    }

    // Saved once after the loop, however many presets left the pack. Imported presets do not count
    // here: each is deleted, if at all, by its own answer.
    if (packChanged)
        libraryManager.saveContent();

    // Called from the mouse-up of the row that started the drag, which the rebuild deletes.
    postRefresh (false);
}

//==============================================================================
void QVPresetList::selectedPackChanged()
{
    refresh (true);
}

void QVPresetList::presetFilterChanged()
{
    refresh (true);
}

void QVPresetList::favoritesChanged()
{
    refresh (true);
}

void QVPresetList::mouseDown (const juce::MouseEvent& e)
{
    // Only presses outside every row: those land on the viewport or on the content below the rows.
    const auto* pressed = e.originalComponent;

    // The viewport listener also hears presses on the row components, and clearing the selection
    // for those would interfere with selecting rows.
    if (pressed != this && pressed != getViewport() && pressed != getViewport()->getViewedComponent())
        return;

    // The second argument deselects all other rows first, so one call on any row clears the whole
    // selection.
    if (auto* first = getRow (0))
        first->setSelected (false, true);
}

bool QVPresetList::keyPressed (const juce::KeyPress& key)
{
    // The trash buttons' shortcut, taken here once for the selected row: a shortcut of every row would
    // go to whichever row registered last.
    if (key == juce::KeyPress::deleteKey)
    {
        if (auto* selected = dynamic_cast<PresetItem*> (getSelectedItem (0)))
            askToDeletePreset (selected->presetId);

        return true;
    }

    return juce::TreeView::keyPressed (key);
}

//==============================================================================
void QVPresetList::RootItem::closeOtherItems (const juce::TreeViewItem* except)
{
    // Closing a row calls its itemOpennessChanged with false, which does not come back here, so
    // there is no recursion.
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* item = getSubItem (i); item != except)
            item->setOpen (false);
}

//==============================================================================
QVPresetList::PresetItem::PresetItem (QVPresetList& owner, const juce::String& id, bool isSelected,
                                      bool wasOpen, bool inFavoritesFolder, bool isShaded)
    : list (owner), libraryManager (owner.libraryManager), presetId (id),
      displayName (QVLibraryManager::getPresetDisplayName (id)), shaded (isShaded)
{
    isLoaded = presetId == libraryManager.getBrowsing().getLoadedPreset();
    isFavorite = inFavoritesFolder || libraryManager.isFavorite (presetId);

    if (isSelected)
    {
        setSelected (true, false);

        if (wasOpen)
        {
            // Full height is set before setOpen, because setOpen calls itemOpennessChanged at
            // once: target and current height are then equal and no animation starts. The row has
            // no parent yet, so no other rows are closed.
            currentHeight = openHeight;
            setOpen (true);
        }
    }
}

QVPresetList::PresetItem::~PresetItem()
{
    // The tree may delete this row's component while the base class goes; it must find the row gone.
    masterReference.clear();
    stopTimer();
}

juce::String QVPresetList::PresetItem::getShownName (const juce::String& name)
{
    if (name.length() >= maxShownNameLength)
        return name.substring (0, maxShownNameLength) + "..";

    return name;
}

void QVPresetList::PresetItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        libraryManager.preloadPreset (presetId);

        if (auto* root = dynamic_cast<RootItem*> (getParentItem()))
            root->closeOtherItems (this);
    }
    else if (onOpennessChanged)
    {
        onOpennessChanged (false);
    }

    targetHeight = isNowOpen ? openHeight : closedHeight;

    if (targetHeight != currentHeight)
        startTimer (20);
}

void QVPresetList::PresetItem::timerCallback()
{
    // From closed to open the height goes 8, 16, 24, 32, 40, 48: five ticks of 20 ms, about a
    // tenth of a second.
    currentHeight += currentHeight < targetHeight ? heightStep : -heightStep;

    list.restoreOpennessState (list.opennessState, false);

    // The test follows the direction of travel, so a step that does not divide the distance evenly
    // would still end the animation.
    const auto done =
        targetHeight == openHeight ? currentHeight >= targetHeight : currentHeight <= targetHeight;

    if (done)
        stopTimer();
}

int QVPresetList::PresetItem::getItemWidth() const
{
    return list.getWidth();
}

int QVPresetList::PresetItem::getItemHeight() const
{
    // Uses the moving height, not the target, so each layout during the animation gives the tree
    // the next step.
    return list.getRowPixelHeight (currentHeight);
}

std::unique_ptr<juce::Component> QVPresetList::PresetItem::createItemComponent()
{
    return std::make_unique<PresetComponent> (*this);
}
