#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVEffectSelector.h"

class QVEffectParameters;
class QVEffectsStack;
class QVModulationManager;

// The four slot rows of an effects stack. A row dragged by its grip follows the pointer while the others
// glide aside (10 steps at 100 Hz); on release the stack takes the new order and the rows bind to their
// new slots. Reordering is not an undo step.
class QVAnimatedStack : public juce::Component, private juce::Timer
{
public:
    static constexpr int numRows = 4;
    static constexpr int animationHz = 100;

    // What the owning page does for a row's controls. They are installed on the rows once, act on the
    // slot a row is bound to when they run, and do nothing while the list is unbound.
    struct SlotActions
    {
        std::function<void (int slot, int type)> chooseType;
        std::function<void (int slot, bool on)> setActive;
        std::function<void (int slot)> select;
        std::function<void (int slot, QVEffectsStack& sourceStack, int sourceSlot)> copySlot;
    };

    struct Row
    {
        int currentY = 0;
        int targetY = 0;
        int stepsLeft = 0;
        int stepSize = 0;
        int stepCount = 10;
        std::unique_ptr<QVEffectSelector> selector;
    };

    QVAnimatedStack();
    ~QVAnimatedStack() override;

    void setSlotActions (SlotActions actions);

    // The actions both pages give their rows, each pushing one undo step first: a type change or a slot
    // dropped on a row first removes the links into the target slot (removeLinks), so that one undo
    // restores the effect and its links together; rebind runs after a type change (and after an on/off
    // click when rebindAfterActive).
    void installStandardActions (juce::Component& page, std::function<void (int slot)> removeLinks,
                                 std::function<void()> rebind, bool rebindAfterActive);

    // Sets every row from the bound stack: selection, type, on/off and text colour. The layer form
    // disables an empty slot's on/off button; the master form keeps it enabled and shows it off.
    void showSlots (bool masterForm);

    // After the selection moved: marks the selected row and shows its effect in the parameter panel.
    void showSelection (QVEffectParameters& parameters);

    // Binds the row at position i to slot i.
    void bind (QVEffectsStack* stack, QVModulationManager* manager,
               std::function<void (const std::vector<int>&)> onReorder);
    void unbind();
    QVEffectsStack* getStack() const noexcept { return effectsStack; }

    // The row at a position, top to bottom.
    QVEffectSelector& getRow (int position) noexcept { return *rows[(size_t)position].selector; }
    const Row& getRowState (int position) const noexcept { return rows[(size_t)position]; }
    QVEffectSelector* getDragged() const noexcept { return dragged; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

    // The slot each row position is bound to, top to bottom.
    std::vector<int> getOrder() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void startAnimation();

    QVEffectsStack* effectsStack = nullptr;
    QVModulationManager* modulationManager = nullptr;
    std::function<void (const std::vector<int>&)> onReorder;
    SlotActions actions;
    std::array<Row, numRows> rows;
    std::array<int, numRows> slotY{};
    QVEffectSelector* dragged = nullptr;
    int grabOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVAnimatedStack)
};
