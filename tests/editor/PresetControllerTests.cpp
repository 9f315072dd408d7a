/*
 * Checks the editor's preset bar by clicking its buttons or changing the state around it, then
 * reading what the buttons show. A click goes from the button to the bar and on to the editor
 * state, the library or a fake browser; the result is read back as toggle states, texts, the
 * loaded preset and a log of save panel calls. The fixture owns both the fake and the bar, and the
 * bar has to go first because it works on the fake's close button. Wrapping through the list is
 * also checked alone, without a bar.
 */
#include <memory>

#include <gtest/gtest.h>

#include "browser/QVPresetBrowser.h"
#include "controls/QVDrawableButton.h"
#include "core/QVEditorState.h"
#include "editor/QVPresetController.h"
#include "library/LibraryTestFixture.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
// Stands in for the library page: a list of preset ids as the browser would show them, and a save panel
// that only records being opened and closed.
struct FakeBrowser : QVPresetBrowser
{
    explicit FakeBrowser (QVLibraryManager& l) : library (l)
    {
        // A JUCE component starts invisible and with empty bounds. click() aims at the centre of
        // the bounds, and an invisible button does not enter its pressed state, so both calls are
        // needed.
        closeButton.setSize (30, 30);
        closeButton.setVisible (true);
    }

    void loadAdjacentPreset (std::int8_t step) override
    {
        // The row comes from the browser's own static function, so the bar tests step by the same
        // wrapping rule that the table test below checks.
        const auto row = findAdjacentRow (rows, library.getBrowsing().getLoadedPreset(), step);

        // An empty list gives -1. Indexing a StringArray out of range returns an empty string, so
        // without this check the library would be asked to load an empty id.
        if (row >= 0)
            library.loadPreset (rows[row]);
    }

    void showSavePresetPanel (bool show) override { savePanelCalls.add (show ? "open" : "close"); }
    // The bar puts its handler on this button and removes it again in its destructor, so the
    // button must outlive the bar.
    juce::Button* getSavePresetCloseButton() override { return &closeButton; }

    QVLibraryManager& library;
    // Empty until a test fills it. It is read at the time of each step, so it may be set or
    // cleared after the bar was made.
    juce::StringArray rows;
    // One entry per call, in order. Tests compare the whole list, so a repeated or missing call
    // fails as well as a wrong one.
    juce::StringArray savePanelCalls;
    QVDrawableButton closeButton{ juce::Colours::transparentBlack };
};

// A press and a release in the middle of the button, as a click of the mouse delivers them.
void click (juce::Button& button)
{
    juce::Component& target = button; // the mouse handlers are protected in the button classes
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    target.mouseDown (mouseEvent (button, centre));
    target.mouseUp (mouseEvent (button, centre));
}

juce::String userPresetName (int length)
{
    return juce::String::repeatedString ("n", length);
}

struct PresetBar : LibraryTest
{
    QVEditorState& state() { return manager().getEditorState(); }

    // A second call builds the new bar before the assignment destroys the old one, and references
    // taken from the old bar or its buttons are then dangling. The bounds are set after
    // construction so that the bar lays out its buttons.
    QVPresetController& makeBar (int width = 336, int height = 33)
    {
        bar = std::make_unique<QVPresetController> (manager(), &browser);
        bar->setBounds (0, 0, width, height);
        return *bar;
    }

    // A user preset "U" + name written as the instrument saves it.
    juce::String addUserPreset (const juce::String& name)
    {
        // The file carries the extension but the id does not: "Soft Keys" gives the id "USoft
        // Keys". Unlike addPackPreset, this does not read the library's content again.
        writePreset (library().getIndex().getUserPresetsFolder().getChildFile (
            name + QVLibraryManager::presetExtension));
        return "U" + name;
    }

    // A pack of that name in the index with one imported preset, read by the library.
    juce::String addPackPreset (const juce::String& packName, const juce::String& name,
                                const juce::String& folder = {})
    {
        // The folder can differ from the pack's name, which a pack with an empty name needs. The
        // id is built from the folder: "Night Drive" and "Deep Bass" give "INight Drive/Deep
        // Bass".
        const auto packFolder = folder.isNotEmpty() ? folder : packName;
        const auto id = "I" + packFolder + "/" + name;
        writePreset (library()
                         .getIndex()
                         .getImportedPresetsFolder()
                         .getChildFile (packFolder)
                         .getChildFile (name + QVLibraryManager::presetExtension));
        // The preset file and the index that refers to it are both written before loadContent,
        // which would otherwise read the library without them.
        writeIndex ({ { packName, { id } } });
        library().loadContent();
        return id;
    }

