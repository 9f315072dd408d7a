// Combo boxes and popup menus, the menus drawn through the looks as the framework's menu window draws
// them: background, rows at their ideal heights, scroll arrows over the first and last rows; and the
// editor's control menu as the editor builds it.

#include "EditorScene.h"
#include "MenuPicture.h"
#include "Scene.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVVolumePanController.h"
#include "core/QVSettings.h"
#include "editor/QVLayersPanel.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVLayerComponent.h"

namespace
{
using screenshots::EditorScene;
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

// The control menu exactly as the editor builds it for layer 1's volume slider, drawn through the editor's
// own menu look at the editor's item height: without and with a modulation source, with MPE off and on
// (its five items greyed or not).
std::unique_ptr<juce::Component> buildControlMenus (int, int)
{
    struct Variant
    {
        const char* caption;
        bool modulated;
        bool mpe;
    };

    const Variant variants[] = {
        { "NOT MODULATED, MPE OFF", false, false },
        { "NOT MODULATED, MPE ON", false, true },
        { "MODULATED BY ENGINE 1, MPE OFF", true, false },
        { "MODULATED BY ENGINE 1, MPE ON", true, true },
    };

    auto& settings = QVSettings::getInstance();
    const auto mpeBefore = settings.isMpeEnabled();

    // Kept with the pictures, which draw through its look.
    auto stage = std::make_unique<Stage> (10, 10, juce::Colour (28, 28, 35));
    auto& scene = stage->keep<EditorScene> (1024, 768, false);
    auto& editor = *scene.editor;
    auto& volume = editor.getLayersPanel().getStrip (0).getVolumePan().getVolumeSlider();
    const auto destination = editor.getDestinationForComponent (&volume);
    jassert (destination.has_value());
    const auto itemHeight = editor.getControlMenuItemHeight();

    std::vector<std::vector<Row>> menus;
    for (const auto& v : variants)
    {
        auto& modulation = scene.state().getModulationManager();
        modulation.removeModulation (*destination);
        if (v.modulated)
            modulation.addModulation (QVModulationSourceId::ModulationEngine{ 0 }, *destination);
        settings.setMpeEnabled (v.mpe);
        menus.push_back (MenuPicture::rowsOf (editor.buildControlMenu (*destination)));
    }

    settings.setMpeEnabled (mpeBefore);

    // Two by two, each under its caption; the stage takes the size they need.
    constexpr int margin = 20, captionHeight = 18, gap = 24;
    auto& look = editor.getPopupMenuLookAndFeel();
    std::vector<MenuPicture*> pictures;
    for (auto& rows : menus)
        pictures.push_back (
            &stage->add<MenuPicture> (juce::Rectangle<int> (0, 0, 10, 10), look, rows, false, itemHeight));

    int columnWidth = 0, rowHeight = 0;
    for (auto* picture : pictures)
    {
        columnWidth = juce::jmax (columnWidth, picture->getIdealWidth());
        rowHeight = juce::jmax (rowHeight, picture->getIdealHeight());
    }

    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const auto x = margin + (int)(i % 2) * (columnWidth + gap);
        const auto y = margin + (int)(i / 2) * (captionHeight + 8 + rowHeight + gap);
        stage->caption ({ x, y, columnWidth, captionHeight }, variants[i].caption);
        pictures[i]->setBounds (x, y + captionHeight + 8, pictures[i]->getIdealWidth(),
                                pictures[i]->getIdealHeight());
    }

    stage->setSize (2 * margin + 2 * columnWidth + gap,
                    2 * margin + 2 * (captionHeight + 8 + rowHeight) + gap);
    return stage;
}

const screenshots::Registration controlMenu{ "control_menu", 0, 0, buildControlMenus };
} // namespace
