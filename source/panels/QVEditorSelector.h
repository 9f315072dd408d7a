#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"
#include "core/QVEditorState.h"
#include "panels/QVStepRamp.h"

class QVManager;

// The tab bar that chooses the page: CONTROLS, EFFECTS, MODULATION, CHORDS, ARP, VECTOR and MASTER,
// each with an icon, and a block in the pack's button colour that slides under the chosen tab in eight
// steps at 100 Hz. Pressing the tab of the page shown returns to the layers view. It writes nothing but
// the editor state's page and follows it, so it is never bound to a state.
class QVEditorSelector : public juce::Component, public QVEditorState::Listener, public juce::Timer
{
public:
    static constexpr int numTabs = 7;
    static constexpr int animationHz = 100;

    explicit QVEditorSelector (QVManager& manager);
    ~QVEditorSelector() override;

    // The page each tab opens, in tab order.
    static QVEditorPanel getTabPanel (int tab) noexcept;

    // The left edge of the tab of that page, 0 for the layers view and the sound editor.
    int getTabX (QVEditorPanel panel) const noexcept;

    // Places the block under the tab of the page shown; at once, or gliding.
    void moveHighlight (QVEditorPanel panel, bool immediate);

    int getHighlightX() const noexcept { return highlight.getCurrent(); }
    int getHighlightTargetX() const noexcept { return highlight.getTarget(); }
    juce::Rectangle<float> getHighlightBlock() const noexcept;

    QVTextButton& getTab (int tab) noexcept { return *tabs[(size_t)tab]; }

    void editorPanelChanged (QVEditorPanel panel) override;
    void libraryVisibilityChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void panelChanged (QVEditorPanel panel);

    QVManager& manager;
    std::array<std::unique_ptr<QVTextButton>, numTabs> tabs;
    QVStepRamp<int> highlight{ 8 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEditorSelector)
};
