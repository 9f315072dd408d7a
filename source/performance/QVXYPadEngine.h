#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "core/QVDocumentMode.h"
#include "core/QVValueDescription.h"
#include "kiln/ListenerList.h"
#include "performance/QVLoopLength.h"
#include "performance/QVMovementShapes.h"

class QVPlayhead;

// The XY pad of a state: a puck inside a square, triangle or line whose corners are the blending layers
// gives each of them an equal-power gain. The puck moves when the user drags it or, with movement on,
// along one of eight shapes at a free rate or locked to the host's timeline.
//
// Threads: the message thread edits and is the only one that takes the lock. The audio thread moves
// the puck in process and never waits: the settings, the puck and the gains are relaxed atomics, so
// the renderer reads the gains as they stand and an edit is seen from the next sample that reads it.
class QVXYPadEngine
{
public:
    // Every callback arrives on the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void positionChanged (float /*angle*/, float /*distance*/) {}
        virtual void activeChanged (bool) {}
        virtual void movementActiveChanged (bool) {}
        virtual void movementSyncActiveChanged (bool) {}
        virtual void movementShapeChanged (QVMovementShapes) {}
        virtual void movementFrequencyChanged (float) {}
        virtual void movementLoopLengthRateChanged (QVLoopLength) {}
        virtual void movementShapeAmplitudChanged (float) {}
        virtual void layersEnabledChanged() {}
    };

    static constexpr int numLayers = 4;

    // The movement's numeric settings, described once: the engine starts from the defaults and the pad
    // page's controls read them. The setters keep nothing inside these ranges; the controls do, and
    // neither has a double-click value.
    struct Values
    {
        static constexpr QVValueDescription movementFrequency{
            "movement_frequency", 0.1, 80.0, 1.0, { .step = 0.1, .unit = QVValueUnit::hertz, .resets = false }
        };
        // The size of the movement shape against the layer shape.
        static constexpr QVValueDescription shapeAmplitud{
            "shape_amplitud", 0.0, 1.0, 0.5, { .resets = false }
        };
    };

    // In the standalone program there is no host timeline: movement always runs free.
    explicit QVXYPadEngine (const QVPlayhead& playhead,
                            bool standalone = juce::JUCEApplicationBase::isStandaloneApp());
    ~QVXYPadEngine();

    // Under the state's preparation, never while process runs.
    void prepare (double sampleRate, int maximumBlockSize = 0);

    // Audio thread, once per sub-block before the layers render: moves the puck sample by sample and
    // leaves the gains of the sub-block's last sample. Never locks, allocates or notifies.
    void process (int numSamples) noexcept;

    //==============================================================================
    // Message thread.

    // Stores the puck unchecked and recomputes the gains.
    void setPosition (float angle, float distance);

    // Refused when it would leave fewer than two blending layers; going from three to two resets the
    // movement shape to circle. The puck is then fitted into the new layer shape.
    void setLayerEnabled (int layer, bool enabled);

    // False while the user holds the puck: movement stands still and every position is reported.
    void setPuckReleased (bool released);

    void setActive (bool shouldBeActive);
    void setMovementActive (bool shouldBeActive);
    void setMovementSyncActive (bool shouldBeActive);         // does nothing in the standalone program
    void setMovementShapeSelected (QVMovementShapes shape);   // always stores and notifies
    void setMovementFrequency (float frequency);              // movement phase units per second
    void setMovementLoopLengthRate (QVLoopLength loopLength); // kept in 0..8
    void setMovementShapeAmplitud (float amplitude);

    // The state's "XYPAD" element; the mode is not used.
    void saveState (juce::XmlElement* element, QVDocumentMode mode) const;
    void loadState (const juce::XmlElement* element, QVDocumentMode mode);

    //==============================================================================
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    float getAngle() const noexcept { return angle.load (std::memory_order_relaxed); }
    float getDistance() const noexcept { return distance.load (std::memory_order_relaxed); }
    bool isMovementActive() const noexcept { return movementActive.load (std::memory_order_relaxed); }
    bool isMovementSyncActive() const noexcept { return movementSyncActive.load (std::memory_order_relaxed); }
    QVMovementShapes getMovementShape() const noexcept
    {
        return (QVMovementShapes)movementShape.load (std::memory_order_relaxed);
    }
    float getMovementFrequency() const noexcept { return movementFrequency.load (std::memory_order_relaxed); }
    QVLoopLength getMovementLoopLength() const noexcept
    {
        return movementLoopLength.load (std::memory_order_relaxed);
    }
    float getShapeAmplitud() const noexcept { return shapeAmplitud.load (std::memory_order_relaxed); }
    bool isPuckReleased() const noexcept { return puckReleased.load (std::memory_order_relaxed); }
    bool isLayerEnabled (int layer) const noexcept;
    int getNumBlendingLayers() const noexcept;

    // The blend gain of a layer; the renderer applies it while the pad is on and the layer blends, and
    // full level otherwise.
    float getLayerGain (int layer) const noexcept;

    kiln::ListenerList<Listener> listeners;

private:
    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    // Lock held.
    void updateLayerGains();

    // Either thread: writes the gains of the blending layers for a puck position.
    void computeLayerGains (float puckAngle, float puckDistance) noexcept;

    // Audio thread: the movement shape's puck for phase value p; false when this sample sets none.
    bool movePuck (float p, int numBlending, float lengthInSamples, float& newAngle,
                   float& newDistance) noexcept;
    void pickNextRandomTarget (int numBlending) noexcept;
    float nextRandom() noexcept { return random.nextFloat(); }

    // The puck's nearest place in the layer shape of the given number of blending layers.
    static Point constrainToLayerShape (Point p, int numBlending) noexcept;
    static bool isInsideLayerShape (Point p, int numBlending) noexcept;
    static Point nearestPointOnOutline (Point p, int numBlending) noexcept;

    const QVPlayhead& playhead;
    const bool standalone;

    std::atomic<bool> active{ false };
    std::atomic<float> angle{ 0.0f };
    std::atomic<float> distance{ 0.0f };
    std::atomic<bool> movementActive{ false };
    std::atomic<bool> movementSyncActive{ false };
    std::atomic<std::uint8_t> movementShape{ (std::uint8_t)QVMovementShapes::circle };
    std::atomic<float> movementFrequency{ (float)Values::movementFrequency.defaultValue };
    std::atomic<QVLoopLength> movementLoopLength{ 4 }; // one whole note
    std::atomic<float> shapeAmplitud{ (float)Values::shapeAmplitud.defaultValue };
    std::atomic<bool> puckReleased{ true };
    std::array<std::atomic<bool>, numLayers> layerEnabled{ true, true, true, true };
    std::array<std::atomic<float>, numLayers> layerGain{ 1.0f, 1.0f, 1.0f, 1.0f };
    std::atomic<float> phaseIncrement{ 0.0f };

    // Audio thread only.
    float phase = 0.0f;
    juce::Random random;
    float lastRandomStep = -1.0f;
    float randomStepX = 0.0f;
    float randomStepY = 0.0f;
    float glideNextX = 0.5f;
    float glideNextY = 0.5f;
    float glidePrevX = 0.5f;
    float glidePrevY = 0.5f;
    float glidePosition = 0.0f;
    float glideIncrement = 1.0e-5f;

    // Selecting randomMove asks for a fresh glide target; the audio thread, which owns the glide, draws it.
    std::atomic<bool> nextTargetRequested{ false };

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (QVXYPadEngine)
    JUCE_DECLARE_NON_MOVEABLE (QVXYPadEngine)
};
