#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "kiln/DropShadow.h"

class QVArpsManager;
class QVPopupController;

// The box over the arp page in which the current arpeggiator's settings are named and saved as a new
// user pattern. Only the drawn box takes clicks; the page around it stays usable.
class QVSaveArpPatternPanel : public juce::Component
{
public:
    QVSaveArpPatternPanel (QVArpsManager& arps, QVPopupController& popups);

    juce::Rectangle<int> getBoxBounds() const noexcept;

    // Shows a name the page chose (the loaded pattern's): set whole, not filtered as typing is.
    void setName (const juce::String& name);

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    QVTextButton& getSaveButton() noexcept { return saveButton; }
    QVDrawableButton& getDiceButton() noexcept { return diceButton; }
    QVDrawableButton& getCloseButton() noexcept { return closeButton; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void save();

    QVArpsManager& arps;
    QVPopupController& popups;
    juce::TextEditor nameEditor;
    QVTextButton saveButton{ juce::Colours::transparentBlack };
    QVDrawableButton diceButton{ juce::Colours::transparentBlack };
    QVDrawableButton closeButton{ juce::Colours::transparentBlack };
    kiln::DropShadow shadow{ juce::Colours::black.withAlpha (0.4f), 8, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSaveArpPatternPanel)
};
