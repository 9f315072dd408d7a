#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/ListenerList.h"

// A thin horizontal bar that shows and edits a window [min, max] inside 0..1: dragging an end resizes
// the window, dragging the window scrolls it, and a double-click restores the default window. Every
// change the user makes reaches the listeners; owners set the window without notifying. Message thread.
class QVScrollAndRangeBar : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // The bar comes first so that one listener can serve several bars.
        virtual void minChanged (QVScrollAndRangeBar*, float /*newMin*/) {}
        virtual void maxChanged (QVScrollAndRangeBar*, float /*newMax*/) {}
        virtual void rangeChanged (QVScrollAndRangeBar*, float /*newMin*/, float /*newMax*/) {}
    };

    // Zones of a press.
    static constexpr int minZone = 0;
    static constexpr int maxZone = 1;
    static constexpr int windowZone = 2;
    static constexpr int noZone = 3;

    QVScrollAndRangeBar();

    // Ignored below 0 or above max - minimumSpan.
    void setMin (float x, bool notify);
    // Ignored above 1 or below min + minimumSpan.
    void setMax (float x, bool notify);
    // Stored as given, order and span unchecked; with openBounds, a window touching 0 or 1 is refused.
    void setRange (float newMin, float newMax, bool notify);

    void setDefaultMin (float x) noexcept { defaultMin = x; }
    void setDefaultMax (float x) noexcept { defaultMax = x; }
    void setMinimumSpan (float span) noexcept { minimumSpan = span; }

    float getMin() const noexcept { return min; }
    float getMax() const noexcept { return max; }
    float getMinimumSpan() const noexcept { return minimumSpan; }
    int getDragZone() const noexcept { return dragZone; }

    // The zone under a point of the bar: minZone, maxZone, windowZone or noZone.
    int getZoneAt (juce::Point<int> position);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // When set, setRange refuses windows that touch 0 or 1 and a window drag does not stop at the
    // defaults. The owner sets it directly.
    bool openBounds = false;

private:
    float pixelOf (float fraction) const noexcept;
    float fractionOf (float pixel) const noexcept;
    void updateZones();

    juce::Rectangle<int> bounds;
    juce::Rectangle<int> minHandle, maxHandle, window;
    float min = 0.0f;
    float max = 1.0f;
    float minPixelAtDown = 0.0f;
    float maxPixelAtDown = 0.0f;
    float minimumSpan = 0.1f;
    int dragZone = noZone;
    float defaultMin = 0.0f;
    float defaultMax = 1.0f;
    kiln::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVScrollAndRangeBar)
};
