/*
 * Shows the group names as a scrolling list of radio buttons above an anchor component.
 * prepareToShow stores the layer and the anchor, has the list rebuild its rows, and then lays out
 * the panel around them. The rows forward their mouse events to the list, which tells a click from
 * a drag, loads the group named in the row's properties and asks the group manager to close the
 * popup.
 */
#include "editor/QVGroupPopupMenu.h"

#include "controls/QVLayerController.h"
#include "core/QVManager.h"
#include "editor/QVPopupList.h"
#include "groups/QVGroupManager.h"
#include "kiln/Percent.h"

namespace
{
const juce::Identifier groupProperty ("group");
constexpr int groupRadioGroup = 32;
} // namespace

QVGroupPopupMenu::ListOfGroups::ListOfGroups (QVGroupPopupMenu& o) : owner (o) {}

void QVGroupPopupMenu::ListOfGroups::updateContent()
{
    // The layer indexes the group names below, so noLayer (255) and negative layers, which turn
    // into 128 or more as unsigned values, stop here and leave the old rows in place.
    if (owner.layer >= 128)
        return;

    // Row 0 stays the selected one for layout if no name matches the layer's group, though no row
    // is then toggled on.
    owner.selectedRow = 0;
    rows.clear();

    const auto& current = owner.groupManager.getLayerGroupNames()[owner.layer];

    for (const auto& name : owner.groupManager.getGroupNameSet())
    {
        auto& row = *rows.emplace_back (std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        row.setClickingTogglesState (true);
        row.setTriggeredOnMouseDown (false);
        row.setRadioGroupId (groupRadioGroup, juce::sendNotification);
        row.showHoverHighlight = true;
        // The label drops the first character of the name. The full name goes into the row's
        // properties, since loading needs it unshortened.
        row.setButtonText (name.substring (1));

        if (name == current)
        {
            row.setToggleState (true, juce::dontSendNotification);
            owner.selectedRow = (int)rows.size() - 1;
        }

        row.setComponentID (areaId);
        row.fontHeight = 32.0f;
        row.textColour = juce::Colour (147, 149, 170);
        row.textOnColour = juce::Colours::white;
        row.ignoreDownState = true;
        row.drawBody = false;
        addAndMakeVisible (row);
        row.getProperties().set (groupProperty, name);
        row.addMouseListener (this, true);
    }

    resized();
}

void QVGroupPopupMenu::ListOfGroups::resized()
{
    if (rows.empty())
        return;

    const auto rowHeight = QVPopupList::getRowHeight (owner, owner.rowHeightPercent);
    auto area = getLocalBounds();

    for (auto& row : rows)
        row->setBounds (area.removeFromTop (rowHeight));
}

void QVGroupPopupMenu::ListOfGroups::mouseDown (const juce::MouseEvent&)
{
    owner.dragScroller.beginDrag();
}

void QVGroupPopupMenu::ListOfGroups::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a drag has scrolled the list and must not also pick the row under the
    // mouse.
    if (owner.dragScroller.hasDragged)
        return;

    // The list hears its own events as well as those of its rows; a release beside the rows fails
    // this cast and is ignored.
    auto* row = dynamic_cast<QVTextButton*> (e.originalComponent);

    if (row == nullptr)
        return;

    const auto name = row->getProperties()[groupProperty].toString();

    if (name.isEmpty())
        return;

    QVLayerController::loadGroup (owner, owner.manager, name, owner.layer);
    owner.groupManager.setShowGroupPopup (false, nullptr, (std::int8_t)noLayer);
}

//==============================================================================
QVGroupPopupMenu::QVGroupPopupMenu (QVManager& m) : manager (m), groupManager (m.getGroupManager())
{
    setRepaintsOnMouseActivity (false);

    list.setComponentID (areaId);
    addAndMakeVisible (list);

    QVPopupList::setUpViewport (viewport, list);
    addAndMakeVisible (viewport);

    QVPopupList::setUpArrows (*this, viewport, upButton, downButton);
    upButton.setComponentID (areaId);
    downButton.setComponentID (areaId);
}

QVGroupPopupMenu::~QVGroupPopupMenu() = default;

void QVGroupPopupMenu::prepareToShow (juce::Component* newAnchor, std::int8_t newLayer)
{
    if (newAnchor == nullptr)
        return;

    layer = (std::uint8_t)newLayer;
    anchor = newAnchor;
    selectedRow = -1;
    // Has to run before resized, which passes the selectedRow found here and the new rows on to
    // the layout.
    list.updateContent();
    resized();
}

bool QVGroupPopupMenu::hitTest (int x, int y)
{
    return panelBounds.contains ((float)x, (float)y);
}

void QVGroupPopupMenu::paint (juce::Graphics& g)
{
    if (anchor != nullptr)
        QVPopupList::paintPanel (g, *this, panelBounds, shadowPath, shadow);
}

void QVGroupPopupMenu::resized()
{
    // The anchor is a SafePointer and turns null if its component is deleted; the last layout then
    // stays and paint draws nothing.
    if (anchor == nullptr)
        return;

    const auto a = getLocalArea (anchor, anchor->getLocalBounds()).toFloat();
    const auto h = (float)getHeight();
    const auto top = kiln::percentOf (h, 23.0f);
    const auto gap = kiln::percentOf (h, 0.5f);

    // The panel reaches from 23% of the height down to a small gap above the anchor. At a height
    // of 1000 with the anchor at y 800, it starts at 230 and is 800 - 5 - 230 = 565 high. An
    // anchor too close to the top gives height 0, not a negative one.
    panelBounds = { a.getX(), top, a.getWidth(), juce::jmax (0.0f, a.getY() - gap - top) };
    QVPopupList::layOut (*this, panelBounds, upButton, downButton, viewport, list,
                         (int)groupManager.getGroupNameSet().size(), selectedRow, rowHeightPercent);
}
