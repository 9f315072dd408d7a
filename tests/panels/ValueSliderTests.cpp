// Every slider of a described value is the control its description asks for: its ends, step, skew,
// double-click value and unit are read back from the slider and compared with the description, for each
// effect control, for the layer, master and arpeggiator sliders, and for the pages' number boxes; and the
// controls that took their ends from a description still have the ends, step and double-click they had.

#include <functional>

#include <gtest/gtest.h>

#include "browser/QVPackBox.h"
#include "panels/QVSettingsPanel.h"
#include "core/QVLayer.h"
#include "core/QVMidiManager.h"
#include "core/QVPlayhead.h"
#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "effects/QVCompressor.h"
#include "effects/QVDelay.h"
#include "effects/QVNoise.h"
#include "effects/QVVolumePan.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelHarness.h"
#include "panels/QVArpPanel.h"
#include "panels/QVChordsPanel.h"
#include "panels/QVEffectParameters.h"
#include "panels/QVXYPadPanel.h"
#include "performance/QVArpStep.h"
#include "sampler/QVSamplerSound.h"
#include "soundeditor/QVSoundEditor.h"
#include "soundeditor/QVSoundsEditorPanel.h"
#include "soundeditor/QVSoundsMappingsEditor.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
using Kind = QVEffectParameters::ControlKind;

// Checks one slider against one description, with exact comparisons except for the skew. A
// mid-point above 0 means a skewed slider, whose centre must give that value within a billionth of
// its span; any other mid-point means a linear one with a skew factor of 1.
void expectDescribes (juce::Slider& slider, const QVValueDescription& value)
{
    const auto& control = value.control;
    // The ends come from the control getters, not from the value's own minimum and maximum,
    // because a control may run on another scale than the value it stores: a sound's fraction of 0
    // to 1 is shown as 0 to 100.
    EXPECT_EQ (slider.getMinimum(), value.getControlMinimum());
    EXPECT_EQ (slider.getMaximum(), value.getControlMaximum());
    // In JUCE an interval of 0 means that the slider does not snap, so a step of 0 describes a
    // continuous control.
    EXPECT_EQ (slider.getInterval(), control.step);

    // A skewed slider has its mid-point at its centre.
    if (control.skewMidPoint > 0.0)
        EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), control.skewMidPoint,
                     1.0e-9 * (slider.getMaximum() - slider.getMinimum()));
    else
        EXPECT_EQ (slider.getSkewFactor(), 1.0);

    // The reset value is compared only where the description asks for a reset. Elsewhere
    // double-click return must be off, and the value it would return to does not matter.
    EXPECT_EQ (slider.isDoubleClickReturnEnabled(), control.resets);
    if (control.resets)
        EXPECT_EQ (slider.getDoubleClickReturnValue(), value.getControlReset());
    // The unit travels as a component property under this key. A slider without the property reads
    // as 0 here, so it passes only for the unit numbered 0.
    EXPECT_EQ ((int)slider.getProperties()["unitType"], (int)control.unit);
}

// The kinds that the effects panel builds as a juce::Slider. A new slider kind has to be added
// here too, or the test below fails when its control turns out to be a slider.
bool isSlider (Kind kind)
{
    return kind == Kind::bar || kind == Kind::centred || kind == Kind::gain || kind == Kind::dryWet;
}
} // namespace

