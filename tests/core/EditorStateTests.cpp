/*
 * Tests the editor's view state: its size, open page, overlay, edited layer, library and map
 * lines. Setters are called directly and a listener writes down what it hears, so both the stored
 * values and the order of the notifications are checked. Saving and loading go through XML, first
 * on a state alone and at the end through a whole processor. Calls on the message thread are heard
 * at once, while one from another thread is heard only when the message loop runs.
 */
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "support/TestSupport.h"

namespace
{
// Turns each callback into a short text in one list, so that a single comparison covers which
// calls came, with what argument and in what order.
struct RecordingListener : QVEditorState::Listener
{
    void editedLayerChanged (int layer) override { events.add ("layer " + juce::String (layer)); }
    void editorPanelChanged (QVEditorPanel panel) override
    {
        // Panels are recorded by their enum number, so the expected texts depend on the enum's
        // order: "panel 3" is modulation, "panel 2" effects and "panel 0" no page.
        events.add ("panel " + juce::String ((int)panel));
    }
    void extraPanelChanged (QVExtraPanel panel) override
    {
        events.add ("extra " + juce::String ((int)panel));
    }
    void libraryVisibilityChanged() override { events.add ("library"); }
    void mapLinesChanged (bool shown) override { events.add (shown ? "lines on" : "lines off"); }

    juce::StringArray events;
};

struct EditorStateTest : ::testing::Test
{
    EditorStateTest() { state.addListener (&listener); }
    // The listener is declared last and so destroyed first. Removing it in the destructor's body
    // keeps the state from holding a pointer to an object that is gone.
    ~EditorStateTest() override { state.removeListener (&listener); }

    QVProcessor processor;
    // This is a separate object from the one the manager returns from getEditorState(), which only
    // the last test uses. It is built with the manager, so the processor has to be declared before
    // it.
    QVEditorState state{ processor.getManager() };
    RecordingListener listener;
};
} // namespace

TEST_F (EditorStateTest, StartsAtTheDefaults)
{
    EXPECT_EQ (state.getWidth(), 1024);
    EXPECT_EQ (state.getHeight(), 768);
    EXPECT_EQ (state.getPanel(), QVEditorPanelNone);
    EXPECT_EQ (state.getExtraPanel(), QVExtraPanelNone);
    EXPECT_EQ (state.getEditedLayer(), 0);
    EXPECT_FALSE (state.isLibraryVisible());
    EXPECT_TRUE (state.getMapLines());
}

TEST_F (EditorStateTest, PanelsToggleAndCloseTheOverlayAndTheLibrary)
{
    state.setPanel (QVEditorPanelModulation);
    state.setPanel (QVEditorPanelModulation);
    EXPECT_EQ (state.getPanel(), QVEditorPanelNone);
    // Asking for the open page again closes it. Both calls report the overlay as closed before
    // they report the page, although no overlay was open.
    EXPECT_EQ (listener.events, juce::StringArray ({ "extra 0", "panel 3", "extra 0", "panel 0" }));

    listener.events.clear();
    state.setLibraryVisible (true);
    state.setLibraryVisible (true);
    state.setPanel (QVEditorPanelNone); // the library stays
    state.setPanel (QVEditorPanelEffects);
    // "library" appears twice: once for the two calls that show it, as the second changes nothing,
    // and once when the effects page closes it, ahead of the page's own event.
    EXPECT_EQ (listener.events, juce::StringArray ({ "extra 0", "library", "extra 0", "panel 0", "extra 0",
                                                     "library", "panel 2" }));

    listener.events.clear();
    state.setExtraPanel (QVExtraPanelInfo);
    state.setExtraPanel (QVExtraPanelInfo);
    state.setExtraPanel (QVExtraPanelNone);
    state.setMapLines (true);
    state.setSize (800, 600);
    // The overlay toggles like a page, and closing it is reported even when it is closed already.
    // Map lines that are already on and a new size add no event.
    EXPECT_EQ (listener.events, juce::StringArray ({ "extra 1", "extra 0", "extra 0" }));
    EXPECT_EQ (state.getWidth(), 800);
}

TEST_F (EditorStateTest, TheEditedLayerIsAlwaysALayer)
{
    // Numbers outside 0 to 3 go to the nearer end, so 7 is stored as 3 and -1 as 0.
    for (const auto& [given, stored] : { std::pair (2, 2), std::pair (7, 3), std::pair (-1, 0) })
    {
        state.setEditedLayer (given);
        EXPECT_EQ (state.getEditedLayer(), stored);
    }

    // Listeners are given the stored number and not the one passed in.
    EXPECT_EQ (listener.events, juce::StringArray ({ "layer 2", "layer 3", "layer 0" }));
}

TEST_F (EditorStateTest, HostStateRoundTrip)
{
    state.setSize (1200, 900);
    state.setPanel (QVEditorPanelArpeggiator);
    state.setMapLines (false);
    state.setExtraPanel (QVExtraPanelSettings);
    state.setEditedLayer (2);

    juce::XmlElement root ("Corvantis.Tessellon_State");
    state.saveToXml (root);
    // The overlay and the edited layer were changed above but are not among the four attributes,
    // so the restored state has both at their defaults.
    EXPECT_EQ (root.getNumAttributes(), 4);
    EXPECT_EQ (root.getAttributeName (0), "e-width");
    EXPECT_EQ (root.getAttributeName (3), "e-mapLines");
    EXPECT_EQ (root.getStringAttribute ("e-mapLines"), "0");

    QVEditorState restored (processor.getManager());
    restored.loadFromXml (root);
    EXPECT_EQ (restored.getWidth(), 1200);
    EXPECT_EQ (restored.getHeight(), 900);
    EXPECT_EQ (restored.getPanel(), QVEditorPanelArpeggiator);
    EXPECT_FALSE (restored.getMapLines());
    EXPECT_EQ (restored.getExtraPanel(), QVExtraPanelNone);
    EXPECT_EQ (restored.getEditedLayer(), 0);

    // Restoring the page that is already open keeps it open.
    restored.loadFromXml (root);
    // setPanel with an equal page would have closed it, so loading must not act as a toggle.
    EXPECT_EQ (restored.getPanel(), QVEditorPanelArpeggiator);
}

