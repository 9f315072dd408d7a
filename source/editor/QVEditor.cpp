/*
 * Builds the instrument's window, shows the pages that fit the editor state and turns mouse, key
 * and file-drop input into calls on the model. User actions mostly change the manager's objects,
 * whose listener callbacks come back here and move the components, so model and view follow one
 * path. The pages vector is the shared core: resizing, recolouring, binding and the search for a
 * clicked control's modulation destination walk it. A state replacement has to arrive as
 * stateWillChange(), which unbinds the pages, followed by stateChanged(), which binds them to the
 * new state.
 */
#include "editor/QVEditor.h"

#include "browser/QVLibraryPanel.h"
#include "browser/QVTagSelectorPanel.h"

#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "editor/QVArpPatternPopupMenu.h"
#include "editor/QVExterior.h"
#include "editor/QVGroupPopupMenu.h"
#include "editor/QVInfoPanel.h"
#include "editor/QVLayersPanel.h"
#include "kiln/File.h"
#include "kiln/Percent.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVArpPanel.h"
#include "panels/QVChordsPanel.h"
#include "editor/QVEffectsPanel.h"
#include "panels/QVControlsPanel.h"
#include "panels/QVMasterPanel.h"
#include "panels/QVModulationPanel.h"
#include "panels/QVMainPanel.h"
#include "panels/QVSettingsPanel.h"
#include "panels/QVXYPadPanel.h"
#include "soundeditor/QVSoundsEditorPanel.h"

using kiln::truncatedPercentOf;

namespace
{
// True for a destination that is neither a master effect parameter nor the master volume. It
// decides both whether the menu offers the MPE sources and whether a chosen MPE item is carried
// out.
bool isLayerDestination (const QVModulationDestDescriptor& d) noexcept
{
    return d.getIf<QVModulationDestDescriptor::MasterEffectParameter>() == nullptr &&
           d.getIf<QVModulationDestDescriptor::MasterVolume>() == nullptr;
}

// Indexed by item - firstMpeItem, so the order must match mpeItemTexts. With firstMpeItem at 8,
// item 10 gives index 2, the bend source.
const QVModulationSourceId::Alternative mpeSources[] = {
    QVModulationSourceId::MPEStrike{}, QVModulationSourceId::MPELift{}, QVModulationSourceId::MPEBend{},
    QVModulationSourceId::MPEPressure{}, QVModulationSourceId::MPETimbre{}
};

// Same order as mpeSources: a text moved here alone would attach a different source from the one
// it names.
const char* const mpeItemTexts[] = { "ATTACH TO MPE STRIKE", "ATTACH TO MPE LIFT", "ATTACH TO MPE BEND",
                                     "ATTACH TO MPE PRESSURE", "ATTACH TO MPE TIMBRE" };
} // namespace

