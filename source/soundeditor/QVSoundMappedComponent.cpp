/*
 * Turns mouse gestures on a sound's box into edits of the layer's selection, and draws the box
 * with its root marker and sample name. The edge rectangles set on resizing decide what a press
 * grabs, and that zone stays in force for the whole drag. Pointer positions become keys and
 * velocities through the parent map, so without that parent a drag edits nothing. Selecting or
 * editing can make the map replace its boxes, this one included, so pressing and dragging guard
 * against the box being gone before they touch its members again.
 */
#include "controls/QVCursors.h"
#include "soundeditor/QVSoundMappedComponent.h"

#include <cmath>

#include "core/QVLayer.h"
#include "core/QVUndoHistory.h"
#include "groups/QVLayerSoundListOperations.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "sampler/QVSamplerSound.h"
#include "soundeditor/QVSoundsMappingsEditor.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

const juce::Colour QVSoundMappedComponent::oneSampleColour{ 72, 79, 243 };
const juce::Colour QVSoundMappedComponent::severalSamplesColour{ 77, 246, 155 };

QVSoundMappedComponent::QVSoundMappedComponent (QVManager& m, QVLayer& l, QVSamplerSound& s)
    : manager (m), layer (l), sound (s)
{
    setComponentID ("SoundMappedBox");
}

QVSoundMappedComponent::~QVSoundMappedComponent() = default;

// Null while the box has no parent or sits in another kind of component; callers have to test for
// it.
QVSoundsMappingsEditor* QVSoundMappedComponent::getEditor() const
{
    return dynamic_cast<QVSoundsMappingsEditor*> (getParentComponent());
}

//==============================================================================
bool QVSoundMappedComponent::canDragLeftOrRight() const
{
    const auto& operations = layer.getSoundListOperations();
    const auto* first = operations.getFirstSelected();

    if (first == nullptr)
        return false;

    // Comparing with the first is enough, since ranges equal to it are equal to each other. A
    // single selected sound passes; { 60, 72 } and { 48, 72 } together do not.
    bool shared = true;
    operations.forEachSelected ([first, &shared] (QVSamplerSound* s)
                                { shared = shared && s->getSoundRange() == first->getSoundRange(); });
    return shared;
}

bool QVSoundMappedComponent::hasSeveralSelected() const
{
    return layer.getSoundListOperations().getNumSelected() > 1;
}

void QVSoundMappedComponent::selectOnClick()
{
    auto& operations = layer.getSoundListOperations();

    // A press on one of several selected boxes keeps them all, so the drag that follows can move
    // them together.
    if (operations.isSelected (&sound))
        return;

    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        operations.addToSelection (&sound);
    else
        operations.selectOnly (&sound);
}

// Where boxes overlap, the front one gets the mouse, so raising a selected box keeps its
// neighbours from taking the next press.
void QVSoundMappedComponent::updateSelectionState()
{
    if (layer.getSoundListOperations().isSelected (&sound))
        toFront (false);
    else
        toBack();

    repaint();
}

QVSoundMappedComponent::HitZone QVSoundMappedComponent::getHitZone (juce::Point<float> p) const
{
    if (!getLocalBounds().toFloat().contains (p))
        return HitZone::none;

    if (leftEdge.contains (p))
        return HitZone::leftEdge;
    if (rightEdge.contains (p))
        return HitZone::rightEdge;
    if (topEdge.contains (p))
        return HitZone::topEdge;
    if (bottomEdge.contains (p))
        return HitZone::bottomEdge;

    return HitZone::body;
}

juce::String QVSoundMappedComponent::getSampleName (const QVSamplerSound& s)
{
    if (s.getNumSamples() == 0)
        return {};

    // The selected index is clamped to the samples present: index 5 with three samples reads
    // sample 2. The empty case has to return first, as there would be no valid index to clamp to.
    const auto& location =
        s.getSample (juce::jlimit (0, s.getNumSamples() - 1, s.getSelectedSample())).location;
    const auto name = location.getFileName();
    return name.isNotEmpty() ? name : location.getURL().getFileName();
}

bool QVSoundMappedComponent::showsRootPointer() const
{
    // The upper end of the range is exclusive: for { 60, 72 } the top key is 71, so a root of 71
    // hides the pointer and a root of 60 shows it.
    return sound.getRootNote() != sound.getSoundRange().second - 1;
}

//==============================================================================
void QVSoundMappedComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto e = percentOf (w, 10.0f);
    const auto v = percentOf (h, 10.0f);
    // Each strip is limited to the room still left, so a tiny box gets no negative sizes. At 200 x
    // 50 the side strips are 20 wide and 50 high, and the top and bottom strips are 160 x 5
    // between them, which leaves the corners to the sides.
    const auto side = juce::jmin (w, e);
    const auto r = w - side;
    const auto rightSide = juce::jmin (r, e);
    const auto top = juce::jmin (h, v);
    const auto bottom = juce::jmin (h - top, v);

    leftEdge = { 0.0f, 0.0f, side, h };
    rightEdge = { w - rightSide, 0.0f, rightSide, h };
    topEdge = { side, 0.0f, r - rightSide, top };
    bottomEdge = { side, h - bottom, r - rightSide, bottom };
}

