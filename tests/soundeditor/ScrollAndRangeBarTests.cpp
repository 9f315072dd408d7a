/*
 * Drives a range bar with two ends through its setters and mouse handlers, called directly and
 * without a window. A fixture holds the bar with a listener that turns each callback into a line
 * of text, so an expected notification is a plain string and silence is an empty one. Within a
 * test the bar is shared by the cases, so a case either starts from what the last one left or sets
 * the range first. Drags are given in pixels and checked as fractions of the bar's width.
 */
#include <gtest/gtest.h>

#include "soundeditor/QVScrollAndRangeBar.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
struct Recorder : QVScrollAndRangeBar::Listener
{
    // Two decimals hide the rounding of floats, so 0.3f reads "0.30" and can be compared as text.
    void minChanged (QVScrollAndRangeBar*, float x) override { calls.add ("min " + juce::String (x, 2)); }
    void maxChanged (QVScrollAndRangeBar*, float x) override { calls.add ("max " + juce::String (x, 2)); }
    void rangeChanged (QVScrollAndRangeBar*, float a, float b) override
    {
        calls.add ("range " + juce::String (a, 2) + " " + juce::String (b, 2));
    }

    juce::StringArray calls;
};

// A bar 200 pixels wide (so a pixel is 0.005) with a listener.
struct BarTest : ::testing::Test
{
    BarTest()
    {
        bar.setBounds (0, 0, 200, 20);
        bar.addListener (&recorder);
    }

    // The recorder is declared after the bar and is destroyed before it, so it has to be taken off
    // the bar's listeners first.
    ~BarTest() override { bar.removeListener (&recorder); }

    // Presses at x, drags to each later x and releases, at the bar's vertical centre.
    void drag (std::initializer_list<float> xs)
    {
        const auto y = (float)bar.getHeight() / 2.0f;
        // The list needs at least one position. The first one goes into each event as the point
        // where the press began, and the bar sees the later positions as movement from there.
        const juce::Point<float> down (*xs.begin(), y);
        bar.mouseDown (mouseEvent (bar, down));
        for (auto it = xs.begin() + 1; it != xs.end(); ++it)
            bar.mouseDrag (mouseEvent (bar, { *it, y }, leftButton, down));
        // The release happens at the last position with no button held. With a single position
        // this is a plain click.
        bar.mouseUp (mouseEvent (bar, { xs.end()[-1], y }, noButton, down));
    }

    QVScrollAndRangeBar bar;
    Recorder recorder;
};
} // namespace