// The order of the steps matters. resized() uses the overlays and the frame without testing them,
// so they exist before setSize(), and the model's listener lists are joined last, when the
// callbacks find a complete editor.
QVEditor::QVEditor (QVProcessor& p)
    : juce::AudioProcessorEditor (p), tooltipWindow (QVTooltipWindow::getShared()), processor (p),
      manager (p.getManager()), computerKeyboard (manager.getMidiManager())
{
    // The standalone program's windows and dialogs all take the editor's look; in a plug-in the look is
    // the editor's own and the host's process default is left alone.
    if (QVProgramMode::isStandalone())
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    else
        setLookAndFeel (&lookAndFeel);

    auto& editorState = manager.getEditorState();

    // Made before the pages because the library page is given a raw pointer to it.
    tagSelector = std::make_unique<QVTagSelectorPanel>();
    createPages();

    infoPanel = std::make_unique<QVInfoPanel>();
    // The click changes the editor state only; extraPanelChanged() then hides the panel, so the
    // stored value and the view do not drift apart.
    infoPanel->onClick = [this] { manager.getEditorState().setExtraPanel (QVExtraPanelNone); };
    addChildComponent (*infoPanel);

    settingsPanel = std::make_unique<QVSettingsPanel> (manager);
    addChildComponent (*settingsPanel);

    // A new editor never brings back the info or settings overlay by itself.
    editorState.setExtraPanel (QVExtraPanelNone);
    // The editor is not yet a listener of the editor state, so the reset above does not reach
    // extraPanelChanged() and the visibility is set by hand.
    infoPanel->setVisible (editorState.getExtraPanel() == QVExtraPanelInfo);
    settingsPanel->setVisible (editorState.getExtraPanel() == QVExtraPanelSettings);

    // The frame lies over the pages; the pages placed over the whole editor cover it, and the
    // always-on-top ones (the top bar, the overlays, the pop-ups) lie above everything.
    exterior = std::make_unique<QVExterior> (manager);
    addAndMakeVisible (*exterior);

    // Passing false raises the page without giving it the keyboard focus.
    for (auto& entry : pages)
        if (entry.record.placement == Placement::wholeEditor)
            entry.page->toFront (false);

    for (auto& entry : pages)
        if (entry.record.alwaysOnTop)
            entry.page->setAlwaysOnTop (true);

    infoPanel->setAlwaysOnTop (true);
    settingsPanel->setAlwaysOnTop (true);

    // The control menu's items are as wide as their text.
    popupMenuLAF.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    popupMenuLAF.measureItemWidth = true;

    groupPopupMenu = std::make_unique<QVGroupPopupMenu> (manager);
    addChildComponent (*groupPopupMenu);
    groupPopupMenu->setAlwaysOnTop (true);

    arpPatternPopupMenu = std::make_unique<QVArpPatternPopupMenu> (manager);
    addChildComponent (*arpPatternPopupMenu);
    arpPatternPopupMenu->setAlwaysOnTop (true);

    addChildComponent (*tagSelector);
    tagSelector->setAlwaysOnTop (true);

    // Messages raised while no editor was open show at once.
    popupOverlay = std::make_unique<QVPopupOverlay> (manager.getPopupController());
    addChildComponent (*popupOverlay);
    popupOverlay->setAlwaysOnTop (true);
    popupOverlay->showPendingPopups();

    // The controller belongs to the manager and can outlive this editor, so the callback holds the
    // editor weakly and the destructor clears it.
    manager.getPopupController().onLastPopupClosed = [safe = juce::Component::SafePointer<QVEditor> (this)]
    {
        if (safe == nullptr)
            return;

        for (auto& entry : safe->pages)
            if (entry.page->isVisible())
                entry.page->afterLastPopupClosed();
    };

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    // The limits start at 0, so they are computed before the saved size is clamped to them: jlimit
    // (0, 0, width) would give 0 for any width.
    updateResizeLimits();

    // The saved size comes from the host: it is held inside the limits, which also keeps a damaged
    // size of zero or less from giving an invisible editor.
    setSize (juce::jlimit (minWidth, maxWidth, editorState.getWidth()),
             juce::jlimit (minHeight, maxHeight, editorState.getHeight()));
    startTimer (1000);

    if (QVProgramMode::isStandalone())
    {
        // Remembers that the key and focus listeners were added, so the destructor removes them in
        // just that case.
        keysListening = true;
        setWantsKeyboardFocus (true);
        addKeyListener (this);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    // The pages were added hidden and no notification has arrived yet, so the stored panel is
    // applied by hand, after the size is set.
    editorPanelChanged (editorState.getPanel());

    // The hold opens the menu only while both the editor and the pressed component are still there.
    touchAndHold.callback = [safe = juce::Component::SafePointer<QVEditor> (this)] (const juce::MouseEvent* e)
    {
        // The stored event points at the pressed component with a plain pointer, so heldComponent
        // has to be tested before the event is used.
        if (safe != nullptr && safe->heldComponent != nullptr && e != nullptr && e->mods.isRightButtonDown())
            safe->showPopUpForComponent (*e);
    };

    addMouseListener (&inputListener, true);
    // Joined after setSize(), so the clamped opening size is not written back to the editor state;
    // later resizes are.
    addComponentListener (this);
    listenForUndoKeys();

    manager.addListener (this);
    editorState.addListener (this);
    manager.getLibraryManager().addListener (this);
    manager.getGroupManager().addListener (this);
}

// Calls from outside are cut off first, then the overlays and pages go, and the look is detached
// last because the components draw through it.
QVEditor::~QVEditor()
{
    // The tooltip window is shared and may live on, so it is told that the pointer has left while
    // this editor still exists.
    tooltipWindow->pointerLeft (this);

    // The pointer is weak and reads null if the window went first. A living window must drop
    // undoKeys, which is a member and goes with the editor.
    if (undoKeySource != nullptr)
        undoKeySource->removeKeyListener (&undoKeys);

    if (keysListening)
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        removeKeyListener (this);
    }

    // Held notes sit in the MIDI manager's keyboard state, not in the editor, and would go on
    // sounding after the window closes.
    releaseKeyboardNotes();
    touchAndHold.stopTimer();
    touchAndHold.callback = nullptr;

    manager.getPopupController().onLastPopupClosed = nullptr;

    stopTimer();
    removeMouseListener (&inputListener);
    removeComponentListener (this);

    manager.removeListener (this);
    manager.getGroupManager().removeListener (this);
    manager.getLibraryManager().removeListener (this);
    manager.getEditorState().removeListener (this);

    popupOverlay.reset();
    arpPatternPopupMenu.reset();
    groupPopupMenu.reset();
    exterior.reset();
    settingsPanel.reset();
    infoPanel.reset();

    // Pages leave the lists they joined, the last registered first.
    unbindPages();

    // Taken from the back so that the layers block goes before the library page it points to;
    // clear() promises no such order.
    while (!pages.empty())
        pages.pop_back();

    // The process default must not point at a look that is about to go.
    setLookAndFeel (nullptr);
    // The default is reset only if it is still this look. In a plug-in it was never set here, so
    // the host's stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
void QVEditor::createPages()
{
    // Registration order is binding order: MODULATION, VECTOR, EFFECTS before CONTROLS; the sound
    // editor, CHORDS, ARP and MASTER after the layers block. The library page comes first because the
    // preset bar in the layers block steps through its list and must not outlive it.
    libraryPanel =
        &addPage (std::make_unique<QVLibraryPanel> (manager, tagSelector.get()), { .panel = libraryPage });
    // The named pointers do not own their pages. They stay valid while the vector grows, because
    // only the owning unique_ptr moves, not the page.
    modulationPanel = &addPage (std::make_unique<QVModulationPanel>(), { .panel = QVEditorPanelModulation });
    vectorPanel = &addPage (std::make_unique<QVXYPadPanel> (manager), { .panel = QVEditorPanelVector });
    effectsPanel = &addPage (std::make_unique<QVEffectsPanel> (manager), { .panel = QVEditorPanelEffects });
    controlsPanel =
        &addPage (std::make_unique<QVControlsPanel> (manager), { .panel = QVEditorPanelControls });
    mainPanel = &addPage (std::make_unique<QVMainPanel> (manager),
                          { .panel = QVEditorPanelNone, .alwaysOnTop = true });
    // Takes libraryPanel by value, so the library page must already have been added or the layers
    // block would get null.
    layersPanel = &addPage (std::make_unique<QVLayersPanel> (manager, libraryPanel),
                            { .panel = layersBlock, .placement = Placement::layersArea });
    soundsEditorPanel =
        &addPage (std::make_unique<QVSoundsEditorPanel> (manager), { .panel = QVEditorPanelSoundEditor,
                                                                     .placement = Placement::wholeEditor,
                                                                     .followsEditedLayer = true });
    chordsPanel = &addPage (std::make_unique<QVChordsPanel>(), { .panel = QVEditorPanelChords });
    arpPanel = &addPage (std::make_unique<QVArpPanel> (manager), { .panel = QVEditorPanelArpeggiator });
    masterPanel = &addPage (std::make_unique<QVMasterPanel> (manager), { .panel = QVEditorPanelMaster });
}

void QVEditor::addPageComponent (std::unique_ptr<QVPage> page, PageRecord record)
{
    addChildComponent (*page);
    page->bind (manager.getCurrentState());
    // Comes last because the move leaves page empty; the two steps above still need it.
    pages.push_back ({ std::move (page), record });
}

// A visible library overrides the panel value. With the sound editor's panel set and the library
// open, the library page and the layers block show and the sound editor does not; once the library
// closes, the sound editor shows alone.
bool QVEditor::isPageShown (const PageRecord& record, int panel, bool library) const noexcept
{
    if (record.panel == libraryPage)
        return library;

    // The sound editor covers the whole editor, the layers block included, unless the library is up.
    if (record.panel == layersBlock)
        return panel != QVEditorPanelSoundEditor || library;

    return record.panel == panel && !library;
}

void QVEditor::bindPages()
{
    // Fetched anew on each call, since the current state is a different object after a
    // replacement.
    auto& state = manager.getCurrentState();

    for (auto& entry : pages)
        entry.page->bind (state);
}

void QVEditor::unbindPages()
{
    for (auto& entry : pages)
        entry.page->unbind();
}

//==============================================================================
void QVEditor::updateResizeLimits()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    const auto userAreaHeight = display != nullptr ? display->userArea.getHeight() : fallbackUserAreaHeight;

    // Both limits follow from the height alone, not from the display's width. A user area 1080
    // high gives a width base of 1440, so the maximum is about 1368 by 1026 and the minimum about
    // 432 by 324.
    const auto h = (float)userAreaHeight;
    const auto w = (float)((double)userAreaHeight * aspectRatio);

    const auto newMaxWidth = truncatedPercentOf (w, 95.0f);
    const auto newMaxHeight = truncatedPercentOf (h, 95.0f);

    // The timer comes here once a second, so unchanged limits are left alone. Comparing the maxima
    // is enough to notice another display height, as the minima come from the same number.
    if (newMaxWidth == maxWidth && newMaxHeight == maxHeight)
        return;

    maxWidth = newMaxWidth;
    maxHeight = newMaxHeight;
    minWidth = truncatedPercentOf (w, 30.0f);
    minHeight = truncatedPercentOf (h, 30.0f);
    getConstrainer()->setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
}

void QVEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (37, 37, 47));
}

juce::Rectangle<int> QVEditor::getLayersArea() const noexcept
{
    // The margin is a share of the width, the strip below a share of the editor's full height. At
    // 1000 by 750 the margin is 5 and the strip 264 high, which puts the layers area at y 481, 990
    // wide.
    const auto margin = truncatedPercentOf ((float)getWidth(), 0.5f);
    auto inner = getLocalBounds().reduced (margin);
    // A tiny or empty editor must not leave a negative size; the jmin below likewise keeps the
    // strip within what is left.
    inner.setSize (juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
    return inner.removeFromBottom (
        juce::jmin (truncatedPercentOf ((float)getHeight(), 35.31f), inner.getHeight()));
}

juce::Rectangle<int> QVEditor::getPageArea() const noexcept
{
    // Repeats the margin and strip of getLayersArea(), and the two must stay in step or the areas
    // overlap. At 1000 by 750, 740 less 264 and a gap of 5 leaves a page 471 high.
    const auto margin = truncatedPercentOf ((float)getWidth(), 0.5f);
    auto inner = getLocalBounds().reduced (margin);
    inner.setSize (juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
    inner.removeFromBottom (juce::jmin (truncatedPercentOf ((float)getHeight(), 35.31f), inner.getHeight()));
    inner.removeFromBottom (juce::jmin (margin, inner.getHeight()));
    return inner;
}

juce::Rectangle<int> QVEditor::getOverlayArea() const noexcept
{
    // Keeps the top of the page area free for the top bar. At 1000 by 750, 70 of the 471 pixels
    // are cut off, leaving 401 from y 75.
    auto area = getPageArea();
    area.removeFromTop (juce::jmin (truncatedPercentOf ((float)getHeight(), 9.4f), area.getHeight()));
    return area;
}

void QVEditor::resized()
{
    const auto bounds = getLocalBounds();
    popupOverlay->setBounds (bounds);
    groupPopupMenu->setBounds (bounds);
    arpPatternPopupMenu->setBounds (bounds);
    tagSelector->setBounds (bounds);

    const auto pageArea = getPageArea();
    const auto layersArea = getLayersArea();

    for (auto& entry : pages)
    {
        switch (entry.record.placement)
        {
            case Placement::pageArea:
                entry.page->setBounds (pageArea);
                break;
            case Placement::wholeEditor:
                entry.page->setBounds (bounds);
                break;
            case Placement::layersArea:
                entry.page->setBounds (layersArea);
                break;
        }
    }

    infoPanel->setBounds (getOverlayArea());
    settingsPanel->setBounds (getOverlayArea());

    updateColours();

    // The areas are handed over before the bounds, so the frame already knows them when its own
    // size changes.
    exterior->setAreas (pageArea, layersArea);
    exterior->setBounds (bounds);
}

void QVEditor::updateColours()
{
    for (auto& entry : pages)
        entry.page->updateColours();

    if (exterior != nullptr)
        exterior->repaint();
}

//==============================================================================
void QVEditor::editedLayerChanged (int layer)
{
    juce::ignoreUnused (layer);

    // Pages are bound again without an unbind() first, so a page that sets followsEditedLayer must
    // accept bind() while it is already bound.
    for (auto& entry : pages)
        if (entry.record.followsEditedLayer)
            entry.page->bind (manager.getCurrentState());
}

void QVEditor::editorPanelChanged (QVEditorPanel panel)
{
    // Read from the editor state because this method also serves library changes, where the panel
    // value is the same as before.
    const auto library = manager.getEditorState().isLibraryVisible();
    auto libraryWasVisible = false;

    // Has to be found out before the next loop, which changes the visibility it reads.
    for (auto& entry : pages)
        if (entry.record.panel == libraryPage && entry.page->isVisible())
            libraryWasVisible = true;

    // Only the pages that come up or go hear of it, just before: refresh, or hidden.
    for (auto& entry : pages)
    {
        auto& page = *entry.page;
        const auto shown = isPageShown (entry.record, panel, library);

        if (shown && !page.isVisible())
            page.refresh();
        else if (!shown && page.isVisible())
            page.hidden();

        page.setVisible (shown);
    }

    // Colours are renewed both when the library opens and when it closes; libraryWasVisible covers
    // the closing, when library is already false.
    if (library || libraryWasVisible)
        updateColours();

    if (exterior != nullptr)
        exterior->repaint();
}

void QVEditor::extraPanelChanged (QVExtraPanel panel)
{
    // Each overlay shows for exactly one value, so opening one closes the other and
    // QVExtraPanelNone hides both.
    infoPanel->setVisible (panel == QVExtraPanelInfo);

    // Devices come and go while the program runs; the plug-in has no device list.
    if (panel == QVExtraPanelSettings && QVProgramMode::isStandalone())
        settingsPanel->updateAudioDeviceList();

    settingsPanel->setVisible (panel == QVExtraPanelSettings);
}

void QVEditor::libraryVisibilityChanged()
{
    // The same panel with a changed library flag still changes which pages show, so the whole page
    // choice is run again.
    editorPanelChanged (manager.getEditorState().getPanel());
}

void QVEditor::selectedPackChanged()
{
    updateColours();
}

void QVEditor::currentPackChanged()
{
    updateColours();
}

void QVEditor::groupPopupVisibilityChanged (bool show, juce::Component* anchor, std::int8_t layer)
{
    groupPopupMenu->setVisible (show);

    // A request to hide comes without an anchor, as from InputListener::mouseDown(), and then
    // there is nothing to prepare the menu for.
    if (anchor != nullptr)
        groupPopupMenu->prepareToShow (anchor, layer);

    groupPopupMenu->toFront (true);
    groupPopupMenu->repaint();
}

void QVEditor::stateWillChange()
{
    // Notes end and pages let go before the state is replaced; a page still bound afterwards could
    // refer to a state that is gone.
    releaseKeyboardNotes();
    unbindPages();
}

void QVEditor::stateChanged()
{
    bindPages();
}

void QVEditor::mpeModeChanged()
{
    // Ends the notes begun under the earlier mode, so none is held across the change.
    releaseKeyboardNotes();
}

void QVEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moves are ignored, since only the size is stored.
    if (&component == this && wasResized)
        manager.getEditorState().setSize (getWidth(), getHeight());
}

void QVEditor::timerCallback()
{
    // Polled, so that moving the window to another display or changing the desktop's user area
    // brings new limits within about a second.
    updateResizeLimits();
}

//==============================================================================
std::optional<QVModulationDestDescriptor>
QVEditor::getDestinationForComponent (const juce::Component* c) const
{
    // The page that holds the component has the last word: if it answers with nothing, no other
    // page is asked. Components outside the pages, such as the frame and the overlays, have no
    // destination.
    for (const auto& entry : pages)
        if (QVPage::isWithin (c, *entry.page))
            return entry.page->getModulationDestination (c);

    return {};
}

juce::PopupMenu QVEditor::buildControlMenu (const QVModulationDestDescriptor& destination) const
{
    auto& modulation = manager.getCurrentState().getModulationManager();
    const auto source = modulation.getSourceForDestination (destination);

    juce::PopupMenu menu;
    // The method is const but JUCE wants a mutable look; the cast changes nothing in the editor.
    menu.setLookAndFeel (const_cast<QVComboBoxLAF*> (&popupMenuLAF));

    auto header = destination.getName();

    if (source.has_value())
        header << ": " << source->getName();

    menu.addSectionHeader (header);

    // DETACH appears only when there is a source to detach, the same one the header names after
    // the colon.
    if (source.has_value())
    {
        menu.addItem (detachItem, "DETACH");
        menu.addSeparator();
    }

    // isLearningCC() is asked without a destination, so while a learn is pending the menu of any
    // control offers to cancel it instead of starting another.
    if (modulation.isLearningCC())
        menu.addItem (cancelLearnItem, "CANCEL CC LEARN");
    else
        menu.addItem (learnItem, "LEARN CC ATTACHMENT");

    menu.addSeparator();

    // Ids count from 0 and texts from 1: i = 2 gives item 6, "ATTACH TO MODULATION 3", which
    // runControlMenuItem() turns back into engine 2.
    for (int i = 0; i < 4; ++i)
        menu.addItem (firstEngineItem + i, "ATTACH TO MODULATION " + juce::String (i + 1));

    menu.addSeparator();

    if (isLayerDestination (destination))
    {
        // With MPE off the items stay in the menu but are greyed out; for master destinations they
        // are left out altogether.
        const auto mpe = QVSettings::getInstance().isMpeEnabled();

        for (int i = 0; i < 5; ++i)
            menu.addItem (firstMpeItem + i, mpeItemTexts[i], mpe, false);
    }

    return menu;
}

int QVEditor::getControlMenuItemHeight() const noexcept
{
    // The fraction is cut off: a height of 750 gives 37.
    return (int)((double)((float)getHeight() * 5.0f) / 100.0);
}

void QVEditor::showPopUpForComponent (const juce::MouseEvent& event)
{
    const auto destination = getDestinationForComponent (event.eventComponent);

    if (!destination.has_value())
        return;

    auto menu = buildControlMenu (*destination);
    // Set before the menu comes up so that the mouse-up ending a long hold finds it and does not
    // open a second menu.
    controlMenuShowing = true;

    // The screen area must follow the target component, whose setter would otherwise replace it
    // with the component's bounds. The 1 by 1 rectangle opens the menu at the pointer, and the
    // parent keeps it inside the window.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (event.eventComponent)
                             .withTargetScreenArea (
                                 juce::Rectangle<int> (1, 1).withPosition (juce::Desktop::getMousePosition()))
                             .withParentComponent (getTopLevelComponent())
                             .withStandardItemHeight (getControlMenuItemHeight());

    // The menu may outlive the editor (a host closes it) and the state (a preset loads meanwhile): the
    // callback holds the editor weakly and looks the state up when it runs.
    menu.showMenuAsync (options,
                        [safe = juce::Component::SafePointer<QVEditor> (this), d = *destination] (int item)
                        {
                            // Runs on dismissal too, so the flag cannot stay set and block the
                            // next right-click.
                            if (safe != nullptr)
                                safe->controlMenuShowing = false;

                            runControlMenuItem (safe, d, item);
                        });
}

void QVEditor::runControlMenuItem (juce::Component::SafePointer<QVEditor> editor,
                                   const QVModulationDestDescriptor& destination, int item)
{
    // JUCE reports 0 when the menu closes without a choice.
    if (editor == nullptr || item == 0)
        return;

    auto& modulation = editor->manager.getCurrentState().getModulationManager();

    // Items 4 to 7 stand for engines 0 to 3 and 8 to 12 index mpeSources, so 9 adds MPE lift. The
    // layer test is repeated here because the item arrives as a bare number.
    if (item == detachItem)
        modulation.removeModulation (destination);
    else if (item == learnItem)
        modulation.learnCCModulation (destination);
    else if (item == cancelLearnItem)
        modulation.cancelCCLearn();
    else if (item >= firstEngineItem && item < firstEngineItem + 4)
        modulation.addModulation (QVModulationSourceId::ModulationEngine{ item - firstEngineItem },
                                  destination);
    else if (item >= firstMpeItem && item < firstMpeItem + 5 && isLayerDestination (destination))
        std::visit ([&] (const auto& s) { modulation.addModulation (s, destination); },
                    mpeSources[item - firstMpeItem]);
}

//==============================================================================
void QVEditor::InputListener::mouseDown (const juce::MouseEvent& e)
{
    auto& groups = editor.manager.getGroupManager();

    // A press outside the group menu closes it and does nothing more here. It goes through the
    // group manager, whose notification hides the menu. originalComponent is the component
    // actually pressed, so the test holds for children too.
    if (editor.groupPopupMenu->isVisible() &&
        e.originalComponent->getComponentID() != QVGroupPopupMenu::areaId)
    {
        groups.setShowGroupPopup (false, nullptr, (std::int8_t)QVGroupPopupMenu::noLayer);
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        // The event is stored because it is needed 500 ms later, when this call has long returned.
        // The weak pointer beside it tells whether its component still exists then.
        editor.touchAndHold.store (e);
        editor.heldComponent = e.eventComponent;
        editor.touchAndHold.startTimer (holdMilliseconds);
    }
}

void QVEditor::InputListener::mouseDrag (const juce::MouseEvent& e)
{
    // Up to 8 pixels of jitter still count as holding; a longer drag gives up the timed menu.
    if (e.mods.isRightButtonDown() && e.getDistanceFromDragStart() > holdSlopPixels &&
        editor.touchAndHold.isTimerRunning())
        editor.touchAndHold.stopTimer();
}

void QVEditor::InputListener::mouseUp (const juce::MouseEvent& e)
{
    // A JUCE mouse-up event still carries the released button in its modifiers, so this test and
    // the one at the end recognise the right button.
    if (e.mods.isRightButtonDown())
        editor.touchAndHold.stopTimer();

    auto& groups = editor.manager.getGroupManager();
    const auto originalId = e.originalComponent->getComponentID();

    if (e.eventComponent->getComponentID() != "groupTextEditor" && groups.isCreateGroupActive() &&
        originalId != QVGroupPopupMenu::areaId && groups.isGroupPopupForSoundEditorShown())
    {
        // Asked of the page rather than the panel value, since an open library hides the sound
        // editor while the panel value still names it.
        auto soundEditorShown = false;

        for (auto& entry : editor.pages)
            if (entry.record.panel == QVEditorPanelSoundEditor && entry.page->isVisible())
                soundEditorShown = true;

        groups.setCreateGroupActive (false, 0, soundEditorShown);
    }

    // A right-click shorter than the hold opens the menu here. After a full hold the menu is
    // already up and controlMenuShowing stops a second one.
    if (originalId != QVGroupPopupMenu::areaId && e.mods.isRightButtonDown() && originalId != "MAPPINGS" &&
        !editor.controlMenuShowing)
        editor.showPopUpForComponent (e);
}

//==============================================================================
bool QVEditor::hasKeyboardFocusForNotes() const
{
    if (!QVProgramMode::isStandalone() || isCurrentlyBlockedByAnotherModalComponent())
        return false;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || !(focused == this || isParentOf (focused)))
        return false;

    // Climbs from the focused component through its parents, so focus on something inside a text
    // field counts as typing as well.
    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return false;

    return true;
}

