/*
 * Shows an effects stack as a column of rows and turns clicks and drags on them into changes of
 * that stack. The rows' controls call the installed actions with the slot their row is bound to at
 * that moment. A drag sorts the row array by vertical position while a timer glides the other rows
 * aside. On release the stack gets the resulting order and the rows are bound again, so that
 * position and slot agree once more. The controls do nothing until a stack is bound, and resized
 * must have run before the rows have places to glide to.
 */
#include "panels/QVAnimatedStack.h"

#include <algorithm>

#include "core/QVUndoHistory.h"
#include "effects/QVEffectsStack.h"
#include "panels/QVEffectParameters.h"

// The callbacks keep a plain pointer to their selector. Sorting the rows moves the unique_ptrs but
// not the selectors they own, so the pointer stays valid. The slot is asked for at each call
// because a reorder binds the row to another one.
QVAnimatedStack::QVAnimatedStack()
{
    setOpaque (true);

    for (auto& row : rows)
    {
        row.selector = std::make_unique<QVEffectSelector>();
        auto* selector = row.selector.get();
        addAndMakeVisible (*selector);

        // Presses on a row's own area (its grips) reach the list; those on its controls do not.
        selector->addMouseListener (this, false);

        auto& typeBox = selector->getTypeBox();
        typeBox.onChange = [this, selector, &typeBox]
        {
            if (effectsStack != nullptr && actions.chooseType)
                actions.chooseType (selector->getSlot(), typeBox.getSelectedItemIndex());
        };

        auto& active = selector->getActiveButton();
        active.onClick = [this, selector, &active]
        {
            if (effectsStack != nullptr && actions.setActive)
                actions.setActive (selector->getSlot(), active.getToggleState());
        };

        selector->getDragButton().onClick = [this, selector]
        {
            if (effectsStack != nullptr && actions.select)
                actions.select (selector->getSlot());
        };

        selector->onSlotDropped = [this, selector] (QVEffectsStack& source, int sourceSlot)
        {
            if (effectsStack != nullptr && actions.copySlot)
                actions.copySlot (selector->getSlot(), source, sourceSlot);
        };
    }
}

QVAnimatedStack::~QVAnimatedStack()
{
    stopTimer();

    for (auto& row : rows)
        row.selector->removeMouseListener (this);
}

void QVAnimatedStack::setSlotActions (SlotActions newActions)
{
    actions = std::move (newActions);
}

// The page is held as a plain pointer and must outlive these actions. They use effectsStack
// unchecked because the row callbacks test it before calling them. The undo step is pushed before
// links or slots are touched, so that it still covers both.
void QVAnimatedStack::installStandardActions (juce::Component& page, std::function<void (int)> removeLinks,
                                              std::function<void()> rebind, bool rebindAfterActive)
{
    auto* owner = &page;
    SlotActions standard;

    standard.chooseType = [this, owner, removeLinks, rebind] (int slot, int type)
    {
        QVUndoHistory::forComponent (owner).push();
        removeLinks (slot);
        effectsStack->setSlotEffectType (slot, (juce::uint8)type);
        rebind();
    };

    standard.setActive = [this, owner, rebind, rebindAfterActive] (int slot, bool on)
    {
        QVUndoHistory::forComponent (owner).push();
        effectsStack->setSlotActive (slot, on);

        if (rebindAfterActive)
            rebind();
    };

    standard.select = [this, owner] (int slot)
    {
        QVUndoHistory::forComponent (owner).push();
        effectsStack->setSelectedSlot (slot);
    };

    // Links into the target would otherwise point into the effect the copy replaces.
    standard.copySlot = [this, owner, removeLinks] (int slot, QVEffectsStack& source, int sourceSlot)
    {
        QVUndoHistory::forComponent (owner).push();
        removeLinks (slot);
        effectsStack->copySlotFrom (slot, source, sourceSlot);
    };

    setSlotActions (std::move (standard));
}

// Type and on/off are set without notification. Otherwise merely showing a stack could run
// chooseType or setActive, which push undo steps and write to the stack being shown.
void QVAnimatedStack::showSlots (bool masterForm)
{
    if (effectsStack == nullptr)
        return;

    const auto selectedSlot = effectsStack->getSelectedSlot();

    for (auto& row : rows)
    {
        auto& selector = *row.selector;
        const auto slot = selector.getSlot();
        const auto type = (int)effectsStack->getSlotType (slot);
        const auto on = effectsStack->isSlotActive (slot);
        auto& active = selector.getActiveButton();

        selector.setSelected (slot == selectedSlot);

        if (!masterForm)
            active.setEnabled (type != 0);

        active.setMouseCursor (type != 0 ? juce::MouseCursor::PointingHandCursor
                                         : juce::MouseCursor::NormalCursor);
        active.setToggleState (masterForm ? on && type != 0 : on, juce::dontSendNotification);
        selector.setHighlighted (on);
        selector.getTypeBox().setSelectedItemIndex (type, juce::dontSendNotification);
    }
}

void QVAnimatedStack::showSelection (QVEffectParameters& parameters)
{
    if (effectsStack == nullptr)
        return;

    const auto slot = effectsStack->getSelectedSlot();

    for (auto& row : rows)
        row.selector->setSelected (row.selector->getSlot() == slot);

    parameters.showEffectType (effectsStack->getSlotType (slot));
    parameters.updateFromEffect();
    parameters.setBypassedLook (!effectsStack->isSlotActive (slot));
}

void QVAnimatedStack::bind (QVEffectsStack* stack, QVModulationManager* manager,
                            std::function<void (const std::vector<int>&)> reorder)
{
    effectsStack = stack;
    modulationManager = manager;
    onReorder = std::move (reorder);

    for (int i = 0; i < numRows; ++i)
        rows[(size_t)i].selector->bind (stack, i);
}

