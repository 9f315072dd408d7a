/*
 * Builds the controls of the effects from one table, keeps them for the component's whole life and
 * shows those of one effect type at a time. The kind in a table row decides which widget is made,
 * and a parallel list ties each widget to its parameter, so that a component can be traced back to
 * the parameter it edits. Binding supplies the effects stack and the layer, with a negative layer
 * standing for the master, and these complete a modulation destination. A change of type sets
 * visibility first and then lays the controls out again.
 */
#include "panels/QVEffectParameters.h"

#include "controls/QVDrawableButton.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVHorizontalWithCentredThumbSliderLAF.h"
#include "controls/QVMeter.h"
#include "controls/QVPage.h"
#include "controls/QVSlider.h"
#include "controls/QVTextButton.h"
#include "controls/QVValueSlider.h"
#include "core/QVProgramMode.h"
#include "effects/QVChorus.h"
#include "effects/QVCompressor.h"
#include "effects/QVDelay.h"
#include "effects/QVDistortion.h"
#include "effects/QVEffectStateBase.h"
#include "effects/QVEffectsStack.h"
#include "effects/QVEqualiser.h"
#include "effects/QVFilter.h"
#include "effects/QVLimiter.h"
#include "effects/QVLoFi.h"
#include "effects/QVNoise.h"
#include "effects/QVPhaser.h"
#include "effects/QVReverb.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
const juce::Colour panelColour (0xFF373645);
const juce::Colour pillColour (0xFF25252F);
} // namespace

using Kind = QVEffectParameters::ControlKind;
using namespace QVEffects;