void QVEditor::releaseKeyboardNotes()
{
    computerKeyboard.releaseAll();
}

bool QVEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Only tells JUCE whether the key is used up; the notes themselves start and stop in
    // keyStateChanged().
    return computerKeyboard.keyPressed (key, hasKeyboardFocusForNotes());
}

void QVEditor::parentHierarchyChanged()
{
    // During construction the editor has no parent, so it listens on itself at first; this moves
    // the listener to the real window once the editor is placed in one.
    listenForUndoKeys();
}

// On the window, as a button's shortcut listens: keys that no component inside took reach it wherever
// the focus is, even when nothing has it. The top bar's buttons only answer while they show.
void QVEditor::listenForUndoKeys()
{
    auto* window = getTopLevelComponent();
    // The hierarchy can change further up without giving a different window; then the listener is
    // already in place.
    if (window == undoKeySource.getComponent())
        return;

    if (undoKeySource != nullptr)
        undoKeySource->removeKeyListener (&undoKeys);

    undoKeySource = window;
    window->addKeyListener (&undoKeys);
}

bool QVEditor::UndoKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Mouse buttons are masked out so that a held button does not spoil the exact comparisons
    // below, which also refuse further modifiers such as alt.
    const auto mods = key.getModifiers().withoutMouseButtons().getRawFlags();
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    // Folded to lower case because the key code may arrive as either 'Z' or 'z'.
    const auto isZ = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)key.getKeyCode()) == 'z';
    const auto undo = isZ && mods == command;
    const auto redo = isZ && mods == (command | shift);

    if (!(undo || redo) || editor.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // A text field being edited has its own undo.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return false;

    // The key counts as used even when the history has no step to take, so it does not go on to
    // other listeners.
    auto& history = editor.manager.getUndoHistory();
    if (undo)
        history.undo();
    else
        history.redo();

    return true;
}

