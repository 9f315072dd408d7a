/*
 * Draws the vector point over the layers' area and turns pointer positions into the engine's polar
 * form: an angle, and a distance as a fraction of the radius. The mouse handlers only write to the
 * bound engine; its callbacks lead back to a repaint, and a timer follows the point while the
 * engine moves it by itself. The geometry rests on the area and radius that resized works out, so
 * a size must be set before points are converted. An engine has to be unbound before it is
 * deleted, because unbinding still reaches into its listener list.
 */
#include "panels/QVXYPadComponent.h"

#include <cmath>

#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "resources/QVFonts.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::Path scaledAbout (juce::Path path, float factor, juce::Point<float> centre)
{
    path.applyTransform (juce::AffineTransform::scale (factor, factor, centre.x, centre.y));
    return path;
}
} // namespace

QVXYPadComponent::QVXYPadComponent (QVManager& m) : manager (m)
{
    // Opaque means paint must cover every pixel, so it fills the background even with no engine
    // bound.
    setOpaque (true);
    manager.getLibraryManager().addListener (this);
}

QVXYPadComponent::~QVXYPadComponent()
{
    manager.getLibraryManager().removeListener (this);
    movementTimer.reset();
    unbind();
}

void QVXYPadComponent::bind (QVXYPadEngine& newEngine)
{
    if (engine != nullptr && engine != &newEngine)
        unbind();

    engine = &newEngine;
    engine->listeners.add (this);
    refresh();
}

void QVXYPadComponent::unbind()
{
    if (engine != nullptr)
        engine->listeners.remove (this);

    // Nothing draws from an engine that is about to go.
    engine = nullptr;
    movementTimer.reset();
    repaint();
}

// Runs the engine's present state through the same callbacks its changes use. They ignore their
// arguments and read the engine, so the timer and the picture cannot differ from it.
void QVXYPadComponent::refresh()
{
    if (engine == nullptr)
        return;

    activeChanged (engine->isActive());
    movementActiveChanged (engine->isMovementActive());
    positionChanged (engine->getAngle(), engine->getDistance());
}

// Screen y grows downwards, so positive angles point down. Subtracting the step walks
// anticlockwise: four corners lie at 135, 45, -45 and -135 degrees, starting bottom left; three at
// 150, 30 and -90, ending at the top; two at 180 and 0, left then right.
float QVXYPadComponent::getStartAngle (int numLayers) noexcept
{
    return numLayers >= 4 ? 0.75f * pi : numLayers == 3 ? 5.0f * pi / 6.0f : pi;
}

float QVXYPadComponent::getAngleStep (int numLayers) noexcept
{
    return numLayers >= 4 ? 0.5f * pi : numLayers == 3 ? 2.0f * pi / 3.0f : pi;
}

juce::Path QVXYPadComponent::getShapePath (int numLayers) const
{
    juce::Path path;
    const auto centre = area.getCentre();

    if (numLayers <= 2)
    {
        path.addRectangle (area.getX(), area.getY() + 0.46f * area.getHeight(), area.getWidth(),
                           0.08f * area.getHeight());
        return path;
    }

    // The radius is half the diagonal of the area, so four corners land on the area's own corners.
    // A triangle uses the same radius and so reaches past the area: with a side of 200 its lower
    // corners are 122.5 from the centre line, not 100.
    const auto start = getStartAngle (numLayers);
    const auto step = getAngleStep (numLayers);
    for (int k = 0; k < numLayers; ++k)
    {
        const auto angle = start - (float)k * step;
        const juce::Point<float> corner (centre.x + std::cos (angle) * radius,
                                         centre.y + std::sin (angle) * radius);
        if (k == 0)
            path.startNewSubPath (corner);
        else
            path.lineTo (corner);
    }
    path.closeSubPath();
    return path;
}

juce::Path QVXYPadComponent::getMovementPath (int numLayers) const
{
    if (numLayers > 2)
        return getShapePath (numLayers);

    // The drawn bar has a thickness, but the point may only slide along its centre line, so a
    // pointer above or below is brought onto it.
    const auto bar = getShapePath (2).getBounds();
    juce::Path line;
    line.startNewSubPath (bar.getX(), bar.getCentreY());
    line.lineTo (bar.getRight(), bar.getCentreY());
    return line;
}

