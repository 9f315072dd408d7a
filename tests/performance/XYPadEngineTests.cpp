#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "PerformanceFixtures.h"
#include "performance/QVXYPadEngine.h"
#include "support/TestSupport.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

struct Recorder : QVXYPadEngine::Listener
{
    void positionChanged (float, float) override { calls.add ("position"); }
    void activeChanged (bool) override { calls.add ("active"); }
    void movementActiveChanged (bool) override { calls.add ("movementActive"); }
    void movementSyncActiveChanged (bool) override { calls.add ("movementSyncActive"); }
    void movementShapeChanged (QVMovementShapes s) override { calls.add ("shape " + juce::String ((int)s)); }
    void movementFrequencyChanged (float) override { calls.add ("frequency"); }
    void movementLoopLengthRateChanged (QVLoopLength) override { calls.add ("loopLength"); }
    void movementShapeAmplitudChanged (float) override { calls.add ("amplitude"); }
    void layersEnabledChanged() override { calls.add ("layers"); }

    juce::StringArray calls;
};

class XYPadTest : public ::testing::Test
{
protected:
    XYPadTest()
    {
        tessellon::test::preparePlayhead (playhead);
        pad.prepare (48000.0, 512);
        pad.listeners.add (&recorder);
    }

    ~XYPadTest() override { pad.listeners.remove (&recorder); }

    float x() const { return pad.getDistance() * std::cos (pad.getAngle()); }
    float y() const { return pad.getDistance() * std::sin (pad.getAngle()); }

    void startMovement (QVMovementShapes shape)
    {
        pad.setActive (true);
        pad.setMovementShapeSelected (shape);
        pad.setMovementActive (true);
    }

    QVPlayhead playhead;
    QVXYPadEngine pad{ playhead, false };
    Recorder recorder;
};

