#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiln
{
// Scrolls a viewport vertically while its content is dragged, and lets it glide on with momentum after
// the release. The content calls beginDrag from its mouse-down and reads hasDragged on mouse-up to tell
// a drag from a click. Only one input source drives it (the first). Message thread.
class ViewportDragScroller
    : private juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener,
      private juce::MouseListener
{
public:
    // Movements up to this many pixels are a click.
    static constexpr int dragThreshold = 8;

    // The viewport (not owned) must outlive the scroller. sourceIndex picks the input source whose
    // events count.
    explicit ViewportDragScroller (juce::Viewport* viewport, int sourceIndex = 0);
    ~ViewportDragScroller() override;

    // From the content's mouse-down: stops a glide still running and listens to the mouse everywhere
    // until the release.
    void beginDrag();

    bool hasDragged = false;

    // The desktop delivers these while a drag is followed; public so that a content component may also
    // pass its own events.
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    using Position = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    void positionChanged (Position&, double newPosition) override;

    juce::Viewport* viewport;
    Position position;
    juce::Point<int> originalViewPos;
    const juce::uint8 sourceIndex;
    bool isDragging = false;

    JUCE_DECLARE_NON_COPYABLE (ViewportDragScroller)
};
} // namespace kiln
