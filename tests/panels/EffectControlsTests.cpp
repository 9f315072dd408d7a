// What each effect control writes into the selected slot's effect and shows when it reads it back, type
// by type; reads of a stored 1.0 held to the last value; writes held to 0..1; controls of another type
// writing nothing; the modulation display on the layer and master panels.

#include <gtest/gtest.h>

#include "core/QVProgramMode.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelFixture.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
using Dest = QVModulationDestDescriptor;

// The fixture's panel and stack helpers both default to index 1, layer 2, so a test that writes
// through a control and reads the effect looks at the same layer. Pass the same index to both when
// another layer is wanted.
struct EffectControls : ::testing::Test, PanelFixture
{
    EffectControls() { editorState().setPanel (QVEditorPanelEffects); }

    QVLayerEffectsComponent& effectColumn (int i) { return effects().getColumn (i); }
    QVEffectParameters& panel (int i = 1) { return effectColumn (i).getParameters(); }
    QVEffectsStack& stack (int i = 1) { return layer (i).getEffectsStack(); }

    // Layer 2's selected slot (2) holds an effect of the type.
    void use (QVEffectType type)
    {
        // One slot is reused for every type, so each call replaces the effect that the call before
        // it put there. References taken from parameter() belong to the effect of that moment and
        // must be fetched again afterwards.
        stack().setSelectedSlot (2);
        stack().setSlotEffectType (2, (juce::uint8)type);
    }

    // Looks the parameter up in the effect of the selected slot, so use() has to run first with
    // the same type. Asking for the phaser's rate while the slot holds a chorus gives null.
    QVParameter& parameter (QVEffectType type, std::string_view name)
    {
        auto* p = panel().findParameter (type, name);
        EXPECT_NE (p, nullptr) << name;
        return *p;
    }

    // The panel keeps controls for the types that are not shown too, so this works whatever the
    // slot holds. The cast is to a reference: a control that is no slider throws and fails the
    // test instead of giving null.
    juce::Slider& slider (QVEffectType type, std::string_view name)
    {
        return dynamic_cast<juce::Slider&> (*panel().getControl (type, name));
    }

    // Counts the dots a slider would draw, from the properties the panel leaves on it. No value
    // list, a value that is no array, or drawing switched off each count as 0; a missing
    // "canDrawModulation" counts as switched on.
    int dotsOn (juce::Component& c)
    {
        const auto& properties = c.getProperties();
        const auto* values = properties.getVarPointer ("modulationValues");
        const auto canDraw = properties.getWithDefault ("canDrawModulation", true);
        return (bool)canDraw && values != nullptr && values->isArray() ? values->getArray()->size() : 0;
    }
};
} // namespace

