/*
 * Turns a puck position on an XY pad into one gain for each blending layer, and can move the puck
 * along a shape by itself. Edits come in through the setters, which take a lock, store atomics and
 * call the listeners; process() takes no lock and calls no listener, and it reads the same
 * atomics. Both ways end in computeLayerGains(), whose results are read through getLayerGain().
 * The number of enabled layers decides the pad's outline: a line for two, a triangle for three and
 * a square for four. The phase, glide and random-step values are changed on the process() path
 * alone.
 */
#include "performance/QVXYPadEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/QVPlayhead.h"

namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float sqrtHalf = 0.70710677f; // also the half-side of the four-layer square
constexpr float sqrtTwo = 1.4142135f;

// lo below lo, else the smaller of v and hi.
float clampValue (float v, float lo, float hi) noexcept
{
    // A NaN fails both comparisons and passes through unchanged, which lets the finite check in
    // computeLayerGains() catch it. Infinities end up at lo or hi.
    return v < lo ? lo : std::min (v, hi);
}

struct Triangle
{
    float ax, ay, bx, by, cx, cy; // corners at 150, -90 and 30 degrees on the unit circle
};

const Triangle& layerTriangle() noexcept
{
    // Built once, on the first call, because std::cos and std::sin are evaluated at run time. The
    // corners are about (-0.866, 0.5), (0, -1) and (0.866, 0.5).
    static const Triangle triangle{ std::cos (2.617994f),   std::sin (2.617994f),  std::cos (-1.5707963f),
                                    std::sin (-1.5707963f), std::cos (0.5235989f), std::sin (0.5235989f) };
    return triangle;
}

// Twice the signed area of the triangle o, a, p: positive when p lies to the left of the line from
// o to a with y pointing up, negative to the right, zero on the line.
float cross (float ox, float oy, float ax, float ay, float px, float py) noexcept
{
    return (ax - ox) * (py - oy) - (ay - oy) * (px - ox);
}

// Keeps the best point over several calls, so the caller must start bestDistance at a huge value.
// The distance is squared, which saves a root and does not alter the comparison; on a tie the
// earlier segment wins.
void nearestOnSegment (float px, float py, float ax, float ay, float bx, float by, float& bestX, float& bestY,
                       float& bestDistance) noexcept
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float lengthSquared = dx * dx + dy * dy;
    // Position of the projection along the segment, held to 0..1 so that it cannot run past an
    // end. A segment of zero length would divide by zero and uses its start point instead.
    const float t = lengthSquared > 0.0f
                        ? juce::jlimit (0.0f, 1.0f, ((px - ax) * dx + (py - ay) * dy) / lengthSquared)
                        : 0.0f;
    const float x = ax + t * dx;
    const float y = ay + t * dy;
    const float d = (px - x) * (px - x) + (py - y) * (py - y);

    if (d < bestDistance)
    {
        bestDistance = d;
        bestX = x;
        bestY = y;
    }
}
} // namespace

QVXYPadEngine::QVXYPadEngine (const QVPlayhead& playheadToUse, bool isStandalone)
    : playhead (playheadToUse), standalone (isStandalone)
{
}

QVXYPadEngine::~QVXYPadEngine() = default;

void QVXYPadEngine::prepare (double sampleRate, int)
{
    // The phase runs from 0 to 4 for one tour, so the frequency counts quarter tours per second:
    // at 1 and 48000 Hz a tour takes 192000 samples, or four seconds. A sample rate of zero gives
    // an increment that is not finite, which process() replaces by 0.
    phaseIncrement.store (getMovementFrequency() / (float)sampleRate, std::memory_order_relaxed);
}

bool QVXYPadEngine::isLayerEnabled (int layer) const noexcept
{
    return layer >= 0 && layer < numLayers && layerEnabled[(size_t)layer].load (std::memory_order_relaxed);
}

int QVXYPadEngine::getNumBlendingLayers() const noexcept
{
    int count = 0;
    for (const auto& enabled : layerEnabled)
        count += enabled.load (std::memory_order_relaxed) ? 1 : 0;
    return count;
}

float QVXYPadEngine::getLayerGain (int layer) const noexcept
{
    // An unknown layer gets unity gain, so it plays unchanged rather than falling silent.
    if (layer < 0 || layer >= numLayers)
        return 1.0f;
    return layerGain[(size_t)layer].load (std::memory_order_relaxed);
}

