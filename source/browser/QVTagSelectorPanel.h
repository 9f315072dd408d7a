#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/QVSoundTags.h"
#include "controls/QVTextButton.h"
#include "kiln/DropShadow.h"

// The pop-over on which the user picks the tags of a preset. It covers the editor and stays hidden
// until the browser opens it: for the genre filter with up to three tags, every change reported at
// once, or for one tag of a preset being saved, reported when the mouse is released, which closes it.
// It owns no preset data: it shows the selection and hands it to the opener's callback. A click on
// the panel outside the tag buttons closes it without a report.
class QVTagSelectorPanel : public juce::Button
{
public:
    // A tag byte: 0 none, 1..67 a genre (an index into genreLabels), 128..141 a sound category (128 +
    // an index into categoryLabels). Presets store these bytes, so the order of both tables is fixed.
    using Tags = std::array<std::uint8_t, 3>;

    static constexpr int numGenres = QVSoundTags::numGenres;
    static constexpr int numCategories = QVSoundTags::numCategories;
    static constexpr std::uint8_t firstCategoryTag = QVSoundTags::categoryBit;

    // The program's tag tables.
    static constexpr const auto& genreLabels = QVSoundTags::genreLabels;
    static constexpr const auto& categoryLabels = QVSoundTags::categoryLabels;

    QVTagSelectorPanel();

    // Up to three tags, every change reported at once through the callback; "-" is not offered.
    void showForTags (const Tags& tags, std::function<void (const Tags&)> onChanged);

    // One tag (or "-" for none), reported once when the mouse is released on or after a press on a tag.
    void showForTag (std::uint8_t tag, std::function<void (std::uint8_t)> onPicked);

    const Tags& getTags() const noexcept { return tags; }
    bool isSingleTagMode() const noexcept { return singleTagMode; }

    // The button of a tag byte; null for a byte that has none.
    QVTextButton* getButtonForTag (std::uint8_t tag) const;
    QVTextButton& getGenreButton (int index) const { return *genreButtons[(size_t)index]; }
    QVTextButton& getCategoryButton (int index) const { return *categoryButtons[(size_t)index]; }

    int getUnit() const noexcept { return unit; }
    const juce::Rectangle<int>& getBox() const noexcept { return box; }
    const juce::Rectangle<int>& getGenreArea() const noexcept { return genreArea; }
    const juce::Rectangle<int>& getCategoryArea() const noexcept { return categoryArea; }

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked() override;

private:
    void show (const Tags& newTags);
    void setTagShown (std::uint8_t tag, bool on);
    void tagPressed (std::uint8_t tag);
    void tagReleased (std::uint8_t tag);
    void configureButton (QVTextButton& button, std::uint8_t tag, juce::Colour onBody, juce::Colour onText);

    Tags tags{};
    bool singleTagMode = false;
    std::function<void (std::uint8_t)> onTagPicked;
    std::function<void (const Tags&)> onTagsChanged;
    juce::Rectangle<int> box, genreArea, categoryArea;
    int unit = 0;
    std::array<std::unique_ptr<QVTextButton>, numGenres> genreButtons;
    std::array<std::unique_ptr<QVTextButton>, numCategories> categoryButtons;
    std::uint8_t nextSlot = 0;
    kiln::DropShadow shadow{ juce::Colours::black.withAlpha (0.25f), 18, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVTagSelectorPanel)
};
