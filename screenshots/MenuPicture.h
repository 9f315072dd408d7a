#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace screenshots
{
// A popup menu drawn through a look as the framework's menu window draws it: background, rows at their
// ideal heights, and optionally the scroll arrows over the first and last rows.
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

    MenuPicture (juce::LookAndFeel_V4& l, std::vector<Row> r, bool arrows)
        : look (l), rows (std::move (r)), showArrows (arrows)
    {
    }

    int getIdealHeight()
    {
        int total = 0;
        for (const auto& row : rows)
            total += heightOf (row);
        return total;
    }

    void paint (juce::Graphics& g) override
    {
        look.drawPopupMenuBackground (g, getWidth(), getHeight());

        int y = 0;
        for (const auto& row : rows)
        {
            const juce::Rectangle<int> area (0, y, getWidth(), heightOf (row));
            if (row.header)
                look.drawPopupMenuSectionHeader (g, area, row.text);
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
    int heightOf (const Row& row)
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize (row.text, row.separator, 0, w, h);
        return row.header ? h + h / 2 : h; // as the framework sizes a section header
    }

    juce::LookAndFeel_V4& look;
    std::vector<Row> rows;
    bool showArrows;
};
} // namespace screenshots
