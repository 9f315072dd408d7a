/*
 * Builds the library page, lays it out in three columns and connects its controls to the library
 * manager. The constructor creates the children and registers as a listener last; from then on
 * library changes arrive in the callbacks near the end, which update rows, headers and the pack
 * box. Visibility of the save panel and the pack box is the state that decides the right column,
 * so code that changes it calls resized() to lay the column out again. File choosers return later
 * through callbacks that first check that the page still exists.
 */
#include "controls/QVCursors.h"
#include "browser/QVLibraryPanel.h"

#include "browser/QVFileChooser.h"
#include "browser/QVPackRef.h"
#include "browser/QVTagSelectorPanel.h"
#include "core/QVManager.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "library/QVPackArchive.h"
#include "resources/QVImages.h"
#include "resources/QVWebPages.h"

using kiln::truncatedPercentOf;

namespace
{
const juce::Colour pageColour (28, 28, 35);
// The navigator's background and the strip that paint() draws behind the left column share this
// colour, so the column looks like one surface.
const juce::Colour columnColour (37, 37, 47);
const juce::Colour selectedRowColour (29, 29, 38);
const juce::Colour accentColour (67, 65, 83);

// The right column has no figure of its own: it takes what these two leave, about 51 percent of
// the width.
constexpr float leftColumnPercent = 20.0f;
constexpr float middleColumnPercent = 29.0f;
} // namespace