TEST_F (XYPadTest, GainsBlendTheLayersWithEqualPower)
{
    struct Case
    {
        std::vector<int> disabled;
        float angle, distance;
        std::array<float, 4> gains;
    };
    const Case cases[] = {
        { {}, 0.0f, 0.0f, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { {}, 3.0f * pi / 4.0f, 1.0f, { 1.0f, 0.0f, 0.0f, 0.0f } },
        { { 3 }, 0.0f, 0.0f, { 0.57735f, 0.57735f, 0.57735f, 0.5f } }, // layer 3 keeps its last gain
        { { 3 }, 2.617994f, 1.0f, { 1.0f, 0.0f, 0.0f, 0.5f } },
        { { 0 }, -pi / 2.0f, 1.0f, { 0.5f, 0.0f, 0.0f, 1.0f } }, // blending 1, 2, 3: the top is the third
        // Each layer keeps the gain it had when it left the blend.
        { { 2, 3 }, 0.0f, 0.0f, { 0.70710677f, 0.70710677f, 0.5f, 0.57735f } },
        { { 2, 3 }, pi, 0.70710677f, { 1.0f, 0.0f, 0.5f, 0.57735f } },
        { { 0, 2 }, 0.0f, 0.70710677f, { 0.5f, 0.0f, 0.57735f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        QVXYPadEngine engine (playhead, false);
        engine.setActive (true);
        engine.setPosition (0.0f, 0.0f);
        for (int layer : c.disabled)
            engine.setLayerEnabled (layer, false);

        engine.setPosition (c.angle, c.distance);

        float power = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            // A corner leaves the others a rounding error, which the square root enlarges.
            EXPECT_NEAR (engine.getLayerGain (i), c.gains[(size_t)i], 5.0e-4f)
                << "layer " << i << ", " << c.disabled.size() << " disabled, angle " << c.angle;
            if (engine.isLayerEnabled (i))
                power += engine.getLayerGain (i) * engine.getLayerGain (i);
        }
        EXPECT_NEAR (power, 1.0f, 1.0e-4f) << "equal power";
    }

    // Switched off, the pad keeps its gains; switching it on computes them at once.
    QVXYPadEngine off (playhead, false);
    off.setPosition (3.0f * pi / 4.0f, 1.0f);
    EXPECT_EQ (off.getLayerGain (1), 1.0f);
    off.setActive (true);
    EXPECT_NEAR (off.getLayerGain (1), 0.0f, 2.0e-4f);
}

TEST_F (XYPadTest, AtLeastTwoLayersBlendAndThePuckIsFittedIntoTheNewShape)
{
    // Four to three: a puck outside the new triangle goes to its nearest edge.
    pad.setPosition (-pi / 4.0f, 1.0f); // the square's upper-right corner on the pad
    pad.setLayerEnabled (0, false);
    const float cx = x(), cy = y();
    // On the triangle's right edge, from 30 to -90 degrees.
    EXPECT_NEAR ((0.8660254f - 0.0f) * (cy - (-1.0f)) - (0.5f - (-1.0f)) * (cx - 0.0f), 0.0f, 1.0e-5f);

    // Three to two resets the shape to circle, announced even though it already was, and puts the
    // puck on the segment.
    pad.setPosition (pi / 2.0f, 0.3f);
    recorder.calls.clear();
    pad.setLayerEnabled (1, false);
    EXPECT_EQ (recorder.calls[0], "shape 0");
    EXPECT_TRUE (recorder.calls.contains ("layers"));
    EXPECT_NEAR (y(), 0.0f, 1.0e-6f);
    EXPECT_EQ (pad.getNumBlendingLayers(), 2);

    // With two left, disabling one is refused and says nothing.
    recorder.calls.clear();
    pad.setLayerEnabled (2, false);
    EXPECT_TRUE (pad.isLayerEnabled (2));
    EXPECT_TRUE (recorder.calls.isEmpty());

    pad.setPosition (0.0f, 3.0f);
    pad.setLayerEnabled (0, true); // back to three: a point far outside lands on the outline
    EXPECT_NEAR (x(), 0.8660254f, 1.0e-5f);
    EXPECT_NEAR (y(), 0.5f, 1.0e-5f);

    // Enabling the fourth while on the triangle's corner at 150 degrees: onto the square's left edge.
    pad.setPosition (2.617994f, 1.0f);
    pad.setLayerEnabled (1, true);
    EXPECT_NEAR (x(), -0.70710677f, 1.0e-5f);
    EXPECT_NEAR (y(), 0.5f, 1.0e-5f);
}

TEST_F (XYPadTest, AFreeTourAt1HzLasts192326Samples)
{
    startMovement (QVMovementShapes::circle);
    recorder.calls.clear();

    // At phase 0 the circle's angle is exactly 2 pi; it comes back only when a tour starts again.
    std::vector<int> tourStarts;
    for (int sample = 0; sample < 2 * 192326 + 10; ++sample)
    {
        pad.process (1);
        if (pad.getAngle() == 6.2831855f)
            tourStarts.push_back (sample);
    }

    ASSERT_EQ (tourStarts.size(), 3u);
    EXPECT_EQ (tourStarts[0], 0);
    EXPECT_EQ (tourStarts[1] - tourStarts[0], 192326);
    EXPECT_EQ (tourStarts[2] - tourStarts[1], 192326);
    EXPECT_NEAR (pad.getDistance(), 0.5f * 0.70710677f, 1.0e-7f);
    EXPECT_TRUE (recorder.calls.isEmpty()) << "the moving puck is not reported";
}

TEST_F (XYPadTest, ASyncedTourFollowsTheHostsPlaceInTheLoop)
{
    startMovement (QVMovementShapes::circle);
    pad.setMovementSyncActive (true); // one whole note per tour: 96000 samples

    const std::pair<std::int64_t, float> places[] = {
        { 0, 2.0f * pi }, { 24000, 1.5f * pi }, { 48000, pi }, { 96000 + 72000, 0.5f * pi }
    };
    for (const auto& [position, expectedAngle] : places)
    {
        playhead.position = position;
        pad.process (32);
        EXPECT_NEAR (pad.getAngle(), expectedAngle, 1.0e-5f) << position;
    }

    // Gliding between random points stands still while the host is stopped.
    pad.setMovementShapeSelected (QVMovementShapes::randomMove);
    pad.process (64);
    const float stoppedX = x(), stoppedY = y();
    pad.process (20000);
    EXPECT_EQ (x(), stoppedX);
    EXPECT_EQ (y(), stoppedY);

    playhead.playing = true;
    pad.process (20000);
    EXPECT_TRUE (x() != stoppedX || y() != stoppedY);

    // The standalone program has no host timeline: sync cannot be switched on, nor loaded.
    QVXYPadEngine standalone (playhead, true);
    standalone.setMovementSyncActive (true);
    EXPECT_FALSE (standalone.isMovementSyncActive());
    juce::XmlElement element ("XYPAD");
    element.setAttribute ("movementSyncActive", 1);
    standalone.loadState (&element, QVDocumentMode::hostState);
    EXPECT_FALSE (standalone.isMovementSyncActive());
}

TEST_F (XYPadTest, EveryShapeKeepsThePuckInsideTheLayerShape)
{
    pad.setMovementShapeAmplitud (1.0f);
    pad.setMovementFrequency (7.0f);

    for (int layers : { 4, 3, 2 })
    {
        if (layers == 3)
            pad.setLayerEnabled (3, false);
        if (layers == 2)
            pad.setLayerEnabled (2, false);

        for (int shape = 0; shape < 8; ++shape)
        {
            startMovement ((QVMovementShapes)shape);
            pad.setPosition (0.0f, 0.0f);

            for (int block = 0; block < 400; ++block)
            {
                pad.process (128);

                const float px = x(), py = y();
                ASSERT_TRUE (std::isfinite (px) && std::isfinite (py));
                if (layers == 4)
                {
                    EXPECT_TRUE (std::abs (px) <= 0.7072f && std::abs (py) <= 0.7072f) << shape;
                }
                else if (layers == 2)
                {
                    EXPECT_TRUE (std::abs (px) <= 0.7072f && std::abs (py) < 1.0e-3f) << shape;
                }

                float power = 0.0f;
                for (int i = 0; i < layers; ++i)
                    power += pad.getLayerGain (i) * pad.getLayerGain (i);
                EXPECT_NEAR (power, 1.0f, 1.0e-3f) << "shape " << shape << ", " << layers << " layers";
            }
        }
    }

    // With two layers the triangles and the figures of eight do not move.
    for (auto shape : { QVMovementShapes::triangle, QVMovementShapes::invertedTriangle,
                        QVMovementShapes::infinite, QVMovementShapes::eight })
    {
        startMovement (shape);
        pad.setPosition (0.3f, 0.2f);
        pad.process (5000);
        EXPECT_EQ (pad.getAngle(), 0.3f);
        EXPECT_EQ (pad.getDistance(), 0.2f);
    }
}

TEST_F (XYPadTest, AHeldPuckStopsTheMovementWhichGoesOnFromTheSamePhase)
{
    startMovement (QVMovementShapes::circle);
    pad.process (1000);
    const float angleBefore = pad.getAngle();

    pad.setPuckReleased (false);
    pad.process (1000);
    EXPECT_EQ (pad.getAngle(), angleBefore);

    recorder.calls.clear();
    pad.setPosition (1.0f, 0.1f); // the user drags: reported
    EXPECT_TRUE (recorder.calls.contains ("position"));

    pad.setPuckReleased (true);
    pad.process (1);
    EXPECT_NEAR (pad.getAngle(), angleBefore - 2.0f * pi * 0.25f / 48000.0f, 1.0e-5f);
}

TEST_F (XYPadTest, SettersNotifyChangesAndTheShapeAlways)
{
    pad.setMovementShapeSelected (QVMovementShapes::circle);
    pad.setMovementFrequency (1.0f);
    pad.setMovementLoopLengthRate (4);
    pad.setMovementShapeAmplitud (0.5f);
    pad.setActive (false);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "shape 0" }));

    pad.setMovementFrequency (std::numeric_limits<float>::quiet_NaN());
    pad.setMovementLoopLengthRate (200); // only nine loop lengths exist
    EXPECT_EQ (pad.getMovementLoopLength(), 8);

    // A rate that is not a number stops the free movement instead of making the gains NaN.
    startMovement (QVMovementShapes::square);
    pad.setPosition (0.0f, 0.0f);
    pad.process (512);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (pad.getLayerGain (i)));
}

