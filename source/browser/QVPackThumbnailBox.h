#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/QVLibraryThumbnailBox.h"
#include "browser/QVPackRef.h"
#include "browser/QVPackThumbnail.h"
#include "controls/QVComboBoxLAF.h"

class QVManager;

// The packs of the library as tiles, newest first. A click selects a pack (or, on the selected one, no
// pack); the pack menu exports the pack, compacts or expands its samples, or deletes it.
class QVPackThumbnailBox : public QVLibraryThumbnailBox
{
public:
    enum MenuItem
    {
        exportItem = 1,
        exportFlacItem = 2,
        samplesItem = 5,
        deleteItem = 6
    };

    QVPackThumbnailBox (QVManager& manager, kiln::ViewportDragScroller* dragScroller);
    ~QVPackThumbnailBox() override;

    // Set by the library page: opens the icon chooser of that pack.
    std::function<void (short)> onEditPackIcon;

    void paint (juce::Graphics& g) override;

    void packIconChanged (short packIndex) override;
    void packsUpdated() override;

    // Fills the menu of pack c and opens it at the mouse; the tile at that position is selected first.
    void showPackMenu (int position, short packIndex);
    void fillPackMenu (short packIndex);
    void packMenuItemChosen (int result, const QVPackRef& pack);

    const juce::PopupMenu& getPackMenu() const noexcept { return *packMenu; }
    const juce::File& getLastExportFolder() const noexcept { return lastExportFolder; }

private:
    void exportPack (const QVPackRef& pack, bool flac);
    void askToDelete (const QVPackRef& pack);

    QVManager& manager;
    QVComboBoxLAF menuLookAndFeel;
    std::unique_ptr<juce::PopupMenu> packMenu;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastExportFolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVPackThumbnailBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPackThumbnailBox)
};