//==============================================================================
// Layer shapes

bool QVXYPadEngine::isInsideLayerShape (Point p, int numBlending) noexcept
{
    if (numBlending >= 4)
        return std::abs (p.x) <= sqrtHalf && std::abs (p.y) <= sqrtHalf;

    if (numBlending == 3)
    {
        const auto& t = layerTriangle();
        const float d1 = cross (t.ax, t.ay, t.bx, t.by, p.x, p.y);
        const float d2 = cross (t.bx, t.by, t.cx, t.cy, p.x, p.y);
        const float d3 = cross (t.cx, t.cy, t.ax, t.ay, p.x, p.y);
        // A point is outside once it lies left of one side and right of another. Zeros count for
        // neither, so the border belongs to the shape, and the test works for corners in either
        // direction.
        const bool anyNegative = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
        const bool anyPositive = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
        return !(anyNegative && anyPositive);
    }

    // The line has no height, so y must be exactly 0.
    return p.y == 0.0f && std::abs (p.x) <= sqrtHalf;
}

QVXYPadEngine::Point QVXYPadEngine::nearestPointOnOutline (Point p, int numBlending) noexcept
{
    if (numBlending >= 4)
    {
        // Outside the square the nearest outline point is the point held inside it; inside, the nearest
        // side is pushed out to.
        Point q{ juce::jlimit (-sqrtHalf, sqrtHalf, p.x), juce::jlimit (-sqrtHalf, sqrtHalf, p.y) };
        if (q.x == p.x && q.y == p.y)
        {
            // The smaller gap decides which coordinate moves: (0.5, 0.1) is 0.207 from the right
            // side and 0.607 from the top, so it goes to (0.707, 0.1). Equal gaps move y, which
            // takes the centre to (0, 0.707).
            if (sqrtHalf - std::abs (p.x) < sqrtHalf - std::abs (p.y))
                q.x = p.x < 0.0f ? -sqrtHalf : sqrtHalf;
            else
                q.y = p.y < 0.0f ? -sqrtHalf : sqrtHalf;
        }
        return q;
    }

    if (numBlending == 3)
    {
        const auto& t = layerTriangle();
        float bestX = 0.0f, bestY = 0.0f, best = std::numeric_limits<float>::max();
        nearestOnSegment (p.x, p.y, t.ax, t.ay, t.bx, t.by, bestX, bestY, best);
        nearestOnSegment (p.x, p.y, t.bx, t.by, t.cx, t.cy, bestX, bestY, best);
        nearestOnSegment (p.x, p.y, t.cx, t.cy, t.ax, t.ay, bestX, bestY, best);
        return { bestX, bestY };
    }

    return { juce::jlimit (-sqrtHalf, sqrtHalf, p.x), 0.0f };
}

QVXYPadEngine::Point QVXYPadEngine::constrainToLayerShape (Point p, int numBlending) noexcept
{
    // With two layers the puck drops straight onto the line, whatever its y was.
    if (numBlending <= 2)
        return { clampValue (p.x, -sqrtHalf, sqrtHalf), 0.0f };

    if (isInsideLayerShape (p, numBlending))
        return p;

    return nearestPointOnOutline (p, numBlending);
}

//==============================================================================
// Gains

