// The six sliders that edit a layer: VOLUME and PAN of the strip, ATTACK, DECAY, SUSTAIN and RELEASE of
// the envelope. Each case names how to reach the slider, what it edits and how it resets.

#include <array>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "controls/QVEnvelopeController.h"
#include "controls/QVLayerParameterEdit.h"
#include "controls/QVVolumePanController.h"
#include "core/InstrumentFixture.h"
#include "core/QVUndoHistory.h"
#include "effects/QVEffectsStack.h"
#include "kiln/Animator.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVXYPadEngine.h"
#include "support/EditorFixture.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using tessellon::test::InstrumentFixture;

using namespace tessellon::test;

namespace
{
using Dest = QVModulationDestDescriptor;

// Declared ahead because the cases take the fixture as an argument while the fixture's helpers
// take a case.
struct LayerSliders;

// One row of the table that most tests here loop over. Controls are looked up through functions
// and not stored as pointers, because the table is shared by all tests while each test builds its
// own controls.
struct SliderCase
{
    const char* name;
    // What takes the mouse (the volume bar forwards to its inner slider) and the slider itself.
    std::function<juce::Component&(LayerSliders&, int layer)> target;
    std::function<juce::Slider&(LayerSliders&, int layer)> slider;
    // Picks the parameter out of whichever layer it is given, so the same row serves layer 0 and
    // layer 1 and still works after a layer object has been replaced.
    QVLayerParameterEdit::ParameterOf parameter;
    Dest destination; // of layer 0
    // This and the next field are slider values, not positions along the track: on the volume bar
    // 0.75 is shown as 85 percent.
    double doubleClickValue;
    // The value that the skew places at half of the slider's travel.
    double midSliderValue;
};

// Controls for two layers: tests edit layer 0, and layer 1 shows whether a linked edit arrives or
// an unlinked one stays away.
struct LayerSliders : ::testing::Test
{
    LayerSliders()
    {
        for (int i = 0; i < 2; ++i)
        {
            auto& volumePan = *(volumePans[(size_t)i] = std::make_unique<QVVolumePanController>());
            host.addAndMakeVisible (volumePan);
            volumePan.setBounds (253 * i, 330, 253, 85);
            // The layer is looked up from the state passed in, so a rebind reaches the current
            // layer and not one remembered from construction.
            host.keepBound ([&volumePan, i] (QVState& state) { volumePan.bind (state, state.getLayer (i)); },
                            [&volumePan] { volumePan.unbind(); });

            auto& envelope = *(envelopes[(size_t)i] = std::make_unique<QVEnvelopeController>());
            host.addAndMakeVisible (envelope);
            envelope.setBounds (253 * i + 21, 100, 210, 122);
            host.keepBound ([&envelope, i] (QVState& state) { envelope.bind (state, state.getLayer (i)); },
                            [&envelope] { envelope.unbind(); });
        }
    }

    QVState& state() { return instance.state(); }
    QVLayer& layer (int index) { return state().getLayer (index); }
    QVUndoHistory& undo() { return instance.manager().getUndoHistory(); }
    // Reads the layer and not the slider, so it shows whether an edit really arrived. The
    // conversion to slider units makes the result comparable with the slider's own getValue().
    double parameterValue (const SliderCase& c, int index)
    {
        return QVLayerParameterEdit::sliderValueOf (c.parameter (layer (index)));
    }

    // A press at one share of the width, a drag to another, the release.
    void drag (const SliderCase& c, int index, float from, float to)
    {
        auto& target = c.target (*this, index);
        const auto y = (float)target.getHeight() / 2.0f;
        const juce::Point<float> start (from * (float)target.getWidth(), y),
            end (to * (float)target.getWidth(), y);
        target.mouseDown (mouseEvent (target, start));
        // Two moves between press and release, so that an undo step taken per move would be
        // counted as more than one. On a target 200 wide, a drag from 0.1 to 0.9 presses at 20,
        // moves to 100 and ends at 180.
        target.mouseDrag (mouseEvent (target, (start + end) / 2.0f, leftButton, start));
        target.mouseDrag (mouseEvent (target, end, leftButton, start));
        target.mouseUp (mouseEvent (target, end, leftButton, start));
    }

