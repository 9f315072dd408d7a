#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"
#include "core/QVManager.h"
#include "editor/QVDefaultLAF.h"
#include "editor/QVEditorState.h"
#include "editor/QVTooltipWindow.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "library/QVPopupOverlay.h"

class QVArpPanel;
class QVArpPatternPopupMenu;
class QVChordsPanel;
class QVControlsPanel;
class QVLibraryPanel;
class QVMainPanel;
class QVTagSelectorPanel;
class QVXYPadPanel;

class QVProcessor;

// The editor window of the instrument. It owns only components; the model is reached through the
// processor's manager. Its size and page live in the manager's QVEditorState, so a reopened editor
// comes back as it was. The size keeps a 4:3 aspect and stays between 30 % and 95 % of the height of
// the user area of the display that holds it.
class QVEditor : public juce::AudioProcessorEditor,
                 public QVEditorState::Listener,
                 public QVLibraryManager::Listener,
                 public QVGroupManager::Listener,
                 private juce::ComponentListener,
                 public QVManager::Listener,
                 private juce::Timer
{
public:
    static constexpr double aspectRatio = 1.3333333333333333;

    // Without any display (a headless machine) the limits are those of a common 1080-pixel screen.
    static constexpr int fallbackUserAreaHeight = 1080;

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

    // The pages, each bound to the current state from its construction on and rebound around every
    // state replacement; the page area is the part above the layers block.
    QVMainPanel& getMainPanel() const noexcept { return *mainPanel; }
    QVControlsPanel& getControlsPanel() const noexcept { return *controlsPanel; }
    QVLibraryPanel& getLibraryPanel() const noexcept { return *libraryPanel; }
    QVTagSelectorPanel& getTagSelector() const noexcept { return *tagSelector; }
    QVChordsPanel& getChordsPanel() const noexcept { return *chordsPanel; }
    QVArpPanel& getArpPanel() const noexcept { return *arpPanel; }
    QVXYPadPanel& getVectorPanel() const noexcept { return *vectorPanel; }
    juce::Rectangle<int> getPageArea() const noexcept;

    // Recolours the pages that show the pack's colours.
    void updateColours();

    void editorPanelChanged (QVEditorPanel panel) override;
    void libraryVisibilityChanged() override;
    void selectedPackChanged() override;
    void currentPackChanged() override;
    void stateWillChange() override;
    void stateChanged() override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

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

    std::unique_ptr<QVControlsPanel> controlsPanel;
    std::unique_ptr<QVChordsPanel> chordsPanel;
    std::unique_ptr<QVArpPanel> arpPanel;
    std::unique_ptr<QVXYPadPanel> vectorPanel;
    std::unique_ptr<QVMainPanel> mainPanel;

    // The library page, shown instead of the pages while the library is open, and the tag picker over
    // the whole editor that it opens; the picker outlives the page.
    std::unique_ptr<QVTagSelectorPanel> tagSelector;
    std::unique_ptr<QVLibraryPanel> libraryPanel;

    // Over everything, showing the instance's pop-up messages.
    std::unique_ptr<QVPopupOverlay> popupOverlay;
    std::unique_ptr<QVArpPatternPopupMenu> arpPatternPopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEditor)
};