    // The library keeps its index writes queued; only a written index shows what was saved.
    juce::String savedIndex()
    {
        finishJobs();
        return library().getIndex().getLibraryFile().loadFileAsString();
    }

    // Declared before the bar because members are destroyed in reverse order: the bar's destructor
    // still touches the browser's close button.
    FakeBrowser browser{ library() };
    std::unique_ptr<QVPresetController> bar;
};
} // namespace

TEST (PresetBrowser, AStepFromTheLoadedPresetWrapsAtBothEnds)
{
    const juce::StringArray rows{ "UA", "UB", "UC" };

    // With three rows, a step of -1 from row 0 wraps to 2 and a step of 1 from row 2 wraps to 0.
    // An id that is not found gives row 0 in both directions, and -1 is returned only for the
    // empty list.
    struct Case
    {
        const char* name;
        juce::StringArray rows;
        const char* loaded;
        int step;
        int expected;
    } cases[] = {
        { "next from the middle", rows, "UB", 1, 2 },
        { "previous on the first gives the last", rows, "UA", -1, 2 },
        { "next on the last gives the first", rows, "UC", 1, 0 },
        { "a preset not in the list gives the first, next", rows, "UX", 1, 0 },
        { "a preset not in the list gives the first, previous", rows, "UX", -1, 0 },
        { "nothing loaded gives the first", rows, "", -1, 0 },
        { "one row stays on it", { "UA" }, "UA", 1, 0 },
        { "an id differing in case is not the loaded one", rows, "ub", 1, 0 },
        { "an empty list gives none", {}, "UA", 1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (QVPresetBrowser::findAdjacentRow (c.rows, c.loaded, c.step), c.expected);
    }
}

TEST_F (PresetBar, ShowsTheDisplayNameShortenedAfterThirtyCharacters)
{
    const juce::String name29 = userPresetName (29), name30 = userPresetName (30),
                       name31 = userPresetName (31);

    // The dots begin at exactly 30 characters: 29 are shown as they are, 30 are shown in full
    // followed by two dots, and 31 lose the last one. The leading letter and the pack folder are
    // not part of the name, so an id of only "U" shows the same dash as no id.
    struct Case
    {
        juce::String presetId;
        juce::String shown;
    } cases[] = {
        { "U" + name29, name29 },
        { "U" + name30, name30 + ".." },
        { "U" + name31, name30 + ".." },
        { "IWarm Pack/Deep Bass", "Deep Bass" },
        { "", "-" },
        { "U", "-" },
    };

    auto& button = makeBar().getNameButton();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetId);
        // The text is derived from the id alone, so no preset files have to exist here.
        button.showPreset (c.presetId);
        EXPECT_EQ (button.getButtonText(), c.shown);
    }
}

TEST_F (PresetBar, ALoadedPresetShowsItsNameAndItsPackOrUserSounds)
{
    const auto user = addUserPreset ("Soft Keys");
    const auto imported = addPackPreset ("Night Drive", "Deep Bass");
    auto& button = makeBar().getNameButton();
    RepaintCounter repaints (button);

    // Before anything is loaded the bar shows the dash and the label of the user's own sounds.
    EXPECT_EQ (button.getButtonText(), "-");
    EXPECT_EQ (button.getPackLabel(), "USER SOUNDS");

    library().loadPreset (imported);
    EXPECT_EQ (button.getButtonText(), "Deep Bass");
    EXPECT_EQ (button.getPackLabel(), "Night Drive");
    // The drawn text is compared without spaces, hence "NightDrive" for "Night Drive".
    EXPECT_TRUE (drawnText (button).contains ("NightDrive"));
    EXPECT_TRUE (drawnText (button).contains ("DeepBass"));

    // The pack changes after the name: the label is redrawn when the library says so.
    repaints.reset();
    library().loadPreset (user);
    EXPECT_EQ (button.getButtonText(), "Soft Keys");
    EXPECT_EQ (button.getPackLabel(), "USER SOUNDS");
    // Only the fact of a repaint matters; how many are requested for one load is left open.
    EXPECT_GT (repaints.count(), 0);
    EXPECT_TRUE (drawnText (button).contains ("USERSOUNDS"));
}

