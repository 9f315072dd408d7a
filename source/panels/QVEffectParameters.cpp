#include "panels/QVEffectParameters.h"

#include <cmath>

#include "controls/QVDrawableButton.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVHorizontalWithCentredThumbSliderLAF.h"
#include "controls/QVMeter.h"
#include "controls/QVSlider.h"
#include "controls/QVTextButton.h"
#include "core/QVProgramMode.h"
#include "effects/QVEffectStateBase.h"
#include "effects/QVEffectsStack.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
const juce::Colour panelColour (0xFF373645);
const juce::Colour pillColour (0xFF25252F);

// Slider set-up in one line per control: range, interval, skew mid-point (0 = none), double-click
// value and the value text's unit.
void configure (juce::Slider& slider, double minimum, double maximum, double interval, double skewMidPoint,
                double doubleClickValue, int unitType)
{
    slider.setRange (minimum, maximum, interval);

    if (skewMidPoint > 0.0)
        slider.setSkewFactorFromMidPoint (skewMidPoint);

    slider.setDoubleClickReturnValue (true, doubleClickValue);
    setUnitType (slider, unitType);
}

bool lies (const juce::Component* c, const juce::Component& control) noexcept
{
    return c != nullptr && (c == &control || control.isParentOf (c));
}
} // namespace

QVEffectParameters::QVEffectParameters()
    : barLook (std::make_unique<QVHorizontalSliderLAF>()),
      eqGainLook (std::make_unique<QVHorizontalSliderLAF>()),
      thumbLook (std::make_unique<QVHorizontalWithCentredThumbSliderLAF>()),
      dryWetLook (std::make_unique<QVHorizontalWithCentredThumbSliderLAF>())
{
    setOpaque (true);

    eq();
    reverb();
    delay();
    filter();
    distortion();
    chorus();
    phaser();
    lofi();
    compressor();
    limiter();
    noise();

    buildParameterControls();
    installEditing();
}

QVEffectParameters::~QVEffectParameters()
{
    modulationTimer.reset();

    // Controls go in reverse order, before the looks they draw with.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        while (!it->empty())
            it->pop_back();
}

void QVEffectParameters::keep (QVEffectType type, std::unique_ptr<juce::Component> control)
{
    addChildComponent (*control);
    controls[(size_t)type].push_back (std::move (control));
}

void QVEffectParameters::name (juce::Component& control, std::string_view parameterName)
{
    names.emplace_back (&control, parameterName);
}

QVSlider& QVEffectParameters::createSlider (QVEffectType type, const juce::String& title,
                                            bool horizontalStyle)
{
    auto slider = std::make_unique<QVSlider> (title, horizontalStyle);
    slider->setLookAndFeel (barLook.get());
    slider->setRange (0.0, 1.0, 0.001);
    setUnitType (*slider, 0);
    auto& ref = *slider;
    keep (type, std::move (slider));
    return ref;
}

QVSlider& QVEffectParameters::addDryWetSlider (QVEffectType type)
{
    auto& slider = createSlider (type, "DRY/WET", true);
    slider.setDoubleClickReturnValue (true, 1.0);
    slider.setValue (1.0, juce::dontSendNotification);

    dryWetLook->modulationTopPercent = 72.0f;
    dryWetLook->drawTexts = true;
    dryWetLook->panText = false;
    dryWetLook->fontHeightPercent = 35.0f;
    dryWetLook->textTopPercent = -4.85f;
    dryWetLook->trackInsetPercent = 45.79f;
    dryWetLook->modulationOffsetPercent = 1.8f;
    slider.setLookAndFeel (dryWetLook.get());
    name (slider, "dry_wet");
    return slider;
}

