#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Scene.h"
#include "core/QVProcessor.h"

namespace screenshots
{
// Stands in for the editor window around controls that take the instrument's colours and undo history:
// an editor of the instrument that paints nothing itself (the stage's captions show through) and owns
// the controls, which go before the instrument. Keep the processor on the stage.
class InstrumentFrame : public juce::AudioProcessorEditor
{
public:
    InstrumentFrame (QVProcessor& processor, int width, int height) : juce::AudioProcessorEditor (processor)
    {
        setSize (width, height);
    }

    ~InstrumentFrame() override
    {
        // Last made, first gone: a pop-up made after the controls it anchors to goes before them.
        while (!components.empty())
            components.pop_back();
    }

    template <typename ComponentType, typename... Args>
    ComponentType& add (juce::Rectangle<int> bounds, Args&&... args)
    {
        return addOwned<ComponentType> (*this, components, bounds, std::forward<Args> (args)...);
    }

    // The layers panel's backdrop without a pack: a gradient from (67, 65, 83) to (50, 49, 62).
    void layersBackdrop (juce::Rectangle<int> area) { gradients.push_back (area); }

    void paint (juce::Graphics& g) override
    {
        for (const auto& area : gradients)
        {
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (67, 65, 83), (float)area.getY(),
                                                               juce::Colour (50, 49, 62),
                                                               (float)area.getBottom()));
            g.fillRect (area);
        }
    }

private:
    std::vector<std::unique_ptr<juce::Component>> components;
    std::vector<juce::Rectangle<int>> gradients;
};
} // namespace screenshots
