/*
 * Lists the saved groups as radio buttons in a scrolling grid, with a row of commands below, and
 * turns presses into calls on the shared group manager. setLayer picks the layer those calls act
 * on; a question or file chooser keeps the binding count of its moment and its answer is dropped
 * if the count has moved on. Group names carry one leading character, cut off for display and put
 * back as "G" when a name button loads its group. Loads and imports push an undo step just before
 * the manager call. The grid's size depends on its buttons, so prepareToShow has to run before the
 * panel's resized.
 */
#include "soundeditor/QVGroupsPanel.h"

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVUndoHistory.h"
#include "kiln/Percent.h"
#include "soundeditor/QVSampleChooser.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour boxColour{ 28, 28, 35 };
const juce::Colour textColour{ 147, 149, 170 };
const juce::Colour pressedBodyColour{ 67, 65, 83 };
const juce::String groupMenuArea = "GroupPopMenuArea";

std::unique_ptr<kiln::DropShadow> makeShadow (float scale)
{
    // The blur radius is in physical pixels: scale 1 gives 10, scale 2 gives 20. The empty offset
    // keeps the shadow even on all sides.
    return std::make_unique<kiln::DropShadow> (juce::Colours::black.withAlpha (0.25f),
                                               juce::roundToInt (10.0f * scale), juce::Point<int>());
}

std::unique_ptr<QVTextButton> makeCommand (const juce::String& text)
{
    auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->fontHeight = 32.0f;
    button->drawBody = true;
    button->insetX = 0.0f;
    button->insetY = 0.0f;
    button->textColour = textColour;
    button->textOnColour = juce::Colours::white;
    button->bodyDownColour = pressedBodyColour;
    button->setComponentID (groupMenuArea);
    return button;
}
} // namespace

//==============================================================================
QVGroupsPanel::ListOfGroups::ListOfGroups (QVGroupsPanel& p) : panel (p) {}

