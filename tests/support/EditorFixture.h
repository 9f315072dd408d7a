#pragma once

// A window of the editor's size for the controls under test: its processor is an instrument, so the
// controls inside reach that instrument's undo history and pack colours. It stands in for the editor
// around state changes, unbinding the controls it was given before a new state and binding them after.

#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"

namespace tessellon::test
{
class EditorFixture : public juce::AudioProcessorEditor, private QVManager::Listener
{
public:
    explicit EditorFixture (QVProcessor& p) : juce::AudioProcessorEditor (p), manager (p.getManager())
    {
        setSize (1024, 768);
        manager.addListener (this);
    }

    ~EditorFixture() override { manager.removeListener (this); }

    // Binds at once and again after every state change.
    void keepBound (std::function<void (QVState&)> bind, std::function<void()> unbind)
    {
        bind (manager.getCurrentState());
        bindings.push_back ({ std::move (bind), std::move (unbind) });
    }

    QVManager& manager;

private:
    void stateWillChange() override
    {
        for (auto& binding : bindings)
            binding.unbind();
    }

    void stateChanged() override
    {
        for (auto& binding : bindings)
            binding.bind (manager.getCurrentState());
    }

    struct Binding
    {
        std::function<void (QVState&)> bind;
        std::function<void()> unbind;
    };

    std::vector<Binding> bindings;
};
} // namespace tessellon::test
