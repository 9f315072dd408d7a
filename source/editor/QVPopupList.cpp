/*
 * Sets up, places and paints the parts of a scrolling pop-up list that its caller owns. No state
 * is kept here: each function works on the components passed in, and sizes are percentages of the
 * pop-up's height, not the panel's. The set-up functions wire the arrows and the viewport once,
 * while layOut has to run again whenever the pop-up's size or its rows change.
 */
#include "editor/QVPopupList.h"

#include "controls/QVDrawableButton.h"
#include "kiln/DropShadow.h"
#include "kiln/Percent.h"
#include "resources/QVImages.h"

using kiln::percentOf;

namespace QVPopupList
{
void setUpArrows (juce::Component& popup, juce::Viewport& viewport, QVDrawableButton& up,
                  QVDrawableButton& down)
{
    up.setImages (QVImages::getDrawable ("pointer_up_on"), nullptr, QVImages::getDrawable ("pointer_up_off"));
    down.setImages (QVImages::getDrawable ("pointer_down_on"), nullptr,
                    QVImages::getDrawable ("pointer_down_off"));

    for (auto* arrow : { &up, &down })
    {
        arrow->imageInset = 32;
        // While an arrow is held, its click repeats after 100 ms and then every 15 ms; -1 keeps
        // that pace from speeding up.
        arrow->setRepeatSpeed (100, 15, -1);
        arrow->bodyDownColour = juce::Colours::transparentBlack;
        arrow->showHoverOverlay = false;
        popup.addAndMakeVisible (*arrow);
    }

    // Worked out at each click, so it follows a resized pop-up: a height of 600 scrolls by 3
    // pixels. The handlers hold the pop-up and the viewport by reference, so both must outlive the
    // arrows' clicks. The viewport itself stops at the ends of the list.
    const auto step = [&popup] { return (int)((double)((float)popup.getHeight() * 0.5f) / 100.0); };
    up.onClick = [&viewport, step]
    { viewport.setViewPosition (viewport.getViewPositionX(), viewport.getViewPositionY() - step()); };
    down.onClick = [&viewport, step]
    { viewport.setViewPosition (viewport.getViewPositionX(), viewport.getViewPositionY() + step()); };
}

void setUpViewport (juce::Viewport& viewport, juce::Component& list)
{
    // The false leaves ownership of the list with the caller; the viewport will not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (false, false, true, false);
}

int getRowHeight (const juce::Component& popup, float rowHeightPercent)
{
    // Truncated, so rows stacked at this height fit into the list, whose height layOut takes from
    // the untruncated value.
    return kiln::truncatedPercentOf ((float)popup.getHeight(), rowHeightPercent);
}

void layOut (juce::Component& popup, juce::Rectangle<float> panel, QVDrawableButton& up,
             QVDrawableButton& down, juce::Viewport& viewport, juce::Component& list, int numRows,
             int selectedRow, float rowHeightPercent)
{
    const auto h = (float)popup.getHeight();
    const auto arrowHeight = kiln::truncatedPercentOf (h, rowHeightPercent * 0.75f);
    const auto x = juce::roundToInt (panel.getX());
    const auto y = juce::roundToInt (panel.getY());
    const auto w = juce::roundToInt (panel.getWidth());
    const auto ph = juce::roundToInt (panel.getHeight());
    const auto arrow = juce::jmin (ph, arrowHeight);

    up.setBounds (x, y, w, arrow);
    down.setBounds (x, y + ph - arrow, w, arrow);

    const auto inset = percentOf (h, rowHeightPercent * 0.75f);
    viewport.setBounds (x, juce::roundToInt (panel.getY() + inset), w,
                        juce::roundToInt (juce::jmax (0.0f, panel.getHeight() - 2.0f * inset)));

    const auto rowHeight = percentOf (h, rowHeightPercent);
    list.setBounds (x, y, w, juce::jmax (0, juce::roundToInt (rowHeight * (float)numRows + 1.0f)));

    // Needs the bounds set above, as the scroll range comes from both heights. With h = 800, rows
    // of 5 %, a panel 300 high and 10 rows, the viewport is 240 high and the list 401; row 4
    // scrolls to 0.4 * 161, rounded to 64. No selection (-1) shows the top, and the lower limit of
    // 1 avoids dividing by zero rows.
    const auto share = (double)juce::jmax (selectedRow, 0) / (double)juce::jmax (numRows, 1);
    viewport.setViewPosition (
        0, juce::jmax (0, juce::roundToInt ((double)(list.getHeight() - viewport.getHeight()) * share)));
}

void paintPanel (juce::Graphics& g, const juce::Component& popup, juce::Rectangle<float> panel,
                 juce::Path& shadowPath, kiln::DropShadow& shadow)
{
    const auto expanded = panel.expanded (percentOf ((float)popup.getHeight(), 0.1f));

    {
        // The shadow only shows around the panel: its middle is left out of the clip.
        const juce::Graphics::ScopedSaveState saved (g);
        const auto l = juce::roundToInt (0.9f * expanded.getWidth());
        const auto k = juce::roundToInt (0.9f * expanded.getHeight());
        g.excludeClipRegion (
            { juce::roundToInt (expanded.getX()) + (juce::roundToInt (expanded.getWidth()) - l) / 2,
              juce::roundToInt (expanded.getY()) + (juce::roundToInt (expanded.getHeight()) - k) / 2, l, k });
        // The caller's path is reused between paints, so the previous outline has to go first.
        shadowPath.clear();
        shadowPath.addRoundedRectangle (expanded, 7.0f);
        shadow.drawForPath (g, shadowPath);
    }

    g.setColour (juce::Colour (37, 37, 47));
    g.fillRoundedRectangle (panel, 7.0f);
    g.setColour (juce::Colour (147, 149, 170).withAlpha (0.5f));
    g.drawRoundedRectangle (panel, 7.0f, 0.25f);
}
} // namespace QVPopupList