void QVXYPadEngine::computeLayerGains (float a, float d) noexcept
{
    // Packs the enabled layers to the front in rising order, so gain slot k belongs to
    // blending[k]. With layers 0, 2 and 3 enabled, slot 1 is layer 2.
    std::array<int, numLayers> blending{};
    int n = 0;
    for (int i = 0; i < numLayers; ++i)
        if (layerEnabled[(size_t)i].load (std::memory_order_relaxed))
            blending[(size_t)n++] = i;

    std::array<float, numLayers> gains{};

    if (n >= 4)
    {
        // Maps -0.707..0.707 on each axis to 0..1, since 0.707 * 0.5 * 1.414 + 0.5 is 1. The
        // clamps keep the roots below from getting a negative number when the puck lies outside
        // the square.
        const float x = clampValue (std::cos (a) * (d * 0.5f) * sqrtTwo + 0.5f, 0.0f, 1.0f);
        const float y = clampValue (std::sin (a) * (d * 0.5f) * sqrtTwo + 0.5f, 0.0f, 1.0f);
        // Slots run clockwise from the corner with negative x and positive y. The squares are
        // bilinear weights that add up to 1, so the total power stays constant; at the centre each
        // gain is 0.5.
        gains = { std::sqrt (y * (1.0f - x)), std::sqrt (y * x), std::sqrt (x * (1.0f - y)),
                  std::sqrt ((1.0f - y) * (1.0f - x)) };
        const float norm =
            std::sqrt (gains[0] * gains[0] + gains[1] * gains[1] + gains[2] * gains[2] + gains[3] * gains[3]);
        for (auto& g : gains)
            g /= norm;
    }
    else if (n == 3)
    {
        const auto& t = layerTriangle();
        const float px = d * std::cos (a);
        const float py = d * std::sin (a);
        // Barycentric weights measured from corner B: each is 1 at its own corner and 0 on the
        // opposite side, and together they make 1. The centre gives a third each, so three gains
        // of about 0.577.
        const float det = (t.ay - t.by) * (t.bx - t.cx) + (t.cy - t.by) * (t.ax - t.bx);
        float wA = ((t.cy - t.by) * (px - t.bx) + (t.bx - t.cx) * (py - t.by)) / det;
        float wC = ((t.by - t.ay) * (px - t.bx) + (t.ax - t.bx) * (py - t.by)) / det;
        float wB = 1.0f - wA - wC;
        wA = std::sqrt (clampValue (wA, 0.0f, 1.0f));
        wC = std::sqrt (clampValue (wC, 0.0f, 1.0f));
        wB = std::sqrt (clampValue (wB, 0.0f, 1.0f));
        // Outside the triangle a weight goes negative and is clamped to 0, which upsets the sum;
        // dividing by the norm brings the power back to 1. The slots are ordered A, C, B,
        // clockwise from the upper left corner.
        const float norm = std::sqrt (wA * wA + wC * wC + wB * wB);
        gains = { wA / norm, wC / norm, wB / norm, 0.0f };
    }
    else if (n == 2)
    {
        // Equal-power crossfade: the line from -0.707 to 0.707 becomes an angle from 0 to a
        // quarter turn. The middle gives cos and sin of 45 degrees, about 0.707 for both layers.
        const float u = (d * std::cos (a) + sqrtHalf) * (1.0f / sqrtTwo);
        const float w = u * halfPi;
        gains = { clampValue (std::cos (w), 0.0f, 1.0f), clampValue (std::sin (w), 0.0f, 1.0f), 0.0f, 0.0f };
    }
    else
    {
        return;
    }

    // A puck that is not a number (a damaged document, an infinite rate) must not reach the audio.
    for (int k = 0; k < n; ++k)
        if (!std::isfinite (gains[(size_t)k]))
            return;

    // Stored only after the whole set has passed the check, so a bad position keeps the previous
    // gains. Layers that are not blending keep their last gain too.
    for (int k = 0; k < n; ++k)
        layerGain[(size_t)blending[(size_t)k]].store (gains[(size_t)k], std::memory_order_relaxed);
}

void QVXYPadEngine::updateLayerGains()
{
    const float a = getAngle();
    const float d = getDistance();

    if (isActive())
        computeLayerGains (a, d);

    // While the puck travels by itself its position is not broadcast; a puck that is held is
    // reported even with the movement switched on.
    if (!isMovementActive() || !isPuckReleased())
        listeners.call (&Listener::positionChanged, a, d);
}

//==============================================================================
// Movement

