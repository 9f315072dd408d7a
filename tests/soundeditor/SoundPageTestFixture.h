#pragma once

// The sound-editor page, 1000 x 800 inside a stand-in editor window, bound to layer 0 of the instrument
// (again after every state replacement), refreshed as the editor shows it, with the file choosers of the
// group list recorded instead of opened. Groups are saved from sounds made of generated sines, into the
// test's own library.

#include <functional>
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
#include "groups/QVGroupManager.h"
#include "groups/QVLayerSoundListOperations.h"
#include "kiln/XmlReader.h"
#include "library/QVLibraryManager.h"
#include "soundeditor/QVGroupsPanel.h"
#include "soundeditor/QVSoundEditor.h"
#include "soundeditor/QVSoundEditorTopComponent.h"
#include "soundeditor/QVSoundsEditorPanel.h"
#include "soundeditor/QVSoundsMappingsEditor.h"
#include "support/EditorFixture.h"
#include "support/GuiTestSupport.h"
#include "support/PopupAnswers.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
// Binds the page to layer 0 of every state the instrument takes, as the editor binds it.
inline void keepPageBound (EditorFixture& host, std::unique_ptr<QVSoundsEditorPanel>& page)
{
    host.keepBound (
        [&page] (QVState& state)
        {
            if (page != nullptr)
                page->bind (state.getLayer (0));
        },
        [&page]
        {
            if (page != nullptr)
                page->unbind();
        });
}

struct SoundPageTest : ::testing::Test
{
    static constexpr int width = 1000;
    static constexpr int height = 800;

    SoundPageTest()
    {
        for (const auto& standard : QVLibraryManager::getStandardFolders())
            standard.deleteRecursively();

        host.addAndMakeVisible (*page);
        page->setBounds (0, 0, width, height);
        page->getGroupsPanel().launchFileChooser = [this] (const QVGroupsPanel::ChooserRequest& request,
                                                           std::function<void (const juce::URL&)> answer)
        {
            choosers.push_back (request);
            answerChooser = std::move (answer);
        };
        page->getSoundEditor().launchSampleChooser = nullptr;
        keepPageBound (host, page);
        manager().getEditorState().setPanel (QVEditorPanelSoundEditor);
        page->refresh();
    }

    ~SoundPageTest() override
    {
        closePopups();
        page.reset();
        for (const auto& standard : QVLibraryManager::getStandardFolders())
            standard.deleteRecursively();
    }

    QVManager& manager() { return processor.getManager(); }
    QVGroupManager& groups() { return manager().getGroupManager(); }
    QVLayer& layer (int index = 0) { return manager().getCurrentState().getLayer (index); }
    QVUndoHistory& undo() { return manager().getUndoHistory(); }
    QVPopupController& popups() { return manager().getPopupController(); }
    QVSoundEditorTopComponent& header() { return page->getHeader(); }
    QVGroupsPanel& list() { return page->getGroupsPanel(); }
    juce::TextEditor& field() { return header().getNameField(); }

    //==============================================================================
    // A sound over [key, key + 1) of its own sine, as an import adds it.
    QVSamplerSound* addSound (int key, int index = 0)
    {
        const auto file =
            writeSine (folder.getChildFile ("s" + juce::String (++madeSounds) + ".wav"), 440.0, 4800);
        QVSamplerSound::soundDescription d;
        d.samples.push_back ({ kiln::File (file), file, 120 });
        d.rootNote = d.baseKey = key;
        d.keyRange = { key, key + 1 };
        auto* sound = layer (index).addSound (d, 0, 0, true);
        layer (index).getListeners().call (&QVLayer::Listener::layerSoundsChanged);
        return sound;
    }

    // Layer 0 with that many sounds saved as the group, which it then plays.
    void saveGroup (const juce::String& displayName, int sounds)
    {
        layer().installSounds ({}, nullptr);
        for (int i = 0; i < sounds; ++i)
            addSound (40 + i);
        ASSERT_TRUE (groups().saveGroupWithName ("G" + displayName, 0));
    }

    juce::File groupFile (const juce::String& displayName)
    {
        return groups().getGroupsFolder().getChildFile (displayName + QVGroupManager::groupExtension);
    }

    // The sounds a group file holds, -1 when there is no such file.
    int soundsInGroupFile (const juce::String& displayName)
    {
        const auto root = kiln::XmlReader::parseFile (groupFile (displayName));
        return root != nullptr ? root->getNumChildElements() : -1;
    }

    // The display names of the group files on disk, in file-name order.
    juce::StringArray groupFilesOnDisk()
    {
        juce::StringArray names;
        for (const auto& file : groups().getGroupsFolder().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileNameWithoutExtension());
        names.sort (false);
        return names;
    }

    //==============================================================================
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    // Typed text, as the field's filter lets it in.
    void type (const juce::String& text)
    {
        field().selectAll();
        field().insertTextAtCaret (text);
    }

    bool press (const juce::KeyPress& key)
    {
        const auto taken = page->keyPressed (key, page.get());
        pumpMessages();
        return taken;
    }

    void openList()
    {
        groups().setShowGroupPopupForSoundEditor (true);
        ASSERT_TRUE (list().isVisible());
    }

    //==============================================================================
    void closePopups() { closeAllPopups (popups()); }
    std::vector<QVPopupType> popupTypes() { return openPopupTypes (popups()); }
    void answer (QVPopupType type, int result) { answerPopup (popups(), type, result); }

    juce::String popupMessage (QVPopupType type)
    {
        const auto* popup = findPopup (popups(), type);
        return popup != nullptr ? popup->message : juce::String ("<none>");
    }

    juce::File folder = makeTempDir();
    QVProcessor processor;
    EditorFixture host{ processor };
    std::unique_ptr<QVSoundsEditorPanel> page =
        std::make_unique<QVSoundsEditorPanel> (processor.getManager());
    std::vector<QVGroupsPanel::ChooserRequest> choosers;
    std::function<void (const juce::URL&)> answerChooser;
    int madeSounds = 0;
};
} // namespace tessellon::test