namespace
{
// clang-format off
constexpr QVEffectParameters::ControlEntry controlRows[]{
    { QVEffectType::Reverb, &QVReverb::Values::preset, "A", Kind::preset },
    { QVEffectType::Reverb, &QVReverb::Values::preset, "B", Kind::preset },
    { QVEffectType::Reverb, &QVReverb::Values::preset, "C", Kind::preset },
    { QVEffectType::Reverb, &QVReverb::Values::preset, "Z", Kind::preset },
    { QVEffectType::Reverb, &QVReverb::Values::dryWet, "DRY/WET", Kind::dryWet },

    // A time and a tempo rate share each of the first two rows: SYNC shows one of them.
    { QVEffectType::Delay, &QVDelay::Values::delayTimeLeft, "TIME LEFT", Kind::bar, 1 },
    { QVEffectType::Delay, &QVDelay::Values::delayRateLeft, "RATE LEFT", Kind::bar, 1 },
    { QVEffectType::Delay, &QVDelay::Values::delayTimeRight, "TIME RIGHT", Kind::bar, 2 },
    { QVEffectType::Delay, &QVDelay::Values::delayRateRight, "RATE RIGHT", Kind::bar, 2 },
    { QVEffectType::Delay, &QVDelay::Values::spread, "SPREAD", Kind::bar, 3 },
    { QVEffectType::Delay, &QVDelay::Values::feedback, "FEEDBACK", Kind::bar, 4 },
    { QVEffectType::Delay, &QVDelay::Values::sync, "SYNC", Kind::toggle, 5 },
    { QVEffectType::Delay, &QVDelay::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::Filter, &QVFilter::Values::frequency, "FREQUENCY", Kind::bar, 1 },
    { QVEffectType::Filter, &QVFilter::Values::resonance, "RESONANCE", Kind::bar, 2 },
    { QVEffectType::Filter, &QVFilter::Values::type, "", Kind::filterModes, 3 },

    { QVEffectType::Distortion, &QVDistortion::Values::drive, "DRIVE", Kind::bar, 1 },
    { QVEffectType::Distortion, &QVDistortion::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::Chorus, &QVChorus::Values::rate, "RATE", Kind::bar, 1 },
    { QVEffectType::Chorus, &QVChorus::Values::depth, "DEPTH", Kind::bar, 2 },
    { QVEffectType::Chorus, &QVChorus::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::Phaser, &QVPhaser::Values::rate, "RATE", Kind::bar, 1 },
    { QVEffectType::Phaser, &QVPhaser::Values::depth, "DEPTH", Kind::bar, 2 },
    { QVEffectType::Phaser, &QVPhaser::Values::centreFrequency, "FREQUENCY", Kind::bar, 3 },
    { QVEffectType::Phaser, &QVPhaser::Values::feedback, "FEEDBACK", Kind::bar, 4 },
    { QVEffectType::Phaser, &QVPhaser::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::LoFi, &QVLoFi::Values::noiseAmount, "NOISE", Kind::bar, 1 },
    { QVEffectType::LoFi, &QVLoFi::Values::bit, "BIT", Kind::bar, 2 },
    { QVEffectType::LoFi, &QVLoFi::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::Compressor, &QVCompressor::Values::threshold, "THRESHOLD", Kind::bar, 1 },
    { QVEffectType::Compressor, &QVCompressor::Values::ratio, "RATIO", Kind::bar, 2 },
    { QVEffectType::Compressor, &QVCompressor::Values::attack, "ATTACK", Kind::bar, 3 },
    { QVEffectType::Compressor, &QVCompressor::Values::release, "RELEASE", Kind::bar, 4 },
    { QVEffectType::Compressor, &QVCompressor::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::Limiter, &QVLimiter::Values::threshold, "THRESHOLD", Kind::bar, 1 },
    { QVEffectType::Limiter, &QVLimiter::Values::release, "RELEASE", Kind::bar, 2 },
    { QVEffectType::Limiter, &QVLimiter::Values::compensateGain, "COMPENSATE GAIN", Kind::toggle, 3 },
    { QVEffectType::Limiter, &QVLimiter::Values::dryWet, "DRY/WET", Kind::dryWet },

    { QVEffectType::Equaliser, &QVEqualiser::Values::freq1, "", Kind::centred, 1 },
    { QVEffectType::Equaliser, &QVEqualiser::Values::gain1, "HIGH GAIN", Kind::gain, 2 },
    { QVEffectType::Equaliser, &QVEqualiser::Values::freq2, "", Kind::centred, 4 },
    { QVEffectType::Equaliser, &QVEqualiser::Values::gain2, "MID GAIN", Kind::gain, 5 },
    { QVEffectType::Equaliser, &QVEqualiser::Values::freq3, "", Kind::centred, 7 },
    { QVEffectType::Equaliser, &QVEqualiser::Values::gain3, "LOW GAIN", Kind::gain, 8 },

    { QVEffectType::Noise, &QVNoise::Values::volume, "VOLUME", Kind::bar, 1 },
    { QVEffectType::Noise, &QVNoise::Values::tune, "TUNE", Kind::centred, 2 },
    { QVEffectType::Noise, &QVNoise::Values::type, "", Kind::noiseTypes, 3 },
    { QVEffectType::Noise, &QVNoise::Values::attack, "ATTACK", Kind::bar, 4 },
    { QVEffectType::Noise, &QVNoise::Values::decay, "DECAY", Kind::bar, 5 },
    { QVEffectType::Noise, &QVNoise::Values::sustain, "SUSTAIN", Kind::bar, 6 },
    { QVEffectType::Noise, &QVNoise::Values::release, "RELEASE", Kind::bar, 7 },
};
// clang-format on
} // namespace

// The span refers to the static array without copying it, so the entry pointers kept in
// parameterControls stay valid for the whole run.
const std::span<const QVEffectParameters::ControlEntry> QVEffectParameters::controlTable{ controlRows };

