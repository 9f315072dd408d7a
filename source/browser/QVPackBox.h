#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/QVColourSelectorComponent.h"
#include "browser/QVPackRef.h"
#include "browser/QVSliderBoxLAF.h"
#include "controls/QVDefaultLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "library/QVLibraryManager.h"

class QVManager;

// The box of the selected pack in the library page. Collapsed, it shows the pack's author, name and
// description with EDIT. Expanded, it edits the library's working copy of a pack, or of a new one: name,
// author, description, cover, seven colours and the panel opacity, each change live; SAVE writes the
// copy into the library, CANCEL drops it. The owner drives it (show) and lays it out.
class QVPackBox : public juce::Component
{
public:
    // The text editors' body: a rounded box; every other colour is the editor look's.
    class TextEditorLAF : public QVDefaultLAF
    {
    public:
        void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                       juce::TextEditor& editor) override;
    };

    explicit QVPackBox (QVManager& manager);
    ~QVPackBox() override;

    // Edit mode on a copy of the selected pack, or of a new pack; or back to showing the selected pack,
    // dropping any edit. Asking for the mode the box is in changes only EDIT's visibility.
    void show (bool edit, bool newPack);

    bool isEditing() const noexcept { return editMode; }
    bool isEditingNewPack() const noexcept { return editMode && newPack; }
    int getCollapsedHeight() const noexcept { return collapsedHeight; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The height the box may take; the owner sets it before each layout.
    int expandedHeight = 0;

private:
    TextEditorLAF textEditorLookAndFeel;
    QVManager& manager;
    QVLibraryManager* library;
    bool editMode = false;
    bool newPack = false;
    int collapsedHeight = 0;

public:
    QVTextButton editButton{ juce::Colours::transparentBlack };
    juce::TextEditor nameEditor;
    juce::TextEditor authorEditor;
    juce::TextEditor descriptionEditor;
    QVDrawableButton diceButton{ juce::Colours::transparentBlack };
    QVTextButton coverSearchButton{ juce::Colours::transparentBlack };
    QVTextButton coverRemoveButton{ juce::Colours::transparentBlack };
    std::array<std::unique_ptr<QVColourSelectorComponent>, numColourDestinations> colourSelectors;

private:
    QVSliderBoxLAF opacityLookAndFeel;

public:
    juce::Slider opacitySlider;
    QVTextButton cancelButton{ juce::Colours::transparentBlack };
    QVTextButton saveButton{ juce::Colours::transparentBlack };

private:
    void showMode();
    void updateSaveButton();
    void save();
    void cancel();
    void chooseCover();
    const QVLibraryManager::Pack* getSelectedPack() const;

    std::unique_ptr<juce::FileChooser> coverChooser;
    juce::File lastCoverFolder;

    // The pack the edit was opened on (none for a new pack), found again by itself when saved.
    QVPackRef editedPack;

    // Counts the edits opened, so a chooser answered after its edit ended changes no other edit.
    std::uint64_t editsOpened = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVPackBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPackBox)
};
