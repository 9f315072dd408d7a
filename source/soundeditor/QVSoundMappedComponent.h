#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVLayer;
class QVManager;
class QVSamplerSound;
class QVSoundsMappingsEditor;

// The box of one sound on the key and velocity map. A press selects its sound (shift adds it); dragging
// the body moves the selection, a side edge its key range (when every selected sound shares one), the
// top or bottom edge the velocity range; a double-click spreads the selection over the whole keyboard.
// Each drag records one undo step, once the pointer has moved more than a pixel. The map lays the box
// out and rebuilds it; the box edits only through the layer's sound-list operations.
class QVSoundMappedComponent : public juce::Component
{
public:
    enum class HitZone
    {
        none = 0,
        leftEdge = 1,
        rightEdge = 2,
        topEdge = 3,
        bottomEdge = 4,
        body = 5
    };

    static const juce::Colour oneSampleColour;
    static const juce::Colour severalSamplesColour;

    QVSoundMappedComponent (QVManager& manager, QVLayer& layer, QVSamplerSound& sound);
    ~QVSoundMappedComponent() override;

    QVSamplerSound& getSound() const noexcept { return sound; }

    // At least one sound selected, and every selected sound has the first one's key range.
    bool canDragLeftOrRight() const;
    bool hasSeveralSelected() const;

    // A press on an unselected box: shift adds its sound to the selection, otherwise it alone is selected.
    void selectOnClick();

    // Selected boxes come to the front (without the focus), the others go to the back.
    void updateSelectionState();

    // Edges take 10 % of each side; at the corners the side edges win.
    HitZone getHitZone (juce::Point<float> position) const;
    HitZone getLastHitZone() const noexcept { return hitZone; }

    // The name drawn on a box: the file name of the sound's shown sample.
    static juce::String getSampleName (const QVSamplerSound& sound);

    // The root dot and, when the root is not the sound's top key, the left-right pointer.
    bool showsRootPointer() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    static constexpr int lowestKey = 0;
    static constexpr int highestKey = 127;

private:
    QVSoundsMappingsEditor* getEditor() const;
    void extendMappingRangeToPointer (const juce::MouseEvent& e);

    QVManager& manager;
    QVLayer& layer;
    QVSamplerSound& sound;
    int grabKeyOffset = 0;
    int grabVelocityOffset = 0;
    HitZone hitZone = HitZone::none;
    juce::Rectangle<float> leftEdge, rightEdge, topEdge, bottomEdge;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSoundMappedComponent)
};
