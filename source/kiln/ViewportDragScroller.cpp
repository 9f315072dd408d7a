/*
 * Scrolls a viewport vertically by dragging with one input source. beginDrag starts listening to
 * the mouse everywhere, mouseDrag feeds the vertical offset to the animated position once the
 * threshold is passed, and positionChanged turns each new position into a view position. mouseUp
 * lets the position go and ends the listening.
 */
#include "kiln/ViewportDragScroller.h"

#include <cmath>

namespace kiln
{
ViewportDragScroller::ViewportDragScroller (juce::Viewport* v, int source)
    : viewport (v), sourceIndex ((juce::uint8)source)
{
    // The framework's own drag scrolling would fight this one.
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    position.addListener (this);
    position.behaviour.setMinimumVelocity (60.0);
}

ViewportDragScroller::~ViewportDragScroller()
{
    // A drag may still be under way here, with the desktop holding a pointer to this object.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    position.removeListener (this);
}

void ViewportDragScroller::beginDrag()
{
    // Setting the position to its own value stops a glide left from the last drag without moving
    // the view.
    position.setPosition (position.getPosition());
    hasDragged = false;
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

void ViewportDragScroller::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != (int)sourceIndex)
        return;

    const auto offset = e.getOffsetFromDragStart();

    if (!isDragging)
    {
        if (std::hypot ((double)offset.x, (double)offset.y) <= (double)dragThreshold)
            return;

        isDragging = true;
        hasDragged = true;
        // Taken before the reset to 0, which can call positionChanged at once: the view then stays
        // where it is instead of jumping to the start of the previous drag.
        originalViewPos = viewport->getViewPosition();
        position.setPosition (0.0);
        position.beginDrag();
    }

    position.drag ((double)offset.y);
}

void ViewportDragScroller::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != (int)sourceIndex)
        return;

    if (isDragging)
    {
        position.endDrag();
        isDragging = false;
    }

    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void ViewportDragScroller::positionChanged (Position&, double newPosition)
{
    // Content follows the pointer, so the sign is reversed: from a view at y 100, dragging down by
    // 30 shows y 70.
    viewport->setViewPosition (originalViewPos.x, originalViewPos.y - (int)newPosition);
}
} // namespace kiln
