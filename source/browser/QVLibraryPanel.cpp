#include "browser/QVLibraryPanel.h"

#include "core/QVManager.h"
#include "kiln/Percent.h"

using kiln::truncatedPercentOf;

namespace
{
const juce::Colour pageColour (28, 28, 35);

// The left and middle columns: 20 % and 29 % of the page's width.
constexpr float leftColumnPercent = 20.0f;
constexpr float middleColumnPercent = 29.0f;
} // namespace

QVLibraryPanel::QVLibraryPanel (QVManager& m, QVPresetList::TagPicker tagPicker)
    : manager (m), libraryManager (m.getLibraryManager())
{
    setOpaque (true);

    presetList = std::make_unique<QVPresetList> (manager, tagPicker);
    addAndMakeVisible (*presetList);

    savePresetPanel = std::make_unique<QVSavePresetPanel> (manager, presetList.get(), tagPicker);
    savePresetPanel->onClose = [this] { showSavePresetPanel (false); };
    addChildComponent (*savePresetPanel);
}

QVLibraryPanel::~QVLibraryPanel() = default;

void QVLibraryPanel::refresh()
{
    presetList->refresh (false);
    presetList->selectPreset (libraryManager.getLoadedPreset());
}

void QVLibraryPanel::showSavePresetPanel (bool show)
{
    libraryManager.previewPreset ({}, -1);

    if (show)
    {
        savePresetPanel->resetFromLoadedPreset();
        savePresetPanel->setVisible (true);
        savePresetPanel->nameEditor->grabKeyboardFocus();
        savePresetPanel->nameEditor->selectAll();
    }
    else
    {
        savePresetPanel->setVisible (false);
    }

    resized();
}

void QVLibraryPanel::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void QVLibraryPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    auto area = getLocalBounds();
    area.removeFromLeft (truncatedPercentOf (w, leftColumnPercent));
    area.removeFromLeft (truncatedPercentOf (w, middleColumnPercent));

    presetList->baseHeight = area.getHeight();

    if (savePresetPanel->isVisible())
        savePresetPanel->setBounds (area.removeFromTop (truncatedPercentOf (h, 35.0f)));

    const auto margin = truncatedPercentOf (h, 1.0f);
    presetList->getViewport()->setScrollBarThickness (truncatedPercentOf (w, 1.0f));
    presetList->setBounds (area.reduced (0, margin));
}
