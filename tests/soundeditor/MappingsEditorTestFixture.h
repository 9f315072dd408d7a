#pragma once

// The key and velocity map in an editor window of a known size, bound to layer 0 of the instrument, with
// the framework's menu window and the sample chooser stood in for, sounds made from generated sines, and
// mouse gestures delivered as the framework delivers them (the pressed component first, then the map,
// which listens to every box).

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVLayerSoundListOperations.h"
#include "library/QVLibraryManager.h"
#include "soundeditor/QVSoundsMappingsEditor.h"
#include "support/EditorFixture.h"
#include "support/GuiTestSupport.h"
#include "support/PopupAnswers.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
// The map with the menu and the chooser recorded instead of shown.
class RecordingMappingsEditor : public QVSoundsMappingsEditor
{
public:
    using QVSoundsMappingsEditor::QVSoundsMappingsEditor;

    int menusLaunched = 0;
    juce::Point<int> menuPosition;
    std::vector<SampleChooserRequest> chooserRequests;
    std::function<void (const juce::Array<juce::URL>&)> answerChooser;

protected:
    void launchSoundMenu (juce::Point<int> position) override
    {
        ++menusLaunched;
        menuPosition = position;
    }

    void launchSampleChooser (const SampleChooserRequest& request,
                              std::function<void (const juce::Array<juce::URL>&)> done) override
    {
        chooserRequests.push_back (request);
        answerChooser = std::move (done);
    }
};

struct MappingsEditorTest : ::testing::Test
{
    // 568 wide gives a keyboard of 470 pixels: ten per key over the default keys 39..86.
    static constexpr int width = 568;
    static constexpr int height = 400;

    MappingsEditorTest()
    {
        for (const auto& standard : QVLibraryManager::getStandardFolders())
            standard.deleteRecursively();

        host.addAndMakeVisible (editor);
        editor.setBounds (0, 0, width, height);
        host.keepBound ([this] (QVState& state) { editor.bind (state.getLayer (0)); },
                        [this] { editor.unbind(); });
    }

    ~MappingsEditorTest() override
    {
        closePopups();
        for (const auto& standard : QVLibraryManager::getStandardFolders())
            standard.deleteRecursively();
    }

    QVManager& manager() { return processor.getManager(); }
    QVLayer& layer() { return manager().getCurrentState().getLayer (0); }
    QVLayerSoundListOperations& operations() { return layer().getSoundListOperations(); }
    QVUndoHistory& undo() { return manager().getUndoHistory(); }
    QVPopupController& popups() { return manager().getPopupController(); }

    // A sine of its own name in the test folder.
    juce::File sine (const juce::String& name, int frames = 4800)
    {
        return writeSine (folder.getChildFile (name), 440.0, frames);
    }

    // A sound of the current round-robin layer with those keys and velocities, added as an import adds it.
    QVSamplerSound* addSound (int low, int high, int velocityMin = 0, int velocityMax = 127, int samples = 1,
                              int root = -1)
    {
        QVSamplerSound::soundDescription d;
        for (int i = 0; i < samples; ++i)
        {
            const auto file = sine ("s" + juce::String (++madeSounds) + ".wav");
            d.samples.push_back ({ kiln::File (file), file, 120 });
        }
        d.rootNote = root < 0 ? low : root;
        d.baseKey = low;
        d.keyRange = { low, high };
        d.velocityMin = velocityMin;
        d.velocityMax = velocityMax;
        auto* sound = layer().addSound (d, 0, layer().getCurrentRoundRobinLayer(), true);
        layer().getListeners().call (&QVLayer::Listener::layerSoundsChanged);
        return sound;
    }

    QVSoundMappedComponent& box (const QVSamplerSound* sound)
    {
        auto* found = editor.findBox (sound);
        EXPECT_NE (found, nullptr);
        return *found;
    }

    std::vector<std::pair<int, int>> keyRanges()
    {
        std::vector<std::pair<int, int>> ranges;
        layer().forEachSound ([&ranges] (QVSamplerSound* s) { ranges.emplace_back (s->getSoundRange()); });
        return ranges;
    }

    //==============================================================================
    // Gestures, delivered to the pressed component and then to the map listening to it. Positions are in
    // the map's coordinates.
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                              juce::Point<float> downPosition, int clicks = 1)
    {
        const auto local = c.getLocalPoint (&editor, position);
        const auto down = c.getLocalPoint (&editor, downPosition);
        return mouseEvent (c, local, mods, down, clicks, juce::Time (1000));
    }

    void deliver (juce::Component& c, const juce::MouseEvent& e,
                  void (juce::Component::*handler) (const juce::MouseEvent&))
    {
        const juce::Component::SafePointer<juce::Component> safe (&c);
        (c.*handler) (e);
        if (&c != &editor && safe != nullptr)
            (editor.*handler) (e);
    }

    void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        pressedOn = &c;
        pressedAt = at;
        pressMods = mods;
        juce::ModifierKeys::currentModifiers = mods;
        deliver (c, eventOn (c, at, mods, at), &juce::Component::mouseDown);
    }

    void dragTo (juce::Point<float> to)
    {
        deliver (*pressedOn, eventOn (*pressedOn, to, pressMods, pressedAt), &juce::Component::mouseDrag);
    }

    void release (juce::Point<float> at)
    {
        deliver (*pressedOn, eventOn (*pressedOn, at, pressMods, pressedAt), &juce::Component::mouseUp);
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        press (c, at, mods);
        release (at);
    }

    // The centre of a key's column at that velocity.
    juce::Point<float> at (int note, int velocity)
    {
        const auto column = editor.getKeyColumnBounds (note);
        return { column.getCentreX(), (float)editor.getYForVelocity (velocity) };
    }

    //==============================================================================
    void closePopups() { closeAllPopups (popups()); }
    void answer (QVPopupType type, int result) { answerPopup (popups(), type, result); }

    juce::String popupText (QVPopupType type)
    {
        const auto* popup = findPopup (popups(), type);
        return popup != nullptr ? popup->details : juce::String ("<none>");
    }

    juce::File folder = makeTempDir();
    QVProcessor processor;
    EditorFixture host{ processor };
    RecordingMappingsEditor editor{ processor.getManager() };
    int madeSounds = 0;
    juce::Component* pressedOn = nullptr;
    juce::Point<float> pressedAt;
    juce::ModifierKeys pressMods;
};
} // namespace tessellon::test