QVTextButton& QVEffectParameters::createTextButton (QVEffectType type, const juce::String& text)
{
    auto button = std::make_unique<QVTextButton> (pillColour);
    button->setButtonText (text);
    button->insetX = 0.0f;
    button->insetY = 0.0f;
    button->bodyColour = pillColour;
    button->bodyOnColour = juce::Colour (0xFF195549);
    button->bodyDownColour = juce::Colour (0xFF195549);
    button->textOnColour = juce::Colour (0xFF4DF69B);
    button->setClickingTogglesState (true);
    auto& ref = *button;
    keep (type, std::move (button));
    return ref;
}

void QVEffectParameters::eq()
{
    const auto type = QVEffectType::Equaliser;
    const auto gainMin = std::pow (10.0, -1.2);
    const auto gainMax = std::pow (10.0, 0.3);
    const auto gainMid = std::pow (10.0, -0.3);

    const auto addBand = [&] (const char* gainTitle, double fMin, double fMax, double fDefault,
                              const char* freqName, const char* gainName)
    {
        auto& frequency = createSlider (type, {}, true);
        frequency.setLookAndFeel (thumbLook.get());
        configure (frequency, fMin, fMax, 1.0, 0.0, fDefault, 3);
        name (frequency, freqName);

        auto& gain = createSlider (type, gainTitle, false);
        gain.setLookAndFeel (eqGainLook.get());
        configure (gain, gainMin, gainMax, 0.001, gainMid, 1.0, 2);
        name (gain, gainName);
    };

    addBand ("HIGH GAIN", 6000.0, 20000.0, 20000.0, "freq_1", "gain_1");
    addBand ("MID GAIN", 600.0, 6000.0, 2000.0, "freq_2", "gain_2");
    addBand ("LOW GAIN", 20.0, 600.0, 200.0, "freq_3", "gain_3");

    eqGainLook->fontHeightPercent = 34.6449f;
    eqGainLook->textTopPercent = -2.4f;
    eqGainLook->trackInsetPercent = 46.32f;
    eqGainLook->modulationTopPercent = 77.35f;
}

void QVEffectParameters::reverb()
{
    const auto type = QVEffectType::Reverb;

    for (const auto* label : { "A", "B", "C", "Z" })
    {
        auto button = std::make_unique<QVDrawableButton> (panelColour);
        button->text = label;
        button->setClickingTogglesState (true);
        button->setRadioGroupId (20);
        button->setTriggeredOnMouseDown (true);
        name (*button, "preset");
        keep (type, std::move (button));
    }

    dynamic_cast<juce::Button&> (*controls[(size_t)type].front())
        .setToggleState (true, juce::dontSendNotification);

    addDryWetSlider (type).setDoubleClickReturnValue (true, 0.1);
    dynamic_cast<juce::Slider&> (*controls[(size_t)type].back()).setValue (0.1, juce::dontSendNotification);

    keep (type, std::make_unique<QVRevurazoInfo>());
}

void QVEffectParameters::delay()
{
    const auto type = QVEffectType::Delay;

    auto& timeLeft = createSlider (type, "TIME LEFT", false);
    configure (timeLeft, 0.1, 1000.0, 0.001, 0.0, 500.0, 1);
    name (timeLeft, "delay_time_left");

    auto& rateLeft = createSlider (type, "RATE LEFT", false);
    configure (rateLeft, 0.0, 20.0, 1.0, 0.0, 7.0, 7);
    name (rateLeft, "delay_rate_left");

    auto& timeRight = createSlider (type, "TIME RIGHT", false);
    configure (timeRight, 0.1, 1000.0, 0.001, 0.0, 500.0, 1);
    name (timeRight, "delay_time_right");

    auto& rateRight = createSlider (type, "RATE RIGHT", false);
    configure (rateRight, 0.0, 20.0, 1.0, 0.0, 4.0, 7);
    name (rateRight, "delay_rate_right");

    auto& spread = createSlider (type, "SPREAD", false);
    configure (spread, 0.0, 1.0, 0.001, 0.0, 0.75, 0);
    name (spread, "spread");

    auto& feedback = createSlider (type, "FEEDBACK", false);
    configure (feedback, 0.0, 1.0, 0.001, 0.0, 0.5, 0);
    name (feedback, "feedback");

    syncButton = &createTextButton (type, "SYNC");
    name (*syncButton, "sync");

    auto& dryWet = addDryWetSlider (type);
    dryWet.setDoubleClickReturnValue (true, 0.1);
    dryWet.setValue (0.1, juce::dontSendNotification);
}

