#pragma once

// A library of packs for the browser's components, made in code, and helpers to press and read them.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "browser/QVFileChooser.h"
#include "library/PackTestRig.h"
#include "support/GuiTestSupport.h"

namespace tessellon::test
{
struct BrowserTest : PackTest
{
    // Packs of those names in library order, each with the given preset ids, read into the library.
    void makePacks (const std::vector<std::pair<juce::String, juce::StringArray>>& packList)
    {
        writeIndex (packList);
        library().loadContent();
        ASSERT_EQ (library().getNumPacks(), (int)packList.size());
    }

    void giveIcon (short packIndex, juce::Colour colour)
    {
        library().setPackIconImage (packIndex, {}, makePicture (40, 40, colour));
        finishJobs();
    }

    juce::File imageCache() { return library().getIndex().getImageCacheFolder(); }

    juce::StringArray imageCacheFiles()
    {
        juce::StringArray names;
        for (const auto& file : imageCache().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());
        names.sort (true);
        return names;
    }

    // A press (and its release) on the component at that point, as the framework delivers them.
    static void press (juce::Component& component, juce::Point<float> at,
                       juce::ModifierKeys mods = leftButton)
    {
        component.mouseDown (mouseEvent (component, at, mods));
        component.mouseUp (mouseEvent (component, at, noButton, at));
    }

    static void pressCentre (juce::Component& component, juce::ModifierKeys mods = leftButton)
    {
        press (component, component.getLocalBounds().getCentre().toFloat(), mods);
    }

    // Clicks a button the way a user's click ends: its click handler runs from the message loop.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }
};

// The font heights of the glyphs a drawing routine drew, in order.
class FontHeightRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FontHeightRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        heights.push_back (getFont().getHeight());
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<float> heights;
};

inline std::vector<float> drawnFontHeights (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()), true);
    FontHeightRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }
    return recorder.heights;
}
} // namespace tessellon::test
