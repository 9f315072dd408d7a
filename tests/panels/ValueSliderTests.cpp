// Every slider of a described value is the control its description asks for: its ends, step, skew,
// double-click value and unit are read back from the slider and compared with the description, for the
// layer, master and arpeggiator sliders.

#include <functional>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "effects/QVVolumePan.h"
#include "panels/PanelHarness.h"
#include "panels/QVArpPanel.h"
#include "performance/QVArpStep.h"

using namespace tessellon::test;

namespace
{
void expectDescribes (juce::Slider& slider, const QVValueDescription& value)
{
    const auto& control = value.control;
    EXPECT_EQ (slider.getMinimum(), value.getControlMinimum());
    EXPECT_EQ (slider.getMaximum(), value.getControlMaximum());
    EXPECT_EQ (slider.getInterval(), control.step);

    // A skewed slider has its mid-point at its centre.
    if (control.skewMidPoint > 0.0)
        EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), control.skewMidPoint,
                     1.0e-9 * (slider.getMaximum() - slider.getMinimum()));
    else
        EXPECT_EQ (slider.getSkewFactor(), 1.0);

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getDoubleClickReturnValue(), value.getControlReset());
    EXPECT_EQ ((int)slider.getProperties()["unitType"], (int)control.unit);
}
} // namespace

struct ValueSliderPages : ::testing::Test, PanelHarness
{
};

TEST_F (ValueSliderPages, EveryLayerMasterAndArpSliderIsTheControlItsValueDescribes)
{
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

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectDescribes (c.slider(), c.value);
    }

    // The master's VOLUME is linear and resets to its own value, the layer's is skewed.
    EXPECT_EQ (topBar().getVolumeSlider().getDoubleClickReturnValue(), 0.85);
    EXPECT_EQ (topBar().getVolumeSlider().getSkewFactor(), 1.0);

    auto& arp = editor->getArpPanel();

    for (int row = 0; row < 4; ++row)
        for (const auto step : { 0, 31 })
        {
            auto& slider = arp.getRow (row).getStep (step);
            SCOPED_TRACE ("arp row " + std::to_string (row) + " step " + std::to_string (step));
            expectDescribes (slider, QVArpStep::Values::of (arp.getRow (row).getType()));
        }
}
