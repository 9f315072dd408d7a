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
#include "effects/QVEffectStateBase.h"
#include "effects/QVEffectsStack.h"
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
    bool stepped = false;

    int count() const noexcept { return (int)(maximum - minimum) + 1; }
};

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

// The noise envelope's ATTACK and RELEASE sliders run 0..1 and stand for seconds.
bool isNoiseTime (const QVEffectParameters::ParameterControl& row, std::string_view name) noexcept
{
    return row.type == QVEffectType::Noise && row.parameterName == name;
}

constexpr float bypassedAlpha = 0.3f;
} // namespace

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

void QVEffectParameters::installEditing()
{
    auto pushUndo = [this]
    {
        if (stack != nullptr)
            QVUndoHistory::forComponent (this).push();
    };

    for (const auto& row : parameterControls)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (row.control))
        {
            slider->onDragStart = pushUndo;
            slider->onValueChange = [this, &row] { write (row); };
        }
    }

    // The reverb's presets: a radio group of four image buttons.
    for (int i = 0; i < 4; ++i)
    {
        auto* button = dynamic_cast<QVDrawableButton*> (getControl (QVEffectType::Reverb, "preset", i));
        const juce::String letter (juce::String::charToString ("ABCZ"[i]));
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

            if (auto* preset = findParameter (QVEffectType::Reverb, "preset"))
            {
                QVUndoHistory::forComponent (this).push();
                const auto range = rangeOf (*preset);
                preset->setNormalisedValue (
                    QVNormalisedValue::fromIndex (i, (int)range.minimum, range.count()));
            }
        };
    }

    auto installToggle = [this] (QVEffectType type, std::string_view name, bool reread)
    {
        auto* button = dynamic_cast<juce::Button*> (getControl (type, name));
        button->onClick = [this, button, type, name, reread]
        {
            if (auto* p = findParameter (type, name))
            {
                QVUndoHistory::forComponent (this).push();
                p->setNormalisedValue (QVNormalisedValue::fromBool (button->getToggleState()));

                if (reread)
                    updateFromEffect();
            }
        };
    };

    installToggle (QVEffectType::Delay, "sync", true);
    installToggle (QVEffectType::Limiter, "compensate_gain", false);

    // The filter mode is not an undo step.
    auto* filterTypes = dynamic_cast<QVFilterTypeSelector*> (getControl (QVEffectType::Filter, "type"));

    for (int i = 0; i < 3; ++i)
    {
        auto& button = filterTypes->getButton (i);
        button.onClick = [this, filterTypes, &button, i]
        {
            if (!button.getToggleState())
                return;

            if (auto* type = findParameter (QVEffectType::Filter, "type"))
            {
                const auto range = rangeOf (*type);
                type->setNormalisedValue (
                    QVNormalisedValue::fromIndex (i, (int)range.minimum, range.count()));
                filterTypes->startTimerHz (100);
            }
        };
    }

    auto* noiseTypes = dynamic_cast<QVNoiseTypeSelector*> (getControl (QVEffectType::Noise, "type"));
    noiseTypes->onTypeChanged = [this] (int index)
    {
        if (auto* type = findParameter (QVEffectType::Noise, "type"))
        {
            QVUndoHistory::forComponent (this).push();
            const auto range = rangeOf (*type);
            type->setNormalisedValue (
                QVNormalisedValue::fromIndex (index, (int)range.minimum, range.count()));
            updateFromEffect();
        }
    };
}

void QVEffectParameters::write (const ParameterControl& row)
{
    auto* p = findParameter (row.type, row.parameterName);
    auto* slider = dynamic_cast<juce::Slider*> (row.control);

    if (p == nullptr || slider == nullptr)
        return;

    const auto range = rangeOf (*p);
    auto value = slider->getValue();

    if (isNoiseTime (row, "attack"))
        value *= 4.0;
    else if (isNoiseTime (row, "release"))
        value = 0.01 + 9.99 * value;

    if (range.stepped)
    {
        p->setNormalisedValue (QVNormalisedValue::fromIndex ((int)value, (int)range.minimum, range.count()));
        return;
    }

    // Two sliders start below their parameter's minimum (compressor THRESHOLD, noise DECAY): the
    // audio thread reads what is stored, so nothing outside 0..1 is.
    p->setNormalisedValue (
        juce::jlimit (0.0f, 1.0f, QVNormalisedValue::fromRange (value, range.minimum, range.maximum)));
}