TEST_F (BarTest, SettersRefuseWhatTheyDoNotAcceptAndNotifyOnlyWhenAsked)
{
    EXPECT_EQ (bar.getMin(), 0.0f);
    EXPECT_EQ (bar.getMax(), 1.0f);
    EXPECT_EQ (bar.getMinimumSpan(), 0.1f);

    struct Case
    {
        const char* what;
        std::function<void()> set;
        float min, max;
        bool openBounds;
        const char* notified; // empty: none
    };

    // setRange does not check the order or the span, so 0.5 to 0.4 is stored as given. With
    // openBounds on it refuses a range that touches 0 or 1, and both values stay as they were.
    const Case cases[] = {
        { "min above max - span", [this] { bar.setMin (0.95f, true); }, 0.0f, 1.0f, false, "" },
        { "min below 0", [this] { bar.setMin (-0.1f, true); }, 0.0f, 1.0f, false, "" },
        { "max above 1", [this] { bar.setMax (1.2f, true); }, 0.0f, 1.0f, false, "" },
        { "min accepted", [this] { bar.setMin (0.3f, true); }, 0.3f, 1.0f, false, "min 0.30" },
        { "max below min + span", [this] { bar.setMax (0.35f, true); }, 0.3f, 1.0f, false, "" },
        { "max accepted, silently", [this] { bar.setMax (0.6f, false); }, 0.3f, 0.6f, false, "" },
        { "range stored unchecked", [this] { bar.setRange (0.5f, 0.4f, true); }, 0.5f, 0.4f, false,
          "range 0.50 0.40" },
        { "range touching 0", [this] { bar.setRange (0.0f, 0.5f, true); }, 0.0f, 0.5f, false,
          "range 0.00 0.50" },
        { "open bounds: 0 refused", [this] { bar.setRange (0.0f, 0.7f, true); }, 0.0f, 0.5f, true, "" },
        { "open bounds: 1 refused", [this] { bar.setRange (0.2f, 1.0f, true); }, 0.0f, 0.5f, true, "" },
        { "open bounds: inside accepted", [this] { bar.setRange (0.01f, 0.5f, true); }, 0.01f, 0.5f, true,
          "range 0.01 0.50" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.calls.clear();
        // Has to be set before the call, because the setter reads the flag when it decides whether
        // to accept the values.
        bar.openBounds = c.openBounds;
        c.set();
        EXPECT_FLOAT_EQ (bar.getMin(), c.min);
        EXPECT_FLOAT_EQ (bar.getMax(), c.max);
        EXPECT_EQ (recorder.calls.joinIntoString (","), c.notified);
    }
}

TEST_F (BarTest, DraggingAnEndOrTheWindowChangesItAndStopsAtTheEdges)
{
    struct Case
    {
        const char* what;
        float min, max;
        bool openBounds;
        std::initializer_list<float> xs;
        float expectedMin, expectedMax;
    };

    // Pixel x is the fraction x / 200; the handles are 20 pixels wide, centred on the ends.
    const Case cases[] = {
        { "min handle", 0.2f, 0.8f, false, { 40.0f, 60.0f }, 0.3f, 0.8f },
        { "max handle", 0.2f, 0.8f, false, { 160.0f, 120.0f }, 0.2f, 0.6f },
        { "min past max - span keeps the last accepted",
          0.2f,
          0.8f,
          false,
          { 40.0f, 100.0f, 190.0f },
          0.5f,
          0.8f },
        { "window scrolled", 0.2f, 0.5f, false, { 70.0f, 90.0f }, 0.3f, 0.6f },
        { "window to the left edge: the default there, the end where it was",
          0.2f,
          0.5f,
          false,
          { 70.0f, 50.0f, 20.0f },
          0.0f,
          0.4f },
        { "window to the right edge", 0.5f, 0.8f, false, { 130.0f, 150.0f, 200.0f }, 0.6f, 1.0f },
        { "open bounds: short of the edge", 0.2f, 0.5f, true, { 70.0f, 50.0f, 20.0f }, 0.1f, 0.4f },
        { "outside every zone", 0.2f, 0.5f, false, { 150.0f, 10.0f }, 0.2f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The start range is set with open bounds off and without notifying. The case's own flag
        // then governs the drag alone.
        bar.openBounds = false;
        bar.setRange (c.min, c.max, false);
        bar.openBounds = c.openBounds;
        drag (c.xs);
        EXPECT_NEAR (bar.getMin(), c.expectedMin, 1e-4);
        EXPECT_NEAR (bar.getMax(), c.expectedMax, 1e-4);
        // The release has to forget the zone that was grabbed, or the next press would start with
        // an old one.
        EXPECT_EQ (bar.getDragZone(), QVScrollAndRangeBar::noZone);
    }
}

// The second pair equals the defaults, so nothing changes, and the notification is expected all
// the same. The click at x 5 lies outside the window and its handles, so the place of a
// double-click does not matter.
TEST_F (BarTest, ADoubleClickRestoresTheDefaultsAndAlwaysNotifies)
{
    bar.setDefaultMin (0.25f);
    bar.setDefaultMax (0.75f);

    for (const auto& [min, max] : { std::pair{ 0.1f, 0.3f }, std::pair{ 0.25f, 0.75f } })
    {
        bar.setRange (min, max, false);
        recorder.calls.clear();
        bar.mouseDoubleClick (mouseEvent (bar, { 5.0f, 10.0f }));
        EXPECT_EQ (bar.getMin(), 0.25f);
        EXPECT_EQ (bar.getMax(), 0.75f);
        EXPECT_EQ (recorder.calls, juce::StringArray ("range 0.25 0.75"));
    }
}

// Hit tests take the bar's vertical centre: a bar as thin as the zoom bar of a small editor is grabbed.
TEST_F (BarTest, ABarTenPixelsHighOrLessIsGrabbed)
{
    for (const auto height : { 10, 6 })
    {
        SCOPED_TRACE (height);
        bar.setBounds (0, 0, 200, height);
        bar.setRange (0.2f, 0.5f, false);
        // Row 0 and the bottom row still hit the handles at pixels 40 and 100, so the height
        // within the bar plays no part in finding the zone.
        EXPECT_EQ (bar.getZoneAt ({ 40, 0 }), QVScrollAndRangeBar::minZone);
        EXPECT_EQ (bar.getZoneAt ({ 100, height - 1 }), QVScrollAndRangeBar::maxZone);
        EXPECT_EQ (bar.getZoneAt ({ 70, 2 }), QVScrollAndRangeBar::windowZone);

        const juce::Point<float> down (70.0f, (float)height / 2.0f);
        bar.mouseDown (mouseEvent (bar, down));
        bar.mouseDrag (mouseEvent (bar, { 90.0f, down.y }, leftButton, down));
        bar.mouseUp (mouseEvent (bar, { 90.0f, down.y }, noButton, down));
        EXPECT_NEAR (bar.getMin(), 0.3f, 1e-4);
        EXPECT_NEAR (bar.getMax(), 0.6f, 1e-4);
    }
}

TEST_F (BarTest, PaintShowsTheWindowOnTheTrack)
{
    // The window from 0.25 to 0.75 covers pixels 50 to 150, so x 100 is inside it and x 20 and 180
    // show the bare track.
    bar.setBounds (0, 0, 200, 40); // a track of 3.76 pixels, two rows of them covered whole
    bar.setRange (0.25f, 0.75f, false);
    const auto image = paintToImage (bar);
    // Centred in 40 pixels, the track runs from 18.12 to 21.88, so rows 19 and 20 are filled
    // without blending and an exact colour can be expected.
    const auto y = 19;
    EXPECT_TRUE (pixelIs (image, 100, y, juce::Colour (147, 150, 170)));
    EXPECT_TRUE (pixelIs (image, 20, y, juce::Colour (38, 39, 47)));
    EXPECT_TRUE (pixelIs (image, 180, y, juce::Colour (38, 39, 47)));
    EXPECT_EQ (image.getPixelAt (100, 2).getAlpha(), 0) << "only the thin track is drawn";
}
