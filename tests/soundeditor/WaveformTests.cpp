// The waveform view: where it draws the sample and its handles, what presses on the handles do, and
// when its timer repaints. Off-screen, the view is told to paint while hidden; WaveformOnScreenTests
// checks it in a real window.

#include <cmath>
#include <optional>

#include "SoundEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
using Geometry = QVThumbnailComponent::Geometry;
const auto wave = QVThumbnailComponent::waveColour;

// Loud (0.9) over [from, to) of one second, silent elsewhere.
juce::File burst (const juce::String& name, double from, double to)
{
    return writeWav (makeTempDir().getChildFile (name), 1, 48000, 48000.0,
                     [from, to] (int, int i)
                     {
                         const auto t = i / 48000.0;
                         return t >= from && t < to
                                    ? 0.9f *
                                          (float)std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * t)
                                    : 0.0f;
                     });
}

struct Waveform : SoundEditorTest
{
    Waveform() { view().setPaintsWhileHidden (true); }

    QVThumbnailComponent& view() { return editor->getWaveform(); }
    juce::Image paint() { return paintToImage (view()); }
    Geometry geometry (QVSamplerSound& s)
    {
        return Geometry::compute (view().getWidth(), view().getHeight(), s.getZoomLeft(), s.getZoomRight());
    }

    // Whether the band has waveform pixels in the columns [from, to), on a row 40 % of the way from the
    // centre to the top.
    bool drawsWave (const juce::Image& image, QVSamplerSound& s, int from, int to)
    {
        const auto g = geometry (s);
        const auto y = g.y0 + (int)(g.hF * 0.3f);
        return containsColour (image, wave, { from, y, to - from, 1 }, 3);
    }

    QVSamplerSound* loadedSound (const juce::File& file)
    {
        auto* s = addSelectedSound ({ file });
        EXPECT_TRUE (summaryLoaded (*s));
        return s;
    }

    void drag (juce::Point<float> from, float dx)
    {
        view().mouseDown (mouseEvent (view(), from));
        view().mouseDrag (mouseEvent (view(), from.translated (dx / 2.0f, 0.0f), leftButton, from));
        view().mouseDrag (mouseEvent (view(), from.translated (dx, 0.0f), leftButton, from));
        view().mouseUp (mouseEvent (view(), from.translated (dx, 0.0f), noButton, from));
    }

    void doubleClick (juce::Point<float> at)
    {
        view().mouseDown (mouseEvent (view(), at));
        view().mouseUp (mouseEvent (view(), at, noButton));
        view().mouseDown (mouseEvent (view(), at, leftButton, at, 2));
        view().mouseUp (mouseEvent (view(), at, noButton, at, 2));
        view().mouseDoubleClick (mouseEvent (view(), at, leftButton, at, 2));
    }
};
} // namespace

TEST (WaveformGeometry, TheBandShowsTheZoomWindowAndAWindowItCannotShowShowsEverything)
{
    struct Case
    {
        float left, right;
        int x0, wF;
    };

    // 977 x 227 (the view in a 1000 x 400 editor): the band starts at 34 and is 909 wide.
    for (const auto& c :
         { Case{ 0.0f, 1.0f, 34, 909 }, Case{ 0.25f, 0.75f, 34 - 454, 1818 },
           Case{ 0.5f, 1.0f, 34 - 909, 1818 }, Case{ 0.0f, 0.1f, 34, 9090 }, Case{ 0.5f, 0.505f, 34, 909 },
           Case{ 0.6f, 0.4f, 34, 909 }, Case{ -0.5f, 1.5f, 34, 909 }, Case{ NAN, 1.0f, 34, 909 } })
    {
        SCOPED_TRACE (juce::String (c.left) + " " + juce::String (c.right));
        const auto g = Geometry::compute (977, 227, c.left, c.right);
        EXPECT_EQ (g.gx, 34);
        EXPECT_EQ (g.bandWidth, 909);
        EXPECT_EQ (g.x0, c.x0);
        EXPECT_EQ (g.wF, c.wF);
        EXPECT_EQ (g.y0, 40);
        EXPECT_EQ (g.hF, 147);

        // The window's ends fall on the band's edges.
        EXPECT_NEAR (g.x0 + g.wF * g.zoomLeft, g.gx, 1.0);
        EXPECT_NEAR (g.x0 + g.wF * g.zoomRight, g.gx + g.bandWidth, 1.0);
    }
}

