// The editor window as a whole: where its parts lie, which pages show for each panel value, the frame and
// the layers block's painting, the dice, and what a state replacement does to the computer keyboard.

#include <gtest/gtest.h>

#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "editor/QVExterior.h"
#include "editor/QVInfoPanel.h"
#include "editor/QVLayersPanel.h"
#include "editor/QVPresetController.h"
#include "panels/PanelHarness.h"
#include "panels/QVSettingsPanel.h"
#include "soundeditor/QVSoundsEditorPanel.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
struct EditorShell : ::testing::Test, PanelHarness
{
    QVExterior& exterior() { return editor->getExterior(); }

    // The frame alone, as it paints over the pages.
    juce::Image paintFrame() { return paintToImage (exterior()); }

    // A page value and the library flag, applied as the user would.
    void show (int panel, bool library)
    {
        editorState().setLibraryVisible (false);
        editorState().setPanel ((QVEditorPanel)panel);

        if (editorState().getPanel() != panel) // setPanel toggles a shown page off
            editorState().setPanel ((QVEditorPanel)panel);

        editorState().setLibraryVisible (library);
        pumpMessages (5);
    }
};

struct NoteRecorder : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, channel, note, velocity });
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.push_back ({ false, channel, note, 0.0f });
    }

    struct Event
    {
        bool on;
        int channel;
        int note;
        float velocity;
        bool operator== (const Event&) const = default;
    };

    std::vector<Event> events;
};
} // namespace