void QVEffectParameters::read (const ParameterControl& row)
{
    auto* p = findParameter (row.type, row.parameterName);

    if (p == nullptr)
        return;

    const auto range = rangeOf (*p);
    const auto n = p->getNormalisedValue();
    const auto index = QVNormalisedValue::toIndex (n, (int)range.minimum, range.count());

    if (auto* slider = dynamic_cast<juce::Slider*> (row.control))
    {
        auto value =
            range.stepped ? (double)index : QVNormalisedValue::toRange (n, range.minimum, range.maximum);

        if (isNoiseTime (row, "attack"))
            value /= 4.0;
        else if (isNoiseTime (row, "release"))
            value = (value - 0.01) / 9.99;

        slider->setValue (value, juce::dontSendNotification);
    }
    else if (auto* filterTypes = dynamic_cast<QVFilterTypeSelector*> (row.control))
    {
        for (int i = 0; i < 3; ++i)
            filterTypes->getButton (i).setToggleState (i == index, juce::dontSendNotification);

        filterTypes->startTimerHz (100);
    }
    else if (auto* noiseTypes = dynamic_cast<QVNoiseTypeSelector*> (row.control))
    {
        noiseTypes->setNoiseType (index);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (row.control))
    {
        if (row.parameterName == "preset")
        {
            // Each of the four rows holds one button; the one of the stored index goes on.
            if (button == getControl (QVEffectType::Reverb, "preset", index - (int)range.minimum))
                button->setToggleState (true, juce::dontSendNotification);
        }
        else if (row.parameterName == "sync" && QVProgramMode::isStandalone())
        {
            // The standalone program has no host tempo: its delay always shows TIME.
        }
        else
        {
            button->setToggleState (QVNormalisedValue::toBool (n), juce::dontSendNotification);
        }
    }
}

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

    if (!isValidEffectType (type))
        return;

    const auto alpha = bypassed ? bypassedAlpha : 1.0f;

    for (auto& control : controls[type])
    {
        if (dynamic_cast<QVRevurazoInfo*> (control.get()) != nullptr)
            continue;

        control->setAlpha (alpha);

        if (type == (juce::uint8)QVEffectType::Reverb)
            if (auto* preset = dynamic_cast<QVDrawableButton*> (control.get()))
            {
                preset->backgroundColour =
                    bypassed ? juce::Colours::transparentBlack : juce::Colour (0xFF373645);
                preset->repaint();
            }
    }
}

void QVEffectParameters::updateColours()
{
    const auto colour = QVManager::getColourFor (this, layer < 0 ? 7 : layer);

    for (size_t type = 0; type < controls.size(); ++type)
        for (auto& control : controls[type])
        {
            auto* c = control.get();
            const auto excluded =
                dynamic_cast<QVRevurazoInfo*> (c) != nullptr ||
                dynamic_cast<QVFilterTypeSelector*> (c) != nullptr ||
                dynamic_cast<QVNoiseTypeSelector*> (c) != nullptr || c == syncButton ||
                (type == (size_t)QVEffectType::Reverb && dynamic_cast<juce::Button*> (c) != nullptr);

            if (!excluded)
                c->setColour (juce::Slider::thumbColourId, colour);
        }

    auto* filterTypes = dynamic_cast<QVFilterTypeSelector*> (getControl (QVEffectType::Filter, "type"));
    filterTypes->highlightColour = colour;
    filterTypes->master = layer < 0;

    for (int i = 0; i < 3; ++i)
        filterTypes->getButton (i).textOnColour = layer < 0 ? juce::Colour (0xFF25252F) : colour;

    filterTypes->repaint();
}

