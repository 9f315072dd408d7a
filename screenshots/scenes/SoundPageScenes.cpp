// The whole sound-editor page at the editor's size: a group of one sound, a group of several sounds with
// some selected, a name being typed for the group, and the group list open over the page.

#include "InstrumentFrame.h"
#include "PluckedTone.h"
#include "Scene.h"
#include "core/QVLayer.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "groups/QVLayerSoundListOperations.h"
#include "soundeditor/QVGroupsPanel.h"
#include "soundeditor/QVSoundEditor.h"
#include "soundeditor/QVSoundEditorTopComponent.h"
#include "soundeditor/QVSoundsEditorPanel.h"

namespace
{
using screenshots::InstrumentFrame;
using screenshots::Stage;

constexpr int pageWidth = 1024;
constexpr int pageHeight = 768;

struct PageScene
{
    explicit PageScene (Stage& stage)
        : processor (stage.keep<QVProcessor>()),
          layer (processor.getManager().getCurrentState().getLayer (0)),
          groups (processor.getManager().getGroupManager())
    {
        // Only this scene's groups: the program renders every scene in one home.
        groups.getGroupsFolder().deleteRecursively();
    }

    QVSamplerSound* addSound (const std::vector<juce::File>& files, int low, int high, int velocityMin = 0,
                              int velocityMax = 127)
    {
        QVSamplerSound::soundDescription d;
        for (const auto& file : files)
            d.samples.push_back ({ kiln::File (file), file, 120 });
        d.rootNote = d.baseKey = low;
        d.keyRange = { low, high };
        d.velocityMin = velocityMin;
        d.velocityMax = velocityMax;
        d.repitchMode = QVRepitchMode::resampling;
        return layer.addSound (d, 0, 0, false);
    }

    QVSoundsEditorPanel& show (Stage& stage, int w, int h)
    {
        auto& frame = stage.add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        auto& page = frame.add<QVSoundsEditorPanel> ({ 0, 0, w, h }, processor.getManager());
        page.getSoundEditor().getWaveform().setPaintsWhileHidden (true);
        page.bind (layer);
        page.refresh();
        return page;
    }

    QVProcessor& processor;
    QVLayer& layer;
    QVGroupManager& groups;
};

// One sound of two round-robin samples with its loop, saved as the group "Soft Plucks".
QVSamplerSound* softPlucks (PageScene& scene)
{
    auto* sound =
        scene.addSound ({ screenshots::writePluck ("Pluck A.wav"), screenshots::writePluck ("Pluck B.wav") },
                        48, 61, 10, 120);
    auto& ops = scene.layer.getSoundListOperations();
    ops.selectOnly (sound);
    ops.setSelectedSample (0);
    ops.setStartLoopPosition (0.3f);
    ops.setEndLoopPosition (0.75f);
    ops.setLoopActive (true);
    ops.setLoopCrossfade (0.15f);
    ops.setFadeOut (0.1f);
    scene.groups.saveGroupWithName ("GSoft Plucks", 0);
    screenshots::waitForSummary (*sound);
    return sound;
}

const screenshots::Registration oneSound{ "sound_page_one_sound", pageWidth, pageHeight,
                                          [] (int w, int h)
                                          {
                                              auto stage = std::make_unique<Stage> (w, h);
                                              PageScene scene (*stage);
                                              softPlucks (scene);
                                              scene.show (*stage, w, h);
                                              return stage;
                                          } };

const screenshots::Registration severalSounds{
    "sound_page_several_sounds", pageWidth, pageHeight,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        PageScene scene (*stage);
        const auto tone = screenshots::writePluck ("Felt C3.wav");
        auto& ops = scene.layer.getSoundListOperations();

        // Soft and loud layers over six keys each, the loud ones from velocity 81.
        std::vector<QVSamplerSound*> sounds;
        for (int low = 39; low < 87; low += 6)
        {
            sounds.push_back (scene.addSound ({ tone }, low, low + 6, 0, 80));
            sounds.push_back (scene.addSound ({ tone }, low, low + 6, 81, 127));
        }

        scene.groups.saveGroupWithName ("GFelt Piano", 0);
        ops.selectOnly (sounds[4]);
        ops.addToSelection (sounds[6]);
        ops.addToSelection (sounds[8]);
        // The editors show the first of the selection, whose order is not the order of selecting: the
        // selected sounds share what they show.
        ops.setRootNote (60);
        for (auto* sound : sounds)
            screenshots::waitForSummary (*sound);
        scene.show (*stage, w, h);
        return stage;
    }
};

const screenshots::Registration naming{ "sound_page_naming", pageWidth, pageHeight,
                                        [] (int w, int h)
                                        {
                                            auto stage = std::make_unique<Stage> (w, h);
                                            PageScene scene (*stage);
                                            softPlucks (scene);
                                            auto& page = scene.show (*stage, w, h);

                                            // SAVE AS... opens the name, and a new one is typed.
                                            page.getHeader().saveAs();
                                            page.getHeader().getNameField().setText ("Night Strings", false);
                                            return stage;
                                        } };

const screenshots::Registration groupList{
    "sound_page_group_list", pageWidth, pageHeight,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        PageScene scene (*stage);
        for (const auto* name :
             { "Airy Choir", "Brass Stabs", "Dusty Kit", "Felt Piano", "Glass Bells", "Lo-Fi Keys", "Marimba",
               "Night Strings", "Pulse Bass", "Tape Flute", "Warm Pads" })
            scene.groups.saveGroupWithName ("G" + juce::String (name), 0);

        softPlucks (scene);
        scene.show (*stage, w, h);
        scene.groups.setShowGroupPopupForSoundEditor (true);
        return stage;
    }
};
} // namespace
