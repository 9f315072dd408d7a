// The editing side of the effect parameter panel: what each control writes into the selected slot's
// State and reads back, the per-type layout, the colours and the modulation display.

#include "panels/QVEffectParameters.h"

#include <cmath>
#include <optional>

#include "controls/QVDrawableButton.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVMeter.h"
#include "controls/QVTextButton.h"
#include "core/QVManager.h"
#include "core/QVParameterBool.h"
#include "core/QVParameterRanged.h"
#include "core/QVProgramMode.h"
#include "core/QVUndoHistory.h"
#include "effects/QVDelay.h"
#include "effects/QVEffectStateBase.h"
#include "effects/QVEffectsStack.h"
#include "effects/QVFilter.h"
#include "effects/QVNoise.h"
#include "effects/QVReverb.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVNormalisedValue.h"
#include "resources/QVImages.h"

namespace
{
// What the panel needs of a parameter of any kind: its range, and whether it holds whole steps (an int
// or an enum index) or an on/off value.
struct ParameterRange
{
    double minimum = 0.0;
    double maximum = 1.0;
    // Chooses the conversion: a stepped value goes through a whole index and count (), a
    // continuous one through its two ends. An on/off value is not stepped here, because the
    // buttons convert it with fromBool and toBool.
    bool stepped = false;

    // Both ends count as steps, so a range of 0..2 gives 3. The number has a use for stepped
    // values and preset indices; for a continuous range it means nothing.
    int count() const noexcept { return (int)(maximum - minimum) + 1; }
};

// The range members belong to the typed classes, not to the common base, so the parameter is tried
// against each stored type in turn. Whatever matches none of them is taken as on/off with the
// range 0..1.
ParameterRange rangeOf (const QVParameter& p) noexcept
{
    if (auto* f = dynamic_cast<const QVParameterRanged<float>*> (&p))
        return { (double)f->min, (double)f->max, false };

    if (auto* i = dynamic_cast<const QVParameterRanged<std::int32_t>*> (&p))
        return { (double)i->min, (double)i->max, true };

    if (auto* e = dynamic_cast<const QVParameterRanged<std::uint64_t>*> (&p))
        return { (double)e->min, (double)e->max, true };

    return { 0.0, 1.0, false }; // on/off
}

constexpr float bypassedAlpha = 0.3f;
} // namespace

// The gate for the edits and reads in this file. A control whose type is not in the selected slot
// gets null and so changes nothing, even if its callback still fires after the slot's effect has
// changed. The State lists its parameters by hashed name, so the name is hashed once and compared
// as a number.
QVParameter* QVEffectParameters::findParameter (QVEffectType type,
                                                std::string_view parameterName) const noexcept
{
    if (stack == nullptr)
        return nullptr;

    const auto& state = stack->getSlotState (stack->getSelectedSlot());

    if (state.getTypeId() != (juce::uint8)type)
        return nullptr;

    const auto id = QVEffects::hashParameterName (parameterName);

    for (const auto& entry : state.getEntries())
        if (entry.identifier == id)
            return entry.parameter;

    return nullptr;
}

