// The main screen in a whole editor: the layers view with the layers' mapped keys, the top bar of the
// plug-in and of the standalone program, the tab bar with each page chosen, and the controls page.

#include <optional>

#include "EditorScene.h"
#include "InstrumentFrame.h"
#include "Scene.h"
#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "core/QVState.h"
#include "editor/QVEditor.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationLink.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVButtonRowSelector.h"
#include "panels/QVControlsPanel.h"
#include "panels/QVEditorSelector.h"
#include "panels/QVLayerSwitchButton.h"
#include "panels/QVMainPanel.h"
#include "sampler/QVSamplerSound.h"
#include "editor/QVLayersPanel.h"

namespace
{
using screenshots::EditorScene;
using screenshots::InstrumentFrame;
using screenshots::settle;
using screenshots::Stage;

// One second of a quiet sine, the sample every mapped sound of these scenes plays.
juce::File sineFile()
{
    // The static is initialised by the first call, so the file is written once per run and later
    // calls just return its path.
    static const auto file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("tessellon-scene-sine.wav");
        // A JUCE output stream appends to an existing file, so one left by an earlier run has to
        // go first.
        f.deleteFile();
        juce::AudioBuffer<float> buffer (1, 48000);
        // At 48000 samples a second the buffer holds 220 whole cycles, so it ends where it began,
        // close to zero, with a peak of 0.25.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (
                0, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float)i / 48000.0f));
        juce::WavAudioFormat wav;
        if (auto out = f.createOutputStream())
        {
            // createWriterFor takes over the stream only when it succeeds. On failure it returns
            // null and the stream still belongs to out, which closes it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (out.get(), 48000.0, 1, 24, {}, 0));
            if (writer != nullptr)
            {
                // The writer now deletes the stream, so out has to let go of it or it would be
                // deleted twice. The writer is destroyed at the end of this block, which completes
                // the file before its path is returned.
                out.release();
                writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            }
        }
        // The path is returned even if the stream or the writer could not be made.
        return f;
    }();
    return file;
}

void mapKeys (QVLayer& layer, int first, int end)
{
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (sineFile()), sineFile(), 120 });
    d.keyRange = { first, end };
    // The lowest key of the range is also the root, so higher keys play the sine repitched upwards
    // from there.
    d.baseKey = first;
    d.rootNote = first;
    d.repitchMode = QVRepitchMode::resampling;
    layer.addSound (d, 0, 0, true);
}

const screenshots::Registration mainScreen{
    "main_screen_layers_with_map_lines", 1024, 768,
    [] (int w, int h)
    {
        auto scene = std::make_unique<EditorScene> (w, h, false);
        auto& state = scene->state();
        // Layer 0 has two sounds meeting at key 48. Layer 1 spans 36 to 84 and overlaps layer 0
        // below 60 and layer 3 above it, so the map lines cross over shared keys. Layer 2 gets no
        // sound and is switched off below.
        mapKeys (state.getLayer (0), 24, 48);
        mapKeys (state.getLayer (0), 48, 60);
        mapKeys (state.getLayer (1), 36, 84);
        mapKeys (state.getLayer (3), 60, 97);
        // Solo, off and linked each go to a different layer, so every one of these switches is
        // seen both set and unset.
        state.getLayer (1).getSolo().setOn (true);
        state.getLayer (2).getEnabled().setOn (false);
        state.getLayer (3).getLinked().setOn (true);
        state.getLayer (0).getEffectsStack().getVolumePanState().getPan().setValue (-0.4f);

        // Notified after the sounds and switches are all in place, so the strips pick up the final
        // state.
        for (int i = 0; i < 4; ++i)
            state.getLayer (i).notifyParametersChanged();

        // No panel chosen means the layers view itself.
        scene->manager().getEditorState().setPanel (QVEditorPanelNone);
        settle (*scene);
        return scene;
    }
};

std::unique_ptr<juce::Component> topBar (int w, int h, bool standalone)
{
    auto scene = std::make_unique<EditorScene> (w, h, standalone);
    auto& volume = scene->state().getMasterEffects().getVolumePanState().getVolume();
    volume.setNormalisedValue (standalone ? 0.4f : 0.85f);
    // The volume was changed behind an editor that already exists, so the main panel is told by
    // hand to read the state again.
    scene->editor->getMainPanel().stateChanged();

    // The standalone program with its settings open: the settings button lit.
    if (standalone)
        scene->manager().getEditorState().setExtraPanel (QVExtraPanelSettings);

    return scene;
}

