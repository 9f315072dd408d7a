#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"

class QVEffectsStack;

// One row of an effects stack's slot list: the type box, the slot's on/off button, and an invisible
// handle over the middle of the box that selects the slot on a click and, dragged, copies the slot's
// effect onto the slot whose handle it is dropped on (in this stack or another). The free strips at both
// ends are the grips by which the owning list reorders its rows.
//
// The row keeps only its stack and slot; the owning list installs the controls' actions once.
class QVEffectSelector : public juce::Component
{
public:
    static constexpr int numTypes = 12;

    // The type names, by type id; also the text of the drag image.
    static const juce::StringArray& getTypeNames();

    // The description every slot drag carries: made once per process from a random UUID, so only this
    // program's slot drags are taken.
    static const juce::String& getEffectSlotDragId();

    class QVDraggableButton : public QVTextButton,
                              public juce::DragAndDropContainer,
                              public juce::DragAndDropTarget
    {
    public:
        explicit QVDraggableButton (QVEffectSelector& owner);
        ~QVDraggableButton() override;

        QVEffectSelector& getOwner() const noexcept { return owner; }
        bool isDragOver() const noexcept { return dragOver; }

        // The drag image: a pill with the slot's type name.
        juce::Image createDragImage() const;

        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

    private:
        void setDragOver (bool over);

        QVEffectSelector& owner;
        bool dragOver = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVDraggableButton)
    };

    QVEffectSelector();
    ~QVEffectSelector() override;

    void bind (QVEffectsStack* stack, int slot) noexcept;
    QVEffectsStack* getStack() const noexcept { return stack; }
    int getSlot() const noexcept { return slot; }

    void setSelected (bool selected);
    bool isSelected() const noexcept { return selected; }
    void setHighlighted (bool on);

    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    QVDrawableButton& getActiveButton() noexcept { return activeButton; }
    QVDraggableButton& getDragButton() noexcept { return dragButton; }
    QVComboBoxLAF& getTypeBoxLook() noexcept { return typeBoxLook; }
    juce::Rectangle<int> getGripArea() const noexcept { return gripArea; }

    // A slot dragged from another row was dropped on this row's handle.
    std::function<void (QVEffectsStack& sourceStack, int sourceSlot)> onSlotDropped;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVEffectsStack* stack = nullptr;
    int slot = 0;
    QVComboBoxLAF typeBoxLook;
    juce::ComboBox typeBox;
    QVDrawableButton activeButton{ juce::Colours::transparentBlack };
    QVDraggableButton dragButton{ *this };
    bool selected = false;
    juce::Rectangle<int> gripArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEffectSelector)
};