TEST (ValueSliders, EveryEffectSliderIsTheControlItsValueDescribes)
{
    // The panel is built on its own, with no editor and no state bound, so what is read back comes
    // from its construction.
    QVEffectParameters panel;

    for (const auto& row : panel.getParameterControls())
    {
        SCOPED_TRACE (std::to_string ((int)row.type) + " " + std::string (row.parameterName));
        // An assertion, because the entry is followed on the next line. It ends the whole test,
        // not just this row.
        ASSERT_NE (row.entry, nullptr);
        EXPECT_EQ (row.parameterName, row.entry->value->name);
        auto* slider = dynamic_cast<juce::Slider*> (row.control);
        // Checks both directions: a slider kind must have produced a slider, and any other kind
        // must not have. Rows without a slider need nothing more.
        ASSERT_EQ (slider != nullptr, isSlider (row.entry->kind));

        if (slider != nullptr)
        {
            EXPECT_EQ (slider->getTitle(), juce::String (row.entry->title));
            expectDescribes (*slider, *row.entry->value);
        }
    }

    // The controls whose ends or double-click value are not those of their value's range and default.
    struct Case
    {
        QVEffectType type;
        const QVValueDescription& value;
        double lowest, highest, reset;
    };

    using namespace QVEffects;
    // These numbers are written out because the loop above compares the slider with its
    // description and would not notice both changing together. The delay, for example, must reset
    // to position 4 on a control that runs from 0 to 20.
    const Case cases[] = {
        { QVEffectType::Compressor, QVCompressor::Values::threshold, 0.0, 1.0,
          0.2238721f },                                                           // down to silence
        { QVEffectType::Delay, QVDelay::Values::delayRateRight, 0.0, 20.0, 4.0 }, // 1/2, not 1/4
        { QVEffectType::Noise, QVNoise::Values::attack, 0.0, 1.0, 0.0 },          // a position along 0..4 s
        { QVEffectType::Noise, QVNoise::Values::decay, 0.0, 1.0, 0.0 },           // below the 10 ms it holds
        { QVEffectType::Noise, QVNoise::Values::release, 0.0, 1.0, 0.0 }, // a position along 10 ms..10 s
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.value.name));
        // The cast is to a reference, so a control that is no slider throws std::bad_cast and
        // fails the test instead of giving a null pointer.
        auto& slider = dynamic_cast<juce::Slider&> (*panel.getControl (c.type, c.value));
        EXPECT_EQ (slider.getMinimum(), c.lowest);
        EXPECT_EQ (slider.getMaximum(), c.highest);
        // The compressor's expected reset is a float literal widened to double, so it matches a
        // description that holds the same float, not the decimal fraction at full double
        // precision.
        EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), c.reset);
    }
}

struct ValueSliderPages : ::testing::Test, PanelHarness
{
};

TEST_F (ValueSliderPages, EveryLayerMasterAndArpSliderIsTheControlItsValueDescribes)
{
    // The slider is given as a function, so it is looked up when its row is checked and not while
    // the table is being built. The description is held by reference and has to outlive the table.
    struct Case
    {
        const char* what;
        std::function<juce::Slider&()> slider;
        const QVValueDescription& value;
    };

    using QVEffects::QVVolumePan;

    const Case cases[] = {
        { "GLIDE", [&]() -> juce::Slider& { return column (1).getGlideSlider(); }, QVLayer::Values::glide },
        { "TRANSPOSE", [&]() -> juce::Slider& { return column (1).getTransposeSlider(); },
          QVLayer::Values::transpose },
        { "FINE TUNE", [&]() -> juce::Slider& { return column (1).getFineTuneSlider(); },
          QVLayer::Values::fineTune },
        { "ATTACK", [&]() -> juce::Slider& { return column (1).getEnvelope().getSlider (0); },
          QVLayer::Values::attack },
        { "DECAY", [&]() -> juce::Slider& { return column (1).getEnvelope().getSlider (1); },
          QVLayer::Values::decay },
        { "SUSTAIN", [&]() -> juce::Slider& { return column (1).getEnvelope().getSlider (2); },
          QVLayer::Values::sustain },
        { "RELEASE", [&]() -> juce::Slider& { return column (1).getEnvelope().getSlider (3); },
          QVLayer::Values::release },
        { "layer VOLUME",
          [&]() -> juce::Slider& { return strip (1).getVolumePan().getVolumeSlider().getSlider(); },
          QVVolumePan::Values::volume },
        { "layer PAN", [&]() -> juce::Slider& { return strip (1).getVolumePan().getPanSlider(); },
          QVVolumePan::Values::pan },
        { "top bar VOLUME", [&]() -> juce::Slider& { return topBar().getVolumeSlider(); },
          QVVolumePan::Values::masterVolume },
        { "MASTER page VOLUME", [&]() -> juce::Slider& { return master().getVolumeSlider(); },
          QVVolumePan::Values::masterVolume },
    };

    // One layer stands for the others: the column and strip cases all use index 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectDescribes (c.slider(), c.value);
    }

    // The master's VOLUME is linear and resets to its own value, the layer's is skewed.
    EXPECT_EQ (topBar().getVolumeSlider().getDoubleClickReturnValue(), 0.85);
    // Written as plain numbers because the loop above would also pass if the description itself
    // had become skewed or had another reset value.
    EXPECT_EQ (topBar().getVolumeSlider().getSkewFactor(), 1.0);

    auto& arp = editor->getArpPanel();

    // Takes the first and the last of the 32 steps in each of the four rows, which covers both
    // ends without checking all 128 sliders.
    for (int row = 0; row < 4; ++row)
        for (const auto step : { 0, 31 })
        {
            auto& slider = arp.getRow (row).getStep (step);
            SCOPED_TRACE ("arp row " + std::to_string (row) + " step " + std::to_string (step));
            // The description depends on what the row holds, so it is chosen by the row's type.
            // Rows of different types may therefore have different ends and steps.
            expectDescribes (slider, QVArpStep::Values::of (arp.getRow (row).getType()));
        }
}

