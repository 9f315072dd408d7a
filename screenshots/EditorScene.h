#pragma once

#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "core/QVState.h"
#include "editor/QVEditor.h"
#include "panels/QVButtonRowSelector.h"
#include "panels/QVEditorSelector.h"
#include "panels/QVEffectParameters.h"
#include "panels/QVLayerSwitchButton.h"
#include "panels/QVSelectorTwo.h"
#include "panels/QVSwitchButton.h"

namespace screenshots
{
// Runs the glides of the switches and selectors to their ends, as their timers would before the page is
// seen.
inline void settle (juce::Component& component)
{
    juce::Timer* glide = dynamic_cast<QVButtonRowSelector*> (&component);
    if (glide == nullptr)
        glide = dynamic_cast<QVLayerSwitchButton*> (&component);
    if (glide == nullptr)
        glide = dynamic_cast<QVEditorSelector*> (&component);
    if (glide == nullptr)
        glide = dynamic_cast<QVSwitchButton*> (&component);
    if (glide == nullptr)
        glide = dynamic_cast<QVSelectorTwo*> (&component);

    // The filter mode's highlight steps as it paints: laid out again, it jumps to the chosen mode.
    if (auto* filterTypes = dynamic_cast<QVEffectParameters::QVFilterTypeSelector*> (&component))
    {
        filterTypes->stopTimer();
        filterTypes->resized();
    }

    for (int tick = 0; glide != nullptr && glide->isTimerRunning() && tick < 100; ++tick)
        glide->timerCallback();

    for (auto* child : component.getChildren())
        settle (*child);
}

// An editor of its own instrument at 1024 x 768 with the layers block under the pages, shown through a
// window of the scene's size from the editor's top left.
class EditorScene : public juce::Component
{
public:
    EditorScene (int width, int height, bool standalone)
    {
        setSize (width, height);
        {
            std::optional<QVProgramMode::Scoped> mode;
            if (standalone)
                mode.emplace (true);

            manager().getEditorState().setSize (1024, 768);
            editor = std::make_unique<QVEditor> (processor);
        }

        addAndMakeVisible (*editor);
    }

    ~EditorScene() override { editor.reset(); }

    QVManager& manager() { return processor.getManager(); }
    QVState& state() { return manager().getCurrentState(); }

    QVProcessor processor;
    std::unique_ptr<QVEditor> editor;
};
} // namespace screenshots
