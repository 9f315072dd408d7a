/*
 * Collects scenes while static objects are being constructed and hands them out later as a sorted
 * copy. Each Registration appends to one shared list, which getScenes leaves in its original
 * order. The rest is the panel a scene builds on: it stores captions and coloured areas, paints
 * them beneath its child components, and on destruction runs the clean-ups before the components
 * go.
 */
#include "Scene.h"

#include <algorithm>

#include "resources/QVFonts.h"

namespace screenshots
{
namespace
{
std::vector<Scene>& registry()
{
    // A function-local static is built on first use, so a registration in another file finds the
    // list ready whatever the start-up order.
    static std::vector<Scene> scenes;
    return scenes;
}
} // namespace

std::vector<Scene> getScenes()
{
    // Registrations run in an order the linker picks; the names give the order that files are made in.
    auto scenes = registry();
    std::sort (scenes.begin(), scenes.end(), [] (const Scene& a, const Scene& b) { return a.name < b.name; });
    return scenes;
}

Registration::Registration (const juce::String& name, int width, int height,
                            std::function<std::unique_ptr<juce::Component> (int, int)> build)
{
    registry().push_back ({ name, width, height, std::move (build) });
}

Stage::Stage (int width, int height, juce::Colour backgroundColour) : background (backgroundColour)
{
    setOpaque (true);
    setSize (width, height);
}

Stage::~Stage()
{
    // Run in the order they were added, while components and kept objects still exist.
    for (auto& cleanUp : cleanUps)
        cleanUp();

    components.clear();
}

void Stage::caption (juce::Rectangle<int> area, const juce::String& text)
{
    captions.emplace_back (area, text);
}

void Stage::backdrop (juce::Rectangle<int> area, juce::Colour colour)
{
    backdrops.emplace_back (area, colour);
}

void Stage::paint (juce::Graphics& g)
{
    g.fillAll (background);
    for (const auto& [area, colour] : backdrops)
    {
        g.setColour (colour);
        g.fillRect (area);
    }

    g.setColour (juce::Colour (147, 149, 170));
    g.setFont (QVFonts::getMediumFont (11.0f, 0.1f));

    for (const auto& [area, text] : captions)
        g.drawText (text, area, juce::Justification::centredLeft, true);
}
} // namespace screenshots
