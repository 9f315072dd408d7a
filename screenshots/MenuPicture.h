#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace screenshots
{
// A popup menu drawn through a look as the framework's menu window draws it: background, rows at their
// ideal sizes (a section header half as tall again and a quarter wider, the other rows at the standard
// item height when one is given), the window as wide as its widest row, and optionally the scroll arrows
// over the first and last rows.
class MenuPicture : public juce::Component
{
public:
    struct Row
    {
        juce::String text;
        bool separator = false;
        bool header = false;
        bool active = true;
        bool ticked = false;
        bool highlighted = false;
    };

    MenuPicture (juce::LookAndFeel_V4& l, std::vector<Row> r, bool arrows, int standardItemHeight = 0)
        : look (l), rows (std::move (r)), showArrows (arrows), standardHeight (standardItemHeight)
    {
    }

    // The rows of a menu as it was built.
    static std::vector<Row> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<Row> rows;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back (
                { item.text, item.isSeparator, item.isSectionHeader, item.isEnabled, item.isTicked });
        }

        return rows;
    }

    int getIdealHeight()
    {
        int total = 0;
        for (const auto& row : rows)
            total += sizeOf (row).y;
        return total + 2 * border();
    }

    int getIdealWidth()
    {
        int widest = standardHeight;
        for (const auto& row : rows)
            widest = juce::jmax (widest, sizeOf (row).x);
        return widest + 2 * border();
    }

    void paint (juce::Graphics& g) override
    {
        look.drawPopupMenuBackground (g, getWidth(), getHeight());

        int y = border();
        for (const auto& row : rows)
        {
            const juce::Rectangle<int> area (0, y, getWidth(), sizeOf (row).y);
            if (row.header)
                look.drawPopupMenuSectionHeader (g, area.reduced (border(), 0), row.text);
            else
                look.drawPopupMenuItem (g, area, row.separator, row.active, row.highlighted, row.ticked,
                                        false, row.text, {}, nullptr, nullptr);
            y += area.getHeight();
        }

        if (showArrows)
        {
            constexpr int scrollZone = 24; // the framework's
            look.drawPopupMenuUpDownArrow (g, getWidth(), scrollZone, true);
            g.setOrigin (0, getHeight() - scrollZone);
            look.drawPopupMenuUpDownArrow (g, getWidth(), scrollZone, false);
        }
    }

private:
    // As the framework's menu window asks it, which the editor's looks answer.
    int border() const { return look.getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options()); }

    juce::Point<int> sizeOf (const Row& row)
    {
        int w = 80, h = 16;

        if (row.header)
        {
            look.getIdealPopupMenuItemSize (row.text, false, -1, w, h);
            return { w + w / 4, h + h / 2 };
        }

        look.getIdealPopupMenuItemSize (row.text, row.separator, standardHeight, w, h);
        return { w, h };
    }

    juce::LookAndFeel_V4& look;
    std::vector<Row> rows;
    bool showArrows;
    int standardHeight;
};
} // namespace screenshots