namespace
{
// A control of a described value as the page built it before its description held it.
struct PageControl
{
    const char* what;
    std::function<juce::Slider&()> slider;
    const QVValueDescription& value;
    // Literal numbers on the control's scale, not the stored value's. They are a second witness
    // beside the description: if a description is edited by mistake, the slider follows it and
    // only these still disagree.
    double lowest, highest, step;
    bool resets;
};

// Checks each control twice, first against its description, then against the numbers in the table.
// A failure in the second part alone means that the description has moved and taken the slider
// with it.
void expectEach (const std::vector<PageControl>& controls)
{
    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.what);
        // The lookup runs once per row, and all the checks that follow use the same slider.
        auto& slider = c.slider();
        expectDescribes (slider, c.value);
        EXPECT_EQ (slider.getMinimum(), c.lowest);
        EXPECT_EQ (slider.getMaximum(), c.highest);
        EXPECT_EQ (slider.getInterval(), c.step);
        EXPECT_EQ (slider.isDoubleClickReturnEnabled(), c.resets);
    }
}
} // namespace

TEST_F (ValueSliderPages, EveryModulationAndVectorControlIsTheControlItsValueDescribes)
{
    auto& links = state().getModulationManager();
    // A RANGE slider belongs to a row of the modulation list, and a row needs a link. Without this
    // one, getRow (0) below would have no row to offer.
    links.addModulation (QVModulationSourceId::ModulationEngine{ 0 },
                         QVModulationDestDescriptor::LayerVolume{ 1 });
    // Has to come after the link is added and before the table is checked, since the RANGE entry
    // follows the row pointer without testing it.
    pumpMessages (30); // the list fills its rows on the next turn of the message loop

    auto& page = modulation();
    auto& vector = editor->getVectorPanel();
    using Engine = QVModulationEngine::Values;
    using Pad = QVXYPadEngine::Values;

    // RANGE has a step of 0, so it moves freely, while the sequencer steps and SHAPE AMP snap to
    // thousandths. The first and last sequencer steps stand for the 32 between and including them.
    expectEach ({
        { "RATE", [&]() -> juce::Slider& { return page.getRateSlider(); }, Engine::frequency, 0.1, 80.0, 0.1,
          false },
        { "STEPS", [&]() -> juce::Slider& { return page.getStepsBox().getSlider(); }, Engine::stepsNumber,
          1.0, 32.0, 1.0, false },
        { "infinity count", [&]() -> juce::Slider& { return page.getInfinity().getCountBox().getSlider(); },
          Engine::infinityCounter, 0.0, 64.0, 1.0, false },
        { "first step",
          [&]() -> juce::Slider& { return page.getWaveform().getSequencer().getStepSlider (0); },
          Engine::sequenceStep, 0.0, 1.0, 0.001, false },
        { "last step",
          [&]() -> juce::Slider& { return page.getWaveform().getSequencer().getStepSlider (31); },
          Engine::sequenceStep, 0.0, 1.0, 0.001, false },
        { "RANGE", [&]() -> juce::Slider& { return page.getModulationList().getRow (0)->getRangeSlider(); },
          QVModulationState::Values::rangeMin, 0.0, 1.0, 0.0, false },
        { "vector RATE", [&]() -> juce::Slider& { return vector.getRateSlider(); }, Pad::movementFrequency,
          0.1, 80.0, 0.1, false },
        { "SHAPE AMP", [&]() -> juce::Slider& { return vector.getShapeAmpSlider(); }, Pad::shapeAmplitud, 0.0,
          1.0, 0.001, false },
    });

    // The range slider holds both ends of the link's range, which share their ends and step.
    EXPECT_EQ (QVModulationState::Values::rangeMax.minimum, QVModulationState::Values::rangeMin.minimum);
    // The table compares the RANGE slider with rangeMin alone. These equalities carry the result
    // over to rangeMax, because one slider can have just one pair of ends and one step for both
    // thumbs.
    EXPECT_EQ (QVModulationState::Values::rangeMax.maximum, QVModulationState::Values::rangeMin.maximum);
    EXPECT_EQ (QVModulationState::Values::rangeMax.control.step,
               QVModulationState::Values::rangeMin.control.step);
}

