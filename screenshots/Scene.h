#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// The screenshot program's scenes: each is a name, a size and a function that builds a component at
// that size and sets it up (values, states, an open editor). The program renders every scene at scale
// 1 and 2 into "<name>@1x.png" and "<name>@2x.png".
//
// To add a scene, put a registration at namespace scope in a file under scenes/ (a new file is picked
// up when cmake runs again):
//
//     static const screenshots::Registration myScene { "my_scene", 400, 200, [] (int w, int h) {
//         auto stage = std::make_unique<screenshots::Stage> (w, h);
//         auto& button = stage->add<QVTextButton> ({ 10, 10, 120, 40 }, juce::Colours::transparentBlack);
//         button.setButtonText ("PLAY");
//         return stage;
//     } };
//
// A scene must draw the same pixels on every run: fixed fonts (the embedded faces), sizes and values,
// and nothing from timers, the clock or chance. The program never runs the message loop, so timers do
// not fire between building and rendering. The pop-up overlay's scenes (a message, a question with its
// buttons, a progress pop-up) go into scenes/PopupScenes.cpp once the overlay draws.
namespace screenshots
{
struct Scene
{
    juce::String name;
    int width = 0;
    int height = 0;
    std::function<std::unique_ptr<juce::Component> (int width, int height)> build;
};

// Every registered scene, ordered by name.
std::vector<Scene> getScenes();

struct Registration
{
    Registration (const juce::String& name, int width, int height,
                  std::function<std::unique_ptr<juce::Component> (int, int)> build);
};

// Makes a component, shows it in the parent at those bounds and keeps it among the owned ones.
template <typename ComponentType, typename... Args>
ComponentType& addOwned (juce::Component& parent, std::vector<std::unique_ptr<juce::Component>>& owned,
                         juce::Rectangle<int> bounds, Args&&... args)
{
    auto component = std::make_unique<ComponentType> (std::forward<Args> (args)...);
    auto& result = *component;
    parent.addAndMakeVisible (result);
    result.setBounds (bounds);
    owned.push_back (std::move (component));
    return result;
}

// A panel in the editor's background colour that owns what a scene shows, what its components use
// (destroyed after them) and captions in small grey text.
class Stage : public juce::Component
{
public:
    // The editor's panel colour unless told.
    Stage (int width, int height, juce::Colour background = juce::Colour (37, 37, 47));
    ~Stage() override;

    template <typename ComponentType, typename... Args>
    ComponentType& add (juce::Rectangle<int> bounds, Args&&... args)
    {
        return addOwned<ComponentType> (*this, components, bounds, std::forward<Args> (args)...);
    }

    // Anything the components use (a look, a processor whose model a meter shows): kept until after
    // the components are gone.
    template <typename Type, typename... Args>
    Type& keep (Args&&... args)
    {
        auto kept = std::make_shared<Type> (std::forward<Args> (args)...);
        auto& result = *kept;
        used.push_back (std::move (kept));
        return result;
    }

    void caption (juce::Rectangle<int> area, const juce::String& text);

    // A plain area of another colour behind the components, as the darker parts of a panel.
    void backdrop (juce::Rectangle<int> area, juce::Colour colour = juce::Colour (28, 28, 35));

    // Runs when the stage goes, before its components do (a scene that changed a setting puts it back).
    void atEnd (std::function<void()> cleanUp) { cleanUps.push_back (std::move (cleanUp)); }

    void paint (juce::Graphics& g) override;

private:
    std::vector<std::shared_ptr<void>> used;
    std::vector<std::unique_ptr<juce::Component>> components;
    juce::Colour background;
    std::vector<std::pair<juce::Rectangle<int>, juce::String>> captions;
    std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> backdrops;
    std::vector<std::function<void()>> cleanUps;
};
} // namespace screenshots
