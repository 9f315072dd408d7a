#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVDrawableButton;

namespace kiln
{
class DropShadow;
}

// What the editor's two pop-up lists (groups, arpeggiator patterns) share: a rounded panel anchored to
// the component that opened it, scroll arrows at its top and bottom, the viewport of rows between them.
namespace QVPopupList
{
// The arrows' images, inset, repeat and transparent pressed body; each click scrolls the viewport by
// 0.5 % of the pop-up's height.
void setUpArrows (juce::Component& popup, juce::Viewport& viewport, QVDrawableButton& up,
                  QVDrawableButton& down);

// A viewport that scrolls vertically by the wheel, with no scroll bars.
void setUpViewport (juce::Viewport& viewport, juce::Component& list);

// Places the arrows, the viewport and the list of numRows rows in the panel and scrolls the list to
// selectedRow's share of its scroll range.
void layOut (juce::Component& popup, juce::Rectangle<float> panel, QVDrawableButton& up,
             QVDrawableButton& down, juce::Viewport& viewport, juce::Component& list, int numRows,
             int selectedRow, float rowHeightPercent);

// The height of a row of a list in a pop-up of that height.
int getRowHeight (const juce::Component& popup, float rowHeightPercent);

// The panel's shadow, fill and outline.
void paintPanel (juce::Graphics& g, const juce::Component& popup, juce::Rectangle<float> panel,
                 juce::Path& shadowPath, kiln::DropShadow& shadow);
} // namespace QVPopupList