// Runs once the controls and parameterControls are complete. The handlers look their parameter up
// again at each use instead of keeping a pointer, so binding another stack or selecting another
// slot needs no new installation.
void QVEffectParameters::installEditing()
{
    // Tests the binding itself, because a slider can be dragged while unbound and must not leave
    // an undo step that changed nothing.
    auto pushUndo = [this]
    {
        if (stack != nullptr)
            QVUndoHistory::forComponent (this).push();
    };

    for (const auto& row : parameterControls)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (row.control))
        {
            // Pushed when the drag begins, ahead of its value changes, so the whole gesture is
            // undone in one step; write () pushes nothing.
            slider->onDragStart = pushUndo;
            // The lambda keeps a reference to the element inside parameterControls. That vector
            // must not grow, shrink or be reassigned after this point, or the sliders would write
            // through dangling rows.
            slider->onValueChange = [this, &row] { write (row); };
        }
    }

    // The reverb's presets: a radio group of image buttons, one per index.
    int presetIndex = 0;

    for (const auto& row : parameterControls)
    {
        if (row.entry->kind != ControlKind::preset)
            continue;

        auto* button = dynamic_cast<QVDrawableButton*> (row.control);
        // Counts preset rows, not table rows, so the order of the letters in controlTable decides
        // the stored value: A, B, C, Z give 0, 1, 2, 3. read () finds its button by the same
        // count.
        const auto i = presetIndex++;
        const juce::String letter (row.entry->title);
        button->setImages (QVImages::getDrawable (letter + "_Off"), nullptr, nullptr, nullptr,
                           QVImages::getDrawable (letter + "_On"));
        button->setOpaque (false);
        button->insetX = button->insetY = 0.0f;
        button->bodyColour = juce::Colours::transparentBlack;
        button->bodyOnColour = juce::Colour (0xFF555369);
        button->ignoreDownState = true;
        button->imageInset = 18;
        button->fontHeight = 10.2f;
        button->textOffsetX = -35;
        button->textOffsetY = -37;

        // The group also reports a click to the button it switches off: only the one now on writes.
        button->onClick = [this, button, i]
        {
            if (!button->getToggleState())
                return;

            if (auto* preset = findParameter (QVEffectType::Reverb, QVEffects::QVReverb::Values::preset.name))
            {
                QVUndoHistory::forComponent (this).push();
                const auto range = rangeOf (*preset);
                preset->setNormalisedValue (
                    QVNormalisedValue::fromIndex (i, (int)range.minimum, range.count()));
            }
        };
    }

    for (const auto& row : parameterControls)
    {
        if (row.entry->kind != ControlKind::toggle)
            continue;

        // SYNC changes which of the delay's controls show.
        auto* button = dynamic_cast<juce::Button*> (row.control);
        // Compared by address, so it is the description object that identifies SYNC, not its name,
        // which another effect could share.
        const auto reread = row.entry->value == &QVEffects::QVDelay::Values::sync;
        // Type and name are copied, unlike the row reference the sliders keep. The name is still a
        // view, so its characters must outlive the button.
        button->onClick = [this, button, type = row.type, name = row.parameterName, reread]
        {
            if (auto* p = findParameter (type, name))
            {
                // Pushed before the value is set and after the parameter is found, so a click
                // without a matching effect leaves no undo step.
                QVUndoHistory::forComponent (this).push();
                p->setNormalisedValue (QVNormalisedValue::fromBool (button->getToggleState()));

                if (reread)
                    updateFromEffect();
            }
        };
    }

    // The filter mode is not an undo step.
    auto* filterTypes = dynamic_cast<QVFilterTypeSelector*> (
        getControl (QVEffectType::Filter, QVEffects::QVFilter::Values::type));

    // The selector is used unchecked, here and in updateColours: controlTable must keep a Filter
    // row for the type value whose control is a QVFilterTypeSelector with its three buttons.
    for (int i = 0; i < 3; ++i)
    {
        auto& button = filterTypes->getButton (i);
        button.onClick = [this, filterTypes, &button, i]
        {
            // A button that has gone off has nothing to store; the one that is now on writes its
            // own index.
            if (!button.getToggleState())
                return;

            if (auto* type = findParameter (QVEffectType::Filter, QVEffects::QVFilter::Values::type.name))
            {
                const auto range = rangeOf (*type);
                type->setNormalisedValue (
                    QVNormalisedValue::fromIndex (i, (int)range.minimum, range.count()));
                // Started after the parameter was found and set, so the highlight stays put when
                // the slot holds no filter. At 100 Hz its 15 steps take about 0.15 s.
                filterTypes->startTimerHz (100);
            }
        };
    }

    auto* noiseTypes = dynamic_cast<QVNoiseTypeSelector*> (
        getControl (QVEffectType::Noise, QVEffects::QVNoise::Values::type));
    // The selector reports the wanted index but leaves its own label alone. The closing
    // updateFromEffect () reads the stored value back through setNoiseType, which makes the label
    // follow.
    noiseTypes->onTypeChanged = [this] (int index)
    {
        if (auto* type = findParameter (QVEffectType::Noise, QVEffects::QVNoise::Values::type.name))
        {
            QVUndoHistory::forComponent (this).push();
            const auto range = rangeOf (*type);
            type->setNormalisedValue (
                QVNormalisedValue::fromIndex (index, (int)range.minimum, range.count()));
            updateFromEffect();
        }
    };
}

