#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "core/QVEditorState.h"
#include "library/QVLibraryManager.h"

class QVManager;
class QVPresetBrowser;

// The preset bar at the left of the control bar: the loaded preset's name with its pack above it,
// previous and next, the favourite mark, and the buttons that open the library and its save panel. It
// keeps no state of its own: every click goes to the editor state, the library or the browser, and the
// toggles follow what those report, set without a notification so that mirroring never clicks again.
class QVPresetController : public juce::Component,
                           public QVEditorState::Listener,
                           public QVLibraryManager::Listener
{
public:
    // The preset name under its pack's name; a click toggles the library.
    class PresetButton : public juce::TextButton
    {
    public:
        explicit PresetButton (QVLibraryManager* libraryManager);

        // The display name of the preset, shortened to 30 characters and "..", or "-" for none.
        void showPreset (const juce::String& presetId);

        // The label above the name: the loaded preset's pack, else "USER SOUNDS".
        juce::String getPackLabel() const;

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        QVLibraryManager* libraryManager;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };

    static constexpr int maxNameLength = 30;

    // The browser may be null (nothing to step through, no save panel); it must outlive the bar. Its
    // save panel's close button gets its click action here and loses it again when the bar goes.
    QVPresetController (QVManager& manager, QVPresetBrowser* browser);
    ~QVPresetController() override;

    void resized() override;

    void editorPanelChanged (QVEditorPanel panel) override;
    void libraryVisibilityChanged() override;

    void loadedPresetChanged (juce::String presetId) override;
    void favoritesChanged() override;
    void currentPackChanged() override;

    PresetButton& getNameButton() noexcept { return *nameButton; }
    QVDrawableButton& getPreviousButton() noexcept { return *previousButton; }
    QVDrawableButton& getNextButton() noexcept { return *nextButton; }
    QVDrawableButton& getMenuButton() noexcept { return *menuButton; }
    QVDrawableButton& getSaveButton() noexcept { return *saveButton; }
    QVDrawableButton& getFavouriteButton() noexcept { return *favouriteButton; }

private:
    void showLibraryState();
    void showFavourite (const juce::String& presetId);
    void closeSavePanel();

    QVManager& manager;
    QVLibraryManager* libraryManager;
    QVPresetBrowser* browser;
    std::unique_ptr<PresetButton> nameButton;
    std::unique_ptr<QVDrawableButton> previousButton;
    std::unique_ptr<QVDrawableButton> nextButton;
    std::unique_ptr<QVDrawableButton> menuButton;
    std::unique_ptr<QVDrawableButton> saveButton;
    std::unique_ptr<QVDrawableButton> favouriteButton;
    juce::Component::SafePointer<juce::Button> savePanelCloseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPresetController)
};