const screenshots::Registration topBarPlugin{ "top_bar_plugin", 1024, 120,
                                              [] (int w, int h) { return topBar (w, h, false); } };
const screenshots::Registration topBarStandalone{ "top_bar_standalone", 1024, 120,
                                                  [] (int w, int h) { return topBar (w, h, true); } };

const screenshots::Registration tabBars{
    "tab_bar_each_page", 678, 8 * 45 + 10,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        // The loop below counts to 8 and the picture's height is worked out from 8 rows, so a page
        // added here needs both changed.
        const QVEditorPanel pages[] = { QVEditorPanelNone,    QVEditorPanelControls,
                                        QVEditorPanelEffects, QVEditorPanelModulation,
                                        QVEditorPanelChords,  QVEditorPanelArpeggiator,
                                        QVEditorPanelVector,  QVEditorPanelMaster };

        for (int i = 0; i < 8; ++i)
        {
            // Each row has its own processor because the chosen page is kept in the processor's
            // editor state; with a shared one all eight bars would show the same tab.
            auto& processor = stage->keep<QVProcessor>();
            // Rows start every 45 pixels and are 33 high, so 12 pixels separate them: row 0 covers
            // 10 to 43 and row 7 covers 325 to 358 of the 370.
            const juce::Rectangle<int> area (20, 10 + 45 * i, 638, 33);
            auto& frame = stage->add<InstrumentFrame> (area, processor, area.getWidth(), area.getHeight());
            frame.layersBackdrop (frame.getLocalBounds());
            frame.add<QVEditorSelector> (frame.getLocalBounds(), processor.getManager());
            // Chosen after the selector has been added, so the tab lights up through the selector
            // following the change.
            processor.getManager().getEditorState().setPanel (pages[i]);
        }

        return stage;
    }
};

const screenshots::Registration controlsPage{
    "controls_page_layer_off_and_modulated", 1024, 768,
    [] (int w, int h)
    {
        auto scene = std::make_unique<EditorScene> (w, h, false);
        auto& state = scene->state();

        auto& first = state.getLayer (0);
        // The voice mode is chosen by its value, and the parameter finds the matching index. Glide
        // and transpose take their own units, while the attack is given on the 0 to 1 scale.
        first.getVoiceMode().setIndexFromValue (QVVoiceMode::MONO);
        first.getGlide().setValue (0.35f);
        first.getTranspose().setValue (-7);
        first.getAttack().setNormalisedValue (0.2f);

        auto& modulated = state.getLayer (1);
        modulated.getVoiceMode().setIndexFromValue (QVVoiceMode::LEGATO);
        modulated.getOctave().setValue (3);
        modulated.getFineTune().setValue (25.0f);
        modulated.getTranspose().setValue (5);

        state.getLayer (2).getEnabled().setOn (false);
        // A negative fine tune here and a positive one on layer 1 show the control on both sides
        // of its centre.
        state.getLayer (3).getFineTune().setValue (-60.0f);

        // Engine 1 drives three of layer 2's settings; the links' ranges place the dots.
        using Dest = QVModulationDestDescriptor;
        // The destinations use the zero-based layer index, so the 1 in each of them is the layer
        // held in modulated above.
        auto& modulations = state.getModulationManager();
        const std::pair<Dest, float> links[] = { { Dest::LayerFineTune{ 1 }, 0.7f },
                                                 { Dest::LayerTranspose{ 1 }, 0.3f },
                                                 { Dest::LayerOctave{ 1 }, 0.55f } };
        for (const auto& [destination, position] : links)
        {
            modulations.addModulation (QVModulationSourceId::ModulationEngine{ 0 }, destination);
            // The link just added is the last in the list, so it has to be fetched right after
            // addModulation, before the next round adds another.
            auto& link = *modulations.getLinks().back();
            // Equal ends leave the range no width, so the dot stays put whatever the engine's
            // value: fine tune at 0.7, transpose at 0.3 and octave at 0.55.
            link.getState().rangeMin = position;
            link.getState().rangeMax = position;
        }

        for (int i = 0; i < 4; ++i)
            state.getLayer (i).notifyParametersChanged();

        scene->manager().getEditorState().setPanel (QVEditorPanelControls);
        auto& page = scene->editor->getControlsPanel();
        // The dots are refreshed by hand, after the links exist and the page is chosen, so they
        // are in place before the scene settles.
        for (int i = 0; i < 4; ++i)
            page.getColumn (i).refreshModulation();

        settle (*scene);
        return scene;
    }
};
} // namespace