TEST_F (ValueSliderPages, EveryArpAndChordControlIsTheControlItsValueDescribes)
{
    auto& arp = editor->getArpPanel();
    // One chord column is enough for the three chord controls; index 2 avoids relying on the
    // first.
    auto& chords = editor->getChordsPanel().getColumn (2);
    using Arp = QVArpEngine::Values;
    using Chord = QVChordEngine::Values;

    // None of these resets on a double-click, so each row ends in false. SWING alone has no step,
    // and the sequence length starts at 2, not at 1.
    expectEach ({
        { "arp RATE", [&]() -> juce::Slider& { return arp.getTypeAndRate().getRateSlider(); },
          Arp::stepLength, 0.0, 20.0, 1.0, false },
        { "SWING", [&]() -> juce::Slider& { return arp.getTypeAndRate().getSwingSlider(); }, Arp::swing, 0.0,
          100.0, 0.0, false },
        { "sequence length", [&]() -> juce::Slider& { return arp.getLengthSlider(); }, Arp::sequencerLength,
          2.0, 32.0, 1.0, false },
        { "VELOCITY OFFSET", [&]() -> juce::Slider& { return chords.getVelocitySlider(); },
          Chord::velocityOffset, 0.0, 100.0, 1.0, false },
        { "STRUM OFFSET", [&]() -> juce::Slider& { return chords.getStrumSlider(); }, Chord::strumOffset, 0.0,
          100.0, 1.0, false },
        { "BEND", [&]() -> juce::Slider& { return chords.getBendSlider(); }, Chord::bendAmount, 0.0, 100.0,
          1.0, false },
    });

    // The length handle above the steps drags over the same lengths as the length box.
    EXPECT_EQ (QVArpStepsSequencer::draggedLength (16, -1.0e6f, 10), 2);
    // A drag of a million from a length of 16 passes either limit by far, so the result is the
    // limit itself: 2 to one side, 32 to the other. These are the ends given for the sequence
    // length in the table, and both places have to change together.
    EXPECT_EQ (QVArpStepsSequencer::draggedLength (16, 1.0e6f, 10), 32);
}