bool QVEditor::keyStateChanged (bool, juce::Component*)
{
    if (!QVProgramMode::isStandalone())
        return false;

    // JUCE does not say which key changed, so the keyboard gets a way to ask for each key's
    // present state. The modifiers are read live for the same reason.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return computerKeyboard.keyStateChanged (
        hasKeyboardFocusForNotes(), mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown(),
        [] (const juce::KeyPress& k) { return juce::KeyPress::isKeyCurrentlyDown (k.getKeyCode()); });
}

void QVEditor::globalFocusChanged (juce::Component*)
{
    // Focus moves anywhere in the program arrive here, also from the editor into one of its text
    // fields, so the answer is worked out afresh and the argument ignored.
    computerKeyboard.focusChanged (hasKeyboardFocusForNotes(), [] (const juce::KeyPress& k)
                                   { return juce::KeyPress::isKeyCurrentlyDown (k.getKeyCode()); });
}

//==============================================================================
bool QVEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Exactly one file is accepted, and the ending must match in case: two packs at once are
    // refused.
    return files.size() == 1 && files[0].endsWith (packExtension);
}

void QVEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    exterior->setDropHighlight (true);
}

void QVEditor::fileDragExit (const juce::StringArray&)
{
    exterior->setDropHighlight (false);
}

void QVEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Cleared before the check, so the highlight goes even when the files are refused.
    exterior->setDropHighlight (false);

    if (!isInterestedInFileDrag (files))
        return;

    // The import is started first, then the library opens through the editor state, which brings
    // its page up by way of libraryVisibilityChanged().
    manager.getLibraryManager().importPack (juce::URL (juce::File (files[0])), {}, {});
    manager.getEditorState().setLibraryVisible (true);
}