// Takes each slider through a full round: slider to stored value, then stored value back to
// slider. The two ends can differ, because sliders snap to their own steps and some hold a lower
// limit above 0.
TEST_F (EffectControls, EachSliderWritesItsParameterAndReadsItBack)
{
    struct Case
    {
        QVEffectType type;
        const char* name;
        double value;     // set on the slider
        float normalised; // then stored
        double shown;     // after writing the parameter back and reading it
        const char* text; // the value text the look prints, or null
    };

    // Continuous ranges store (value - low) / span: 250 ms on 0.1..1000 gives 249.9 / 999.9, about
    // 0.25. Stepped ranges store the middle of a step, so rounding cannot slip into a neighbour:
    // rate 7 of 0..20 gives 7.5 / 21, bit 33 of 1..33 gives 32.5 / 33, tune -24 of -24..24 gives
    // 0.5 / 49. The compressor's attack steps by 1 from 0.1, so 5.0 lands on 5.1 and stores 5.0 /
    // 999.9.
    const Case cases[] = {
        { QVEffectType::Delay, "delay_time_left", 250.0, (float)((250.0 - 0.1) / 999.9), 250.0, "250ms" },
        { QVEffectType::Delay, "delay_rate_left", 7.0, 7.5f / 21.0f, 7.0, "1/4" },
        { QVEffectType::Delay, "feedback", 0.25, 0.25f, 0.25, nullptr },
        { QVEffectType::LoFi, "bit", 33.0, 32.5f / 33.0f, 33.0, "OFF" },
        { QVEffectType::LoFi, "bit", 32.0, 31.5f / 33.0f, 32.0, "32" },
        { QVEffectType::Compressor, "attack", 5.0, (float)((5.1 - 0.1) / 999.9), 5.1, nullptr },
        { QVEffectType::Compressor, "threshold", 0.0, 0.0f, 0.1, nullptr },
        { QVEffectType::Phaser, "feedback", -0.5, 0.25f, -0.5, nullptr },
        { QVEffectType::Equaliser, "freq_2", 2000.0, (float)((2000.0 - 600.0) / 5400.0), 2000.0, nullptr },
        { QVEffectType::Noise, "attack", 0.5, 0.5f, 0.5, nullptr },                            // 2 s of 0..4
        { QVEffectType::Noise, "release", 1.0, (float)((10.0 - 0.01) / 19.99), 1.0, nullptr }, // 10 s
        { QVEffectType::Noise, "decay", 0.0, 0.0f, 0.01, nullptr },
        { QVEffectType::Noise, "tune", -24.0, 0.5f / 49.0f, -24.0, nullptr },
    };

    for (const auto& c : cases)
    {
        use (c.type);
        auto& s = slider (c.type, c.name);
        // Counted after the type is set, so the comparison covers the slider change alone.
        const auto steps = undoSteps();
        // The synchronous notification runs the panel's handler before setValue returns, so the
        // parameter can be read on the next line without pumping messages.
        s.setValue (c.value, juce::sendNotificationSync);
        EXPECT_NEAR (parameter (c.type, c.name).getNormalisedValue(), c.normalised, 1.0e-5f) << c.name;
        EXPECT_EQ (undoSteps(), steps) << "a value change alone pushes nothing";

        // Moves the slider elsewhere without telling the panel, so the parameter keeps its value.
        // Otherwise the slider would still hold what was set on it, and the check below would pass
        // even if updateFromEffect did nothing.
        s.setValue (s.getMinimum() + (s.getMaximum() - s.getMinimum()) * 0.37, juce::dontSendNotification);
        panel().updateFromEffect();
        // The tolerance leaves room for a float stored in 0..1 and stretched back over a span of
        // up to 999.9.
        EXPECT_NEAR (s.getValue(), c.shown, 1.0e-3) << c.name;

        if (c.text != nullptr)
            EXPECT_TRUE (drawnText (s).contains (c.text)) << c.name << ": " << drawnText (s);
    }

    // Whole steps from 0.1: the default attack of 2 ms shows as 2.1.
    use (QVEffectType::Compressor);
    // The loop ended with a noise effect in the slot, so this compressor is a new one at its
    // defaults; the attack stored by the loop must not come back.
    panel().updateFromEffect();
    EXPECT_NEAR (slider (QVEffectType::Compressor, "attack").getValue(), 2.1, 1.0e-9);
}

// Splitting 0..1 into equal steps leaves exactly 1.0 one step past the end: 1.0 * 21 is 21, while
// the last delay rate is 20. Each reader has to hold that to its last value.
TEST_F (EffectControls, AStoredOneReadsTheLastValue)
{
    struct Case
    {
        QVEffectType type;
        const char* name;
        double shown;
    };

    // Without the hold, the rates would read 21, the bit depth 34 and the tune 25, all outside
    // their sliders' steps.
    const Case cases[] = {
        { QVEffectType::Delay, "delay_rate_left", 20.0 },
        { QVEffectType::Delay, "delay_rate_right", 20.0 },
        { QVEffectType::LoFi, "bit", 33.0 },
        { QVEffectType::Noise, "tune", 24.0 },
    };

    for (const auto& c : cases)
    {
        use (c.type);
        parameter (c.type, c.name).setNormalisedValue (1.0f);
        panel().updateFromEffect();
        EXPECT_EQ (slider (c.type, c.name).getValue(), c.shown) << c.name;
    }

    // Four presets, so 1.0 * 4 points at a button 4 that does not exist; button 3 has to light.
    use (QVEffectType::Reverb);
    parameter (QVEffectType::Reverb, "preset").setNormalisedValue (1.0f);
    panel().updateFromEffect();
    EXPECT_TRUE (dynamic_cast<juce::Button&> (*panel().getControl (QVEffectType::Reverb, "preset", 3))
                     .getToggleState());

    // Three modes, so 1.0 * 3 is held to index 2.
    use (QVEffectType::Filter);
    parameter (QVEffectType::Filter, "type").setNormalisedValue (1.0f);
    panel().updateFromEffect();
    auto& filterTypes = dynamic_cast<QVEffectParameters::QVFilterTypeSelector&> (
        *panel().getControl (QVEffectType::Filter, "type"));
    EXPECT_EQ (filterTypes.getSelectedIndex(), 2);

    // A stored 15 plays the last recording: it is labelled as that one.
    use (QVEffectType::Noise);
    auto& noiseTypes = dynamic_cast<QVEffectParameters::QVNoiseTypeSelector&> (
        *panel().getControl (QVEffectType::Noise, "type"));
    // The stored range has 16 steps but only 15 labels. 14.5 / 16 is index 14, labelled 15; 15.5 /
    // 16 is index 15 and shares that label; 1.0 gives 16 and is held as well. 0.5 / 16 is index 0,
    // labelled 1.
    for (const auto& [stored, label] :
         { std::pair{ 1.0f, "NOISE 15" }, std::pair{ 15.5f / 16.0f, "NOISE 15" },
           std::pair{ 14.5f / 16.0f, "NOISE 15" }, std::pair{ 0.5f / 16.0f, "NOISE 1" } })
    {
        parameter (QVEffectType::Noise, "type").setNormalisedValue (stored);
        panel().updateFromEffect();
        EXPECT_EQ (noiseTypes.getLabelText(), label) << stored;
    }
}

