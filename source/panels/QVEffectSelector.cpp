/*
 * Lays out and paints a slot row and carries a slot from one row to another by drag and drop. A
 * drag started on one handle carries only a shared id; the handle it lands on finds the source row
 * through the source component and passes that row's stack and slot to its own row's
 * onSlotDropped, so the effect itself is copied by whoever installed that callback. Hover,
 * selection and drag-over are kept as flags that paint turns into the type box's colour. Call bind
 * before setSelected, which asks the bound stack whether the slot is active.
 */
#include "panels/QVEffectSelector.h"

#include "controls/QVCursors.h"
#include "effects/QVEffectsStack.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
const juce::Colour pageColour (0xFF373645);
const juce::Colour dimText (0xFF9395AA);
} // namespace

// The position in this list fixes the type id: the box numbers its items from 1, so "EMPTY" is id
// 1 and "DELAY", at index 2, is id 3. Reordering the names would change what every id means, and
// numTypes must keep matching their count.
const juce::StringArray& QVEffectSelector::getTypeNames()
{
    static const juce::StringArray names{ "EMPTY",  "REVERB", "DELAY", "EQ",         "FILTER",  "DISTORTION",
                                          "CHORUS", "PHASER", "LOFI",  "COMPRESSOR", "LIMITER", "NOISE" };
    return names;
}

const juce::String& QVEffectSelector::getEffectSlotDragId()
{
    static const juce::String id = juce::Uuid().toString(); // 32 lower-case hexadecimal digits
    return id;
}

//==============================================================================
QVEffectSelector::QVDraggableButton::QVDraggableButton (QVEffectSelector& o)
    : QVTextButton (juce::Colours::transparentBlack), owner (o)
{
    setAlpha (0.0f); // never seen, still takes the mouse
    setMouseCursor (QVCursors::draggingHand());
}

QVEffectSelector::QVDraggableButton::~QVDraggableButton() = default;

juce::Image QVEffectSelector::QVDraggableButton::createDragImage() const
{
    // An image needs at least one pixel each way, and the handle may not have been laid out yet.
    const auto w = juce::jmax (1, getWidth());
    const auto h = juce::jmax (1, getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xFF464557));
    g.fillRoundedRectangle (image.getBounds().toFloat(), (float)h * 50.0f / 100.0f);

    // Ids start at 1 and the names at index 0, hence the minus one: id 4 gives index 3, "EQ". With
    // nothing selected the id is 0, and the clamp turns index -1 into 0, "EMPTY".
    const auto id = owner.typeBox.getSelectedId();
    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont ((float)h * 35.0f / 100.0f, 0.1f));
    g.drawText (getTypeNames()[juce::jmax (0, id - 1)], image.getBounds(), juce::Justification::centred,
                false);
    return image;
}

void QVEffectSelector::QVDraggableButton::mouseDrag (const juce::MouseEvent& e)
{
    // The pointer must travel half the handle's height, 20 pixels for a height of 40, before a
    // press becomes a drag, so a slightly shaky click still selects. Later move events find the
    // drag already active and don't start a second one. A row without a stack has nothing to give.
    if (e.getDistanceFromDragStart() >= juce::roundToInt ((float)getHeight() * 0.5f) &&
        !isDragAndDropActive() && owner.stack != nullptr && !e.mods.isRightButtonDown())
    {
        // The image is as big as the handle, so shifting it back by the pointer's position inside
        // the handle lays it exactly over the handle when the drag starts. Passing true gives the
        // image its own desktop window; otherwise it would be a child of this small button, which
        // is its own drag container.
        const auto offset = juce::Point<int> (-e.x, -e.y);
        startDragging (getEffectSlotDragId(), this, juce::ScaledImage (createDragImage(), 1.0), true,
                       &offset);
    }

    if (!e.mods.isRightButtonDown())
        QVTextButton::mouseDrag (e);
}

void QVEffectSelector::QVDraggableButton::mouseUp (const juce::MouseEvent& e)
{
    setDragOver (false);

    if (!e.mods.isRightButtonDown())
        QVTextButton::mouseUp (e);
}

bool QVEffectSelector::QVDraggableButton::isInterestedInDragSource (const SourceDetails& details)
{
    // This also accepts the handle's own drag, since every row shares the id; itemDropped turns
    // that case away.
    return details.description.toString() == getEffectSlotDragId();
}

void QVEffectSelector::QVDraggableButton::itemDragEnter (const SourceDetails&)
{
    setDragOver (true);
}

void QVEffectSelector::QVDraggableButton::itemDragExit (const SourceDetails&)
{
    setDragOver (false);
}

void QVEffectSelector::QVDraggableButton::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so the highlight has to be cleared here, ahead
    // of the early returns.
    setDragOver (false);

    if (details.description.toString() != getEffectSlotDragId())
        return;

    // The source is held weakly and may be gone by now; the cast then gives null, as it does for a
    // component of another type.
    auto* source = dynamic_cast<QVDraggableButton*> (details.sourceComponent.get());

    if (source == nullptr || source == this)
        return;

    auto& from = source->getOwner();

    // The source's stack and slot are read at the time of the drop, not when the drag began. The
    // callback takes the stack by reference, so it must not be null.
    if (from.stack != nullptr && owner.stack != nullptr && owner.onSlotDropped)
        owner.onSlotDropped (*from.stack, from.slot);
}

