/*
 * Builds the top bar and connects its controls to the editor state, the undo history, the master
 * volume and the playhead. The icon and settings buttons write the wanted panel to the editor
 * state, and extraPanelChanged() sets both buttons from the panel it is given, so at most one is
 * lit. The volume slider follows the bound QVState: bind() and stateChanged() read it again. The
 * editor state is listened to from constructor to destructor, the QVState only between bind() and
 * unbind().
 */
#include "panels/QVMainPanel.h"

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVModel.h"
#include "core/QVPlayhead.h"
#include "core/QVProgramMode.h"
#include "core/QVUndoHistory.h"
#include "effects/QVEffectsStack.h"
#include "panels/QVMasterVolume.h"
#include "panels/QVProportionalBounds.h"
#include "resources/QVImages.h"

namespace
{
void setUpImageButton (QVDrawableButton& button, const char* imageName, int inset)
{
    auto* image = QVImages::getDrawable (imageName);
    button.setImages (image, nullptr, nullptr, nullptr, image);
    button.drawBody = false;
    button.imageInset = inset;
    // Clicks toggle the button before onClick runs, so the handlers read the new state: on opens
    // their panel, off asks for no panel.
    button.setClickingTogglesState (true);
}
} // namespace

QVMainPanel::QVMainPanel (QVManager& m)
    : manager (m), meter (m.getModel(), meterSegments), redoButton (QVImages::getDrawable ("redo_on")),
      undoButton (QVImages::getDrawable ("undo_on"))
{
    // The bar lies over the page area, so clicks between its children must fall through to what is
    // beneath.
    setInterceptsMouseClicks (false, true);
    auto& editorState = manager.getEditorState();

    setUpImageButton (iconButton, "TESSELLON_ICON", 0);
    iconButton.onClick = [this]
    {
        manager.getEditorState().setExtraPanel (iconButton.getToggleState() ? QVExtraPanelInfo
                                                                            : QVExtraPanelNone);
    };
    addAndMakeVisible (iconButton);

    setUpImageButton (settingsButton, "settings_on", 35);
    settingsButton.setAlpha (0.3f);
    settingsButton.setToggleState (editorState.getExtraPanel() == QVExtraPanelSettings,
                                   juce::dontSendNotification);
    settingsButton.onClick = [this]
    {
        manager.getEditorState().setExtraPanel (settingsButton.getToggleState() ? QVExtraPanelSettings
                                                                                : QVExtraPanelNone);
    };
    addAndMakeVisible (settingsButton);

    // Installed once; they act on whatever state is bound when they run.
    QVMasterVolume::setUp (volumeSlider, volumeLook, *this, [this] { return state; });

    undoButton.imageInsetPercent = 40;
    undoButton.alpha = 0.3f;
    undoButton.highlightAlpha = 1.0f;
    // Ctrl+Z and Ctrl+Shift+Z are the editor's (QVEditor::UndoKeys): a button's shortcut only answers
    // while the button shows, and the pages cover the top bar.
    undoButton.onClick = [this] { QVUndoHistory::forComponent (this).undo(); };
    addAndMakeVisible (undoButton);

    redoButton.imageInsetPercent = 40;
    redoButton.alpha = 0.3f;
    redoButton.highlightAlpha = 1.0f;
    redoButton.onClick = [this] { QVUndoHistory::forComponent (this).redo(); };
    addAndMakeVisible (redoButton);

    addAndMakeVisible (meter);
    addAndMakeVisible (volumeSlider); // over the meter: the dot marks the volume on it

    if (QVProgramMode::isStandalone())
    {
        tempoLook.labelFontHeight = 65.0f;
        tempoBox =
            std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxAbove);
        tempoBox->setLookAndFeel (&tempoLook);
        // A drag starts from the current value; with snapping on, a mere press would make the
        // tempo jump to the mouse position.
        tempoBox->setSliderSnapsToMousePosition (false);
        QVValueSlider::setUp (*tempoBox, QVPlayhead::Values::tempo);
        // The playhead's tempo is read before onValueChange is installed and without notification,
        // so creating the box does not write a tempo back.
        tempoBox->setValue (manager.getPlayhead().tempo, juce::dontSendNotification);
        tempoBox->onValueChange = [this] { manager.getPlayhead().setTempo (tempoBox->getValue(), false); };
        addAndMakeVisible (*tempoBox);
    }

    // Registered last, when the buttons that extraPanelChanged() touches are fully set up.
    editorState.addListener (this);
}