// The slider's way into the State: slider units, then the parameter's own units through
// fromControl, then 0..1. Other widgets return early, as their click handlers do the storing. read
// () sets sliders without notification, so reading a State does not come back through here.
void QVEffectParameters::write (const ParameterControl& row)
{
    auto* p = findParameter (row.type, row.parameterName);
    auto* slider = dynamic_cast<juce::Slider*> (row.control);

    if (p == nullptr || slider == nullptr)
        return;

    const auto range = rangeOf (*p);
    const auto value = row.entry->value->fromControl (slider->getValue());

    if (range.stepped)
    {
        // The cast drops a fraction: 3.7 would be stored as step 3. The result bypasses the clamp
        // below, which serves the continuous values.
        p->setNormalisedValue (QVNormalisedValue::fromIndex ((int)value, (int)range.minimum, range.count()));
        return;
    }

    // Two sliders start below their parameter's minimum (compressor THRESHOLD, noise DECAY): the
    // audio thread reads what is stored, so nothing outside 0..1 is.
    p->setNormalisedValue (
        juce::jlimit (0.0f, 1.0f, QVNormalisedValue::fromRange (value, range.minimum, range.maximum)));
}

// The reverse of write (), chosen by the widget's class. Nothing here notifies, so showing a State
// neither writes to it nor adds an undo step.
void QVEffectParameters::read (const ParameterControl& row)
{
    auto* p = findParameter (row.type, row.parameterName);

    if (p == nullptr)
        return;

    const auto range = rangeOf (*p);
    const auto n = p->getNormalisedValue();
    // Worked out for any parameter but used just by the stepped sliders, the two selectors and the
    // presets. It is in the parameter's own units, so it already includes the minimum.
    const auto index = QVNormalisedValue::toIndex (n, (int)range.minimum, range.count());

    if (auto* slider = dynamic_cast<juce::Slider*> (row.control))
    {
        const auto value =
            range.stepped ? (double)index : QVNormalisedValue::toRange (n, range.minimum, range.maximum);
        slider->setValue (row.entry->value->toControl (value), juce::dontSendNotification);
    }
    else if (auto* filterTypes = dynamic_cast<QVFilterTypeSelector*> (row.control))
    {
        // All three are set, on or off, so the result does not depend on which button was on
        // before.
        for (int i = 0; i < 3; ++i)
            filterTypes->getButton (i).setToggleState (i == index, juce::dontSendNotification);

        // Setting the toggles without notification skips onClick, so the highlight has to be sent
        // to its new place from here as well.
        filterTypes->startTimerHz (100);
    }
    else if (auto* noiseTypes = dynamic_cast<QVNoiseTypeSelector*> (row.control))
    {
        noiseTypes->setNoiseType (index);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (row.control))
    {
        // The four preset rows share one parameter, so this runs once per row and acts on one of
        // them. With a minimum of 0 and a stored 2, the third row's button, C, goes on; the radio
        // group puts the others off.
        if (row.entry->kind == ControlKind::preset)
        {
            // Each preset row holds one button; the one of the stored index goes on.
            if (button == getControl (row.type, row.parameterName, index - (int)range.minimum))
                button->setToggleState (true, juce::dontSendNotification);
        }
        else if (row.entry->value == &QVEffects::QVDelay::Values::sync && QVProgramMode::isStandalone())
        {
            // The standalone program has no host tempo: its delay always shows TIME.
        }
        else
        {
            button->setToggleState (QVNormalisedValue::toBool (n), juce::dontSendNotification);
        }
    }
}

// Reads by the slot's type, not by the shown one. When the slot has just changed to a delay while
// another page is up, the values are read but the page stays: switching it is left to the caller's
// showEffectType.
void QVEffectParameters::updateFromEffect()
{
    if (stack == nullptr)
        return;

    const auto type = getSelectedType();

    for (const auto& row : parameterControls)
        if ((juce::uint8)row.type == type)
            read (row);

    // The delay shows its synced rates or its times as SYNC now says.
    if (type == (juce::uint8)QVEffectType::Delay && shownType == type)
        showEffectType (type);
}

