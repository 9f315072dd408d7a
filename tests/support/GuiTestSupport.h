#pragma once

// Helpers for testing components off-screen: painting into images, probing colours, counting repaints,
// reading back the text a paint drew, and making mouse events.

#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestSupport.h"

namespace tessellon::test
{
// The component and its children painted into a transparent image at the given scale.
inline juce::Image paintToImage (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float)component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float)component.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

// A drawing routine run on a transparent image of the given size.
inline juce::Image drawToImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Equal channel by channel within a tolerance (antialiasing and premultiplication round by a unit or two).
inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int)a.getRed() - (int)b.getRed()) <= tolerance &&
           std::abs ((int)a.getGreen() - (int)b.getGreen()) <= tolerance &&
           std::abs ((int)a.getBlue() - (int)b.getBlue()) <= tolerance &&
           std::abs ((int)a.getAlpha() - (int)b.getAlpha()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    if (sameColour (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true) << ", expected "
           << expected.toDisplayString (true);
}

// Whether some pixel of the area has this colour: text drawn in a colour covers some pixels fully,
// whatever the font's metrics. Translucent colours come back through premultiplication: allow for it.
inline bool containsColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area = {},
                            int tolerance = 1)
{
    if (area.isEmpty())
        area = image.getBounds();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (sameColour (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Counts the repaints a component asks for while it is off-screen (the framework hands them to the
// component's cached image first). The component must outlive the counter.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (new Cache (*this)); // the component owns it
        areas.clear();                                         // setting a cached image repaints once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const noexcept { return (int)areas.size(); }
    void reset() { areas.clear(); }

    std::vector<juce::Rectangle<int>> areas;

private:
    struct Cache : juce::CachedComponentImage
    {
        explicit Cache (RepaintCounter& o) : owner (o) {}

        void paint (juce::Graphics& g) override { owner.component.paintEntireComponent (g, true); }
        bool invalidateAll() override
        {
            owner.areas.push_back (owner.component.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.areas.push_back (area);
            return true;
        }
        void releaseResources() override {}

        RepaintCounter& owner;
    };

    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};

// The text a drawing routine drew, read back from the glyphs it asked for (spaces are not drawn, so
// they do not appear). Compares what was written, never how it looks.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto font = getFont();
        text << decode (font, glyphNumber);

        // Where the glyph's outline lands on the target, as the renderer places it.
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        const auto toTarget = stack->transform.getTransformWith (
            juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                .followedBy (transform));
        if (!outline.isEmpty())
        {
            const auto placed = outline.getBoundsTransformed (toTarget);
            bounds = bounds.isEmpty() ? placed : bounds.getUnion (placed);
        }

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    juce::String text;
    juce::Rectangle<float> bounds; // of every glyph drawn, on the target

private:
    static juce::String decode (const juce::Font& font, int glyph)
    {
        auto typeface = font.getTypefacePtr();
        auto& table = tables()[typeface.get()];
        if (table.empty())
        {
            juce::String characters;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                characters += juce::String::charToString (c);
            characters += juce::String::charToString (0x2026);

            for (int i = 0; i < characters.length(); ++i)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface->getGlyphPositions (juce::String::charToString (characters[i]), glyphs, offsets);
                if (!glyphs.isEmpty())
                    table.emplace (glyphs[0], juce::String::charToString (characters[i]));
            }
        }

        const auto found = table.find (glyph);
        return found != table.end() ? found->second : juce::String ("?");
    }

    static std::map<const juce::Typeface*, std::map<int, juce::String>>& tables()
    {
        static std::map<const juce::Typeface*, std::map<int, juce::String>> t;
        return t;
    }
};

inline juce::String drawnText (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        draw (g);
    }
    return recorder.text;
}

inline juce::String drawnText (juce::Component& component)
{
    return drawnText (component.getWidth(), component.getHeight(),
                      [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

// The text a component and its children drew and the area its glyphs cover, in the component.
struct DrawnText
{
    juce::String text;
    juce::Rectangle<float> bounds;
};

inline DrawnText drawnTextAndBounds (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }
    return { recorder.text, recorder.bounds };
}

// A mouse event of the first input source on the component, in its coordinates.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    juce::Point<float> downPosition = { -1.0f, -1.0f }, int clicks = 1,
                                    juce::Time time = juce::Time::getCurrentTime())
{
    if (downPosition.x < 0.0f)
        downPosition = position;

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, time, downPosition,
                             time, clicks, position != downPosition);
}

// A loaded server maps a window late, and a drag image snapping back covers it for a moment: a press or a
// release sent before the framework has followed the pointer would land elsewhere. Moves the real pointer
// to `at`, nudged by a pixel each time so that a window going away is followed by a motion the framework
// reads, until `reached` holds.
template <typename Pointer>
bool pointerReaches (Pointer& pointer, juce::Point<int> at, const std::function<bool()>& reached)
{
    int nudge = 0;
    return runMessageLoopUntil (
        [&]
        {
            pointer.moveTo (at.x + (nudge++ & 1), at.y);
            return reached();
        });
}

// Lets go of the real pointer's button at `at` and waits until the framework has taken the release in.
// The framework reads its display's events only when the connection brings new data. Any of its own
// requests that waits for the server's answer (a mouse position, a repaint's completion) takes the events
// that have come meanwhile into the display's queue, and there they wait for the next data to arrive: with
// the pointer held still, a release would wait for good. So the pointer is nudged a pixel at a time until
// the framework's pointer is up.
template <typename Pointer>
bool releaseReaches (Pointer& pointer, juce::Point<int> at)
{
    pointer.pressLeft (false);
    return pointerReaches (pointer, at,
                           [] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); });
}

// Whether the framework sees the pointer over a component that `isTarget` accepts.
inline bool pointerIsOver (const std::function<bool (juce::Component&)>& isTarget)
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return under != nullptr && isTarget (*under);
}

// A press on a control that a double-click resets acts only once it is known to begin no double-click:
// when it drags, or when the double-click time has passed. This lets that time pass.
inline void waitPastDoubleClickTime()
{
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 40);
}

// A shorter double-click time while it lives, so that tests which wait it out stay quick.
struct ShortDoubleClickTime
{
    explicit ShortDoubleClickTime (int milliseconds = 60)
    {
        juce::MouseEvent::setDoubleClickTimeout (milliseconds);
    }
    ~ShortDoubleClickTime() { juce::MouseEvent::setDoubleClickTimeout (previous); }

    const int previous = juce::MouseEvent::getDoubleClickTimeout();
};

inline const juce::ModifierKeys leftButton{ juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton{ juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys noButton{};
} // namespace tessellon::test
