#include "controls/QVDoubleClickGesture.h"

QVDoubleClickGesture::QVDoubleClickGesture (Actions a) : actions (std::move (a)) {}

QVDoubleClickGesture::~QVDoubleClickGesture()
{
    stopTimer();
}

QVDoubleClickGesture::Actions QVDoubleClickGesture::ofSlider (juce::Slider& slider)
{
    Actions a;
    a.kindOf = [&slider] (const juce::MouseEvent& e)
    {
        if (!slider.isDoubleClickReturnEnabled() || !e.mods.isLeftButtonDown())
            return Press::acts;

        // The framework's single-click reset modifier, which every control here keeps.
        return e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier)
                   ? Press::resets
                   : Press::held;
    };
    a.press = [&slider] (const juce::MouseEvent& e) { slider.juce::Slider::mouseDown (e); };
    a.drag = [&slider] (const juce::MouseEvent& e) { slider.juce::Slider::mouseDrag (e); };
    a.release = [&slider] (const juce::MouseEvent& e) { slider.juce::Slider::mouseUp (e); };
    a.reset = [&slider] (const juce::MouseEvent& e)
    {
        // The value the framework would set, which lies on the slider's steps.
        const juce::NormalisableRange<double> steps (slider.getMinimum(), slider.getMaximum(),
                                                     slider.getInterval());
        const auto target = steps.snapToLegalValue (slider.getDoubleClickReturnValue());
        if (slider.getValue() != target)
            slider.juce::Slider::mouseDoubleClick (e);
    };
    return a;
}

void QVDoubleClickGesture::mouseDown (const juce::MouseEvent& e)
{
    const auto kind = actions.kindOf (e);

    if (e.getNumberOfClicks() >= 2 && kind != Press::acts)
    {
        drop();
        stage = Stage::ignoring;
        return;
    }

    // A click still held back when the next press comes too late or too far away to make a double-click.
    if (isHolding())
    {
        const juce::WeakReference<QVDoubleClickGesture> self (this);
        actOnHeldPress();
        if (self == nullptr)
            return;
    }

    switch (kind)
    {
        case Press::acts:
            stage = Stage::acting;
            actions.press (e);
            break;
        case Press::resets:
            stage = Stage::ignoring;
            actions.reset (e);
            break;
        case Press::held:
            stage = Stage::held;
            heldPress.emplace (e);
            startTimer (juce::jmax (1, juce::MouseEvent::getDoubleClickTimeout()));
            break;
    }
}

void QVDoubleClickGesture::mouseDrag (const juce::MouseEvent& e)
{
    // A small wobble still fits a double-click; the framework calls a press a drag once it moved away.
    if (stage == Stage::held && e.mouseWasDraggedSinceMouseDown())
    {
        const juce::WeakReference<QVDoubleClickGesture> self (this);
        actOnHeldPress();
        if (self == nullptr)
            return;
    }

    if (stage == Stage::acting)
        actions.drag (e);
}

void QVDoubleClickGesture::mouseUp (const juce::MouseEvent& e)
{
    switch (stage)
    {
        case Stage::held:
            heldRelease.emplace (e);
            stage = Stage::clicked;
            break;
        case Stage::acting:
            stage = Stage::idle;
            actions.release (e);
            break;
        case Stage::ignoring:
            stage = Stage::idle;
            break;
        case Stage::idle:
        case Stage::clicked:
            break;
    }
}

void QVDoubleClickGesture::mouseDoubleClick (const juce::MouseEvent& e)
{
    drop();
    stage = Stage::idle;

    if (actions.kindOf (e) != Press::acts)
        actions.reset (e);
}

void QVDoubleClickGesture::timerCallback()
{
    actOnHeldPress();
}

void QVDoubleClickGesture::actOnHeldPress()
{
    stopTimer();

    // Taken out first, so that the held events act once whatever the actions set off.
    auto press = std::move (heldPress);
    auto release = std::move (heldRelease);
    heldPress.reset();
    heldRelease.reset();

    if (!press.has_value())
    {
        stage = Stage::idle;
        return;
    }

    stage = release.has_value() ? Stage::idle : Stage::acting;

    if (release.has_value() && actions.click)
    {
        actions.click (*press, *release);
        return;
    }

    // A value change may take the control away with this object.
    const juce::WeakReference<QVDoubleClickGesture> self (this);
    actions.press (*press);

    if (self != nullptr && release.has_value())
        actions.release (*release);
}

void QVDoubleClickGesture::drop()
{
    stopTimer();
    heldPress.reset();
    heldRelease.reset();
}
