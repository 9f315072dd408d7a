/*
 * Carries clicks on the preset bar outward and brings changes back. The onClick lambdas set up in
 * the constructor call the editor state, the library or the browser; the listener methods answer
 * by re-reading the current state and writing it into the toggles and the name. showLibraryState
 * and showFavourite do that writing for the constructor as well, so a new bar and a changed one
 * take the same path. The save button has a light of its own, put out by closeSavePanel or when
 * the library is hidden. Listener registrations and the hook on the browser's close button are
 * undone in the destructor.
 */
#include "editor/QVPresetController.h"

#include "browser/QVPresetBrowser.h"
#include "core/QVManager.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
// A null name passes a null drawable for that state: the arrows have no lit image, the toggling
// buttons no pressed one.
std::unique_ptr<QVDrawableButton> makeImageButton (const char* off, const char* down, const char* on,
                                                   int imageInset)
{
    auto button = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    button->drawBody = false;
    button->imageInset = imageInset;

    const auto image = [] (const char* name)
    { return name != nullptr ? QVImages::getDrawable (name) : nullptr; };
    button->setImages (image (off), nullptr, image (down), nullptr, image (on));
    return button;
}
} // namespace

//==============================================================================
QVPresetController::PresetButton::PresetButton (QVLibraryManager* library) : libraryManager (library) {}

void QVPresetController::PresetButton::showPreset (const juce::String& presetId)
{
    const auto name = QVLibraryManager::getPresetDisplayName (presetId);

    // A 29-character name is shown whole; one of 45 becomes its first 30 characters plus the two
    // dots.
    if (name.length() >= maxNameLength)
        setButtonText (name.substring (0, maxNameLength) + "..");
    else
        setButtonText (name.isEmpty() ? juce::String ("-") : name);
}

juce::String QVPresetController::PresetButton::getPackLabel() const
{
    // A missing library, an index without a pack and a pack with an empty name all fall through to
    // the fixed label.
    if (libraryManager != nullptr)
        if (const auto* pack =
                libraryManager->getPack (libraryManager->getBrowsing().getLoadedPresetPackIndex());
            pack != nullptr && pack->name.isNotEmpty())
            return pack->name;

    return "USER SOUNDS";
}