TEST_F (Waveform, TheZoomedBandShowsTheWindowOfTheBarAndItsHandlesAtItsEdges)
{
    // Sound only in the second quarter: at zoom 0.25 to 0.75 it fills the left half of the band.
    auto* s = loadedSound (burst ("quarter.wav", 0.25, 0.5));
    ops().setStartSoundPosition (0.25f);
    ops().setEndSoundPosition (0.75f);
    ops().setZoomLeft (0.25f);
    ops().setZoomRight (0.75f);
    EXPECT_EQ (editor->getZoomBar().getMin(), 0.25f);

    const auto image = paint();
    EXPECT_TRUE (drawsWave (image, *s, 60, 470));
    EXPECT_FALSE (drawsWave (image, *s, 500, 900));

    // The start flag points right from the band's left edge, the end flag left from its right edge.
    EXPECT_TRUE (pixelIs (image, 36, 29, wave));
    EXPECT_TRUE (pixelIs (image, 938, 29, wave));
    EXPECT_EQ (view().getZoneAt ({ 34, 35 }), QVThumbnailComponent::startFlag);
    EXPECT_EQ (view().getZoneAt ({ 940, 35 }), QVThumbnailComponent::endFlag);
    EXPECT_EQ (view().getZoneAt ({ 480, 150 }), QVThumbnailComponent::loopBody);

    // Nothing is drawn outside the band.
    EXPECT_TRUE (pixelIs (image, 20, 29, QVThumbnailComponent::backgroundColour));
    EXPECT_TRUE (pixelIs (image, 960, 29, QVThumbnailComponent::backgroundColour));
}

TEST_F (Waveform, AReversedSoundMirrorsItsWaveformButNotItsHandles)
{
    auto* s = loadedSound (burst ("first-half.wav", 0.0, 0.5));
    ops().setStartSoundPosition (0.2f);

    const auto forward = paint();
    EXPECT_TRUE (drawsWave (forward, *s, 60, 470));
    EXPECT_FALSE (drawsWave (forward, *s, 500, 900));

    ops().setReverse (true);
    const auto reversed = paint();
    EXPECT_FALSE (drawsWave (reversed, *s, 60, 470));
    EXPECT_TRUE (drawsWave (reversed, *s, 500, 900));

    // The start flag stays at 20 %.
    const auto x = 34 + (int)(909 * 0.2f) + 3;
    EXPECT_TRUE (pixelIs (forward, x, 29, wave));
    EXPECT_TRUE (pixelIs (reversed, x, 29, wave));
}

TEST_F (Waveform, EachZoneDragsItsPositionsWithOneUndoStep)
{
    auto* s = loadedSound (oneSecondSine());
    ops().setStartSoundPosition (0.1f);
    ops().setEndSoundPosition (0.9f);
    ops().setStartLoopPosition (0.3f);
    ops().setEndLoopPosition (0.7f);

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        float dx;
        float start, end, loopStart, loopEnd;
    };

    // 909 pixels for the sample from x 34: 45.45 pixels are 0.05.
    const Case cases[] = {
        { "start flag", { 125.0f, 35.0f }, 45.45f, 0.15f, 0.9f, 0.3f, 0.7f },
        { "end flag", { 852.0f, 35.0f }, -45.45f, 0.15f, 0.85f, 0.3f, 0.7f },
        { "loop start", { 306.0f, 110.0f }, 45.45f, 0.15f, 0.85f, 0.35f, 0.7f },
        { "loop end", { 670.0f, 110.0f }, -45.45f, 0.15f, 0.85f, 0.35f, 0.65f },
        { "loop body", { 480.0f, 110.0f }, 45.45f, 0.15f, 0.85f, 0.4f, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        paint();
        const auto before = undoSteps();
        drag (c.at, c.dx);
        EXPECT_EQ (undoSteps(), before + 1);
        EXPECT_NEAR (s->getStartSoundPosition(), c.start, 0.002);
        EXPECT_NEAR (s->getEndSoundPosition(), c.end, 0.002);
        EXPECT_NEAR (s->getStartLoopPosition(), c.loopStart, 0.002);
        EXPECT_NEAR (s->getEndLoopPosition(), c.loopEnd, 0.002);
    }

    // A press where nothing is records nothing.
    paint();
    const auto before = undoSteps();
    drag ({ 500.0f, 215.0f }, 40.0f);
    EXPECT_EQ (undoSteps(), before);
}

