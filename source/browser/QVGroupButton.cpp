/*
 * Shows one layer's group in a preset row, plays the layer from the square at the left and starts
 * a drag from the rest. Group name, edited flag and sounds are read from the library on each call
 * and pass through isOpenPreset, so a row whose preset is not open shows "-" and cannot be
 * dragged. A press on the square sets isPreviewing, which blocks dragging until mouseUp clears
 * both flags. The mouse handlers do not call the base class, so the button's own click handling
 * stays out of it.
 */
#include "controls/QVCursors.h"
#include "browser/QVGroupButton.h"

#include "library/QVBrowsingState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
const juce::Colour bandColour (37, 37, 47);
const juce::Colour listColour (28, 28, 35);
const juce::Colour textColour (147, 149, 170);
const juce::Colour dragColour (118, 131, 148);
// Counted on the stored name, including the one-character prefix that is not shown.
constexpr int maxGroupNameLength = 30;
} // namespace

QVPresetList::PresetItem::PresetComponent::GroupButton::GroupButton (PresetItem& i, std::uint8_t l)
    : juce::TextButton (juce::String()), item (i), layer (l), libraryManager (i.libraryManager)
{
    setOpaque (true);
    setComponentID ("Group");
}

bool QVPresetList::PresetItem::PresetComponent::GroupButton::isOpenPreset() const
{
    // Without the first test, an item with an empty id would count as open whenever no preset is.
    return libraryManager.getBrowsing().getOpenPreset().isNotEmpty() &&
           libraryManager.getBrowsing().getOpenPreset() == item.presetId;
}

juce::String QVPresetList::PresetItem::PresetComponent::GroupButton::getGroupName() const
{
    return isOpenPreset() ? libraryManager.getBrowsing().getOpenLayerGroups()[layer] : juce::String();
}

bool QVPresetList::PresetItem::PresetComponent::GroupButton::isEdited() const
{
    return isOpenPreset() && libraryManager.getBrowsing().getOpenLayerTouched()[layer];
}

const juce::XmlElement* QVPresetList::PresetItem::PresetComponent::GroupButton::getSounds() const
{
    return isOpenPreset() ? libraryManager.getBrowsing().getOpenLayerSounds (layer) : nullptr;
}

juce::String
QVPresetList::PresetItem::PresetComponent::GroupButton::formatGroupName (const juce::String& name,
                                                                         bool edited)
{
    // This comes before the edit mark, so a layer without a group shows a plain "-" even when it
    // is edited.
    if (name.isEmpty())
        return "-";

    // A stored name of 29 characters shows its last 28 in full. One of 30 shows characters 1 to 27
    // and "..", 29 in all.
    auto shown = name.length() >= maxGroupNameLength ? name.substring (1, maxGroupNameLength - 2) + ".."
                                                     : name.substring (1);

    if (edited)
        shown << " (edit)";

    return shown;
}

juce::String QVPresetList::PresetItem::PresetComponent::GroupButton::getGroupDisplayName (
    const juce::String& groupName) const
{
    return formatGroupName (groupName, isEdited());
}

juce::Colour QVPresetList::PresetItem::PresetComponent::GroupButton::getLayerColour() const
{
    // The lookup may find no pack for the preset, and the layer's default colour is used then.
    if (const auto* pack = libraryManager.getPack (libraryManager.findPackIndexOfPreset (item.presetId)))
        return pack->colours[layer];

    return QVLibraryManager::Pack::getDefaultColour (layer);
}

//==============================================================================
void QVPresetList::PresetItem::PresetComponent::GroupButton::mouseMove (const juce::MouseEvent& e)
{
    const auto onPlaySquare = isOnPlaySquare (e);

    // The optional starts empty and equals neither true nor false, so the first move sets the
    // cursor in either zone.
    if (cursorOnPlaySquare == onPlaySquare)
        return;

    cursorOnPlaySquare = onPlaySquare;
    setMouseCursor (onPlaySquare ? juce::MouseCursor (juce::MouseCursor::PointingHandCursor)
                                 : QVCursors::draggingHand());
}

