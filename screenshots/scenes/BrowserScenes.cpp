// The library page's middle column and pack box: the pack grid without packs and with five, the category
// grid with one category on, the pack editor showing a pack and making a new one, and a colour picker.

#include <cmath>

#include "Scene.h"
#include "browser/QVPackBox.h"
#include "browser/QVPackThumbnailBox.h"
#include "browser/QVPresetCategoryBox.h"
#include "core/QVProcessor.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

namespace
{
using screenshots::Stage;

// A pack icon of our own: a rounded square in a gradient with a few rings, in the pack's colour.
juce::Image drawIcon (juce::Colour colour, int rings)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.4f), 0.0f, 0.0f, colour.darker (0.6f), 200.0f,
                                             200.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, 200.0f, 200.0f, 24.0f);
    g.setColour (juce::Colours::white.withAlpha (0.8f));

    // Ring i has radius 22 + 18 * i around the centre at 100. With four rings the outermost radius
    // is 76, which leaves it inside the 200 pixel square.
    for (int i = 0; i < rings; ++i)
    {
        const auto r = 22.0f + 18.0f * (float)i;
        g.drawEllipse (100.0f - r, 100.0f - r, 2.0f * r, 2.0f * r, 5.0f);
    }

    g.fillEllipse (88.0f, 88.0f, 24.0f, 24.0f);
    return image;
}

struct PackData
{
    const char* name;
    const char* author;
    const char* desc;
    juce::Colour colour; // of the icon; none without an icon
};

// Replaces the library's packs by these, icons written into the image cache.
void writePacks (QVLibraryManager& library, const std::vector<PackData>& packs)
{
    // The icon folder must exist before the loop below opens streams in it.
    const auto images = library.getIndex().getImageCacheFolder();
    images.createDirectory();

    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("v", 1);
    root.createNewChildElement ("Favorite");
    auto* list = root.createNewChildElement ("Packs");

    for (const auto& data : packs)
    {
        auto* pack = list->createNewChildElement ("Pack");
        pack->setAttribute ("name", data.name);
        pack->setAttribute ("author", data.author);
        pack->setAttribute ("desc", data.desc);
        pack->setAttribute ("panel_alpha", 1.0);

        // The position in names is the colour destination's number, so the order of the strings
        // matters, and a new destination needs a name here or the loop reads past the array. Every
        // pack gets the default colours; only the icons differ.
        for (int i = 0; i < numColourDestinations; ++i)
        {
            static const char* const names[] = {
                "c0", "c1", "c2", "c3", "c_gradtop", "c_gradbtm", "c_btnback"
            };
            pack->setAttribute (names[i], QVLibraryManager::Pack::getDefaultColour (i).toString());
        }

        // A default-constructed juce::Colour is transparent, so a pack listed without a colour
        // gets neither a file nor an "icon" attribute.
        if (!data.colour.isTransparent())
        {
            // Spaces are dropped, so "Night Kit" becomes "NightKit.png". Names that differ only in
            // their spaces would share one file.
            const auto file = images.getChildFile (juce::String (data.name).removeCharacters (" ") + ".png");
            // Several scenes write the same icons during one run, and the stream would append to a
            // file left by an earlier scene.
            file.deleteFile();
            juce::FileOutputStream out (file);
            // The hue lies between 0 and 1, which gives one to four rings. For "Glass Keys" it is
            // about 0.67, so 0.67 * 4 is cut to 2 and the icon has 3 rings; "Tape Choir Ensemble
            // Vol 2" has about 0.08 and gets 1.
            juce::PNGImageFormat().writeImageToStream (
                drawIcon (data.colour, 1 + (int)(data.colour.getHue() * 4.0f)), out);
            pack->setAttribute ("icon", file.getFileName());
        }
    }

    library.getIndex().getLibraryFile().getParentDirectory().createDirectory();
    // Icons and library file are both on disk before the library is told to load.
    root.writeTo (library.getIndex().getLibraryFile());
    library.loadContent();
}

const std::vector<PackData> fivePacks{
    { "Night Kit", "Sam Avery", "Dark kicks and dusty snares", juce::Colour (255, 99, 112) },
    { "Glass Keys", "Ines Moro", "Bells and soft electric pianos", juce::Colour (101, 97, 252) },
    { "Field Strings", "Sam Avery", "Bowed and plucked, recorded close", juce::Colour (112, 207, 151) },
    { "Tape Choir Ensemble Vol 2", "Studio North", "Voices on worn tape", juce::Colour (255, 180, 107) },
    { "Modular Bass", "Ines Moro", "Patch-cable basses, dry and driven", juce::Colour (161, 77, 255) },
};