    // The step is no distance: it only shifts the time stamp, so steps 1 and 2 differ by a
    // millisecond. Repeating a number would get the second event ignored.
    void wheel (const SliderCase& c, int index, int step)
    {
        auto& target = c.target (*this, index);
        juce::MouseWheelDetails details{};
        // Negative, so each step lowers the value.
        details.deltaY = -0.25f;
        // The slider takes one step per event time.
        const auto time = juce::Time (1000000 + step);
        target.mouseWheelMove (mouseEvent (target, { 50.0f, (float)target.getHeight() / 2.0f }, noButton,
                                           { -1.0f, -1.0f }, 1, time),
                               details);
    }

    void doubleClick (const SliderCase& c, int index)
    {
        auto& target = c.target (*this, index);
        const juce::Point<float> at (30.0f, (float)target.getHeight() / 2.0f);
        // Sends the double-click alone, without the presses and releases that surround a real one,
        // so the undo step counted afterwards comes from the reset.
        target.mouseDoubleClick (mouseEvent (target, at, leftButton, at, 2));
    }

    // Destruction runs from the bottom up: the controls go first, then the host, then the instance
    // whose layers they are bound to.
    InstrumentFixture instance;
    EditorFixture host{ instance.processor };
    std::array<std::unique_ptr<QVVolumePanController>, 2> volumePans;
    std::array<std::unique_ptr<QVEnvelopeController>, 2> envelopes;
};

// Volume and pan sit in the layer's effects stack, unlike the envelope times, which the layer
// offers directly. The reference leads to the layer's own parameter, so it must not outlive the
// layer.
QVParameterRanged<float>& volumeOf (QVLayer& l)
{
    return l.getEffectsStack().getVolumePanState().getVolume();
}

QVParameterRanged<float>& panOf (QVLayer& l)
{
    return l.getEffectsStack().getVolumePanState().getPan();
}

SliderCase envelopeCase (const char* name, int index, QVLayerParameterEdit::ParameterOf parameter,
                         Dest destination, double doubleClickValue, double midSliderValue)
{
    // The envelope's sliders take the mouse themselves, so one function serves as both target and
    // slider; its juce::Slider& converts to the juce::Component& that the target asks for.
    const auto slider = [index] (LayerSliders& f, int l) -> juce::Slider&
    { return f.envelopes[(size_t)l]->getSlider (index); };
    return { name, slider, slider, parameter, destination, doubleClickValue, midSliderValue };
}

const std::vector<SliderCase>& sliderCases()
{
    // Built once, on the first call. VOLUME has to stay first, because the linking test picks it
    // by index.
    static const std::vector<SliderCase> cases{
        { "VOLUME",
          [] (LayerSliders& f, int l) -> juce::Component&
          { return f.volumePans[(size_t)l]->getVolumeSlider(); },
          [] (LayerSliders& f, int l) -> juce::Slider&
          { return f.volumePans[(size_t)l]->getVolumeSlider().getSlider(); },
          volumeOf, Dest::LayerVolume{ 0 }, 0.75, 0.3 },
        { "PAN",
          [] (LayerSliders& f, int l) -> juce::Component& { return f.volumePans[(size_t)l]->getPanSlider(); },
          [] (LayerSliders& f, int l) -> juce::Slider& { return f.volumePans[(size_t)l]->getPanSlider(); },
          panOf, Dest::LayerPan{ 0 }, 0.0, 0.0 },
        envelopeCase (
            "ATTACK", 0, [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getAttack(); },
            Dest::LayerAttack{ 0 }, 0.0, 0.2),
        envelopeCase (
            "DECAY", 1, [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getDecay(); },
            Dest::LayerDecay{ 0 }, 0.2, 0.2),
        envelopeCase (
            "SUSTAIN", 2, [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getSustain(); },
            Dest::LayerSustain{ 0 }, 1.0, 0.5),
        envelopeCase (
            "RELEASE", 3, [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getRelease(); },
            Dest::LayerRelease{ 0 }, 0.1, 0.15),
    };
    return cases;
}
} // namespace