void QVEffectParameters::showModulation()
{
    if (stack == nullptr || modulationManager == nullptr)
        return;

    const auto slot = stack->getSelectedSlot();
    const auto type = getSelectedType();
    const auto master = stack->getMode() == QVEffectsStack::masterMode;

    for (const auto& row : parameterControls)
    {
        if ((juce::uint8)row.type != type || dynamic_cast<juce::Slider*> (row.control) == nullptr)
            continue;

        const auto destination =
            master ? QVModulationDestDescriptor (
                         QVModulationDestDescriptor::MasterEffectParameter{ slot, type, row.parameterId })
                   : QVModulationDestDescriptor (QVModulationDestDescriptor::LayerEffectParameter{
                         layer, slot, type, row.parameterId });
        const auto values = modulationManager->getModulationValues (destination);
        setCanDrawModulation (*row.control, values.has_value() ? 1.0f : 0.0f);

        if (values.has_value())
            setModulationValues (*row.control, *values);
    }
}

void QVEffectParameters::layOut()
{
    if (stack == nullptr || !isValidEffectType (shownType) || shownType == 0)
        return;

    const auto W = (float)getWidth();
    const auto H = getHeight();
    auto pct = [] (float extent, float percent) { return (int)(extent * percent / 100.0f); };

    const auto x0 = pct (W, 8.57f);
    const auto cw = pct (W, 82.9f);
    const auto rowH = pct ((float)H, 10.0f);
    const auto y0 = -pct ((float)H, 5.0f);
    const auto side = pct (W, 1.0f);
    const auto type = (QVEffectType)shownType;

    auto left = [H] (int y, int wanted) { return juce::jmax (0, juce::jmin (wanted, H - y)); };
    auto at = [&] (std::string_view name, int occurrence = 0) { return getControl (type, name, occurrence); };
    auto rowTop = [&] (int row, int start) { return start + (row - 1) * rowH; };

    // Row n (from 1) of a column starting at start; a wide row reaches 1 % of W past each side.
    auto place = [&] (juce::Component* c, int row, int start, bool wide = false)
    {
        const auto y = rowTop (row, start);
        c->setBounds (wide ? x0 - side : x0, y, wide ? cw + 2 * side : cw, left (y, rowH));
    };
    auto placeButton = [&] (juce::Component* c, int row, int start)
    {
        const auto y = rowTop (row, start) + pct ((float)H, 1.84f);
        c->setBounds (x0, y, cw, left (y, juce::roundToInt (0.7f * (float)H * 10.0f / 100.0f)));
    };
    auto placeBottomDryWet = [&]
    {
        auto* c = at ("dry_wet");
        const auto b = juce::jmin (pct ((float)H, 4.4f), H);
        const auto height = juce::jmin (rowH, H - b);
        c->setBounds (x0 - side, H - b - height, cw + 2 * side, height);
    };

    const auto start = y0 + pct ((float)H, 10.66f);

    switch (type)
    {
        case QVEffectType::Equaliser:
        {
            const auto eqStart = y0 + pct ((float)H, 11.0f);
            place (at ("freq_1"), 1, eqStart, true);
            place (at ("gain_1"), 2, eqStart);
            place (at ("freq_2"), 4, eqStart, true);
            place (at ("gain_2"), 5, eqStart);
            place (at ("freq_3"), 7, eqStart, true);
            place (at ("gain_3"), 8, eqStart);
            break;
        }
        case QVEffectType::Reverb:
        {
            const auto top = juce::jmin (y0 + pct ((float)H, 3.55f), H);
            const auto b = pct ((float)cw, 4.8f);
            const juce::Rectangle<int> area (x0 + b, top + b, juce::jmax (0, cw - 2 * b),
                                             juce::jmax (0, H - top - 2 * b));
            const auto half = area.getWidth() / 2;

            for (int i = 0; i < 4; ++i)
                at ("preset", i)
                    ->setBounds (area.getX() + (i % 2) * half, area.getY() + (i / 2) * half, half, half);

            if (layer < 0)
            {
                // Master: 81 % squares, two by two with equal gaps, centred.
                auto shrunk = at ("preset", 0)->getBounds().toFloat();
                const auto w = juce::roundToInt (shrunk.getWidth() * 0.81f);
                const auto h = juce::roundToInt (shrunk.getHeight() * 0.81f);
                const auto g = juce::jmax (1, juce::roundToInt (0.04f * (float)w));
                const auto ax = area.getX() + area.getWidth() / 2 - g / 2 - w;
                const auto ay = juce::roundToInt (shrunk.getCentreY() - (float)h / 2.0f);

                for (int i = 0; i < 4; ++i)
                    at ("preset", i)->setBounds (ax + (i % 2) * (w + g), ay + (i / 2) * (h + g), w, h);
            }

            const auto k = juce::jmin (pct ((float)H, 12.2f), H);
            const auto creditBottom = H - juce::jmin (pct ((float)H, 6.0f), H);

            for (auto& control : controls[shownType])
                if (dynamic_cast<QVRevurazoInfo*> (control.get()) != nullptr)
                    control->setBounds (x0, creditBottom - k, cw, k);

            const auto dryWetBottom = H - juce::jmin (k + pct ((float)H, 7.16f), H);
            const auto height = juce::jmin (rowH, dryWetBottom);
            at ("dry_wet")->setBounds (x0 - side, dryWetBottom - height, cw + 2 * side, height);
            break;
        }
        case QVEffectType::Delay:
        {
            place (at ("delay_time_left"), 1, start);
            place (at ("delay_time_right"), 2, start);
            at ("delay_rate_left")->setBounds (at ("delay_time_left")->getBounds());
            at ("delay_rate_right")->setBounds (at ("delay_time_right")->getBounds());
            place (at ("spread"), 3, start);
            place (at ("feedback"), 4, start);

            if (!QVProgramMode::isStandalone())
                placeButton (at ("sync"), 5, start);

            placeBottomDryWet();
            break;
        }
        case QVEffectType::Filter:
            place (at ("frequency"), 1, start);
            place (at ("resonance"), 2, start);
            placeButton (at ("type"), 3, start);
            break;
        case QVEffectType::Distortion:
            place (at ("drive"), 1, start);
            placeBottomDryWet();
            break;
        case QVEffectType::Chorus:
            place (at ("rate"), 1, start);
            place (at ("depth"), 2, start);
            placeBottomDryWet();
            break;
        case QVEffectType::Phaser:
            place (at ("rate"), 1, start);
            place (at ("depth"), 2, start);
            place (at ("centre_freq"), 3, start);
            place (at ("feedback"), 4, start);
            placeBottomDryWet();
            break;
        case QVEffectType::LoFi:
            place (at ("noise_amount"), 1, start);
            place (at ("bit"), 2, start);
            placeBottomDryWet();
            break;
        case QVEffectType::Compressor:
        {
            place (at ("threshold"), 1, start);
            place (at ("ratio"), 2, start);
            place (at ("attack"), 3, start);
            place (at ("release"), 4, start);

            for (auto& control : controls[shownType])
                if (dynamic_cast<QVMeter*> (control.get()) != nullptr)
                {
                    const auto y = rowTop (5, start) + pct ((float)H, 3.71f);
                    control->setBounds (x0 + pct (W, 0.45f), y, cw, left (y, pct ((float)H, 1.3f)));
                }

            placeBottomDryWet();
            break;
        }
        case QVEffectType::Limiter:
            place (at ("threshold"), 1, start);
            place (at ("release"), 2, start);
            placeButton (at ("compensate_gain"), 3, start);
            placeBottomDryWet();
            break;
        case QVEffectType::Noise:
        {
            place (at ("volume"), 1, start);
            place (at ("tune"), 2, start, true);
            const auto n = pct (W, 0.4392f);
            const auto m = pct ((float)H, 1.84f);
            const auto y = rowTop (3, start) + m - pct ((float)H, 1.42f);
            at ("type")->setBounds (x0 + n, y, juce::jmax (0, cw - 2 * n),
                                    left (y, juce::jmax (0, rowH - 2 * m)));
            place (at ("attack"), 4, start);
            place (at ("decay"), 5, start);
            place (at ("sustain"), 6, start);
            place (at ("release"), 7, start);
            break;
        }
        case QVEffectType::Empty:
        default:
            break;
    }
}
