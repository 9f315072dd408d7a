// The CONTROLS page: what each control writes on its layer and the layers linked to it, one undo step
// per gesture, values read at the ends of their ranges, the switch-on click, the modulation dots and
// the column pictures.

#include <gtest/gtest.h>

#include "modulation/QVModulationManager.h"
#include "panels/PanelFixture.h"

using namespace tessellon::test;

namespace
{
using Dest = QVModulationDestDescriptor;

// The constructor runs anew for each test, so every test starts on the CONTROLS page with the same
// two layers linked and reads the undo count of its own fixture.
struct ControlsPage : ::testing::Test, PanelFixture
{
    ControlsPage()
    {
        editorState().setPanel (QVEditorPanelControls);

        // Layers 1 and 2 move together; layer 3 does not.
        layer (1).getLinked().setOn (true);
        layer (2).getLinked().setOn (true);
    }

    // Counts the modulation values a slider carries in its component properties. A missing entry,
    // or one that is not an array, counts as 0, as does a slider told not to draw them.
    int dotsOn (juce::Component& slider)
    {
        const auto& properties = slider.getProperties();
        const auto* values = properties.getVarPointer ("modulationValues");
        // The flag defaults to true, so a slider that never set it still has its dots counted.
        const auto canDraw = properties.getWithDefault ("canDrawModulation", true);
        return (bool)canDraw && values != nullptr && values->isArray() ? values->getArray()->size() : 0;
    }
};
} // namespace

TEST_F (ControlsPage, EachGestureIsOneUndoStepAndReachesEveryLinkedLayer)
{
    struct Gesture
    {
        const char* name;
        std::function<void (QVLayerControlsComponent&)> perform;
        std::function<float (QVLayer&)> read;
        float expected; // < 0: whatever layer 1 holds afterwards, but moved from its default
    };

    // The rows run in order and build on each other: "POLY after MONO" needs the MONO row before
    // it. The expected numbers are the middle of a choice's share of the range: the fifth of five
    // octaves is 4.5 / 5 = 0.9, the third of three voice modes 2.5 / 3. For the transpose, 0.5 is
    // the middle of -12 to 12, which is 0.
    const Gesture gestures[] = {
        { "GLIDE drag", [] (auto& c) { drag (c.getGlideSlider(), 0.1f, 0.7f); },
          [] (QVLayer& l) { return l.getGlide().getNormalisedValue(); }, -1.0f },
        { "FINE TUNE drag", [] (auto& c) { drag (c.getFineTuneSlider(), 0.5f, 0.9f); },
          [] (QVLayer& l) { return l.getFineTune().getNormalisedValue(); }, -1.0f },
        { "TRANSPOSE drag", [] (auto& c) { drag (c.getTransposeSlider(), 0.5f, 0.05f); },
          [] (QVLayer& l) { return l.getTranspose().getNormalisedValue(); }, -1.0f },
        { "TRANSPOSE double-click", [] (auto& c) { doubleClick (c.getTransposeSlider()); },
          [] (QVLayer& l) { return l.getTranspose().getNormalisedValue(); }, 0.5f },
        { "OCTAVE +24", [] (auto& c) { click (c.getOctaveSelector().getButton (4)); },
          [] (QVLayer& l) { return l.getOctave().getNormalisedValue(); }, 0.9f },
        { "POLY, already chosen", [] (auto& c) { click (c.getVoiceModeSelector().getButton (2)); },
          [] (QVLayer& l) { return l.getVoiceMode().getNormalisedValue(); }, 2.5f / 3.0f },
        { "MONO", [] (auto& c) { click (c.getVoiceModeSelector().getButton (0)); },
          [] (QVLayer& l) { return l.getVoiceMode().getNormalisedValue(); }, 0.5f / 3.0f },
        { "POLY after MONO", [] (auto& c) { click (c.getVoiceModeSelector().getButton (2)); },
          [] (QVLayer& l) { return l.getVoiceMode().getNormalisedValue(); }, 2.5f / 3.0f },
    };

    for (const auto& g : gestures)
    {
        // The transpose starts away from 0 so that the double-click shows.
        for (int i = 1; i < 4; ++i)
            layer (i).getTranspose().setValue (5);
        // Both readings are taken after the transpose was set to 5 on the three layers, so only
        // what the gesture itself does shows in the comparisons below.
        const auto unlinked = g.read (layer (3));
        const auto steps = undoSteps();

        g.perform (column (1));

        // This holds for "POLY, already chosen" too: a click that changes no value still counts as
        // a gesture. The count is relative because the history keeps growing from row to row.
        EXPECT_EQ (undoSteps(), steps + 1) << g.name;
        const auto written = g.read (layer (1));
        if (g.expected >= 0.0f)
            EXPECT_FLOAT_EQ (written, g.expected) << g.name;
        // The linked layer must hold the very value layer 1 ended with, whether or not the row
        // names an expected one.
        EXPECT_FLOAT_EQ (g.read (layer (2)), written) << g.name << " on the linked layer";
        EXPECT_FLOAT_EQ (g.read (layer (3)), unlinked) << g.name << " on the layer not linked";
    }

    // Every linked column follows through its own layer.
    EXPECT_EQ (column (2).getGlideSlider().getValue(), column (1).getGlideSlider().getValue());
    // These are the values the last octave and voice mode rows left on layer 1, shown by the
    // column of the linked layer.
    EXPECT_EQ (column (2).getOctaveSelector().getSelected(), 4);
    EXPECT_EQ (column (2).getVoiceModeSelector().selectedIndex(), 2);
    EXPECT_EQ (column (3).getVoiceModeSelector().selectedIndex(), 2);
    // Column 3 still shows the middle of the five octaves, index 2, since no gesture reached its
    // layer.
    EXPECT_EQ (column (3).getOctaveSelector().getSelected(), 2);
    EXPECT_EQ (column (3).getGlideSlider().getValue(), 0.0);
}

