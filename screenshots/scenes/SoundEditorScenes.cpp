// The per-sample sound editor at the size the sound-editor page gives it: one sound with its waveform,
// loop and round-robin rows; several sounds selected; and a waveform summary still loading.

#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "InstrumentFrame.h"
#include "PluckedTone.h"
#include "Scene.h"
#include "core/QVLayer.h"
#include "core/QVState.h"
#include "groups/QVLayerSoundListOperations.h"
#include "soundeditor/QVSoundEditor.h"

namespace
{
using screenshots::InstrumentFrame;
using screenshots::Stage;

using screenshots::pluck;
using screenshots::pluckFrames;
using screenshots::waitForSummary;
using screenshots::writePluck;

// Builds one sound whose samples are the given files, in their order, so several files make
// several samples of a single sound rather than several sounds. The key is both root and lowest
// key, and the range's upper key is an octave higher: 48 gives 48 and 60.
QVSamplerSound* addSound (QVLayer& layer, const std::vector<juce::File>& files, int key, int roundRobinLayer)
{
    QVSamplerSound::soundDescription d;
    for (const auto& file : files)
        d.samples.push_back ({ kiln::File (file), file, 120 });
    d.rootNote = d.baseKey = key;
    d.keyRange = { key, key + 12 };
    d.velocityMin = 10;
    d.velocityMax = 110;
    d.repitchMode = QVRepitchMode::resampling;
    return layer.addSound (d, 0, roundRobinLayer, false);
}

// Holds only references: the stage keeps the processor, so a scene can be a local of its builder
// and end before the returned stage does. Sounds and selection are prepared on the layer first,
// and show() comes last.
struct EditorScene
{
    explicit EditorScene (Stage& stage)
        : processor (stage.keep<QVProcessor>()), layer (processor.getManager().getCurrentState().getLayer (0))
    {
        // Loads settings without any sounds. Three round-robin layers give the indices 0 to 2, so
        // this has to precede adding a sound to layer 1 or making that layer current.
        juce::XmlElement sounds ("Sounds");
        sounds.setAttribute ("rrLayers", 3);
        sounds.setAttribute ("rrMode", 1);
        layer.loadSounds (sounds);
    }

    // Puts the editor in an instrument frame and binds it to the layer before refreshing, so that
    // the refresh has the layer's sounds and selection to read. The waveform is told to paint even
    // when it does not count as visible on a screen.
    QVSoundEditor& show (Stage& stage, int w, int h)
    {
        auto& frame = stage.add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        auto& editor = frame.add<QVSoundEditor> ({ 0, 0, w, h }, processor.getManager());
        editor.getWaveform().setPaintsWhileHidden (true);
        editor.bind (layer);
        editor.refresh();
        return editor;
    }

    // Declared before the layer, because members are initialised in this order and the layer is
    // fetched through the processor.
    QVProcessor& processor;
    QVLayer& layer;
};

const screenshots::Registration oneSound{
    "sound_editor_one_sound", 1000, 400,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        EditorScene scene (*stage);
        const auto pluckA = writePluck ("Pluck A.wav");
        const auto pluckB = writePluck ("Pluck B.wav");
        const auto pluckC = writePluck ("Pluck C.wav");
        auto* sound = addSound (scene.layer, { pluckA, pluckB, pluckC }, 48, 1);
        addSound (scene.layer, { pluckA }, 60, 0);

        auto& ops = scene.layer.getSoundListOperations();
        // The setters below take no sound: they work on the selection and the selected sample, so
        // both are chosen first.
        ops.selectOnly (sound);
        ops.setSelectedSample (0);
        // The positions are nested: the loop from 0.35 to 0.7 lies inside the stretch from 0.04 to
        // 0.92, which lies inside the zoom from 0.02 to 0.96. All four markers therefore fall
        // within the visible part.
        ops.setStartSoundPosition (0.04f);
        ops.setEndSoundPosition (0.92f);
        ops.setStartLoopPosition (0.35f);
        ops.setEndLoopPosition (0.7f);
        ops.setLoopActive (true);
        ops.setLoopCrossfade (0.2f);
        ops.setFadeIn (0.05f);
        ops.setFadeOut (0.15f);
        ops.setPan (-0.3f);
        ops.setTune (-2);
        ops.setVolume (90);
        ops.setZoomLeft (0.02f);
        ops.setZoomRight (0.96f);
        // The selected sound was added to round-robin layer 1 and the other one to layer 0, so the
        // current layer has to match the selection.
        scene.layer.setCurrentRoundRobinLayer (1);
        // The summary is read on a background thread; without this wait the picture could catch
        // the waveform half drawn, differently on each run.
        waitForSummary (*sound);

        scene.show (*stage, w, h);
        return stage;
    }
};

const screenshots::Registration severalSounds{ "sound_editor_several_sounds", 1000, 400,
                                               [] (int w, int h)
                                               {
                                                   auto stage = std::make_unique<Stage> (w, h);
                                                   EditorScene scene (*stage);
                                                   const auto pluckA = writePluck ("Pluck A.wav");
                                                   auto* first = addSound (scene.layer, { pluckA }, 48, 0);
                                                   auto* second = addSound (scene.layer, { pluckA }, 60, 0);

                                                   auto& ops = scene.layer.getSoundListOperations();
                                                   // The order matters: selectOnly replaces the
                                                   // selection, so calling it second would drop the
                                                   // other sound.
                                                   ops.selectOnly (first);
                                                   ops.addToSelection (second);
                                                   ops.setApplyToAll (true);

                                                   scene.show (*stage, w, h);
                                                   return stage;
                                               } };

const screenshots::Registration loading{
    "sound_editor_loading", 1000, 400,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        EditorScene scene (*stage);

        // The summary's loader is held, and the first 40 % of the sample
        // given to the summary by hand.
        scene.layer.getThumbnailCache().getTimeSliceThread().stopThread (2000);
        const auto pluckA = writePluck ("Pluck A.wav");
        // Added only after the loader's thread has stopped, or the thread could start filling in
        // the summary from the file. There is no waitForSummary here, since nothing is left
        // running to complete it.
        auto* sound = addSound (scene.layer, { pluckA }, 48, 0);
        const auto buffer = pluck();
        // The product is taken before the division, as 2 / 5 alone would be 0 in integers. For
        // 1000 frames this hands over frames 0 to 399, and the rest stays missing.
        sound->getThumbnail()->addBlock (0, buffer, 0, pluckFrames * 2 / 5);
        scene.layer.getSoundListOperations().selectOnly (sound);

        scene.show (*stage, w, h);
        return stage;
    }
};
} // namespace