void QVGroupsPanel::ListOfGroups::prepareToShow()
{
    // Destroying the buttons also takes them out of this component, so no removal is needed.
    buttons.clear();

    const auto& current = panel.getLayerGroupName();

    for (const auto& name : panel.groups.getGroupNameSet())
    {
        auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (nameRadioGroup);
        button->setButtonText (name.substring (1));
        // Compares full names, leading character included. No notification is sent, so marking the
        // loaded group does not load it again.
        button->setToggleState (name == current, juce::dontSendNotification);
        button->setComponentID (groupMenuArea);
        button->fontHeight = 32.0f;
        button->textColour = textColour;
        button->textOnColour = juce::Colours::white;
        button->drawBody = true;
        button->bodyOnColour = pressedBodyColour;
        button->bodyDownColour = juce::Colours::transparentBlack;
        button->insetX = 6.5f;
        button->insetY = 6.5f;

        // The button stays at its address when the unique_ptr moves into the vector, and it owns
        // the lambda, so this pointer cannot outlive it.
        auto* raw = button.get();
        button->onClick = [this, raw] { nameClicked (*raw); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    // New buttons have no bounds yet, and a later setSize to the same size would not trigger a
    // layout. The panel reads the first button's height, so it must be set here.
    resized();
}

// Clicking the name that is already on gets past the first check too, as a radio button stays on,
// and loads the group afresh.
void QVGroupsPanel::ListOfGroups::nameClicked (QVTextButton& button)
{
    // The radio group switches the others off with a click of their own.
    if (!button.getToggleState() || panel.layer == nullptr)
        return;

    // Loading replaces the layer's sounds, saved or not.
    QVUndoHistory::forComponent (this).push();
    panel.groups.loadGroupWithName ("G" + button.getButtonText(), panel.getLayerIndex(), false);
}

void QVGroupsPanel::ListOfGroups::resized()
{
    const auto width = (float)getWidth();
    const auto itemWidth = percentOf (width, 20.0f);
    // Taken from the width, not the height: the panel sets this component's height from the
    // buttons, so using it here would be circular.
    const auto itemHeight = percentOf (width, 4.2f);

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    // Equal minimum and maximum sizes stop the flex layout from stretching or squeezing buttons in
    // a row that is not full.
    for (const auto& button : buttons)
        box.items.add (juce::FlexItem (*button)
                           .withMinWidth (itemWidth)
                           .withMaxWidth (itemWidth)
                           .withMinHeight (itemHeight)
                           .withMaxHeight (itemHeight));

    box.performLayout (getLocalBounds());
}

//==============================================================================
QVGroupsPanel::QVGroupsPanel (QVManager& m) : manager (m), groups (m.getGroupManager())
{
    shadow = makeShadow (1.0f);
    lastFolder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    setInterceptsMouseClicks (false, true);

    list = std::make_unique<ListOfGroups> (*this);
    addAndMakeVisible (*list);

    viewport = std::make_unique<juce::Viewport>();
    // Moves the list into the viewport. The false leaves ownership with the panel, so the list
    // must outlive the viewport.
    viewport->setViewedComponent (list.get(), false);
    viewport->setScrollBarsShown (true, false, true, false);
    viewport->setScrollBarThickness (12);
    addAndMakeVisible (*viewport);

    closeButton = makeCommand ("CLOSE");
    createNewButton = makeCommand ("CREATE NEW");
    removeButton = makeCommand ("REMOVE");
    importButton = makeCommand ("IMPORT");
    exportButton = makeCommand ("EXPORT");
    duplicateButton = makeCommand ("DUPLICATE");

    for (auto* button : { closeButton.get(), createNewButton.get(), removeButton.get(), importButton.get(),
                          exportButton.get(), duplicateButton.get() })
        addAndMakeVisible (*button);

    // The panel does not hide itself; it only asks the manager to.
    closeButton->onClick = [this] { groups.setShowGroupPopupForSoundEditor (false); };
    createNewButton->onClick = [this]
    {
        // Without this check getLayerIndex would answer 0 and the new group would go to the first
        // layer.
        if (layer != nullptr)
            groups.setCreateGroupActive (true, getLayerIndex(), true);
    };
    removeButton->onClick = [this] { removeClicked(); };
    importButton->onClick = [this] { importClicked(); };
    exportButton->onClick = [this] { exportClicked(); };
    duplicateButton->onClick = [this]
    {
        if (layer != nullptr && getLayerGroupName().isNotEmpty())
            groups.duplicateCurrentGroup (getLayerIndex());
    };

    // The launcher only captures the panel that owns it. The chooser is kept in a member because
    // it must stay alive until its asynchronous answer arrives.
    launchFileChooser = [this] (const ChooserRequest& request, std::function<void (const juce::URL&)> answer)
    {
        // Replacing the chooser deletes an earlier one, whose answer then never comes.
        fileChooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns,
                                                           true, false, this);
        const auto modes =
            request.saving
                ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting
                : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        fileChooser->launchAsync (modes,
                                  [answer = std::move (answer)] (const juce::FileChooser& chooser)
                                  {
                                      const auto results = chooser.getURLResults();
                                      // Cancelling gives no results and is passed on as an empty
                                      // URL, which both callers test for.
                                      answer (results.isEmpty() ? juce::URL() : results.getReference (0));
                                  });
    };

    // Comes last because a notification uses the list, the viewport and all the buttons.
    groups.addListener (this);
}

QVGroupsPanel::~QVGroupsPanel()
{
    // Comes first, so that no notification reaches a panel whose children are already gone.
    groups.removeListener (this);

    fileChooser.reset();
    // Goes before the list, which it shows but does not own.
    viewport.reset();
    shadow.reset();
    duplicateButton.reset();
    exportButton.reset();
    importButton.reset();
    removeButton.reset();
    createNewButton.reset();
    closeButton.reset();
    list.reset();
}

void QVGroupsPanel::setLayer (QVLayer* newLayer)
{
    // Setting the same layer again keeps pending answers valid. Going from layer A to B and back
    // to A takes the count from 1 to 3, so a question asked during the first stay on A is still
    // dropped.
    if (newLayer != layer)
        ++binding;

    layer = newLayer;
}

std::uint8_t QVGroupsPanel::getLayerIndex() const
{
    // Falls back to 0 without a layer and clamps other values to the valid range, so callers must
    // check for a layer themselves before acting on the index.
    return (std::uint8_t)juce::jlimit (0, QVGroupManager::numLayers - 1,
                                       layer != nullptr ? layer->getIndex() : 0);
}

const juce::String& QVGroupsPanel::getLayerGroupName() const
{
    // Static, so that a reference to it can be returned when there is no layer.
    static const juce::String none;
    return layer != nullptr ? groups.getGroupName (layer->getIndex()) : none;
}

//==============================================================================
void QVGroupsPanel::removeClicked()
{
    if (layer == nullptr || getLayerGroupName().isEmpty())
        return;

    // Yes removes the group the question named, whatever the layer has loaded by then.
    const auto name = getLayerGroupName();

    manager.getPopupController().addPopupMessage (
        QVPopupType::deleteGroup, name.substring (1),
        [safe = juce::Component::SafePointer<QVGroupsPanel> (this), askedFor = binding, name] (int result)
        {
            // The panel may be deleted while the question is open, so the safe pointer is tested
            // before anything else. The full name is removed, though the question showed it
            // without its first character.
            if (safe != nullptr && safe->isStillBound (askedFor) && result == QVPopupController::resultYes)
                safe->groups.removeGroup (name);
        },
        nullptr);
}

// The last folder, as long as it exists; the desktop, where it starts, is not on every machine.
juce::File QVGroupsPanel::startFolder() const
{
    return QVSampleChooser::startFolder (lastFolder,
                                         juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
}

void QVGroupsPanel::importClicked()
{
    // The launcher is a public member that can be replaced or emptied, and calling an empty
    // std::function throws.
    if (layer == nullptr || !launchFileChooser)
        return;

    launchFileChooser (
        { "Import group..", startFolder(), juce::String ("*") + QVGroupManager::archiveExtension, false },
        [safe = juce::Component::SafePointer<QVGroupsPanel> (this), askedFor = binding,
         index = getLayerIndex()] (const juce::URL& url)
        {
            if (safe == nullptr || !safe->isStillBound (askedFor) || url.isEmpty() || !url.isLocalFile())
                return;

            const auto file = url.getLocalFile();

            // Everything below waits for a real file, so a cancelled or failed choice changes
            // neither the remembered folder nor the undo history.
            if (!file.existsAsFile())
                return;

            safe->lastFolder = file.getParentDirectory();

            // The import replaces the layer's sounds, saved or not.
            QVUndoHistory::forComponent (safe.getComponent()).push();
            safe->groups.importGroup (juce::URL (file), index);
        });
}

void QVGroupsPanel::exportClicked()
{
    // Needs sounds but not a group name. A group "GPads" suggests "Pads" plus the extension; an
    // empty name suggests the extension alone.
    if (layer == nullptr || layer->getNumSounds() == 0 || !launchFileChooser)
        return;

    // Joined as text: the group's name is a plain file name, never a path of its own.
    const juce::File suggested (startFolder().getFullPathName() + "/" + getLayerGroupName().substring (1) +
                                QVGroupManager::archiveExtension);

    launchFileChooser ({ "Please select a location...", suggested,
                         juce::String ("*") + QVGroupManager::archiveExtension, true },
                       [safe = juce::Component::SafePointer<QVGroupsPanel> (this), askedFor = binding,
                        index = getLayerIndex()] (const juce::URL& url)
                       {
                           if (safe == nullptr || !safe->isStillBound (askedFor) || url.isEmpty() ||
                               !url.isLocalFile())
                               return;

                           // Unlike an import, the file need not exist yet, so only the URL is
                           // checked.
                           const auto file = url.getLocalFile();
                           safe->lastFolder = file.getParentDirectory();
                           safe->groups.exportGroup (file, index);
                       });
}

void QVGroupsPanel::groupListChanged()
{
    // Changes that arrive while the panel is hidden are not caught up on later by this method; the
    // list stays as it was until prepareToShow is called.
    if (!isShowing())
        return;

    list->prepareToShow();
    // The number of rows may have changed, and the list's height with it.
    resized();
}

//==============================================================================
void QVGroupsPanel::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto e = w * 90.0f / 100.0f;
    const auto c = h * 80.0f / 100.0f;
    // Centres the box: a panel of 1000 x 800 gives one of 900 x 640 at (50, 80).
    const juce::Rectangle<float> box ((w - e) * 0.5f, (h - c) * 0.5f, e, c);

    {
        // The shadow shows only in a ring around the box.
        const juce::Graphics::ScopedSaveState saved (g);
        const auto grow = h * 0.1f / 100.0f;
        const auto ring = h / 100.0f;
        // Limits the blur to a thin margin: at a height of 800, grow is 0.8 and ring 8, so the
        // clip reaches 8.8 beyond the box. Both clips are set before the transform below because
        // they are in unscaled units.
        g.reduceClipRegion (box.expanded (grow + ring).toNearestInt());

        const auto grown = box.expanded (grow);
        // Skips the middle, which the box's fill covers afterwards anyway.
        g.excludeClipRegion (
            grown.withSizeKeepingCentre (grown.getWidth() * 0.9f, grown.getHeight() * 0.9f).toNearestInt());

        outline.clear();
        outline.addRoundedRectangle (grown, 7.0f);

        // Blurred and kept at the screen's own resolution: a mask drawn through a scaling transform costs
        // many times more than one laid on the pixels as it is.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (!juce::approximatelyEqual (scale, shadowScale))
        {
            shadow = makeShadow (scale);
            shadowScale = scale;
        }

        auto onPixels = outline;
        onPixels.applyTransform (juce::AffineTransform::scale (scale));
        // Cancels the context's own scale. At scale 2 an edge at 50 becomes 100 in onPixels, is
        // halved to 50 here and lands on pixel 100. The saved state undoes this at the end of the
        // block, before the box is drawn.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        shadow->drawForPath (g, onPixels);
    }

    g.setColour (boxColour);
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (textColour.withAlpha (0.5f));
    g.drawRoundedRectangle (box, 7.0f, 0.25f);
}

void QVGroupsPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto boxWidth = truncatedPercentOf (w, 90.0f);
    const auto boxHeight = truncatedPercentOf (h, 80.0f);
    const auto boxX = (getWidth() - boxWidth) / 2;

    // The buttons are laid out at the list's width first: their height gives the rows'.
    const auto listWidth = boxWidth - truncatedPercentOf ((float)boxWidth, 6.1f);
    list->setSize (listWidth, list->getHeight());
    const auto& names = list->getButtons();
    // Counts four names to a row, rounded up: 8 names give 11 / 4 = 2 rows, 9 give 12 / 4 = 3.
    const auto rows = ((int)names.size() + 3) / 4;
    // The test for no names also guards front(), which must not be called on an empty vector.
    list->setSize (listWidth, names.empty() ? 0 : rows * names.front()->getHeight());

    const auto sideInset = truncatedPercentOf ((float)boxWidth, 2.4f);
    const auto viewWidth = juce::jmax (0, boxWidth - 2 * sideInset);
    const auto viewHeight =
        juce::jmax (0, juce::jmax (0, boxHeight - 2 * truncatedPercentOf ((float)boxHeight, 7.44f)) -
                           truncatedPercentOf ((float)boxHeight, 2.7f));
    // The top is measured from the panel's upper edge, while the left side starts from the box.
    viewport->setBounds (boxX + sideInset, truncatedPercentOf ((float)boxHeight, 15.7f), viewWidth,
                         viewHeight);

    // Six slots of 16.6 % take up 99.6 % of the view's width, so the six commands fit in one row.
    const auto slot = truncatedPercentOf ((float)viewWidth, 16.6f);
    const auto inset = truncatedPercentOf ((float)boxWidth, 0.3f);
    const auto y = truncatedPercentOf (h, 83.4f);
    const auto buttonWidth = juce::jmax (0, slot - 2 * inset);
    const auto buttonHeight = juce::jmax (0, truncatedPercentOf ((float)boxHeight, 4.9f));
    int k = 0;

    // This order sets the positions from left to right; k moves on one slot per button.
    for (auto* button : { createNewButton.get(), removeButton.get(), importButton.get(), exportButton.get(),
                          duplicateButton.get(), closeButton.get() })
        button->setBounds (viewport->getX() + inset + (k++) * slot, y, buttonWidth, buttonHeight);
}