TEST_F (ControlsPage, TheOctaveHearsOnlyLeftPresses)
{
    auto& octave = column (0).getOctaveSelector();
    // A toggle change made by code, with its notification sent at once, must write nothing to the
    // layer. Only the mouse may.
    octave.getButton (1).setToggleState (true, juce::sendNotificationSync);
    click (octave.getButton (3), { 5.0f, 5.0f }, rightButton);

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (layer (0).getOctave().getIndex(), 2u);
}

TEST_F (ControlsPage, ValuesAtTheEndsOfTheirRangesShowTheFirstAndLastChoices)
{
    // What the five controls of one column must show when all their parameters hold the same
    // normalised value.
    struct End
    {
        float normalised;
        int voiceMode, octave, transpose;
        double fineTune, glide;
    };

    // A host state can hold exactly 1.0, or a little past either end.
    for (const auto& e : { End{ 1.0f, 2, 4, 12, 100.0, 1.0 }, End{ 0.0f, 0, 0, -12, -100.0, 0.0 },
                           End{ 1.2f, 2, 4, 12, 100.0, 1.0 }, End{ -0.1f, 0, 0, -12, -100.0, 0.0 } })
    {
        auto& l = layer (3);
        // Naming the element type lets pointers to different parameter classes convert to their
        // shared base, which a bare braced list would not do. The values are written raw, past the
        // ends included: three voice modes times 1.0 gives 3, one beyond the last index 2, so the
        // reading has to be limited.
        for (auto* parameter : std::initializer_list<QVParameter*>{
                 &l.getVoiceMode(), &l.getOctave(), &l.getTranspose(), &l.getFineTune(), &l.getGlide() })
            parameter->setNormalisedValue (e.normalised);
        // One notification follows all five writes, and the column is read straight after it.
        l.notifyParametersChanged();

        auto& c = column (3);
        EXPECT_EQ (c.getVoiceModeSelector().selectedIndex(), e.voiceMode) << e.normalised;
        EXPECT_EQ (c.getOctaveSelector().getSelected(), e.octave) << e.normalised;
        // The comparison is exact: 1.2 must show 12 and not a value beyond it, just as -0.1 must
        // show -12.
        EXPECT_EQ (c.getTransposeSlider().getValue(), e.transpose) << e.normalised;
        EXPECT_EQ (c.getFineTuneSlider().getValue(), e.fineTune) << e.normalised;
        EXPECT_EQ (c.getGlideSlider().getValue(), e.glide) << e.normalised;
    }
}

