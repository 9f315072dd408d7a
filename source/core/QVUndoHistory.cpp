/*
 * Keeps two stacks of whole-state documents, newest at the back. Undo and redo mirror each other:
 * each stores the live state on the opposite stack, takes the newest document off its own and
 * loads it. A history without a manager stores and loads nothing, so its users need no null check.
 */
#include "core/QVUndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVManager.h"
#include "core/QVProcessor.h"

QVUndoHistory::QVUndoHistory (QVManager* owner) : manager (owner) {}

std::unique_ptr<juce::XmlElement> QVUndoHistory::snapshot() const
{
    auto element = std::make_unique<juce::XmlElement> ("history");
    manager->saveState (element.get(), QVManager::undoMode);
    return element;
}

void QVUndoHistory::push()
{
    if (manager != nullptr)
        append (snapshot());
}

void QVUndoHistory::pushBeforeReset (const std::function<void()>& reset)
{
    // Held in a local while the reset runs, so a clear() inside the reset cannot drop it.
    auto before = manager != nullptr ? snapshot() : nullptr;
    reset();

    if (before != nullptr)
        append (std::move (before));
}

void QVUndoHistory::append (std::unique_ptr<juce::XmlElement> step)
{
    redoList.clear();

    // With 50 steps stored the oldest goes first, leaving 49, and the new one makes 50 again.
    while (undoList.size() >= maxUndoSteps)
        undoList.erase (undoList.begin());

    undoList.push_back (std::move (step));
}

void QVUndoHistory::undo()
{
    if (manager == nullptr || undoList.empty())
        return;

    redoList.push_back (snapshot());

    // Taken out before the load, so that whatever the load sets off sees the lists as they end up.
    auto previous = std::move (undoList.back());
    undoList.pop_back();
    manager->loadState (previous.get(), QVManager::undoMode);
}

void QVUndoHistory::redo()
{
    if (manager == nullptr || redoList.empty())
        return;

    // Needs no trimming: undo and redo move one step between the lists, so their total stays what
    // the last push left, 50 at most.
    undoList.push_back (snapshot());

    auto next = std::move (redoList.back());
    redoList.pop_back();
    manager->loadState (next.get(), QVManager::undoMode);
}

void QVUndoHistory::forEachSnapshot (const std::function<void (const juce::XmlElement&)>& visit) const
{
    for (const auto* list : { &undoList, &redoList })
        for (const auto& step : *list)
            visit (*step);
}

void QVUndoHistory::clear()
{
    undoList.clear();
    redoList.clear();
}

QVUndoHistory& QVUndoHistory::forComponent (const juce::Component* component)
{
    // The walk starts at the parent, and an editor of another processor type does not end it.
    for (auto* parent = component != nullptr ? component->getParentComponent() : nullptr; parent != nullptr;
         parent = parent->getParentComponent())
    {
        if (auto* editor = dynamic_cast<const juce::AudioProcessorEditor*> (parent))
            if (auto* processor = dynamic_cast<QVProcessor*> (editor->getAudioProcessor()))
                return processor->getManager().getUndoHistory();
    }

    // Outside an editor there is no instrument to record; this history ignores every call.
    static QVUndoHistory detached (nullptr);
    return detached;
}