TEST_F (PresetBar, APackWithoutANameShowsUserSounds)
{
    // The pack has an empty name but a real folder, so the id is "IUnnamed/Deep Bass".
    const auto imported = addPackPreset ("", "Deep Bass", "Unnamed");
    library().setLoadedPreset (imported);
    // Makes sure the preset does belong to the pack at index 0. Otherwise the label below could
    // come from a preset without a pack and the test would prove nothing about empty names.
    ASSERT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 0);

    EXPECT_EQ (makeBar().getNameButton().getPackLabel(), "USER SOUNDS");
}

TEST_F (PresetBar, OnlyAPressDimsTheName)
{
    auto& button = makeBar (1000, 100).getNameButton(); // text large enough to cover whole pixels
    const auto white = juce::Colours::white;

    for (const auto buttonState : { juce::Button::buttonNormal, juce::Button::buttonOver })
    {
        button.setState (buttonState);
        EXPECT_TRUE (containsColour (paintToImage (button), white)) << (int)buttonState;
    }

    button.setState (juce::Button::buttonDown);
    const auto pressed = paintToImage (button);
    // Both checks are needed: the first shows that the full white is gone, the second that the
    // name is still drawn, in white at a fifth of its opacity.
    EXPECT_FALSE (containsColour (pressed, white));
    EXPECT_TRUE (containsColour (pressed, white.withAlpha (0.2f), {}, 2));
}

