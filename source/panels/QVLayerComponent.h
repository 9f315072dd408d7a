#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVLayerController.h"
#include "controls/QVTextButton.h"
#include "controls/QVVolumePanController.h"
#include "core/QVLayer.h"
#include "panels/QVLayerSwitchButton.h"

class QVManager;
class QVState;

// One of the four layer strips under the pages: the layer's on/off switch, solo and link buttons, the
// dice that loads random sounds into it, the tool that opens the sound editor on it, its header and its
// volume and pan. A switched-off layer shows only its switch; a click anywhere else switches it on.
// A group dragged from the library, or a group file from outside, loads into the layer it is dropped on.
class QVLayerComponent : public juce::Component,
                         public QVLayer::Listener,
                         public juce::DragAndDropTarget,
                         public juce::FileDragAndDropTarget
{
public:
    // The component ID of what the library's group drags come from.
    static constexpr const char* groupSourceId = "Group";

    QVLayerComponent (QVManager& manager, int layerIndex);
    ~QVLayerComponent() override;

    void bind (QVState& state, QVLayer& layer);
    void unbind();
    void updateColours();

    QVLayer* getBoundLayer() const noexcept { return layer; }
    int getLayerIndex() const noexcept { return index; }
    bool isDragHovering() const noexcept { return dragHover; }

    QVVolumePanController& getVolumePan() noexcept { return volumePan; }
    QVLayerController& getHeader() noexcept { return header; }
    QVLayerSwitchButton& getSwitch() noexcept { return layerSwitch; }
    QVTextButton& getSoloButton() noexcept { return soloButton; }
    QVTextButton& getLinkButton() noexcept { return linkButton; }
    QVDrawableButton& getDiceButton() noexcept { return diceButton; }
    QVDrawableButton& getToolButton() noexcept { return toolButton; }
    QVTextButton& getOverlay() noexcept { return overlay; }

    void layerParametersChanged() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // What a drop loads: a group's sound list as the library drags it (name, edited flag, the list as
    // XML text), or a group file. Anything else, or an unbound strip, loads nothing; true when loaded.
    bool loadDroppedGroup (const juce::var& description);
    bool loadDroppedGroupFile (const juce::File& file);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyEnabledLook (bool enabled);
    void setDragHover (bool hovering);
    void installSounds (const juce::XmlElement& list);

    QVManager& manager;
    QVLayer* layer = nullptr;
    const std::uint8_t index;
    QVVolumePanController volumePan;
    QVLayerController header;
    QVLayerSwitchButton layerSwitch;
    QVTextButton soloButton{ juce::Colours::transparentBlack };
    QVTextButton linkButton{ juce::Colours::transparentBlack };
    QVDrawableButton diceButton{ juce::Colours::transparentBlack };
    QVDrawableButton toolButton{ juce::Colours::transparentBlack };
    QVTextButton overlay{ juce::Colours::transparentBlack };
    bool dragHover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLayerComponent)
};
