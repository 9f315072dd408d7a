// The preset bar of the control bar, the tag selector in its two modes and the info card, each as a
// 1024 x 768 editor shows them.

#include "InstrumentFrame.h"
#include "Scene.h"
#include "browser/QVTagSelectorPanel.h"
#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "editor/QVInfoPanel.h"
#include "editor/QVPresetController.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

namespace
{
using screenshots::InstrumentFrame;
using screenshots::Stage;

const juce::String packName = "Velvet Horizons";
const juce::String longPresetId = "I" + packName + "/Slow Motion Choir Over Distant Hills";

// A pack with one preset of a long name in the library, the preset loaded and marked as a favourite.
void loadFavouritePackPreset (QVManager& manager)
{
    auto& library = manager.getLibraryManager();

    juce::XmlElement preset (QVLibraryManager::presetRootTag);
    manager.saveState (&preset, QVManager::presetMode);
    const auto file = library.getIndex().getPresetFile (longPresetId);
    file->getParentDirectory().createDirectory();
    preset.writeTo (*file);

    juce::XmlElement index (QVLibraryManager::libraryRootTag);
    index.setAttribute ("v", 1);
    index.createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement (longPresetId);
    auto* pack = index.createNewChildElement ("Packs")->createNewChildElement ("Pack");
    pack->setAttribute ("name", packName);
    pack->createNewChildElement ("P")->addTextElement (longPresetId);
    library.getIndex().getLibraryFile().getParentDirectory().createDirectory();
    index.writeTo (library.getIndex().getLibraryFile());

    library.loadContent();
    library.setLoadedPreset (longPresetId);
}

const screenshots::Registration presetBar{
    "preset_bar", 420, 170,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);

        // Two instruments, so each bar has a library page of its own to show open or closed.
        auto& closed = stage->keep<QVProcessor>();
        loadFavouritePackPreset (closed.getManager());
        auto& open = stage->keep<QVProcessor>();
        open.getManager().getLibraryManager().loadContent();
        open.getManager().getLibraryManager().setLoadedPreset (longPresetId);
        open.getManager().getEditorState().setLibraryVisible (true);

        stage->caption ({ 20, 10, 380, 18 }, "A FAVOURITE FROM A PACK, ITS LONG NAME SHORTENED");
        stage->caption ({ 20, 90, 380, 18 }, "THE LIBRARY OPEN FROM THE MENU BUTTON");

        auto& frame = stage->add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), closed, w, h);
        frame.layersBackdrop ({ 20, 32, 336, 33 });
        frame.layersBackdrop ({ 20, 112, 336, 33 });
        frame.add<QVPresetController> ({ 20, 32, 336, 33 }, closed.getManager(), nullptr);
        frame.add<QVPresetController> ({ 20, 112, 336, 33 }, open.getManager(), nullptr);
        return stage;
    }
};

std::unique_ptr<juce::Component> tagSelector (int w, int h, bool singleTag)
{
    auto stage = std::make_unique<Stage> (w, h);
    stage->keep<QVProcessor>(); // the image store
    stage->caption ({ 20, 20, 700, 18 }, singleTag ? "ONE TAG FOR A PRESET BEING SAVED, FUNK PICKED"
                                                   : "UP TO THREE TAGS FOR THE FILTER: JAZZ, HOUSE AND BASS");

    auto& panel = stage->add<QVTagSelectorPanel> ({ 0, 0, w, h });

    if (singleTag)
        panel.showForTag (30, [] (std::uint8_t) {});
    else
        panel.showForTags ({ 42, 38, 128 }, [] (const QVTagSelectorPanel::Tags&) {});

    return stage;
}

const screenshots::Registration tagSelectorFilter{ "tag_selector_filter", 1024, 768,
                                                   [] (int w, int h) { return tagSelector (w, h, false); } };

const screenshots::Registration tagSelectorSlot{ "tag_selector_slot", 1024, 768,
                                                 [] (int w, int h) { return tagSelector (w, h, true); } };

const screenshots::Registration infoCard{
    "info_card", 1024, 768,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        stage->keep<QVProcessor>(); // the image store
        stage->caption ({ 20, 30, 700, 18 }, "THE INFO CARD BELOW THE TOP BAR, THE MOUSE OVER \"VIDEOS\"");

        // A fixed year: the picture must not change with the calendar.
        auto& card = stage->add<QVInfoPanel> ({ 5, 77, 1014, 410 }, 2025);
        card.getLink (1).setState (juce::Button::buttonOver);
        return stage;
    }
};
} // namespace