// Both listener registrations end first. The sliders then let go of their look-and-feel objects,
// because JUCE expects no component to be using a LookAndFeel when it is destroyed.
QVMainPanel::~QVMainPanel()
{
    unbind();
    manager.getEditorState().removeListener (this);

    if (tempoBox != nullptr)
        tempoBox->setLookAndFeel (nullptr);

    tempoBox.reset();
    volumeSlider.setLookAndFeel (nullptr);
}

// Binding the same state again only re-reads the volume; a different one first removes this
// listener from the old state.
void QVMainPanel::bind (QVState& newState)
{
    if (state != nullptr && state != &newState)
        unbind();

    state = &newState;
    newState.addListener (this); // the framework's list keeps one entry per listener
    readVolume();
}

// Does no harm when nothing is bound. The slider keeps showing its last value until the next
// bind().
void QVMainPanel::unbind()
{
    if (state != nullptr)
        state->removeListener (this);

    state = nullptr;
}

std::optional<QVModulationDestDescriptor>
QVMainPanel::getModulationDestination (const juce::Component* c) const
{
    if (isWithin (c, volumeSlider))
        return QVModulationDestDescriptor::MasterVolume{};

    // An empty result means that the component stands for no modulation destination on this panel.
    return {};
}

void QVMainPanel::readVolume()
{
    if (state != nullptr)
        QVMasterVolume::read (volumeSlider, *state);
}

void QVMainPanel::stateChanged()
{
    readVolume();
}

// The toggles are set without notification, since their onClick would call setExtraPanel() again.
// For example, when the info panel replaces the settings, the icon lights up, and the settings
// button goes off and fades back to 0.3.
void QVMainPanel::extraPanelChanged (QVExtraPanel panel)
{
    iconButton.setToggleState (panel == QVExtraPanelInfo, juce::dontSendNotification);
    settingsButton.setToggleState (panel == QVExtraPanelSettings, juce::dontSendNotification);
    settingsButton.setAlpha (settingsButton.getToggleState() ? 1.0f : 0.3f);
}

void QVMainPanel::resized()
{
    settingsButton.setBounds (proportionalBounds (*this, 0.018f, 0.023f, 0.037f, 0.099f));
    undoButton.setBounds (proportionalBounds (*this, 0.0539252f, 0.023f, 0.037f, 0.099f));
    redoButton.setBounds (proportionalBounds (*this, 0.0875696f, 0.023f, 0.037f, 0.099f));
    meter.setBounds (proportionalBounds (*this, 0.853f, 0.0651f, 0.1165f, 0.0324f));
    // These bounds overlap the meter's so that the dot sits on it; moving one means moving the
    // other.
    volumeSlider.setBounds (proportionalBounds (*this, 0.8576731f, 0.0716416f, 0.11369f, 0.0828673f));

    if (tempoBox != nullptr)
        tempoBox->setBounds (proportionalBounds (*this, 0.8f, 0.06f, 0.05f, 0.04f));

    // Centred by whole pixels: at a width of 1000 the icon is 189 wide and starts at 405.
    const auto iconWidth = (int)(0.18938f * (float)getWidth());
    iconButton.setBounds ((getWidth() - iconWidth) / 2, (int)(0.0185f * (float)getHeight()), iconWidth,
                          (int)(0.11f * (float)getHeight()));
}
