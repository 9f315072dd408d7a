// The library page whole: at 1024 x 768 and 1440 x 900 with two genre chips and a category chosen, with
// the save panel open over the list, and with a pack being edited over the right column.

#include <array>

#include "Scene.h"
#include "browser/QVLibraryPanel.h"
#include "browser/QVTagSelectorPanel.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

namespace
{
using screenshots::Stage;

// A pack icon: diagonal bands in two shades of the colour, a dot in the middle.
juce::Image makeBandedIcon (juce::Colour colour)
{
    constexpr int side = 160;
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.fillAll (colour.darker (0.5f));
    g.setColour (colour);

    for (int band = -side; band < side; band += 40)
    {
        juce::Path stripe;
        stripe.addQuadrilateral ((float)band, 0.0f, (float)(band + 20), 0.0f, (float)(band + 20 + side),
                                 (float)side, (float)(band + side), (float)side);
        g.fillPath (stripe);
    }

    g.setColour (juce::Colours::white);
    g.fillEllipse (side / 2.0f - 14.0f, side / 2.0f - 14.0f, 28.0f, 28.0f);
    return image;
}

struct ScenePack
{
    const char* name;
    juce::Colour colour;
    std::vector<const char*> presets;
};

struct ScenePreset
{
    const char* id;
    std::array<int, 3> tags;
};

// Presets of the current sound with their tags, and packs holding some of them, read by the library.
void writePageLibrary (QVManager& manager)
{
    auto& library = manager.getLibraryManager();

    const ScenePreset presets[] = {
        { "UAmber Pad", { 133, 2, 0 } },
        { "UBroken Tape Keys", { 134, 45, 0 } },
        { "UCathedral Organ", { 134, 0, 0 } },
        { "UDusty Breaks", { 130, 10, 0 } },
        { "UFrozen Lake", { 133, 2, 21 } },
        { "UHollow Flute", { 139, 0, 0 } },
        { "ULate Night Bass", { 128, 22, 0 } },
        { "UPaper Marimba", { 132, 0, 0 } },
        { "USlow Strings", { 136, 59, 0 } },
        { "UVelvet Choir", { 138, 2, 0 } },
        { "IHarbour Sounds/Fog Horn", { 135, 2, 0 } },
        { "IHarbour Sounds/Rope Creak", { 135, 27, 0 } },
    };

    juce::XmlElement state (QVLibraryManager::presetRootTag);
    manager.saveState (&state, QVManager::presetMode);

    for (const auto& preset : presets)
    {
        for (int i = 0; i < 3; ++i)
            state.setAttribute ("t" + juce::String (i), preset.tags[(size_t)i]);
        const auto file = *library.getIndex().getPresetFile (preset.id);
        file.getParentDirectory().createDirectory();
        state.writeTo (file);
    }

    const ScenePack packs[] = {
        { "Harbour Sounds",
          juce::Colour (72, 79, 243),
          { "IHarbour Sounds/Fog Horn", "IHarbour Sounds/Rope Creak" } },
        { "Winter Textures",
          juce::Colour (112, 207, 151),
          { "UFrozen Lake", "UAmber Pad", "USlow Strings" } },
        { "Basement Beats", juce::Colour (255, 110, 129), { "UDusty Breaks", "ULate Night Bass" } },
    };

    const auto images = library.getIndex().getImageCacheFolder();
    images.createDirectory();

    juce::XmlElement index (QVLibraryManager::libraryRootTag);
    index.setAttribute ("v", 1);
    index.createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement ("UAmber Pad");
    auto* list = index.createNewChildElement ("Packs");

    for (const auto& pack : packs)
    {
        auto* element = list->createNewChildElement ("Pack");
        element->setAttribute ("name", pack.name);
        element->setAttribute ("sfolder", pack.name);
        element->setAttribute ("author", "Tessellon Sound Design");
        element->setAttribute ("desc", "Sounds recorded and shaped for this scene");
        element->setAttribute ("panel_alpha", 0.85);

        // A full set of colours, as the pack editor saves them; the first layer takes the icon's.
        const char* const colourNames[] = { "c0", "c1", "c2", "c3", "c_gradtop", "c_gradbtm", "c_btnback" };
        for (int i = 0; i < numColourDestinations; ++i)
            element->setAttribute (
                colourNames[i],
                (i == 0 ? pack.colour : QVLibraryManager::Pack::getDefaultColour (i)).toString());

        const auto icon = images.getChildFile (juce::String (pack.name).removeCharacters (" ") + "_icon.png");
        icon.deleteFile();
        juce::FileOutputStream out (icon);
        juce::PNGImageFormat().writeImageToStream (makeBandedIcon (pack.colour), out);
        element->setAttribute ("icon", icon.getFileName());

        for (const auto* id : pack.presets)
            element->createNewChildElement ("P")->addTextElement (id);
    }

    index.writeTo (library.getIndex().getLibraryFile());
    library.loadContent();
    library.setLoadedPreset ("UFrozen Lake");
}

// The page over that library: the filter (two genres and a category) is set before it is made, since
// the boxes read it once.
QVLibraryPanel& addPage (Stage& stage, bool withFilter)
{
    auto& processor = stage.keep<QVProcessor>();
    auto& manager = processor.getManager();
    auto& library = manager.getLibraryManager();
    writePageLibrary (manager);

    if (withFilter)
    {
        library.setPresetFilterTags ({ 2, 128 + 3, 0 });
        library.setPresetFilterCategory (128 + 5);
    }

    auto& selector = stage.keep<QVTagSelectorPanel>();
    auto& page = stage.add<QVLibraryPanel> (stage.getLocalBounds(), manager, &selector);
    page.refresh();

    // The tree lays its rows out from the message loop, which never runs here; installing the root
    // again lays them out at once.
    page.navigator->setRootItem (nullptr);
    page.navigator->setRootItem (&page.rootItem);
    return page;
}

std::unique_ptr<juce::Component> pageWithFilter (int w, int h)
{
    auto stage = std::make_unique<Stage> (w, h);
    addPage (*stage, true);
    return stage;
}

const screenshots::Registration page1024{ "library_page_1024", 1024, 768, pageWithFilter };
const screenshots::Registration page1440{ "library_page_1440", 1440, 900, pageWithFilter };

const screenshots::Registration pageSavePanel{ "library_page_save_panel", 1024, 768,
                                               [] (int w, int h)
                                               {
                                                   auto stage = std::make_unique<Stage> (w, h);
                                                   addPage (*stage, false).showSavePresetPanel (true);
                                                   return stage;
                                               } };

const screenshots::Registration pagePackEdit{ "library_page_pack_edit", 1024, 768,
                                              [] (int w, int h)
                                              {
                                                  auto stage = std::make_unique<Stage> (w, h);
                                                  auto& page = addPage (*stage, false);

                                                  // The second tile is "Winter Textures", whose box opens for
                                                  // editing.
                                                  page.packTiles->getTiles()[1]->setToggleState (
                                                      true, juce::sendNotificationSync);
                                                  page.packBox->show (true, false);
                                                  page.resized();
                                                  return stage;
                                              } };
} // namespace
