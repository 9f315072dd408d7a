/*
 * Connects one strip of controls to one layer and loads dropped groups into it. Clicks write to
 * the bound layer after an undo step is pushed, and the layer's listener callback brings its
 * values back to the buttons without notification, so a refresh never counts as a click. The layer
 * pointer is null while the strip is unbound, and the handlers that use it check it first. Both
 * kinds of drop validate their input completely before they push undo or touch the layer, so a
 * refused drop leaves no trace.
 */
#include "panels/QVLayerComponent.h"

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "kiln/RegularFile.h"
#include "kiln/XmlReader.h"
#include "library/QVColourDestinations.h"
#include "library/QVLibraryManager.h"
#include "panels/QVNormalisedValue.h"
#include "panels/QVProportionalBounds.h"
#include "resources/QVImages.h"

namespace
{
void setUpSquareButton (QVButton& button)
{
    button.square = true;
    button.insetX = 16.4f;
    button.insetY = 16.4f;
    button.cornerSize = 7.261f;
}

void setUpToggle (QVTextButton& button, const char* text, juce::Colour onColour)
{
    setUpSquareButton (button);
    button.setButtonText (text);
    // The toggle state changes before onClick runs, so the click handlers read the new state from
    // the button, not the old one.
    button.setTriggeredOnMouseDown (true);
    button.setClickingTogglesState (true);
    button.downInset = 5.0f;
    button.bodyOnColour = onColour;
    button.textOnColour = juce::Colour (0xFFFFFFFF);
    button.textColour = juce::Colour (0xFF9FA1B7);
    button.fontHeight = 27.54f;
}

void setUpImageButton (QVDrawableButton& button, const char* offImage, const char* downImage)
{
    setUpSquareButton (button);
    button.setTriggeredOnMouseDown (true);
    button.imageInset = 39;
    button.setImages (QVImages::getDrawable (offImage), nullptr, QVImages::getDrawable (downImage));
}

// The library's dice: random groups for the layers the selector names (n: layer n - 1 alone).
template <typename Library>
void randomizeLayers (Library& library, std::uint8_t selector)
{
    // The requires check depends on the template parameter, so for a library without this method
    // the call is left out and the dice does nothing. In a plain function the missing method would
    // not compile.
    if constexpr (requires { library.randomizeLayers (selector); })
        library.randomizeLayers (selector);
}
} // namespace

// The index is clamped because it is used unchecked later on, as a layer number and as a colour
// destination: -1 becomes 0.
QVLayerComponent::QVLayerComponent (QVManager& m, int layerIndex)
    : manager (m), index ((std::uint8_t)juce::jlimit (0, QVState::numLayers - 1, layerIndex)), header (m)
{
    layerSwitch.knobOffColour = juce::Colour (0xFF555369);
    layerSwitch.setButtonText (juce::String (index + 1));
    setUpToggle (soloButton, "S", juce::Colour (0xFFFF707F));
    setUpToggle (linkButton, "L", juce::Colour (0xFF5591FF));
    setUpImageButton (diceButton, "dice3_off", "dice3_on");
    setUpImageButton (toolButton, "editorTool_off", "editorTool_on");
    overlay.drawBody = false;

    // Installed once, for the strip's whole life: a rebind inside one of these clicks (the dice's
    // random groups replace the layer while its click runs) must not destroy the running callback, and
    // none may act on a layer that went.
    layerSwitch.onClick = [this]
    {
        if (layer == nullptr)
            return;

        // The undo step comes before the write it covers. The notification after the write tells
        // the layer's listeners, this strip among them, that the enabled state changed.
        QVUndoHistory::forComponent (this).push();
        layer->getEnabled().setNormalisedValue (QVNormalisedValue::fromBool (layerSwitch.getToggleState()));
        layer->notifyParametersChanged();
    };
    soloButton.onClick = [this]
    {
        if (layer == nullptr)
            return;

        QVUndoHistory::forComponent (this).push();
        layer->getSolo().setNormalisedValue (QVNormalisedValue::fromBool (soloButton.getToggleState()));
    };
    linkButton.onClick = [this]
    {
        if (layer == nullptr)
            return;

        QVUndoHistory::forComponent (this).push();
        layer->getLinked().setNormalisedValue (QVNormalisedValue::fromBool (linkButton.getToggleState()));
    };
    diceButton.onClick = [this]
    {
        if (layer == nullptr)
            return;

        QVUndoHistory::forComponent (this).push();
        randomizeLayers (manager.getLibraryManager(), (std::uint8_t) (index + 1));
    };
    toolButton.onClick = [this]
    {
        if (layer == nullptr)
            return;

        auto& editorState = manager.getEditorState();
        // The layer is chosen before the panel is opened, so the sound editor comes up with this
        // strip's layer already set.
        editorState.setEditedLayer (index);
        editorState.setPanel (QVEditorPanelSoundEditor);
    };
    // Goes through the switch instead of writing to the layer, so the switch's own onClick does
    // the undo step, the write and the notification. JUCE calls it only when the toggle state
    // changes, so nothing happens if the switch is already on.
    overlay.onClick = [this] { layerSwitch.setToggleState (true, juce::sendNotificationSync); };

    addAndMakeVisible (volumePan);
    addAndMakeVisible (header);
    addAndMakeVisible (layerSwitch);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (linkButton);
    addAndMakeVisible (diceButton);
    addAndMakeVisible (toolButton);
    addChildComponent (overlay);
    // The overlay covers the whole strip; at the back it leaves the switch in front of it
    // clickable.
    overlay.toBack();
}