// The undo count runs on through the whole test, so each expected number includes the steps of the
// buttons clicked before it.
TEST_F (EffectControls, ButtonsPushOneStepAndTheFilterModeNone)
{
    use (QVEffectType::Delay);
    auto& sync = dynamic_cast<juce::Button&> (*panel().getControl (QVEffectType::Delay, "sync"));
    // A new delay starts with sync on; the click below has to turn it off for the rates to give
    // way to the times.
    ASSERT_TRUE (sync.getToggleState());
    EXPECT_TRUE (panel().getControl (QVEffectType::Delay, "delay_rate_left")->isVisible());
    click (sync);
    EXPECT_FLOAT_EQ (parameter (QVEffectType::Delay, "sync").getNormalisedValue(), 0.0f);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_TRUE (panel().getControl (QVEffectType::Delay, "delay_time_left")->isVisible());
    EXPECT_FALSE (panel().getControl (QVEffectType::Delay, "delay_rate_left")->isVisible());

    use (QVEffectType::Filter);
    auto& filterTypes = dynamic_cast<QVEffectParameters::QVFilterTypeSelector&> (
        *panel().getControl (QVEffectType::Filter, "type"));
    // Mode 1 of three is stored as the middle of its step, 1.5 / 3 = 0.5.
    click (filterTypes.getButton (1));
    EXPECT_NEAR (parameter (QVEffectType::Filter, "type").getNormalisedValue(), 1.5f / 3.0f, 1.0e-6f);
    EXPECT_EQ (undoSteps(), 1) << "the filter mode is no undo step";

    use (QVEffectType::Reverb);
    click (dynamic_cast<juce::Button&> (*panel().getControl (QVEffectType::Reverb, "preset", 2)));
    // Preset 2 of four is stored as 2.5 / 4 = 0.625.
    EXPECT_NEAR (parameter (QVEffectType::Reverb, "preset").getNormalisedValue(), 2.5f / 4.0f, 1.0e-6f);
    EXPECT_EQ (undoSteps(), 2);

    use (QVEffectType::Noise);
    auto& noiseTypes = dynamic_cast<QVEffectParameters::QVNoiseTypeSelector&> (
        *panel().getControl (QVEffectType::Noise, "type"));
    // Calls the handler the panel gave the selector, as a press on an arrow would, to reach index
    // 14 in one go.
    noiseTypes.onTypeChanged (14);
    EXPECT_EQ (noiseTypes.getLabelText(), "NOISE 15");
    EXPECT_EQ (undoSteps(), 3);
}

TEST_F (EffectControls, AControlOfAnotherTypeWritesNothing)
{
    use (QVEffectType::Chorus);
    auto& chorusRate = parameter (QVEffectType::Chorus, "rate");
    const auto before = chorusRate.getNormalisedValue();

    // The phaser's RATE is another control with the same id.
    slider (QVEffectType::Phaser, "rate").setValue (50.0, juce::sendNotificationSync);
    // Compared exactly: nothing may be written, not even the same value after a round through the
    // slider's steps.
    EXPECT_EQ (chorusRate.getNormalisedValue(), before);
    EXPECT_EQ (panel().findParameter (QVEffectType::Phaser, "rate"), nullptr);
}