void QVEffectParameters::setBypassedLook (bool bypassed)
{
    const auto type = getSelectedType();

    // The type number is used directly as an index into controls, so a number outside the known
    // types has to stop here.
    if (!isValidEffectType (type))
        return;

    const auto alpha = bypassed ? bypassedAlpha : 1.0f;

    for (auto& control : controls[type])
    {
        // The credit is no control of the effect and keeps its full strength while the slot is
        // off.
        if (dynamic_cast<QVRevurazoInfo*> (control.get()) != nullptr)
            continue;

        control->setAlpha (alpha);

        if (type == (juce::uint8)QVEffectType::Reverb)
            if (auto* preset = dynamic_cast<QVDrawableButton*> (control.get()))
            {
                // Fading alone would leave a faint plate behind each preset, so its background
                // goes fully transparent and returns when the slot is on again.
                preset->backgroundColour =
                    bypassed ? juce::Colours::transparentBlack : juce::Colour (0xFF373645);
                preset->repaint();
            }
    }
}

void QVEffectParameters::updateColours()
{
    // A negative layer means the master, which asks for colour 7 where a layer asks for its own
    // 0..3.
    const auto colour = QVManager::getColourFor (this, layer < 0 ? 7 : layer);

    // Goes through the controls of all types, hidden ones included, so a page shown later already
    // has the right colour.
    for (size_t type = 0; type < controls.size(); ++type)
        for (auto& control : controls[type])
        {
            auto* c = control.get();
            // These have looks of their own: the filter pill gets its colours below, while the
            // credit, the noise arrows, SYNC and the reverb's buttons do not take the layer's
            // colour.
            const auto excluded =
                dynamic_cast<QVRevurazoInfo*> (c) != nullptr ||
                dynamic_cast<QVFilterTypeSelector*> (c) != nullptr ||
                dynamic_cast<QVNoiseTypeSelector*> (c) != nullptr || c == syncButton ||
                (type == (size_t)QVEffectType::Reverb && dynamic_cast<juce::Button*> (c) != nullptr);

            // A colour id is just a key that any component can hold, so toggles and the meter are
            // given the slider's id too.
            if (!excluded)
                c->setColour (juce::Slider::thumbColourId, colour);
        }

    auto* filterTypes = dynamic_cast<QVFilterTypeSelector*> (
        getControl (QVEffectType::Filter, QVEffects::QVFilter::Values::type));
    filterTypes->highlightColour = colour;
    filterTypes->master = layer < 0;

    // On a layer the chosen mode's text takes the layer's colour; on the master it is dark, to
    // stand out from the white highlight.
    for (int i = 0; i < 3; ++i)
        filterTypes->getButton (i).textOnColour = layer < 0 ? juce::Colour (0xFF25252F) : colour;

    // highlightColour and master are plain fields, so assigning them does not redraw the pill.
    filterTypes->repaint();
}

void QVEffectParameters::showModulation()
{
    if (stack == nullptr || modulationManager == nullptr)
        return;

    const auto slot = stack->getSelectedSlot();
    const auto type = getSelectedType();
    // Taken from the stack's mode, not from the sign of layer; layer goes into the destination for
    // a layer's stack alone.
    const auto master = stack->getMode() == QVEffectsStack::masterMode;

    for (const auto& row : parameterControls)
    {
        if ((juce::uint8)row.type != type || dynamic_cast<juce::Slider*> (row.control) == nullptr)
            continue;

        // The slot is part of the destination, so the same effect in two slots of one stack keeps
        // two separate displays.
        const auto destination =
            master ? QVModulationDestDescriptor (
                         QVModulationDestDescriptor::MasterEffectParameter{ slot, type, row.parameterId })
                   : QVModulationDestDescriptor (QVModulationDestDescriptor::LayerEffectParameter{
                         layer, slot, type, row.parameterId });
        const auto values = modulationManager->getModulationValues (destination);
        // Also called when there are no values: that 0 switches the display off on the first tick
        // after a link has gone.
        setCanDrawModulation (*row.control, values.has_value() ? 1.0f : 0.0f);

        if (values.has_value())
            setModulationValues (*row.control, *values);
    }
}

