// The library page's right column at the editor's first size (1024 x 768): the preset list with an open
// row, the loaded preset, a favourite and two selected rows; the save panel over the list; and the
// pictures that follow the mouse while presets or a layer's group are dragged.

#include "Scene.h"
#include "browser/QVGroupButton.h"
#include "browser/QVPresetComponent.h"
#include "browser/QVPresetList.h"
#include "browser/QVSavePresetPanel.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryIndex.h"

namespace
{
using screenshots::Stage;

// The right column of the library page in a 1024 x 768 editor.
constexpr int columnWidth = 524;
constexpr int columnHeight = 768;
constexpr int scrollBarThickness = 10;

void writeGroup (QVGroupManager& groups, const juce::String& name)
{
    juce::XmlElement root (QVGroupManager::groupRootTag);
    root.setAttribute ("gv", 1);
    root.createNewChildElement ("S")->setAttribute ("name", name);
    const auto file = groups.getGroupsFolder().getChildFile (name + QVGroupManager::groupExtension);
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

// A preset of the current sound with its tags; layers 0 and 3 keep sounds of their own, layer 1 plays
// its group's, layer 2 is empty.
void writePreset (QVManager& manager, const juce::String& id, std::array<int, 3> tags,
                  const juce::StringArray& groups = {})
{
    juce::XmlElement root (QVLibraryManager::presetRootTag);
    manager.saveState (&root, QVManager::presetMode);

    for (int i = 0; i < 3; ++i)
        root.setAttribute ("t" + juce::String (i), tags[(size_t)i]);

    for (int i = 0; i < groups.size(); ++i)
        root.setAttribute ("g" + juce::String (i), groups[i]);

    if (auto* layers = root.getChildByName ("Layers"))
    {
        for (int i = 0; i < 4; ++i)
        {
            if (auto* layer = layers->getChildElement (i))
            {
                layer->deleteAllChildElementsWithTagName ("Sounds");
                if (i == 0 || i == 3)
                    layer->createNewChildElement ("Sounds")->createNewChildElement ("S");
            }
        }
    }

    const auto file = *manager.getLibraryManager().getIndex().getPresetFile (id);
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

// Ten user presets and a pack of two, with "Night Drive Pad" to be opened.
void writeLibrary (QVManager& manager)
{
    auto& library = manager.getLibraryManager();
    auto& groups = manager.getGroupManager();
    writeGroup (groups, "Warm Strings");
    writeGroup (groups, "Felt Piano");
    groups.refreshGroupNames();

    writePreset (manager, "UAnalog Brass Stack", { 129, 24, 0 });
    writePreset (manager, "UDeep Sub Bass", { 128, 22, 0 });
    writePreset (manager, "UGlass Bells", { 132, 2, 0 });
    writePreset (manager, "ULo-Fi Keys", { 134, 45, 0 });
    writePreset (manager, "UNight Drive Pad", { 133, 25, 20 }, { "GWarm Strings", "GFelt Piano" });
    writePreset (manager, "UOrbiting Arpeggios Over A Slowly Breathing Choir Bed", { 138, 0, 0 });
    writePreset (manager, "UPluck Garden", { 131, 0, 0 });
    writePreset (manager, "USoft Mallets", { 132, 0, 0 });
    writePreset (manager, "UTape Choir", { 138, 0, 0 });
    writePreset (manager, "UWide Saw Lead", { 137, 61, 0 });
    writePreset (manager, "IVintage Keys/Rhodes Classic", { 134, 42, 0 });
    writePreset (manager, "IVintage Keys/Wurli Drive", { 134, 58, 0 });

    juce::XmlElement index (QVLibraryManager::libraryRootTag);
    index.setAttribute ("v", 1);
    index.createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement ("UGlass Bells");
    auto* pack = index.createNewChildElement ("Packs")->createNewChildElement ("Pack");
    pack->setAttribute ("name", "Vintage Keys");
    pack->setAttribute ("sfolder", "Vintage Keys");
    for (const auto* id : { "IVintage Keys/Rhodes Classic", "IVintage Keys/Wurli Drive" })
        pack->createNewChildElement ("P")->addTextElement (id);
    index.writeTo (library.getIndex().getLibraryFile());

    library.loadContent();
    library.setLoadedPreset ("UDeep Sub Bass");
}

// The list over the library, "Night Drive Pad" open and selected with "Glass Bells".
QVPresetList& addList (Stage& stage, QVManager& manager, juce::Rectangle<int> bounds)
{
    auto& list = stage.add<QVPresetList> (bounds, manager, QVPresetList::TagPicker());
    list.baseHeight = columnHeight;
    list.getViewport()->setScrollBarThickness (scrollBarThickness);
    list.refresh (false);

    for (int i = 0; i < list.getNumRows(); ++i)
    {
        if (list.getRow (i)->presetId == "UNight Drive Pad")
        {
            list.getRow (i)->setSelected (true, true);
            list.getRow (i)->setOpen (true);
        }
    }

    // Rebuilt keeping the open row: it comes back at its full height, without the animation.
    list.refresh (true);

    for (int i = 0; i < list.getNumRows(); ++i)
        if (list.getRow (i)->presetId == "UGlass Bells")
            list.getRow (i)->setSelected (true, false);

    return list;
}

// A picture shown at its own size.
struct Picture : juce::Component
{
    explicit Picture (juce::Image i) : image (std::move (i)) {}
    void paint (juce::Graphics& g) override { g.drawImageAt (image, 0, 0); }
    juce::Image image;
};

const screenshots::Registration presetList{ "preset_list", columnWidth, columnHeight,
                                            [] (int w, int h)
                                            {
                                                auto stage = std::make_unique<Stage> (w, h);
                                                auto& processor = stage->keep<QVProcessor>();
                                                writeLibrary (processor.getManager());
                                                addList (*stage, processor.getManager(), { 0, 7, w, h - 14 });
                                                return stage;
                                            } };

const screenshots::Registration savePanel{
    "preset_list_save_panel", columnWidth, columnHeight,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));
        auto& processor = stage->keep<QVProcessor>();
        auto& manager = processor.getManager();
        writeLibrary (manager);

        // As the page lays them out: the panel over the top 35 %, the list below it.
        const auto panelHeight = h * 35 / 100;
        const auto margin = h / 100;
        auto& list = addList (*stage, manager, { 0, panelHeight + margin, w, h - panelHeight - 2 * margin });
        auto& panel = stage->add<QVSavePresetPanel> (juce::Rectangle<int> (0, 0, w, panelHeight), manager,
                                                     &list, QVPresetList::TagPicker());
        panel.resetFromLoadedPreset();
        panel.tags = { 128, 22, 0 };
        panel.updateTagButtons();
        return stage;
    }
};

