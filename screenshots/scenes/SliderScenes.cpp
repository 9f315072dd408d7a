// The titled number boxes (one being typed into) and the bar slider with a control value and
// modulation dots.

#include "Scene.h"
#include "controls/QVBoxSliderWithTitle.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVSliderComponent.h"
#include "library/QVLibraryManager.h"

namespace
{
using screenshots::Stage;

// Both boxes and the stepper get their range before their value, as a slider fits a value to the
// range it has at that moment. Values are set without notification, so nothing listening to a
// slider reacts while the picture is built.
const screenshots::Registration numberBoxes{
    "number_boxes", 480, 230,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);

        stage->caption ({ 20, 10, 300, 18 }, "A NUMBER BOX");
        auto& preload =
            stage->add<QVBoxSliderWithTitle> (juce::Rectangle<int> (20, 30, 300, 40), "PRELOAD BUFFERS");
        preload.getSlider().setRange (8.0, 256.0, 8.0);
        preload.getSlider().setValue (64.0, juce::dontSendNotification);

        stage->caption ({ 20, 85, 300, 18 }, "WHILE TYPING");
        auto& cache =
            stage->add<QVBoxSliderWithTitle> (juce::Rectangle<int> (20, 105, 300, 40), "READ CACHE");
        cache.getSlider().setRange (32.0, 4096.0, 32.0);
        cache.getSlider().setTextValueSuffix (" MB");
        cache.getSlider().setValue (128.0, juce::dontSendNotification);
        // The slider's text box is its first child, a label made by its look. If a look puts
        // another component there, the cast gives null and the box is pictured at rest, showing
        // 128 MB.
        if (auto* label = dynamic_cast<juce::Label*> (cache.getSlider().getChildComponent (0)))
        {
            label->showEditor();
            // Only the editor's text changes: the slider stays at 128 until the typing is
            // committed. 512 is a value it could take, as 32 + 15 * 32 = 512.
            if (auto* editor = label->getCurrentTextEditor())
                editor->setText ("512", false);
        }

        stage->caption ({ 20, 160, 300, 18 }, "A STEPPER WITH A BODY AND ITS UNIT");
        // A slider doesn't own its look, so the stage keeps this one for as long as the slider may
        // paint with it.
        auto& stepperLook = stage->keep<QVStepperSliderLAF>();
        stepperLook.drawBackground = true;
        stepperLook.showUnit = true;
        auto& stepper = stage->add<juce::Slider> (juce::Rectangle<int> (20, 180, 140, 40));
        stepper.setSliderStyle (juce::Slider::LinearBarVertical);
        stepper.setLookAndFeel (&stepperLook);
        stepper.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        stepper.setRange (20.0, 20000.0, 1.0);
        stepper.setValue (440.0, juce::dontSendNotification);
        return stage;
    }
};

const screenshots::Registration barSlider{
    "bar_slider", 480, 200,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        // One look serves both sliders below, so the dot position set here applies to both.
        auto& look = stage->keep<QVHorizontalSliderLAF>();
        look.modulationTopPercent = 66.6f; // below the bar, as the layer strips have it
        const auto colour = QVLibraryManager::Pack::getDefaultColour (2);

        stage->caption ({ 20, 10, 440, 18 }, "OWN VALUE 0.3 ON A 0.3 MID-POINT SKEW, TWO MODULATION DOTS");
        auto& own = stage->add<QVSliderComponent> (juce::Rectangle<int> (20, 30, 440, 60), "VOLUME", look);
        own.getSlider().setRange (0.0, 1.0, 0.001);
        // The mid-point is worked out from the range, so the range comes first. With 0 to 1 the
        // skew is log 0.5 / log 0.3, about 0.576, and the value 0.3 sits at 0.3 ^ 0.576 = 0.5,
        // halfway along the bar.
        own.getSlider().setSkewFactorFromMidPoint (0.3);
        own.setColour (juce::Slider::thumbColourId, colour);
        own.setValue (0.3, juce::dontSendNotification);
        own.setModulationValues ({ 0.15f, 0.6f });

        stage->caption ({ 20, 105, 440, 18 }, "CONTROL VALUE 0.75 IMPOSED FROM THE XY PAD");
        auto& controlled =
            stage->add<QVSliderComponent> (juce::Rectangle<int> (20, 125, 440, 60), "VOLUME", look);
        controlled.getSlider().setRange (0.0, 1.0, 0.001);
        controlled.getSlider().setSkewFactorFromMidPoint (0.3);
        controlled.setColour (juce::Slider::thumbColourId, colour);
        controlled.setValue (0.3, juce::dontSendNotification);
        // The control value is switched on and set apart from the slider's own value, which stays
        // at 0.3 beneath the imposed 0.75.
        controlled.setCanDrawControl (true);
        controlled.setControlValue (0.75f);
        // The first and last values lie outside the range of 0 to 1, so the picture also covers
        // modulation that runs past either end.
        controlled.setModulationValues ({ -0.2f, 0.9f, 1.4f });
        return stage;
    }
};
} // namespace
