/*
 * Builds one tile for each library pack and runs the pack menu behind the tile's "..." button.
 * Tiles stand in reverse library order, so packsUpdated and packIconChanged both convert with n -
 * 1 - index and must stay in step. A menu choice goes from showPackMenu through packMenuItemChosen
 * to exporting, compacting or deleting. The menu, the file chooser and the delete question answer
 * later, when indices may have shifted, so each carries a QVPackRef and looks the index up again
 * on its answer.
 */
#include "browser/QVPackThumbnailBox.h"

#include "browser/QVFileChooser.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "library/QVPackArchive.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

QVPackThumbnailBox::QVPackThumbnailBox (QVManager& m, kiln::ViewportDragScroller* scroller)
    : QVLibraryThumbnailBox (m.getLibraryManager(), scroller), manager (m),
      packMenu (std::make_unique<juce::PopupMenu>()),
      lastExportFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
{
    menuLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    menuLookAndFeel.tickedTextColour = juce::Colours::white;
    menuLookAndFeel.itemTextColour = juce::Colours::white;
    packMenu->setLookAndFeel (&menuLookAndFeel);

    // Fills the grid at once, so it shows the packs before the library reports a change.
    packsUpdated();
}

QVPackThumbnailBox::~QVPackThumbnailBox()
{
    // The look-and-feel is a member as well, so the menu lets go of it before either is destroyed.
    packMenu->setLookAndFeel (nullptr);
}

void QVPackThumbnailBox::paint (juce::Graphics& g)
{
    QVLibraryThumbnailBox::paint (g);

    if (!tiles.empty())
        return;

    g.setColour (juce::Colour (147, 149, 170));
    g.setFont (QVFonts::getSemiBoldFont (percentOf ((float)getWidth(), 4.0f), 0.1f));
    g.drawText ("Create or import library packs", getLocalBounds(), juce::Justification::centred, true);
}

void QVPackThumbnailBox::packIconChanged (short packIndex)
{
    const auto n = libraryManager.getNumPacks();

    // With 5 packs, pack 1 sits at tile 5 - 1 - 1 = 3. The last test covers a library that has
    // grown before the tiles were rebuilt.
    if (packIndex < 0 || packIndex >= n || (size_t)(n - 1 - packIndex) >= tiles.size())
        return;

    // Swapping the picture source keeps the tile, its handlers and its toggle state.
    tiles[(size_t)(n - 1 - packIndex)]->setImageSource (
        QVPackThumbnail::makeIconSource (libraryManager, packIndex));
}

void QVPackThumbnailBox::packsUpdated()
{
    // The handlers below hold positions and pack indices by value, so tiles are remade rather than
    // reused when the packs change.
    tiles.clear();

    const auto n = libraryManager.getNumPacks();

    for (int i = 0; i < n; ++i)
    {
        // The last pack comes first: of 5 packs, tile 0 gets pack 4 and tile 4 gets pack 0.
        const auto c = (short)(n - 1 - i);
        auto tile =
            std::make_unique<QVPackThumbnail> (dragScroller, &shadowImage, libraryManager, (unsigned short)c);
        auto* t = tile.get();

        t->onClick = [this, t, i, c]
        {
            // The toggle state is read after the click: on selects this pack, off means the
            // selected tile was clicked again, and -1 then stands for no pack.
            if (t->getToggleState())
            {
                libraryManager.setSelectedPackIndex (c);
                setSelectedIndex (false, (short)i);
            }
            else
            {
                libraryManager.setSelectedPackIndex (-1);
            }
        };

        // Carries the library's selection over to the new tiles. A notification here would run
        // onClick and write the selection back.
        t->setToggleState (c == libraryManager.getBrowsing().getSelectedPackIndex(),
                           juce::dontSendNotification);
        t->editButton.onClick = [this, c]
        {
            if (onEditPackIcon)
                onEditPackIcon (c);
        };
        t->menuButton.onClick = [this, i, c] { showPackMenu (i, c); };

        addAndMakeVisible (*t);
        tiles.push_back (std::move (tile));
    }

    // When called from the constructor the grid has no size yet, so the layout is left to a later
    // resized.
    if (!getLocalBounds().isEmpty())
        resized();

    repaint();
}

