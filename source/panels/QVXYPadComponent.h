#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/DropShadow.h"
#include "kiln/TimerWhileShowing.h"
#include "library/QVLibraryManager.h"
#include "performance/QVXYPadEngine.h"

class QVManager;

// The vector pad: the area the vector point may take (a square for four enabled layers, a triangle for
// three, a bar for two), the enabled layers' numbers at its corners and the point itself. Presses and
// drags place the point, held to the area; while the pad is held the engine's own movement pauses.
class QVXYPadComponent : public juce::Component,
                         public QVXYPadEngine::Listener,
                         public QVLibraryManager::Listener
{
public:
    static constexpr int movingHz = 30;

    explicit QVXYPadComponent (QVManager& manager);
    ~QVXYPadComponent() override;

    void bind (QVXYPadEngine& engine);
    void unbind();
    void refresh();

    QVXYPadEngine* getBoundEngine() const noexcept { return engine; }
    bool isMovementTimerRunning() const noexcept
    {
        return movementTimer != nullptr && movementTimer->isRunning();
    }
    bool hasMovementTimer() const noexcept { return movementTimer != nullptr; }

    // The shape of the layers' area, the path the point is held to, and the angle of the first layer's
    // corner and the step between corners, for n enabled layers (2, 3 or 4).
    juce::Path getShapePath (int numLayers) const;
    juce::Path getMovementPath (int numLayers) const;
    static float getStartAngle (int numLayers) noexcept;
    static float getAngleStep (int numLayers) noexcept;

    juce::Rectangle<float> getArea() const noexcept { return area; }

    // Where the point is drawn now, and one tick of the moving pad's timer: the engine moves the point
    // without notice, so each tick repaints where it was drawn and where it is.
    juce::Rectangle<float> getPointBounds() const noexcept;
    void tickMovement();
    float getRadius() const noexcept { return radius; }

    // The engine's polar position of a pointer at p, held to the movement path of n layers.
    std::pair<float, float> polarPositionFor (juce::Point<float> p, int numLayers) const;

    void positionChanged (float angle, float distance) override;
    void activeChanged (bool active) override;
    void movementActiveChanged (bool active) override;
    void layersEnabledChanged() override;

    void selectedPackChanged() override { repaint(); }
    void currentPackChanged() override { repaint(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateMovementTimer();
    void setPositionFromPoint (juce::Point<float> p);
    juce::Path getOutlinePath (int numLayers) const;

    QVManager& manager;
    QVXYPadEngine* engine = nullptr;
    juce::Rectangle<float> area;
    float radius = 1.0f;
    kiln::DropShadow shadow{ juce::Colour (0x1A000000), 15, {} };
    std::unique_ptr<kiln::TimerWhileShowing> movementTimer;
    juce::Rectangle<int> lastPointArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXYPadComponent)
};
