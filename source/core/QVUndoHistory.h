#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

class QVManager;

// Undo and redo of the editor's edits as whole-state snapshots: the editing code pushes the current
// state just before it changes anything, and undo and redo swap the live state with a snapshot. The
// snapshots are undo-mode documents kept in memory only. Message thread.
class QVUndoHistory
{
public:
    // The undo list never holds more after a push.
    static constexpr size_t maxUndoSteps = 50;

    explicit QVUndoHistory (QVManager* manager);

    // Records the current state as the newest undo step and forgets the redo steps.
    void push();

    // Records the current state, runs the reset (which may clear the history) and leaves the recorded
    // state as the newest undo step, so that starting afresh can be undone like any other edit.
    void pushBeforeReset (const std::function<void()>& reset);

    void undo();
    void redo();
    void clear();

    bool canUndo() const noexcept { return !undoList.empty(); }
    bool canRedo() const noexcept { return !redoList.empty(); }
    size_t getNumUndoSteps() const noexcept { return undoList.size(); }
    size_t getNumRedoSteps() const noexcept { return redoList.size(); }

    // Calls the function with every state an undo or a redo could bring back.
    void forEachSnapshot (const std::function<void (const juce::XmlElement&)>& visit) const;

    // The history of the instrument whose editor holds the component. A component outside any editor
    // gets a history that belongs to no instrument and records nothing.
    static QVUndoHistory& forComponent (const juce::Component* component);

private:
    std::unique_ptr<juce::XmlElement> snapshot() const;
    void append (std::unique_ptr<juce::XmlElement> step);

    QVManager* const manager;
    std::vector<std::unique_ptr<juce::XmlElement>> undoList; // oldest first
    std::vector<std::unique_ptr<juce::XmlElement>> redoList; // oldest first

    JUCE_DECLARE_NON_COPYABLE (QVUndoHistory)
};
