// The map as a whole: lasso selection, the right-click menu with its hold, and what the menu's items do.

#include <gtest/gtest.h>

#include "soundeditor/MappingsEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
// Adds one reader to the shared fixture, so a test can compare the whole menu with a single
// string.
struct MappingsMap : MappingsEditorTest
{
    // Walks the menu the editor last built and writes each item as its result ID and its text,
    // such as "3 REMOVE". The ID matters as much as the wording, because handleSoundPopupResult is
    // given such a number and not a text.
    juce::StringArray menuItems()
    {
        juce::StringArray items;
        juce::PopupMenu::MenuItemIterator iterator (editor.getSoundMenu());
        while (iterator.next())
            items.add (juce::String (iterator.getItem().itemID) + " " + iterator.getItem().text);
        return items;
    }
};
} // namespace

TEST_F (MappingsMap, ALassoOnlyEverAddsBoxesToTheSelection)
{
    // The three boxes cover keys 45 to 50, 60 to 65 and 75 to 80, with gaps between them, so each
    // drag below can end between two boxes.
    auto* a = addSound (45, 50, 40, 80);
    auto* b = addSound (60, 65, 40, 80);
    auto* c = addSound (75, 80, 40, 80);
    operations().selectOnly (c);

    // A press on the empty map clears the selection and starts the lasso.
    const auto start = at (41, 100);
    // The third box was selected just before, so a count of 0 shows that the press cleared
    // something.
    press (editor, start);
    EXPECT_EQ (operations().getNumSelected(), 0);
    EXPECT_TRUE (editor.isLassoActive());

    // The lasso now spans keys 41 to 52 and 60 to 100 on the other axis. It overlaps the first
    // box, 45 to 50 by 40 to 80, and stops short of key 60, where the second begins.
    dragTo (at (52, 60));
    EXPECT_TRUE (operations().isSelected (a));
    EXPECT_FALSE (operations().isSelected (b));

    // Key 62 lies inside the second box, and touching part of a box is enough to select it.
    dragTo (at (62, 60));
    EXPECT_TRUE (operations().isSelected (b));

    // Shrinking back away from the second box keeps it.
    dragTo (at (52, 60));
    EXPECT_TRUE (operations().isSelected (a));
    EXPECT_TRUE (operations().isSelected (b));
    EXPECT_FALSE (operations().isSelected (c));

    // The release ends the lasso but leaves its two boxes selected. Selecting is no edit, so it
    // records no undo step.
    release (at (52, 60));
    EXPECT_FALSE (editor.isLassoActive());
    EXPECT_EQ (operations().getNumSelected(), 2);
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
}

TEST_F (MappingsMap, AQuickRightClickOffersTheItemsOfWhatItHit)
{
    auto* sound = addSound (60, 64);

    // Press and release come together here, so the menu is opened by the release and not by the
    // hold timer. The target key is taken from the pointer even when a box was hit: 62, not the 60
    // at which the sound starts.
    click (box (sound), at (62, 60), rightButton);
    EXPECT_EQ (editor.menusLaunched, 1);
    EXPECT_EQ (menuItems().joinIntoString (", "), "2 DUPLICATE, 3 REMOVE");
    EXPECT_EQ (editor.getTargetKey(), 62);
    // A result of 0 is what a popup menu reports when it closes without a choice. It has to be
    // delivered before the next click, since an open menu keeps another from being launched.
    editor.handleSoundPopupResult (0);
    EXPECT_FALSE (editor.isMenuShowing());

    // Key 50 is outside the sound's 60 to 64, so this click hits the empty map and gets the import
    // item alone.
    click (editor, at (50, 60), rightButton);
    EXPECT_EQ (editor.menusLaunched, 2);
    EXPECT_EQ (menuItems().joinIntoString (", "), "1 IMPORT SAMPLES...");
    EXPECT_EQ (editor.getTargetKey(), 50);
    EXPECT_EQ (editor.menuPosition, at (50, 60).toInt());
    editor.handleSoundPopupResult (0);

    // Away from every column the target is no key.
    click (editor, { 10.0f, 100.0f }, rightButton);
    EXPECT_EQ (editor.getTargetKey(), -1);
}