TEST_F (ControlsPage, AClickOnASwitchedOffColumnSwitchesThatLayerOnAlone)
{
    // Both linked layers are switched off, so that a switch-on which followed the link would show
    // on layer 2.
    for (int i = 1; i < 3; ++i)
    {
        layer (i).getEnabled().setOn (false);
        layer (i).notifyParametersChanged();
    }

    auto& c = column (1);
    EXPECT_TRUE (c.getEnableButton().isVisible());
    EXPECT_FALSE (c.getGlideSlider().isVisible());
    // The button is the topmost component at the middle of the column, so a click there reaches it
    // and none of the hidden controls.
    EXPECT_EQ (c.getComponentAt (c.getWidth() / 2, c.getHeight() / 2), &c.getEnableButton());

    // The "off" picture shows and nothing else draws its grey.
    EXPECT_TRUE (containsColour (paintToImage (c), juce::Colour (0xFF9395AA)));

    click (c.getEnableButton());
    EXPECT_TRUE (layer (1).getEnabled().isOn());
    // The switch-on is the exception to the linking the other gestures follow, and it leaves no
    // undo step either.
    EXPECT_FALSE (layer (2).getEnabled().isOn()) << "linked, but not switched on";
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_FALSE (c.getEnableButton().isVisible());
    EXPECT_TRUE (c.getGlideSlider().isVisible());
    EXPECT_TRUE (strip (1).getSoloButton().isVisible()) << "the strip follows";
}

TEST_F (ControlsPage, ModulationDotsComeWithALinkWithinOneTickAndGoWithIt)
{
    auto& modulations = state().getModulationManager();
    auto& c = column (2);

    // The sliders keep their dots in properties and the octave in the column itself, so each case
    // brings its own way to count them.
    struct Case
    {
        const char* name;
        Dest destination;
        std::function<int()> dots;
    };

    const Case cases[] = {
        { "FINE TUNE", Dest::LayerFineTune{ 2 }, [&] { return dotsOn (c.getFineTuneSlider()); } },
        { "TRANSPOSE", Dest::LayerTranspose{ 2 }, [&] { return dotsOn (c.getTransposeSlider()); } },
        { "OCTAVE", Dest::LayerOctave{ 2 },
          [&] { return c.hasOctaveModulation() ? (int)c.getOctaveModulation().size() : 0; } },
    };

    for (const auto& k : cases)
    {
        modulations.addModulation (QVModulationSourceId::ModulationEngine{ 1 }, k.destination);
        // Called directly in place of the timer's tick, so the test needs no waiting. One call has
        // to be enough both for a new link and for a removed one.
        c.refreshModulation();
        EXPECT_EQ (k.dots(), 1) << k.name;

        modulations.removeModulation (k.destination);
        c.refreshModulation();
        EXPECT_EQ (k.dots(), 0) << k.name;
    }

    // The octave's dot on its strip, and none once its link went.
    modulations.addModulation (QVModulationSourceId::ModulationEngine{ 1 }, Dest::LayerOctave{ 2 });
    c.refreshModulation();
    const auto strip = c.getOctaveStrip();
    const auto value = juce::jlimit (0.0f, 1.0f, c.getOctaveModulation()[0]);
    // The dot's centre lies a quarter of the strip's height beyond 10% of its width plus the
    // value's share. With a strip 200 wide and 20 high and a value of 0.5, x is 200 * 0.6 + 5 =
    // 125.
    const juce::Point<float> dot (strip.getWidth() * (10.0f + 100.0f * value) / 100.0f +
                                      strip.getHeight() / 4.0f,
                                  strip.getY() + strip.getHeight() / 4.0f);
    EXPECT_TRUE (pixelIs (paintToImage (c), (int)dot.x, (int)dot.y, juce::Colours::white, 60));
    modulations.removeModulation (Dest::LayerOctave{ 2 });
    c.refreshModulation();
    // The same pixel is read again without the link, which shows that the white came from the dot
    // and not from the strip's own picture.
    EXPECT_FALSE (pixelIs (paintToImage (c), (int)dot.x, (int)dot.y, juce::Colours::white, 60));
}

TEST_F (ControlsPage, OnlyTheFourthColumnHasNoSeparatorAndUnboundColumnsRunNoTimer)
{
    const juce::Colour page (0xFF373645);

    for (int i = 0; i < 4; ++i)
    {
        auto& c = column (i);
        const auto image = paintToImage (c);
        // The last pixel column at mid-height has the plain page colour only where no separator is
        // drawn.
        const auto edge = pixelIs (image, c.getWidth() - 1, c.getHeight() / 2, page, 1);
        EXPECT_EQ ((bool)edge, i == 3) << "column " << i;
    }

    // Off-screen nothing shows, so the dots' timer stands still; unbound, there is none.
    EXPECT_FALSE (column (0).isModulationTimerRunning());
    controls().unbind();
    EXPECT_FALSE (column (0).isModulationTimerRunning());
    // After unbinding, a click on a control that is still there must not record an edit.
    click (column (0).getOctaveSelector().getButton (0));
    EXPECT_EQ (undoSteps(), 0);
}
