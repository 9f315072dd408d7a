#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVSlider.h"

class QVArpsManager;

// The arp page's left column: the six arpeggiator modes and the RATE and SWING sliders. The page
// installs what they write; this column gives their look, the undo step at the start of a slider drag,
// the dimming while the arpeggiator is off, and the colours.
class QVArpTypeAndRateComponent : public juce::Component
{
public:
    static constexpr int numModes = 6;
    static constexpr int radioGroup = 19;

    explicit QVArpTypeAndRateComponent (QVArpsManager& arps);
    ~QVArpTypeAndRateComponent() override;

    // Dims the column; its controls still work.
    void setActive (bool active);
    void updateColours();

    QVDrawableButton& getModeButton (int mode) noexcept { return *modeButtons[(size_t)mode]; }
    QVSlider& getRateSlider() noexcept { return rateSlider; }
    QVSlider& getSwingSlider() noexcept { return swingSlider; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVArpsManager& arps;
    std::array<std::unique_ptr<QVDrawableButton>, numModes> modeButtons;
    QVHorizontalSliderLAF sliderLook;
    QVSlider swingSlider{ "SWING", false };
    QVSlider rateSlider{ "RATE", false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVArpTypeAndRateComponent)
};