TEST_F (MappingsMap, AHeldRightPressOpensTheMenuOnceAndADragCancelsIt)
{
    auto* sound = addSound (60, 64);
    auto& hold = editor.getTouchAndHold();

    press (box (sound), at (62, 60), rightButton);
    EXPECT_TRUE (hold.isTimerRunning());
    EXPECT_EQ (hold.getTimerInterval(), 500);
    // Calling the callback by hand stands for the 500 ms running out, which keeps the test from
    // waiting.
    hold.timerCallback();
    EXPECT_EQ (editor.menusLaunched, 1);
    EXPECT_EQ (menuItems().joinIntoString (", "), "2 DUPLICATE, 3 REMOVE");
    release (at (62, 60));
    EXPECT_EQ (editor.menusLaunched, 1) << "releasing after the hold opens no second menu";
    editor.handleSoundPopupResult (0);

    // A right drag of more than 8 pixels cancels; 8 pixels do not.
    press (box (sound), at (62, 60), rightButton);
    // The distance is measured from the press, and the limit itself is still allowed: 8 pixels
    // leave the timer running, 9 stop it.
    dragTo (at (62, 60) + juce::Point<float> (8.0f, 0.0f));
    EXPECT_TRUE (hold.isTimerRunning());
    dragTo (at (62, 60) + juce::Point<float> (9.0f, 0.0f));
    EXPECT_FALSE (hold.isTimerRunning());
    // The cancelled press must not count as a quick click either, so the launch count stays at the
    // 1 left from the first hold.
    release (at (62, 60) + juce::Point<float> (9.0f, 0.0f));
    EXPECT_EQ (editor.menusLaunched, 1);

    // Hiding the map ends a hold.
    press (editor, at (50, 60), rightButton);
    EXPECT_TRUE (hold.isTimerRunning());
    // The timer has to stop at the moment of hiding, or it could later open a menu over a map that
    // is not shown.
    editor.setVisible (false);
    EXPECT_FALSE (hold.isTimerRunning());
    editor.setVisible (true);
    release (at (50, 60));

    // A page hidden around the map tells it nothing: the hold finds out when it ends.
    juce::Component page;
    host.addAndMakeVisible (page);
    page.addAndMakeVisible (editor);
    press (editor, at (50, 60), rightButton);
    // Hiding the parent leaves the map's own visible flag set, so the map gets no visibility
    // change to react to. The callback itself has to find that the map is not showing, and then
    // launch nothing.
    page.setVisible (false);
    hold.timerCallback();
    EXPECT_EQ (editor.menusLaunched, 1);
    // Moves the map back under its host before the local page is destroyed at the end of the test.
    host.addAndMakeVisible (editor);
}

TEST_F (MappingsMap, AMenuStaysAloneUntilItAnswers)
{
    click (editor, at (50, 60), rightButton);
    // The second click is ignored as a whole: it launches nothing and also leaves the target at
    // 50. Otherwise the open menu's import would go to a key the user did not choose it for.
    click (editor, at (55, 60), rightButton);
    EXPECT_EQ (editor.menusLaunched, 1);
    EXPECT_EQ (editor.getTargetKey(), 50);

    editor.handleSoundPopupResult (0);
    click (editor, at (55, 60), rightButton);
    EXPECT_EQ (editor.menusLaunched, 2);
    EXPECT_EQ (editor.getTargetKey(), 55);
}

TEST_F (MappingsMap, ImportSamplesOpensTheChooserInTheSampleFolderAndImportsFromTheClickedKey)
{
    const auto a = sine ("a.wav");
    const auto b = sine ("b.wav");

    click (editor, at (50, 60), rightButton);
    // The fixture delivers the menu's result directly. The menu counts as closed from here on,
    // although the chooser it led to is still unanswered.
    editor.handleSoundPopupResult (QVSoundsMappingsEditor::importSamplesItem);
    EXPECT_FALSE (editor.isMenuShowing());

    // An assertion that stops the test, because front() on an empty list would be undefined.
    ASSERT_EQ (editor.chooserRequests.size(), 1u);
    const auto& request = editor.chooserRequests.front();
    EXPECT_EQ (request.title, "PLEASE SELECT SOUNDS...");
    // The desktop folder it starts with is missing here: home instead.
    EXPECT_EQ (request.folder, getTestHome());
    EXPECT_EQ (request.patterns, manager().getFormatManager().getWildcardForAllFormats());

    editor.answerChooser ({ juce::URL (a), juce::URL (b) });
    // Each file gets a range one step wide, starting where the previous one ended: the clicked key
    // gives 50 to 51 for the first and 51 to 52 for the second.
    EXPECT_EQ (keyRanges(), (std::vector<std::pair<int, int>>{ { 50, 51 }, { 51, 52 } }));
    // The folder of the chosen files is remembered as the sample folder.
    EXPECT_EQ (manager().getEditorState().getSampleFolder(), folder);
    EXPECT_EQ (undo().getNumUndoSteps(), 0u) << "imports record no undo step";
}

