/*
 * Draws a title, a percentage, a filled bar and modulation values around an inner juce::Slider
 * that holds the value. Mouse events arrive at this component, toSlider converts them to the
 * slider's coordinates, and they go on to the slider directly or through the gesture. Values that
 * are only displayed are kept in the slider's properties, and changing one repaints just what
 * depends on it. Vertical proportions come from laf as percentages of this component's height.
 */
#include "controls/QVSliderComponent.h"

#include <cmath>

#include "controls/QVHorizontalSliderLAF.h"
#include "resources/QVFonts.h"

namespace
{
const juce::Identifier canDrawControlId ("canDrawControl");
const juce::Identifier controlValueId ("controlValue");
} // namespace

QVSliderComponent::QVSliderComponent (const juce::String& titleText, QVHorizontalSliderLAF& proportions)
    : title (titleText), slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), laf (&proportions)
{
    // Clicks have to land on this component, which filters out the right button and adjusts
    // positions before the slider sees them.
    slider.setInterceptsMouseClicks (false, false);
    slider.setLookAndFeel (this);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

QVSliderComponent::~QVSliderComponent()
{
    // This object is both the slider's listener and its look-and-feel, and JUCE expects a
    // look-and-feel to be detached before it is destroyed.
    slider.removeListener (this);
    slider.setLookAndFeel (nullptr);
}

juce::Rectangle<float> QVSliderComponent::getBar() const
{
    // A component of 200 by 40 with an inset of 30 percent gets a bar at x 2, y 12, 196 wide and
    // 16 high. An inset above 50 percent gives height 0, not a negative one.
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto inset = h * laf->trackInsetPercent / 100.0f;
    return { w / 100.0f, inset, juce::jmax (0.0f, w - 2.0f * w / 100.0f),
             juce::jmax (0.0f, h - 2.0f * inset) };
}

double QVSliderComponent::getShownValue() const
{
    const auto& shown = slider.getProperties();
    // The control value replaces the slider's in the text and the fill only; the slider keeps its
    // own. It is in the units of the slider's range, and 0.5 is used until one has been set.
    if ((bool)shown.getWithDefault (canDrawControlId, false))
        return (double)(float)shown.getWithDefault (controlValueId, 0.5f);

    return slider.getValue();
}

int QVSliderComponent::percentFor (double value)
{
    // This is the share of the slider's length, so a skewed range shows where the thumb would be,
    // not the plain ratio of the value.
    return (int)std::lround (100.0 * slider.valueToProportionOfLength (value));
}

int QVSliderComponent::getShownPercent()
{
    return percentFor (getShownValue());
}

juce::Rectangle<int> QVSliderComponent::getPercentArea() const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Covers the last tenth of the width before the bar's right edge: x 178 to 198 in a component
    // 200 wide.
    return juce::Rectangle<float> (getBar().getRight() - 0.10f * w, h * laf->textTopPercent / 100.0f,
                                   juce::jmax (0.0f, 0.10f * w),
                                   juce::jmax (0.0f, 1.2f * h * laf->fontHeightPercent / 100.0f))
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> QVSliderComponent::getModulationStrip() const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    return juce::Rectangle<float> (w / 100.0f, h * laf->modulationTopPercent / 100.0f,
                                   juce::jmax (0.0f, w - 2.0f * w / 100.0f), getBar().getHeight())
        .getSmallestIntegerContainer();
}

void QVSliderComponent::setValue (double value, juce::NotificationType notification)
{
    // A silent change brings no sliderValueChanged, so the text's repaint is requested here. The
    // test must come before setValue, while the old value is still there: on a range of 0 to 1,
    // going from 0.501 to 0.504 stays at 50% and needs none.
    if (percentFor (value) != percentFor (slider.getValue()))
        repaint (getPercentArea());

    slider.setValue (value, notification);
}

void QVSliderComponent::setColour (int colourId, juce::Colour colour)
{
    slider.setColour (colourId, colour);
}

void QVSliderComponent::setCanDrawControl (bool canDraw)
{
    auto& shown = slider.getProperties();
    // A property that was never set counts as a change, so the first call stores and repaints even
    // for false.
    if (const auto* previous = shown.getVarPointer (canDrawControlId))
        if ((bool)*previous == canDraw)
            return;

    shown.set (canDrawControlId, canDraw);
    repaint();
}

void QVSliderComponent::setControlValue (float value)
{
    auto& shown = slider.getProperties();
    if (const auto* previous = shown.getVarPointer (controlValueId))
        if ((float)*previous == value)
            return;

    shown.set (controlValueId, value);
    repaint();
}

void QVSliderComponent::setCanDrawModulation (bool canDraw)
{
    if (storeCanDrawModulation (slider.getProperties(), canDraw))
        repaint (getModulationStrip());
}

void QVSliderComponent::setModulationValues (const std::vector<float>& values)
{
    if (storeModulationValues (slider.getProperties(), values))
        repaint (getModulationStrip());
}

