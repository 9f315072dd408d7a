/*
 * Runs the header strip of one layer: a group name button, previous and next arrows, and a menu of
 * layer actions. bind() ties the buttons to a layer's index and listens to that layer; clicks then
 * go to the manager and its group manager, and their callbacks bring the name and the toggle state
 * back. The group manager is listened to from construction on, so callbacks have to cope with no
 * layer being bound.
 */
#include "controls/QVLayerController.h"

#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "kiln/Percent.h"
#include "library/QVColourDestinations.h"
#include "resources/QVImages.h"

namespace
{
void setImages (QVDrawableButton& button, const char* normal, const char* down)
{
    button.setImages (QVImages::getDrawable (normal), nullptr, QVImages::getDrawable (down));
}

void keepEditsUndoable (juce::Component& caller, QVManager& manager, std::uint8_t layer)
{
    // The range test comes first because it guards getLayer(). An untouched layer has no edits to
    // lose, so it adds no undo step.
    if (layer < QVState::numLayers && manager.getCurrentState().getLayer (layer).isTouched())
        QVUndoHistory::forComponent (&caller).push();
}
} // namespace

QVLayerController::QVLayerController (QVManager& m) : manager (m)
{
    menuButton.drawBody = false;
    menuButton.setImages (QVImages::getDrawable ("menu_off"), nullptr, nullptr, nullptr,
                          QVImages::getDrawable ("menu_on"));
    menuButton.setClickingTogglesState (true);

    layerMenu.setLookAndFeel (&menuLook);

    nextButton.drawBody = false;
    setImages (nextButton, "pointer_right_on", "pointer_right_off");
    previousButton.drawBody = false;
    setImages (previousButton, "pointer_left_on", "pointer_left_off");

    groupNameButton.drawBody = false;
    groupNameButton.textColour = juce::Colours::white;
    groupNameButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    groupNameButton.setClickingTogglesState (true);
    // This text stands until bind() runs refreshGroupName().
    groupNameButton.setButtonText ("LOAD SAMPLER");
    groupNameButton.setComponentID (groupPopupAreaId);

    addAndMakeVisible (menuButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (groupNameButton);

    manager.getGroupManager().addListener (this);
}

QVLayerController::~QVLayerController()
{
    // Both registrations hold a raw pointer to this object, so both have to end here.
    manager.getGroupManager().removeListener (this);
    unbind();
}

void QVLayerController::bind (QVLayer& newLayer)
{
    if (layer != nullptr && layer != &newLayer)
        unbind();

    layer = &newLayer;
    // The handlers capture the index by value, so binding another layer has to replace them all,
    // as the lines below do.
    const auto index = (std::uint8_t)newLayer.getIndex();

    menuButton.onClick = [this, index] { showLayerMenu (index); };
    // The click has already flipped the toggle when this runs, so the state read here is the
    // visibility being asked for.
    groupNameButton.onClick = [this, index] {
        manager.getGroupManager().setShowGroupPopup (groupNameButton.getToggleState(), this,
                                                     (std::int8_t)index);
    };
    nextButton.onClick = [this, index] { loadAdjacentGroup (*this, manager, index, 1); };
    previousButton.onClick = [this, index] { loadAdjacentGroup (*this, manager, index, -1); };

    refreshGroupName();
    newLayer.addListener (this);
}

void QVLayerController::unbind()
{
    // This call reaches into the layer, so a bound layer has to be alive still when it is unbound
    // or when this object is destroyed.
    if (layer != nullptr)
        layer->removeListener (this);

    layer = nullptr;
}

//==============================================================================
void QVLayerController::loadGroup (juce::Component& caller, QVManager& manager, const juce::String& groupName,
                                   std::uint8_t layer)
{
    // The copy keeps the name intact even if the reference points into data that the undo push or
    // the load replaces.
    const auto name = groupName;
    keepEditsUndoable (caller, manager, layer);
    manager.getGroupManager().loadGroupWithName (name, layer, false);
}

void QVLayerController::loadAdjacentGroup (juce::Component& caller, QVManager& manager, std::uint8_t layer,
                                           std::int8_t direction)
{
    auto& groups = manager.getGroupManager();

    // Leaving before the undo push means that a click with no groups to step through adds no undo
    // step.
    if (groups.getGroupNameSet().empty())
        return;

    keepEditsUndoable (caller, manager, layer);
    groups.loadAdjacentGroup (layer, direction);
}

//==============================================================================
void QVLayerController::fillLayerMenu()
{
    const auto canPaste = manager.getLayerClipboard() != nullptr;

    // The menu is a member that is filled afresh at each opening. Without the clear its items
    // would pile up, and the paste item would not follow the clipboard.
    layerMenu.clear();
    layerMenu.addItem (copyLayerItem, "COPY LAYER", true, true);
    layerMenu.addItem (pasteLayerItem, "PASTE LAYER", canPaste, canPaste);
    layerMenu.addItem (createNewSourceItem, "CREATE NEW SOURCE", true, true);
    layerMenu.addItem (clearLayerItem, "CLEAR LAYER", true, true);
}

void QVLayerController::showLayerMenu (int layerIndex)
{
    fillLayerMenu();

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withParentComponent (getTopLevelComponent())
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1);

    // The menu answers later, possibly after the header has gone with its editor.
    layerMenu.showMenuAsync (
        options,
        [safe = juce::Component::SafePointer<QVLayerController> (this), layerIndex] (int result)
        {
            if (auto* controller = safe.getComponent())
                controller->layerMenuItemChosen (result, layerIndex);
        });
}

