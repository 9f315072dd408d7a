// What the editor's own look draws: tooltips and scroll bars.

#include "Scene.h"
#include "controls/QVDefaultLAF.h"
#include "resources/QVFonts.h"

namespace
{
using screenshots::Stage;

// A tooltip at the size the look gives it, drawn by the look.
class TooltipPicture : public juce::Component
{
public:
    // The look is held by reference and must outlive the component, which is why the scene keeps
    // it in the stage. The text is copied.
    TooltipPicture (QVDefaultLAF& l, const juce::String& t) : look (l), text (t) {}

    // Where the look puts the tip for a pointer at the top left of a large area, moved to the point.
    static juce::Rectangle<int> boundsFor (QVDefaultLAF& look, const juce::String& text, juce::Point<int> at)
    {
        // The area is far larger than a tip, so its edges do not limit the result. withPosition
        // then keeps only the size and discards the place the look chose.
        return look.getTooltipBounds (text, {}, { 0, 0, 2000, 2000 }).withPosition (at);
    }

    // Draws into the component's whole size, so the bounds should come from boundsFor with the
    // same look and text.
    void paint (juce::Graphics& g) override { look.drawTooltip (g, text, getWidth(), getHeight()); }

private:
    QVDefaultLAF& look;
    juce::String text;
};

// Rows of names, long enough to scroll.
class ListPicture : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setFont (QVFonts::getMediumFont (14.0f, 0.1f));
        // Forty rows of 28 make 1120 pixels, the height the scene gives the list; the two must
        // change together.
        for (int i = 0; i < 40; ++i)
        {
            // One row, "Group 4", is white and the others are grey.
            g.setColour (i == 3 ? juce::Colours::white : juce::Colour (147, 149, 170));
            g.drawText ("Group " + juce::String (i + 1), 10, i * 28, getWidth() - 20, 28,
                        juce::Justification::centredLeft, true);
        }
    }
};

const screenshots::Registration tooltips{
    "tooltip", 520, 160,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& look = stage->keep<QVDefaultLAF>();

        stage->caption ({ 20, 10, 480, 18 }, "A TOOLTIP, AND A LONG ONE WRAPPED AT 400 PIXELS");
        const juce::String shortTip ("Solo this layer");
        const juce::String longTip (
            "Drag up or down to change the value; double-click to type it; right-click for "
            "MIDI learn and modulation");
        stage->add<TooltipPicture> (TooltipPicture::boundsFor (look, shortTip, { 20, 34 }), look, shortTip);
        stage->add<TooltipPicture> (TooltipPicture::boundsFor (look, longTip, { 20, 70 }), look, longTip);
        return stage;
    }
};

const screenshots::Registration scrollBars{
    "scroll_bar", 360, 260,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));

        stage->caption ({ 20, 10, 320, 18 }, "A SCROLLED LIST, A BARE SCROLL BAR");
        auto& viewport = stage->add<juce::Viewport> (juce::Rectangle<int> (20, 34, 220, 200));
        auto& list = stage->keep<ListPicture>();
        // Sized before the view is moved, because a viewport limits its position to the content. A
        // width of 200 fits beside the 12 pixel bar in 220, so no horizontal bar is needed.
        list.setSize (200, 40 * 28);
        // False leaves ownership with the stage, which destroys the viewport first and the list
        // afterwards.
        viewport.setViewedComponent (&list, false);
        viewport.setScrollBarThickness (12);
        // At 400 the top edge cuts through row 14, "Group 15", and the white row is scrolled out
        // of view.
        viewport.setViewPosition (0, 400);

        auto& bar = stage->add<juce::ScrollBar> (juce::Rectangle<int> (280, 34, 16, 200), true);
        bar.setRangeLimits (0.0, 100.0);
        // The arguments are start and length, so the thumb covers 10 to 40 of 100. The limits are
        // set first, since the range is held within them.
        bar.setCurrentRange (10.0, 30.0);
        return stage;
    }
};
} // namespace
