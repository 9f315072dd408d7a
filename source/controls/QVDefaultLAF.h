/*
 * Overrides of JUCE's look-and-feel hooks, which the framework calls back when a component that
 * uses this object, directly or through a parent, measures or paints itself. The class declares no
 * data members of its own; a hook works from its arguments and the component handed to it.
 * Measuring and drawing go in pairs: the size chosen for a menu item or a tooltip comes first and
 * is the area its drawing hook then has to fit.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"

// The look of the whole editor: scroll bars, text buttons, text editors, progress bars, popup menus,
// tooltips, call-out boxes, the resize corner and the standalone window's title bar, over the combo
// boxes and menu frames of its base.
class QVDefaultLAF : public QVComboBoxLAF
{
public:
    QVDefaultLAF();

    // Without arrow buttons the framework gives the thumb the full length of the bar.
    bool areScrollbarButtonsVisible() override { return false; }
    // The thumb's start and size run along y for a vertical bar and along x for a horizontal one;
    // a size of 0 means no thumb is to be drawn.
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                   juce::TextEditor& editor) override;

    // icon and textColour may be null, for an item without an icon or a colour of its own.
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // cachedImage belongs to the box and outlives the call, so a costly rendering such as a shadow
    // can be kept between repaints.
    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                   juce::Image& cachedImage) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVDefaultLAF)
};