TEST_F (PresetBar, FiveButtonsFromTheRightThenTheName)
{
    // The name ends where the five buttons begin: 336 - 5 * 31 = 181 = 7 + 174, and 500 - 5 * 47 =
    // 265 = 6 + 259. The gap to its left is 7 or 6 pixels.
    struct Case
    {
        int width;
        int height;
        int buttonWidth;
        juce::Rectangle<int> name;
    } cases[] = {
        { 336, 33, 31, { 7, 0, 174, 33 } }, // the bar of a 1024 x 768 editor
        { 500, 48, 47, { 6, 0, 259, 48 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto& preset = makeBar (c.width, c.height);
        auto right = c.width;

        // Listed from right to left, because the loop moves the expected right edge by one button
        // width each time: 305, 274, 243, 212 and 181 for the smaller bar.
        for (auto* button : { &preset.getSaveButton(), &preset.getMenuButton(), &preset.getFavouriteButton(),
                              &preset.getNextButton(), &preset.getPreviousButton() })
        {
            right -= c.buttonWidth;
            EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (right, 0, c.buttonWidth, c.height));
        }

        EXPECT_EQ (preset.getNameButton().getBounds(), c.name);
    }
}

TEST_F (PresetBar, NameAndMenuButtonsToggleTheLibraryAndFollowIt)
{
    auto& preset = makeBar();

    // The casts give both elements one type, which the braced list needs because the two buttons
    // differ in class. Each button opens and closes the library once, and both must show the
    // result whichever was clicked.
    for (auto* button : { (juce::Button*)&preset.getNameButton(), (juce::Button*)&preset.getMenuButton() })
    {
        click (*button);
        EXPECT_TRUE (state().isLibraryVisible());
        EXPECT_TRUE (preset.getNameButton().getToggleState());
        EXPECT_TRUE (preset.getMenuButton().getToggleState());

        click (*button);
        EXPECT_FALSE (state().isLibraryVisible());
        EXPECT_FALSE (preset.getNameButton().getToggleState());
        EXPECT_FALSE (preset.getMenuButton().getToggleState());
    }

    // Opened elsewhere (a pack dropped on the editor), closed by choosing a page from the tabs.
    state().setLibraryVisible (true);
    EXPECT_TRUE (preset.getNameButton().getToggleState());
    EXPECT_TRUE (preset.getMenuButton().getToggleState());

    // Choosing the effects page hides the library, so the buttons have to follow a change that did
    // not come through them.
    state().setPanel (QVEditorPanelEffects);
    EXPECT_FALSE (state().isLibraryVisible());
    EXPECT_FALSE (preset.getNameButton().getToggleState());
    EXPECT_FALSE (preset.getMenuButton().getToggleState());
}

TEST_F (PresetBar, SaveOpensTheLibraryWithItsSavePanelAndClosesTheLibraryAgain)
{
    auto& preset = makeBar();
    auto& save = preset.getSaveButton();

    click (save);
    EXPECT_TRUE (state().isLibraryVisible());
    EXPECT_TRUE (save.getToggleState());
    EXPECT_EQ (browser.savePanelCalls, juce::StringArray ({ "open" }));

    // The library closes; the save panel is not told.
    click (save);
    EXPECT_FALSE (state().isLibraryVisible());
    EXPECT_FALSE (save.getToggleState());
    EXPECT_EQ (browser.savePanelCalls, juce::StringArray ({ "open" }));
}

// The close button belongs to the browser, but its handler is the bar's. It closes the panel and
// switches save off, while the library stays visible.
TEST_F (PresetBar, TheSavePanelsCloseButtonKeepsTheLibraryOpenAndPutsSaveOff)
{
    auto& preset = makeBar();
    auto& save = preset.getSaveButton();
    click (save);

    click (browser.closeButton);
    EXPECT_TRUE (state().isLibraryVisible());
    EXPECT_FALSE (save.getToggleState());
    EXPECT_EQ (browser.savePanelCalls, juce::StringArray ({ "open", "close" }));
}

TEST_F (PresetBar, ThePageOfTheLayersClosesTheSavePanelWithoutClosingTheLibrary)
{
    auto& preset = makeBar();
    // Opens the library and the panel first, which is where the leading "open" in the log comes
    // from.
    click (preset.getSaveButton());

    // Switching save off is not a click of save, which would close the library as well.
    state().setPanel (QVEditorPanelNone);
    EXPECT_TRUE (state().isLibraryVisible());
    EXPECT_TRUE (preset.getMenuButton().getToggleState());
    EXPECT_FALSE (preset.getSaveButton().getToggleState());
    EXPECT_EQ (browser.savePanelCalls, juce::StringArray ({ "open", "close" }));
}

// If save stayed on after the library closed, the next click would only switch it off and a second
// one would be needed to open the panel.
TEST_F (PresetBar, SaveGoesOffWhenTheLibraryClosesSoOneClickOpensItAgain)
{
    auto& preset = makeBar();
    auto& save = preset.getSaveButton();

    for (const auto* closedBy : { "menu", "tab" })
    {
        SCOPED_TRACE (closedBy);
        click (save);
        // Save must be on before the library is closed; otherwise finding it off afterwards would
        // show nothing.
        ASSERT_TRUE (save.getToggleState());

        // Wrapped in a juce::String so that the text is compared and not the two pointers.
        if (juce::String (closedBy) == "menu")
            click (preset.getMenuButton());
        else
            state().setPanel (QVEditorPanelMaster);

        EXPECT_FALSE (state().isLibraryVisible());
        EXPECT_FALSE (save.getToggleState());

        click (save);
        EXPECT_TRUE (state().isLibraryVisible());
        EXPECT_TRUE (save.getToggleState());
        // Closes the library again so that the next round starts with save off, as the first did.
        click (save);
    }
}

TEST_F (PresetBar, PreviousAndNextStepThroughTheBrowsersList)
{
    const auto a = addUserPreset ("A"), b = addUserPreset ("B"), c = addUserPreset ("C");
    const auto outside = addUserPreset ("Outside");
    auto& preset = makeBar();
    auto& name = preset.getNameButton();
    browser.rows = { a, b, c };

    library().loadPreset (a);
    click (preset.getPreviousButton());
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), c);
    EXPECT_EQ (name.getButtonText(), "C");

    click (preset.getNextButton());
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), a);
    click (preset.getNextButton());
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), b);

    for (auto* button : { &preset.getPreviousButton(), &preset.getNextButton() })
    {
        // The loaded preset is not among the rows, so each direction leads to the first row, "A",
        // and not to a neighbour.
        library().loadPreset (outside);
        click (*button);
        EXPECT_EQ (library().getBrowsing().getLoadedPreset(), a);
    }

    browser.rows.clear();
    click (preset.getNextButton());
    // With no rows the step loads nothing, so the preset left by the loop above stays loaded and
    // its name stays shown.
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), a);
    EXPECT_EQ (name.getButtonText(), "A");
}