TEST_F (ValueSliderPages, EverySoundEditorBoxIsTheControlItsValueDescribes)
{
    auto& panel = editor->getSoundsEditorPanel();
    auto& sound = panel.getSoundEditor();
    using Sound = QVSamplerSound::Values;
    // Most boxes wrap their slider together with a title and are opened through this helper. The
    // loop boxes and the velocity pair expose their sliders as members, so their rows reach them
    // directly.
    const auto box = [] (QVBoxSliderWithTitle& b) -> juce::Slider& { return b.getSlider(); };

    // The velocity sliders have different ends: low runs from 0 to 118 and high from 9 to 127. At
    // both extremes, 0 with 9 and 118 with 127, the two are 9 apart. The loop points move in whole
    // percents, whereas the sample's start and end move in hundredths.
    expectEach ({
        { "SAMPLE START", [&]() -> juce::Slider& { return box (sound.getSampleStartBox()); }, Sound::start,
          0.0, 100.0, 0.01, false },
        { "SAMPLE END", [&]() -> juce::Slider& { return box (sound.getSampleEndBox()); }, Sound::end, 0.0,
          100.0, 0.01, false },
        { "START LOOP", [&]() -> juce::Slider& { return sound.getStartLoopBox().valueBox; }, Sound::loopStart,
          0.0, 100.0, 1.0, false },
        { "END LOOP", [&]() -> juce::Slider& { return sound.getEndLoopBox().valueBox; }, Sound::loopEnd, 0.0,
          100.0, 1.0, false },
        { "FADE IN", [&]() -> juce::Slider& { return box (sound.getFadeInBox()); }, Sound::fadeIn, 0.0, 100.0,
          0.01, false },
        { "FADE OUT", [&]() -> juce::Slider& { return box (sound.getFadeOutBox()); }, Sound::fadeOut, 0.0,
          100.0, 0.01, false },
        { "X-FADE", [&]() -> juce::Slider& { return box (sound.getCrossfadeBox()); }, Sound::loopCrossfade,
          0.0, 100.0, 0.01, false },
        { "VOLUME", [&]() -> juce::Slider& { return box (sound.getVolumeBox()); }, Sound::volume, 0.0, 100.0,
          1.0, false },
        { "TUNE", [&]() -> juce::Slider& { return box (sound.getTuneBox()); }, Sound::tune, -24.0, 24.0, 1.0,
          false },
        { "PAN", [&]() -> juce::Slider& { return box (sound.getPanBox()); }, Sound::pan, -50.0, 50.0, 1.0,
          false },
        { "VELOCITY low", [&]() -> juce::Slider& { return sound.getVelocityBox().lower; }, Sound::velocityMin,
          0.0, 118.0, 1.0, false },
        { "VELOCITY high", [&]() -> juce::Slider& { return sound.getVelocityBox().upper; },
          Sound::velocityMax, 9.0, 127.0, 1.0, false },
        { "BPM", [&]() -> juce::Slider& { return box (sound.getBpmBox()); }, Sound::bpm, 60.0, 240.0, 1.0,
          false },
        { "ROOT NOTE",
          [&]() -> juce::Slider& { return panel.getMappingsEditor().getRootNoteBox().getSlider(); },
          Sound::rootNote, 0.0, 127.0, 1.0, false },
    });

    // The percentage boxes carry their sign; the others print their own text or a plain number.
    for (auto* percentage : { &sound.getSampleStartBox(), &sound.getSampleEndBox(), &sound.getFadeInBox(),
                              &sound.getFadeOutBox(), &sound.getCrossfadeBox() })
        EXPECT_EQ (percentage->getSlider().getTextValueSuffix(), "%");
    // An empty suffix is checked as well, so that a sign given to every box by mistake would be
    // noticed.
    for (auto* plain : { &sound.getVolumeBox(), &sound.getTuneBox(), &sound.getPanBox(), &sound.getBpmBox() })
        EXPECT_EQ (plain->getSlider().getTextValueSuffix(), "");
}

// What a box shows of a sound's value and what it writes back are what the page worked out before the
// description held the mapping: a fraction times 100 and back in single precision, the pan through
// -1..1 onto -50..50 and back.
TEST (ValueSliders, TheSoundBoxesShowAndWriteTheirValuesAsThePageDid)
{
    using Sound = QVSamplerSound::Values;

    // All seven share one mapping, so the same loop serves them, including the loop points, whose
    // boxes use just every hundredth of these positions.
    for (const auto* fraction : { &Sound::start, &Sound::end, &Sound::loopStart, &Sound::loopEnd,
                                  &Sound::fadeIn, &Sound::fadeOut, &Sound::loopCrossfade })
    {
        SCOPED_TRACE (std::string (fraction->name));

        // Walks 0 to 100 in hundredths, ends included, which is every position a box with a step
        // of 0.01 can take.
        for (int i = 0; i <= 10000; ++i)
        {
            // At i = 1234 the box shows 12.34, and 0.1234 is stored. The comparison is exact, so
            // the order matters: the shown value becomes a float first and is then divided by 100.
            // Dividing in double and rounding afterwards could differ in the last bit, and so
            // change a stored sound.
            const auto shown = 0.01 * i;
            ASSERT_EQ (fraction->fromControl<float> (shown), (float)shown / 100.0f) << shown;
            // The way back multiplies in double: a stored 0.25 shows as 25. The assertion stops at
            // the first mismatch, so a broken mapping does not print thousands of failures.
            const auto stored = (float)i / 10000.0f;
            ASSERT_EQ (fraction->toControl (stored), stored * 100.0) << stored;
        }
    }

    // Every whole position of the PAN box: -50 is stored as -1, 0 as 0 and 25 as 0.5. Both sides
    // are narrowed to float before they are compared.
    for (int shown = -50; shown <= 50; ++shown)
        ASSERT_EQ ((float)Sound::pan.fromControl (shown),
                   (float)juce::jmap ((double)shown, -50.0, 50.0, -1.0, 1.0));
    // Goes in thousandths, finer than the box's step of 1, because a stored pan need not lie on a
    // step. 0.25 maps to 12.5, so the mapping itself must not round.
    for (int i = -1000; i <= 1000; ++i)
    {
        const auto stored = (float)i / 1000.0f;
        ASSERT_EQ (Sound::pan.toControl (stored), juce::jmap ((double)stored, -1.0, 1.0, -50.0, 50.0))
            << stored;
    }
}

