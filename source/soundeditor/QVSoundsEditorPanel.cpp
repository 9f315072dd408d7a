/*
 * Lays out the sound-editor page and joins its parts: header, per-sample editor, key and velocity
 * map, and the group list that covers them when open. Binding hands one layer to all four, and
 * unbinding has to happen before that layer goes away. The group manager holds whether the list is
 * open, and the page follows its notifications. Keys and presses are collected here, and several
 * keys change meaning with the list open.
 */
#include "soundeditor/QVSoundsEditorPanel.h"

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "kiln/Percent.h"
#include "soundeditor/QVGroupsPanel.h"
#include "soundeditor/QVSoundEditor.h"
#include "soundeditor/QVSoundEditorTopComponent.h"
#include "soundeditor/QVSoundRemover.h"
#include "soundeditor/QVSoundsMappingsEditor.h"

using kiln::truncatedPercentOf;

const juce::Colour QVSoundsEditorPanel::backgroundColour{ 28, 28, 35 };

namespace
{
// A key with exactly these modifiers (Ctrl is the command key here), its letter in either case.
bool isCommand (const juce::KeyPress& key, juce::juce_wchar letter, int modifiers)
{
    // Comparing all modifiers exactly keeps Ctrl+Z and Ctrl+Shift+Z apart, whichever is tested
    // first. Mouse buttons are masked out, so a shortcut still works while one is held.
    return key.getModifiers().withoutMouseButtons().getRawFlags() == modifiers &&
           juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)key.getKeyCode()) == letter;
}
} // namespace

QVSoundsEditorPanel::QVSoundsEditorPanel (QVManager& m) : manager (m)
{
    // An opaque component must cover its whole area itself, which the fill in paint() does.
    setOpaque (true);
    // The page's keys arrive here while the page or one of its children has the focus.
    setWantsKeyboardFocus (true);

    header = std::make_unique<QVSoundEditorTopComponent> (manager);
    addAndMakeVisible (*header);

    mappingsEditor = std::make_unique<QVSoundsMappingsEditor> (manager);
    addAndMakeVisible (*mappingsEditor);

    groupsPanel = std::make_unique<QVGroupsPanel> (manager);
    addAndMakeVisible (*groupsPanel);

    manager.getGroupManager().setShowGroupPopupForSoundEditor (true);
    // The per-sample editor is added after the list and would otherwise lie in front of it.
    groupsPanel->setAlwaysOnTop (true);

    soundEditor = std::make_unique<QVSoundEditor> (manager);
    addAndMakeVisible (*soundEditor);

    addKeyListener (this);
    // With true, presses on nested children of these three also reach mouseDown(). The group list
    // is not registered here.
    header->addMouseListener (this, true);
    soundEditor->addMouseListener (this, true);
    mappingsEditor->addMouseListener (this, true);

    // Joined last, so the list stays open until the first refresh.
    manager.getGroupManager().addListener (this);
}

QVSoundsEditorPanel::~QVSoundsEditorPanel()
{
    // Leaves the manager first, so no notification arrives while the children are being unbound
    // and destroyed.
    manager.getGroupManager().removeListener (this);
    unbind();

    removeKeyListener (this);
    header->removeMouseListener (this);
    soundEditor->removeMouseListener (this);
    mappingsEditor->removeMouseListener (this);

    groupsPanel.reset();
    mappingsEditor.reset();
    soundEditor.reset();
    header.reset();
}

//==============================================================================
void QVSoundsEditorPanel::bind (QVState& state)
{
    // Resolves the edited layer's index against the given state, so a replaced state yields its
    // own layer object rather than the old one.
    bind (state.getLayer (manager.getEditorState().getEditedLayer()));
}

void QVSoundsEditorPanel::bind (QVLayer& newLayer)
{
    layer = &newLayer;
    header->bind (newLayer);
    mappingsEditor->bind (newLayer);
    groupsPanel->setLayer (&newLayer);
    soundEditor->bind (newLayer);

    // A bind follows every state replacement (an undo from this page among them): the per-sample
    // editor shows the new layer's sounds at once rather than the values of the layer that went.
    soundEditor->refresh();
}

