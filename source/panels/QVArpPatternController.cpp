/*
 * Runs the pattern bar as a thin front to the arps manager. Clicks are turned into manager calls,
 * and the manager's callbacks set the buttons and the name to match, whoever caused the change.
 * The patterns button and the name button are two handles on the same pop-up, so they are kept in
 * the same state. The bar stores no pattern data: the name is read from the manager again at each
 * refresh.
 */
#include "panels/QVArpPatternController.h"

#include "resources/QVImages.h"

namespace
{
void setUpImageButton (QVDrawableButtonWithAlpha& button, int insetPercent)
{
    button.imageInsetPercent = insetPercent;
    button.alpha = 0.5f;
    button.highlightAlpha = 1.0f;
}
} // namespace

QVArpPatternController::QVArpPatternController (QVArpsManager& a)
    : arps (a), previousButton (QVImages::getDrawable ("pointer_left_on")),
      nextButton (QVImages::getDrawable ("pointer_right_on")),
      patternsButton (QVImages::getDrawable ("menu_on")), saveButton (QVImages::getDrawable ("save_on"))
{
    // Being opaque obliges paint() to cover the whole area, which its fillAll() does before the
    // rounded shape leaves the corners bare.
    setOpaque (true);

    setUpImageButton (previousButton, 41);
    setUpImageButton (nextButton, 41);
    nextButton.imageOffsetXPercent = -25;
    setUpImageButton (patternsButton, 47);
    setUpImageButton (saveButton, 36);

    // A toggling button flips its state before onClick runs, so the handlers below read the state
    // the user has just asked for. The casts give the braced list a single element type.
    for (juce::Button* button :
         { (juce::Button*)&patternsButton, (juce::Button*)&saveButton, (juce::Button*)&nameButton })
        button->setClickingTogglesState (true);

    nameButton.bodyOnColour = nameButton.bodyDownColour = juce::Colour (0xFF25252F);
    nameButton.textColour = juce::Colours::white;

    previousButton.onClick = [this] { arps.selectAdjacentPattern (-1); };
    nextButton.onClick = [this] { arps.selectAdjacentPattern (1); };
    patternsButton.onClick = [this] { arps.setShowPatternsPopup (patternsButton.getToggleState(), this); };
    nameButton.onClick = [this] { arps.setShowPatternsPopup (nameButton.getToggleState(), this); };
    saveButton.onClick = [this] { arps.setShowSaveArpPanel (saveButton.getToggleState()); };

    // The bar may be built while a panel or pop-up is open, so it copies the manager's present
    // state. Without dontSendNotification this would run the onClick handlers and call back into
    // the manager.
    saveButton.setToggleState (arps.isShowingSaveArpPanel(), juce::dontSendNotification);
    patternsButton.setToggleState (arps.isShowingPatternsPopup(), juce::dontSendNotification);
    nameButton.setToggleState (arps.isShowingPatternsPopup(), juce::dontSendNotification);
    loadedPatternChanged();

    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (patternsButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (nameButton);

    // Registered last, when the child buttons are set up and ready for a callback. The destructor
    // removes the bar again so that the manager keeps no dangling pointer.
    arps.listeners.add (this);
}

QVArpPatternController::~QVArpPatternController()
{
    arps.listeners.remove (this);
}

juce::String QVArpPatternController::nameText (const juce::String& loadedName)
{
    if (loadedName.isEmpty())
        return "Pattern: Untitled";

    // A 29-character name is shown whole, while a 30-character one becomes its first 28 characters
    // and two dots.
    if (loadedName.length() > longestWholeName)
        return loadedName.substring (0, longestWholeName - 1) + "..";

    return loadedName;
}

void QVArpPatternController::showSaveArpPanelChanged (bool show)
{
    saveButton.setToggleState (show, juce::dontSendNotification);
}

// Both buttons follow the pop-up, so opening it from one also lights the other. The component
// argument is not needed for that.
void QVArpPatternController::showPatternsPopupChanged (bool show, juce::Component*)
{
    patternsButton.setToggleState (show, juce::dontSendNotification);
    nameButton.setToggleState (show, juce::dontSendNotification);
}

void QVArpPatternController::currentArpEnginePanelChanged (QVArpEnginesPanels)
{
    // The panel argument is ignored and the manager is asked instead, so it must already hold the
    // new panel when it makes this call.
    loadedPatternChanged();
}

void QVArpPatternController::loadedPatternChanged()
{
    nameButton.setButtonText (nameText (arps.getLoadedPattern ((int)arps.getCurrentArpEnginePanel())));
}

void QVArpPatternController::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF373645));
    g.setColour (juce::Colour (0xFF25252F));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.21f * (float)getHeight());
}

void QVArpPatternController::resized()
{
    const auto w = (float)getWidth();
    auto area = getLocalBounds();
    // The order of removal sets the layout: save at the far right, then patterns, then next, with
    // previous at the left and the name taking the rest. Widths are truncated, so a 410 px bar
    // gives 54, 30, 64 and 45, leaving 217 for the name.
    saveButton.setBounds (area.removeFromRight ((int)(0.133364f * w)));
    patternsButton.setBounds (area.removeFromRight ((int)(0.0754205f * w)));
    nextButton.setBounds (area.removeFromRight ((int)(0.157664f * w)));
    previousButton.setBounds (area.removeFromLeft ((int)(0.11f * w)));
    nameButton.setBounds (area);
}
