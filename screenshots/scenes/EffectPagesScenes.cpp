// The EFFECTS page with every effect type in a column, an empty slot, a bypassed slot, FX off and a layer
// switched off; the MASTER page with its FX on and off; the MODULATION page with a sine engine and a
// step sequence, each with a list of links.

#include "EditorScene.h"
#include "Scene.h"
#include "editor/QVEffectsPanel.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationLink.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVMasterPanel.h"
#include "panels/QVModulationPanel.h"

namespace
{
using screenshots::EditorScene;
using Dest = QVModulationDestDescriptor;
using Source = QVModulationSourceId;

// Each layer's slot 0 holds the type of its column; the selected slot shows its parameters.
std::unique_ptr<juce::Component> effectsPage (int w, int h, std::array<QVEffectType, 4> types,
                                              const std::function<void (QVState&)>& change = {})
{
    // The last argument is the standalone switch, as topBar uses it: false builds the plug-in form
    // of the editor.
    auto scene = std::make_unique<EditorScene> (w, h, false);
    auto& state = scene->state();

    for (int i = 0; i < 4; ++i)
    {
        // Each layer gets two effects: the column's own type in slot 0 and a Chorus in slot 2,
        // with slot 1 left unset between them. In the distortion scene layer 1 therefore holds
        // Chorus twice, and in the noise scene the Empty column still has its Chorus in slot 2.
        auto& stack = state.getLayer (i).getEffectsStack();
        stack.setSlotEffectType (0, (juce::uint8)types[(size_t)i]);
        stack.setSlotEffectType (2, (juce::uint8)QVEffectType::Chorus);
    }

    // Runs after the slot types are set, because a change may reach into the parameters of the
    // effect in a slot. The default argument is an empty std::function, which tests false and is
    // skipped.
    if (change)
        change (state);

    // The layers are edited when the editor already exists, so each one is notified once, after
    // the last edit from change.
    for (int i = 0; i < 4; ++i)
        state.getLayer (i).notifyParametersChanged();

    scene->manager().getEditorState().setPanel (QVEditorPanelEffects);

    // The dots the 30 Hz display would show by now.
    for (int i = 0; i < 4; ++i)
        scene->editor->getEffectsPanel().getColumn (i).getParameters().showModulation();

    // Settling comes last, when the state, the chosen page and the modulation dots are all in
    // place.
    screenshots::settle (*scene);
    return scene;
}

const screenshots::Registration reverbDelayEqFilter{
    "effects_page_reverb_delay_eq_filter", 1024, 768,
    [] (int w, int h)
    {
        // The list order is the layer order: Reverb lands in layer 0 and Filter in layer 3. The
        // link below has to name the same place, layer 3, slot 0 and type Filter, so reordering
        // the types means changing the link too.
        return effectsPage (
            w, h,
            { QVEffectType::Reverb, QVEffectType::Delay, QVEffectType::Equaliser, QVEffectType::Filter },
            [] (QVState& state)
            {
                // A modulated filter frequency shows its dot.
                state.getModulationManager().addModulation (
                    Source::ModulationEngine{ 0 },
                    Dest::LayerEffectParameter{ 3, 0, (std::uint8_t)QVEffectType::Filter,
                                                QVEffects::hashParameterName ("frequency") });
                // getLinks().back() is the link just added. Both ends of its range are 0.4, so the
                // range has no width and the dot stands at 0.4 whatever value the engine has
                // reached, which keeps the picture repeatable.
                state.getModulationManager().getLinks().back()->getState().rangeMin = 0.4f;
                state.getModulationManager().getLinks().back()->getState().rangeMax = 0.4f;
            });
    }
};

const screenshots::Registration distortionChorusPhaserLofi{
    "effects_page_distortion_chorus_phaser_lofi", 1024, 768,
    [] (int w, int h)
    {
        return effectsPage (
            w, h,
            { QVEffectType::Distortion, QVEffectType::Chorus, QVEffectType::Phaser, QVEffectType::LoFi });
    }
};

const screenshots::Registration compressorLimiterNoiseEmpty{
    "effects_page_compressor_limiter_noise_empty", 1024, 768,
    [] (int w, int h)
    {
        return effectsPage (
            w, h,
            { QVEffectType::Compressor, QVEffectType::Limiter, QVEffectType::Noise, QVEffectType::Empty });
    }
};

const screenshots::Registration bypassedFxOffLayerOff{
    "effects_page_bypassed_fx_off_layer_off_synced_delay", 1024, 768,
    [] (int w, int h)
    {
        return effectsPage (
            w, h, { QVEffectType::Phaser, QVEffectType::Reverb, QVEffectType::Noise, QVEffectType::Delay },
            [] (QVState& state)
            {
                // Three different switches, one layer each: here only slot 0 is bypassed and the
                // Chorus in slot 2 keeps its state, on layer 1 the whole stack is off, and layer 2
                // itself is disabled with its effects left on.
                state.getLayer (0).getEffectsStack().setSlotActive (0, false);
                state.getLayer (1).getEffectsStack().setActive (false);
                state.getLayer (2).getEnabled().setOn (false);
                auto& delay = state.getLayer (3).getEffectsStack();
                // The entry is found by position, so this depends on the order of the Delay's
                // parameters and on slot 0 already holding a Delay, which effectsPage has seen to
                // before calling this.
                delay.getSlotState (0).getEntries()[6].parameter->setNormalisedValue (1.0f); // sync
            });
    }
};

std::unique_ptr<juce::Component> masterPage (int w, int h, bool fxOn)
{
    auto scene = std::make_unique<EditorScene> (w, h, false);
    // Slots 0, 1 and 3 are filled and slot 2 is left out, so the page shows a gap. Slot 1 is
    // bypassed in both pictures; fxOn is the one thing that differs between them.
    auto& stack = scene->state().getMasterEffects();
    stack.setSlotEffectType (0, (juce::uint8)QVEffectType::Reverb);
    stack.setSlotEffectType (1, (juce::uint8)QVEffectType::Compressor);
    stack.setSlotEffectType (3, (juce::uint8)QVEffectType::Limiter);
    stack.setSlotActive (1, false);
    stack.setActive (fxOn);
    stack.getVolumePanState().getVolume().setNormalisedValue (0.6f);
    scene->manager().getEditorState().setPanel (QVEditorPanelMaster);
    // Bound after the stack is complete, so the page reads the final slots, switches and volume.
    scene->editor->getMasterPanel().bind (scene->state());
    screenshots::settle (*scene);
    return scene;
}

const screenshots::Registration masterOn{ "master_page_fx_on", 1024, 768,
                                          [] (int w, int h) { return masterPage (w, h, true); } };
const screenshots::Registration masterOff{ "master_page_fx_off", 1024, 768,
                                           [] (int w, int h) { return masterPage (w, h, false); } };

std::unique_ptr<juce::Component> modulationPage (int w, int h, bool sequence)
{
    auto scene = std::make_unique<EditorScene> (w, h, false);
    auto& state = scene->state();
    auto& modulations = state.getModulationManager();

    const Dest destinations[] = { Dest::LayerVolume{ 1 }, Dest::LayerFineTune{ 0 }, Dest::MasterVolume{},
                                  Dest::LayerEffectParameter{ 2, 1, (std::uint8_t)QVEffectType::Delay,
                                                              QVEffects::hashParameterName ("feedback") } };
    // With four destinations, i runs from 0 to 3 and each link gets an engine of its own; the
    // remainder matters only if the list grows beyond four.
    for (size_t i = 0; i < std::size (destinations); ++i)
        modulations.addModulation (Source::ModulationEngine{ (int)i % 4 }, destinations[i]);

    modulations.addModulation (Source::MPEPressure{}, Dest::LayerPan{ 3 });
    // Links are addressed in the order they were added: 1 is the fine tune of layer 0, 2 the
    // master volume and 3 the delay feedback. Links 0 and 4 keep their defaults, so the list shows
    // plain, narrowed, bypassed and inverted rows together.
    modulations.getLinks()[1]->getState().rangeMin = 0.2f;
    modulations.getLinks()[1]->getState().rangeMax = 0.7f;
    modulations.getLinks()[2]->getState().bypass = true;
    modulations.getLinks()[3]->getState().invert = true;

    auto& engine = state.getModulationEngine (sequence ? 1 : 0);

    if (sequence)
    {
        // Has to be the index of the engine edited here, or the page would show a different one.
        // Without a sequence neither the selection nor the engine is touched, and the page shows
        // them as they start.
        state.selectedModulationEngine = 1;
        engine.setSelectedShapeType (QVModulationShapeTypes::sequence);
        engine.setSequencerLenghtStepsNumber (12);
        engine.setMotion (QVModulationMotion::pingPong);
        engine.setInfinityActive (true);
        engine.setInfinityCounter (4);

        // The loop count matches the 12 steps set above. The sine keeps the values between 0.05
        // and 0.95: step 0 is 0.5, step 2 about 0.94 and step 5 about 0.06.
        for (int i = 0; i < 12; ++i)
            engine.setSequencerStepValue (i, 0.5f + 0.45f * std::sin ((float)i * 0.9f));
    }

    scene->manager().getEditorState().setPanel (QVEditorPanelModulation);
    auto& page = scene->editor->getModulationPanel();
    // The links already exist at this point, so binding and then updating the list by hand gives a
    // row to each of them before the picture is taken.
    page.bind (state);
    page.updateList();
    screenshots::settle (*scene);
    return scene;
}

const screenshots::Registration modulationSine{ "modulation_page_sine_with_links", 1024, 768,
                                                [] (int w, int h) { return modulationPage (w, h, false); } };
const screenshots::Registration modulationSequence{ "modulation_page_sequence_with_links", 1024, 768,
                                                    [] (int w, int h)
                                                    { return modulationPage (w, h, true); } };
} // namespace