void QVSoundsEditorPanel::unbind()
{
    // Lets go in the reverse order of bind(); each child drops the layer before the page does.
    soundEditor->unbind();
    groupsPanel->setLayer (nullptr);
    mappingsEditor->unbind();
    header->unbind();
    layer = nullptr;
}

void QVSoundsEditorPanel::refresh()
{
    manager.getGroupManager().setShowGroupPopupForSoundEditor (false);

    // JUCE expects a component to be on screen when it takes the focus, and refresh() may run
    // while the page is hidden.
    if (isShowing())
        grabKeyboardFocus();

    header->refresh();
    soundEditor->refresh();
    mappingsEditor->refresh();
}

void QVSoundsEditorPanel::focusMappingsEditor()
{
    if (isShowing())
        mappingsEditor->grabKeyboardFocus();
}

//==============================================================================
void QVSoundsEditorPanel::soundEditorGroupPopupVisibilityChanged (bool show)
{
    groupsPanel->setVisible (show);

    if (show)
    {
        // The list is prepared before the layout that depends on it. The layout is called directly
        // because becoming visible alone doesn't trigger resized().
        groupsPanel->getList().prepareToShow();
        groupsPanel->resized();
    }
}

void QVSoundsEditorPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto* pressed = e.originalComponent;

    // A press on this area leaves the list as it is; otherwise the list would be hidden here
    // before the button is even released.
    if (pressed != nullptr && pressed->getComponentID() == "GroupPopMenuArea")
        return;

    if (manager.getGroupManager().isGroupPopupForSoundEditorShown() && groupsPanel->isVisible())
        manager.getGroupManager().setShowGroupPopupForSoundEditor (false);
}

bool QVSoundsEditorPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto code = key.getKeyCode();
    const auto listOpen = groupsPanel->isVisible();

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // With the list open, Delete goes to the list's own button, so it can't remove sounds
        // hidden behind it. triggerClick() posts the click, which runs after this method has
        // returned.
        if (listOpen)
            groupsPanel->getRemoveButton().triggerClick();
        else
            mappingsEditor->getSoundRemover().askToRemoveSelectedSounds();

        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        if (listOpen)
            groupsPanel->getCloseButton().triggerClick();
        else
            manager.getEditorState().setPanel (QVEditorPanelNone);

        return true;
    }

    // Nothing else on this page moves with them.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        return true;

    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    if (isCommand (key, 'z', command))
    {
        QVUndoHistory::forComponent (this).undo();
        return true;
    }

    if (isCommand (key, 'z', command | shift))
    {
        QVUndoHistory::forComponent (this).redo();
        return true;
    }

    if (isCommand (key, 's', command))
    {
        header->getSaveButton().triggerClick();
        return true;
    }

    if (isCommand (key, 'd', command))
    {
        // Records an undo step by hand, without any edit.
        QVUndoHistory::forComponent (this).push();
        return true;
    }

    return false;
}

//==============================================================================
void QVSoundsEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void QVSoundsEditorPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto margin = truncatedPercentOf (w, 0.5f);

    auto area = getLocalBounds().reduced (margin);
    // Guards against a page smaller than its margins. At 1100 x 700 the margin is 5 and the area
    // 1090 x 690; the header takes 86, the gap 1 and the per-sample editor 349, which leaves 254
    // for the map. The percentages refer to the full page height, not to the reduced area.
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    header->setBounds (area.removeFromTop (juce::jmin (truncatedPercentOf (h, 12.3f), area.getHeight())));
    area.removeFromTop (juce::jmin (1, area.getHeight()));
    soundEditor->setBounds (
        area.removeFromTop (juce::jmin (truncatedPercentOf (h, 49.97f), area.getHeight())));
    mappingsEditor->setBounds (area);
    // The list spans the whole page, margins included.
    groupsPanel->setBounds (getLocalBounds());
}