void QVEffectParameters::filter()
{
    const auto type = QVEffectType::Filter;

    auto& frequency = createSlider (type, "FREQUENCY", false);
    configure (frequency, 50.0, 15001.0, 0.001, 2000.0, 15001.0, 3);
    name (frequency, "frequency");

    auto& resonance = createSlider (type, "RESONANCE", false);
    configure (resonance, 1.0, 15.0, 0.001, 0.0, 1.0, 0);
    name (resonance, "resonance");

    auto selector = std::make_unique<QVFilterTypeSelector>();
    name (*selector, "type");
    keep (type, std::move (selector));
}

void QVEffectParameters::distortion()
{
    const auto type = QVEffectType::Distortion;

    auto& drive = createSlider (type, "DRIVE", false);
    configure (drive, 0.0, 1.0, 0.001, 0.0, 0.7, 0);
    name (drive, "drive");

    addDryWetSlider (type).setDoubleClickReturnValue (true, 0.15);
}

void QVEffectParameters::chorus()
{
    const auto type = QVEffectType::Chorus;

    auto& rate = createSlider (type, "RATE", false);
    configure (rate, 0.1, 99.0, 0.001, 25.0, 2.0, 4);
    name (rate, "rate");

    auto& depth = createSlider (type, "DEPTH", false);
    configure (depth, 0.0, 1.0, 0.001, 0.0, 0.02, 0);
    name (depth, "depth");

    addDryWetSlider (type).setDoubleClickReturnValue (true, 0.75);
}

void QVEffectParameters::phaser()
{
    const auto type = QVEffectType::Phaser;

    auto& rate = createSlider (type, "RATE", false);
    configure (rate, 0.1, 99.0, 0.01, 25.0, 2.0, 4);
    name (rate, "rate");

    auto& depth = createSlider (type, "DEPTH", false);
    configure (depth, 0.0, 1.0, 0.001, 0.0, 0.5, 0);
    name (depth, "depth");

    auto& frequency = createSlider (type, "FREQUENCY", false);
    configure (frequency, 1.0, 99.0, 0.001, 25.0, 25.0, 4);
    name (frequency, "centre_freq");

    auto& feedback = createSlider (type, "FEEDBACK", false);
    configure (feedback, -1.0, 1.0, 0.001, 0.0, 0.5, 0);
    name (feedback, "feedback");

    addDryWetSlider (type).setDoubleClickReturnValue (true, 0.75);
}

void QVEffectParameters::lofi()
{
    const auto type = QVEffectType::LoFi;

    auto& noiseAmount = createSlider (type, "NOISE", false);
    configure (noiseAmount, 0.0, 1.0, 0.001, 0.0, 0.0, 0);
    name (noiseAmount, "noise_amount");

    auto& bit = createSlider (type, "BIT", false);
    configure (bit, 1.0, 33.0, 1.0, 0.0, 32.0, 5);
    bit.getProperties().set ("effectType", (int)QVEffectType::LoFi);
    name (bit, "bit");

    addDryWetSlider (type).setDoubleClickReturnValue (true, 0.5);
}

void QVEffectParameters::compressor()
{
    const auto type = QVEffectType::Compressor;

    auto& threshold = createSlider (type, "THRESHOLD", false);
    configure (threshold, 0.0, 1.0, 0.001, 0.0, std::pow (10.0, -0.65), 2);
    name (threshold, "threshold");

    auto& ratio = createSlider (type, "RATIO", false);
    configure (ratio, 1.0, 20.0, 1.0, 0.0, 2.0, 8);
    name (ratio, "ratio");

    auto& attack = createSlider (type, "ATTACK", false);
    configure (attack, 0.1, 1000.0, 1.0, 0.0, 2.0, 1);
    name (attack, "attack");

    auto& release = createSlider (type, "RELEASE", false);
    configure (release, 0.1, 1000.0, 1.0, 0.0, 300.0, 1);
    name (release, "release");

    keep (type, std::make_unique<QVMeter> (0));

    addDryWetSlider (type).setDoubleClickReturnValue (true, 1.0);
}