TEST_F (XYPadTest, SavedPadsComeBackAsTheyWere)
{
    pad.setActive (true);
    pad.setMovementActive (true);
    pad.setMovementSyncActive (true);
    pad.setMovementFrequency (2.5f);
    pad.setMovementLoopLengthRate (6);
    pad.setMovementShapeAmplitud (0.75f);
    pad.setLayerEnabled (0, false);
    pad.setLayerEnabled (2, false);
    pad.setMovementShapeSelected (QVMovementShapes::square); // a two-layer pad with a square
    pad.setPosition (pi, 0.4f);

    juce::XmlElement element ("XYPAD");
    pad.saveState (&element, QVDocumentMode::hostState);
    const char* names[] = { "active",
                            "movementActive",
                            "movementSyncActive",
                            "movementShape",
                            "movementFrequency",
                            "movementLoopLength",
                            "shapeAmplitud",
                            "angle",
                            "distance",
                            "layerEnabled0",
                            "layerEnabled1",
                            "layerEnabled2",
                            "layerEnabled3" };
    ASSERT_EQ (element.getNumAttributes(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (element.getAttributeName (i), names[i]);

    QVXYPadEngine loaded (playhead, false);
    loaded.loadState (juce::XmlDocument::parse (element.toString()).get(), QVDocumentMode::undo);

    EXPECT_TRUE (loaded.isActive() && loaded.isMovementActive() && loaded.isMovementSyncActive());
    EXPECT_EQ (loaded.getMovementShape(), QVMovementShapes::square) << "not reset by the three-to-two step";
    EXPECT_EQ (loaded.getMovementFrequency(), 2.5f);
    EXPECT_EQ (loaded.getMovementLoopLength(), 6);
    EXPECT_EQ (loaded.getShapeAmplitud(), 0.75f);
    EXPECT_EQ (loaded.getAngle(), pi);
    EXPECT_EQ (loaded.getDistance(), 0.4f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (loaded.isLayerEnabled (i), i == 1 || i == 3) << i;

    // Missing attributes take the defaults; a loop length past the table is held at its end.
    QVXYPadEngine defaults (playhead, false);
    defaults.loadState (juce::XmlDocument::parse (R"(<XYPAD movementLoopLength="77"/>)").get(),
                        QVDocumentMode::hostState);
    EXPECT_EQ (defaults.getMovementFrequency(), 1.0f);
    EXPECT_EQ (defaults.getShapeAmplitud(), 0.5f);
    EXPECT_EQ (defaults.getMovementLoopLength(), 8);
    EXPECT_EQ (defaults.getNumBlendingLayers(), 4);

    // The flags load in index order against the set as it stands: 0, 0, 1, 1 over exactly 0 and 1
    // leaves all four (the two disables are refused).
    QVXYPadEngine twoLayers (playhead, false);
    twoLayers.setLayerEnabled (2, false);
    twoLayers.setLayerEnabled (3, false);
    twoLayers.loadState (
        juce::XmlDocument::parse (
            R"(<XYPAD layerEnabled0="0" layerEnabled1="0" layerEnabled2="1" layerEnabled3="1"/>)")
            .get(),
        QVDocumentMode::hostState);
    EXPECT_EQ (twoLayers.getNumBlendingLayers(), 4);

    loaded.loadState (nullptr, QVDocumentMode::hostState);
    EXPECT_EQ (loaded.getMovementShape(), QVMovementShapes::square);
}

TEST_F (XYPadTest, TheAudioThreadNeverWaitsForAnEditInProgress)
{
    // A listener runs with the pad locked (the view repainting, say); the audio thread must still get
    // through its sub-block.
    struct BlockingListener : QVXYPadEngine::Listener
    {
        explicit BlockingListener (QVXYPadEngine& p) : pad (p) {}

        void movementShapeAmplitudChanged (float) override
        {
            auto done = std::make_shared<std::atomic<bool>> (false);
            std::thread audio (
                [done, &engine = pad]
                {
                    for (int i = 0; i < 100; ++i)
                        engine.process (128);
                    *done = true;
                });

            const auto start = juce::Time::getMillisecondCounter();
            while (!*done && juce::Time::getMillisecondCounter() - start < 3000)
                juce::Thread::sleep (1);

            processedWhileLocked = done->load();
            if (!processedWhileLocked)
                audio.detach(); // it waits for the lock; let it finish after we return
            else
                audio.join();
        }

        QVXYPadEngine& pad;
        bool processedWhileLocked = false;
    };

    startMovement (QVMovementShapes::eight);
    BlockingListener listener (pad);
    pad.listeners.add (&listener);
    pad.setMovementShapeAmplitud (0.9f);
    pad.listeners.remove (&listener);

    EXPECT_TRUE (listener.processedWhileLocked);
}
} // namespace