const screenshots::Registration dragImages{
    "preset_drag_images", columnWidth, 300,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        auto& manager = processor.getManager();
        writeLibrary (manager);

        // Off the stage, gone before it: the list and the open row give the pictures their sizes and texts.
        juce::Image presets, group;
        {
            QVPresetList list (manager, QVPresetList::TagPicker());
            list.baseHeight = columnHeight;
            list.setBounds (0, 0, w, columnHeight);
            list.refresh (false);
            presets = list.createDragImage ({ "UAnalog Brass Stack",
                                              "UOrbiting Arpeggios Over A Slowly Breathing Choir Bed",
                                              "IVintage Keys/Wurli Drive" });

            for (int i = 0; i < list.getNumRows(); ++i)
            {
                if (auto* item = list.getRow (i); item->presetId == "UNight Drive Pad")
                {
                    item->setOpen (true);
                    QVPresetList::PresetItem::PresetComponent row (*item);
                    auto& button = *row.groupButtons[0];
                    button.setSize (w - 80, 40);
                    group = button.createDragImage();
                }
            }
        }

        stage->caption ({ 20, 8, w - 40, 18 }, "THREE PRESETS DRAGGED");
        stage->add<Picture> (juce::Rectangle<int> (20, 30, presets.getWidth(), presets.getHeight()), presets);
        stage->caption ({ 20, 222, w - 40, 18 }, "A LAYER'S GROUP DRAGGED");
        stage->add<Picture> (juce::Rectangle<int> (20, 244, group.getWidth(), group.getHeight()), group);
        return stage;
    }
};
} // namespace