void QVXYPadEngine::process (int numSamples) noexcept
{
    // A held puck belongs to whoever holds it, so the movement pauses. The free-running phase is
    // not advanced meanwhile and goes on from where it stopped.
    if (numSamples <= 0 || !isMovementActive() || !isActive() || !isPuckReleased())
        return;

    const int n = getNumBlendingLayers();

    // Taken here so that the glide values are changed on this path alone. A request made while the
    // movement is paused stays pending until process() gets this far.
    if (nextTargetRequested.exchange (false, std::memory_order_acquire))
        pickNextRandomTarget (n);

    const auto loopIndex = (size_t)std::min<int> (getMovementLoopLength(), numLoopLengths - 1);
    const float loopSamples = (float)playhead.noteLengths[loopIndex];
    // Puts the song position on the 0..4 scale of one tour: at 120000 in a loop of 96000 the
    // remainder is 24000, which gives phase 1. A loop length of zero gives 0 instead of a division
    // by zero. The value is taken once and holds for the whole call.
    const float syncedPhase =
        loopSamples > 0.0f ? std::fmod ((float)playhead.position, loopSamples) * 4.0f / loopSamples : 0.0f;
    const bool freeRunning = standalone || !isMovementSyncActive();

    float increment = phaseIncrement.load (std::memory_order_relaxed);
    // The negated comparison also catches NaN, so negative, NaN and infinite increments all become
    // 0. The 0 is stored back because movePuck() reads the same atomic for its glide.
    if (!(increment >= 0.0f) || !std::isfinite (increment))
    {
        increment = 0.0f;
        phaseIncrement.store (0.0f, std::memory_order_relaxed);
    }

    float newAngle = getAngle();
    float newDistance = getDistance();
    bool moved = false;

    for (int i = 0; i < numSamples; ++i)
    {
        float p = syncedPhase;

        if (freeRunning)
        {
            p = phase;
            phase += increment;
        }

        // movePuck() has to stand on the left: with moved first, the short circuit would skip the
        // remaining samples once one had moved, and the glide would stall.
        moved = movePuck (p, n, loopSamples, newAngle, newDistance) || moved;

        // The tour restarts at exactly 0, and the overshoot is dropped rather than carried over.
        if (p >= 4.0f)
            phase = 0.0f;
    }

    if (!moved)
        return;

    // Only the sub-block's last position is heard; the layers render after this call.
    angle.store (newAngle, std::memory_order_relaxed);
    distance.store (newDistance, std::memory_order_relaxed);
    computeLayerGains (newAngle, newDistance);
}