void QVEffectParameters::limiter()
{
    const auto type = QVEffectType::Limiter;

    auto& threshold = createSlider (type, "THRESHOLD", false);
    configure (threshold, 0.0, 1.0, 0.001, 0.0, 1.0, 2);
    name (threshold, "threshold");

    auto& release = createSlider (type, "RELEASE", false);
    configure (release, 0.1, 1000.0, 1.0, 0.0, 100.0, 1);
    name (release, "release");

    name (createTextButton (type, "COMPENSATE GAIN"), "compensate_gain");

    addDryWetSlider (type).setDoubleClickReturnValue (true, 1.0);
}

void QVEffectParameters::noise()
{
    const auto type = QVEffectType::Noise;

    auto& volume = createSlider (type, "VOLUME", false);
    configure (volume, 0.0, 1.0, 0.001, 0.0, 0.5, 0);
    name (volume, "volume");

    thumbLook->modulationOffsetPercent = 1.8f;
    auto& tune = createSlider (type, "TUNE", true);
    tune.setLookAndFeel (thumbLook.get());
    configure (tune, -24.0, 24.0, 1.0, 0.0, 0.0, 5);
    name (tune, "tune");

    auto selector = std::make_unique<QVNoiseTypeSelector>();
    name (*selector, "type");
    keep (type, std::move (selector));

    auto& attack = createSlider (type, "ATTACK", false);
    configure (attack, 0.0, 1.0, 0.001, 0.2, 0.0, 0);
    name (attack, "attack");

    auto& decay = createSlider (type, "DECAY", false);
    configure (decay, 0.0, 1.0, 0.001, 0.2, 0.0, 0);
    name (decay, "decay");

    auto& sustain = createSlider (type, "SUSTAIN", false);
    configure (sustain, 0.0, 1.0, 0.001, 0.0, 1.0, 0);
    name (sustain, "sustain");

    auto& release = createSlider (type, "RELEASE", false);
    configure (release, 0.0, 1.0, 0.001, 0.2, 0.0, 0);
    name (release, "release");
}

void QVEffectParameters::buildParameterControls()
{
    // Walks the table and takes, for each row, the next named control of that type and name, so the
    // reverb's four preset rows get the four buttons in order.
    std::vector<bool> taken (names.size(), false);

    for (const auto& row : controlTable)
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            auto* control = names[i].first;

            if (taken[i] || names[i].second != row.parameterName)
                continue;

            const auto& ofType = controls[(size_t)row.type];
            const auto inType = std::any_of (ofType.begin(), ofType.end(),
                                             [control] (const auto& c) { return c.get() == control; });

            if (!inType)
                continue;

            taken[i] = true;
            parameterControls.push_back (
                { row.type, row.parameterName, QVEffects::hashParameterName (row.parameterName), control });
            break;
        }
    }

    jassert (parameterControls.size() == controlTable.size());
}

const QVEffectParameters::ParameterControl*
QVEffectParameters::findParameterControl (const juce::Component* c) const noexcept
{
    for (const auto& row : parameterControls)
        if (lies (c, *row.control))
            return &row;

    return nullptr;
}

juce::Component* QVEffectParameters::getControl (QVEffectType type, std::string_view parameterName,
                                                 int occurrence) const noexcept
{
    for (const auto& row : parameterControls)
        if (row.type == type && row.parameterName == parameterName && occurrence-- == 0)
            return row.control;

    return nullptr;
}