const screenshots::Registration packGridEmpty{
    "browser_pack_grid_empty", 300, 220,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        // The empty list is written on purpose. All scenes of a run share one home folder, and
        // scenes go by name, so "browser_colour_callout" has already written five packs when this
        // one is built.
        writePacks (processor.getManager().getLibraryManager(), {});
        stage->add<QVPackThumbnailBox> ({ 0, 0, w, h }, processor.getManager(), nullptr);
        return stage;
    }
};

const screenshots::Registration packGridFive{
    "browser_pack_grid_five", 300, 600,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        // Kept by the stage rather than held in a local: the grid is given this processor's
        // manager, and the stage destroys kept objects only after its components.
        auto& processor = stage->keep<QVProcessor>();
        auto& library = processor.getManager().getLibraryManager();
        writePacks (library, fivePacks);
        // Selected after the packs are loaded, so that the index has a pack to refer to, and
        // before the grid is built, so that the grid starts with the selection in place.
        library.setSelectedPackIndex (3);
        stage->add<QVPackThumbnailBox> ({ 0, 0, w, h }, processor.getManager(), nullptr);
        return stage;
    }
};

const screenshots::Registration categoryGrid{
    "browser_category_grid", 300, 7 * 150,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        auto& library = processor.getManager().getLibraryManager();
        // The filter is set before the box exists, so the box is built with it already in force
        // and needs no change message. This scene writes no packs.
        library.setPresetFilterCategory (128 + 5);
        stage->add<QVPresetCategoryBox> ({ 0, 0, w, h }, library, nullptr);
        return stage;
    }
};

// Adds the pack box across the full width of the stage. It is created with empty bounds so that
// expandedHeight is in place before the first real layout; passing the final bounds to add would
// lay the box out first. The height is the caller's: 175 for the display scene, 700 where the box
// is open.
QVPackBox& addPackBox (Stage& stage, QVProcessor& processor, int height)
{
    auto& box = stage.add<QVPackBox> ({}, processor.getManager());
    box.expandedHeight = 700;
    box.setBounds (0, 0, stage.getWidth(), height);
    return box;
}

const screenshots::Registration packEditorDisplay{ "browser_pack_editor_display", 520, 175,
                                                   [] (int w, int h)
                                                   {
                                                       auto stage = std::make_unique<Stage> (w, h);
                                                       auto& processor = stage->keep<QVProcessor>();
                                                       auto& library =
                                                           processor.getManager().getLibraryManager();
                                                       writePacks (library, fivePacks);
                                                       // Index 1 is the second pack, and the box is left as
                                                       // built: show is not called, and the scene's 175
                                                       // pixels stay well below expandedHeight.
                                                       library.setSelectedPackIndex (1);
                                                       addPackBox (*stage, processor, h);
                                                       return stage;
                                                   } };

const screenshots::Registration packEditorNew{ "browser_pack_editor_new", 520, 700,
                                               [] (int w, int h)
                                               {
                                                   auto stage = std::make_unique<Stage> (w, h);
                                                   auto& processor = stage->keep<QVProcessor>();
                                                   writePacks (processor.getManager().getLibraryManager(),
                                                               fivePacks);
                                                   // Opened after the box has its full 700 pixels. The
                                                   // second argument is true here for a new pack, while
                                                   // the colour scene passes false and works on a
                                                   // selected one.
                                                   addPackBox (*stage, processor, h).show (true, true);
                                                   return stage;
                                               } };

const screenshots::Registration colourCallOut{
    "browser_colour_callout", 520, 700,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        auto& library = processor.getManager().getLibraryManager();
        writePacks (library, fivePacks);
        // The box is opened on an existing pack, so one is selected before the box is built.
        library.setSelectedPackIndex (0);
        auto& box = addPackBox (*stage, processor, h);
        box.show (true, false);
        // No mouse event can arrive, so the click handler is called directly. It has to be set by
        // then, since calling an empty std::function throws. The call comes after show, when the
        // box is open.
        box.colourSelectors[QVColourButton]->pickerButton.onClick();
        return stage;
    }
};
} // namespace