TEST_F (PresetBar, TheFavouriteButtonAddsAndRemovesTheLoadedPresetAndSaves)
{
    const auto id = addUserPreset ("Soft Keys");
    library().loadPreset (id);
    auto& favourite = makeBar().getFavouriteButton();
    EXPECT_FALSE (favourite.getToggleState());

    click (favourite);
    EXPECT_TRUE (library().isFavorite (id));
    EXPECT_TRUE (favourite.getToggleState());
    EXPECT_TRUE (savedIndex().contains ("<F>" + id + "</F>"));

    click (favourite);
    EXPECT_FALSE (library().isFavorite (id));
    EXPECT_FALSE (favourite.getToggleState());
    // It was the only favourite, so no such element at all may be left in the written index.
    EXPECT_FALSE (savedIndex().contains ("<F>"));
}

TEST_F (PresetBar, TheFavouriteMarkFollowsTheLibrary)
{
    const auto favourite = addUserPreset ("Loved"), other = addUserPreset ("Plain");
    auto& button = makeBar().getFavouriteButton();

    // The mark depends on two things, the loaded preset and the set of favourites. The steps
    // change one at a time, so each kind of notification has to update the button by itself.
    library().loadPreset (favourite);
    library().setFavorite (favourite, true); // a row of the browser
    EXPECT_TRUE (button.getToggleState());

    library().loadPreset (other);
    EXPECT_FALSE (button.getToggleState());

    library().loadPreset (favourite);
    EXPECT_TRUE (button.getToggleState());

    library().setFavorite (favourite, false);
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (PresetBar, WithNoPresetLoadedTheFavouriteButtonStoresNothing)
{
    auto& favourite = makeBar().getFavouriteButton();
    // Taking the text also finishes the queued jobs, so a write still pending from the setup
    // cannot be mistaken for one caused by the click.
    const auto indexBefore = savedIndex();
    // Drops the events of the setup; from here on the list holds only what the click causes.
    listener.events.clear();

    click (favourite);
    EXPECT_FALSE (favourite.getToggleState());
    EXPECT_TRUE (library().getIndex().getFavorites().empty());
    EXPECT_FALSE (listener.events.contains ("favorites"));
    EXPECT_EQ (savedIndex(), indexBefore) << "nothing to save";
}

TEST_F (PresetBar, ANewBarShowsTheStateItFinds)
{
    const auto id = addUserPreset ("Loved");
    library().loadPreset (id);
    library().setFavorite (id, true);
    state().setLibraryVisible (true);

    auto& preset = makeBar();
    EXPECT_TRUE (preset.getFavouriteButton().getToggleState());
    EXPECT_TRUE (preset.getNameButton().getToggleState());
    EXPECT_TRUE (preset.getMenuButton().getToggleState());
    // Save stands for the save panel and not for the library, so it is off although the library is
    // open.
    EXPECT_FALSE (preset.getSaveButton().getToggleState());
    EXPECT_EQ (preset.getNameButton().getButtonText(), "Loved");

    // The first click takes the mark away rather than setting it again.
    click (preset.getFavouriteButton());
    EXPECT_FALSE (library().isFavorite (id));
}

TEST_F (PresetBar, AGoneBarHearsNothingAndLeavesTheCloseButtonWithoutAnAction)
{
    const auto id = addUserPreset ("Soft Keys");
    makeBar();
    // The handler must have been set for its removal below to mean anything.
    ASSERT_TRUE (browser.closeButton.onClick != nullptr);

    bar.reset();
    EXPECT_TRUE (browser.closeButton.onClick == nullptr);

    // Each of these would reach the bar's memory if it had stayed on a list.
    click (browser.closeButton);
    state().setLibraryVisible (true);
    state().setPanel (QVEditorPanelNone);
    library().loadPreset (id);
    library().setFavorite (id, true);
    // A handler left on the close button would have added "close" to this log.
    EXPECT_TRUE (browser.savePanelCalls.isEmpty());
}

TEST_F (PresetBar, WithoutABrowserTheListButtonsDoNothing)
{
    const auto id = addUserPreset ("Soft Keys");
    library().loadPreset (id);
    // Built directly because makeBar passes the fake browser.
    bar = std::make_unique<QVPresetController> (manager(), nullptr);
    bar->setBounds (0, 0, 336, 33);

    click (bar->getPreviousButton());
    click (bar->getNextButton());
    click (bar->getSaveButton());
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), id);
    // Save still opens the library; only the call to the browser's panel falls away.
    EXPECT_TRUE (state().isLibraryVisible());
}