TEST_F (Waveform, ADoubleClickResetsWhatItHits)
{
    auto* s = loadedSound (oneSecondSine());

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        float start, end, loopStart, loopEnd;
        size_t steps;
    };

    // Each press of the double-click that hits a zone records a step.
    const Case cases[] = {
        { "loop body: the loop becomes the play range", { 480.0f, 110.0f }, 0.1f, 0.9f, 0.1f, 0.9f, 2 },
        { "start flag: start at 0", { 125.0f, 35.0f }, 0.0f, 0.9f, 0.1f, 0.9f, 2 },
        { "end flag: end at 1", { 852.0f, 35.0f }, 0.0f, 1.0f, 0.1f, 0.9f, 2 },
        { "outside every zone: nothing", { 500.0f, 215.0f }, 0.0f, 1.0f, 0.1f, 0.9f, 0 },
    };

    ops().setStartSoundPosition (0.1f);
    ops().setEndSoundPosition (0.9f);
    ops().setStartLoopPosition (0.3f);
    ops().setEndLoopPosition (0.7f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        paint();
        const auto before = undoSteps();
        doubleClick (c.at);
        EXPECT_NEAR (s->getStartSoundPosition(), c.start, 1e-4);
        EXPECT_NEAR (s->getEndSoundPosition(), c.end, 1e-4);
        EXPECT_NEAR (s->getStartLoopPosition(), c.loopStart, 1e-4);
        EXPECT_NEAR (s->getEndLoopPosition(), c.loopEnd, 1e-4);
        EXPECT_EQ (undoSteps(), before + c.steps);
    }

    // Synced to beats, the loop still becomes the play range.
    ops().setStartSoundPosition (0.0f);
    ops().setEndSoundPosition (1.0f);
    ops().setLoopPositionSync (true);
    ASSERT_TRUE (s->isLoopPositionSync());
    ops().setEndLoopPositionRel (0.5f);
    paint();
    doubleClick ({ 250.0f, 110.0f });
    EXPECT_NEAR (s->getStartLoopPosition(), 0.0f, 1e-4);
    EXPECT_NEAR (s->getEndLoopPosition(), 1.0f, 1e-4);
}