QVLibraryPanel::QVLibraryPanel (QVManager& m, QVTagSelectorPanel* selector)
    : morePacksPage (juce::String (QVWebPages::morePacks)), manager (m),
      libraryManager (m.getLibraryManager()), tagSelector (selector),
      rootItem (*this, BrowserItem::root, {}, nullptr, nullptr), categoriesHeader (libraryManager, 0),
      packsHeader (libraryManager, 1),
      lastIconFolder (juce::File::getSpecialLocation (juce::File::userPicturesDirectory)),
      lastImportFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
{
    // paint() fills the whole page with an opaque colour, which this promise depends on.
    setOpaque (true);

    // A thin bar along the right edge of the scrolling views.
    scrollBarLookAndFeel.barWidth = 35.0f;
    scrollBarLookAndFeel.barOffset = 65.0f;

    searchBox = std::make_unique<QVSearchBox> (manager);
    addAndMakeVisible (*searchBox);

    filterBox = std::make_unique<QVFilterBox> (manager, tagSelector);
    // An explicit order of 1 puts the filter box ahead of siblings that have none when focus moves
    // by keyboard.
    filterBox->setExplicitFocusOrder (1);
    addAndMakeVisible (*filterBox);

    navigator = std::make_unique<juce::TreeView>();
    navigator->setRootItemVisible (false);
    navigator->setDefaultOpenness (true);
    navigator->setIndentSize (0);
    navigator->setColour (juce::TreeView::backgroundColourId, columnColour);
    navigator->setColour (juce::TreeView::selectedItemBackgroundColourId, selectedRowColour);
    navigator->getViewport()->setScrollBarsShown (true, false);

    struct Row
    {
        const char* label;
        const char* off;
        const char* on;
    };
    // The order must match BrowserItem::Index, because a row's position here becomes its index.
    // The first three are folders, which refresh() and browserFolderChanged() look up by folder
    // number; the last two are commands.
    static constexpr std::array<Row, 5> rows{
        { { "Sounds", "sounds_off", "sounds_on" },
          { "User", "user_off", "user_on" },
          { "Favorites", "fav_off", "fav_on" },
          { "Import Pack", "import_expansion_off", "import_expansion_on" },
          { "Create Pack", "create_expansion_off", "create_expansion_on" } }
    };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The table lists the off image first, but the constructor takes the on image first.
        auto* item = new BrowserItem (*this, (short)i, rows[i].label, QVImages::getDrawable (rows[i].on),
                                      QVImages::getDrawable (rows[i].off));
        items[i] = item;
        // The root item takes ownership of the row, so the items array holds plain pointers that
        // must not be deleted.
        rootItem.addSubItem (item);
    }

    // The tree doesn't own its root, which is a member of this page; the destructor detaches it
    // before the tree goes.
    navigator->setRootItem (&rootItem);
    addAndMakeVisible (*navigator);

    morePacksButton = std::make_unique<QVTextButton> (columnColour);
    morePacksButton->setButtonText ("Browse More Packs");
    morePacksButton->bodyColour = accentColour;
    morePacksButton->bodyOnColour = selectedRowColour;
    morePacksButton->textColour = juce::Colours::white;
    morePacksButton->fontHeight = 31.0f;
    morePacksButton->showImage = true;
    morePacksButton->onImage = QVImages::getDrawable ("keyboard");
    morePacksButton->offImage = morePacksButton->onImage;
    morePacksButton->imageX = 69.4f;
    morePacksButton->imageInset = -39.1f;
    morePacksButton->imageY = -18.9f;
    morePacksButton->onClick = [this]
    {
        if (!morePacksPage.isEmpty() && openPage)
            openPage (morePacksPage);
    };
    addAndMakeVisible (*morePacksButton);

    // The viewport is made before its grid because the grid's constructor needs the address of the
    // viewport's drag scroller. The packs below follow the same order.
    categoriesViewport = std::make_unique<LibraryThumbnailViewport>();
    categoryGrid = std::make_unique<QVPresetCategoryBox> (libraryManager, &categoriesViewport->dragScroller);
    setUpViewport (*categoriesViewport, *categoryGrid);

    packsViewport = std::make_unique<LibraryThumbnailViewport>();
    packTiles = std::make_unique<QVPackThumbnailBox> (manager, &packsViewport->dragScroller);
    packTiles->onEditPackIcon = [this] (short packIndex) { chooseIcon (packIndex); };
    setUpViewport (*packsViewport, *packTiles);
    // Lets componentMovedOrResized() follow size changes that the concertina makes without a
    // resize of the page.
    packsViewport->addComponentListener (this);

    // The concertina is told not to own the panels or their headers (the false arguments): the
    // viewports belong to this page's pointers and the headers are members.
    concertina = std::make_unique<juce::ConcertinaPanel>();
    concertina->addPanel (0, categoriesViewport.get(), false);
    concertina->setCustomPanelHeader (categoriesViewport.get(), &categoriesHeader, false);
    concertina->addPanel (1, packsViewport.get(), false);
    concertina->setCustomPanelHeader (packsViewport.get(), &packsHeader, false);
    addAndMakeVisible (*concertina);

    // Rows and the save panel pick one tag at a time.
    QVPresetList::TagPicker tagPicker;

    // Without a tag selector the picker stays an empty function, and that is what the list and the
    // save panel receive.
    if (tagSelector != nullptr)
        tagPicker = [picker = juce::Component::SafePointer<QVTagSelectorPanel> (tagSelector)] (
                        std::uint8_t tag, std::function<void (std::uint8_t)> onPicked)
        {
            // If the selector has been deleted meanwhile, the request is dropped and onPicked is
            // not called.
            if (picker != nullptr)
                picker->showForTag (tag, std::move (onPicked));
        };

    presetList = std::make_unique<QVPresetList> (manager, tagPicker);
    presetList->getViewport()->getVerticalScrollBar().setLookAndFeel (&scrollBarLookAndFeel);
    addAndMakeVisible (*presetList);

    packBox = std::make_unique<QVPackBox> (manager);
    // Added after the preset list, so it lies in front of it. resized() relies on this when an
    // open edit covers the whole column.
    addChildComponent (*packBox);
    packBox->setVisible (libraryManager.getBrowsing().getSelectedPackIndex() >= 0);

    // The save panel is given a pointer to the preset list, so the list is created before it and
    // destroyed after it.
    savePresetPanel = std::make_unique<QVSavePresetPanel> (manager, presetList.get(), tagPicker);
    savePresetPanel->onClose = [this] { showSavePresetPanel (false); };
    addChildComponent (*savePresetPanel);

    // Registered last, because the callbacks use the pack box, the grids and the headers without
    // checking that they exist.
    libraryManager.addListener (this);
}