QVLayerComponent::~QVLayerComponent()
{
    unbind();
}

// Moves the strip to a layer, letting go of a different one first. The toggles are set without
// notification, as their onClick would push undo and write the values back. The strip starts
// listening last, when its controls already show the new layer.
void QVLayerComponent::bind (QVState& state, QVLayer& newLayer)
{
    if (layer != nullptr && layer != &newLayer)
        unbind();

    layer = &newLayer;
    layerSwitch.setButtonText (juce::String (index + 1));
    layerSwitch.setToggleState (newLayer.getEnabled().isOn(), juce::dontSendNotification);
    soloButton.setToggleState (newLayer.getSolo().isOn(), juce::dontSendNotification);
    linkButton.setToggleState (newLayer.getLinked().isOn(), juce::dontSendNotification);
    overlay.setVisible (!newLayer.getEnabled().isOn());

    volumePan.bind (state, newLayer);
    header.bind (newLayer);
    updateColours();
    applyEnabledLook (newLayer.getEnabled().isOn());
    newLayer.addListener (this);
}

void QVLayerComponent::unbind()
{
    if (layer == nullptr)
        return;

    // The layer must still be alive here, so a strip has to be unbound before its layer is
    // destroyed.
    layer->removeListener (this);
    header.unbind();
    volumePan.unbind();
    layer = nullptr;
}

void QVLayerComponent::updateColours()
{
    volumePan.updateColours();

    const auto buttonColour = QVManager::getColourFor (this, QVColourButton);
    layerSwitch.knobOnColour = QVManager::getColourFor (this, index);
    layerSwitch.trackColour = buttonColour;
    layerSwitch.darkTextColour = buttonColour;

    for (auto* button :
         { (QVButton*)&soloButton, (QVButton*)&linkButton, (QVButton*)&diceButton, (QVButton*)&toolButton })
        button->bodyColour = buttonColour;

    header.repaint();
    for (auto* button :
         { (juce::Component*)&layerSwitch, (juce::Component*)&soloButton, (juce::Component*)&linkButton,
           (juce::Component*)&diceButton, (juce::Component*)&toolButton })
        button->repaint();
}

void QVLayerComponent::layerParametersChanged()
{
    if (layer == nullptr)
        return;

    soloButton.setToggleState (layer->getSolo().isOn(), juce::dontSendNotification);
    linkButton.setToggleState (layer->getLinked().isOn(), juce::dontSendNotification);
    applyEnabledLook (layer->getEnabled().isOn());
}

// Shows either the full set of controls or just the switch over the clickable overlay; the two are
// never visible together. The switch is set silently and its timer is started here, so the change
// is animated whether it came from a click or from elsewhere.
void QVLayerComponent::applyEnabledLook (bool enabled)
{
    layerSwitch.setToggleState (enabled, juce::dontSendNotification);
    layerSwitch.startTimerHz (QVLayerSwitchButton::animationHz);
    overlay.setVisible (!enabled);

    for (auto* child :
         { (juce::Component*)&volumePan, (juce::Component*)&header, (juce::Component*)&soloButton,
           (juce::Component*)&linkButton, (juce::Component*)&diceButton, (juce::Component*)&toolButton })
        child->setVisible (enabled);

    if (enabled)
        updateColours();

    repaint();
}

//==============================================================================
bool QVLayerComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // JUCE holds the source weakly, so it is null if the component was deleted during the drag.
    return details.sourceComponent != nullptr && details.sourceComponent->getComponentID() == groupSourceId;
}

void QVLayerComponent::itemDragEnter (const SourceDetails&)
{
    setDragHover (true);
}

void QVLayerComponent::itemDragExit (const SourceDetails&)
{
    setDragHover (false);
}

void QVLayerComponent::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so the highlight is cleared here, before a load
    // that may take a while.
    setDragHover (false);
    loadDroppedGroup (details.description);
}

bool QVLayerComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The first file alone decides, and it is also the one that filesDropped loads; further files
    // are ignored.
    return !files.isEmpty() && files[0].endsWith (QVGroupManager::groupExtension);
}

void QVLayerComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    setDragHover (true);
}

void QVLayerComponent::fileDragExit (const juce::StringArray&)
{
    setDragHover (false);
}

void QVLayerComponent::filesDropped (const juce::StringArray& files, int, int)
{
    setDragHover (false);

    // The list is checked again on the drop, and juce::File expects an absolute path.
    if (isInterestedInFileDrag (files) && juce::File::isAbsolutePath (files[0]))
        loadDroppedGroupFile (juce::File (files[0]));
}

void QVLayerComponent::setDragHover (bool hovering)
{
    dragHover = hovering;
    repaint();
}

// Uses the layer pointer unchecked: both callers have returned already if no layer is bound.
void QVLayerComponent::installSounds (const juce::XmlElement& list)
{
    // Opening the samples may take a while: the audio thread plays on and waits only for the swap.
    layer->installSounds (layer->buildSounds (list), &manager.getProcessor().getCallbackLock());
}

// Expects an array of at least three values: the group name, the edited flag and the sound list as
// XML text. Fewer values, a third one that is not text, or XML with another root tag returns false
// before anything changes.
bool QVLayerComponent::loadDroppedGroup (const juce::var& description)
{
    const auto* values = description.getArray();

    if (layer == nullptr || values == nullptr || values->size() < 3 || !(*values)[2].isString())
        return false;

    // The drag may come from another window, so its text is read like any document from outside.
    const auto list = kiln::XmlReader::parse ((*values)[2].toString());

    if (list == nullptr || !(list->hasTagName ("Sounds") || list->hasTagName (QVGroupManager::groupRootTag)))
        return false;

    QVUndoHistory::forComponent (this).push();
    installSounds (*list);

    // As a preset's layer: the group it names, and its own list when it was edited.
    manager.getGroupManager().setGroupName ((*values)[0].toString(), index);
    layer->setTouched ((bool)(*values)[1]);
    layer->notifyTouchedChanged();
    return true;
}

bool QVLayerComponent::loadDroppedGroupFile (const juce::File& file)
{
    if (layer == nullptr)
        return false;

    auto& groups = manager.getGroupManager();
    // Library names carry a leading G that the file name lacks, so a file called Pad is looked up
    // as GPad. The name alone is not enough: a file elsewhere may share it, so the path found must
    // also be this very file.
    const auto name = "G" + file.getFileNameWithoutExtension();

    // A group of the library loads as every group load does, by name.
    if (const auto own = groups.getFileOfName (name); own.has_value() && *own == file)
    {
        if (!kiln::RegularFile::isRegularFile (file))
            return false;

        QVUndoHistory::forComponent (this).push();
        return groups.loadGroupWithName (name, index, false);
    }

    // One from elsewhere brings its sounds but is no group of this library: the layer keeps them as its
    // own edited list, the sample paths resolved below the library as for any group.
    const auto root = kiln::XmlReader::parseFile (file);

    // A file must have the group root tag; the bare sound list that a library drag may carry is
    // not accepted here.
    if (root == nullptr || !root->hasTagName (QVGroupManager::groupRootTag))
        return false;

    QVUndoHistory::forComponent (this).push();
    installSounds (*root);
    // The empty name keeps the layer from showing a library group that does not hold these sounds.
    groups.setGroupName ({}, index);
    layer->setTouched (true);
    layer->notifyTouchedChanged();
    return true;
}

//==============================================================================
void QVLayerComponent::paint (juce::Graphics& g)
{
    if (!dragHover)
        return;

    const auto h = (float)getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.4f), 0.0f,
                                                       juce::Colours::white.withAlpha (0.0f), h));
    g.fillAll();
}

void QVLayerComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    auto area = getLocalBounds();

    // Pieces are cut off from the bottom up. At a height of 200 the volume and pan take 104, then
    // the header takes 33 of the remaining 96 and is inset by 1 above and below. The jmin calls
    // keep a piece from exceeding what is left.
    volumePan.setBounds (area.removeFromBottom (juce::jmin (getHeight(), (int)(0.52463f * h))));
    header.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), (int)(0.168f * h)))
                          .reduced ((int)(0.053f * w), (int)(0.00781f * h)));

    layerSwitch.setBounds (proportionalBounds (*this, 0.054f, 0.07414f, 0.422f, 0.195f));
    toolButton.setBounds (proportionalBounds (*this, 0.55721f, 0.06f, 0.1138f, 0.2031f));
    diceButton.setBounds (proportionalBounds (*this, 0.657687f, 0.06f, 0.1138f, 0.2031f));
    linkButton.setBounds (proportionalBounds (*this, 0.759198f, 0.06f, 0.1138f, 0.2031f));
    soloButton.setBounds (proportionalBounds (*this, 0.8536f, 0.06f, 0.1138f, 0.2031f));
    overlay.setBounds (getLocalBounds());
}
