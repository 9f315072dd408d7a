#pragma once

#include <array>
#include <functional>
#include <memory>

#include "browser/QVPresetList.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"

// The "SAVE NEW PRESET" box at the top of the library page: stores the instrument's sound as a user
// preset under a typed or random name with up to three tags, asking before it replaces one.
class QVSavePresetPanel : public juce::Component
{
public:
    QVSavePresetPanel (QVManager& manager, QVPresetList* presetList, QVPresetList::TagPicker tagPicker);
    ~QVSavePresetPanel() override;

    // The loaded preset's name (with a change notification) and tags.
    void resetFromLoadedPreset();
    void updateTagButtons();

    // SAVE, or Return in the name field: the trimmed name, asking first when a user preset or an
    // imported one already has it. An empty name does nothing.
    void save();

    // Saves under the id into the selected pack; closes the panel on success, reports a failure.
    void saveUnder (const juce::String& presetId);

    void openTagPicker (int slot);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Run after a successful save; the library page closes the panel with it.
    std::function<void()> onClose;

    QVManager& manager;
    QVLibraryManager& libraryManager;
    QVPresetList* const presetList;
    const QVPresetList::TagPicker tagPicker;

    std::unique_ptr<juce::TextEditor> nameEditor;
    std::array<std::unique_ptr<QVTextButton>, 3> tagButtons;
    std::unique_ptr<QVTextButton> saveButton;
    std::unique_ptr<QVDrawableButton> diceButton;

    // Has no action of its own: the preset bar gives it one.
    std::unique_ptr<QVDrawableButton> closeButton;

    QVLibraryManager::Tags tags{};

private:
    // Saves into the selected pack; message 8 when the preset cannot be written.
    static bool savePresetOrReport (QVManager& manager, const juce::String& presetId,
                                    const QVLibraryManager::Tags& tags);
    void askToOverwrite (const juce::String& name, const juce::String& presetId);

    JUCE_DECLARE_NON_COPYABLE (QVSavePresetPanel)
};
