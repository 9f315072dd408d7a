// Combo boxes and popup menus, the menus drawn through the looks as the framework's menu window draws
// them: background, rows at their ideal heights, scroll arrows over the first and last rows.

#include "MenuPicture.h"
#include "Scene.h"
#include "controls/QVComboBoxLAF.h"
#include "editor/QVDefaultLAF.h"

namespace
{
using screenshots::MenuPicture;
using Row = screenshots::MenuPicture::Row;
using screenshots::Stage;

const screenshots::Registration comboBoxAndMenu{
    "combo_box_and_menu", 640, 420,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));
        auto& look = stage->keep<QVComboBoxLAF>();

        stage->caption ({ 20, 10, 200, 18 }, "CLOSED");
        auto& box = stage->add<juce::ComboBox> (juce::Rectangle<int> (20, 30, 240, 40));
        box.setLookAndFeel (&look);
        box.addItem ("OMNI", 1);
        for (int channel = 1; channel <= 16; ++channel)
            box.addItem (juce::String (channel), channel + 1);
        box.setSelectedId (11, juce::dontSendNotification);

        auto& titledLook = stage->keep<QVComboBoxLAF>();
        titledLook.title = "CH";
        titledLook.titleX = 8.0f;
        titledLook.highlighted = true; // as while its popup shows
        stage->caption ({ 20, 90, 200, 18 }, "WITH A TITLE, OPEN");
        auto& titled = stage->add<juce::ComboBox> (juce::Rectangle<int> (20, 110, 240, 40));
        titled.setLookAndFeel (&titledLook);
        titled.addItem ("10", 1);
        titled.setSelectedId (1, juce::dontSendNotification);

        stage->caption ({ 20, 170, 200, 18 }, "DISABLED");
        auto& disabled = stage->add<juce::ComboBox> (juce::Rectangle<int> (20, 190, 240, 40));
        disabled.setLookAndFeel (&look);
        disabled.addItem ("Ch. 10", 1);
        disabled.setSelectedId (1, juce::dontSendNotification);
        disabled.setEnabled (false);

        std::vector<Row> rows;
        rows.push_back ({ "LAYERS", false, true });
        rows.push_back ({ "Empty" });
        rows.push_back ({ "Piano", false, false, true, true });
        rows.push_back ({ "Strings", false, false, true, false, true });
        rows.push_back ({ {}, true });
        rows.push_back ({ "Brass (unavailable)", false, false, false });
        rows.push_back ({ "Synths" });

        stage->caption ({ 300, 10, 300, 18 }, "A MENU: HEADER, EMPTY, TICKED, HIGHLIGHTED");
        auto& menu = stage->add<MenuPicture> (juce::Rectangle<int> (300, 30, 300, 10), look, rows, true);
        menu.setSize (300, menu.getIdealHeight());
        return stage;
    }
};

const screenshots::Registration controlMenu{
    "control_menu", 320, 200,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));
        auto& look = stage->keep<QVDefaultLAF>();

        std::vector<Row> rows;
        rows.push_back ({ "Learn MIDI CC" });
        rows.push_back ({ "Forget MIDI CC", false, false, false });
        rows.push_back ({ {}, true });
        rows.push_back ({ "Add modulation", false, false, true, false, true });
        rows.push_back ({ "Show modulation", false, false, true, true });

        stage->caption ({ 20, 10, 280, 18 }, "THE EDITOR'S OWN MENUS");
        auto& menu = stage->add<MenuPicture> (juce::Rectangle<int> (20, 30, 220, 10), look, rows, false);
        menu.setSize (220, menu.getIdealHeight());
        return stage;
    }
};
} // namespace