// Computes the puck for phase p and returns true if it wrote newAngle and newDistance; on false
// both keep what they had. It also advances the random and glide values, so it must run once per
// sample and not just for the last one.
bool QVXYPadEngine::movePuck (float p, int n, float loopSamples, float& newAngle, float& newDistance) noexcept
{
    // At amplitude 1, s4 is the radius of the circle that fits the four-layer square, s3 that of
    // the circle that fits the triangle, and s2 half the length of the two-layer line.
    const float r = getShapeAmplitud();
    const float s4 = r * sqrtHalf;
    const float s3 = r * 0.5f;
    const float s2 = r * sqrtHalf;

    auto setPoint = [&] (float x, float y)
    {
        newAngle = std::atan2 (y, x);
        newDistance = std::sqrt (x * x + y * y);
    };

    // Straight lines between corners on a circle of radius rho: corner j at first - j * spacing.
    auto alongPolygon = [&] (float position, float rho, float first, float spacing)
    {
        // The whole part of position picks the side and the fraction the place on it. For the
        // square, 1.5 lies halfway between corner 1 at 45 degrees and corner 2 at -45 degrees,
        // which for rho 1 is (0.707, 0). Falling angles make the path clockwise.
        const float k = std::floor (position);
        const float f = std::fmod (position, 1.0f);
        const float kNext = std::floor (position + 1.0f);
        const float x0 = rho * std::cos (first - k * spacing);
        const float y0 = rho * std::sin (first - k * spacing);
        const float x1 = rho * std::cos (first - kNext * spacing);
        const float y1 = rho * std::sin (first - kNext * spacing);
        setPoint (x0 + (x1 - x0) * f, y0 + (y1 - y0) * f);
    };

    switch (getMovementShape())
    {
        case QVMovementShapes::circle:
        {
            if (n >= 3)
            {
                newAngle = (1.0f - p * 0.25f) * twoPi;
                newDistance = n >= 4 ? s4 : s3;
                return true;
            }
            // On a line the circle becomes a sine swing: the angle gives the side, pi for left and
            // 0 for right. At p = 1 the puck is at the left end, at 2 back in the middle and at 3
            // at the right end.
            const float u = 1.0f - p * 0.25f;
            newDistance = std::abs (std::sin (u * twoPi)) * s2;
            newAngle = std::floor (2.0f * u) * pi;
            return true;
        }

        case QVMovementShapes::square:
        {
            if (n >= 3)
            {
                alongPolygon (p, n >= 4 ? r : s3, 2.3561945f, halfPi);
                return true;
            }
            // The same swing at constant speed: the distance is a triangle wave. At p = 0.5, v is
            // 1.75 and the puck is halfway to the left end.
            const float v = (1.0f - p * 0.25f) * 2.0f;
            newDistance = (1.0f - std::abs (2.0f * std::fmod (v, 1.0f) - 1.0f)) * s2;
            newAngle = std::floor (v) * pi;
            return true;
        }

        case QVMovementShapes::triangle:
        case QVMovementShapes::invertedTriangle:
        {
            if (n < 3)
                return false;

            const bool inverted = getMovementShape() == QVMovementShapes::invertedTriangle;
            // With three layers the upright triangle has its corners in the directions of the
            // layer corners, so it may use the full radius. The inverted one points at the middles
            // of the sides, which are just 0.5 from the centre.
            const float rho = n >= 4 ? s4 : (inverted ? s3 : r);
            const float first = inverted ? pi - halfPi : 0.0f - halfPi;
            // Four quarter phases are spread over three sides, so p * 0.75 runs from 0 to 3, with
            // corners 120 degrees apart.
            alongPolygon (p * 3.0f * 0.25f, rho, first, 2.0943952f);
            return true;
        }

        case QVMovementShapes::infinite:
        case QVMovementShapes::eight:
        {
            if (n < 3)
                return false;

            const float rho = n >= 4 ? s4 : s3;
            // One turn of theta per tour, with the second axis at double speed and half height,
            // draws two loops that cross in the centre. The curve never leaves the radius rho.
            // Swapping the axes turns it upright.
            const float theta = p * 0.25f * 2.0f * pi;
            const float a = rho * std::sin (theta);
            const float b = rho * std::sin (2.0f * theta) * 0.5f;

            if (getMovementShape() == QVMovementShapes::infinite)
                setPoint (a, b);
            else
                setPoint (b, a);
            return true;
        }

        case QVMovementShapes::random:
        {
            const float step = std::floor (p);
            // Written as a negated equality so that a NaN on either side counts as a new step.
            const bool newStep = !(step == lastRandomStep);

            if (n <= 2)
            {
                // Between steps the puck rests and nothing is written; process() keeps the move of
                // an earlier sample through its moved flag.
                if (!newStep)
                    return false;

                const float r1 = nextRandom();
                const float r2 = nextRandom();
                // The first number picks the side: 0.7 gives floor(1.4) = 1 and so angle pi, the
                // left half. The second sets how far out.
                newAngle = std::floor (2.0f * r1) * pi;
                newDistance = r2 * s2;
                lastRandomStep = step;
                return true;
            }

            if (newStep)
            {
                randomStepX = 2.0f * nextRandom() - 1.0f;
                randomStepY = 2.0f * nextRandom() - 1.0f;

                // A point outside the triangle is brought to its nearest edge, then drawn a random
                // way towards the centre, so these points do not pile up on the edge. The
                // four-layer square needs no such test, as scaling by s4 fits the point to it.
                if (n == 3 && !isInsideLayerShape ({ randomStepX, randomStepY }, 3))
                {
                    const auto edge = nearestPointOnOutline ({ randomStepX, randomStepY }, 3);
                    const float scale = nextRandom();
                    randomStepX = edge.x * scale;
                    randomStepY = edge.y * scale;
                }

                lastRandomStep = step;
            }

            const float rho = n >= 4 ? s4 : r;
            // The held point is stored without the amplitude, so a change of amplitude shows at
            // once and not just at the next step.
            setPoint (rho * randomStepX, rho * randomStepY);
            return true;
        }

        case QVMovementShapes::randomMove:
        {
            const float q = n >= 4 ? s4 : (n == 3 ? r : s2);
            const bool freeRunning = standalone || !isMovementSyncActive();
            bool advances = true;

            // One glide lasts a quarter tour. Free running, it follows the frequency; synced, a
            // loop of 96000 samples gives 1/24000 per sample. The synced glide stands still while
            // the play head is stopped. The phase p is not used here.
            if (freeRunning)
            {
                glideIncrement = phaseIncrement.load (std::memory_order_relaxed);
            }
            else
            {
                glideIncrement = loopSamples > 0.0f ? 4.0f / loopSamples : 0.0f;
                advances = playhead.playing;
            }

            // Done before the interpolation, so that a finished glide goes on from its end point.
            if (glidePosition >= 1.0f)
                pickNextRandomTarget (n);

            const float t = glidePosition;
            const float x = (glideNextX - glidePrevX) * t + glidePrevX;
            const float y = (glideNextY - glidePrevY) * t + glidePrevY;

            if (advances)
                glidePosition = t + glideIncrement;

            setPoint (clampValue (q * x, -q, q), n >= 3 ? clampValue (q * y, -q, q) : 0.0f);
            return true;
        }

        default:
            return false;
    }
}

