#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVScrollBarLAF.h"
#include "controls/QVTextButton.h"
#include "kiln/TimerWhileShowing.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVModulationRangeSliderLAF.h"

class QVState;
struct QVModulationState;

// Every modulation link of the bound state, plain links first and MPE links after them, one row each:
// the link's names, its RANGE, INVERT, RESET and BYPASS, and a button that removes it.
class QVModulationList : public juce::Component,
                         public QVModulationManager::Listener,
                         private juce::AsyncUpdater
{
public:
    class ModulationsListItem : public juce::Component
    {
    public:
        static constexpr int refreshHz = 25;

        ModulationsListItem();
        ~ModulationsListItem() override;

        // Shows one link and acts on it from now on. The row keeps the link's shared settings, never the
        // link itself, so a link removed elsewhere leaves nothing dangling here.
        void fill (QVModulationList& list, const juce::String& text,
                   std::shared_ptr<QVModulationState> linkState,
                   const QVModulationDestDescriptor& destination);

        void setBypassed (bool bypassed);
        bool isBypassed() const noexcept { return bypassed; }
        void updateColour (juce::Component& list, int colourIndex);

        juce::Label& getLabel() noexcept { return label; }
        juce::Slider& getRangeSlider() noexcept { return rangeSlider; }
        QVTextButton& getInvertButton() noexcept { return invertButton; }
        QVTextButton& getResetButton() noexcept { return resetButton; }
        QVTextButton& getBypassButton() noexcept { return bypassButton; }
        QVDrawableButton& getRemoveButton() noexcept { return removeButton; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        QVModulationRangeSliderLAF rangeLook;
        juce::Label label;
        juce::Slider rangeSlider;
        QVTextButton invertButton{ juce::Colours::transparentBlack };
        QVTextButton resetButton{ juce::Colours::transparentBlack };
        QVTextButton bypassButton{ juce::Colours::transparentBlack };
        QVDrawableButton removeButton{ juce::Colours::transparentBlack };
        bool bypassed = false;
        std::shared_ptr<QVModulationState> linkState;
        std::function<std::vector<float>()> linkValuesProvider;

        // The dots move only while the row shows, and are drawn again only when they moved.
        void refreshDots();
        std::vector<float> shownValues;
        kiln::TimerWhileShowing dotsTimer{ *this, refreshHz, [this] { refreshDots(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationsListItem)
    };

    class ModulationsListModel : public juce::ListBoxModel
    {
    public:
        explicit ModulationsListModel (QVModulationList& owner) : list (owner) {}

        int getNumRows() override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        void listBoxItemClicked (int, const juce::MouseEvent&) override {}
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    private:
        QVModulationList& list;
    };

    QVModulationList();
    ~QVModulationList() override;

    void bind (QVState& state);
    void unbind();
    QVState* getBoundState() const noexcept { return state; }

    // The manager changed its links (possibly from inside a row's own remove press): the rows are
    // refilled on the next turn of the message loop, never under the handler that caused it.
    void modulationsChanged() override;

    // Refills every row now (the page asks after a colour change or an engine load).
    void updateContent();

    // The row showing a row index, if it exists.
    ModulationsListItem* getRow (int row) const;
    juce::ListBox& getListBox() noexcept { return listBox; }

    // The colour index of a row's label: its trailing number (or, for a label ending in ")", the number
    // before the last four characters), minus one; 7 (white) for anything else.
    static int colourIndexForLabel (const juce::String& label);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;

    QVState* state = nullptr;
    QVScrollBarLAF scrollBarLook;
    ModulationsListModel model{ *this };
    juce::ListBox listBox{ "ModulationList", &model };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVModulationList)
};