void QVEffectSelector::QVDraggableButton::setDragOver (bool over)
{
    dragOver = over;
    // The handle is transparent, so the row is repainted instead: its paint picks the box colour
    // from this flag.
    owner.repaint();
}

//==============================================================================
QVEffectSelector::QVEffectSelector()
{
    setOpaque (true);
    setMouseCursor (QVCursors::draggingHand());

    typeBox.addItemList (getTypeNames(), 1);
    typeBox.setSelectedId (1, juce::dontSendNotification);
    typeBox.setJustificationType (juce::Justification::centred);
    typeBox.setColour (juce::ComboBox::textColourId, dimText);
    typeBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    typeBox.setColour (juce::ComboBox::backgroundColourId, pageColour);
    typeBoxLook.pointerX = 86.234f;
    typeBoxLook.itemFontHeight = 24.5f;
    typeBox.setLookAndFeel (&typeBoxLook);
    typeBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    auto* off = QVImages::getDrawable ("active_off");
    auto* on = QVImages::getDrawable ("active_on");
    activeButton.setImages (off, nullptr, nullptr, off, on);
    activeButton.drawBody = false;
    activeButton.setClickingTogglesState (true);
    activeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Later children lie on top, so the handle must come after the box to get the presses over the
    // box's middle.
    addAndMakeVisible (typeBox);
    addAndMakeVisible (activeButton);
    addAndMakeVisible (dragButton);

    // The arrow lights while the pointer is over the box or its text.
    typeBox.addMouseListener (this, true);
}

QVEffectSelector::~QVEffectSelector()
{
    // The box refers to this row and to the look without owning either, so both ties are cut
    // before the members are destroyed.
    typeBox.removeMouseListener (this);
    typeBox.setLookAndFeel (nullptr);
}

// Only stores the pair: the stack isn't owned, and colours set for the previous slot stay until
// setSelected runs again. A null stack leaves the row unbound, so it neither starts drags nor
// passes on drops.
void QVEffectSelector::bind (QVEffectsStack* newStack, int newSlot) noexcept
{
    stack = newStack;
    slot = newSlot;
}

void QVEffectSelector::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    dragButton.setToggleState (selected, juce::dontSendNotification);
    const auto on = stack != nullptr && stack->isSlotActive (slot);
    // White needs both a selected row and an active slot; a selected row whose slot is off, or
    // that has no stack, stays dim.
    typeBox.setColour (juce::ComboBox::textColourId, selected && on ? juce::Colours::white : dimText);
    repaint();
}

void QVEffectSelector::setHighlighted (bool on)
{
    // Here the caller supplies the active state, so the stack isn't asked. An unselected row stays
    // dim even when on is true.
    typeBox.setColour (juce::ComboBox::textColourId, selected && on ? juce::Colours::white : dimText);
}

void QVEffectSelector::mouseEnter (const juce::MouseEvent& e)
{
    // The row also receives its own enter events here, and those must not light the arrow. The
    // second test covers the box's children, such as its text label.
    if (e.eventComponent == &typeBox || typeBox.isParentOf (e.eventComponent))
    {
        typeBoxLook.highlighted = true;
        repaint();
    }
}

void QVEffectSelector::mouseExit (const juce::MouseEvent&)
{
    // No test is needed: moving from the box onto its label sends an exit and then an enter, which
    // lights the arrow again.
    typeBoxLook.highlighted = false;
    repaint();
}

void QVEffectSelector::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    g.fillAll (pageColour);

    if (auto* grip = QVImages::getDrawable ("preset_menu_off"))
    {
        // The margin is 36.88% of the height, 18 pixels for a height of 50, but at most half of
        // either side, so a narrow strip shrinks the grip to nothing.
        const auto c = (int)((float)h * 36.88f / 100.0f);
        grip->drawWithin (
            g, gripArea.reduced (juce::jmin (c, gripArea.getWidth() / 2), juce::jmin (c, h / 2)).toFloat(),
            juce::RectanglePlacement::fillDestination, 0.5f);
    }

    // A parent paints before its children, so the colour set here is in place when the box draws
    // itself through this look. Drag-over wins over selected.
    typeBoxLook.boxColour = dragButton.isDragOver() ? juce::Colour (0xFF3D3C4C)
                            : selected              ? juce::Colour (0xFF555369)
                                                    : juce::Colour (0xFF25252F);
}

void QVEffectSelector::resized()
{
    const auto W = (float)getWidth();
    const auto H = getHeight();
    // For a width of 400 the left grip is 35 wide and the box 400 - 35 - 30 = 335, which leaves 30
    // free on the right.
    const auto grip = juce::jmax (0, (int)(W * 8.85f / 100.0f));
    const auto box = juce::jmax (0, getWidth() - grip - (int)(W * 7.7f / 100.0f));
    gripArea = { 0, 0, grip, H };
    typeBox.setBounds (grip, 0, box, H);
    activeButton.setBounds (grip + (int)((float)box * 1.0f / 100.0f), 0, H, H);

    // Continuing with a width of 400, the handle is 268, centred in the box at 35 + 33 = 68, then
    // cut by 24 on its right side to 244.
    const auto handle = (int)(W * 67.0f / 100.0f);
    dragButton.setBounds (grip + (box - handle) / 2, 0, juce::jmax (0, handle - (int)(W * 6.0f / 100.0f)), H);
    typeBoxLook.menuFontHeight = (float)H * 19.158f / 100.0f;
}