void QVEffectParameters::bind (QVModulationManager& manager, QVEffectsStack& newStack, int newLayer)
{
    modulationManager = &manager;
    stack = &newStack;
    layer = newLayer;

    const auto master = layer < 0;

    for (auto* look : { static_cast<QVHorizontalSliderLAF*> (barLook.get()),
                        static_cast<QVHorizontalSliderLAF*> (thumbLook.get()) })
    {
        look->fontHeightPercent = master ? 34.0f : 33.65f;
        look->trackInsetPercent = master ? 45.7f : 45.8f;
        look->textTopPercent = master ? -6.7f : -3.29f;
        look->modulationTopPercent = 66.0f;
    }

    thumbLook->panText = false;
    if (modulationTimer == nullptr)
        modulationTimer = std::make_unique<kiln::TimerWhileShowing> (
            *this, 30, [this] { showModulation(); }, true);
}

void QVEffectParameters::unbind()
{
    modulationTimer.reset();
    modulationManager = nullptr;
    stack = nullptr;
}

int QVEffectParameters::getSelectedSlot() const noexcept
{
    return stack != nullptr ? stack->getSelectedSlot() : -1;
}

juce::uint8 QVEffectParameters::getSelectedType() const noexcept
{
    return stack != nullptr ? stack->getSlotType (stack->getSelectedSlot()) : (juce::uint8)0;
}

void QVEffectParameters::showEffectType (juce::uint8 type)
{
    shownType = type;
    const auto standalone = QVProgramMode::isStandalone();
    const auto sync = syncButton != nullptr && syncButton->getToggleState();

    for (size_t t = 0; t < controls.size(); ++t)
        for (auto& control : controls[t])
            control->setVisible (t == type);

    if (type == (juce::uint8)QVEffectType::Delay)
    {
        // Tempo-synced rates exist only in a plug-in, where a host gives the tempo.
        const auto rates = sync && !standalone;
        getControl (QVEffectType::Delay, "delay_time_left")->setVisible (!rates);
        getControl (QVEffectType::Delay, "delay_time_right")->setVisible (!rates);
        getControl (QVEffectType::Delay, "delay_rate_left")->setVisible (rates);
        getControl (QVEffectType::Delay, "delay_rate_right")->setVisible (rates);
        syncButton->setVisible (!standalone);
    }

    resized();
}

void QVEffectParameters::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void QVEffectParameters::resized()
{
    layOut();
}

QVEffectParameters::QVFilterTypeSelector::QVFilterTypeSelector()
{
    int i = 0;

    for (const auto* text : { "LP", "BP", "HP" })
    {
        auto& button =
            *(buttons[(size_t)i++] = std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (100, juce::dontSendNotification);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (button);
    }

    buttons[0]->setToggleState (true, juce::dontSendNotification);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QVEffectParameters::QVFilterTypeSelector::~QVFilterTypeSelector() = default;

int QVEffectParameters::QVFilterTypeSelector::getSelectedIndex() const noexcept
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->getToggleState())
            return (int)i;

    return 0;
}

void QVEffectParameters::QVFilterTypeSelector::timerCallback()
{
    const auto target = (float)buttons[(size_t)getSelectedIndex()]->getX();

    if (!juce::approximatelyEqual (target, targetX))
    {
        targetX = target;
        stepsLeft = animationSteps;
        increment = (targetX - currentX) / (float)animationSteps;
    }

    // The slide advances as it paints; off screen nothing paints, so it ends at once.
    if (!kiln::isShownOnDesktop (*this))
    {
        currentX = targetX;
        stepsLeft = 0;
    }

    if (stepsLeft == 0)
        stopTimer();

    repaint();
}

void QVEffectParameters::QVFilterTypeSelector::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (pillColour);
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);

    if (stepsLeft > 0)
    {
        --stepsLeft;
        currentX = stepsLeft == 0 ? targetX : currentX + increment;
    }

    const auto inset = (float)getHeight() * 8.45795f / 100.0f;
    const auto highlight = buttons[0]->getBounds().toFloat().withX (currentX).reduced (inset);
    g.setColour (highlightColour.withAlpha (master ? 1.0f : 0.3f));
    g.fillRoundedRectangle (highlight, highlight.getHeight() * 0.5f);
}