void QVSoundMappedComponent::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto m = juce::jmax (h - percentOf (h, 0.5f), 0.0f);
    const auto base = sound.getNumSamples() >= 2 ? severalSamplesColour : oneSampleColour;
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (m - 1.0f, 0.0f));

    g.setColour (base.withAlpha (0.4f));
    g.fillRect (body);

    if (layer.getSoundListOperations().isSelected (&sound))
    {
        g.setColour (base.brighter (0.7f));
        g.drawRect (body, 1.0f);
    }

    g.setColour (juce::Colours::white);
    auto* editor = getEditor();

    // Where the root-note dot and pointer begin, from the top: a name read along the box ends above.
    auto markersTop = h;

    if (editor != nullptr)
    {
        // The map gives the key column in its own coordinates; subtracting the box's position
        // makes them local to this box.
        const auto column =
            editor->getKeyColumnBounds (sound.getRootNote()).translated ((float)-getX(), (float)-getY());
        const auto d = juce::jmax (juce::jmin (4.0f, column.getWidth()), 0.0f);
        g.fillEllipse (column.getX() + column.getWidth() / 2.0f - d / 2.0f, m - 5.0f - d, d, d);
        markersTop = m - 5.0f - d;

        if (showsRootPointer())
            if (auto* pointer = QVImages::getDrawable ("pointer_leftright"))
            {
                pointer->drawWithin (g, { w - 6.3271f - 2.5f * d, m - 3.5f - 2.5f * d, 2.5f * d, 2.5f * d },
                                     juce::RectanglePlacement::centred, 1.0f);
                // The name has to clear the higher of the two markers. At a height of 100, m is
                // 99.5; with a dot of 4 the dot starts at 90.5 and the pointer at 86, so 86 is
                // kept.
                markersTop = juce::jmin (markersTop, m - 3.5f - 2.5f * d);
            }
    }

    const auto name = getSampleName (sound);

    if (name.isEmpty())
        return;

    // The font follows the map's height rather than the box's, so names have one size on large and
    // small boxes alike.
    const auto parentHeight = getParentComponent() != nullptr ? (float)getParentHeight() : h;
    g.setFont (QVFonts::getSemiBoldFont (percentOf (parentHeight, 3.34f), 0.1f));
    g.setColour (juce::Colours::white);

    if (w < h)
    {
        // Reads upward along a narrow box, from above the root-note markers to 3.8 % of the height below
        // its top, shortened to that room.
        const juce::Graphics::ScopedSaveState saved (g);
        // After this quarter turn about the bottom-left corner, x runs up the box from its bottom
        // and y runs to the right, starting at the height h.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 0.0f, h));
        // Continuing with a height of 100 and markers from 86: start is max (5, 14 + 2) = 16, end
        // is 5 + 90 = 95, and the name gets 79 pixels.
        const auto start = juce::jmax (truncatedPercentOf (h, 5.7f), (int)std::ceil (h - markersTop) + 2);
        const auto end = truncatedPercentOf (h, 5.7f) + truncatedPercentOf (h, 90.5f);
        const auto room = juce::jmax (0, end - start);
        // The rectangle is as high as the box, so its y offset alone places the text's bottom: at
        // least 14 pixels in from the box's left side.
        g.drawText (
            QVFonts::shortenToWidth (name, g.getCurrentFont(), (float)room),
            juce::Rectangle<int> (start, juce::jmax (14, truncatedPercentOf (h, 8.39f)), room, getHeight()),
            juce::Justification::bottomLeft, false);
        return;
    }

    g.drawText (name, juce::Rectangle<int> (0, -truncatedPercentOf (h, 5.0f), getWidth(), getHeight()),
                juce::Justification::centred, true);
}

//==============================================================================
void QVSoundMappedComponent::mouseMove (const juce::MouseEvent& e)
{
    switch (getHitZone (e.position))
    {
        case HitZone::leftEdge:
        case HitZone::rightEdge:
            // The same test gates the side edges in mouseDrag(), so the resize cursor appears just
            // where a drag would act.
            setMouseCursor (canDragLeftOrRight() ? juce::MouseCursor::LeftRightResizeCursor
                                                 : juce::MouseCursor::NormalCursor);
            break;
        case HitZone::topEdge:
        case HitZone::bottomEdge:
            setMouseCursor (hasSeveralSelected() ? juce::MouseCursor::NormalCursor
                                                 : juce::MouseCursor::UpDownResizeCursor);
            break;
        case HitZone::body:
            setMouseCursor (QVCursors::draggingHand());
            break;
        case HitZone::none:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
    }
}

