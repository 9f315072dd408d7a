#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "kiln/DropShadow.h"
#include "performance/QVArpsManager.h"

class QVManager;

// The list of arpeggiator patterns. It covers the whole editor and opens below the pattern bar that
// asked for it, one row per pattern, the current arpeggiator's pattern marked. A press on a row loads
// that pattern and closes the list; user patterns carry a button that deletes them. A press outside
// the panel closes the list and goes no further.
class QVArpPatternPopupMenu : public juce::Component, public QVArpsManager::Listener
{
public:
    class List : public juce::Component
    {
    public:
        explicit List (QVArpPatternPopupMenu& owner);
        ~List() override;

        // Rebuilds the rows and delete buttons from the patterns.
        void prepareToShow();
        const std::vector<std::unique_ptr<QVTextButton>>& getRows() const noexcept { return rows; }
        const std::vector<std::unique_ptr<QVDrawableButton>>& getDeleteButtons() const noexcept
        {
            return deleteButtons;
        }

        void resized() override;

    private:
        QVArpPatternPopupMenu& owner;
        std::vector<std::unique_ptr<QVTextButton>> rows;
        std::vector<std::unique_ptr<QVDrawableButton>> deleteButtons;
    };

    explicit QVArpPatternPopupMenu (QVManager& manager);
    ~QVArpPatternPopupMenu() override;

    // Anchors the list below the component and rebuilds its rows; a null anchor does nothing.
    void prepareToShow (juce::Component* anchor);

    const juce::Rectangle<float>& getPanelBounds() const noexcept { return panelBounds; }
    int getSelectedRow() const noexcept { return selectedRow; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    QVDrawableButton& getUpButton() noexcept { return upButton; }
    QVDrawableButton& getDownButton() noexcept { return downButton; }
    List& getList() noexcept { return list; }

    void showPatternsPopupChanged (bool show, juce::Component* anchor) override;
    void patternsChanged() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    QVArpsManager& arpsManager;
    juce::Viewport viewport;
    QVDrawableButton upButton{ juce::Colours::transparentBlack };
    QVDrawableButton downButton{ juce::Colours::transparentBlack };
    juce::Component::SafePointer<juce::Component> anchor;
    float rowHeightPercent = 4.5f;
    juce::Rectangle<float> panelBounds;
    List list{ *this };
    juce::Path shadowPath;
    kiln::DropShadow shadow{ juce::Colours::black.withAlpha (0.25f), 10, {} };
    int selectedRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVArpPatternPopupMenu)
};