TEST_F (EditorStateTest, MissingAttributesGiveTheDefaultsAndTheOverlayCloses)
{
    // Everything checked below is first moved off its default, so that a load which left old
    // values alone would fail.
    state.setSize (640, 480);
    state.setMapLines (false);
    state.setExtraPanel (QVExtraPanelInfo);
    state.setPanel (QVEditorPanelChords);

    state.loadFromXml (juce::XmlElement ("Corvantis.Tessellon_State"));

    EXPECT_EQ (state.getWidth(), 1024);
    EXPECT_EQ (state.getHeight(), 768);
    EXPECT_EQ (state.getPanel(), QVEditorPanelNone);
    EXPECT_TRUE (state.getMapLines());
    EXPECT_EQ (state.getExtraPanel(), QVExtraPanelNone);
}

TEST_F (EditorStateTest, MapLinesReadTheFrameworksBooleanText)
{
    // JUCE decides by the first character, with 1, t and y meaning true. That makes "yes" true and
    // "2" false, although 2 is not zero.
    for (const auto& [text, expected] :
         { std::pair ("1", true), std::pair ("true", true), std::pair ("yes", true), std::pair ("0", false),
           std::pair ("false", false), std::pair ("2", false) })
    {
        juce::XmlElement root ("S");
        root.setAttribute ("e-mapLines", text);
        state.loadFromXml (root);
        EXPECT_EQ (state.getMapLines(), expected) << text;
    }
}

TEST_F (EditorStateTest, ASetterOnAnotherThreadIsHeardLaterOnTheMessageThread)
{
    std::thread host ([this] { state.setEditedLayer (3); });
    // Joining first means that the setter has finished, so the value can be read here without a
    // race.
    host.join();

    EXPECT_EQ (state.getEditedLayer(), 3);
    // The value is already stored, but the message loop has not run since, so nothing has been
    // heard.
    EXPECT_TRUE (listener.events.isEmpty());
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([this] { return listener.events.size() == 1; }));
    EXPECT_EQ (listener.events[0], "layer 3");
}

TEST_F (EditorStateTest, SavedSizesAreHeldWithinBounds)
{
    struct Case
    {
        const char* width;
        const char* height;
        int expectedWidth, expectedHeight;
    };

    // Width is held to 160 to 16384 and height to 120 to 12288, each by itself: for -1024 x 768
    // only the width changes. Text that is no number reads as 0 and so ends at the lower bounds.
    const Case cases[] = {
        { "800", "600", 800, 600 },   { "0", "0", 160, 120 },          { "-1024", "768", 160, 768 },
        { "1024", "-1", 1024, 120 },  { "100000", "900", 16384, 900 }, { "1024", "2147483647", 1024, 12288 },
        { "wide", "tall", 160, 120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + c.height);
        juce::XmlElement root ("Corvantis.Tessellon_State");
        root.setAttribute ("e-width", c.width);
        root.setAttribute ("e-height", c.height);
        state.loadFromXml (root);
        EXPECT_EQ (state.getWidth(), c.expectedWidth);
        EXPECT_EQ (state.getHeight(), c.expectedHeight);
    }

    // The standalone program's own state file comes through setSize.
    state.setSize (0, -5);
    EXPECT_EQ (state.getWidth(), 160);
    EXPECT_EQ (state.getHeight(), 120);
}

TEST_F (EditorStateTest, TravelsInTheHostStateOnly)
{
    auto& editorState = processor.getManager().getEditorState();
    editorState.setSize (1200, 900);
    editorState.setPanel (QVEditorPanelArpeggiator);
    editorState.setMapLines (false);

    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);

    // A second processor starts from the defaults, so the values checked on it can only have come
    // out of the saved block.
    QVProcessor other;
    other.setStateInformation (hostState.getData(), (int)hostState.getSize());
    const auto& restored = other.getManager().getEditorState();
    EXPECT_EQ (restored.getWidth(), 1200);
    EXPECT_EQ (restored.getHeight(), 900);
    EXPECT_EQ (restored.getPanel(), QVEditorPanelArpeggiator);
    EXPECT_FALSE (restored.getMapLines());

    // Presets and undo snapshots carry none of it.
    for (const auto mode : { QVManager::presetMode, QVManager::undoMode })
    {
        juce::XmlElement document (QVManager::presetRootTag);
        processor.getManager().saveState (&document, mode);
        // These names have to follow the ones saveToXml writes. An attribute renamed there and not
        // here would be absent under its old name, and the check would pass without testing
        // anything.
        for (const auto* name : { "e-width", "e-height", "e-panel", "e-mapLines" })
            EXPECT_FALSE (document.hasAttribute (name)) << name << " in mode " << (int)mode;
    }
}
