#include "editor/QVEditor.h"

#include "browser/QVLibraryPanel.h"
#include "core/QVProcessor.h"
#include "editor/QVTagSelectorPanel.h"
#include "kiln/Percent.h"
#include "editor/QVArpPatternPopupMenu.h"
#include "panels/QVArpPanel.h"
#include "panels/QVChordsPanel.h"
#include "panels/QVControlsPanel.h"
#include "panels/QVMainPanel.h"
#include "panels/QVXYPadPanel.h"

using kiln::truncatedPercentOf;

QVEditor::QVEditor (QVProcessor& p)
    : juce::AudioProcessorEditor (p), tooltipWindow (QVTooltipWindow::getShared()), processor (p),
      manager (p.getManager())
{
    // The standalone program's windows and dialogs all take the editor's look; in a plug-in the look is
    // the editor's own and the host's process default is left alone.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    else
        setLookAndFeel (&lookAndFeel);

    // The control menu's items are as wide as their text.
    popupMenuLAF.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    popupMenuLAF.measureItemWidth = true;

    auto& editorState = manager.getEditorState();
    auto& state = manager.getCurrentState();

    // Each page is bound as soon as it is made; the top bar lies above the pages.
    controlsPanel = std::make_unique<QVControlsPanel> (manager);
    addChildComponent (*controlsPanel);
    controlsPanel->bind (state);

    chordsPanel = std::make_unique<QVChordsPanel>();
    addChildComponent (*chordsPanel);
    chordsPanel->bind (state);

    arpPanel = std::make_unique<QVArpPanel> (manager);
    addChildComponent (*arpPanel);
    arpPanel->bind (state);

    vectorPanel = std::make_unique<QVXYPadPanel> (manager);
    addChildComponent (*vectorPanel);
    vectorPanel->bind (state.getXYPad());

    mainPanel = std::make_unique<QVMainPanel> (manager);
    addChildComponent (*mainPanel);
    mainPanel->bind (state);

    tagSelector = std::make_unique<QVTagSelectorPanel>();
    libraryPanel = std::make_unique<QVLibraryPanel> (manager, tagSelector.get());
    addChildComponent (*libraryPanel);
    addChildComponent (*tagSelector);

    // A new editor never brings back the info or settings overlay by itself.
    editorState.setExtraPanel (QVExtraPanelNone);
    mainPanel->setAlwaysOnTop (true);

    // The arp patterns list covers the editor and opens against the pattern bar that asks for it.
    arpPatternPopup = std::make_unique<QVArpPatternPopupMenu> (manager);
    addChildComponent (*arpPatternPopup);

    // Messages raised while no editor was open show at once.
    popupOverlay = std::make_unique<QVPopupOverlay> (manager.getPopupController());
    addChildComponent (*popupOverlay);
    popupOverlay->showPendingPopups();

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    updateResizeLimits();

    // The saved size comes from the host: it is held inside the limits, which also keeps a damaged
    // size of zero or less from giving an invisible editor.
    setSize (juce::jlimit (minWidth, maxWidth, editorState.getWidth()),
             juce::jlimit (minHeight, maxHeight, editorState.getHeight()));
    startTimer (1000);

    editorPanelChanged (editorState.getPanel());
    addComponentListener (this);

    manager.addListener (this);
    editorState.addListener (this);
    manager.getLibraryManager().addListener (this);
    manager.getGroupManager().addListener (this);
}

QVEditor::~QVEditor()
{
    setLookAndFeel (nullptr);
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    stopTimer();
    removeComponentListener (this);

    manager.removeListener (this);
    manager.getGroupManager().removeListener (this);
    manager.getLibraryManager().removeListener (this);
    manager.getEditorState().removeListener (this);

    // The top bar goes before the page beneath it, each leaving the lists it joined.
    libraryPanel.reset();
    tagSelector.reset();
    mainPanel.reset();
    arpPatternPopup.reset();
    vectorPanel.reset();
    arpPanel.reset();
    chordsPanel.reset();
    controlsPanel.reset();
}

void QVEditor::updateResizeLimits()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    const auto userAreaHeight = display != nullptr ? display->userArea.getHeight() : fallbackUserAreaHeight;

    const auto h = (float)userAreaHeight;
    const auto w = (float)((double)userAreaHeight * aspectRatio);

    const auto newMaxWidth = truncatedPercentOf (w, 95.0f);
    const auto newMaxHeight = truncatedPercentOf (h, 95.0f);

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

juce::Rectangle<int> QVEditor::getPageArea() const noexcept
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto margin = truncatedPercentOf (w, 0.5f);
    auto inner = getLocalBounds().reduced (margin);
    inner.removeFromBottom (juce::jmin (truncatedPercentOf (h, 35.31f), inner.getHeight()));
    inner.removeFromBottom (juce::jmin (margin, inner.getHeight()));
    return inner;
}

void QVEditor::resized()
{
    popupOverlay->setBounds (getLocalBounds());

    const auto pageArea = getPageArea();
    mainPanel->setBounds (pageArea);
    controlsPanel->setBounds (pageArea);
    chordsPanel->setBounds (pageArea);
    arpPanel->setBounds (pageArea);
    vectorPanel->setBounds (pageArea);
    arpPatternPopup->setBounds (getLocalBounds());
    libraryPanel->setBounds (pageArea);
    tagSelector->setBounds (getLocalBounds());
    updateColours();
}

void QVEditor::updateColours()
{
    controlsPanel->updateColours();
    chordsPanel->updateColours();
    arpPanel->updateColours();
    vectorPanel->repaint();
}

void QVEditor::editorPanelChanged (QVEditorPanel panel)
{
    const auto library = manager.getEditorState().isLibraryVisible();
    mainPanel->setVisible (panel == QVEditorPanelNone && !library);
    controlsPanel->setVisible (panel == QVEditorPanelControls && !library);
    chordsPanel->setVisible (panel == QVEditorPanelChords && !library);
    arpPanel->setVisible (panel == QVEditorPanelArpeggiator && !library);
    vectorPanel->setVisible (panel == QVEditorPanelVector && !library);
    if (panel == QVEditorPanelVector)
        vectorPanel->refresh();

    // The page is brought up to date each time it shows; leaving it ends any pack edit.
    if (library && !libraryPanel->isVisible())
    {
        libraryPanel->setVisible (true);
        libraryPanel->refresh();
    }
    else if (!library && libraryPanel->isVisible())
    {
        libraryPanel->endPackEdit();
        libraryPanel->setVisible (false);
    }
}

void QVEditor::libraryVisibilityChanged()
{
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

void QVEditor::stateWillChange()
{
    vectorPanel->unbind();
    controlsPanel->unbind();
    mainPanel->unbind();
    chordsPanel->unbind();
    arpPanel->unbind();
}

void QVEditor::stateChanged()
{
    auto& state = manager.getCurrentState();
    vectorPanel->bind (state.getXYPad());
    controlsPanel->bind (state);
    mainPanel->bind (state);
    chordsPanel->bind (state);
    arpPanel->bind (state);
}

void QVEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == this && wasResized)
        manager.getEditorState().setSize (getWidth(), getHeight());
}

void QVEditor::timerCallback()
{
    updateResizeLimits();
}
