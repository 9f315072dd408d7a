#pragma once

#include <memory>

#include "browser/QVPresetList.h"
#include "browser/QVSavePresetPanel.h"
#include "editor/QVPresetBrowser.h"

class QVManager;
class QVTagSelectorPanel;

// The sound-library page of the editor. Its right column holds the preset list and, over its top, the
// save panel; the left and middle columns (search, filter, navigator, categories and packs) join it as
// they are built. It keeps no library data of its own.
class QVLibraryPanel : public juce::Component, public QVPresetBrowser
{
public:
    // The editor's tag picker (not owned, may be null) serves the rows and the save panel.
    QVLibraryPanel (QVManager& manager, QVTagSelectorPanel* tagSelector);
    ~QVLibraryPanel() override;

    // Each time the page is shown: the list rebuilt, with the loaded preset selected.
    void refresh();

    // The preset bar's calls. Opening the save panel fills it from the loaded preset; any preset
    // preview stops either way.
    void loadAdjacentPreset (std::int8_t step) override;
    void showSavePresetPanel (bool show) override;
    juce::Button* getSavePresetCloseButton() override;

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
