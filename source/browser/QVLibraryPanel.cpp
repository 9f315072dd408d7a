#include "browser/QVLibraryPanel.h"

#include "core/QVManager.h"
#include "editor/QVTagSelectorPanel.h"
#include "kiln/Percent.h"

using kiln::truncatedPercentOf;

namespace
{
const juce::Colour pageColour (28, 28, 35);

// The left and middle columns: 20 % and 29 % of the page's width.
constexpr float leftColumnPercent = 20.0f;
constexpr float middleColumnPercent = 29.0f;
} // namespace

QVLibraryPanel::QVLibraryPanel (QVManager& m, QVTagSelectorPanel* tagSelector)
    : manager (m), libraryManager (m.getLibraryManager())
{
    setOpaque (true);

    // Rows and the save panel pick one tag at a time.
    QVPresetList::TagPicker tagPicker;

    if (tagSelector != nullptr)
        tagPicker = [selector = juce::Component::SafePointer<QVTagSelectorPanel> (tagSelector)] (
                        std::uint8_t tag, std::function<void (std::uint8_t)> onPicked)
        {
            if (selector != nullptr)
                selector->showForTag (tag, std::move (onPicked));
        };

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