void QVXYPadEngine::pickNextRandomTarget (int n) noexcept
{
    // The old target becomes the new start, which joins one glide to the next.
    glidePrevX = glideNextX;
    glidePrevY = glideNextY;

    if (n <= 2)
    {
        glideNextX = 2.0f * nextRandom() - 1.0f;
        glideNextY = 0.0f;
    }
    else
    {
        glideNextX = 2.0f * nextRandom() - 1.0f;
        glideNextY = 2.0f * nextRandom() - 1.0f;

        if (!isInsideLayerShape ({ glideNextX, glideNextY }, n))
        {
            const auto edge = nearestPointOnOutline ({ glideNextX, glideNextY }, n);
            const float scale = nextRandom();
            glideNextX = edge.x * scale;
            glideNextY = edge.y * scale;
        }
    }

    glidePosition = 0.0f;
}

//==============================================================================
// Editing

void QVXYPadEngine::setPosition (float newAngle, float newDistance)
{
    const juce::ScopedLock sl (lock);

    // Position first, since updateLayerGains() reads it back from the atomics. The point is stored
    // as given, without being fitted to the layer shape.
    angle.store (newAngle, std::memory_order_relaxed);
    distance.store (newDistance, std::memory_order_relaxed);
    updateLayerGains();
}

void QVXYPadEngine::setLayerEnabled (int layer, bool enabled)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const int n = getNumBlendingLayers();
    const bool blending = isLayerEnabled (layer);

    // A blend needs two layers, so switching off one of the last two is ignored without a
    // notification.
    if (n <= 2 && blending && !enabled)
        return;

    // The triangles and both figure-eight shapes do not move with two layers, so the shape returns
    // to circle, which does.
    if (n == 3 && blending && !enabled)
        setMovementShapeSelected (QVMovementShapes::circle);

    layerEnabled[(size_t)layer].store (enabled, std::memory_order_relaxed);
    listeners.call (&Listener::layersEnabledChanged);

    const float a = getAngle();
    const float d = getDistance();
    // The layer count is read again because the flag has just changed. Going from three layers to
    // two, a puck at (0.4, 0.3) lands at (0.4, 0). Listeners hear of the layers before the puck is
    // fitted.
    const auto fitted =
        constrainToLayerShape ({ d * std::cos (a), d * std::sin (a) }, getNumBlendingLayers());
    setPosition (std::atan2 (fitted.y, fitted.x), std::sqrt (fitted.x * fitted.x + fitted.y * fitted.y));
}

void QVXYPadEngine::setPuckReleased (bool released)
{
    if (isPuckReleased() == released)
        return;

    const juce::ScopedLock sl (lock);
    puckReleased.store (released, std::memory_order_relaxed);
}

void QVXYPadEngine::setActive (bool shouldBeActive)
{
    if (isActive() == shouldBeActive)
        return;

    const juce::ScopedLock sl (lock);

    // Stored before the update, which skips the gains while the pad is inactive. Edits made in
    // that time have moved the puck without touching the gains, so they are caught up here.
    active.store (shouldBeActive, std::memory_order_relaxed);
    if (shouldBeActive)
        updateLayerGains();

    listeners.call ([this] (Listener& l) { l.activeChanged (isActive()); });
}

void QVXYPadEngine::setMovementActive (bool shouldBeActive)
{
    if (isMovementActive() == shouldBeActive)
        return;

    const juce::ScopedLock sl (lock);

    movementActive.store (shouldBeActive, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.movementActiveChanged (isMovementActive()); });
}

void QVXYPadEngine::setMovementSyncActive (bool shouldBeActive)
{
    // A standalone pad ignores the sync setting, as process() lets it run free in either case.
    if (standalone || isMovementSyncActive() == shouldBeActive)
        return;

    const juce::ScopedLock sl (lock);

    movementSyncActive.store (shouldBeActive, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.movementSyncActiveChanged (isMovementSyncActive()); });
}

void QVXYPadEngine::setMovementShapeSelected (QVMovementShapes shape)
{
    const juce::ScopedLock sl (lock);

    // No early return for an equal shape, so choosing randomMove again starts a new glide. The
    // shape is stored before the release flag, so process() sees it when it takes the request.
    movementShape.store ((std::uint8_t)shape, std::memory_order_relaxed);
    if (shape == QVMovementShapes::randomMove)
        nextTargetRequested.store (true, std::memory_order_release);

    listeners.call ([this] (Listener& l) { l.movementShapeChanged (getMovementShape()); });
}

