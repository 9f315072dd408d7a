#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "core/QVLayer.h"
#include "groups/QVGroupManager.h"

class QVManager;

// The header of a layer strip: the layer's group name, which opens the group pop-up, arrows that load
// the previous and next group, and a menu to copy, paste, start a new sound or clear the layer.
class QVLayerController : public juce::Component, public QVGroupManager::Listener, public QVLayer::Listener
{
public:
    // The component ID of the group-name button: a press on it keeps the group pop-up open.
    static constexpr const char* groupPopupAreaId = "GroupPopMenuArea";

    enum MenuItem
    {
        copyLayerItem = 1,
        pasteLayerItem = 2,
        createNewSourceItem = 3,
        clearLayerItem = 4
    };

    explicit QVLayerController (QVManager& manager);
    ~QVLayerController() override;

    void bind (QVLayer& layer);
    void unbind();

    // Loading a group replaces the layer's sounds. Those of a touched layer exist nowhere else, so they
    // first become an undo step; an untouched layer's come back from its group file.
    static void loadGroup (juce::Component& caller, QVManager& manager, const juce::String& groupName,
                           std::uint8_t layer);
    static void loadAdjacentGroup (juce::Component& caller, QVManager& manager, std::uint8_t layer,
                                   std::int8_t direction);

    // Fills the layer menu as it opens now: PASTE LAYER only while a layer is copied.
    void fillLayerMenu();

    // Fills the layer menu and opens it above the header, in the window's top-level component.
    void showLayerMenu (int layerIndex);

    // What the layer menu does with its result; any other result is a dismissal.
    void layerMenuItemChosen (int result, int layerIndex);

    QVDrawableButton& getMenuButton() noexcept { return menuButton; }
    QVDrawableButton& getNextButton() noexcept { return nextButton; }
    QVDrawableButton& getPreviousButton() noexcept { return previousButton; }
    QVTextButton& getGroupNameButton() noexcept { return groupNameButton; }
    const juce::PopupMenu& getLayerMenu() const noexcept { return layerMenu; }
    QVComboBoxLAF& getMenuLookAndFeel() noexcept { return menuLook; }

    void groupNameChanged (const juce::String& groupName) override;
    void groupPopupVisibilityChanged (bool show, juce::Component* anchor, std::int8_t layer) override;
    void layerTouchedChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void refreshGroupName();

    QVManager& manager;
    QVLayer* layer = nullptr;
    QVComboBoxLAF menuLook;
    QVDrawableButton menuButton{ juce::Colours::transparentBlack };
    juce::PopupMenu layerMenu;
    QVDrawableButton nextButton{ juce::Colours::transparentBlack };
    QVDrawableButton previousButton{ juce::Colours::transparentBlack };
    QVTextButton groupNameButton{ juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLayerController)
};
