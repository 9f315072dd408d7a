#include "editor/QVEditor.h"

#include "core/QVProcessor.h"
#include "kiln/Percent.h"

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

    // A new editor never brings back the info or settings overlay by itself.
    editorState.setExtraPanel (QVExtraPanelNone);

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

void QVEditor::resized()
{
    popupOverlay->setBounds (getLocalBounds());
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