void QVSoundMappedComponent::mouseDown (const juce::MouseEvent& e)
{
    hitZone = getHitZone (e.position);
    dragStarted = false;

    // Selecting can lead the map to delete this box; the pointer then turns null and the rest of
    // the method must not run.
    const juce::Component::SafePointer<QVSoundMappedComponent> safe (this);

    if (!layer.getSoundListOperations().isSelected (&sound))
        selectOnClick();

    if (safe == nullptr)
        return;

    if (auto* editor = getEditor())
    {
        const auto p = e.getEventRelativeTo (editor).position;
        // Remembers how far from the sound's lowest key and velocity the box was grabbed, so that
        // a body drag doesn't make it jump to the pointer.
        grabKeyOffset = editor->getNoteAtPosition (p) - sound.getSoundRange().first;
        grabVelocityOffset = editor->getVelocityAtY (p.y) - sound.getMappedVelocityMin();
    }
}

void QVSoundMappedComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A shift press only extends the selection, so moving the mouse during it must not edit
    // anything.
    if (e.mods.isShiftDown() || e.mods.isRightButtonDown())
        return;

    const juce::Component::SafePointer<QVSoundMappedComponent> safe (this);
    selectOnClick();

    auto* editor = safe != nullptr ? getEditor() : nullptr;

    if (editor == nullptr)
        return;

    const auto p = e.getEventRelativeTo (editor).position;
    const auto key = editor->getNoteAtPosition (p);

    // Comes before the drag is marked as started, so a pointer off the keys records no undo step.
    if (key < 0 || key > 127)
        return;

    const auto velocity = editor->getVelocityAtY (p.y);
    auto& operations = layer.getSoundListOperations();

    // Nothing changes until the pointer has really moved, so a shaky click records nothing.
    if (!dragStarted)
    {
        if (e.getDistanceFromDragStart() <= 1)
            return;

        // Stays set until the button is released, so later moves add no further undo steps, and
        // dragging back to the starting point still edits.
        dragStarted = true;
        operations.updateKeyRangeList();
        QVUndoHistory::forComponent (this).push();
    }

    switch (hitZone)
    {
        case HitZone::body:
            // Both arguments are old position minus new. Grabbed at key 64, a sound starting at 60
            // has offset 4; with the pointer on 66 the key argument is 60 + 4 - 66 = -2. Once the
            // sound starts at 62 it is 0, so repeated events don't add up.
            operations.moveSelection (sound.getSoundRange().first + grabKeyOffset - key,
                                      sound.getMappedVelocityMin() + grabVelocityOffset - velocity);
            break;

        case HitZone::leftEdge:
            if (canDragLeftOrRight())
            {
                if (key >= lowestKey)
                    operations.setSoundRangeMin (key);

                // The edit above may have removed this box, and the call below reads its members.
                if (safe != nullptr)
                    extendMappingRangeToPointer (e);
            }
            break;

        case HitZone::rightEdge:
            if (canDragLeftOrRight())
            {
                // The end is exclusive, hence the + 1: with the pointer on key 71 the range ends
                // at 72.
                if (key < highestKey)
                    operations.setSoundRangeMax (key + 1);

                if (safe != nullptr)
                    extendMappingRangeToPointer (e);
            }
            break;

        case HitZone::topEdge:
            // Keeps the two velocity limits at least 9 apart: with a minimum of 40, 49 is accepted
            // and 48 leaves the edge where it was.
            if (velocity >= sound.getMappedVelocityMin() + 9)
                operations.setMappedVelocityMax (velocity);
            break;

        case HitZone::bottomEdge:
            if (velocity <= sound.getMappedVelocityMax() - 9)
                operations.setMappedVelocityMin (velocity);
            break;

        case HitZone::none:
            break;
    }
}

void QVSoundMappedComponent::mouseUp (const juce::MouseEvent& e)
{
    dragStarted = false;

    // After a plain click the zone stays readable through getLastHitZone(); after a drag it is
    // cleared. Selecting comes last in its branch because it may delete this box.
    if (!e.mouseWasDraggedSinceMouseDown())
        selectOnClick();
    else
        hitZone = HitZone::none;
}

void QVSoundMappedComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    // One push ahead of both calls makes them a single undo step.
    QVUndoHistory::forComponent (this).push();

    auto& operations = layer.getSoundListOperations();
    operations.setSoundRangeMin (lowestKey);
    operations.setSoundRangeMax (highestKey);
}

void QVSoundMappedComponent::extendMappingRangeToPointer (const juce::MouseEvent& e)
{
    auto* editor = getEditor();

    if (editor == nullptr)
        return;

    const auto x = e.getEventRelativeTo (editor).position.x;

    // Acts only when the pointer is beyond the right end of the keyboard area. The layer's upper
    // limit then goes one past the sound's range end, capped at 127: 72 gives 73, and 127 stays
    // 127.
    if (x > editor->getKeyboardAreaLeft() + editor->getKeyboardAreaWidth())
        layer.setMappingRangeHigh (juce::jlimit (0, 127, sound.getSoundRange().second + 1));
}