QVLibraryPanel::~QVLibraryPanel()
{
    // Listening stops first, so that no callback can reach a child that is already gone.
    libraryManager.removeListener (this);
    packsViewport->removeComponentListener (this);

    // The scroll bars go before their look.
    presetList->getViewport()->getVerticalScrollBar().setLookAndFeel (nullptr);
    categoriesViewport->getVerticalScrollBar().setLookAndFeel (nullptr);
    packsViewport->getVerticalScrollBar().setLookAndFeel (nullptr);

    // From here on users go before what they use: the save panel before the list it points to, the
    // concertina before its viewports, and each viewport before the grid it shows.
    savePresetPanel.reset();
    packBox.reset();
    presetList.reset();
    concertina.reset();
    packsViewport.reset();
    packTiles.reset();
    categoriesViewport.reset();
    categoryGrid.reset();
    morePacksButton.reset();
    navigator->setRootItem (nullptr);
    navigator.reset();
    filterBox.reset();
    searchBox.reset();
}

void QVLibraryPanel::setUpViewport (LibraryThumbnailViewport& viewport, juce::Component& content)
{
    // With false the viewport doesn't delete its content, which stays owned by the page's own
    // pointer.
    viewport.setViewedComponent (&content, false);
    viewport.getVerticalScrollBar().setMouseCursor (QVCursors::draggingHand());
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollBarLookAndFeel);
    viewport.setScrollBarsShown (true, false);
}

//==============================================================================
void QVLibraryPanel::refresh()
{
    // A negative folder becomes a very large number in the cast, so the single test below rejects
    // values under 0 as well as those from 3 up.
    const auto folder = (size_t)libraryManager.getBrowsing().getBrowserFolder();

    if (folder < 3)
        items[folder]->setSelected (true, false, juce::sendNotification);

    // Runs once, so that later visits keep the heights the user has given the concertina. The
    // packs panel starts one tile row high; tileRowHeight is set by resized() and is 0 before
    // that.
    if (firstRefresh)
    {
        concertina->setPanelSize (packsViewport.get(), tileRowHeight, false);
        firstRefresh = false;
    }

    // The list is brought up to date before the selection, so that the loaded preset is looked up
    // among the current rows.
    presetList->refresh (false);
    presetList->selectPreset (libraryManager.getBrowsing().getLoadedPreset());

    packTiles->packsUpdated();

    // Category 0 stands for no filter here, and -1 clears the chosen tile. With another category
    // the grid's selection is left as it is.
    if (libraryManager.getBrowsing().getPresetFilterCategory() == 0)
        categoryGrid->setSelectedIndex (false, -1);
}

void QVLibraryPanel::loadAdjacentPreset (std::int8_t step)
{
    presetList->loadAdjacentPreset (step);
}

juce::Button* QVLibraryPanel::getSavePresetCloseButton()
{
    return savePresetPanel->closeButton.get();
}

void QVLibraryPanel::showSavePresetPanel (bool show)
{
    libraryManager.previewPreset ({}, -1);

    if (show)
    {
        // Ending the edit before the panel appears keeps a half-made pack from staying open behind
        // it.
        endPackEdit();
        savePresetPanel->resetFromLoadedPreset();
        // Must come before the focus call: a hidden component can't take the keyboard focus.
        savePresetPanel->setVisible (true);
        savePresetPanel->nameEditor->grabKeyboardFocus();
        savePresetPanel->nameEditor->selectAll();
    }
    else
    {
        savePresetPanel->setVisible (false);
    }

    // Showing or hiding the panel changes where the preset list starts, and only resized() moves
    // it.
    resized();
}

void QVLibraryPanel::endPackEdit()
{
    // Closing the edit doesn't lay the page out; showSavePresetPanel() does so afterwards through
    // resized().
    packBox->show (false, false);

    // A new pack that was being made leaves no empty box behind.
    packBox->setVisible (libraryManager.getBrowsing().getSelectedPackIndex() >= 0);
}

