/*
 * Draws the selected modulation engine's shape with a line at its current position, or hands the
 * area to the child sequencer when that engine plays a step sequence. bind and unbind set the
 * state pointer through which the engine is looked up afresh on each use, so a changed selection
 * needs no new bind. refresh then picks the view and decides which of the two timers runs. Each
 * tick of this component's timer compares the engine's position with the one last painted and
 * repaints only if they differ. paint records that position, which closes the loop.
 */
#include "panels/QVModulationWaveformComponent.h"

#include "kiln/TimerWhileShowing.h"
#include "modulation/QVModulationEngine.h"
#include "panels/QVSelectedEngine.h"

namespace
{
constexpr int sequenceShape = (int)QVModulationShapeTypes::sequence;
}

QVModulationWaveformComponent::QVModulationWaveformComponent()
{
    // JUCE paints nothing behind an opaque component, so paint must cover every pixel. Its fillAll
    // comes before the early returns for that reason.
    setOpaque (true);
    addAndMakeVisible (sequencer);
}

QVModulationWaveformComponent::~QVModulationWaveformComponent()
{
    stopTimer();
    unbind();
}

QVModulationEngine* QVModulationWaveformComponent::getEngine() const noexcept
{
    return selectedEngineOf (state);
}

// Starts no timer: the view stands still until refresh runs. The state is stored first because
// getEngine returns null without it and its result is used unchecked here.
void QVModulationWaveformComponent::bind (QVState& newState)
{
    state = &newState;
    sequencer.bind (newState);
    sequencer.setVisible ((int)getEngine()->getSelectedShapeType() == sequenceShape);
}

void QVModulationWaveformComponent::unbind()
{
    // Stopped here too: a tick between two states would read neither.
    stopTimer();
    state = nullptr;
    sequencer.unbind();
}

void QVModulationWaveformComponent::refresh()
{
    // Forgets the painted position, so that the next tick does not take the old one for current
    // after a change of engine or shape.
    drawnPosition = -1.0f;
    repaint();
    auto* engine = getEngine();

    if (engine == nullptr)
        return;

    const auto sequence = (int)engine->getSelectedShapeType() == sequenceShape;
    sequencer.setVisible (sequence);

    if (sequence)
    {
        sequencer.refresh();
        sequencer.startStepTimer();
        stopTimer();
    }
    else
    {
        // Starting a running timer again would restart its interval, so frequent refreshes could
        // hold the tick back.
        if (!isTimerRunning())
            startTimer (intervalMs);

        sequencer.stopTimer();
    }
}

void QVModulationWaveformComponent::timerCallback()
{
    auto* engine = getEngine();

    if (engine == nullptr)
        return;

    const auto shown = kiln::isShownOnDesktop (*this);

    if (shown && !engine->isBypassAllActive())
    {
        if (inactivePainted || engine->getDisplayPosition() != drawnPosition)
            repaint();

        inactivePainted = false;
    }
    else if (!inactivePainted)
    {
        // One last repaint takes the position line away.
        repaint();
        inactivePainted = true;
    }

    // A hidden page costs no ticks: showing it again refreshes the page, which starts the timer.
    if (!shown)
        stopTimer();
}

// Fractions run from the top left, so 0.025 is near the top and 0.975 near the bottom. This leaves
// room for the stroke paint uses, 2.5 % of the height: at height 200 the top line lies at y = 5,
// is 5 thick and covers 2.5 to 7.5.
juce::Path QVModulationWaveformComponent::createShapePath (int shapeType, juce::Rectangle<float> area)
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    auto at = [&] (float fx, float fy)
    { return juce::Point<float> (area.getX() + fx * w, area.getY() + fy * h); };
    juce::Path path;

    switch (shapeType)
    {
        case 0:
            path.startNewSubPath (at (0.0f, 0.5f));
            path.quadraticTo (at (0.0f, 0.025f), at (0.25f, 0.025f));
            path.quadraticTo (at (0.5f, 0.005f), at (0.5f, 0.5f));
            path.quadraticTo (at (0.5f, 0.975f), at (0.75f, 0.975f));
            path.quadraticTo (at (1.0f, 0.975f), at (1.0f, 0.5f));
            break;
        case 1:
            path.startNewSubPath (at (0.0f, 0.975f));
            path.lineTo (at (0.5f, 0.025f));
            path.lineTo (at (1.0f, 0.975f));
            break;
        case 2:
            path.startNewSubPath (at (0.0f, 0.975f));
            path.lineTo (at (0.5f, 0.975f));
            path.lineTo (at (0.5f, 0.025f));
            path.lineTo (at (1.0f, 0.025f));
            break;
        case 3:
            path.startNewSubPath (at (0.0f, 0.975f));
            path.lineTo (at (1.0f, 0.025f));
            break;
        case 4:
            path.startNewSubPath (at (0.0f, 0.025f));
            path.lineTo (at (1.0f, 0.975f));
            break;
        default:
            break;
    }

    return path;
}

void QVModulationWaveformComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Colour edge (0xFF4A4B56), corner (0xFF26272F);

    g.fillAll (juce::Colour (0xFF25252F));
    g.setColour (edge);
    g.fillRect (0, (h - 1) / 2, w, 1);

    const auto half = h / 2;
    const auto partHeight = h - half;

    // The side edges are drawn in two parts that meet at the middle. For an odd height they
    // overlap by a row instead of leaving a gap: height 101 gives half = 50 and partHeight = 51,
    // so both parts cover row 50.
    for (const auto x : { 0, w - 1 })
    {
        g.setGradientFill (juce::ColourGradient (edge, 0.0f, (float)half, corner, 0.0f, (float)h, false));
        g.fillRect (x, half, 1, partHeight);
        g.setGradientFill (juce::ColourGradient (corner, 0.0f, 0.0f, edge, 0.0f, (float)partHeight, false));
        g.fillRect (x, 0, 1, partHeight);
    }

    auto* engine = getEngine();

    if (engine == nullptr)
        return;

    const auto shape = (int)engine->getSelectedShapeType();

    if (shape == sequenceShape)
        return;

    g.setColour (juce::Colours::white);
    g.strokePath (createShapePath (shape, getLocalBounds().toFloat()),
                  juce::PathStrokeType ((float)h * 2.5f / 100.0f, juce::PathStrokeType::curved,
                                        juce::PathStrokeType::butt));

    drawnPosition = engine->getDisplayPosition();

    // The line needs a running timer and an engine that is not bypassed. The last repaint
    // requested by timerCallback therefore comes out without it.
    if (isTimerRunning() && !engine->isBypassAllActive())
        g.fillRect (juce::Rectangle<float> ((float)w * engine->getDisplayPosition(), 0.0f, 1.0f, (float)h));
}

void QVModulationWaveformComponent::resized()
{
    sequencer.setBounds (getLocalBounds());
}
