// The font-size switch at each of its choices, with a few controls whose texts follow it.

#include "Scene.h"
#include "controls/QVBoxSliderWithTitle.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVFontSizeSelector.h"
#include "controls/QVTextButton.h"
#include "core/QVSettings.h"

namespace
{
using screenshots::Stage;

std::unique_ptr<juce::Component> buildAt (int extraFontHeight, int w, int h)
{
    // Every font is taken at its component's layout or paint, so the setting holds while the picture is
    // drawn; it goes back to normal with the stage.
    auto& settings = QVSettings::getInstance();
    settings.setExtraFontHeight (extraFontHeight);

    auto stage = std::make_unique<Stage> (w, h);
    stage->atEnd ([&settings] { settings.setExtraFontHeight (0); });

    stage->caption ({ 20, 10, 300, 18 }, "FONT SIZE");
    stage->add<QVFontSizeSelector> (juce::Rectangle<int> (20, 30, 300, 34));

    stage->backdrop ({ 0, 72, w, 60 });
    auto& button =
        stage->add<QVTextButton> (juce::Rectangle<int> (20, 80, 140, 44), juce::Colours::transparentBlack);
    button.setButtonText ("INIT STATE");

    auto& look = stage->keep<QVComboBoxLAF>();
    auto& box = stage->add<juce::ComboBox> (juce::Rectangle<int> (170, 82, 160, 40));
    box.setLookAndFeel (&look);
    box.addItem ("OMNI", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    auto& number = stage->add<QVBoxSliderWithTitle> (juce::Rectangle<int> (20, 140, 300, 40), "THREADS");
    number.getSlider().setRange (1.0, 4.0, 1.0);
    number.getSlider().setValue (2.0, juce::dontSendNotification);
    return stage;
}

const screenshots::Registration normal{ "font_size_default", 340, 200,
                                        [] (int w, int h) { return buildAt (0, w, h); } };
const screenshots::Registration tenMore{ "font_size_plus10", 340, 200,
                                         [] (int w, int h) { return buildAt (10, w, h); } };
const screenshots::Registration twentyMore{ "font_size_plus20", 340, 200,
                                            [] (int w, int h) { return buildAt (20, w, h); } };
} // namespace