void QVPresetController::PresetButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto left = truncatedPercentOf (w, 6.16f);

    g.setColour (juce::Colour (159, 161, 183));
    g.setFont (QVFonts::getMediumFont (percentOf (h, 25.0f), 0.1f));
    g.drawFittedText (getPackLabel(), { left, truncatedPercentOf (h, 16.16f), getWidth(), getHeight() },
                      juce::Justification::topLeft, 1);

    // Only a press dims the name: hovering the bar changes nothing.
    g.setColour (down ? juce::Colours::white.withAlpha (0.2f) : juce::Colours::white);
    g.setFont (QVFonts::getMediumFont (percentOf (h, 26.9f), 0.1f));
    // The rectangle is the whole button moved down, not shrunk, so centring in it puts the name
    // below the middle and clear of the pack label: at a height of 60 it moves by about 10 pixels.
    g.drawFittedText (getButtonText(), { left, truncatedPercentOf (h, 17.7f), getWidth(), getHeight() },
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
QVPresetController::QVPresetController (QVManager& m, QVPresetBrowser* presetBrowser)
    : manager (m), libraryManager (&m.getLibraryManager()), browser (presetBrowser)
{
    setRepaintsOnMouseActivity (false);
    auto& state = manager.getEditorState();

    nameButton = std::make_unique<PresetButton> (libraryManager);
    // The button flips its toggle before onClick runs, so the lambda reads the state the user is
    // asking for.
    nameButton->setClickingTogglesState (true);
    nameButton->showPreset (libraryManager->getBrowsing().getLoadedPreset());
    addAndMakeVisible (*nameButton);
    nameButton->onClick = [this]
    { manager.getEditorState().setLibraryVisible (nameButton->getToggleState()); };

    previousButton = makeImageButton ("pointer_left_off", "pointer_left_on", nullptr, 36);
    previousButton->onClick = [this]
    {
        if (browser != nullptr)
            browser->loadAdjacentPreset (-1);
    };
    addAndMakeVisible (*previousButton);

    nextButton = makeImageButton ("pointer_right_off", "pointer_right_on", nullptr, 36);
    nextButton->imageOffsetX = -5;
    nextButton->onClick = [this]
    {
        if (browser != nullptr)
            browser->loadAdjacentPreset (1);
    };
    addAndMakeVisible (*nextButton);

    favouriteButton = makeImageButton ("fav_white", nullptr, "fav_on", 34);
    favouriteButton->setClickingTogglesState (true);
    favouriteButton->onClick = [this]
    {
        // Read at click time, since the loaded preset changes during the life of the bar.
        const auto presetId = libraryManager->getBrowsing().getLoadedPreset();

        // Nothing to mark: an empty identifier must never reach the favourites.
        if (presetId.isNotEmpty())
            libraryManager->setFavorite (presetId, favouriteButton->getToggleState());

        // The click has already flipped the light. This sets it back to what the library holds, so
        // a click with no preset loaded does not leave it lit.
        showFavourite (presetId);
    };
    addAndMakeVisible (*favouriteButton);

    menuButton = makeImageButton ("menu_off", nullptr, "menu_on", 33);
    menuButton->setClickingTogglesState (true);
    menuButton->onClick = [this]
    { manager.getEditorState().setLibraryVisible (menuButton->getToggleState()); };
    addAndMakeVisible (*menuButton);

    saveButton = makeImageButton ("save_off", nullptr, "save_on", 33);
    saveButton->setClickingTogglesState (true);
    saveButton->onClick = [this]
    {
        // Kept in a local because the listener methods below also write this toggle and may do so
        // while the visibility changes. Switching the button off hides the whole library, without
        // a separate request to close the panel.
        const auto open = saveButton->getToggleState();
        manager.getEditorState().setLibraryVisible (open);

        if (open && browser != nullptr)
            browser->showSavePresetPanel (true);
    };
    addAndMakeVisible (*saveButton);

    if (browser != nullptr)
    {
        // Held through a SafePointer, which turns null if the browser deletes the button first;
        // the destructor depends on that check.
        savePanelCloseButton = browser->getSavePresetCloseButton();

        if (savePanelCloseButton != nullptr)
            savePanelCloseButton->onClick = [this] { closeSavePanel(); };
    }

    // A reopened editor finds the library and the favourites as they were left.
    showLibraryState();
    showFavourite (libraryManager->getBrowsing().getLoadedPreset());

    // Registered last: the callbacks use the buttons without a null check, so all of them must
    // exist by now.
    state.addListener (this);
    libraryManager->addListener (this);
}

QVPresetController::~QVPresetController()
{
    // Deregistering comes first, so that no report reaches a bar whose buttons are being
    // destroyed.
    manager.getEditorState().removeListener (this);
    libraryManager->removeListener (this);

    // The close button belongs to the browser and may outlive the bar.
    if (savePanelCloseButton != nullptr)
        savePanelCloseButton->onClick = nullptr;
}

void QVPresetController::resized()
{
    const auto w = (float)getWidth();
    const auto buttonWidth = truncatedPercentOf (w, 9.5f);
    auto area = getLocalBounds();

    // Filled from the right edge: save, menu, favourite, next, previous, then the name. At a width
    // of 800 each button takes about 76 and the name about 414, which leaves some 6 pixels free at
    // the left.
    for (auto* button : { saveButton.get(), menuButton.get(), favouriteButton.get(), nextButton.get(),
                          previousButton.get() })
        button->setBounds (area.removeFromRight (juce::jmin (area.getWidth(), buttonWidth)));

    nameButton->setBounds (
        area.removeFromRight (juce::jmin (area.getWidth(), truncatedPercentOf (w, 51.8f))));
}

//==============================================================================
void QVPresetController::editorPanelChanged (QVEditorPanel)
{
    // The panel passed in is ignored; the editor state is asked instead. A change that leaves the
    // library visible also closes the save panel.
    showLibraryState();

    if (manager.getEditorState().isLibraryVisible())
        closeSavePanel();
}

void QVPresetController::libraryVisibilityChanged()
{
    showLibraryState();

    // The save panel lives in the library: with the library gone, a lit save button would make the next
    // click only put out the light.
    if (!manager.getEditorState().isLibraryVisible())
        saveButton->setToggleState (false, juce::dontSendNotification);
}

void QVPresetController::loadedPresetChanged (juce::String presetId)
{
    // Works from the identifier it is handed, so it does not matter whether the browsing state has
    // been updated yet.
    nameButton->showPreset (presetId);
    showFavourite (presetId);
}

void QVPresetController::favoritesChanged()
{
    // The notification does not say which preset changed, so the loaded one is looked up again.
    showFavourite (libraryManager->getBrowsing().getLoadedPreset());
}

void QVPresetController::currentPackChanged()
{
    // The pack label is not stored: paintButton fetches it each time, so a repaint is enough.
    nameButton->repaint();
}

//==============================================================================
void QVPresetController::showLibraryState()
{
    // The save button is left out on purpose: an open library does not mean that the save panel is
    // open.
    const auto visible = manager.getEditorState().isLibraryVisible();
    nameButton->setToggleState (visible, juce::dontSendNotification);
    menuButton->setToggleState (visible, juce::dontSendNotification);
}

void QVPresetController::showFavourite (const juce::String& presetId)
{
    favouriteButton->setToggleState (presetId.isNotEmpty() && libraryManager->isFavorite (presetId),
                                     juce::dontSendNotification);
}

// Leaves the visibility of the library alone. Both the panel's own close button and
// editorPanelChanged end up here.
void QVPresetController::closeSavePanel()
{
    saveButton->setToggleState (false, juce::dontSendNotification);

    if (browser != nullptr)
        browser->showSavePresetPanel (false);
}
