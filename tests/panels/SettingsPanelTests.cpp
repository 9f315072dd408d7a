/*
 * Checks the settings panel as a whole: which controls each program mode shows, where they sit,
 * and how they exchange values with the settings, the MIDI manager, the library manager, the undo
 * history and the editor state. Most tests open the panel through a fixture, operate a control by
 * mouse events, typed text or a selection, and read the result from the object behind it; others
 * change that object and read the control. The settings are shared by the whole process, so a
 * keeper restores them afterwards. Listeners join before the panel opens where its opening calls
 * are counted, and leave before they are destroyed.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsPanelFixture.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVPopupController.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "editor/QVEditor.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "sampler/QVReadCache.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
struct MpeListener : QVManager::Listener
{
    void mpeModeChanged() override { ++calls; }
    int calls = 0;
};

// Both ranges feed one counter, so a count of 0 shows that neither was announced.
struct RangeListener : QVMidiManager::Listener
{
    void perNotePitchBendRangeChanged (int) override { ++calls; }
    void masterPitchBendRangeChanged (int) override { ++calls; }
    int calls = 0;
};

juce::Label* valueBoxOf (QVBoxSliderWithTitle& box)
{
    // Relies on the slider's text box being its first child. The result is null if that child is
    // missing or is no label.
    return dynamic_cast<juce::Label*> (box.getSlider().getChildComponent (0));
}

// Drags the box's value upwards from its middle until it reaches the target, reporting each value
// the slider takes on the way.
std::vector<int> dragUpTo (QVBoxSliderWithTitle& box, int target, const std::function<void()>& duringDrag)
{
    auto& slider = box.getSlider();
    std::vector<int> values;
    // Takes over the slider's callback for the length of the drag. It captures a local vector by
    // reference, so it has to be cleared before the function returns.
    slider.onValueChange = [&] { values.push_back (juce::roundToInt (slider.getValue())); };

    // Component declares the mouse handlers public, so calling them through the base works
    // whatever access the slider's own type gives them.
    juce::Component& target_ = slider;
    const juce::Point<float> start (10.0f, (float)slider.getHeight() / 2.0f);
    target_.mouseDown (mouseEvent (slider, start));

    // Half a pixel at a time keeps the drag fine enough to catch each step of the value. The limit
    // of 400 pixels ends the loop when the target is never reached; the caller's comparison of
    // values then fails.
    for (float dy = 0.5f; dy < 400.0f && slider.getValue() < target; dy += 0.5f)
    {
        target_.mouseDrag (mouseEvent (slider, start.translated (0.0f, -dy), leftButton, start));
        // Runs after each move while the button is still down, so a caller can check what must not
        // have happened before the release.
        duringDrag();
    }

    target_.mouseUp (mouseEvent (slider, start.translated (0.0f, -1.0f), leftButton, start));
    slider.onValueChange = nullptr;
    return values;
}

std::unique_ptr<juce::XmlElement> readSettingsFile()
{
    // Gives null when the file is missing or does not parse, so callers assert on the result
    // before reading it.
    return juce::parseXML (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("Corvantis/Tessellon/settings.qvx"));
}

bool isChildOf (juce::Component* child, juce::Component& parent)
{
    // Null counts as not shown, since a control that a mode lacks is a null pointer. isVisible()
    // looks at the component's own flag; isShowing() would be false here, as the panel is on no
    // desktop window.
    return child != nullptr && child->getParentComponent() == &parent && child->isVisible();
}
} // namespace

//==============================================================================
TEST (SettingsPanel, EachModeShowsItsOwnControls)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        std::unique_ptr<SettingsPanelFixture> fixture;
        if (standalone)
            fixture = std::make_unique<StandaloneSettingsFixture>();
        else
            fixture = std::make_unique<PluginSettingsFixture>();

        auto& panel = fixture->open();
        EXPECT_EQ (panel.isStandaloneProgram(), standalone);
        EXPECT_EQ (isChildOf (panel.getArpOutputBox(), panel), !standalone);
        EXPECT_EQ (isChildOf (panel.getAudioDeviceBox(), panel), standalone);
        EXPECT_EQ (isChildOf (panel.getMidiInputsList(), panel), standalone);

        // The framework has no pairing on this system, so neither mode offers it.
        EXPECT_FALSE (juce::BluetoothMidiDevicePairingDialogue::isAvailable());
        EXPECT_EQ (panel.getBluetoothButton(), nullptr);

        // Wide enough for every label to show whole.
        panel.setSize (2048, 768);
        // The expected labels are written without spaces, in the form in which drawnText returns
        // what was painted.
        const auto text = drawnText (panel);
        EXPECT_EQ (text.contains ("PLUGINMIDIOUTPUT"), !standalone) << text;
        EXPECT_EQ (text.contains ("AUDIODEVICE"), standalone) << text;
        EXPECT_EQ (text.contains ("MIDIINPUTS"), standalone) << text;
        for (const auto* label : { "INPUTMIDICHANNEL", "SHOWMAPPEDRANGE", "SAMPLELIBRARYLOCATION",
                                   "LAYER4MIDIOUTPUT", "PITCHBENDDEPTH", "FONTSIZE", "CACHING" })
            EXPECT_TRUE (text.contains (label)) << label;

        if (!standalone)
        {
            auto& arp = *panel.getArpOutputBox();
            EXPECT_EQ (arp.getNumItems(), 5);
            EXPECT_EQ (arp.getItemText (0), "ARP 1");
            EXPECT_EQ (arp.getItemText (4), "ALL");
            EXPECT_EQ (arp.getText(), "ALL"); // a fresh MIDI manager sends every arpeggiator
        }
    }
}

TEST (SettingsPanel, ChildrenSitWhereTheLayoutPutsThem)
{
    // The order matters: each panel is opened while its own fixture's mode is the latest one set.
    // The fixtures are destroyed in reverse, so the plug-in's mode ends before the standalone one
    // it was laid over.
    StandaloneSettingsFixture standaloneFixture;
    auto& standalone = standaloneFixture.open();
    PluginSettingsFixture pluginFixture;
    auto& plugin = pluginFixture.open();

    using R = juce::Rectangle<int>;
    // Controls that exist in one mode come from that mode's panel, through getters that return
    // pointers. The others are taken from the plug-in's panel.
    const std::vector<std::pair<juce::Component*, R>> cases{
        { &plugin.getInitStateButton(), R (182, 157, 103, 47) },
        { &plugin.getMpeButton(), R (182, 215, 58, 47) },
        { &plugin.getInputChannelBox(), R (182, 276, 103, 47) },
        { plugin.getArpOutputBox(), R (182, 337, 103, 47) },
        { &plugin.getMidiOutputsList(), R (182, 392, 238, 234) },
        { &plugin.getMasterPitchBendBox(), R (182, 661, 80, 46) },
        { &plugin.getMpePitchBendBox(), R (281, 661, 80, 46) },
        { standalone.getMidiInputsList(), R (633, 157, 314, 194) },
        { standalone.getAudioDeviceBox(), R (633, 400, 182, 47) },
        { &plugin.getShowMappedRangeButton(), R (633, 456, 58, 47) },
        { &plugin.getLibraryLocationEditor(), R (633, 513, 193, 47) },
        { &plugin.getChooseLocationButton(), R (826, 513, 70, 47) },
        { &plugin.getResetLocationButton(), R (896, 513, 51, 47) },
        { &plugin.getFontSizeSelector(), R (633, 571, 153, 46) },
        { &plugin.getPreloadBuffersBox(), R (633, 661, 102, 46) },
        { &plugin.getReadCacheBox(), R (745, 661, 102, 46) },
        { &plugin.getThreadsBox(), R (857, 661, 90, 46) },
    };

    for (const auto& [child, bounds] : cases)
    {
        // Stops the test before a control that was not built is dereferenced below.
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << " " << child->getComponentID();
    }

    // The label shares its box's top and height and ends at x = 162 (4 + 158), 20 pixels left of
    // the box at 182.
    EXPECT_EQ (plugin.getLabelBounds (plugin.getInputChannelBox()), R (4, 276, 158, 47));

    // Four rows fill each list.
    EXPECT_EQ (plugin.getMidiOutputsList().getRowHeight(), 58);
    // Four rows of 48 make 192 of the list's 194 pixels, and four of 58 make 232 of the 234 in the
    // outputs list. A change to a list's height needs its row height changed with it.
    EXPECT_EQ (standalone.getMidiInputsList()->getRowHeight(), 48);

    // The panel's fill, the dark band behind the library folder and the backing of the inputs list.
    const auto image = paintToImage (standalone);
    // The three points follow from the bounds above: (20, 20) is clear of the controls, (700, 520)
    // lies in the folder's field, which starts at (633, 513), and (640, 180) lies in the inputs
    // list, which starts at (633, 157).
    EXPECT_TRUE (pixelIs (image, 20, 20, juce::Colour (55, 54, 69)));
    EXPECT_TRUE (pixelIs (image, 700, 520, juce::Colour (37, 37, 47)));
    EXPECT_TRUE (pixelIs (image, 640, 180, juce::Colour (37, 37, 47)));
}

//==============================================================================
TEST (SettingsPanel, TheMpeSwitchShowsSavesAndAnnouncesTheSetting)
{
    PluginSettingsFixture fixture;
    // Fixes the starting value, which the process might otherwise bring from elsewhere. The
    // fixture's keeper has already noted the old one and puts it back.
    fixture.keeper.settings.setMpeEnabled (true);

    MpeListener listener;
    // Joins before the panel is opened, or the call made while the switch is built would be missed
    // and the counts below would be one short.
    fixture.manager().addListener (&listener);

    auto& panel = fixture.open();
    auto& mpe = panel.getMpeButton();
    EXPECT_TRUE (mpe.getToggleState());
    EXPECT_EQ (mpe.getButtonText(), "ON");
    EXPECT_EQ (listener.calls, 1); // the switch hands the setting on once when built

    click (mpe);
    EXPECT_FALSE (mpe.getToggleState());
    EXPECT_EQ (mpe.getButtonText(), "OFF");
    EXPECT_FALSE (fixture.keeper.settings.isMpeEnabled());
    EXPECT_EQ (listener.calls, 2);

    const auto saved = readSettingsFile();
    ASSERT_NE (saved, nullptr);
    // The default of -1 tells a missing attribute from a saved "off", which is 0.
    EXPECT_EQ (saved->getIntAttribute ("mpeEnabled", -1), 0);

    // The listener is declared after the fixture and so is destroyed first. It has to leave the
    // manager's list before that.
    fixture.manager().removeListener (&listener);
}

TEST (SettingsPanel, TheInputChannelBoxStoresTheChannelAndFollowsLoadedSettings)
{
    PluginSettingsFixture fixture;
    auto& panel = fixture.open();
    auto& box = panel.getInputChannelBox();
    EXPECT_EQ (box.getText(), "OMNI");

    struct Case
    {
        int index;
        const char* text;
        int stored;
    };

    // Index and channel are the same number, with 0 for OMNI. The box opens on OMNI, so index 0
    // comes second: chosen first, it would be no change and would test nothing.
    for (const auto& c : { Case{ 16, "16", 16 }, Case{ 0, "OMNI", 0 }, Case{ 5, "5", 5 } })
    {
        box.setSelectedItemIndex (c.index, juce::sendNotificationSync);
        EXPECT_EQ (box.getText(), c.text);
        EXPECT_EQ (fixture.midi().inputChannel.load(), c.stored) << c.text;
    }

    // Settings loaded elsewhere reselect the box, and its own echo stores the same channel.
    juce::XmlElement saved ("MidiManager");
    saved.setAttribute ("input-channel", 9);
    fixture.midi().loadFromXml (&saved);
    // The box is reselected through the message loop, not within loadFromXml. The check is
    // repeated below because a wait that ends does not itself prove that the text arrived.
    runMessageLoopUntil ([&] { return box.getText() == "9"; });
    EXPECT_EQ (box.getText(), "9");
    EXPECT_EQ (fixture.midi().inputChannel.load(), 9);

    // A loaded channel the box does not offer selects nothing and leaves the channel as loaded.
    saved.setAttribute ("input-channel", 40);
    fixture.midi().loadFromXml (&saved);
    // Leaves time for a late echo from the box, which would overwrite the 40 if selecting nothing
    // were passed on as a channel.
    pumpMessages (50);
    EXPECT_EQ (fixture.midi().inputChannel.load(), 40);
}

TEST (SettingsPanel, OpeningLeavesThePitchBendRangesAloneAndTheBoxesSetThem)
{
    PluginSettingsFixture fixture;
    RangeListener listener;
    fixture.midi().addListener (&listener);

    auto& panel = fixture.open();
    pumpMessages (50); // the boxes' first notification hands the same ranges back
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (panel.getMpePitchBendBox().getSlider().getValue(), 48.0);
    EXPECT_EQ (panel.getMasterPitchBendBox().getSlider().getValue(), 2.0);

    // Changes made elsewhere show without being handed back.
    fixture.midi().setPerNotePitchBendRange (24);
    EXPECT_EQ (panel.getMpePitchBendBox().getSlider().getValue(), 24.0);
    // The one call is the change itself. Had the box handed its new value back as another change,
    // the count would be higher.
    EXPECT_EQ (listener.calls, 1);

    panel.getMasterPitchBendBox().getSlider().setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (fixture.midi().getMasterPitchBendRange(), 12);
    // The master range went to 12 while the per-note range kept its 24, so the two boxes do not
    // write into each other's setting.
    EXPECT_EQ (fixture.midi().getPerNotePitchBendRange(), 24);

    fixture.midi().removeListener (&listener);
}

//==============================================================================
TEST (SettingsPanel, CacheBoxesStepThroughTheirRangesAndWriteWhenTheDragEnds)
{
    // Pointers to members let one loop run the same drag on three boxes: one finds the box in the
    // panel, the other reads the setting that belongs to it.
    struct Case
    {
        const char* name;
        QVBoxSliderWithTitle& (QVSettingsPanel::*box)();
        int (QVSettings::*setting)() const noexcept;
        int target;
        std::vector<int> expected;
    };

    // The expected lists hold the values after the start. Preload moves by 8, the read cache by 32
    // (from 128: 160, 192, 224) and the threads by 1.
    const std::vector<Case> cases{
        { "preload",
          &QVSettingsPanel::getPreloadBuffersBox,
          &QVSettings::getPreloadCacheBuffers,
          40,
          { 16, 24, 32, 40 } },
        { "read cache",
          &QVSettingsPanel::getReadCacheBox,
          &QVSettings::getReadCacheSize,
          224,
          { 160, 192, 224 } },
        { "threads", &QVSettingsPanel::getThreadsBox, &QVSettings::getReadCacheThreads, 3, { 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each case, so the keeper restores the settings before the next box is
        // dragged.
        PluginSettingsFixture fixture;
        auto& settings = fixture.keeper.settings;
        auto& panel = fixture.open();
        const auto before = (settings.*c.setting)();

        auto& box = (panel.*c.box)();
        EXPECT_EQ (box.getSlider().getValue(), (double)before);

        // The callback checks after each mouse move that the setting still has its old value,
        // although the slider already shows a new one. The write comes with the release at the end
        // of dragUpTo, which the last check of the loop confirms.
        const auto values = dragUpTo (box, c.target, [&] { EXPECT_EQ ((settings.*c.setting)(), before); });
        EXPECT_EQ (values, c.expected);
        EXPECT_EQ ((settings.*c.setting)(), c.target);
    }
}

TEST (SettingsPanel, CacheBoxesShowTheirUnitsApplyTypedValuesAndStartTheWorkers)
{
    PluginSettingsFixture fixture;
    auto& settings = fixture.keeper.settings;
    auto& panel = fixture.open();
    auto& readCache = fixture.manager().getReadCache();

    auto* readCacheText = valueBoxOf (panel.getReadCacheBox());
    ASSERT_NE (readCacheText, nullptr);
    EXPECT_EQ (readCacheText->getText(), "128 MB");

    // A value typed into the box is applied as a drag's end would apply it.
    auto* preloadText = valueBoxOf (panel.getPreloadBuffersBox());
    ASSERT_NE (preloadText, nullptr);
    // Typing is imitated in three steps: open the label's editor, replace its text, and close it.
    // The false given to hideEditor means the text is not discarded, so the label takes it over as
    // if Return had been pressed.
    preloadText->showEditor();
    ASSERT_NE (preloadText->getCurrentTextEditor(), nullptr);
    preloadText->getCurrentTextEditor()->setText ("64", false);
    preloadText->hideEditor (false);
    EXPECT_EQ (settings.getPreloadCacheBuffers(), 64);

    readCacheText->showEditor();
    readCacheText->getCurrentTextEditor()->setText ("512", false);
    readCacheText->hideEditor (false);
    EXPECT_EQ (settings.getReadCacheSize(), 512);
    // The size in MB is turned into blocks at 256 per MB, so 512 MB allow 131072 blocks.
    EXPECT_EQ (readCache.getMaxBlocks(), 512 * 256);
    EXPECT_EQ (readCacheText->getText(), "512 MB");

    EXPECT_EQ (readCache.getThreadIndices().size(), 1u);
    dragUpTo (panel.getThreadsBox(), 3, [] {});
    // Raising the number adds workers under the next free indices: from the single worker 0 to 0,
    // 1 and 2. The change reaches the cache as soon as the drag ends.
    EXPECT_EQ (readCache.getThreadIndices(), (std::vector<int>{ 0, 1, 2 }));

    // The workers follow a smaller number too, so that the next test starts with one.
    auto* threadsText = valueBoxOf (panel.getThreadsBox());
    threadsText->showEditor();
    threadsText->getCurrentTextEditor()->setText ("1", false);
    threadsText->hideEditor (false);
    EXPECT_EQ (readCache.getThreadIndices(), (std::vector<int>{ 0 }));
}

//==============================================================================
TEST (SettingsPanel, InitStateCanBeUndoneToTheStateBefore)
{
    PluginSettingsFixture fixture;
    auto& panel = fixture.open();
    auto& history = fixture.manager().getUndoHistory();

    for (int transpose : { 3, 5, 7 })
    {
        // Each push stores the state as it is before the change that follows. After the loop the
        // layer stands at 7 and the three steps hold the earlier states.
        history.push();
        fixture.manager().getCurrentState().getLayer (0).getTranspose().setValue (transpose);
    }
    ASSERT_EQ (history.getNumUndoSteps(), 3u);

    click (panel.getInitStateButton());
    EXPECT_EQ (fixture.manager().getCurrentState().getLayer (0).getTranspose().getValue(), 0);
    // The three older steps are gone, and the one left holds the state just before the reset. That
    // is why a single undo brings back 7, not 5, and then nothing remains to undo.
    EXPECT_EQ (history.getNumUndoSteps(), 1u);
    EXPECT_FALSE (history.canRedo());

    history.undo();
    EXPECT_EQ (fixture.manager().getCurrentState().getLayer (0).getTranspose().getValue(), 7);
    EXPECT_FALSE (history.canUndo());
}

//==============================================================================
TEST (SettingsPanel, TheChosenLibraryFolderIsHandedOnOrRefused)
{
    PluginSettingsFixture fixture;
    auto& panel = fixture.open();
    auto& popups = fixture.manager().getPopupController();
    auto& library = fixture.manager().getLibraryManager();

    const auto existing = makeTempDir();
    // The parent exists but this folder is never created, so the refusal comes from the missing
    // folder itself.
    const auto missing = existing.getChildFile ("not there");

    struct Case
    {
        const char* what;
        juce::URL result;
        int popup; // -1: none
    };

    const std::vector<Case> cases{
        { "cancelled", juce::URL(), -1 },
        { "a folder that does not exist", juce::URL (missing), (int)QVPopupType::libraryLocationFailed },
        { "a location that is no local file", juce::URL ("https://example.com/library"),
          (int)QVPopupType::libraryLocationFailed },
        { "an existing folder", juce::URL (existing), (int)QVPopupType::transferLibrary },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Calls the handler with a result directly, so no file chooser has to open. An empty URL
        // stands for a cancelled choice.
        panel.libraryLocationChosen (c.result);

        if (c.popup < 0)
        {
            EXPECT_EQ (popups.getNewestPopup(), nullptr);
            continue;
        }

        ASSERT_EQ (popups.getPopups().size(), 1u);
        const auto& popup = *popups.getNewestPopup();
        // Compared as integers because the table uses -1 for no popup, which is not one of the
        // enum's values.
        EXPECT_EQ ((int)popup.type, c.popup);
        if (popup.type == QVPopupType::transferLibrary)
            EXPECT_TRUE (
                popup.details.endsWith ("New sample library location:\r\n" + existing.getFullPathName()))
                << popup.details;
        else // says why, and names the location
            EXPECT_TRUE (popup.message.contains (c.result.isLocalFile()
                                                     ? c.result.getLocalFile().getFullPathName()
                                                     : c.result.toString (false)))
                << popup.message;

        // Clears the list for the next round, which expects either no popup or exactly one. The
        // popup reference is not used after this.
        popups.dismissPopup (popup);
    }

    // Nothing moved before the question is answered.
    EXPECT_EQ (library.getLibraryPath().getLocalFile(), QVLibraryManager::getDefaultLibraryPath());
}

TEST (SettingsPanel, TheLibraryFolderShowsAndTheResetHandsOverTheDefaultFolder)
{
    PluginSettingsFixture fixture;
    auto& library = fixture.manager().getLibraryManager();
    auto& popups = fixture.manager().getPopupController();

    // The library lies elsewhere, as the index says after an earlier move. Later tests find no index.
    const juce::ScopeGuard removeIndex{ [&library] { library.getIndex().getLibraryFile().deleteFile(); } };
    const auto elsewhere = makeTempDir();
    juce::XmlElement index (QVLibraryManager::libraryRootTag);
    index.setAttribute ("path", elsewhere.getFullPathName());
    // The folder has to be there before the index file can be written into it.
    ASSERT_TRUE (library.getIndex().getLibraryFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (index.writeTo (library.getIndex().getLibraryFile()));
    // Makes the manager read the path from the index. This comes before the panel opens, so the
    // panel finds the moved library from the start.
    library.loadContent();
    // The reset offers the default folder, and a folder that does not exist is refused with the
    // failure popup, so it has to be created first.
    ASSERT_TRUE (QVLibraryManager::getDefaultLibraryPath().createDirectory());

    auto& panel = fixture.open();
    EXPECT_EQ (panel.getLibraryLocationEditor().getText(), elsewhere.getFullPathName());

    // The reset asks the same question as a folder chosen by hand and moves nothing by itself.
    click (panel.getResetLocationButton());
    ASSERT_NE (popups.getNewestPopup(), nullptr);
    EXPECT_EQ (popups.getNewestPopup()->type, QVPopupType::transferLibrary);
    EXPECT_TRUE (popups.getNewestPopup()->details.endsWith (
        "New sample library location:\r\n" + QVLibraryManager::getDefaultLibraryPath().getFullPathName()));
    popups.dismissPopup (*popups.getNewestPopup());

    // A move that finished shows the new folder; a closed panel is no longer told.
    const auto moved = makeTempDir();
    index.setAttribute ("path", moved.getFullPathName());
    ASSERT_TRUE (index.writeTo (library.getIndex().getLibraryFile()));
    library.loadContent();
    ASSERT_TRUE (library.onLibraryPathChanged != nullptr);
    // Called by hand, as it would be at the end of a move. Reloading the index changes the
    // manager's path, and this call brings the new one into the panel's text field.
    library.onLibraryPathChanged();
    EXPECT_EQ (panel.getLibraryLocationEditor().getText(), moved.getFullPathName());

    // A closed panel has left every list it joined.
    fixture.panel.reset();
    EXPECT_TRUE (library.onLibraryPathChanged == nullptr);
    // These three changes notify whoever is still listening to the editor state and the MIDI
    // manager. A registration left behind by the destroyed panel would be called here on freed
    // memory.
    fixture.manager().getEditorState().setMapLines (false);
    fixture.midi().setMasterPitchBendRange (7);
    fixture.listMidiDevices (midiDevices ({ { "Keys", "20:0" } }), midiDevices ({ { "Synth", "30:0" } }));
}

//==============================================================================
TEST (SettingsPanel, ShowMappedRangeFollowsAndFlipsTheEditorStatesFlag)
{
    PluginSettingsFixture fixture;
    auto& panel = fixture.open();
    auto& editorState = fixture.manager().getEditorState();
    auto& button = panel.getShowMappedRangeButton();

    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool shown;
    };

    // The steps run in order on the same panel, each starting from the state the last one left.
    // After the flag is cleared elsewhere, a click has to give true: the button must have followed
    // the change, or its flip would start from a stale value.
    const std::vector<Step> steps{
        { "as opened", [] {}, true },
        { "a click", [&] { click (button); }, false },
        { "another click", [&] { click (button); }, true },
        { "changed elsewhere", [&] { editorState.setMapLines (false); }, false },
        { "a click after that", [&] { click (button); }, true },
    };

    for (const auto& step : steps)
    {
        step.action();
        EXPECT_EQ (editorState.getMapLines(), step.shown) << step.what;
        EXPECT_EQ (button.getToggleState(), step.shown) << step.what;
        EXPECT_EQ (button.getButtonText(), step.shown ? "ON" : "OFF") << step.what;
    }
}

TEST (SettingsPanel, AtTheEditorsOwnSizeNoBoxsTitleRunsIntoItsValue)
{
    // Lives outside both loops, so the font setting is put back once, after the last editor is
    // gone. No fixture is used here, because the panel has to get its size from the editor.
    const SettingsKeeper keeper;

    for (const bool standalone : { false, true })
        for (const auto extraFont : { 0, 10, 20 })
        {
            SCOPED_TRACE (juce::String (standalone ? "standalone" : "plug-in") + ", fonts +" +
                          juce::String (extraFont) + " %");
            // Mode, font and size are all set before the editor is built, so the panel inside it
            // is made and laid out with them. The mode is declared first and so outlives the
            // processor and the editor.
            const QVProgramMode::Scoped mode (standalone);
            keeper.settings.setExtraFontHeight (extraFont);
            QVProcessor processor;
            processor.getManager().getEditorState().setSize (1024, 768);
            QVEditor editor (processor);
            auto& panel = editor.getSettingsPanel();
            ASSERT_LT (panel.getHeight(), 768) << "the panel is the editor's overlay, not the whole editor";

            for (auto* box :
                 { &panel.getMpePitchBendBox(), &panel.getMasterPitchBendBox(), &panel.getPreloadBuffersBox(),
                   &panel.getReadCacheBox(), &panel.getThreadsBox() })
            {
                auto& title = box->getTitle();
                auto& value = box->getSlider();
                const auto titleText = drawnTextAndBounds (title);
                const auto valueText = drawnTextAndBounds (value);
                // Empty bounds would make the comparison below meaningless, since text that was
                // not drawn cannot overlap. The test stops here instead of passing for the wrong
                // reason.
                ASSERT_FALSE (titleText.bounds.isEmpty()) << title.getText();
                ASSERT_FALSE (valueText.bounds.isEmpty()) << title.getText();

                // The text bounds are relative to the title and to the slider. Adding each
                // component's x puts both edges into the coordinates of the box that holds them,
                // where they can be compared; edges that just touch are allowed.
                const auto titleRight = titleText.bounds.getRight() + (float)title.getX();
                const auto valueLeft = valueText.bounds.getX() + (float)value.getX();
                EXPECT_LE (titleRight, valueLeft) << title.getText() << " / " << valueText.text;
            }
        }
}