TEST_F (LayerSliders, OneDragIsOneUndoStepAndEachWheelStepIsItsOwn)
{
    for (const auto& c : sliderCases())
    {
        undo().clear();
        // Starting from the middle leaves room for the drag to change the value and for the wheel
        // to lower it. Setting the slider writes to the layer but adds no undo step.
        c.slider (*this, 0).setValue (c.midSliderValue, juce::sendNotificationSync);
        const auto before = parameterValue (c, 0);

        drag (c, 0, 0.1f, 0.9f);
        EXPECT_EQ (undo().getNumUndoSteps(), 1u) << c.name;
        EXPECT_NE (parameterValue (c, 0), before) << c.name;

        // Takes the count back from 1 to 0, so the two wheel steps below bring it to exactly 2,
        // and restores the value they are compared with.
        undo().undo();
        EXPECT_NEAR (parameterValue (c, 0), before, 1e-6) << c.name;
        EXPECT_NEAR (c.slider (*this, 0).getValue(), before, 1e-6)
            << c.name << ": the rebound slider shows it";

        wheel (c, 0, 1);
        wheel (c, 0, 2);
        EXPECT_EQ (undo().getNumUndoSteps(), 2u) << c.name;
        EXPECT_LT (parameterValue (c, 0), before) << c.name;
    }
}

TEST_F (LayerSliders, LinkedLayersFollowAnEditWithoutMoreUndoSteps)
{
    // Both layers are linked, so an edit made on layer 0 is written to layer 1 as well; the undo
    // count must still be 1, not one per layer.
    layer (0).getLinked().setOn (true);
    layer (1).getLinked().setOn (true);

    for (const auto& c : sliderCases())
    {
        undo().clear();
        drag (c, 0, 0.2f, 0.7f);

        EXPECT_EQ (undo().getNumUndoSteps(), 1u) << c.name;
        EXPECT_NEAR (parameterValue (c, 1), parameterValue (c, 0), 1e-6) << c.name;
        // The second layer's slider was never touched, so it can only match by following its own
        // parameter.
        EXPECT_NEAR (c.slider (*this, 1).getValue(), c.slider (*this, 0).getValue(), 1e-6) << c.name;
    }

    // Unlinked, a layer keeps its own values.
    layer (1).getLinked().setOn (false);
    const auto& volume = sliderCases()[0];
    const auto other = parameterValue (volume, 1);
    // Dragged the opposite way from the loop above, so layer 0 moves away from the value both
    // layers still share. Layer 1 is then compared exactly, as nothing may have written to it.
    drag (volume, 0, 0.9f, 0.1f);
    EXPECT_EQ (parameterValue (volume, 1), other);
}

TEST_F (LayerSliders, ADoubleClickResetsInOneUndoStep)
{
    for (const auto& c : sliderCases())
    {
        undo().clear();
        // Starts away from the reset value, or a double-click that did nothing would pass: PAN and
        // ATTACK reset to 0 and start at 0.6, the others start at 0.
        c.slider (*this, 0).setValue (c.doubleClickValue == 0.0 ? 0.6 : 0.0, juce::sendNotificationSync);

        doubleClick (c, 0);
        EXPECT_NEAR (parameterValue (c, 0), c.doubleClickValue, 1e-6) << c.name;
        EXPECT_EQ (undo().getNumUndoSteps(), 1u) << c.name;
    }

    // With 0.3 in the middle of a bar from 0 to 1, the skew exponent is log 0.5 / log 0.3, about
    // 0.576; 0.75 raised to that is about 0.847, shown as 85.
    EXPECT_EQ (volumePans[0]->getVolumeSlider().getShownPercent(), 85) << "0.75 on the skewed bar";
}

TEST_F (LayerSliders, SkewMidPointsSitInTheMiddleOfTheirSliders)
{
    for (const auto& c : sliderCases())
        EXPECT_NEAR (c.slider (*this, 0).valueToProportionOfLength (c.midSliderValue), 0.5, 1e-9) << c.name;

    // Set without a notification, so only the bar's display is exercised and no edit is sent out.
    volumePans[0]->getVolumeSlider().setValue (0.3, juce::dontSendNotification);
    EXPECT_EQ (volumePans[0]->getVolumeSlider().getShownPercent(), 50);
}