QVEffectParameters::QVEffectParameters()
    : barLook (std::make_unique<QVHorizontalSliderLAF>()),
      eqGainLook (std::make_unique<QVHorizontalSliderLAF>()),
      thumbLook (std::make_unique<QVHorizontalWithCentredThumbSliderLAF>()),
      dryWetLook (std::make_unique<QVHorizontalWithCentredThumbSliderLAF>())
{
    // The promise to cover every pixel is kept by paint, which fills the whole area before the
    // children draw.
    setOpaque (true);

    // The equaliser gain and dry/wet looks get their sizes here once. Those of barLook and
    // thumbLook depend on whether a layer or the master is shown, so bind sets them.
    eqGainLook->fontHeightPercent = 34.6449f;
    eqGainLook->textTopPercent = -2.4f;
    eqGainLook->trackInsetPercent = 46.32f;
    eqGainLook->modulationTopPercent = 77.35f;

    thumbLook->modulationOffsetPercent = 1.8f;

    dryWetLook->modulationTopPercent = 72.0f;
    dryWetLook->drawTexts = true;
    dryWetLook->panText = false;
    dryWetLook->fontHeightPercent = 35.0f;
    dryWetLook->textTopPercent = -4.85f;
    dryWetLook->trackInsetPercent = 45.79f;
    dryWetLook->modulationOffsetPercent = 1.8f;

    buildControls();
    installEditing();
}

QVEffectParameters::~QVEffectParameters()
{
    // The timer's callback works on this object, so it has to stop before the controls are taken
    // apart.
    modulationTimer.reset();

    // Controls go in reverse order, before the looks they draw with.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        while (!it->empty())
            it->pop_back();
}

// Takes ownership of the control and files it under its effect type. addChildComponent leaves it
// invisible, so a new control stays hidden until showEffectType selects its type.
void QVEffectParameters::keep (QVEffectType type, std::unique_ptr<juce::Component> control)
{
    addChildComponent (*control);
    // The enum's value is the index into controls, and showEffectType compares that same index
    // with the type byte it is given.
    controls[(size_t)type].push_back (std::move (control));
}

void QVEffectParameters::buildControls()
{
    parameterControls.reserve (controlTable.size());

    for (const auto& entry : controlTable)
    {
        auto control = createControl (entry);
        // The raw pointer is taken while this scope still owns the control. The move into keep
        // below transfers ownership but leaves the object where it is, so the pointer remains
        // good.
        parameterControls.push_back (
            { entry.type, entry.value->name, hashParameterName (entry.value->name), control.get(), &entry });
        keep (entry.type, std::move (control));
    }

    // The reverb's first preset is on until a State is read.
    dynamic_cast<juce::Button&> (*getControl (QVEffectType::Reverb, QVReverb::Values::preset))
        .setToggleState (true, juce::dontSendNotification);
    // The cast succeeds because the SYNC row is of the toggle kind, for which createControl makes
    // a QVTextButton. It is kept because showEffectType needs its state and its visibility.
    syncButton = dynamic_cast<QVTextButton*> (getControl (QVEffectType::Delay, QVDelay::Values::sync));

    // What stands for no parameter: the reverb engine's credit and the compressor's gain reduction.
    keep (QVEffectType::Reverb, std::make_unique<QVRevurazoInfo>());
    // Neither of these two gets a row in parameterControls: they show and hide with their effect
    // type, but findParameterControl does not find them.
    keep (QVEffectType::Compressor, std::make_unique<QVMeter> (0));
}

// Buttons and selectors are returned from inside the switch. The four slider kinds break out of it
// to the common code at the end, where the kind chooses the constructor flag and the look.
std::unique_ptr<juce::Component> QVEffectParameters::createControl (const ControlEntry& entry)
{
    switch (entry.kind)
    {
        case Kind::toggle:
        {
            auto button = std::make_unique<QVTextButton> (pillColour);
            button->setButtonText (entry.title);
            button->insetX = 0.0f;
            button->insetY = 0.0f;
            button->bodyColour = pillColour;
            button->bodyOnColour = juce::Colour (0xFF195549);
            button->bodyDownColour = juce::Colour (0xFF195549);
            button->textOnColour = juce::Colour (0xFF4DF69B);
            button->setClickingTogglesState (true);
            return button;
        }
        case Kind::preset:
        {
            auto button = std::make_unique<QVDrawableButton> (panelColour);
            button->text = entry.title;
            button->setClickingTogglesState (true);
            // A radio group works among siblings, and the four presets are all children of this
            // component, so switching one on switches the others off.
            button->setRadioGroupId (20);
            button->setTriggeredOnMouseDown (true);
            return button;
        }
        case Kind::filterModes:
            return std::make_unique<QVFilterTypeSelector>();
        case Kind::noiseTypes:
            return std::make_unique<QVNoiseTypeSelector>();
        // The slider kinds are listed instead of being left to a default, so a compiler can warn
        // when a new kind is not handled.
        case Kind::bar:
        case Kind::centred:
        case Kind::gain:
        case Kind::dryWet:
            break;
    }

    // The two kinds that pass true are the ones drawn with the centred thumb looks below; bars and
    // gains pass false and use the plain horizontal looks.
    const auto horizontal = entry.kind == Kind::centred || entry.kind == Kind::dryWet;
    auto slider = std::make_unique<QVSlider> (entry.title, horizontal);
    // The slider does not own its look. Many sliders share one, which is why the destructor
    // removes the controls while the looks still exist.
    slider->setLookAndFeel (entry.kind == Kind::centred  ? thumbLook.get()
                            : entry.kind == Kind::dryWet ? dryWetLook.get()
                            : entry.kind == Kind::gain   ? eqGainLook.get()
                                                         : barLook.get());
    QVValueSlider::setUp (*slider, *entry.value);
    return slider;
}