void QVLayerController::layerMenuItemChosen (int result, int layerIndex)
{
    const auto index = (std::uint8_t)layerIndex;

    switch (result)
    {
        case copyLayerItem:
            manager.copyLayer (index);
            break;
        case pasteLayerItem:
            manager.pasteLayer (index);
            break;
        case createNewSourceItem:
            manager.getGroupManager().setCreateGroupActive (true, index, true);
            break;
        case clearLayerItem:
        {
            // The snapshot has to precede the reset to hold the layer's old contents. Unlike a
            // group load, clearing pushes one whether or not the layer was touched.
            QVUndoHistory::forComponent (this).push();
            auto& listeners = manager.getListeners();
            // Listeners hear of the change before the reset and again after it; the group load
            // follows only once the state has settled.
            listeners.call (&QVManager::Listener::stateWillChange);
            manager.getCurrentState().resetLayer (layerIndex);
            listeners.call (&QVManager::Listener::stateChanged);
            manager.getGroupManager().loadGroupWithName ({}, index, false);
            break;
        }
        // Dismissing the menu without a choice gives 0 and ends here. The toggle is reset without
        // notification, so the button's handler does not open the menu again.
        default:
            manager.getGroupManager().setCreateGroupActive (false, 0, true);
            menuButton.setToggleState (false, juce::dontSendNotification);
            break;
    }
}

//==============================================================================
void QVLayerController::groupNameChanged (const juce::String&)
{
    // The name passed in is ignored; the one for the bound layer is looked up instead, so a change
    // to another layer leaves this text correct.
    refreshGroupName();
}

void QVLayerController::groupPopupVisibilityChanged (bool show, juce::Component*, std::int8_t popupLayer)
{
    // A popup opened for another layer switches this button off. No notification is sent, as that
    // would run the click handler and ask for the popup again.
    const auto forThisLayer = show && layer != nullptr && popupLayer == layer->getIndex();
    groupNameButton.setToggleState (forThisLayer, juce::dontSendNotification);
}

void QVLayerController::layerTouchedChanged()
{
    refreshGroupName();
}

void QVLayerController::refreshGroupName()
{
    if (layer == nullptr)
        return;

    const auto& name = manager.getGroupManager().getGroupName (layer->getIndex());

    // The first character of the name is never shown: "xPiano" on a touched layer reads "Piano
    // (edit)".
    if (name.isEmpty())
        groupNameButton.setButtonText ("-");
    else
        groupNameButton.setButtonText (name.substring (1) + (layer->isTouched() ? " (edit)" : ""));
}

//==============================================================================
void QVLayerController::paint (juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour (QVManager::getColourFor (this, QVColourButton));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kiln::percentOf (h, 23.6542f));
}

void QVLayerController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Space goes to the menu first, then next, then previous, and the name takes what is left, so
    // no width turns negative. At 200 by 20 the menu gets 26, each arrow 20 and the name 134. At
    // 30 by 20 they get 3, 20, 7 and 0.
    const auto menuWidth = juce::jmin (w, kiln::truncatedPercentOf ((float)w, 13.2f));
    const auto rest = w - menuWidth;
    const auto nextSide = juce::jmin (rest, h);
    const auto previousSide = juce::jmin (rest - nextSide, h);

    menuButton.setBounds (rest, 0, menuWidth, h);
    nextButton.setBounds (rest - nextSide, 0, nextSide, nextSide);
    previousButton.setBounds (0, 0, previousSide, previousSide);
    groupNameButton.setBounds (previousSide, 0, rest - nextSide - previousSide, h);
}
