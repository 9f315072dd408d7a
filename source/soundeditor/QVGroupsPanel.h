#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"
#include "groups/QVGroupManager.h"
#include "kiln/DropShadow.h"

class QVLayer;
class QVManager;

// The group list of the sound-editor page: a box floating over the page with a scrolling grid of the
// saved groups (a click loads one into the edited layer) and the commands CREATE NEW, REMOVE, IMPORT,
// EXPORT, DUPLICATE and CLOSE. The group manager does the work; answers that arrive later (a question,
// a file chooser) act only on what they were asked about, and only while the list is still bound to
// the layer they were asked for.
//
// The panel itself lets presses through: only its buttons and the list take them, so a press anywhere
// else reaches the page below, which closes the list. Message thread.
class QVGroupsPanel : public juce::Component, private QVGroupManager::Listener
{
public:
    // The grid of name buttons, one per saved group, in the set's order.
    class ListOfGroups : public juce::Component
    {
    public:
        explicit ListOfGroups (QVGroupsPanel& panel);

        // Rebuilds the name buttons from the group manager's set.
        void prepareToShow();
        void resized() override;

        const std::vector<std::unique_ptr<QVTextButton>>& getButtons() const noexcept { return buttons; }

    private:
        void nameClicked (QVTextButton& button);

        QVGroupsPanel& panel;
        std::vector<std::unique_ptr<QVTextButton>> buttons;
    };

    // What a file chooser is opened with, and how its answer (a URL, empty when cancelled) comes back.
    struct ChooserRequest
    {
        juce::String title;
        juce::File start; // a folder, or the suggested file when saving
        juce::String patterns;
        bool saving = false;
    };
    using ChooserLauncher =
        std::function<void (const ChooserRequest&, std::function<void (const juce::URL&)>)>;

    static constexpr int nameRadioGroup = 32;

    explicit QVGroupsPanel (QVManager& manager);
    ~QVGroupsPanel() override;

    // The edited layer, set and cleared by the page as it binds and unbinds. Another layer, or none,
    // forgets every answer still to come.
    void setLayer (QVLayer* layer);
    QVLayer* getLayer() const noexcept { return layer; }

    // The native asynchronous chooser; tests answer in its place.
    ChooserLauncher launchFileChooser;

    ListOfGroups& getList() noexcept { return *list; }
    juce::Viewport& getViewport() noexcept { return *viewport; }
    QVTextButton& getCloseButton() noexcept { return *closeButton; }
    QVTextButton& getCreateNewButton() noexcept { return *createNewButton; }
    QVTextButton& getRemoveButton() noexcept { return *removeButton; }
    QVTextButton& getImportButton() noexcept { return *importButton; }
    QVTextButton& getExportButton() noexcept { return *exportButton; }
    QVTextButton& getDuplicateButton() noexcept { return *duplicateButton; }
    const juce::File& getLastFolder() const noexcept { return lastFolder; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // QVGroupManager::Listener
    void groupListChanged() override;

    void removeClicked();
    juce::File startFolder() const;
    void importClicked();
    void exportClicked();
    std::uint8_t getLayerIndex() const;
    const juce::String& getLayerGroupName() const;

    // An answer to a question or chooser opened while bound as then.
    bool isStillBound (std::uint64_t askedFor) const noexcept
    {
        return layer != nullptr && binding == askedFor;
    }

    std::unique_ptr<ListOfGroups> list;
    QVManager& manager;
    QVGroupManager& groups;
    QVLayer* layer = nullptr;
    std::uint64_t binding = 1; // changes whenever the layer does; late answers compare it
    std::unique_ptr<QVTextButton> closeButton;
    std::unique_ptr<QVTextButton> createNewButton;
    std::unique_ptr<QVTextButton> removeButton;
    std::unique_ptr<QVTextButton> importButton;
    std::unique_ptr<QVTextButton> exportButton;
    std::unique_ptr<QVTextButton> duplicateButton;
    juce::Path outline;
    std::unique_ptr<kiln::DropShadow> shadow;
    float shadowScale = 1.0f; // the pixels per unit the shadow was made for
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVGroupsPanel)
};