// Clearing dragged also ends a drag in progress: later mouseDrag and mouseUp calls return before
// they reach the stack.
void QVAnimatedStack::unbind()
{
    effectsStack = nullptr;
    modulationManager = nullptr;
    onReorder = nullptr;
    dragged = nullptr;
}

// Between a drag's sort and the next bind this is the new order: with slot 3's row dragged to the
// top it returns {3, 0, 1, 2}. After bind it is {0, 1, 2, 3} again.
std::vector<int> QVAnimatedStack::getOrder() const
{
    std::vector<int> order;

    for (const auto& row : rows)
        order.push_back (row.selector->getSlot());

    return order;
}

void QVAnimatedStack::mouseDown (const juce::MouseEvent& e)
{
    dragged = nullptr;

    if (!isShowing() || effectsStack == nullptr)
        return;

    for (auto& row : rows)
        if (e.eventComponent == row.selector.get())
            dragged = row.selector.get();

    // Puts the row's centre under the pointer: a press at y 130 on a row 100 high gives 80, so the
    // row spans 80 to 180 before any drag distance is added.
    if (dragged != nullptr)
        grabOffset = e.getEventRelativeTo (this).getMouseDownY() -
                     juce::roundToInt ((float)dragged->getHeight() * 0.5f);
}

void QVAnimatedStack::mouseDrag (const juce::MouseEvent& e)
{
    if (dragged == nullptr)
        return;

    dragged->toFront (false);
    const auto y = grabOffset + e.getDistanceFromDragStartY();
    dragged->setBounds (dragged->getBounds().withY (y).constrainedWithin (getLocalBounds()));

    // One pair out of order is enough to sort the whole list, which also covers a pointer that
    // jumps several rows in one event. The tie matters at the top: the dragged row is kept inside
    // the list and cannot go above y 0, so being level with the first row has to count as passing
    // it.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
    {
        const auto* first = rows[i].selector.get();
        const auto* second = rows[i + 1].selector.get();

        if (first->getY() > second->getY() || (first->getY() == second->getY() && second == dragged))
        {
            // Sorted by y, the dragged row first among equals.
            std::stable_sort (rows.begin(), rows.end(),
                              [this] (const Row& a, const Row& b)
                              {
                                  if (a.selector->getY() != b.selector->getY())
                                      return a.selector->getY() < b.selector->getY();
                                  return a.selector.get() == dragged && b.selector.get() != dragged;
                              });
            startAnimation();
            break;
        }
    }
}

void QVAnimatedStack::mouseUp (const juce::MouseEvent&)
{
    if (dragged == nullptr)
        return;

    // Read before the stack reorders, because rebinding during that call renumbers the rows and
    // the dragged order would be lost.
    const auto order = getOrder();
    auto* stack = effectsStack;
    auto* manager = modulationManager;
    auto reorder = onReorder;

    // The stack rebinds its owner from inside: everything needed afterwards is held here.
    stack->reorderSlots (order);

    if (reorder)
        reorder (order);

    // Cleared before the animation starts; otherwise the released row would still be skipped as
    // held and stay where it was dropped.
    dragged = nullptr;
    startAnimation();
    bind (stack, manager, reorder);
}

void QVAnimatedStack::startAnimation()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];

        if (row.selector.get() == dragged)
        {
            row.currentY = row.targetY = row.selector->getY();
            row.stepsLeft = 0;
            continue;
        }

        // A released row glides from where it was let go.
        row.currentY = row.selector->getY();

        // A row already gliding to the right place starts afresh too, with a full set of steps
        // from where it is now.
        if (row.targetY != slotY[i] || row.currentY != slotY[i])
        {
            row.targetY = slotY[i];

            if (row.stepCount > 0)
            {
                row.stepsLeft = row.stepCount;
                // Whole pixels, remainder dropped: from 200 to 95 in 10 steps gives -10, which
                // reaches 110 after nine ticks. The tenth tick in timerCallback sets the target
                // itself and makes up the rest.
                row.stepSize = (row.targetY - row.currentY) / row.stepCount;
            }
            else
            {
                row.currentY = row.targetY;
                row.stepsLeft = 0;
            }
        }
    }

    // Starting a running timer again would reset its countdown, so quick swaps could hold the
    // glide back.
    if (!isTimerRunning())
        startTimerHz (animationHz);
}

void QVAnimatedStack::timerCallback()
{
    auto moving = false;

    for (auto& row : rows)
    {
        if (row.selector.get() == dragged)
            continue;

        if (row.stepsLeft > 0)
        {
            --row.stepsLeft;
            row.currentY = row.stepsLeft == 0 ? row.targetY : row.currentY + row.stepSize;
        }

        row.selector->setTopLeftPosition (row.selector->getX(),
                                          row.stepsLeft > 0 ? row.currentY : row.targetY);
        moving = moving || row.stepsLeft > 0;
    }

    // A held row does not count as moving, so the timer may stop in the middle of a drag; the next
    // swap starts it again.
    if (!moving)
        stopTimer();
}

void QVAnimatedStack::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF373645));
}

// Ends any glide at once, since the old places no longer apply. The division is in whole pixels: a
// height of 403 gives rows of 100 and leaves 3 pixels at the bottom for paint to fill.
void QVAnimatedStack::resized()
{
    const auto h = getHeight() / numRows;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        const auto y = (int)i * h;
        row.selector->setBounds (0, y, getWidth(), h);
        row.currentY = row.targetY = slotY[i] = y;
        row.stepsLeft = 0;
    }
}
