// The key and velocity map of the sound editor: boxes of several kinds, the drop preview of files laid
// over keys and as velocity layers, and the right-click menu over a box.

#include "InstrumentFrame.h"
#include "MenuPicture.h"
#include "Scene.h"
#include "core/QVState.h"
#include "groups/QVLayerSoundListOperations.h"
#include "soundeditor/QVSoundsMappingsEditor.h"

namespace
{
using screenshots::InstrumentFrame;
using screenshots::MenuPicture;
using screenshots::Stage;

// The map's size in a 1000 x 800 sound-editor page.
constexpr int mapWidth = 990;
constexpr int mapHeight = 292;

// Returns the named file from the Samples folder in the user's home, writing it first only when it
// is absent. The tone is mono, 16 bit, at 48 kHz.
juce::File writeTone (const juce::String& name, double frequency)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("Samples")
                          .getChildFile (name);
    // A file already there is returned as it is, whatever frequency was asked for. A changed
    // frequency therefore has no effect until the old file is gone.
    if (file.existsAsFile())
        return file;

    // Opening an output stream does not make missing folders, so the folder has to exist before
    // the writer is created.
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destructor completes the WAV header and closes the
    // file when the function returns, so callers get a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    // 4800 samples at 48000 per second last 0.1 s, which at 220 Hz is 22 whole cycles.
    juce::AudioBuffer<float> data (1, 4800);
    // The phase is worked out from i in double precision rather than accumulated, so no rounding
    // error builds up along the tone. The peak is half of full scale.
    for (int i = 0; i < data.getNumSamples(); ++i)
        data.setSample (
            0, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0));
    writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    return file;
}

// Adds one sound to the layer, with one sample for each name, and hands back the layer's pointer
// so that the caller can select it. Both velocity limits belong to the sound: 0 to 63 and 64 to
// 127 split the range without overlap.
QVSamplerSound* addSound (QVLayer& layer, std::initializer_list<const char*> names, std::pair<int, int> keys,
                          int velocityMin, int velocityMax, int root)
{
    QVSamplerSound::soundDescription d;
    double frequency = 220.0;
    for (const auto* name : names)
    {
        // The first name gets 220 Hz and each later one 1.5 times the previous, so "Pad A.wav" is
        // asked for at 220 Hz and "Pad B.wav" at 330 Hz.
        const auto file = writeTone (name, frequency);
        d.samples.push_back ({ kiln::File (file), file, 120 });
        frequency *= 1.5;
    }
    d.keyRange = keys;
    // The base key follows the low end of the range, while the root is passed separately: the bass
    // sounds start at key 45 but have their root at 48.
    d.baseKey = keys.first;
    d.rootNote = root;
    d.velocityMin = velocityMin;
    d.velocityMax = velocityMax;
    return layer.addSound (d, 0, 0, false);
}

// A map bound to layer 1 of its own instrument (the first layer), in a frame of the map's size.
QVSoundsMappingsEditor& addMap (Stage& stage, bool withSounds)
{
    // The stage keeps the processor because the frame and the map go on referring to it, and to
    // its manager and layer, after this function returns.
    auto& processor = stage.keep<QVProcessor>();
    auto& layer = processor.getManager().getCurrentState().getLayer (0);

    // The sounds and the selection are put in place before map.bind, so the map is bound to a
    // layer that is already complete.
    if (withSounds)
    {
        addSound (layer, { "Kick.wav" }, { 40, 41 }, 0, 127, 40);
        addSound (layer, { "Snare.wav" }, { 41, 42 }, 0, 127, 41);
        addSound (layer, { "Hat Closed.wav" }, { 42, 43 }, 0, 127, 42);
        // The two bass sounds share their keys and differ in velocity, which puts one box above
        // the other.
        addSound (layer, { "Bass Soft.wav" }, { 45, 55 }, 0, 63, 48);
        addSound (layer, { "Bass Hard.wav" }, { 45, 55 }, 64, 127, 48);
        // One sound with two samples. Its velocities, 20 to 110, leave room both below and above
        // the box.
        addSound (layer, { "Pad A.wav", "Pad B.wav" }, { 58, 70 }, 20, 110, 69);
        // This is the sound left selected. The menu scene points at key 78 and relies on it lying
        // within 72 to 84.
        auto* lead = addSound (layer, { "Lead Saw.wav" }, { 72, 84 }, 0, 127, 76);
        layer.getSoundListOperations().selectOnly (lead);
    }

    auto& frame = stage.add<InstrumentFrame> (juce::Rectangle<int> (0, 0, mapWidth, mapHeight), processor,
                                              mapWidth, mapHeight);
    auto& map = frame.add<QVSoundsMappingsEditor> ({ 0, 0, mapWidth, mapHeight }, processor.getManager());
    map.bind (layer);
    return map;
}

