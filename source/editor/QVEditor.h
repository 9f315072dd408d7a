#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"
#include "controls/QVDefaultLAF.h"
#include "controls/QVPage.h"
#include "controls/QVTouchAndHold.h"
#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "editor/QVComputerKeyboard.h"
#include "editor/QVPopupOverlay.h"
#include "editor/QVTooltipWindow.h"
#include "groups/QVGroupManager.h"
#include "kiln/SharedTicker.h"
#include "library/QVLibraryManager.h"
#include "modulation/QVModulationDestDescriptor.h"

class QVArpPanel;
class QVArpPatternPopupMenu;
class QVChordsPanel;
class QVControlsPanel;
class QVEffectsPanel;
class QVMasterPanel;
class QVModulationPanel;
class QVExterior;
class QVGroupPopupMenu;
class QVInfoPanel;
class QVLayersPanel;
class QVMainPanel;
class QVModulationManager;
class QVProcessor;
class QVSettingsPanel;
class QVSoundsEditorPanel;
class QVLibraryPanel;
class QVTagSelectorPanel;
class QVState;
class QVXYPadPanel;

// The editor window of the instrument. It owns only components; the model is reached through the
// processor's manager. Its size and page live in the manager's QVEditorState, so a reopened editor
// comes back as it was. The size keeps a 4:3 aspect and stays between 30 % and 95 % of the height of
// the user area of the display that holds it.
//
// Every page (the layers view's top bar, the CONTROLS page, the other main pages, the library, the
// sound editor and the layers block itself) is a QVPage, registered once with addPage in createPages()
// with a record of where and when it shows: from then on the editor shows it for its panel value, binds
// it to the current state and unbinds it around every state replacement, recolours it with the pack,
// refreshes it each time it is about to show, tells it when it is about to hide and asks it which
// modulation destination a right-clicked control stands for.
class QVEditor : public juce::AudioProcessorEditor,
                 public QVEditorState::Listener,
                 public QVLibraryManager::Listener,
                 public QVGroupManager::Listener,
                 private juce::ComponentListener,
                 public QVManager::Listener,
                 public juce::KeyListener,
                 public juce::FocusChangeListener,
                 public juce::FileDragAndDropTarget,
                 public juce::DragAndDropContainer,
                 private juce::Timer
{
public:
    static constexpr double aspectRatio = 1.3333333333333333;

    // Without any display (a headless machine) the limits are those of a common 1080-pixel screen.
    static constexpr int fallbackUserAreaHeight = 1080;

    static constexpr int holdMilliseconds = 500;
    static constexpr int holdSlopPixels = 8;
    static constexpr const char* packExtension = ".tlpack";

    // Where a page lies: in the page area above the layers block, over the whole editor (above the
    // frame), or in the layers block's area.
    enum class Placement
    {
        pageArea,
        wholeEditor,
        layersArea
    };

    // The panel value of the pages the shell shows by its own rules rather than by the panel value.
    static constexpr int libraryPage = -1; // shown exactly while the library is visible
    static constexpr int layersBlock = -2; // shown except while the sound editor covers the editor

    // Where and when the shell shows one page.
    struct PageRecord
    {
        // The QVEditorPanel value it is shown for (while the library is hidden), or libraryPage or
        // layersBlock.
        int panel = libraryPage;
        Placement placement = Placement::pageArea;
        // Above the frame and every other page (the layers view's top bar).
        bool alwaysOnTop = false;
        // Bound again when the edited layer changes (the sound editor edits that layer).
        bool followsEditedLayer = false;
    };

    explicit QVEditor (QVProcessor& processor);
    ~QVEditor() override;

    QVManager& getManager() const noexcept { return manager; }
    QVProcessor& getProcessor() const noexcept { return processor; }

    // Recomputes the size limits from the display that holds the editor; the size itself changes only
    // when the host or the user resizes.
    void updateResizeLimits();
    int getMinWidth() const noexcept { return minWidth; }
    int getMinHeight() const noexcept { return minHeight; }
    int getMaxWidth() const noexcept { return maxWidth; }
    int getMaxHeight() const noexcept { return maxHeight; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    QVPopupOverlay& getPopupOverlay() const noexcept { return *popupOverlay; }

    QVDefaultLAF& getDefaultLookAndFeel() noexcept { return lookAndFeel; }
    QVComboBoxLAF& getPopupMenuLookAndFeel() noexcept { return popupMenuLAF; }
    QVTooltipWindow& getTooltipWindow() const noexcept { return *tooltipWindow; }

    // The registered pages, in binding order, and where and when each shows.
    int getNumPages() const noexcept { return (int)pages.size(); }
    QVPage& getPage (int index) const noexcept { return *pages[(size_t)index].page; }
    const PageRecord& getPageRecord (int index) const noexcept { return pages[(size_t)index].record; }

    QVMainPanel& getMainPanel() const noexcept { return *mainPanel; }
    QVControlsPanel& getControlsPanel() const noexcept { return *controlsPanel; }
    QVModulationPanel& getModulationPanel() const noexcept { return *modulationPanel; }
    QVEffectsPanel& getEffectsPanel() const noexcept { return *effectsPanel; }
    QVMasterPanel& getMasterPanel() const noexcept { return *masterPanel; }
    QVLayersPanel& getLayersPanel() const noexcept { return *layersPanel; }
    QVChordsPanel& getChordsPanel() const noexcept { return *chordsPanel; }
    QVArpPanel& getArpPanel() const noexcept { return *arpPanel; }
    QVXYPadPanel& getVectorPanel() const noexcept { return *vectorPanel; }
    QVSoundsEditorPanel& getSoundsEditorPanel() const noexcept { return *soundsEditorPanel; }
    QVLibraryPanel& getLibraryPanel() const noexcept { return *libraryPanel; }
    QVTagSelectorPanel& getTagSelector() const noexcept { return *tagSelector; }
    QVExterior& getExterior() const noexcept { return *exterior; }
    QVInfoPanel& getInfoPanel() const noexcept { return *infoPanel; }
    QVSettingsPanel& getSettingsPanel() const noexcept { return *settingsPanel; }
    QVGroupPopupMenu& getGroupPopupMenu() const noexcept { return *groupPopupMenu; }
    QVArpPatternPopupMenu& getArpPatternPopupMenu() const noexcept { return *arpPatternPopupMenu; }

    juce::Rectangle<int> getPageArea() const noexcept;
    juce::Rectangle<int> getLayersArea() const noexcept;
    juce::Rectangle<int> getOverlayArea() const noexcept;

    // Recolours the pages that show the pack's colours, then the frame.
    void updateColours();

    //==============================================================================
    // The control menu.

    // The destination the component stands for: the page that holds it decides.
    std::optional<QVModulationDestDescriptor> getDestinationForComponent (const juce::Component* c) const;

    // The menu's items for a destination, as the current state's modulation manager stands.
    enum MenuItem
    {
        detachItem = 1,
        learnItem,
        cancelLearnItem,
        firstEngineItem,                    // ATTACH TO MODULATION 1..4
        firstMpeItem = firstEngineItem + 4, // STRIKE, LIFT, BEND, PRESSURE, TIMBRE
    };
    juce::PopupMenu buildControlMenu (const QVModulationDestDescriptor& destination) const;
    // The height of each of its items: 5 % of the editor's.
    int getControlMenuItemHeight() const noexcept;

    // Builds and shows the menu of the event's component (nothing for a component without a
    // destination). The choice is carried out on the modulation manager of the state current when it is
    // made, and not at all once the editor is gone.
    void showPopUpForComponent (const juce::MouseEvent& event);
    bool isControlMenuShowing() const noexcept { return controlMenuShowing; }

    // Carries out a chosen item of the menu of the destination.
    static void runControlMenuItem (juce::Component::SafePointer<QVEditor> editor,
                                    const QVModulationDestDescriptor& destination, int item);

    //==============================================================================
    // Input.

    // Receives the mouse events of the editor and of every component inside it.
    juce::MouseListener& getInputListener() noexcept { return inputListener; }
    QVTouchAndHold& getTouchAndHold() noexcept { return touchAndHold; }
    QVComputerKeyboard& getComputerKeyboard() noexcept { return computerKeyboard; }

    // Whether the computer keyboard may play: the standalone program, not blocked by a modal
    // component, the focus inside the editor and not in a text field.
    bool hasKeyboardFocusForNotes() const;
    void releaseKeyboardNotes();

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originator) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    void editedLayerChanged (int layer) override;
    void editorPanelChanged (QVEditorPanel panel) override;
    void extraPanelChanged (QVExtraPanel panel) override;
    void libraryVisibilityChanged() override;
    void selectedPackChanged() override;
    void currentPackChanged() override;
    void groupPopupVisibilityChanged (bool show, juce::Component* anchor, std::int8_t layer) override;
    void stateWillChange() override;
    void stateChanged() override;
    void mpeModeChanged() override;

private:
    struct PageEntry
    {
        std::unique_ptr<QVPage> page;
        PageRecord record;
    };

    // Ctrl+Z and Ctrl+Shift+Z, heard from the editor's whole window: whichever page covers the top bar
    // and whatever inside has the focus, except a text field being edited, which keeps them.
    struct UndoKeys : public juce::KeyListener
    {
        explicit UndoKeys (QVEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
        QVEditor& editor;
    };

    // Forwards the mouse events of the editor and all its children once each.
    struct InputListener : public juce::MouseListener
    {
        explicit InputListener (QVEditor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent&) override { editor.tooltipWindow->pointerEntered (&editor); }
        void mouseExit (const juce::MouseEvent&) override { editor.tooltipWindow->pointerLeft (&editor); }
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        QVEditor& editor;
    };

    void createPages();

    // Registers a page, takes ownership of it, adds it hidden and binds it to the current state. Call
    // from createPages() only, in binding order.
    template <typename PageType>
    PageType& addPage (std::unique_ptr<PageType> page, PageRecord record)
    {
        auto& ref = *page;
        addPageComponent (std::move (page), record);
        return ref;
    }

    void addPageComponent (std::unique_ptr<QVPage> page, PageRecord record);
    bool isPageShown (const PageRecord& record, int panel, bool library) const noexcept;
    void bindPages();
    void unbindPages();

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    void parentHierarchyChanged() override;
    void listenForUndoKeys();

    // Declared first: the components that draw through them go before them.
    QVDefaultLAF lookAndFeel;
    QVComboBoxLAF popupMenuLAF;
    std::shared_ptr<QVTooltipWindow> tooltipWindow;

    QVProcessor& processor;
    QVManager& manager;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;

    QVComputerKeyboard computerKeyboard;
    QVTouchAndHold touchAndHold;
    juce::Component::SafePointer<juce::Component> heldComponent;
    InputListener inputListener{ *this };

    // The instrument's message-thread polls ride on the window's vertical blank, which ticks anyway,
    // instead of waking the process on a timer of their own.
    juce::VBlankAttachment vBlank{ this, [] { kiln::SharedTicker::externalTick(); } };
    UndoKeys undoKeys{ *this };
    juce::Component::SafePointer<juce::Component> undoKeySource;
    bool controlMenuShowing = false;
    bool keysListening = false;

    // The tag picker over the whole editor that the library page opens: it outlives the pages.
    std::unique_ptr<QVTagSelectorPanel> tagSelector;
    std::vector<PageEntry> pages;
    QVLibraryPanel* libraryPanel = nullptr;
    QVControlsPanel* controlsPanel = nullptr;
    QVModulationPanel* modulationPanel = nullptr;
    QVEffectsPanel* effectsPanel = nullptr;
    QVMasterPanel* masterPanel = nullptr;
    QVSoundsEditorPanel* soundsEditorPanel = nullptr;
    QVMainPanel* mainPanel = nullptr;
    QVLayersPanel* layersPanel = nullptr;
    QVChordsPanel* chordsPanel = nullptr;
    QVArpPanel* arpPanel = nullptr;
    QVXYPadPanel* vectorPanel = nullptr;

    std::unique_ptr<QVInfoPanel> infoPanel;
    std::unique_ptr<QVSettingsPanel> settingsPanel;
    std::unique_ptr<QVExterior> exterior;
    std::unique_ptr<QVGroupPopupMenu> groupPopupMenu;
    std::unique_ptr<QVArpPatternPopupMenu> arpPatternPopupMenu;

    // Over everything, showing the instance's pop-up messages.
    std::unique_ptr<QVPopupOverlay> popupOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEditor)
};