void QVEffectParameters::QVFilterTypeSelector::resized()
{
    auto area = getLocalBounds();
    const auto third = juce::jmin (area.getWidth(), (int)((float)getWidth() * 33.3f / 100.0f));
    buttons[0]->setBounds (area.removeFromLeft (third));
    buttons[1]->setBounds (area.removeFromLeft (juce::jmin (third, area.getWidth())));
    buttons[2]->setBounds (area);

    // A resize jumps to the end of any slide.
    currentX = targetX = (float)buttons[(size_t)getSelectedIndex()]->getX();
    stepsLeft = 0;
}

QVEffectParameters::QVNoiseTypeSelector::QVNoiseTypeSelector()
    : left (std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack)),
      right (std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack))
{
    for (auto* arrow : { left.get(), right.get() })
    {
        const juce::String stem (arrow == left.get() ? "pointer_left" : "pointer_right");
        auto* off = QVImages::getDrawable (stem + "_off");
        arrow->setImages (off, off, QVImages::getDrawable (stem + "_on"));
        arrow->drawBody = false;
        arrow->imageOffsetX = arrow == left.get() ? -23 : 23; // percent of the arrow's width
    }

    left->onClick = [this] { step (-1); };
    right->onClick = [this] { step (1); };
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    setNoiseType (0);

    addAndMakeVisible (*left);
    addAndMakeVisible (*right);
    addAndMakeVisible (label);
}

QVEffectParameters::QVNoiseTypeSelector::~QVNoiseTypeSelector() = default;

void QVEffectParameters::QVNoiseTypeSelector::setNoiseType (int newIndex)
{
    index = newIndex;
    label.setText ("NOISE " + juce::String (juce::jlimit (0, 14, index) + 1), juce::dontSendNotification);
}

void QVEffectParameters::QVNoiseTypeSelector::step (int delta)
{
    if (!onTypeChanged)
        return;

    index += delta;
    onTypeChanged (((index % 15) + 15) % 15);
}

void QVEffectParameters::QVNoiseTypeSelector::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (pillColour);
    g.fillRoundedRectangle (area, area.getHeight() * 0.25f);
}

void QVEffectParameters::QVNoiseTypeSelector::resized()
{
    auto area = getLocalBounds();
    const auto quarter = (int)((float)getWidth() * 25.0f / 100.0f);
    left->setBounds (area.removeFromLeft (quarter));
    right->setBounds (area.removeFromRight (quarter));
    label.setBounds (area);
    label.setFont (QVFonts::getSemiBoldFont ((float)getHeight() * 46.7f / 100.0f, 0.1f));
}

QVEffectParameters::QVRevurazoInfo::QVRevurazoInfo()
{
    setInterceptsMouseClicks (false, false);
}

void QVEffectParameters::QVRevurazoInfo::paint (juce::Graphics& g)
{
    const auto f = (float)getHeight() * 0.45f;
    g.setColour (juce::Colour (0xFF9395AA));
    g.setFont (QVFonts::getSemiBoldFont (f * 0.4f, 0.1f));
    g.drawFittedText ("QREV REVERBERATION\nBY REVURAZO",
                      juce::Rectangle<float> (0.0f, 0.0f, (float)getWidth(), f).toNearestInt(),
                      juce::Justification::centredLeft, 2, 1.0f);

    if (auto* logo = QVImages::getDrawable ("info_revurazo_logo_gray"))
        logo->drawWithin (g,
                          juce::Rectangle<float> (0.0f, f, (float)getWidth() - (float)getWidth() * 0.68f,
                                                  juce::jmax (0.0f, (float)getHeight() - f)),
                          juce::RectanglePlacement::centred, 1.0f);
}