// Three files held over key 60 at the height that lays them out with that many keys each.
void dragThreeFiles (QVSoundsMappingsEditor& map, int keysPerSample)
{
    // Full paths of existing files are passed, as a drag from the desktop would deliver them.
    const juce::StringArray files{ writeTone ("Vox 1.wav", 330.0).getFullPathName(),
                                   writeTone ("Vox 2.wav", 440.0).getFullPathName(),
                                   writeTone ("Vox 3.wav", 550.0).getFullPathName() };
    const auto area = map.getMapArea();
    // The height above the bottom edge chooses the layout, in fourteenths of the area for each
    // key. With an area 280 high, four keys give 280 - 80, or 80 pixels up. Rounding up keeps the
    // pointer from falling short of the mark by a fraction. Zero means the lowest pixel row, which
    // asks for velocity layers.
    const auto y = keysPerSample == 0
                       ? area.getBottom() - 1
                       : area.getBottom() - (int)std::ceil (keysPerSample * area.getHeight() / 14.0);
    const auto x = juce::roundToInt (map.getKeyColumnBounds (60).getCentreX());
    // Enter comes before move, as in a real drag. Neither an exit nor a drop follows, so the
    // preview stays up and the layer's sounds are not changed.
    map.fileDragEnter (files, x, y);
    map.fileDragMove (files, x, y);
}

// The registrations are objects at namespace scope, so their constructors run during static
// initialisation and take the scene's name, size and factory.
const screenshots::Registration mapWithBoxes{ "mappings_map", mapWidth, mapHeight,
                                              [] (int w, int h)
                                              {
                                                  auto stage = std::make_unique<Stage> (w, h);
                                                  addMap (*stage, true);
                                                  return stage;
                                              } };

const screenshots::Registration emptyMap{ "mappings_map_empty", mapWidth, mapHeight,
                                          [] (int w, int h)
                                          {
                                              auto stage = std::make_unique<Stage> (w, h);
                                              addMap (*stage, false);
                                              return stage;
                                          } };

// Three files at four keys each need twelve keys, shown here on a map with no boxes behind the
// preview.
const screenshots::Registration dropOverKeys{ "mappings_drop_four_keys", mapWidth, mapHeight,
                                              [] (int w, int h)
                                              {
                                                  auto stage = std::make_unique<Stage> (w, h);
                                                  dragThreeFiles (addMap (*stage, false), 4);
                                                  return stage;
                                              } };

// Zero keys for each sample selects velocity layers. Key 60 lies within the pad's range of 58 to
// 70, so the preview appears over an existing box.
const screenshots::Registration dropAsLayers{ "mappings_drop_velocity_layers", mapWidth, mapHeight,
                                              [] (int w, int h)
                                              {
                                                  auto stage = std::make_unique<Stage> (w, h);
                                                  dragThreeFiles (addMap (*stage, true), 0);
                                                  return stage;
                                              } };

const screenshots::Registration boxMenu{
    "mappings_menu", mapWidth, mapHeight,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& map = addMap (*stage, true);

        // The menu as a right-click on the selected box opens it, at the pointer.
        auto& look = map.getMenuLook();
        // The flags after the text are separator, header, enabled, ticked and highlighted, so
        // REMOVE is drawn enabled and under the pointer.
        std::vector<MenuPicture::Row> rows{ { "DUPLICATE" }, { "REMOVE", false, false, true, false, true } };
        int width = 0;
        // The menu is as wide as its widest row. The row height the look returns is not used here,
        // since the picture works out its own total height below.
        for (const auto& row : rows)
        {
            int rowWidth = 0, rowHeight = 0;
            look.getIdealPopupMenuItemSize (row.text, false, 45, rowWidth, rowHeight);
            width = juce::jmax (width, rowWidth);
        }

        // Key 78 is inside the selected lead box. The map sits at the origin of a frame that is
        // itself at the stage's origin, so the map's coordinates serve for the stage unchanged.
        const auto at = map.getKeyColumnBounds (78).getCentre().toInt();
        // The height of 10 is provisional: the ideal height can be asked for only once the picture
        // exists with its rows.
        auto& menu = stage->add<MenuPicture> ({ at.x, at.y, width, 10 }, look, rows, false);
        menu.setSize (width, menu.getIdealHeight());
        return stage;
    }
};
} // namespace