const QVEffectParameters::ParameterControl*
QVEffectParameters::findParameterControl (const juce::Component* c) const noexcept
{
    // Testing with isWithin instead of comparing pointers lets the inner parts of a compound
    // control, such as the buttons of the filter selector, lead to that control's row.
    for (const auto& row : parameterControls)
        if (QVPage::isWithin (c, *row.control))
            return &row;

    return nullptr;
}

std::optional<QVModulationDestDescriptor>
QVEffectParameters::getModulationDestination (const juce::Component* c) const
{
    const auto* row = findParameterControl (c);

    // A control alone does not make a destination: without a stack there is no slot or type to
    // name, so an unbound component gives none.
    if (row == nullptr || stack == nullptr)
        return {};

    // Slot and type come from the stack's current selection; the row contributes just the
    // parameter's id.
    const auto slot = getSelectedSlot();
    const auto type = getSelectedType();

    // A master destination carries no layer index, since the master's layer value is negative and
    // names no layer.
    if (isMaster())
        return QVModulationDestDescriptor::MasterEffectParameter{ slot, type, row->parameterId };

    return QVModulationDestDescriptor::LayerEffectParameter{ layer, slot, type, row->parameterId };
}

juce::Component* QVEffectParameters::getControl (QVEffectType type, std::string_view parameterName,
                                                 int occurrence) const noexcept
{
    // The && chain reaches the decrement only when type and name both match, so occurrence counts
    // matches and not rows. For the reverb's preset, 0 gives A, 3 gives Z and 4 runs out of rows
    // and gives null.
    for (const auto& row : parameterControls)
        if (row.type == type && row.parameterName == parameterName && occurrence-- == 0)
            return row.control;

    return nullptr;
}

void QVEffectParameters::bind (QVModulationManager& manager, QVEffectsStack& newStack, int newLayer)
{
    // Manager and stack are kept as plain pointers and are not owned, so both must outlive the
    // binding; unbind clears them.
    modulationManager = &manager;
    stack = &newStack;
    layer = newLayer;

    const auto master = layer < 0;

    // Both looks are cast to their common base so that one loop can set them. This happens at each
    // bind because the same component may go from a layer to the master, whose sizes differ.
    for (auto* look : { static_cast<QVHorizontalSliderLAF*> (barLook.get()),
                        static_cast<QVHorizontalSliderLAF*> (thumbLook.get()) })
    {
        look->fontHeightPercent = master ? 34.0f : 33.65f;
        look->trackInsetPercent = master ? 45.7f : 45.8f;
        look->textTopPercent = master ? -6.7f : -3.29f;
        look->modulationTopPercent = 66.0f;
    }

    thumbLook->panText = false;
    // A second bind without an unbind keeps the existing timer. Its callback captures this and not
    // the arguments, so it works with the new stack and layer from its next run.
    if (modulationTimer == nullptr)
        modulationTimer = std::make_unique<kiln::TimerWhileShowing> (
            *this, 30, [this] { showModulation(); }, true);
}

