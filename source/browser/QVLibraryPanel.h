#pragma once

#include <memory>

#include "browser/QVPresetList.h"
#include "browser/QVSavePresetPanel.h"

class QVManager;

// The sound-library page of the editor. Its right column holds the preset list and, over its top, the
// save panel; the left and middle columns (search, filter, navigator, categories and packs) join it as
// they are built. It keeps no library data of its own.
class QVLibraryPanel : public juce::Component
{
public:
    QVLibraryPanel (QVManager& manager, QVPresetList::TagPicker tagPicker);
    ~QVLibraryPanel() override;

    // Each time the page is shown: the list rebuilt, with the loaded preset selected.
    void refresh();

    // Opens the save panel on the loaded preset, or closes it. Any preset preview stops.
    void showSavePresetPanel (bool show);

    void paint (juce::Graphics& g) override;
    void resized() override;

    QVPresetList& getPresetList() noexcept { return *presetList; }
    QVSavePresetPanel& getSavePresetPanel() noexcept { return *savePresetPanel; }

    QVManager& manager;
    QVLibraryManager& libraryManager;

private:
    std::unique_ptr<QVPresetList> presetList;
    std::unique_ptr<QVSavePresetPanel> savePresetPanel;

    JUCE_DECLARE_NON_COPYABLE (QVLibraryPanel)
};
