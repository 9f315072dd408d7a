#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"
#include "panels/QVDrawableButtonWithAlpha.h"
#include "performance/QVArpsManager.h"

// The arp page's pattern bar: the current arpeggiator's pattern name, arrows that step through the
// pattern library, and the buttons that open the patterns pop-up and the save panel. Nothing here is an
// edit to undo; loading a pattern is the arps manager's.
class QVArpPatternController : public juce::Component, public QVArpsManager::Listener
{
public:
    static constexpr int longestWholeName = 29;

    explicit QVArpPatternController (QVArpsManager& arps);
    ~QVArpPatternController() override;

    // The bar's text for a loaded pattern name: long names are cut to 28 characters and "..".
    static juce::String nameText (const juce::String& loadedName);

    QVDrawableButtonWithAlpha& getPreviousButton() noexcept { return previousButton; }
    QVDrawableButtonWithAlpha& getNextButton() noexcept { return nextButton; }
    QVDrawableButtonWithAlpha& getPatternsButton() noexcept { return patternsButton; }
    QVDrawableButtonWithAlpha& getSaveButton() noexcept { return saveButton; }
    QVTextButton& getNameButton() noexcept { return nameButton; }

    void showSaveArpPanelChanged (bool show) override;
    void showPatternsPopupChanged (bool show, juce::Component* anchor) override;
    void currentArpEnginePanelChanged (QVArpEnginesPanels panel) override;
    void loadedPatternChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVArpsManager& arps;
    QVDrawableButtonWithAlpha previousButton, nextButton, patternsButton, saveButton;
    QVTextButton nameButton{ juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVArpPatternController)
};