void QVSliderComponent::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto bar = getBar();
    const auto textTop = h * laf->textTopPercent / 100.0f;
    const auto quarter = juce::jmax (0.0f, 0.25f * w);

    g.setColour (laf->textColour);
    g.setFont (QVFonts::getMediumFont (h * laf->fontHeightPercent / 100.0f, 0.1f));
    g.drawText (title, juce::Rectangle<float> (bar.getX(), textTop, juce::jmax (0.0f, 0.75f * w), h),
                juce::Justification::topLeft, true);
    g.drawText (juce::String (getShownPercent()) + "%",
                juce::Rectangle<float> (bar.getRight() - quarter, textTop, quarter, h),
                juce::Justification::topRight, true);

    // Drawn before the clip below, so the dots may sit above or below the bar.
    laf->drawModulationValues (g, slider.getProperties(), bar.getWidth(), bar.getHeight(), h);

    const auto corner = bar.getHeight() / 2.0f;
    juce::Path rounded;
    rounded.addRoundedRectangle (bar, corner);
    g.reduceClipRegion (rounded);

    g.setColour (laf->trackColour);
    g.fillRoundedRectangle (bar, corner);

    // The lower limit is measured from the component's left edge and wins over the upper one, so a value
    // at the minimum still shows a short rounded fill.
    auto end = (float)slider.getPositionOfValue (getShownValue()) + (float)slider.getX();
    // With a bar 16 high starting at x 2, the end is at least 40 and the fill at least 38 wide. In
    // a very narrow component the end can pass the bar's right edge, where the rounded clip cuts
    // it off.
    end = juce::jmax (2.5f * bar.getHeight(), juce::jmin (end, bar.getRight()));

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (juce::jmin (end, bar.getX()), bar.getY(), juce::jmax (0.0f, end - bar.getX()),
                            bar.getHeight(), corner);
}

void QVSliderComponent::resized()
{
    // The slider lies over the bar, so its value positions plus its x, as paint uses them, fall on
    // the bar.
    slider.setBounds (getBar().getSmallestIntegerContainer());
}

void QVSliderComponent::sliderValueChanged (juce::Slider*)
{
    repaint (getPercentArea());
}

juce::MouseEvent QVSliderComponent::toSlider (const juce::MouseEvent& e)
{
    const auto bounds = slider.getBounds().toFloat();
    // A press on the title or past an end acts at the nearest point of the slider: with the slider
    // from x 2 to 198, a press at 199 is held at 198 and arrives as 196 in the slider's
    // coordinates.
    const juce::Point<float> held (juce::jlimit (bounds.getX(), bounds.getRight(), e.position.x),
                                   juce::jlimit (bounds.getY(), bounds.getBottom(), e.position.y));
    return e.getEventRelativeTo (this).withNewPosition (held).getEventRelativeTo (&slider);
}

void QVSliderComponent::mouseMove (const juce::MouseEvent& e)
{
    slider.mouseMove (toSlider (e));
}

void QVSliderComponent::mouseEnter (const juce::MouseEvent& e)
{
    slider.mouseEnter (toSlider (e));
}

void QVSliderComponent::mouseExit (const juce::MouseEvent& e)
{
    slider.mouseExit (toSlider (e));
}

void QVSliderComponent::mouseDown (const juce::MouseEvent& e)
{
    // A right press opens the control menu; it never moves the value.
    if (e.mods.isRightButtonDown())
        return;

    gesture.mouseDown (toSlider (e));
}

void QVSliderComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    gesture.mouseDrag (toSlider (e));
}

void QVSliderComponent::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button here, so a right press withheld in mouseDown does not
    // reach the gesture as a lone release.
    if (e.mods.isRightButtonDown())
        return;

    gesture.mouseUp (toSlider (e));
}

void QVSliderComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    gesture.mouseDoubleClick (toSlider (e));
}

// A slider that does not use a wheel or pinch event (disabled, or a pinch at all) hands it to its parent,
// which is this component: that one goes on to this component's own parent instead of back down.
template <typename ToSlider, typename ToParent>
void QVSliderComponent::forwardOnce (ToSlider&& toSlider, ToParent&& toParent)
{
    // True when the slider, called from toSlider below, has passed the event back up into this
    // same method. Without the flag the two would call each other endlessly.
    if (forwarding)
    {
        toParent();
        return;
    }

    // The flag is restored when toSlider returns, so the next event tries the slider first again.
    const juce::ScopedValueSetter<bool> forwardingNow (forwarding, true);
    toSlider();
}

void QVSliderComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The qualified base call bypasses this override, and JUCE's default passes the event to the
    // parent.
    forwardOnce ([&] { slider.mouseWheelMove (toSlider (e), wheel); },
                 [&] { juce::Component::mouseWheelMove (e, wheel); });
}

void QVSliderComponent::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    forwardOnce ([&] { slider.mouseMagnify (toSlider (e), scaleFactor); },
                 [&] { juce::Component::mouseMagnify (e, scaleFactor); });
}