TEST_F (ValueSliderPages, EverySettingsWheelTempoAndPackBoxIsTheControlItsValueDescribes)
{
    auto& settings = editor->getSettingsPanel();
    // Set before the second top bar is built, because the fixture's own bar has no tempo box. The
    // mode and both local panels live until the end of the test, as the table's functions return
    // references into them.
    const QVProgramMode::Scoped standalone (true);
    QVMainPanel standaloneBar (manager());
    QVPackBox pack (manager());
    using Midi = QVMidiManager::Values;
    using Settings = QVSettings::Values;

    // The wheels use the ranges of MIDI: 14 bits for pitch bend, 0 to 16383, and 7 bits for the
    // mod wheel, 0 to 127. The preload and read cache boxes start at one step, 8 and 32, so their
    // positions are whole multiples of it and never 0.
    expectEach ({
        { "MPE pitch bend", [&]() -> juce::Slider& { return settings.getMpePitchBendBox().getSlider(); },
          Midi::perNotePitchBendRange, 1.0, 48.0, 1.0, false },
        { "MASTER pitch bend",
          [&]() -> juce::Slider& { return settings.getMasterPitchBendBox().getSlider(); },
          Midi::masterPitchBendRange, 1.0, 48.0, 1.0, false },
        { "PRELOAD BUFFERS", [&]() -> juce::Slider& { return settings.getPreloadBuffersBox().getSlider(); },
          Settings::preloadCacheBuffers, 8.0, 256.0, 8.0, false },
        { "READ CACHE", [&]() -> juce::Slider& { return settings.getReadCacheBox().getSlider(); },
          Settings::readCacheSize, 32.0, 4096.0, 32.0, false },
        { "THREADS", [&]() -> juce::Slider& { return settings.getThreadsBox().getSlider(); },
          Settings::readCacheThreads, 1.0, 4.0, 1.0, false },
        { "pitch wheel", [&]() -> juce::Slider& { return keyboardArea().getPitchWheel(); }, Midi::pitchWheel,
          0.0, 16383.0, 1.0, false },
        { "mod wheel", [&]() -> juce::Slider& { return keyboardArea().getModWheel(); }, Midi::modWheel, 0.0,
          127.0, 1.0, false },
        { "standalone tempo", [&]() -> juce::Slider& { return *standaloneBar.getTempoBox(); },
          QVPlayhead::Values::tempo, 60.0, 240.0, 1.0, false },
        { "pack panel opacity", [&]() -> juce::Slider& { return pack.opacitySlider; },
          QVLibraryManager::Pack::Values::panelAlpha, 0.0, 100.0, 1.0, false },
    });

    // The wheels start at rest, the pitch wheel at its centre.
    EXPECT_EQ (keyboardArea().getPitchWheel().getValue(), 8192.0);
    // Rest differs between the wheels: 8192 is the middle of the 14-bit pitch range, whereas the
    // mod wheel rests at its lower end.
    EXPECT_EQ (keyboardArea().getModWheel().getValue(), 0.0);
    EXPECT_EQ (pack.opacitySlider.getTextValueSuffix(), "%");
    // The space belongs to the suffix, since JUCE puts the suffix straight after the number.
    EXPECT_EQ (settings.getReadCacheBox().getSlider().getTextValueSuffix(), " MB");
}