void QVXYPadEngine::setMovementFrequency (float frequency)
{
    if (getMovementFrequency() == frequency) // NaN on either side counts as a change
        return;

    const juce::ScopedLock sl (lock);

    movementFrequency.store (frequency, std::memory_order_relaxed);
    // Uses the same scale as prepare(), which redoes the division when the sample rate changes; an
    // equal frequency returns above without touching it.
    phaseIncrement.store (frequency / (float)playhead.sampleRate, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.movementFrequencyChanged (getMovementFrequency()); });
}

void QVXYPadEngine::setMovementLoopLengthRate (QVLoopLength loopLength)
{
    // Limited before the comparison, so 200 counts as 8 and causes no notification when 8 is
    // already set.
    loopLength = std::min<QVLoopLength> (loopLength, numLoopLengths - 1);

    if (getMovementLoopLength() == loopLength)
        return;

    const juce::ScopedLock sl (lock);

    movementLoopLength.store (loopLength, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.movementLoopLengthRateChanged (getMovementLoopLength()); });
}

void QVXYPadEngine::setMovementShapeAmplitud (float amplitude)
{
    if (getShapeAmplitud() == amplitude)
        return;

    const juce::ScopedLock sl (lock);

    // No gains are recomputed here: the amplitude scales the automatic path and not a puck at
    // rest, so it shows with the next movement.
    shapeAmplitud.store (amplitude, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.movementShapeAmplitudChanged (getShapeAmplitud()); });
}

//==============================================================================
// Saved form

void QVXYPadEngine::saveState (juce::XmlElement* element, QVDocumentMode) const
{
    if (element == nullptr)
        return;

    // These names are the saved format, shared with loadState(), spelling included; renaming one
    // makes existing documents fall back to its default.
    element->setAttribute ("active", isActive() ? 1 : 0);
    element->setAttribute ("movementActive", isMovementActive() ? 1 : 0);
    element->setAttribute ("movementSyncActive", isMovementSyncActive() ? 1 : 0);
    element->setAttribute ("movementShape", (int)getMovementShape());
    element->setAttribute ("movementFrequency", (double)getMovementFrequency());
    element->setAttribute ("movementLoopLength", (int)getMovementLoopLength());
    element->setAttribute ("shapeAmplitud", (double)getShapeAmplitud());
    element->setAttribute ("angle", (double)getAngle());
    element->setAttribute ("distance", (double)getDistance());

    for (int i = 0; i < numLayers; ++i)
        element->setAttribute ("layerEnabled" + juce::String (i), isLayerEnabled (i) ? 1 : 0);
}

void QVXYPadEngine::loadState (const juce::XmlElement* element, QVDocumentMode)
{
    if (element == nullptr)
        return;

    // Goes through the setters, so their limits apply and listeners hear about the changes.
    // Missing attributes get the defaults given here.
    setActive (element->getBoolAttribute ("active", false));
    setMovementActive (element->getBoolAttribute ("movementActive", false));
    setMovementSyncActive (element->getBoolAttribute ("movementSyncActive", false));

    for (int i = 0; i < numLayers; ++i)
        setLayerEnabled (i, element->getBoolAttribute ("layerEnabled" + juce::String (i), true));

    // After the layer flags: dropping from three layers to two resets the shape to circle, which would
    // otherwise overwrite the saved shape of every two-layer pad.
    setMovementShapeSelected ((QVMovementShapes)(std::uint8_t)element->getIntAttribute ("movementShape", 0));

    // Also after the layer flags, because setLayerEnabled() refits the puck and would shift the
    // saved position.
    setPosition ((float)element->getDoubleAttribute ("angle", 0.0),
                 (float)element->getDoubleAttribute ("distance", 0.0));
    setMovementFrequency (
        (float)element->getDoubleAttribute ("movementFrequency", Values::movementFrequency.defaultValue));
    // Limited as an int before the narrowing cast, since 260 would otherwise wrap to 4 instead of
    // ending at 8. The default of 4 is one whole note.
    setMovementLoopLengthRate ((QVLoopLength)juce::jlimit (
        0, numLoopLengths - 1, element->getIntAttribute ("movementLoopLength", 4)));
    setMovementShapeAmplitud (
        (float)element->getDoubleAttribute ("shapeAmplitud", Values::shapeAmplitud.defaultValue));
}
