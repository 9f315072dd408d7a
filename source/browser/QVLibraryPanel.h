#pragma once

#include <array>
#include <functional>
#include <memory>

#include "browser/QVFilterBox.h"
#include "browser/QVPackBox.h"
#include "browser/QVPackThumbnailBox.h"
#include "browser/QVPresetBrowser.h"
#include "browser/QVPresetCategoryBox.h"
#include "browser/QVPresetList.h"
#include "browser/QVSavePresetPanel.h"
#include "browser/QVSearchBox.h"
#include "controls/QVPage.h"
#include "controls/QVScrollBarLAF.h"
#include "controls/QVTextButton.h"
#include "kiln/ViewportDragScroller.h"

class QVManager;
class QVTagSelectorPanel;

// The sound-library page of the editor. The left column holds the search and genre boxes, the navigator
// (Sounds, User, Favorites, Import Pack, Create Pack) and "Browse More Packs"; the middle column the
// categories and the packs, folded in a concertina; the right column the preset list under the pack box
// and the save panel. It turns navigator clicks into library calls, runs the page's file choosers and
// follows the library; it keeps no library data of its own.
class QVLibraryPanel : public QVPage,
                       public juce::ComponentListener,
                       public QVLibraryManager::Listener,
                       public QVPresetBrowser
{
public:
    //==============================================================================
    // A row of the navigator: a folder (Sounds, User, Favorites) or a command (Import Pack, Create Pack).
    class BrowserItem : public juce::TreeViewItem
    {
    public:
        enum Index : short
        {
            sounds = 0,
            user = 1,
            favorites = 2,
            importPack = 3,
            createPack = 4,
            root = 16
        };

        BrowserItem (QVLibraryPanel& owner, short index, const juce::String& label, juce::Drawable* onImage,
                     juce::Drawable* offImage);

        // The clickable face of a command row; the tree never selects those rows.
        class BrowserButton : public juce::Button
        {
        public:
            explicit BrowserButton (BrowserItem& item);
            void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

            BrowserItem& item;
        };

        bool mightContainSubItems() override { return false; }
        int getItemHeight() const override;
        bool canBeSelected() const override { return index <= favorites; }
        std::unique_ptr<juce::Component> createItemComponent() override;
        void paintItem (juce::Graphics& g, int width, int height) override;
        void itemDoubleClicked (const juce::MouseEvent&) override {}
        void itemSelectionChanged (bool isNowSelected) override;

        // The command a click on the row's button runs.
        void runCommand();

        QVLibraryPanel& owner;
        const short index;
        const juce::String label;
        juce::Drawable* const onImage;
        juce::Drawable* const offImage;
        bool pressed = false;
    };

    //==============================================================================
    // The CATEGORIES and PACKS headers of the concertina, naming the category filter or the selected pack.
    class NavigatorHeader : public juce::Button
    {
    public:
        NavigatorHeader (QVLibraryManager& libraryManager, int index);

        // The title as shown: "CATEGORIES" or "PACKS", with ": " and what is chosen, if anything.
        juce::String getTitle() const;

        // Whether a category or a pack is named, which lights the face.
        bool showsSelection() const;

        // A pack name as the header shows it: from 20 characters on, the first 18 and "..".
        static juce::String shortenPackName (const juce::String& name);

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        QVLibraryManager& libraryManager;
        const int index;
    };

    //==============================================================================
    // The scrolling view around a tile grid. Touch drags scroll it through its drag scroller, which the
    // grid also uses; a press below the pack tiles clears the selected pack.
    class LibraryThumbnailViewport : public juce::Viewport
    {
    public:
        LibraryThumbnailViewport();
        ~LibraryThumbnailViewport() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void paintOverChildren (juce::Graphics& g) override;

        kiln::ViewportDragScroller dragScroller;
    };

    //==============================================================================
    // The editor's tag picker (not owned, may be null) serves the filter box, the rows and the save panel.
    QVLibraryPanel (QVManager& manager, QVTagSelectorPanel* tagSelector);
    ~QVLibraryPanel() override;

    // Each time the page is shown: the folder row, the list with the loaded preset selected, the tiles.
    void refresh() override;
    // Leaving the page ends any pack edit.
    void hidden() override { endPackEdit(); }

    // The preset bar's calls. Opening the save panel ends any pack edit and fills it from the loaded
    // preset; any preset preview stops either way.
    void loadAdjacentPreset (std::int8_t step) override;
    void showSavePresetPanel (bool show) override;
    juce::Button* getSavePresetCloseButton() override;

    // The navigator's commands: the pack-import chooser, and a new pack in the pack box.
    void importPack();
    void createPack();

    // The pack tiles' edit button: the icon chooser of that pack.
    void chooseIcon (short packIndex);

    // Leaves any pack edit; the pack box stays only while a pack is selected.
    void endPackEdit();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void browserFolderChanged() override;
    void selectedPackChanged() override;
    void presetFilterChanged() override;
    void packsUpdated() override;

    QVPresetList& getPresetList() noexcept { return *presetList; }
    QVSavePresetPanel& getSavePresetPanel() noexcept { return *savePresetPanel; }
    BrowserItem& getBrowserItem (int index) const { return *items[(size_t)index]; }
    int getTileRowHeight() const noexcept { return tileRowHeight; }

    // What "Browse More Packs" opens and how: the system's web browser unless replaced. An empty address
    // opens nothing.
    juce::URL morePacksPage;
    std::function<void (const juce::URL&)> openPage = [] (const juce::URL& page)
    { page.launchInDefaultBrowser(); };

    QVManager& manager;
    QVLibraryManager& libraryManager;
    QVTagSelectorPanel* const tagSelector;

    // Declared before what refers to them, so that each outlives its users.
    BrowserItem rootItem;
    std::array<BrowserItem*, 5> items{};
    NavigatorHeader categoriesHeader;
    NavigatorHeader packsHeader;
    QVScrollBarLAF scrollBarLookAndFeel;

    std::unique_ptr<QVSearchBox> searchBox;
    std::unique_ptr<QVFilterBox> filterBox;
    std::unique_ptr<juce::TreeView> navigator;
    std::unique_ptr<QVTextButton> morePacksButton;
    std::unique_ptr<QVPresetCategoryBox> categoryGrid;
    std::unique_ptr<LibraryThumbnailViewport> categoriesViewport;
    std::unique_ptr<QVPackThumbnailBox> packTiles;
    std::unique_ptr<LibraryThumbnailViewport> packsViewport;
    std::unique_ptr<juce::ConcertinaPanel> concertina;
    std::unique_ptr<QVPresetList> presetList;
    std::unique_ptr<QVPackBox> packBox;
    std::unique_ptr<QVSavePresetPanel> savePresetPanel;

    const juce::File& getLastImportFolder() const noexcept { return lastImportFolder; }
    const juce::File& getLastIconFolder() const noexcept { return lastIconFolder; }

private:
    void setUpViewport (LibraryThumbnailViewport& viewport, juce::Component& content);

    int tileRowHeight = 0;
    bool firstRefresh = true;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastIconFolder;
    juce::File lastImportFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLibraryPanel)
};
