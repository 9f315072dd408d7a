// The whole editor window: the frame with the library's page area open, the info and settings overlays,
// a pack file dragged over it, the fonts 20 % larger, and the group list opened from a layer strip.

#include "browser/QVLibraryPanel.h"
#include "EditorScene.h"
#include "GroupFiles.h"
#include "Scene.h"
#include "core/QVEditorState.h"
#include "core/QVSettings.h"
#include "editor/QVEditor.h"
#include "editor/QVLayersPanel.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "panels/QVLayerComponent.h"

namespace
{
using screenshots::EditorScene;
using screenshots::settle;

// The editor on a panel value with the extra overlay given.
std::unique_ptr<EditorScene> editorOn (int w, int h, QVEditorPanel panel, QVExtraPanel extra,
                                       bool standalone = false)
{
    // Both values are set before settle, so it runs once on the final state. A scene that changes
    // something afterwards, such as the library's visibility, does so on an editor that has
    // already settled.
    auto scene = std::make_unique<EditorScene> (w, h, standalone);
    auto& editorState = scene->manager().getEditorState();
    editorState.setPanel (panel);
    editorState.setExtraPanel (extra);
    settle (*scene);
    return scene;
}

// An editor built with the fonts 20 % larger; the setting goes back when the scene goes.
struct LargerFontsScene : EditorScene
{
    // Adds only the restoring of the setting. The larger value must be set before this constructor
    // runs, because the base builds the editor.
    LargerFontsScene (int w, int h) : EditorScene (w, h, false) {}
    // A derived destructor's body runs before the base is destroyed, so the setting goes back
    // while the editor still exists. The program destroys each scene before building the next, so
    // the larger fonts do not reach later pictures.
    ~LargerFontsScene() override { QVSettings::getInstance().setExtraFontHeight (previous); }
    // Filled in by the scene right after construction; left alone, the destructor would set 0.
    int previous = 0;
};

const screenshots::Registration libraryOpen{ "editor_library_open_page_area_framed", 1024, 768,
                                             [] (int w, int h)
                                             {
                                                 auto scene =
                                                     editorOn (w, h, QVEditorPanelNone, QVExtraPanelNone);
                                                 scene->manager().getEditorState().setLibraryVisible (true);

                                                 // The navigator lays its rows out from the message
                                                 // loop, which never runs here.
                                                 auto& page = scene->editor->getLibraryPanel();
                                                 // The root is taken out first, because handing a
                                                 // tree view the root it already has counts as no
                                                 // change and would lay nothing out.
                                                 page.navigator->setRootItem (nullptr);
                                                 page.navigator->setRootItem (&page.rootItem);
                                                 return scene;
                                             } };

const screenshots::Registration infoOverlay{ "editor_info_overlay", 1024, 768, [] (int w, int h) {
                                                // The controls panel lies beneath the overlay, and
                                                // the editor is built with standalone false, the
                                                // default.
                                                return editorOn (w, h, QVEditorPanelControls,
                                                                 QVExtraPanelInfo);
                                            } };

// The settings over the editor, with the library where the index names it, so that the picture does not
// show the program's temporary home; the index goes with the scene.
struct SettingsScene : EditorScene
{
    SettingsScene (int w, int h, juce::File indexFile)
        : EditorScene (w, h, true), index (std::move (indexFile))
    {
    }
    // Deleted with the scene because the home folder is shared by the whole run.
    // "editor_sound_editor_page_layer_2" sorts after this scene and would otherwise start with
    // this index in place.
    ~SettingsScene() override { index.deleteFile(); }
    juce::File index;
};

const screenshots::Registration settingsOverlay{
    "editor_settings_overlay_standalone", 1024, 768,
    [] (int w, int h)
    {
        // Takes the second standard folder, so the list must have at least two entries.
        const auto index = QVLibraryManager::getStandardFolders()[1].getChildFile ("library.qvx");
        juce::XmlElement root (QVLibraryManager::libraryRootTag);
        // Only a text for the picture: nothing here creates that folder.
        root.setAttribute ("path", "/home/player/Music/Tessellon Library");
        index.getParentDirectory().createDirectory();
        // Written before the scene is constructed, so the index is already there while the editor
        // is being built.
        root.writeTo (index);

        // editorOn is not used here, since it makes a plain EditorScene, which would leave the
        // index behind.
        auto scene = std::make_unique<SettingsScene> (w, h, index);
        scene->manager().getEditorState().setExtraPanel (QVExtraPanelSettings);
        settle (*scene);
        return scene;
    }
};

const screenshots::Registration dropHighlight{ "editor_pack_dragged_over", 1024, 768,
                                               [] (int w, int h)
                                               {
                                                   auto scene = editorOn (w, h, QVEditorPanelControls,
                                                                          QVExtraPanelNone);
                                                   // The drag is imitated by a direct call with a
                                                   // position of (10, 10). No exit or drop follows, so
                                                   // the editor is still in its dragged-over state when
                                                   // it is rendered. The path is only a name; the scene
                                                   // makes no such file.
                                                   scene->editor->fileDragEnter ({ "/tmp/Pack.tlpack" }, 10,
                                                                                 10);
                                                   return scene;
                                               } };

const screenshots::Registration largerFonts{ "editor_fonts_plus20", 1024, 768,
                                             [] (int w, int h)
                                             {
                                                 // Read before it is overwritten. If it was 0, it
                                                 // goes to 20, stays there through both renderings,
                                                 // and returns to 0 when the scene is destroyed.
                                                 const auto before =
                                                     QVSettings::getInstance().getExtraFontHeight();
                                                 // Set ahead of the construction below, so the editor
                                                 // is built with the larger fonts instead of being
                                                 // changed afterwards.
                                                 QVSettings::getInstance().setExtraFontHeight (20);
                                                 auto scene = std::make_unique<LargerFontsScene> (w, h);
                                                 scene->previous = before;
                                                 settle (*scene);
                                                 return scene;
                                             } };

const screenshots::Registration groupList{
    "editor_group_list_from_layer_2", 1024, 768,
    [] (int w, int h)
    {
        auto scene = editorOn (w, h, QVEditorPanelNone, QVExtraPanelNone);
        auto& groups = scene->manager().getGroupManager();

        const char* const names[] = { "Bright Keys", "Dusty Pad", "Glass Bells", "Low Strings",
                                      "Tape Choir" };
        // The groups are written before the popup is opened, so that it has names to list.
        screenshots::writeEmptyGroups (groups, names);

        // Layers count from 0, so strip 1 belongs to layer 2, and the last argument gives the same
        // layer. The two must agree. The header passed by address belongs to the editor, which the
        // scene owns.
        groups.setShowGroupPopup (true, &scene->editor->getLayersPanel().getStrip (1).getHeader(), 1);
        return scene;
    }
};
const screenshots::Registration soundEditorPage{ "editor_sound_editor_page_layer_2", 1024, 768,
                                                 [] (int w, int h)
                                                 {
                                                     auto scene = std::make_unique<EditorScene> (w, h, false);
                                                     auto& editorState = scene->manager().getEditorState();
                                                     // The layer is chosen before the page is opened, so
                                                     // the page comes up on layer 2 (index 1). editorOn
                                                     // sets the panel itself and leaves no room for this
                                                     // step, so the scene is put together here.
                                                     editorState.setEditedLayer (1);
                                                     editorState.setPanel (QVEditorPanelSoundEditor);
                                                     settle (*scene);
                                                     return scene;
                                                 } };
} // namespace