void QVPackThumbnailBox::fillPackMenu (short packIndex)
{
    // One menu object serves all tiles, so the items of the previous pack go first. For an unknown
    // index the menu stays empty.
    packMenu->clear();

    const auto* pack = libraryManager.getPack (packIndex);

    if (pack == nullptr)
        return;

    // A pack without presets gets no export items.
    if (!pack->presets.empty())
    {
        packMenu->addItem (exportItem, "Export");
        packMenu->addItem (exportFlacItem, "Export (FLAC)");
    }

    // The label names the change, not the present state: a pack on archived samples offers to
    // expand them.
    packMenu->addItem (samplesItem, libraryManager.isPackUsingArchivedSamples (packIndex)
                                        ? "Expand samples"
                                        : "Compact samples");
    packMenu->addItem (deleteItem, "Delete");
}

void QVPackThumbnailBox::showPackMenu (int position, short packIndex)
{
    if (position < 0 || (size_t)position >= tiles.size())
        return;

    // A tile that is already on must not be clicked, as that would switch the selection off.
    auto& tile = *tiles[(size_t)position];

    // The click is posted, so the menu opens on the pack before the page follows the selection.
    if (!tile.getToggleState())
        tile.triggerClick();

    fillPackMenu (packIndex);

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const auto options =
        juce::PopupMenu::Options()
            .withParentComponent (getTopLevelComponent())
            .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
            .withMinimumWidth ((int)(0.8f * (float)tile.getWidth()))
            .withMaximumNumColumns (1);

    // The call returns before a choice is made. By then the grid may be gone or the pack moved,
    // hence the weak reference and the QVPackRef instead of packIndex.
    packMenu->showMenuAsync (options,
                             [weak = juce::WeakReference<QVPackThumbnailBox> (this),
                              pack = QVPackRef::of (libraryManager, packIndex)] (int result)
                             {
                                 if (weak != nullptr)
                                     weak->packMenuItemChosen (result, pack);
                             });
}

void QVPackThumbnailBox::packMenuItemChosen (int result, const QVPackRef& pack)
{
    // A negative index means the pack has left the library, and the choice is dropped.
    const auto index = pack.find (libraryManager);

    if (index < 0)
        return;

    switch (result)
    {
        case exportItem:
        case exportFlacItem:
            exportPack (pack, result == exportFlacItem);
            break;

        case samplesItem:
            libraryManager.setPackUsingArchivedSamples (index,
                                                        !libraryManager.isPackUsingArchivedSamples (index));
            break;

        case deleteItem:
            askToDelete (pack);
            break;

        // A menu closed without a choice gives 0, which ends here.
        default:
            break;
    }
}

void QVPackThumbnailBox::exportPack (const QVPackRef& pack, bool flac)
{
    // The suggestion is only a file name, whatever the pack's name holds.
    const auto suggested = juce::File::createLegalFileName (pack.name) + QVPackArchive::extension;
    QVFileChooser::Request request;
    request.title = "Export pack " + pack.name + "..";
    request.initialLocation = lastExportFolder.getChildFile (suggested);
    request.patterns = juce::String ("*") + QVPackArchive::extension;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;

    QVFileChooser::launch (
        fileChooser, request,
        [weak = juce::WeakReference<QVPackThumbnailBox> (this), pack, flac] (const juce::File& file)
        {
            // An empty file means the chooser was cancelled; the remembered folder then stays as
            // it was.
            if (weak == nullptr || file == juce::File())
                return;

            const auto index = pack.find (weak->libraryManager);

            if (index < 0)
                return;

            // The next export, of whichever pack, starts in this folder.
            weak->lastExportFolder = file.getParentDirectory();
            weak->libraryManager.exportPack (index, file, nullptr, flac);
        });
}

void QVPackThumbnailBox::askToDelete (const QVPackRef& pack)
{
    // The answer may come after other packs came or went; Yes deletes presets and samples, so it must
    // reach the pack it was asked about, or none. The library outlives the grid and the question.
    auto& library = libraryManager;

    manager.getPopupController().addPopupMessage (
        QVPopupType::deletePack, pack.name,
        [&library, pack] (int result)
        {
            // Yes and No both remove the pack and differ in the flag passed on; other results
            // leave it in place.
            if (result != QVPopupController::resultYes && result != QVPopupController::resultNo)
                return;

            if (const auto index = pack.find (library); index >= 0)
                library.removePack (index, result == QVPopupController::resultYes);
        },
        nullptr);
}