TEST_F (EditorShell, PlacesTheLayersBlockPagesAndOverlaysAt1024By768)
{
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
    auto& layers = layersPanel();
    auto& bar = layers.getControlBar();

    const std::vector<std::pair<juce::Rectangle<int>, juce::Rectangle<int>>> cases{
        { layers.getBounds(), { 5, 492, 1014, 271 } },
        { editor->getPageArea(), { 5, 5, 1014, 482 } },
        { controls().getBounds(), { 5, 5, 1014, 482 } },
        { editor->getSettingsPanel().getBounds(), { 5, 77, 1014, 410 } },
        { editor->getInfoPanel().getBounds(), { 5, 77, 1014, 410 } },
        { layers.getKeyboardArea().getBounds(), { 0, 196, 1014, 75 } },
        { bar.getBounds(), { 0, 0, 1014, 33 } },
        { strip (0).getBounds(), { 0, 33, 253, 163 } },
        { strip (3).getBounds(), { 759, 33, 253, 163 } },
        { bar.getPresetController().getBounds(), { 0, 0, 336, 33 } },
        { bar.getDiceButton().getBounds(), { 336, 0, 40, 33 } },
        { bar.getEditorSelector().getBounds(), { 381, 0, 638, 33 } },
        { exterior().getBounds(), { 0, 0, 1024, 768 } },
        { exterior().getLayersArea(), { 5, 492, 1014, 271 } },
        { exterior().getPanelArea(), { 5, 5, 1014, 482 } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (cases[i].first, cases[i].second) << "case " << i;

    // A bar 1000 wide: the tab bar overhangs its right edge by 5.
    bar.setSize (1000, 33);
    EXPECT_EQ (bar.getEditorSelector().getBounds(), juce::Rectangle<int> (375, 0, 630, 33));
    EXPECT_EQ (bar.getDiceButton().getBounds(), juce::Rectangle<int> (330, 0, 40, 33));
    EXPECT_EQ (bar.getPresetController().getBounds(), juce::Rectangle<int> (0, 0, 330, 33));
}

// Every registered page follows the rule of its panel value for the values 0..9 (9 names no page), with
// and without the library; pages added later are checked by the same rule.
TEST_F (EditorShell, ShowsThePageOfEachPanelValueWithAndWithoutTheLibrary)
{
    for (const auto library : { false, true })
    {
        for (int panel = 0; panel <= 9; ++panel)
        {
            show (panel, library);
            SCOPED_TRACE ("panel " + std::to_string (panel) + (library ? " with library" : ""));
            ASSERT_EQ ((int)editorState().getPanel(), panel);
            ASSERT_EQ (editorState().isLibraryVisible(), library);

            int mainPagesShown = 0;

            for (int i = 0; i < editor->getNumPages(); ++i)
            {
                const auto& page = editor->getPageRecord (i);
                const auto shown = editor->getPage (i).isVisible();

                if (page.panel == QVEditor::libraryPage)
                    EXPECT_EQ (shown, library);
                else if (page.panel == QVEditor::layersBlock)
                    EXPECT_EQ (shown, library || panel != QVEditorPanelSoundEditor);
                else
                    EXPECT_EQ (shown, page.panel == panel && !library) << "page " << page.panel;

                mainPagesShown += (page.panel >= 0 && shown) ? 1 : 0;
            }

            EXPECT_LE (mainPagesShown, 1);
            EXPECT_EQ (topBar().isVisible(), panel == 0 && !library);
            EXPECT_EQ (controls().isVisible(), panel == 1 && !library);
        }
    }
}

TEST_F (EditorShell, TheSoundEditorValueHidesTheLayersBlockUntilTheLibraryShows)
{
    show (QVEditorPanelSoundEditor, true);
    EXPECT_TRUE (layersPanel().isVisible());

    editorState().setLibraryVisible (false);
    EXPECT_FALSE (layersPanel().isVisible());
    EXPECT_EQ (editorState().getPanel(), QVEditorPanelSoundEditor);
}

// The sound-editor page covers the editor, edits the layer the editor state names, follows a change of
// that layer and a state replacement, and never keeps a layer of a replaced state.
TEST_F (EditorShell, TheSoundEditorPageEditsTheEditedLayerOfTheCurrentState)
{
    auto& page = editor->getSoundsEditorPanel();
    editorState().setEditedLayer (2);
    show (QVEditorPanelSoundEditor, false);

    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (page.getBoundLayer(), &state().getLayer (2));

    editorState().setEditedLayer (0);
    pumpMessages (5);
    EXPECT_EQ (page.getBoundLayer(), &state().getLayer (0));

    manager().getUndoHistory().push();
    manager().getUndoHistory().undo();
    pumpMessages (5);
    EXPECT_EQ (page.getBoundLayer(), &state().getLayer (0));
}

// The frame is a hole over the layers block always, and over the page area whenever a page or the
// library is open; the drop highlight lightens only the frame.
TEST_F (EditorShell, TheFrameLeavesHolesForTheOpenAreasAndLightensOnlyItself)
{
    const juce::Point<int> inPage (500, 250), inLayers (500, 600), inMargin (1, 1);

    struct Case
    {
        int panel;
        bool library;
        bool pageHole;
    };

    for (const auto& c : { Case{ 0, false, false }, Case{ 1, false, true }, Case{ 2, false, true },
                           Case{ 0, true, true }, Case{ 9, false, true } })
    {
        SCOPED_TRACE (std::to_string (c.panel) + (c.library ? " library" : ""));
        show (c.panel, c.library);
        const auto frame = paintFrame();
        EXPECT_EQ (frame.getPixelAt (inLayers.x, inLayers.y).getAlpha(), 0);
        EXPECT_EQ (frame.getPixelAt (inPage.x, inPage.y).getAlpha() == 0, c.pageHole);
        EXPECT_EQ (frame.getPixelAt (inMargin.x, inMargin.y).getAlpha(), 255);
    }

    show (1, false);
    const auto before = paintFrame();
    editor->fileDragEnter ({ "/tmp/a.tlpack" }, 10, 10);
    EXPECT_TRUE (exterior().isDropHighlighted());
    const auto lit = paintFrame();
    const auto plain = before.getPixelAt (inMargin.x, inMargin.y);
    const auto lighter = lit.getPixelAt (inMargin.x, inMargin.y);
    EXPECT_GT (lighter.getBrightness(), plain.getBrightness());
    EXPECT_EQ (lit.getPixelAt (inPage.x, inPage.y).getAlpha(), 0);
    EXPECT_EQ (lit.getPixelAt (inLayers.x, inLayers.y).getAlpha(), 0);

    editor->fileDragExit ({ "/tmp/a.tlpack" });
    EXPECT_FALSE (exterior().isDropHighlighted());
    EXPECT_EQ (paintFrame().getPixelAt (inMargin.x, inMargin.y), plain);
}

// The layers block's own background: the pack's panel gradient, and beneath a translucent one without a
// cover the editor's colour, so the opaque block never shows what was drawn there before.
TEST_F (EditorShell, TheLayersBlockPaintsItsGradientOnAnOpaqueGround)
{
    auto& layers = layersPanel();
    const auto w = layers.getWidth(), h = layers.getHeight();

    const auto paintOwn = [&] (juce::Colour stale)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (stale);
        layers.paint (g);
        return image;
    };

    const auto plain = paintOwn (juce::Colours::red);
    EXPECT_TRUE (pixelIs (plain, 1, 0, juce::Colour (67, 65, 83)));
    EXPECT_TRUE (pixelIs (plain, 1, h - 1, juce::Colour (50, 49, 62)));
    // The separators after strips 0..2, in the button colour.
    EXPECT_TRUE (pixelIs (plain, 252, 100,
                          juce::Colour (67, 65, 83).interpolatedWith (juce::Colour (37, 37, 47), 0.5f), 40));

    auto* pack = manager().getLibraryManager().createCachedPack (-1);
    ASSERT_NE (pack, nullptr);
    pack->panelAlpha = 0.0f;

    for (const auto stale : { juce::Colours::red, juce::Colours::lime })
    {
        const auto image = paintOwn (stale);
        EXPECT_TRUE (pixelIs (image, 1, 0, juce::Colour (37, 37, 47)));
        EXPECT_TRUE (pixelIs (image, 600, h / 2, juce::Colour (37, 37, 47)));
    }
}

TEST_F (EditorShell, TheDicePushesOneSnapshotBeforeItRandomises)
{
    const auto steps = undoSteps();
    auto& dice = layersPanel().getControlBar().getDiceButton();
    dice.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (undoSteps(), steps + 1);
}

// Notes held on the computer keyboard end when the state is replaced and when MPE is switched.
TEST_F (EditorShell, HeldComputerKeyboardNotesEndOnAStateReplacementAndOnAnMpeSwitch)
{
    NoteRecorder notes;
    auto& keyboardState = *manager().getMidiManager().keyboardState;
    keyboardState.addListener (&notes);
    auto& keys = editor->getComputerKeyboard();
    const auto aDown = [] (const juce::KeyPress& k) { return k.getKeyCode() == 'a'; };

    keys.keyStateChanged (true, false, aDown);
    ASSERT_EQ (keys.getHeldChannel (60), 1);
    topBar().getVolumeSlider().setValue (0.2);
    history().push();
    history().undo();
    EXPECT_EQ (keys.getHeldChannel (60), 0);

    keys.keyStateChanged (true, false, aDown);
    ASSERT_EQ (keys.getHeldChannel (60), 1);
    manager().getListeners().call (&QVManager::Listener::mpeModeChanged);
    EXPECT_EQ (keys.getHeldChannel (60), 0);

    keyboardState.removeListener (&notes);
    const std::vector<NoteRecorder::Event> expected{ { true, 1, 60, 80.0f / 127.0f },
                                                     { false, 1, 60, 0.0f },
                                                     { true, 1, 60, 80.0f / 127.0f },
                                                     { false, 1, 60, 0.0f } };
    EXPECT_EQ (notes.events, expected);
}

TEST_F (EditorShell, TheOverlaysFollowTheExtraPanelValue)
{
    editorState().setExtraPanel (QVExtraPanelSettings);
    EXPECT_TRUE (editor->getSettingsPanel().isVisible());
    EXPECT_FALSE (editor->getInfoPanel().isVisible());

    editorState().setExtraPanel (QVExtraPanelInfo);
    EXPECT_TRUE (editor->getInfoPanel().isVisible());
    EXPECT_FALSE (editor->getSettingsPanel().isVisible());

    // The info panel closes itself through the editor state.
    editor->getInfoPanel().triggerClick();
    pumpMessages (10);
    EXPECT_EQ (editorState().getExtraPanel(), QVExtraPanelNone);
    EXPECT_FALSE (editor->getInfoPanel().isVisible());
}

// The standalone program's editor is the look of the whole process while it lives; the default goes
// back before the editor does, so nothing draws with a deleted look.
TEST (EditorLook, TheStandaloneEditorHandsTheProcessDefaultBackWhenItGoes)
{
    QVProcessor processor;

    {
        QVProgramMode::Scoped standalone (true);
        QVEditor editor (processor);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor.getDefaultLookAndFeel());
    }

    // A component made afterwards draws with the default that is left (ASan sees a deleted one).
    juce::Label label ("after", "after");
    label.setSize (40, 12);
    juce::Image image (juce::Image::ARGB, 40, 12, true);
    juce::Graphics g (image);
    label.paintEntireComponent (g, false);

    {
        QVProgramMode::Scoped plugIn (false);
        QVEditor editor (processor);
        EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor.getDefaultLookAndFeel());
        EXPECT_EQ (&editor.getLookAndFeel(), &editor.getDefaultLookAndFeel());
    }
}