// Sizes come from percentages of the panel, cut to whole pixels. The examples below take W = 300
// and H = 400, which give x0 = 25, cw = 248, rowH = 40 and side = 3.
void QVEffectParameters::layOut()
{
    // Existing bounds stay as they are while unbound or with no effect shown, so a layout is
    // needed again once a type is shown.
    if (stack == nullptr || !isValidEffectType (shownType) || shownType == 0)
        return;

    const auto W = (float)getWidth();
    const auto H = getHeight();
    auto pct = [] (float extent, float percent) { return (int)(extent * percent / 100.0f); };

    const auto x0 = pct (W, 8.57f);
    const auto cw = pct (W, 82.9f);
    const auto rowH = pct ((float)H, 10.0f);
    // Half a row above the top edge. The start below adds it back and a little more: -20 + 42 =
    // 22, or -20 + 44 = 24 for the EQ, whose rows sit slightly lower.
    const auto y0 = -pct ((float)H, 5.0f);
    const auto side = pct (W, 1.0f);
    const auto type = (QVEffectType)shownType;

    // The height that still fits below y, for controls near the foot of a low panel: at y = 380 a
    // wanted 40 becomes 20, and from y = 400 on it is 0, not negative.
    auto left = [H] (int y, int wanted) { return juce::jmax (0, juce::jmin (wanted, H - y)); };
    auto at = [&] (const QVValueDescription& value, int occurrence = 0)
    { return getControl (type, value, occurrence); };
    // Rows count from 1, so row 1 sits at start itself and row 3 at 22 + 2 * 40 = 102.
    auto rowTop = [&] (int row, int start) { return start + (row - 1) * rowH; };

    // Row n (from 1) of a column starting at start; a wide row reaches 1 % of W past each side.
    auto place = [&] (juce::Component* c, int row, int start, bool wide = false)
    {
        const auto y = rowTop (row, start);
        c->setBounds (wide ? x0 - side : x0, y, wide ? cw + 2 * side : cw, left (y, rowH));
    };
    // A button fills 70 % of a row and sits a little below its top: 7 down and 28 high within a
    // row of 40.
    auto placeButton = [&] (juce::Component* c, int row, int start)
    {
        const auto y = rowTop (row, start) + pct ((float)H, 1.84f);
        c->setBounds (x0, y, cw, left (y, juce::roundToInt (0.7f * (float)H * 10.0f / 100.0f)));
    };
    // Measured up from the bottom edge, independent of the rows: a gap of 17 and a height of 40
    // put it at 343..383. Both are capped so that a very low panel gives no negative height.
    auto placeBottomDryWet = [&] (juce::Component* c)
    {
        const auto b = juce::jmin (pct ((float)H, 4.4f), H);
        const auto height = juce::jmin (rowH, H - b);
        c->setBounds (x0 - side, H - b - height, cw + 2 * side, height);
    };

    const auto start = y0 + pct ((float)H, type == QVEffectType::Equaliser ? 11.0f : 10.66f);

    // Each control in its kind's place along the page's column; the reverb's page has places of its own.
    auto placeRow = [&] (const ParameterControl& row)
    {
        auto* c = row.control;

        switch (row.entry->kind)
        {
            case ControlKind::bar:
            case ControlKind::gain:
                place (c, row.entry->row, start);
                break;
            case ControlKind::centred:
                place (c, row.entry->row, start, true);
                break;
            case ControlKind::toggle:
            case ControlKind::filterModes:
                // The standalone program has no host tempo, and shows no SYNC.
                if (row.entry->value != &QVEffects::QVDelay::Values::sync || !QVProgramMode::isStandalone())
                    placeButton (c, row.entry->row, start);
                break;
            case ControlKind::noiseTypes:
            {
                const auto n = pct (W, 0.4392f);
                const auto m = pct ((float)H, 1.84f);
                const auto y = rowTop (row.entry->row, start) + m - pct ((float)H, 1.42f);
                // Inset by n on both sides, with twice m taken off the height but the top raised
                // again by 1.42 % of H: here 2 below the row's top, 26 high.
                c->setBounds (x0 + n, y, juce::jmax (0, cw - 2 * n), left (y, juce::jmax (0, rowH - 2 * m)));
                break;
            }
            case ControlKind::dryWet:
                placeBottomDryWet (c);
                break;
            // Placed by the reverb's own case below, which does not go through placeRow.
            case ControlKind::preset:
                break;
        }
    };

    switch (type)
    {
        case QVEffectType::Reverb:
        {
            const auto top = juce::jmin (y0 + pct ((float)H, 3.55f), H);
            const auto b = pct ((float)cw, 4.8f);
            const juce::Rectangle<int> area (x0 + b, top + b, juce::jmax (0, cw - 2 * b),
                                             juce::jmax (0, H - top - 2 * b));
            // The presets are squares of half the area's width, so its height plays no part. With
            // the example sizes the area is 226 wide and each square 113.
            const auto half = area.getWidth() / 2;

            for (int i = 0; i < 4; ++i)
                at (QVEffects::QVReverb::Values::preset, i)
                    ->setBounds (area.getX() + (i % 2) * half, area.getY() + (i / 2) * half, half, half);

            // Works from the bounds the loop above has just set, so that loop must come first for
            // the master too.
            if (layer < 0)
            {
                // Master: 81 % squares, two by two with equal gaps, centred.
                auto shrunk = at (QVEffects::QVReverb::Values::preset, 0)->getBounds().toFloat();
                // 113 becomes 92 with a gap of 4. The left column then starts at 36 + 113 - 2 - 92
                // = 55 and the right one at 151, equally far from the area's middle at 149.
                const auto w = juce::roundToInt (shrunk.getWidth() * 0.81f);
                const auto h = juce::roundToInt (shrunk.getHeight() * 0.81f);
                const auto g = juce::jmax (1, juce::roundToInt (0.04f * (float)w));
                const auto ax = area.getX() + area.getWidth() / 2 - g / 2 - w;
                // The upper pair keeps the vertical centre of its full-size place; the lower pair
                // follows one square and one gap below, so the block as a whole moves up a little.
                const auto ay = juce::roundToInt (shrunk.getCentreY() - (float)h / 2.0f);

                for (int i = 0; i < 4; ++i)
                    at (QVEffects::QVReverb::Values::preset, i)
                        ->setBounds (ax + (i % 2) * (w + g), ay + (i / 2) * (h + g), w, h);
            }

            // The credit's height, which also positions DRY/WET above it. In the example the
            // credit covers 328..376 and the slider 284..324, leaving 4 between them; a change to
            // k moves both.
            const auto k = juce::jmin (pct ((float)H, 12.2f), H);
            const auto creditBottom = H - juce::jmin (pct ((float)H, 6.0f), H);

            for (auto& control : controls[shownType])
                if (dynamic_cast<QVRevurazoInfo*> (control.get()) != nullptr)
                    control->setBounds (x0, creditBottom - k, cw, k);

            const auto dryWetBottom = H - juce::jmin (k + pct ((float)H, 7.16f), H);
            const auto height = juce::jmin (rowH, dryWetBottom);
            at (QVEffects::QVReverb::Values::dryWet)
                ->setBounds (x0 - side, dryWetBottom - height, cw + 2 * side, height);
            break;
        }
        case QVEffectType::Delay:
        case QVEffectType::Equaliser:
        case QVEffectType::Filter:
        case QVEffectType::Distortion:
        case QVEffectType::Chorus:
        case QVEffectType::Phaser:
        case QVEffectType::LoFi:
        case QVEffectType::Compressor:
        case QVEffectType::Limiter:
        case QVEffectType::Noise:
            // Hidden controls of the type are placed as well, and rows with the same number share
            // one place.
            for (const auto& row : parameterControls)
                if (row.type == type)
                    placeRow (row);
            break;
        case QVEffectType::Empty:
            break;
    }

    // The compressor's gain reduction meter, under its fourth row.
    for (auto& control : controls[shownType])
        if (dynamic_cast<QVMeter*> (control.get()) != nullptr)
        {
            // The meter stands for no parameter and has no row in the table, so it is found by
            // class among the type's controls. It uses the top of row 5 plus a margin: 22 + 160 +
            // 14 = 196, and is 5 high.
            const auto y = rowTop (5, start) + pct ((float)H, 3.71f);
            control->setBounds (x0 + pct (W, 0.45f), y, cw, left (y, pct ((float)H, 1.3f)));
        }
}