void QVPresetList::PresetItem::PresetComponent::GroupButton::mouseDown (const juce::MouseEvent& e)
{
    // The button never reports a click: a press plays the layer or starts nothing.
    if (!isOnPlaySquare (e))
        return;

    isPreviewing = true;
    libraryManager.previewPreset (item.presetId, layer);
    repaint();
}

void QVPresetList::PresetItem::PresetComponent::GroupButton::mouseUp (const juce::MouseEvent&)
{
    isPreviewing = false;
    isDragging = false;
    // The empty preset id ends the preview. It is sent on every release, also after a drag or a
    // press that played nothing.
    libraryManager.previewPreset ({}, layer);
    repaint();
}

void QVPresetList::PresetItem::PresetComponent::GroupButton::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep coming while the button is held, so isDragging lets only the first one
    // start a drag. Null sounds mean there is nothing to carry.
    if (isPreviewing || isDragging || getSounds() == nullptr)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    // Places the picture's top left corner relative to the pointer. With the pointer at (90, 12)
    // the offset is (-90, -12), so the picture starts exactly over the row.
    const juce::Point<int> offset (-e.x, -e.y);
    isDragging = true;
    container->startDragging (createDragDescription(), this, juce::ScaledImage (createDragImage(), 1.0),
                              false, &offset, &e.source);
}

juce::var QVPresetList::PresetItem::PresetComponent::GroupButton::createDragDescription() const
{
    // The entries have no keys, so their order is the format: name, edited flag, sounds. The
    // sounds travel as text, which stays valid if the library replaces its XML during the drag.
    juce::Array<juce::var> description;
    description.add (getGroupName());
    description.add (isEdited());

    const auto* sounds = getSounds();
    description.add (sounds != nullptr ? sounds->toString() : juce::String());
    return description;
}

juce::Image QVPresetList::PresetItem::PresetComponent::GroupButton::createDragImage() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The size is at least 1 by 1 so that a button without bounds still yields a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.fillAll (dragColour.withAlpha (0.2f));

    const auto textX = (int)(1.2f * (float)h);
    g.setFont (QVFonts::getSemiBoldFont (0.27f * (float)h, 0.1f));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawText (getGroupDisplayName (getGroupName()), textX, 0,
                juce::jmax (0, juce::jmax (0, w - textX) - 2 * h), h, juce::Justification::centredLeft,
                false);
    return image;
}

//==============================================================================
void QVPresetList::PresetItem::PresetComponent::GroupButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = getHeight();
    g.fillAll (item.shaded ? bandColour : listColour);

    // For a row 40 high and wide enough, p is 4 and l is 32. The icon box is then 21.76 square at
    // x 8.96, and the text starts at 53.76. The clickable square is a little larger than the icon,
    // as it spans the full row height.
    const auto p = h * 12 / 100;
    const auto l = (float)juce::jmax (0, h - 2 * p);
    const auto square = juce::jmin (w, l);
    const auto iconWidth = juce::jmax (0.0f, square - 0.32f * l);
    const juce::Rectangle<float> iconBox (0.28f * l, (float)p + 0.16f * l, iconWidth, 0.68f * l);
    const auto hasSounds = getSounds() != nullptr;

    if (auto* icon = QVImages::getDrawable (hasSounds ? "play_active" : "play_inactive"))
    {
        if (isPreviewing)
        {
            auto outline = icon->getOutlineAsPath();

            // An empty outline or box has no size to scale from or to. Otherwise the outline is
            // fitted with its proportions kept and filled in one colour, which drawing the image
            // itself would not do.
            if (!outline.isEmpty() && !iconBox.isEmpty())
            {
                outline.applyTransform (outline.getTransformToScaleToFit (iconBox, true));
                g.setColour (getLayerColour());
                g.fillPath (outline);
            }
        }
        else
        {
            icon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, 1.0f);
        }
    }

    const auto textX = square + juce::jmax (0.0f, square - 0.32f * l);
    g.setColour (textColour);
    g.setFont (QVFonts::getSemiBoldFont (0.40f * l, 0.1f));
    g.drawText (getGroupDisplayName (getGroupName()),
                juce::Rectangle<float> (textX, (float)p, juce::jmax (0.0f, w - textX), l),
                juce::Justification::centredLeft, false);
}
