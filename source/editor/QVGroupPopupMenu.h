#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "kiln/DropShadow.h"
#include "kiln/ViewportDragScroller.h"

class QVManager;
class QVGroupManager;

// The list from which a layer's group is picked. It covers the whole editor and opens above the layer
// header that asked for it, one row per group, the layer's own group marked and scrolled into view. A
// release on a row loads that group and closes the list; it scrolls with its arrows, the wheel and
// drag-to-scroll. Only its panel takes the mouse.
class QVGroupPopupMenu : public juce::Component
{
public:
    // Marks every part a press may land on without closing the list.
    static constexpr const char* areaId = "GroupPopMenuArea";
    static constexpr std::uint8_t noLayer = 255;

    class ListOfGroups : public juce::Component
    {
    public:
        explicit ListOfGroups (QVGroupPopupMenu& owner);

        // Rebuilds the rows from the group names.
        void updateContent();
        const std::vector<std::unique_ptr<QVTextButton>>& getRows() const noexcept { return rows; }

        void resized() override;

        // Also the events of its rows.
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        QVGroupPopupMenu& owner;
        std::vector<std::unique_ptr<QVTextButton>> rows;
    };

    explicit QVGroupPopupMenu (QVManager& manager);
    ~QVGroupPopupMenu() override;

    // Anchors the list to the header of the layer and rebuilds its rows; a null anchor does nothing.
    void prepareToShow (juce::Component* anchor, std::int8_t layer);

    const juce::Rectangle<float>& getPanelBounds() const noexcept { return panelBounds; }
    int getSelectedRow() const noexcept { return selectedRow; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    kiln::ViewportDragScroller& getDragScroller() noexcept { return dragScroller; }
    QVDrawableButton& getUpButton() noexcept { return upButton; }
    QVDrawableButton& getDownButton() noexcept { return downButton; }
    ListOfGroups& getList() noexcept { return list; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    QVGroupManager& groupManager;
    juce::Viewport viewport;
    kiln::ViewportDragScroller dragScroller{ &viewport };
    QVDrawableButton upButton{ juce::Colours::transparentBlack };
    QVDrawableButton downButton{ juce::Colours::transparentBlack };
    juce::Component::SafePointer<juce::Component> anchor;
    float rowHeightPercent = 4.5f;
    juce::Rectangle<float> panelBounds;
    std::uint8_t layer = noLayer;
    ListOfGroups list{ *this };
    juce::Path shadowPath;
    kiln::DropShadow shadow{ juce::Colours::black.withAlpha (0.25f), 10, {} };
    int selectedRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVGroupPopupMenu)
};