juce::Path QVXYPadComponent::getOutlinePath (int numLayers) const
{
    return scaledAbout (getShapePath (numLayers), 1.05f, area.getCentre());
}

// A pointer inside the path is taken as it is; one outside moves to the nearest place on the edge.
// With a side of 200 and four layers, a pointer 150 to the right of the centre is held at 100,
// giving angle 0 and distance 100 / 141.4 = 0.71. Distance 1 is reached only at the corners.
std::pair<float, float> QVXYPadComponent::polarPositionFor (juce::Point<float> p, int numLayers) const
{
    const auto path = getMovementPath (numLayers);

    if (!path.contains (p, 1.0f))
    {
        juce::Point<float> nearest;
        path.getNearestPoint (p, nearest, juce::AffineTransform(), 0.6f);
        p = nearest;
    }

    const auto centre = area.getCentre();
    const auto dx = p.x - centre.x;
    const auto dy = p.y - centre.y;
    return { std::atan2 (dy, dx), std::hypot (dx, dy) / radius };
}

void QVXYPadComponent::setPositionFromPoint (juce::Point<float> p)
{
    if (engine == nullptr)
        return;

    const auto [angle, distance] = polarPositionFor (p, engine->getNumBlendingLayers());
    engine->setPosition (angle, distance);
}

void QVXYPadComponent::positionChanged (float, float)
{
    repaint();
}

void QVXYPadComponent::activeChanged (bool)
{
    updateMovementTimer();
    repaint();
}

void QVXYPadComponent::movementActiveChanged (bool)
{
    updateMovementTimer();
}

void QVXYPadComponent::layersEnabledChanged()
{
    repaint();
}

void QVXYPadComponent::updateMovementTimer()
{
    // Movement counts only while the pad as a whole is active, so both callbacks come here. A
    // repeated call with nothing changed leaves the running timer alone.
    const auto moving = engine != nullptr && engine->isActive() && engine->isMovementActive();

    if (moving && movementTimer == nullptr)
        movementTimer =
            std::make_unique<kiln::TimerWhileShowing> (*this, movingHz, [this] { tickMovement(); });
    else if (!moving && movementTimer != nullptr)
    {
        // The ticks repaint only around the point, so one full repaint shows the pad at rest.
        movementTimer.reset();
        repaint();
    }
}

// The reverse of polarPositionFor: the distance is multiplied by the radius again. Empty with no
// engine.
juce::Rectangle<float> QVXYPadComponent::getPointBounds() const noexcept
{
    if (engine == nullptr)
        return {};

    const auto size = 0.075f * area.getWidth();
    const auto centre = area.getCentre();
    const auto angle = engine->getAngle();
    const auto distance = engine->getDistance();
    const juce::Point<float> point (centre.x + std::cos (angle) * radius * distance,
                                    centre.y + std::sin (angle) * radius * distance);
    return juce::Rectangle<float> (size, size).withCentre (point);
}

void QVXYPadComponent::tickMovement()
{
    // Only the point moves: the old and the new place are drawn again, not the whole pad.
    const auto now = getPointBounds().expanded (2.0f).getSmallestIntegerContainer();
    if (now == lastPointArea)
        return;

    repaint (now.getUnion (lastPointArea));
    lastPointArea = now;
}

void QVXYPadComponent::mouseDown (const juce::MouseEvent& e)
{
    if (engine == nullptr)
        return;

    // Pushed before the engine is touched and once per press, so the drag that follows adds no
    // entries of its own.
    QVUndoHistory::forComponent (this).push();
    engine->setPuckReleased (false);
    // Cut to whole pixels, here and in the drag alike.
    setPositionFromPoint (e.position.toInt().toFloat());
}

void QVXYPadComponent::mouseDrag (const juce::MouseEvent& e)
{
    setPositionFromPoint (e.position.toInt().toFloat());
}

void QVXYPadComponent::mouseUp (const juce::MouseEvent&)
{
    if (engine != nullptr)
        engine->setPuckReleased (true);
}

void QVXYPadComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // Distance 0 is the centre whatever the angle. JUCE calls this after the second press, whose
    // mouseDown has already pushed the undo history.
    if (engine != nullptr)
        engine->setPosition (0.0f, 0.0f);
}

void QVXYPadComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The side follows the width alone, and the area sits a tenth of the height below the middle.
    // At 300 by 300 the side is 180, the area starts at (60, 90) and the radius is 127.3.
    const auto side = 0.6f * w;
    area = { (w - side) / 2.0f, 0.1f * h + (h - side) / 2.0f, side, side };
    radius = side * 0.70710678f;
    repaint();
}

void QVXYPadComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF373645));

    if (engine == nullptr)
        return;

    const auto h = (float)getHeight();
    const auto n = engine->getNumBlendingLayers();
    const auto active = engine->isActive();
    const auto centre = area.getCentre();
    const auto start = getStartAngle (n);
    const auto step = getAngleStep (n);
    const auto outline = getOutlinePath (n);

    g.setColour (juce::Colour (0xFF25252F));
    g.fillPath (outline.createPathWithRoundedCorners (0.05f * area.getHeight()));

    // The enabled layers' numbers at their corners.
    g.setFont (QVFonts::getSemiBoldFont (0.03f * h, 0.1f));
    // For two layers the radius shrinks to half the side, or the numbers would fall outside the
    // bar; 0.95 draws them slightly inwards.
    const auto r = 0.95f * radius * (n == 2 ? 0.70710677f : 1.0f);
    const auto box = (float)juce::roundToInt (0.05f * h);
    for (int layer = 0, k = 0; layer < QVXYPadEngine::numLayers; ++layer)
    {
        if (!engine->isLayerEnabled (layer))
            continue;

        // Only enabled layers advance k, so they close ranks: with layers 1, 3 and 4 enabled,
        // layer 3 takes the second corner.
        const auto angle = start - (float)k++ * step;
        const juce::Point<float> at (centre.x + std::cos (angle) * r, centre.y + std::sin (angle) * r);
        g.setColour (QVManager::getColourFor (this, layer).withAlpha (active ? 1.0f : 0.66f));
        g.drawFittedText (juce::String (layer + 1),
                          juce::Rectangle<float> (box, box).withCentre (at).toNearestInt(),
                          juce::Justification::centred, 1, 1.0f);
    }

    const auto glowAlpha = active ? 0.15f : 0.07f;
    // A radial white glow from the centre that has faded out at k times the numbers' radius.
    const auto glowTo = [&] (float k)
    {
        return juce::ColourGradient (
            juce::Colours::white.withAlpha (glowAlpha), centre, juce::Colours::white.withAlpha (0.0f),
            { centre.x + k * r * std::cos (start), centre.y + k * r * std::sin (start) }, true);
    };

    if (n >= 3)
    {
        g.setGradientFill (glowTo (0.707f));
        g.strokePath (scaledAbout (outline, 0.6f, centre), juce::PathStrokeType (1.0f));

        if (n == 4)
        {
            // Still drawn with the gradient set above, so the cross fades out just before the
            // area's edges.
            g.drawHorizontalLine ((int)centre.y, area.getX(), area.getRight());
            g.drawVerticalLine ((int)centre.x, area.getY(), area.getBottom());
        }
        else
        {
            g.setGradientFill (glowTo (0.6f));
            for (int k = 0; k < 3; ++k)
            {
                const auto angle = start - (float)k * step;
                g.drawLine (
                    { centre,
                      { centre.x + std::cos (angle) * radius, centre.y + std::sin (angle) * radius } },
                    1.0f);
            }
        }
    }

    const auto bounds = outline.getBounds();
    const auto t = juce::jmax (0.0f, 0.05f * h);
    // This strip below the outline is not filled here; it only gives the shadow its shape.
    juce::Path under;
    under.addRoundedRectangle (bounds.getX(), bounds.getBottom(), bounds.getWidth(), t, t / 2.0f);
    shadow.drawForPath (g, under);

    const auto point = getPointBounds();
    // Kept by every paint that draws the point, whatever caused it, so the next tick erases the
    // place last drawn. The margin of 2 covers the ring's stroke.
    lastPointArea = point.expanded (2.0f).getSmallestIntegerContainer();
    g.setColour (juce::Colour (0xFFCCD0D5).withAlpha (active ? 1.0f : 0.5f));
    g.drawEllipse (point, 1.0f);
    g.fillEllipse (point.withSizeKeepingCentre (0.4f * point.getWidth(), 0.4f * point.getHeight()));
}
