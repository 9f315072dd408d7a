/*
 * Shows an engine's step sequence as a row of vertical bars and lets the mouse draw into it. The
 * sliders only display: this component takes the mouse itself, turns x into a step and y into a
 * value, and writes to the engine. bind and refresh carry engine values back into the sliders. A
 * timer follows the engine's position and moves the translucent mark over the current step.
 * Without a bound state the length is 0 and mouse, timer and painting do nothing.
 */
#include "panels/QVSequencerComponent.h"

#include <cmath>

#include "controls/QVValueSlider.h"
#include "core/QVUndoHistory.h"
#include "kiln/TimerWhileShowing.h"
#include "modulation/QVModulationEngine.h"
#include "panels/QVSelectedEngine.h"

QVSequencerComponent::QVSequencerComponent()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    for (auto& slider : stepSliders)
    {
        slider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
        QVValueSlider::setUp (*slider, QVModulationEngine::Values::sequenceStep);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->setLookAndFeel (&look);
        slider->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*slider);
    }

    // Takes clicks here and not in the children, so one drag can sweep across several bars.
    setInterceptsMouseClicks (true, false);
}

QVSequencerComponent::~QVSequencerComponent()
{
    unbind();

    // The sliders point to look without owning it, and JUCE requires that no component still uses
    // a look and feel when it is destroyed.
    for (auto& slider : stepSliders)
        slider->setLookAndFeel (nullptr);
}

QVModulationEngine* QVSequencerComponent::getEngine() const noexcept
{
    return selectedEngineOf (state);
}

// Limited to the number of sliders, since callers use it to index them. 0 means unbound or empty,
// and callers check for it before dividing.
int QVSequencerComponent::getLength() const noexcept
{
    auto* engine = getEngine();
    return engine != nullptr ? juce::jlimit (0, numSteps, (int)engine->getSequencerLenghtStepsNumber()) : 0;
}

void QVSequencerComponent::bind (QVState& newState)
{
    state = &newState;

    if (auto* engine = getEngine())
        for (int i = 0; i < numSteps; ++i)
            stepSliders[(size_t)i]->setValue (engine->getSequencerStepValue (i), juce::dontSendNotification);

    refresh();
}

void QVSequencerComponent::unbind()
{
    stopTimer();
    state = nullptr;
}

void QVSequencerComponent::refresh()
{
    auto* engine = getEngine();

    if (engine == nullptr)
        return;

    const auto length = getLength();

    for (int i = 0; i < numSteps; ++i)
    {
        if (i < length)
            stepSliders[(size_t)i]->setValue (engine->getSequencerStepValue (i), juce::dontSendNotification);

        stepSliders[(size_t)i]->setVisible (i < length);
    }

    // The length may have changed while the size has not, so the layout is run by hand.
    resized();
}

void QVSequencerComponent::resized()
{
    const auto length = getLength();

    if (length == 0)
        return;

    auto area = getLocalBounds().toFloat();
    const auto stepWidth = juce::jmax (0.0f, area.getWidth() / (float)length);

    // Rounds the edges, not the widths, so neighbouring bars meet without gaps. Width 100 with 3
    // steps gives edges 0, 33, 67 and 100, so the bars are 33, 34 and 33 wide.
    for (int i = 0; i < length; ++i)
    {
        const auto slice = area.removeFromLeft (juce::jmin (stepWidth, area.getWidth()));
        const auto left = juce::roundToInt (slice.getX());
        const auto top = juce::roundToInt (slice.getY());
        stepSliders[(size_t)i]->setBounds (left, top, juce::roundToInt (slice.getRight()) - left,
                                           juce::roundToInt (slice.getBottom()) - top);
    }
}

// With width 320 and 16 steps each step is 20 wide, so x = 50 gives step 2. A drag beyond the
// sides stays on the end steps: x = -5 gives 0 and x = 400 gives 15.
int QVSequencerComponent::getStepForX (float x) const
{
    const auto length = getLength();

    if (length == 0 || getWidth() <= 0)
        return 0;

    const auto step = std::floor (x / ((float)getWidth() / (float)length));
    return (int)juce::jlimit (0.0f, (float)(length - 1), step);
}

double QVSequencerComponent::getValueForY (float y) const
{
    if (getHeight() <= 0)
        return 0.0;

    const auto height = (double)getHeight();
    constexpr auto& step = QVModulationEngine::Values::sequenceStep;
    // y grows downwards, so the value is the distance from the bottom: at height 200, y = 50 gives
    // 0.75. Drags above or below the component are held to the step's range.
    return juce::jlimit (step.minimum, step.maximum, (height - (double)y) / height);
}

// Writes only to the engine; the bar itself moves when refresh next reads the value.
void QVSequencerComponent::writeStep (const juce::MouseEvent& e)
{
    if (auto* engine = getEngine())
        engine->setSequencerStepValue (getStepForX (e.position.x), (float)getValueForY (e.position.y));
}

void QVSequencerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Unbound, a press must not leave an undo step with nothing in it.
    if (state == nullptr)
        return;

    // The press and every drag that follows it are one undo step.
    QVUndoHistory::forComponent (this).push();
    writeStep (e);
}

void QVSequencerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Pushes no undo step of its own. The step is worked out again from x each time, so the drag
    // writes to whichever bar it is over.
    writeStep (e);
}

void QVSequencerComponent::startStepTimer()
{
    if (!isTimerRunning())
        startTimer (intervalMs);
}

void QVSequencerComponent::timerCallback()
{
    auto* engine = getEngine();

    if (engine == nullptr)
        return;

    if (engine->isBypassAllActive())
    {
        setCurrentStep (-1);
    }
    else
    {
        const auto length = getLength();
        const auto step = (int)((float)length * engine->getDisplayPosition());
        // With 16 steps, position 0.5 gives step 8. Position 1.0 would give 16, one past the end,
        // and is held at 15.
        setCurrentStep (juce::jlimit (0, juce::jmax (0, length - 1), step));
    }

    // A hidden page costs no ticks: showing it again refreshes the page, which starts the timer.
    if (!kiln::isShownOnDesktop (*this))
        stopTimer();
}

void QVSequencerComponent::setCurrentStep (int step)
{
    if (step == currentStep)
        return;

    // Repaints only the bar losing the mark and the one gaining it. The old bar must be handled
    // before currentStep is overwritten; -1 stands for no mark and is skipped.
    if (juce::isPositiveAndBelow (currentStep, numSteps))
        repaint (stepSliders[(size_t)currentStep]->getBounds());

    currentStep = step;

    if (juce::isPositiveAndBelow (currentStep, numSteps))
        repaint (stepSliders[(size_t)currentStep]->getBounds());
}

// The bars are children and would cover anything drawn in paint, so the mark is drawn after them.
void QVSequencerComponent::paintOverChildren (juce::Graphics& g)
{
    auto* engine = getEngine();

    if (engine == nullptr || !juce::isPositiveAndBelow (currentStep, numSteps) || engine->isBypassAllActive())
        return;

    g.setColour (juce::Colour (0xFFAAB6BD).withAlpha (0.4f));
    g.fillRect (stepSliders[(size_t)currentStep]->getBounds());
}