void QVLibraryPanel::importPack()
{
    QVFileChooser::Request request;
    request.title = "Import pack..";
    request.initialLocation = lastImportFolder;
    request.patterns = juce::String ("*") + QVPackArchive::extension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The choice arrives in the callback, possibly after the page was deleted, hence the
    // SafePointer. A file that doesn't exist changes nothing, not even the remembered folder.
    QVFileChooser::launch (
        fileChooser, request,
        [page = juce::Component::SafePointer<QVLibraryPanel> (this)] (const juce::File& file)
        {
            if (page == nullptr || !file.existsAsFile())
                return;

            // Stored before the import starts, so the next chooser opens here even if the import
            // fails.
            page->lastImportFolder = file.getParentDirectory();
            page->libraryManager.importPack (juce::URL (file), {}, {});
        });
}

void QVLibraryPanel::chooseIcon (short packIndex)
{
    // The pack is found again when the chooser returns: an import or a removal meanwhile moves indices.
    const auto pack = QVPackRef::of (libraryManager, packIndex);

    // An index that names no pack opens no chooser.
    if (pack.pack == nullptr)
        return;

    QVFileChooser::Request request;
    request.title = "Load icon for pack [" + pack.name + "]..";
    request.initialLocation = lastIconFolder;
    request.patterns = "*.jpg;*.jpeg;*.gif;*.png";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    QVFileChooser::launch (
        fileChooser, request,
        [page = juce::Component::SafePointer<QVLibraryPanel> (this), pack] (const juce::File& file)
        {
            if (page == nullptr || !file.existsAsFile())
                return;

            // The index is looked up afresh. If the chooser was opened for pack 5 and pack 2 has
            // since been removed, the icon must go to index 4.
            const auto index = pack.find (page->libraryManager);

            // The pack itself is gone: the picture is dropped and the last icon folder stays
            // unchanged.
            if (index < 0)
                return;

            page->libraryManager.setPackIconImage (index, file, {});
            page->lastIconFolder = file.getParentDirectory();
        });
}

void QVLibraryPanel::createPack()
{
    // The selection is cleared first because selectedPackChanged() closes and hides the pack box.
    // If that ran after the calls below, it would shut the new pack's form.
    packTiles->setSelectedIndex (true, -1);
    packBox->show (true, true);
    packBox->setVisible (true);
    resized();
}

//==============================================================================
void QVLibraryPanel::browserFolderChanged()
{
    const auto folder = (size_t)libraryManager.getBrowsing().getBrowserFolder();

    // No notification is sent: the change comes from the library, so the row's
    // itemSelectionChanged() must not run for it.
    if (folder < 3)
        items[folder]->setSelected (true, true, juce::dontSendNotification);
}

void QVLibraryPanel::selectedPackChanged()
{
    const auto selected = libraryManager.getBrowsing().getSelectedPackIndex() >= 0;
    // Choosing another pack, or none, also ends an edit in progress, before the layout below asks
    // whether the box is editing.
    packBox->show (false, false);
    packBox->setVisible (selected);
    resized();

    if (selected)
        packBox->repaint();

    // The header names the selected pack.
    packsHeader.repaint();
}

void QVLibraryPanel::presetFilterChanged()
{
    categoriesHeader.repaint();
}

void QVLibraryPanel::packsUpdated()
{
    // The height of the tile grid depends on the number of packs, which may have changed.
    resized();

    // A saved edit may have renamed the selected pack.
    packsHeader.repaint();
}

//==============================================================================
void QVLibraryPanel::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
    g.setColour (columnColour);
    // Runs the full height at the navigator's width, so the gaps around the boxes and the button
    // get the column's colour too.
    g.fillRect (navigator->getX(), 0, navigator->getWidth(), getHeight());
}

void QVLibraryPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    auto area = getLocalBounds();

    // Left column.
    auto left = area.removeFromLeft (truncatedPercentOf (w, leftColumnPercent));
    const auto buttonHeight = truncatedPercentOf (h, 7.6f);
    // Placed up from the column's bottom edge, which the removeFromTop() calls below don't move.
    // On a page 1000 high, search takes about 78, the filter 250, the gap 40 and this button 76,
    // leaving the navigator about 556.
    morePacksButton->setBounds (left.getX(), left.getBottom() - truncatedPercentOf (h, 0.5f) - buttonHeight,
                                left.getWidth(), buttonHeight);
    searchBox->setBounds (left.removeFromTop (truncatedPercentOf (h, 7.8f)));
    filterBox->setBounds (left.removeFromTop (truncatedPercentOf (h, 25.0f)));
    left.removeFromTop (truncatedPercentOf (h, 4.0f));
    // The jmin keeps the navigator's height from going below zero on a very low page.
    navigator->setBounds (left.withTrimmedBottom (juce::jmin (buttonHeight, left.getHeight())));

    // The rows are a share of the page's height.
    rootItem.treeHasChanged();

    // Middle column.
    const auto middle = area.removeFromLeft (truncatedPercentOf (w, middleColumnPercent));
    const auto headerHeight = truncatedPercentOf (h, 3.5f);
    concertina->setPanelHeaderSize (categoriesViewport.get(), headerHeight);
    concertina->setPanelHeaderSize (packsViewport.get(), headerHeight);
    concertina->setBounds (middle);

    const auto middleWidth = middle.getWidth();
    const auto scrollBarThickness = truncatedPercentOf ((float)middleWidth, 4.0f);
    categoriesViewport->setScrollBarThickness (scrollBarThickness);
    packsViewport->setScrollBarThickness (scrollBarThickness);

    // Kept in a member because refresh() uses it for the first height of the packs panel.
    tileRowHeight = truncatedPercentOf (h, 31.0f);
    // Always seven rows, whatever the library holds; at 310 a row that is 2170, so the grid
    // scrolls.
    categoryGrid->setSize (middleWidth, 7 * tileRowHeight);

    // Two packs share a row and an odd one gets its own: 5 packs give (5 + 1) / 2 = 3 rows, and 6
    // packs also give 3.
    if (const auto n = libraryManager.getNumPacks(); n > 0)
        packTiles->setSize (middleWidth, juce::jmax (1, (n + 1) / 2) * tileRowHeight);
    else
        packTiles->setSize (packsViewport->getWidth(), packsViewport->getHeight());

    // Right column.
    auto right = area;
    // Both heights are those of the whole column, so they are set before the save panel takes its
    // part off "right" below.
    packBox->expandedHeight = right.getHeight();
    presetList->baseHeight = right.getHeight();

    const auto packRowHeight = truncatedPercentOf (h, 25.0f);

    // The save panel wins over the pack box and cuts its height out of "right". The pack box only
    // covers part of it, or all of it while editing, so the list has to make room for the box
    // separately below.
    if (savePresetPanel->isVisible())
        savePresetPanel->setBounds (right.removeFromTop (truncatedPercentOf (h, 35.0f)));
    else if (packBox->isVisible())
        packBox->setBounds (packBox->isEditing() ? right : right.withHeight (juce::jmax (0, packRowHeight)));

    // At height 1000 the margin is 10 and the pack row 250, so under a pack box the list starts at
    // 260 and is 730 high. Under the save panel, 350 high, it starts at 360 and is 630 high.
    const auto margin = truncatedPercentOf (h, 1.0f);
    auto listArea = right.reduced (0, margin);

    // Below the pack box, which shows the selected pack over the list's top.
    if (!savePresetPanel->isVisible() && packBox->isVisible())
        listArea.removeFromTop (juce::jmin (packRowHeight, listArea.getHeight()));

    presetList->getViewport()->setScrollBarThickness (truncatedPercentOf (w, 1.0f));
    presetList->setBounds (listArea);
}

// Dragging a concertina header resizes the packs view without resized() running, so the empty grid
// has to be fitted here as well.
void QVLibraryPanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // With no packs the tiles fill the view, so that their message stays centred.
    if (&component == packsViewport.get() && wasResized && libraryManager.getNumPacks() == 0)
        packTiles->setSize (packsViewport->getWidth(), packsViewport->getHeight());
}