TEST_F (EffectControls, TheStandaloneDelayShowsItsTimesWithSyncOn)
{
    // Has to outlive every check below, since the delay's visible controls depend on the mode.
    const QVProgramMode::Scoped standalone (true);
    use (QVEffectType::Delay);
    // With sync off the times would show in a plug-in too, and the checks below would prove
    // nothing about the standalone mode.
    ASSERT_GE (parameter (QVEffectType::Delay, "sync").getNormalisedValue(), 0.5f);
    // The fixture built the panel before the mode changed, so the type is shown again to work out
    // the visibility under the new mode.
    panel().showEffectType ((juce::uint8)QVEffectType::Delay);
    panel().updateFromEffect();

    EXPECT_TRUE (panel().getControl (QVEffectType::Delay, "delay_time_left")->isVisible());
    EXPECT_TRUE (panel().getControl (QVEffectType::Delay, "delay_time_right")->isVisible());
    EXPECT_FALSE (panel().getControl (QVEffectType::Delay, "delay_rate_left")->isVisible());
    EXPECT_FALSE (panel().getControl (QVEffectType::Delay, "sync")->isVisible());
}

// A bound panel runs a timer that reads the modulation state, so unbinding has to stop it and drop
// the stack; binding again has to start it.
TEST_F (EffectControls, UnbindStopsTheModulationDisplay)
{
    ASSERT_TRUE (panel().hasModulationTimer());
    effectColumn (1).unbind();
    EXPECT_FALSE (panel().hasModulationTimer());
    EXPECT_EQ (panel().getStack(), nullptr);

    // Nothing of the old state is touched while unbound.
    panel().showModulation();
    // With no stack to read, this has to return without doing anything.
    panel().updateFromEffect();
    effectColumn (1).bind (state().getModulationManager(), layer (1));
    EXPECT_TRUE (panel().hasModulationTimer());
}

TEST_F (EffectControls, AnAddedLinkShowsItsDotsOnLayerAndMasterPanels)
{
    use (QVEffectType::Phaser);
    // Links name a parameter by the hash of its name, so this must be the very name the effect
    // registers.
    const auto feedback = QVEffects::hashParameterName ("feedback");
    auto& modulations = state().getModulationManager();
    modulations.addModulation (
        QVModulationSourceId::ModulationEngine{ 0 },
        Dest::LayerEffectParameter{ 1, 2, (std::uint8_t)QVEffectType::Phaser, feedback });

    auto& masterStack = state().getMasterEffects();
    masterStack.setSlotEffectType (0, (juce::uint8)QVEffectType::Compressor);
    masterStack.setSelectedSlot (0);
    modulations.addModulation (QVModulationSourceId::ModulationEngine{ 1 },
                               Dest::MasterEffectParameter{ 0, (std::uint8_t)QVEffectType::Compressor,
                                                            QVEffects::hashParameterName ("attack") });
    // Called directly, so the dots are there at once and the test does not wait for the panels'
    // timers.
    panel().showModulation();
    master().getParameters().showModulation();

    EXPECT_EQ (dotsOn (slider (QVEffectType::Phaser, "feedback")), 1);
    // The rate belongs to the same effect in the same slot, so this shows that dots are matched by
    // parameter and not by slot alone.
    EXPECT_EQ (dotsOn (slider (QVEffectType::Phaser, "rate")), 0);
    auto& masterAttack = *master().getParameters().getControl (QVEffectType::Compressor, "attack");
    EXPECT_EQ (dotsOn (masterAttack), 1);

    // The list shows both links with their dots.
    pumpMessages (30);
    auto& list = modulation().getModulationList();
    // Row 1 is the second link added, the master one. The assertion stops the test before the row
    // is dereferenced.
    ASSERT_NE (list.getRow (1), nullptr);
    auto& look =
        dynamic_cast<QVModulationRangeSliderLAF&> (list.getRow (1)->getRangeSlider().getLookAndFeel());
    EXPECT_EQ (look.valuesProvider().size(), 1u);

    // The dots live in the slider's properties, so showModulation has to run once more to clear
    // those of a link that is gone.
    modulations.removeAllModulations();
    panel().showModulation();
    EXPECT_EQ (dotsOn (slider (QVEffectType::Phaser, "feedback")), 0) << "no link, no dots";
}

TEST_F (EffectControls, ABypassedSlotIsDimmedAndStillEditable)
{
    use (QVEffectType::Distortion);
    click (effectColumn (1).getSlotList().getRow (2).getActiveButton());
    ASSERT_FALSE (stack().isSlotActive (2));

    auto& drive = slider (QVEffectType::Distortion, "drive");
    // JUCE keeps a component's alpha in 8 bits: 0.3 * 255 is 76.5, which comes back as 76 / 255 or
    // 77 / 255, about 0.298 or 0.302. Hence the wide tolerance.
    EXPECT_NEAR (drive.getAlpha(), 0.3f, 0.005f);
    drive.setValue (0.2, juce::sendNotificationSync);
    EXPECT_NEAR (parameter (QVEffectType::Distortion, "drive").getNormalisedValue(), 0.2f, 1.0e-6f);
}
