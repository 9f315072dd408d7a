#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVPage.h"

class QVEditorSelector;
class QVKeyboardMPEComponent;
class QVLayerComponent;
class QVManager;
class QVPresetBrowser;
class QVPresetController;
class QVState;

// The strip at the top of the layers block: the preset bar, the dice that gives every enabled layer a
// random group, and the tab bar of the main pages.
class QVControlBar : public juce::Component
{
public:
    QVControlBar (QVManager& manager, QVPresetBrowser* browser);
    ~QVControlBar() override;

    QVPresetController& getPresetController() const noexcept { return *presetController; }
    QVDrawableButton& getDiceButton() const noexcept { return *diceButton; }
    QVEditorSelector& getEditorSelector() const noexcept { return *editorSelector; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<QVPresetController> presetController;
    QVManager& manager;
    std::unique_ptr<QVDrawableButton> diceButton;
    std::unique_ptr<QVEditorSelector> editorSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVControlBar)
};

// The block under the pages: the control bar, the four layer strips side by side and the keyboard area,
// on the pack's blurred cover and panel gradient.
class QVLayersPanel : public QVPage
{
public:
    static constexpr int numStrips = 4;

    QVLayersPanel (QVManager& manager, QVPresetBrowser* browser);
    ~QVLayersPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    void updateColours() override;

    // A strip's volume and pan stand for those of the strip's layer.
    std::optional<QVModulationDestDescriptor>
    getModulationDestination (const juce::Component* c) const override;

    QVState* getBoundState() const noexcept { return state; }
    QVLayerComponent& getStrip (int layer) const noexcept { return *strips[(size_t)layer]; }
    QVKeyboardMPEComponent& getKeyboardArea() const noexcept { return *keyboardArea; }
    QVControlBar& getControlBar() const noexcept { return *controlBar; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    QVState* state = nullptr;
    juce::Image coverCache;
    std::array<std::unique_ptr<QVLayerComponent>, numStrips> strips;
    std::unique_ptr<QVKeyboardMPEComponent> keyboardArea;
    std::unique_ptr<QVControlBar> controlBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLayersPanel)
};
