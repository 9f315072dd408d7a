#pragma once

#include <cstdint>
#include <optional>

#include "browser/QVPresetComponent.h"

// The group of one layer of the open preset. The square at the left plays that layer while held; a drag
// of the rest carries the group and its sounds to a layer strip, which accepts sources with the ID
// "Group". Everything shown comes from the library's open preset.
class QVPresetList::PresetItem::PresetComponent::GroupButton : public juce::TextButton
{
public:
    GroupButton (PresetItem& item, std::uint8_t layer);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The text shown for the layer's group name.
    juce::String getGroupDisplayName (const juce::String& groupName) const;

    // "-" for no group, else the name without its prefix (long names cut with ".."), and " (edit)"
    // while the layer keeps sounds of its own.
    static juce::String formatGroupName (const juce::String& groupName, bool edited);

    // The layer's part of the open preset; nothing while another preset is open.
    juce::String getGroupName() const;
    bool isEdited() const;
    const juce::XmlElement* getSounds() const;

    // The colour the play icon takes while held: the layer's colour in the preset's pack, else the
    // default layer colour.
    juce::Colour getLayerColour() const;

    // The drag of the group: its picture, and the group name, edited flag and sounds as XML text.
    juce::Image createDragImage() const;
    juce::var createDragDescription() const;

    PresetItem& item;
    const std::uint8_t layer;
    QVLibraryManager& libraryManager;
    bool isPreviewing = false;
    bool isDragging = false;

private:
    bool isOnPlaySquare (const juce::MouseEvent& e) const { return e.x < getHeight(); }
    bool isOpenPreset() const;

    // The cursor is set only when the pointer crosses between the play square and the name, not on
    // every move: our dragging hand is a new X cursor each time it is made.
    std::optional<bool> cursorOnPlaySquare;

    JUCE_DECLARE_NON_COPYABLE (GroupButton)
};