void QVEffectParameters::unbind()
{
    // The timer goes first so that showModulation is not called with the pointers already cleared.
    // The layer keeps its old value, and calling unbind twice does no harm.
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
    // An unbound component answers 0, a value a slot could also hold, so code that has to tell the
    // two apart tests the stack, as getModulationDestination does.
    return stack != nullptr ? stack->getSlotType (stack->getSelectedSlot()) : (juce::uint8)0;
}

void QVEffectParameters::showEffectType (juce::uint8 type)
{
    shownType = type;
    const auto standalone = QVProgramMode::isStandalone();
    // The button's own toggle state is read here, so it has to be up to date before this method is
    // called.
    const auto sync = syncButton != nullptr && syncButton->getToggleState();

    // This pass has to come before the delay's exceptions, which it would otherwise overwrite. The
    // type is compared and not used as an index, so a value without controls simply hides
    // everything.
    for (size_t t = 0; t < controls.size(); ++t)
        for (auto& control : controls[t])
            control->setVisible (t == type);

    if (type == (juce::uint8)QVEffectType::Delay)
    {
        // Tempo-synced rates exist only in a plug-in, where a host gives the tempo.
        const auto rates = sync && !standalone;
        // In a plug-in with SYNC on, the two rates show and the two times hide. In the standalone
        // program the toggle has no effect: the times show and the SYNC button itself is hidden.
        getControl (QVEffectType::Delay, QVDelay::Values::delayTimeLeft)->setVisible (!rates);
        getControl (QVEffectType::Delay, QVDelay::Values::delayTimeRight)->setVisible (!rates);
        getControl (QVEffectType::Delay, QVDelay::Values::delayRateLeft)->setVisible (rates);
        getControl (QVEffectType::Delay, QVDelay::Values::delayRateRight)->setVisible (rates);
        syncButton->setVisible (!standalone);
    }

    // Changing visibility does not cause a resize, so the layout has to be called for directly.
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

    // The order of these texts fixes the index that getSelectedIndex reports: 0 for LP, 1 for BP
    // and 2 for HP.
    for (const auto* text : { "LP", "BP", "HP" })
    {
        auto& button =
            *(buttons[(size_t)i++] = std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        // The group is confined to this selector's three buttons, because JUCE applies a radio
        // group among the children of one parent.
        button.setRadioGroupId (100, juce::dontSendNotification);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (button);
    }

    // Starting with LP on gives the group a selected button before any value has been shown.
    buttons[0]->setToggleState (true, juce::dontSendNotification);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QVEffectParameters::QVFilterTypeSelector::~QVFilterTypeSelector() = default;

int QVEffectParameters::QVFilterTypeSelector::getSelectedIndex() const noexcept
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->getToggleState())
            return (int)i;

    // With no button on, the first counts as selected, so callers can use the result as an index
    // without a check.
    return 0;
}

// A slide starts on the first tick that finds the selected button's x differing from the last
// target, so the click code need not describe the movement. Each tick asks for a repaint, and
// paint does the moving.
void QVEffectParameters::QVFilterTypeSelector::timerCallback()
{
    const auto target = (float)buttons[(size_t)getSelectedIndex()]->getX();

    if (!juce::approximatelyEqual (target, targetX))
    {
        targetX = target;
        stepsLeft = animationSteps;
        // The distance is measured from where the highlight is now, so a new choice in the middle
        // of a slide continues from that point without a jump.
        increment = (targetX - currentX) / (float)animationSteps;
    }

    // The slide advances as it paints; off screen nothing paints, so it ends at once.
    if (!kiln::isShownOnDesktop (*this))
    {
        currentX = targetX;
        stepsLeft = 0;
    }

    // stepsLeft reaches 0 in paint, so the timer stops on the tick after the last step was drawn.
    if (stepsLeft == 0)
        stopTimer();

    repaint();
}

