/*
 * Shows the sequence as a strip of 32 numbered cells and turns a drag on the end of the sequence
 * into a new length. A drag writes to the current arp engine, not to this strip: what is drawn
 * changes once setLength is called with the result. Hit testing, dragging and painting all depend
 * on the cell width that resized works out.
 */
#include "panels/QVArpStepsSequencer.h"

#include "performance/QVArpEngine.h"
#include "performance/QVArpsManager.h"
#include "resources/QVFonts.h"

QVArpStepsSequencer::QVArpStepsSequencer (QVArpsManager& a) : arps (a)
{
    setOpaque (true);
}

void QVArpStepsSequencer::setPlayingStep (int step)
{
    if (step == playingStep)
        return;
    playingStep = step;
    repaint();
}

void QVArpStepsSequencer::setLength (int newLength)
{
    length = newLength;
    repaint();
}

void QVArpStepsSequencer::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    repaint();
}

void QVArpStepsSequencer::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

int QVArpStepsSequencer::draggedLength (int startLength, float distance, int width) noexcept
{
    // A strip too narrow for a cell has no handle to drag.
    if (width <= 0)
        return startLength;

    constexpr auto& value = QVArpEngine::Values::sequencerLength;
    // The cast drops part cells towards zero, so less than a full cell moves nothing in either
    // direction: from 16 with 20 px cells, 50 px gives 18 and -50 px gives 14.
    return juce::jlimit ((int)value.getControlMinimum(), (int)value.getControlMaximum(),
                         startLength + (int)(distance / (float)width));
}

bool QVArpStepsSequencer::isOnHandle (int x) const noexcept
{
    // A negative x has to be refused here: -5 / 20 is 0 in integer division and would count as the
    // first cell.
    if (stepWidth <= 0 || x < 0)
        return false;

    const auto cell = x / stepWidth;
    return cell == length - 1 || cell == length;
}

void QVArpStepsSequencer::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isOnHandle (e.x) ? juce::MouseCursor::LeftRightResizeCursor
                                     : juce::MouseCursor::NormalCursor);
}

void QVArpStepsSequencer::mouseDown (const juce::MouseEvent& e)
{
    // Dragging adds the whole distance since the press, so it needs the length held at the press;
    // -1 marks a press off the handle.
    dragStartLength = isOnHandle (e.x) ? length : -1;
}

void QVArpStepsSequencer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStartLength < 0)
        return;

    // Not an edit to undo.
    const auto newLength = draggedLength (dragStartLength, (float)e.getDistanceFromDragStartX(), stepWidth);
    if (newLength != length)
        arps.getCurrentArpEngine().setSequencerLength (newLength, true);
}

void QVArpStepsSequencer::mouseUp (const juce::MouseEvent&)
{
    dragStartLength = -1;
}

void QVArpStepsSequencer::paint (juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.fillAll (juce::Colour (0xFF373645));
    g.setFont (QVFonts::getSemiBoldFont (0.32f * h, 0.1f));

    const auto d = (int)(0.04f * h);
    for (int i = 0; i < numSteps; ++i)
    {
        const auto cell =
            juce::Rectangle<int> (i * stepWidth, 0, stepWidth, getHeight()).reduced (d).toFloat();
        const auto alpha = active && i < length ? 1.0f : 0.35f;
        g.setColour ((i == playingStep ? colour : juce::Colour (0xFF25252F)).withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (cell, 0.15f * h);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.drawText (juce::String (i + 1), cell, juce::Justification::centred, false);
    }
}

void QVArpStepsSequencer::resized()
{
    // 0.03125 is 1/32, rounded down: 650 px gives 20 px cells and leaves 10 px bare at the right,
    // and under 32 px gives 0.
    stepWidth = (int)((float)getWidth() * 0.03125f);
}
