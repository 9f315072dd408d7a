#pragma once

// The block under the pages, as the editor will hold it: the tab bar at the top right, the four layer
// strips side by side and the keyboard area at the bottom, on the layers block's colours without a
// pack. It keeps its strips and keyboard area bound to the current state, unbinding them before a new
// state and binding them after, in the order the editor does it for its own pages.

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QVManager.h"
#include "core/QVState.h"
#include "panels/QVEditorSelector.h"
#include "panels/QVKeyboardMPEComponent.h"
#include "panels/QVLayerComponent.h"

namespace tessellon::test
{
class LayersBlockStandIn : public juce::Component, private QVManager::Listener
{
public:
    explicit LayersBlockStandIn (QVManager& m) : manager (m), selector (m), keyboardArea (m)
    {
        setOpaque (true);

        for (int i = 0; i < 4; ++i)
            addAndMakeVisible (*(strips[(size_t)i] = std::make_unique<QVLayerComponent> (m, i)));

        addAndMakeVisible (selector);
        addAndMakeVisible (keyboardArea);
        bind();
        manager.addListener (this);
    }

    ~LayersBlockStandIn() override
    {
        manager.removeListener (this);
        unbind();
    }

    // The block's place in an editor of that size: the bottom 35.31 % inside a margin of 0.5 % of the
    // width.
    static juce::Rectangle<int> areaIn (juce::Rectangle<int> editor)
    {
        const auto margin = (int)((double)((float)editor.getWidth() * 0.5f) / 100.0);
        const auto inner = editor.reduced (margin);
        const auto height = (int)((double)((float)editor.getHeight() * 35.31f) / 100.0);
        return inner.withTrimmedTop (juce::jmax (0, inner.getHeight() - height));
    }

    void updateColours()
    {
        for (auto& strip : strips)
            strip->updateColours();

        keyboardArea.updateColours();
        selector.repaint();
    }

    QVLayerComponent& getStrip (int layer) { return *strips[(size_t)layer]; }
    QVEditorSelector& getSelector() { return selector; }
    QVKeyboardMPEComponent& getKeyboardArea() { return keyboardArea; }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (67, 65, 83), 0.0f,
                                                           juce::Colour (50, 49, 62), (float)getHeight()));
        g.fillAll();

        const auto h = (float)getHeight();
        g.setColour (juce::Colour (37, 37, 47));
        for (int i = 0; i < 3; ++i)
            g.fillRect (juce::Rectangle<float> ((float)strips[(size_t)i]->getRight() - 0.5f, 0.195f * h, 0.5f,
                                                0.642f * h - 0.195f * h));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        const auto w = (float)getWidth();
        const auto h = (float)getHeight();
        keyboardArea.setBounds (area.removeFromBottom ((int)((double)(h * 28.0f) / 100.0)));
        auto bar = area.removeFromTop ((int)((double)(h * 12.4f) / 100.0));
        const auto overhang = -(int)((double)(w * -0.5f) / 100.0);
        selector.setBounds (
            bar.removeFromRight ((int)((double)(w * 63.0f) / 100.0)).translated (overhang, 0));

        for (auto& strip : strips)
            strip->setBounds (area.removeFromLeft ((int)((double)(w * 25.0f) / 100.0)));
    }

private:
    void bind()
    {
        auto& state = manager.getCurrentState();

        for (int i = 0; i < 4; ++i)
            strips[(size_t)i]->bind (state, state.getLayer (i));

        keyboardArea.bind (state);
    }

    void unbind()
    {
        keyboardArea.unbind();

        for (auto& strip : strips)
            strip->unbind();
    }

    void stateWillChange() override { unbind(); }
    void stateChanged() override { bind(); }

    QVManager& manager;
    std::array<std::unique_ptr<QVLayerComponent>, 4> strips;
    QVEditorSelector selector;
    QVKeyboardMPEComponent keyboardArea;
};
} // namespace tessellon::test