TEST_F (LayerSliders, TheVolumeBarShowsTheGainOfAnActiveXYPadUntilItIsSwitchedOff)
{
    auto& pad = state().getXYPad();
    auto& bar = volumePans[0]->getVolumeSlider();
    const auto volume = volumeOf (layer (0)).getNormalisedValue();
    pad.setPosition (1.0f, 0.8f);

    struct Case
    {
        bool active, layerInPad, shown;
    };

    // The gain shows only when the pad is active and the layer takes part in it. The case that
    // shows it comes first, so the later two also prove that the flag is cleared again.
    for (const auto& c : { Case{ true, true, true }, Case{ true, false, false }, Case{ false, true, false } })
    {
        pad.setActive (c.active);
        pad.setLayerEnabled (0, c.layerInPad);
        // The bar picks up the pad's state during a frame, which is run by hand here because the
        // controls are not on screen.
        volumePans[0]->refreshFrame();

        EXPECT_EQ ((bool)bar.getSlider().getProperties()["canDrawControl"], c.shown);
        if (c.shown)
            EXPECT_FLOAT_EQ ((float)bar.getSlider().getProperties()["controlValue"], pad.getLayerGain (0));
        EXPECT_EQ (volumeOf (layer (0)).getNormalisedValue(), volume)
            << "the parameter itself is not changed";
    }
}

TEST_F (LayerSliders, AModulationLinkShowsItsDotOnTheNextFrameWhileTheControlShows)
{
    auto& modulations = state().getModulationManager();
    // Counts the dots a slider would draw: the entries of its modulationValues array, or 0 when
    // there is none or drawing is switched off. A missing canDrawModulation counts as allowed.
    const auto dots = [this] (const SliderCase& c)
    {
        const auto& properties = c.slider (*this, 0).getProperties();
        const auto* values = properties.getVarPointer ("modulationValues");
        const auto canDraw = properties.getWithDefault ("canDrawModulation", true);
        return (bool)canDraw && values != nullptr && values->isArray() ? values->getArray()->size() : 0;
    };

    for (const auto& c : sliderCases())
    {
        modulations.addModulation (QVModulationSourceId::ModulationEngine{ 1 }, c.destination);

        // Off-screen the controls do not show: the animator's frames leave them alone.
        kiln::Animator::getInstance()->timerCallback();
        EXPECT_EQ (dots (c), 0) << c.name;

        // Both blocks are refreshed in every case, so the loop need not know which of them holds
        // the slider.
        volumePans[0]->refreshFrame();
        envelopes[0]->refreshFrame();
        EXPECT_EQ (dots (c), 1) << c.name;

        // Also leaves the next case without a link, so its first count of 0 is meaningful.
        modulations.removeModulation (c.destination);
        volumePans[0]->refreshFrame();
        envelopes[0]->refreshFrame();
        EXPECT_EQ (dots (c), 0) << c.name;
    }
}

TEST_F (LayerSliders, UnboundControlsNeitherChangeNorReadALayer)
{
    volumePans[0]->unbind();
    envelopes[0]->unbind();

    for (const auto& c : sliderCases())
    {
        const auto before = parameterValue (c, 0);
        // The slider itself can still be moved; what must not happen is that the move reaches the
        // layer it was bound to.
        c.slider (*this, 0).setValue (c.midSliderValue + 0.05, juce::sendNotificationSync);
        EXPECT_EQ (parameterValue (c, 0), before) << c.name;
    }

    // The meter no longer reads the layer: a solo elsewhere would have dimmed it.
    auto& meter = volumePans[0]->getMeter();
    layer (0).setSoloMuted (true);
    meter.poll();
    // A meter still bound to this layer would have dimmed to 0.1.
    EXPECT_EQ (meter.getOpacity(), 1.0f);

    // The layer is replaced and freed; nothing of the unbound block touches it again.
    state().resetLayer (0);
    // Audio blocks are rendered and messages run until no retired layer is left, so the calls
    // below happen after the old layer has been freed. Made any earlier, they could read a stale
    // pointer without it showing.
    for (int i = 0; i < 10; ++i)
        instance.process (512);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return state().getNumRetiredLayers() == 0; }));
    // Nothing is compared from here on: the test passes if these calls run without touching freed
    // memory.
    meter.poll();
    volumePans[0]->refreshFrame();
    envelopes[0]->refreshFrame();
}
