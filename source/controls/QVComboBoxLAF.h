#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the editor's combo boxes (a dark pill with an arrow and an optional caption) and popup menus
// (a rounded dark panel with centred rows). Owners keep an instance per look and change the public
// members; it must outlive the components that use it.
class QVComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    QVComboBoxLAF();

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                             juce::Label& label) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override { return 0; }
    int getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&) override { return 0; }

    juce::String title;
    float titleX = 26.0f;
    float pointerX = 88.5f;
    float titleY = 0.0f;
    float pointerY = 0.0f;
    juce::Colour boxColour{ 37, 37, 47 };
    float fontHeight = 37.7f;
    float textX = 0.0f;
    float textY = 0.0f;
    float itemFontHeight = 23.0f;
    float menuFontHeight = 22.0f;
    int itemHeight = 45;
    float cornerSize = 50.0f;
    bool measureItemWidth = false;
    int popupColumns = 1;
    bool highlighted = false;
    float boxInset = 5.0f;
    bool showPointer = true;
    juce::Colour tickedTextColour{ 255, 255, 255 };
    juce::Colour itemTextColour{ 147, 149, 170 };
    juce::Colour titleColour{ 147, 149, 170 };
    juce::Colour headerColour{ 255, 255, 255 };

protected:
    // The popup menu font at another height, still following the user's font size.
    juce::Font getPopupMenuFontWithHeight (float height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVComboBoxLAF)
};