void QVEffectParameters::QVFilterTypeSelector::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (pillColour);
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);

    // Each paint uses up one step, whatever caused it. The last step takes the target itself
    // instead of adding the increment, so rounding errors from the sum do not remain in the
    // resting position.
    if (stepsLeft > 0)
    {
        --stepsLeft;
        currentX = stepsLeft == 0 ? targetX : currentX + increment;
    }

    // The highlight has the first button's size wherever it stands, and just its x moves. The
    // inset follows the height: at 40 high it is about 3.4 pixels on each side.
    const auto inset = (float)getHeight() * 8.45795f / 100.0f;
    const auto highlight = buttons[0]->getBounds().toFloat().withX (currentX).reduced (inset);
    g.setColour (highlightColour.withAlpha (master ? 1.0f : 0.3f));
    g.fillRoundedRectangle (highlight, highlight.getHeight() * 0.5f);
}

void QVEffectParameters::QVFilterTypeSelector::resized()
{
    auto area = getLocalBounds();
    // The third is rounded down and the last button takes what is left: a width of 200 gives 66,
    // 66 and 68.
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
    // The label ignores the mouse, so a click on the text goes to the selector beneath it and does
    // not step the type.
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    setNoiseType (0);

    addAndMakeVisible (*left);
    addAndMakeVisible (*right);
    addAndMakeVisible (label);
}

QVEffectParameters::QVNoiseTypeSelector::~QVNoiseTypeSelector() = default;

// Shows a type without calling onTypeChanged, so displaying a value does not write it back.
void QVEffectParameters::QVNoiseTypeSelector::setNoiseType (int newIndex)
{
    index = newIndex;
    // The text is clamped and counts from 1 while the index is stored as given: 0 reads NOISE 1,
    // and 14 or more reads NOISE 15.
    label.setText ("NOISE " + juce::String (juce::jlimit (0, 14, index) + 1), juce::dontSendNotification);
}

void QVEffectParameters::QVNoiseTypeSelector::step (int delta)
{
    // With no callback set, a click leaves the index as it was.
    if (!onTypeChanged)
        return;

    index += delta;
    // The remainder of a negative number is negative in C++, so 15 is added before the second
    // remainder: stepping back from 0 gives -1 and then 14, and stepping on from 14 gives 15 and
    // then 0. The label is not touched here; it changes through setNoiseType.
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
    // Each arrow takes a quarter, rounded down, and the label what remains: a width of 101 gives
    // 25, 51 and 25.
    const auto quarter = (int)((float)getWidth() * 25.0f / 100.0f);
    left->setBounds (area.removeFromLeft (quarter));
    right->setBounds (area.removeFromRight (quarter));
    label.setBounds (area);
    // The font is chosen here because its size follows the height, which is known once the
    // selector has been laid out.
    label.setFont (QVFonts::getSemiBoldFont ((float)getHeight() * 46.7f / 100.0f, 0.1f));
}

QVEffectParameters::QVRevurazoInfo::QVRevurazoInfo()
{
    // This is a picture without controls, so the mouse passes through it.
    setInterceptsMouseClicks (false, false);
}

void QVEffectParameters::QVRevurazoInfo::paint (juce::Graphics& g)
{
    // The text gets the upper 45 percent of the height and the logo the rest. At a height of 100
    // the text box is 45 high and the font 18, so two lines fit.
    const auto f = (float)getHeight() * 0.45f;
    g.setColour (juce::Colour (0xFF9395AA));
    g.setFont (QVFonts::getSemiBoldFont (f * 0.4f, 0.1f));
    g.drawFittedText ("QREV REVERBERATION\nBY REVURAZO",
                      juce::Rectangle<float> (0.0f, 0.0f, (float)getWidth(), f).toNearestInt(),
                      juce::Justification::centredLeft, 2, 1.0f);

    // The logo is fitted with its proportions kept into the left 32 percent of the width. If the
    // image cannot be found, the text stands alone.
    if (auto* logo = QVImages::getDrawable ("info_revurazo_logo_gray"))
        logo->drawWithin (g,
                          juce::Rectangle<float> (0.0f, f, (float)getWidth() - (float)getWidth() * 0.68f,
                                                  juce::jmax (0.0f, (float)getHeight() - f)),
                          juce::RectanglePlacement::centred, 1.0f);
}