TEST_F (Waveform, PressesActOnlyOnHandlesTheLastPaintDrew)
{
    auto* s = loadedSound (oneSecondSine());
    auto* other = addSound ({ oneSecondSine() }, 64);
    const juce::Point<float> startFlag (40.0f, 35.0f);

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
    };

    // Each arrangement follows a paint that drew the single sound's handles.
    const Case cases[] = {
        { "a second sound selected since", [&] { ops().addToSelection (other); } },
        { "both selected and painted",
          [&]
          {
              ops().addToSelection (other);
              paint();
          } },
        { "nothing selected", [&] { ops().clearSelection(); } },
        { "another sound selected", [&] { ops().selectOnly (other); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ops().selectOnly (s);
        ops().setStartSoundPosition (0.0f);
        other->setStartSoundPosition (0.0f);
        paint();
        ASSERT_EQ (view().getZoneAt (startFlag.toInt()), QVThumbnailComponent::startFlag);

        c.arrange();
        const auto before = undoSteps();
        drag (startFlag, 90.0f);
        doubleClick (startFlag);
        EXPECT_EQ (undoSteps(), before);
        EXPECT_EQ (s->getStartSoundPosition(), 0.0f);
        EXPECT_EQ (other->getStartSoundPosition(), 0.0f);
    }

    ops().selectOnly (s);
    ops().addToSelection (other);
    EXPECT_EQ (drawnText (view()), "MULTIPLESOUNDSARESELECTED");
}

TEST_F (Waveform, WhileTheSummaryLoadsItShowsProgressAndNoHandles)
{
    // The summary's loader waits until the test lets it run.
    auto& loader = layer().getThumbnailCache().getTimeSliceThread();
    loader.stopThread (2000);
    auto* s = addSelectedSound ({ oneSecondSine() });
    ASSERT_FALSE (s->getThumbnail()->isFullyLoaded());

    EXPECT_EQ (drawnText (view()), "LOADING...");
    EXPECT_EQ (view().getZoneAt ({ 40, 35 }), QVThumbnailComponent::noZone);
    drag ({ 40.0f, 35.0f }, 90.0f);
    EXPECT_EQ (undoSteps(), 0u);

    // Every tick repaints while it loads; once loaded, one more, then none.
    RepaintCounter repaints (view());
    view().refresh();
    paint();
    repaints.reset();
    for (int i = 0; i < 3; ++i)
        view().tick();
    EXPECT_EQ (repaints.count(), 3);

    loader.startThread();
    ASSERT_TRUE (summaryLoaded (*s));
    repaints.reset();
    view().tick();
    paint();
    for (int i = 0; i < 10; ++i)
        view().tick();
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_FALSE (view().isRefreshPending());
    EXPECT_EQ (view().getZoneAt ({ 40, 35 }), QVThumbnailComponent::startFlag);
}

TEST_F (Waveform, AnIdleViewRepaintsNothingAndASummaryWithoutChannelsEndsTheWait)
{
    auto* s = loadedSound (oneSecondSine());
    RepaintCounter repaints (view());

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
    };

    // A summary that has nothing to show (its sample could not be read) is not waited for, nor is
    // anything when nothing is selected.
    const Case cases[] = {
        { "a loaded summary", [] {} },
        { "a summary without channels", [s] { s->getThumbnail()->clear(); } },
        { "nothing selected", [this] { ops().clearSelection(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        view().refresh();
        paint();
        repaints.reset();
        for (int i = 0; i < 66; ++i) // two seconds of ticks
            view().tick();
        EXPECT_EQ (repaints.count(), 0);
        EXPECT_FALSE (view().isRefreshPending());
    }
}

TEST_F (Waveform, APlayingVoiceRepaintsTheBandOncePerTickAndIsErasedWhenItStops)
{
    loadedSound (oneSecondSine());
    processor.prepareToPlay (48000.0, 512);
    RepaintCounter repaints (view());

    const auto render = [this] (std::optional<juce::MidiMessage> message)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        if (message.has_value())
            midi.addEvent (*message, 0);
        processor.processBlock (buffer, midi);
    };

    render (juce::MidiMessage::noteOn (1, 60, 0.8f));
    for (int i = 0; i < 10; ++i)
    {
        render (std::nullopt);
        view().tick();
    }

    EXPECT_EQ (repaints.count(), 10);
    for (const auto& area : repaints.areas)
        EXPECT_EQ (area, view().getWaveformBand().getIntersection (view().getLocalBounds()));

    const auto band = paint();
    // Before its first cross-faded wrap the voice's one stream of frames shows as the white head.
    std::vector<QVLayerRenderer::ActiveNote> notes;
    layer().getRenderer().copyActiveNotes (notes);
    ASSERT_EQ (notes.size(), 1u);
    const auto x = 34 + (int)(notes[0].crossfadePosition * 909.0f);
    EXPECT_GT (x, 100);
    EXPECT_TRUE (pixelIs (band, x, 60, juce::Colours::white, 4)) << "the read head is drawn";

    // The sound ends: one repaint to erase its head, then none.
    render (juce::MidiMessage::noteOff (1, 60));
    for (int i = 0; i < 200; ++i)
        render (std::nullopt);
    repaints.reset();
    for (int i = 0; i < 10; ++i)
        view().tick();
    EXPECT_EQ (repaints.count(), 1);
    processor.releaseResources();
}
