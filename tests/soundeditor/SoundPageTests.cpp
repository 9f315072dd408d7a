// The sound-editor page as a whole: its layout, its keys, the presses that close the group list, the
// Delete question and how the page follows the layer it is bound to.

#include "soundeditor/SoundPageTestFixture.h"

#include "soundeditor/QVSoundRemover.h"

using namespace tessellon::test;

namespace
{
using Key = juce::KeyPress;
// The key tables say Ctrl for this modifier; JUCE maps it to Cmd on macOS, so the same cases hold
// on both platforms.
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
} // namespace

// Compares the laid-out bounds with a fixed table, so a change to any margin, gap or button width
// in the page must be carried into the numbers here.
TEST_F (SoundPageTest, TheChildrenStackAsTheLayoutSays)
{
    // getBounds is relative to the parent, so header buttons count from the header's corner and
    // not the page's. The page rows add up: the sound editor ends at 104 + 399 = 503, where the
    // map begins, and the map ends at 503 + 292 = 795, leaving the margin of 5. In the list's
    // command row each button starts 142 after the last, 138 of width and 4 of gap.
    const struct
    {
        const char* name;
        juce::Component& child;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { "header", header(), { 5, 5, 990, 98 } },
        { "sound editor", page->getSoundEditor(), { 5, 104, 990, 399 } },
        { "map", page->getMappingsEditor(), { 5, 503, 990, 292 } },
        { "group list", list(), { 0, 0, 1000, 800 } },
        // The list's box is 900 x 640; its viewport and command row inside it.
        { "list viewport", list().getViewport(), { 71, 100, 858, 529 } },
        { "CREATE NEW", list().getCreateNewButton(), { 73, 667, 138, 31 } },
        { "REMOVE", list().getRemoveButton(), { 215, 667, 138, 31 } },
        { "IMPORT", list().getImportButton(), { 357, 667, 138, 31 } },
        { "EXPORT", list().getExportButton(), { 499, 667, 138, 31 } },
        { "DUPLICATE", list().getDuplicateButton(), { 641, 667, 138, 31 } },
        { "CLOSE", list().getCloseButton(), { 783, 667, 138, 31 } },
        // The header is 990 x 98.
        { "name field", field(), { 304, 36, 352, 28 } },
        { "name area", header().getNameAreaButton(), { 304, 36, 352, 28 } },
        { "SAVE", header().getSaveButton(), { 79, 38, 68, 24 } },
        { "SAVE AS...", header().getSaveAsButton(), { 159, 38, 68, 24 } },
        { "CANCEL", header().getCancelButton(), { 782, 38, 68, 24 } },
        { "header CLOSE", header().getCloseButton(), { 861, 38, 68, 24 } },
        { "edit", header().getEditButton(), { 652, 36, 28, 28 } },
        { "dice", header().getDiceButton(), { 652, 36, 28, 28 } },
        { "group menu", header().getGroupMenuButton(), { 681, 36, 28, 28 } },
        { "undo", header().getUndoButton(), { 707, 36, 28, 28 } },
        { "redo", header().getRedoButton(), { 729, 36, 28, 28 } },
    };

    // The name field and the name area share one rectangle, as do edit and dice, so this checks
    // where they lie and not which of them shows.
    for (const auto& c : cases)
        EXPECT_EQ (c.child.getBounds(), c.bounds) << c.name;

    // A page too small for its margin lays out without negative sizes.
    page->setBounds (0, 0, 1, 1);
    // With 5 taken from each side, a width of 1 would come to -9 unless it is clamped. Only the
    // page's direct children are checked.
    for (auto* child : page->getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
}

// The fixture's own page has had its first refresh by now, so the test builds a second panel on
// the same manager to see the state before one. That panel is never bound, so its refresh must
// also work without a layer.
TEST_F (SoundPageTest, TheListShowsFromConstructionUntilTheFirstRefresh)
{
    QVSoundsEditorPanel fresh (manager());
    EXPECT_TRUE (fresh.getGroupsPanel().isVisible());
    EXPECT_TRUE (groups().isGroupPopupForSoundEditorShown());

    fresh.refresh();
    EXPECT_FALSE (fresh.getGroupsPanel().isVisible());
    EXPECT_FALSE (groups().isGroupPopupForSoundEditorShown());
}

// Runs each row from the same starting state and compares everything a key could change, so a key
// that should do nothing is checked as strictly as one that acts.
TEST_F (SoundPageTest, KeysActAsTheTableSays)
{
    struct Outcome
    {
        // True only when the page took every key of the case.
        bool taken;
        std::vector<QVPopupType> popups;
        QVEditorPanel panel;
        bool listOpen;
        size_t undoSteps, redoSteps;
    };

    struct Case
    {
        const char* name;
        bool listOpen;
        std::vector<Key> keys;
        Outcome expected;
    };

    // Each case starts with the layer playing group "Pad", one undo and one redo step, on page 5.
    const auto sound = QVEditorPanelSoundEditor;
    // The last two numbers are the undo and redo steps, starting from 1 and 1. Ctrl+Z moves one
    // across, giving 0 and 2; Ctrl+Shift+Z moves one back, giving 2 and 0; a new snapshot adds an
    // undo step and drops the redo, also giving 2 and 0. Delete and Escape work whatever the
    // modifier, while the letter shortcuts refuse an extra Alt.
    const Case cases[] = {
        { "Delete, list closed",
          false,
          { Key (Key::deleteKey) },
          { true, { QVPopupType::deleteSounds }, sound, false, 1, 1 } },
        { "Backspace with Shift, list closed",
          false,
          { Key (Key::backspaceKey, shift, 0) },
          { true, { QVPopupType::deleteSounds }, sound, false, 1, 1 } },
        { "Delete, list open",
          true,
          { Key (Key::deleteKey) },
          { true, { QVPopupType::deleteGroup }, sound, true, 1, 1 } },
        { "Backspace, list open",
          true,
          { Key (Key::backspaceKey) },
          { true, { QVPopupType::deleteGroup }, sound, true, 1, 1 } },
        { "Escape, list open", true, { Key (Key::escapeKey) }, { true, {}, sound, false, 1, 1 } },
        { "Escape twice, list open",
          true,
          { Key (Key::escapeKey), Key (Key::escapeKey, alt, 0) },
          { true, {}, QVEditorPanelNone, false, 1, 1 } },
        { "Escape, list closed",
          false,
          { Key (Key::escapeKey) },
          { true, {}, QVEditorPanelNone, false, 1, 1 } },
        { "Left", false, { Key (Key::leftKey) }, { true, {}, sound, false, 1, 1 } },
        { "Right with Ctrl", true, { Key (Key::rightKey, command, 0) }, { true, {}, sound, true, 1, 1 } },
        { "Up", false, { Key (Key::upKey) }, { false, {}, sound, false, 1, 1 } },
        { "Down", false, { Key (Key::downKey) }, { false, {}, sound, false, 1, 1 } },
        { "Ctrl+Z", false, { Key ('z', command, 0) }, { true, {}, sound, false, 0, 2 } },
        { "Ctrl+Z in capitals", true, { Key ('Z', command, 0) }, { true, {}, sound, true, 0, 2 } },
        { "Ctrl+Shift+Z", false, { Key ('Z', command | shift, 0) }, { true, {}, sound, false, 2, 0 } },
        { "Ctrl+Alt+Z", false, { Key ('z', command | alt, 0) }, { false, {}, sound, false, 1, 1 } },
        { "Z alone", false, { Key ('z') }, { false, {}, sound, false, 1, 1 } },
        { "Ctrl+S asks before overwriting the shown group",
          false,
          { Key ('s', command, 0) },
          { true, { QVPopupType::overwriteGroup }, sound, false, 1, 1 } },
        { "Ctrl+Shift+S", false, { Key ('s', command | shift, 0) }, { false, {}, sound, false, 1, 1 } },
        { "Ctrl+D records one snapshot and clears redo",
          false,
          { Key ('d', command, 0) },
          { true, {}, sound, false, 2, 0 } },
        { "Ctrl+Alt+D", false, { Key ('D', command | alt, 0) }, { false, {}, sound, false, 1, 1 } },
        { "F1", false, { Key (Key::F1Key) }, { false, {}, sound, false, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        // Replacing the state also empties the undo history, which the exact step counts below
        // rely on. It has to come before the group is saved, since the new state would discard the
        // layer's sounds.
        manager().initState();
        closePopups();
        saveGroup ("Pad", 2);
        // The Escape cases leave the editor on no panel, so the next case has to return to this
        // one.
        if (manager().getEditorState().getPanel() != QVEditorPanelSoundEditor)
            manager().getEditorState().setPanel (QVEditorPanelSoundEditor);
        page->refresh();
        // Two snapshots and one step back leave one step each way, so both undo and redo have
        // something to act on.
        undo().push();
        undo().push();
        undo().undo();
        if (c.listOpen)
            openList();

        Outcome actual{ true, {}, {}, {}, 0, 0 };
        // press stands first in the condition so that a key is still sent after an earlier one was
        // refused; the other way round, && would skip it.
        for (const auto& key : c.keys)
            actual.taken = press (key) && actual.taken;
        actual.popups = popupTypes();
        actual.panel = manager().getEditorState().getPanel();
        actual.listOpen = list().isVisible();
        actual.undoSteps = undo().getNumUndoSteps();
        actual.redoSteps = undo().getNumRedoSteps();

        EXPECT_EQ (actual.taken, c.expected.taken) << c.name;
        EXPECT_EQ (actual.popups, c.expected.popups) << c.name;
        EXPECT_EQ (actual.panel, c.expected.panel) << c.name;
        EXPECT_EQ (actual.listOpen, c.expected.listOpen) << c.name;
        EXPECT_EQ (actual.undoSteps, c.expected.undoSteps) << c.name;
        EXPECT_EQ (actual.redoSteps, c.expected.redoSteps) << c.name;
    }
}

// The question stays open while the page or its layer changes, and the answer is given afterwards.
// A Yes must then remove nothing from a layer the page has since left, even if it came back to it.
TEST_F (SoundPageTest, DeleteAsksAboutTheSelectedSoundsAndActsOnlyWhileThePageEditsTheirLayer)
{
    struct Case
    {
        const char* name;
        int selected;
        std::function<void (SoundPageTest&)> meanwhile;
        int result;
        int soundsLeft;
        size_t undoSteps;
    };

    // Each case begins with three sounds, so Yes with two selected leaves 3 - 2 = 1. Yes with
    // nothing selected removes nothing but still records an undo step. After the preset load, 0
    // sounds and 0 steps describe the new, empty state.
    const Case cases[] = {
        { "nothing selected, Yes", 0, {}, QVPopupController::resultYes, 3, 1 },
        { "two selected, Yes", 2, {}, QVPopupController::resultYes, 1, 1 },
        { "two selected, No", 2, {}, QVPopupController::resultNo, 3, 0 },
        { "a preset load replaced the layer", 2, [] (SoundPageTest& t) { t.manager().initState(); },
          QVPopupController::resultYes, 0, 0 },
        { "the page was unbound", 2, [] (SoundPageTest& t) { t.page->unbind(); },
          QVPopupController::resultYes, 3, 0 },
        { "the page moved to layer 1 and back", 2,
          [] (SoundPageTest& t)
          {
              // The page ends on the very layer it asked about, so comparing layers would not
              // notice the move; binding again must itself cancel the question.
              t.page->bind (t.layer (1));
              t.page->bind (t.layer (0));
          },
          QVPopupController::resultYes, 3, 0 },
    };

    for (const auto& c : cases)
    {
        manager().initState();
        page->bind (layer());
        std::vector<QVSamplerSound*> sounds{ addSound (60), addSound (62), addSound (64) };
        // This reference and the sound pointers belong to the layer as it is now. A case may
        // replace that layer, so they are used only before meanwhile runs, and the later checks
        // call layer() again.
        auto& operations = layer().getSoundListOperations();
        for (int i = 0; i < c.selected; ++i)
            operations.addToSelection (sounds[(size_t)i]);

        EXPECT_TRUE (press (Key (Key::deleteKey))) << c.name;
        ASSERT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::deleteSounds }) << c.name;
        // Refers into the open popup, so it is read before the answer closes it.
        const auto& details = popups().getNewestPopup()->details;
        EXPECT_EQ (details, QVSoundRemover::describeSelectedSounds (operations)) << c.name;
        // Counts the line breaks as the length lost by removing them: one per selected sound, so 2
        // for two sounds and 0 for none.
        EXPECT_EQ (details.length() - details.removeCharacters ("\n").length(), c.selected) << c.name;

        // Calling an empty std::function would throw, so cases without a change in between are
        // skipped.
        if (c.meanwhile)
            c.meanwhile (*this);
        answer (QVPopupType::deleteSounds, c.result);

        EXPECT_EQ (layer().getNumSounds(), c.soundsLeft) << c.name;
        EXPECT_EQ (undo().getNumUndoSteps(), c.undoSteps) << c.name;
        closePopups();
    }
}

TEST_F (SoundPageTest, PressesOutsideTheGroupAreaCloseTheList)
{
    auto& soundEditor = page->getSoundEditor();
    auto& map = page->getMappingsEditor();

    const struct
    {
        const char* name;
        juce::Component& pressed;
        bool staysOpen;
    } cases[] = {
        { "the header's group menu button", header().getGroupMenuButton(), true },
        { "the header's name area", header().getNameAreaButton(), true },
        { "the header's SAVE", header().getSaveButton(), false },
        { "the header itself", header(), false },
        { "the name field", field(), false },
        { "the sound editor's loop button", soundEditor.getLoopButton(), false },
        { "the waveform", soundEditor.getWaveform(), false },
        { "the map", map, false },
        { "the map's keyboard", map.getKeyboard(), false },
        { "the page between its children", *page, false },
    };

    for (const auto& c : cases)
    {
        openList();
        // The event names the pressed child but goes straight to the page's handler. The child's
        // own click never runs, so the result shows the page's decision alone.
        page->mouseDown (mouseEvent (c.pressed, c.pressed.getLocalBounds().getCentre().toFloat()));
        EXPECT_EQ (list().isVisible(), c.staysOpen) << c.name;
        EXPECT_EQ (groups().isGroupPopupForSoundEditorShown(), c.staysOpen) << c.name;
    }

    // With the list closed a press changes nothing.
    groups().setShowGroupPopupForSoundEditor (false);
    page->mouseDown (mouseEvent (map, { 10.0f, 10.0f }));
    EXPECT_FALSE (list().isVisible());
}

TEST_F (SoundPageTest, BindingMovesEveryChildAndUnbindingLeavesTheLayer)
{
    // Gathers the layer of the four children and of the page itself, so one comparison fails if
    // any of them lags behind.
    const auto boundTo = [this]
    {
        return std::vector<QVLayer*>{ header().getBoundLayer(), page->getMappingsEditor().getLayer(),
                                      list().getLayer(), page->getSoundEditor().getBoundLayer(),
                                      page->getBoundLayer() };
    };

    EXPECT_EQ (boundTo(), std::vector<QVLayer*> (5, &layer (0)));

    page->bind (layer (2));
    EXPECT_EQ (boundTo(), std::vector<QVLayer*> (5, &layer (2)));

    // Layer 0 is no longer shown: its sounds make no boxes.
    addSound (60, 0);
    // addSound notifies the layer's listeners, so a map still listening to layer 0 would have made
    // a box here.
    EXPECT_TRUE (page->getMappingsEditor().getBoxes().empty());
    addSound (61, 2);
    EXPECT_EQ (page->getMappingsEditor().getBoxes().size(), 1u);

    page->unbind();
    EXPECT_EQ (boundTo(), std::vector<QVLayer*> (5, nullptr));

    // Unbound, the keys that act on a layer do nothing.
    EXPECT_TRUE (press (Key (Key::deleteKey)));
    // The key still counts as taken, but no question opens.
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (SoundPageTest, APageDestroyedWhileBoundLeavesEveryListenerList)
{
    addSound (60);
    // No unbind comes first, so the destructor has to take the page and its children off the lists
    // by itself.
    page.reset();

    // Each list calls what is left in it; with the page's children still there, this would touch freed
    // memory, which the sanitizer runs catch.
    layer().getListeners().call (&QVLayer::Listener::layerSoundsChanged);
    layer().getSoundListOperations().clearSelection();
    groups().setShowGroupPopupForSoundEditor (true);
    groups().setEditGroupNameActive (true);
    groups().setGroupName ("GPad", 0);
    manager().getEditorState().setPanel (QVEditorPanelNone);
    // Delivers whatever the calls above posted to the message queue, where a late callback could
    // also reach the destroyed page.
    pumpMessages();
}

TEST_F (SoundPageTest, AnUndoFromThePageShowsTheRestoredSettings)
{
    auto* sound = addSound (60);
    auto& operations = layer().getSoundListOperations();
    operations.selectOnly (sound);
    operations.setVolume (80);
    page->refresh();
    // The slider belongs to the page and not to the layer, so this reference outlives the state
    // that undo replaces.
    auto& volume = page->getSoundEditor().getVolumeBox().getSlider();
    ASSERT_EQ (volume.getValue(), 80.0);

    // The snapshot holds volume 80, the value the undo must bring back.
    undo().push();
    operations.setVolume (30);
    // Brings the slider to 30 first. If it still stood at 80, the last check would pass even if
    // undo never updated the page.
    page->getSoundEditor().refresh();
    ASSERT_EQ (volume.getValue(), 30.0);

    EXPECT_TRUE (press (Key ('z', command, 0)));
    // Looked up again because undo puts a restored state in place, where the earlier sound pointer
    // no longer applies. Finding a sound here also shows that the selection was restored.
    auto* restored = layer().getSoundListOperations().getFirstSelected();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getVolume(), 80);
    // No refresh is called after the key, so the page must have followed the restored state by
    // itself.
    EXPECT_EQ (volume.getValue(), 80.0);
}
