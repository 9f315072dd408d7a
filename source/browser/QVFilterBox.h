#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "library/QVLibraryManager.h"

class QVManager;
class QVTagSelectorPanel;

// The library page's genre filter: a click opens the editor's tag picker for up to three tags, and each
// tag of the filter shows as a coloured chip whose close button takes it out of the filter again. The
// chips mirror the library's filter tags; each keeps its colour while it lives.
class QVFilterBox : public juce::Button
{
public:
    class TagComponent : public juce::Component
    {
    public:
        TagComponent (std::uint8_t tag, std::uint8_t colourIndex);

        void paint (juce::Graphics& g) override;
        void resized() override;

        const std::uint8_t tag;
        const std::uint8_t colourIndex;
        std::unique_ptr<QVDrawableButton> closeButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponent)
    };

    // The tag picker (not owned, may be null) must outlive the box or be told nothing after it goes:
    // its callbacks check that the box is still there.
    QVFilterBox (QVManager& manager, QVTagSelectorPanel* tagSelector);
    ~QVFilterBox() override;

    // The tags the picker reports: each changed slot's chip goes and the new tag's chip comes, then the
    // library filters by them.
    void tagsPicked (const QVLibraryManager::Tags& tags);

    void addTagComponent (std::uint8_t tag);
    void removeTagComponent (std::uint8_t tag);

    // A chip's close button: every filter slot with that tag is cleared at once; the chip itself goes
    // one message later, after the button's click handler has returned.
    void closeTag (std::uint8_t tag);

    const std::vector<std::unique_ptr<TagComponent>>& getChips() const noexcept { return chips; }
    std::uint8_t getNextColourIndex() const noexcept { return nextColourIndex; }

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;

    static constexpr std::uint8_t numChipColours = 4;

private:
    QVManager& manager;
    QVLibraryManager* libraryManager;
    QVTagSelectorPanel* tagSelector;
    std::vector<std::unique_ptr<TagComponent>> chips;
    std::uint8_t nextColourIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVFilterBox)
};