TEST_F (MappingsMap, AChooserAnsweredAfterThePresetWasReplacedImportsNothing)
{
    const auto a = sine ("a.wav");

    click (editor, at (50, 60), rightButton);
    editor.handleSoundPopupResult (QVSoundsMappingsEditor::importSamplesItem);

    manager().initState(); // the editor is unbound and bound to the new state's layer
    // Proves that the editor has a layer to import into. Without this, the empty layer below could
    // simply mean that the editor was unbound.
    ASSERT_EQ (editor.getLayer(), &layer());

    // The answer belongs to the binding under which the chooser was opened, so it must not reach
    // the layer bound since.
    editor.answerChooser ({ juce::URL (a) });
    EXPECT_EQ (layer().getNumSounds(), 0);
}

TEST_F (MappingsMap, DuplicateCopiesEverySettingAndSampleAndSelectsTheCopies)
{
    // The last argument gives the sound two samples, so that sample 1 can be selected below and
    // the copy has a list to reproduce.
    auto* original = addSound (60, 64, 20, 90, 2);
    operations().selectOnly (original);
    operations().setTune (5);
    operations().setVolume (80);
    operations().setLoopActive (true);
    operations().setReverse (true);
    operations().setSelectedSample (1);
    operations().setZoomLeft (0.2f);
    operations().setZoomRight (0.8f);
    addSound (70, 72); // not selected, not copied

    click (box (original), at (62, 60), rightButton);
    editor.handleSoundPopupResult (QVSoundsMappingsEditor::duplicateItem);

    ASSERT_EQ (layer().getNumSounds(), 3);
    // The one step is the duplication, as the undo at the end shows. The setters above recorded
    // none.
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);

    // The pointer is overwritten on every visit and ends at the last sound visited, where the new
    // copy is expected. With two older sounds in the layer, the original alone could not be told
    // from it by count.
    QVSamplerSound* copy = nullptr;
    layer().forEachSound ([&] (QVSamplerSound* s) { copy = s; });
    ASSERT_NE (copy, original);
    // The encoded form compares the settings in one go. The samples, the selected sample and the
    // zoom are compared one by one after it.
    EXPECT_EQ (copy->toBase64(), original->toBase64());
    ASSERT_EQ (copy->getNumSamples(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (copy->getSample (i).file, original->getSample (i).file);
    EXPECT_EQ (copy->getSelectedSample(), 1);
    EXPECT_EQ (copy->getZoomLeft(), 0.2f);
    EXPECT_EQ (copy->getZoomRight(), 0.8f);
    EXPECT_EQ (copy->getRoundRobinLayer(), layer().getCurrentRoundRobinLayer());
    EXPECT_TRUE (layer().isTouched());

    // The selection moves from the original to its copy, so a following edit changes the copy
    // alone.
    EXPECT_TRUE (operations().isSelected (copy));
    EXPECT_FALSE (operations().isSelected (original));
    EXPECT_NE (editor.findBox (copy), nullptr);

    undo().undo();
    EXPECT_EQ (layer().getNumSounds(), 2);
}

TEST_F (MappingsMap, RemoveFromTheMenuAsksAboutTheSelectedSounds)
{
    auto* sound = addSound (60, 64);

    // The right click also selects the sound under it; nothing else in this test does, and the
    // removal works on the selection.
    click (box (sound), at (62, 60), rightButton);
    editor.handleSoundPopupResult (QVSoundsMappingsEditor::removeItem);

    EXPECT_EQ (popupText (QVPopupType::deleteSounds), "s1.wav\n");
    // The menu item merely asks. The sound goes, with one undo step, when the question is answered
    // with yes.
    answer (QVPopupType::deleteSounds, QVPopupController::resultYes);
    EXPECT_EQ (layer().getNumSounds(), 0);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
}

TEST_F (MappingsMap, AnUnboundMapDoesNothing)
{
    // Gives the map a box before it is unbound, so the empty list below has something to have
    // lost.
    addSound (60, 64);
    editor.unbind();

    click (editor, at (50, 60), rightButton);
    EXPECT_EQ (editor.menusLaunched, 0);
    EXPECT_TRUE (editor.getBoxes().empty()) << "boxes do not outlive the binding to their sounds";
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ sine ("x.wav").getFullPathName() }));
    editor.getZoomInButton().triggerClick();
    editor.getMapAcrossButton().triggerClick();
    // triggerClick posts its click as a message, so the two buttons act, if at all, while the
    // messages are pumped.
    pumpMessages();
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
    // The fixture's layer outlives the binding and can still be read: its range starts at 39,
    // moved by neither button.
    EXPECT_EQ (layer().getMappingRangeLow(), 39);
}
