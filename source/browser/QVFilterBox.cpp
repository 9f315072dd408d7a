/*
 * Keeps a column of coloured chips in step with the tag slots of the library's filter, where 0
 * marks an empty slot. The constructor builds chips from the tags already set. After that, changes
 * come by two paths: a click opens the picker, whose result goes through tagsPicked, and a chip's
 * close button goes through closeTag. Both paths write the tags to the library and then call
 * resized, because adding or removing a chip does not lay out the others.
 */
#include "browser/QVFilterBox.h"

#include <algorithm>

#include "browser/QVColourSelectorComponent.h"
#include "browser/QVSoundTags.h"
#include "browser/QVTagSelectorPanel.h"
#include "core/QVManager.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::truncatedPercentOf;

namespace
{
const juce::Colour boxColour (37, 37, 47);
const juce::Colour grey (147, 149, 170);
} // namespace

//==============================================================================
QVFilterBox::TagComponent::TagComponent (std::uint8_t t, std::uint8_t colour)
    : tag (t), colourIndex (colour),
      closeButton (std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack))
{
    // A click on the chip's body reaches the box beneath, which opens the picker.
    setInterceptsMouseClicks (false, true);

    closeButton->setImages (QVImages::getDrawable ("close_down"), nullptr, nullptr,
                            QVImages::getDrawable ("close"));
    closeButton->drawBody = false;
    closeButton->imageInset = 35;
    addAndMakeVisible (*closeButton);
}

void QVFilterBox::TagComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The coloured body is inset at top and bottom by the same amount, which leaves a gap between
    // chips stacked without spacing.
    const auto inset = truncatedPercentOf ((float)h, 10.0f);

    g.setColour (colourPalette[colourIndex]);
    g.fillRoundedRectangle (0.0f, (float)inset, (float)w, (float)(h - 2 * inset), 0.4f * (float)h);

    // The tag's name ends a little before the close button's cross, shortened to the room left there.
    const auto textX = (int)(0.5f * (float)h);
    // The button's image bounds are relative to the button, so its own x is added to place the
    // cross in the chip's coordinates. On a very narrow chip the cross can lie left of the text
    // start, and the width is then held at 0.
    const auto crossX = closeButton->getX() + (int)closeButton->getImageBounds().getX();
    const auto textWidth = juce::jmax (0, crossX - (int)(0.1f * (float)h) - textX);
    const auto font = QVFonts::getSemiBoldFont (0.4f * (float)h, 0.1f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (QVFonts::shortenToWidth (QVSoundTags::getLabel (tag), font, (float)textWidth), textX, 0,
                textWidth, h, juce::Justification::centredLeft, false);
}

void QVFilterBox::TagComponent::resized()
{
    // The button is a square at the right end, or the whole chip when that is narrower than it is
    // high.
    const auto side = juce::jmin (getWidth(), getHeight());
    closeButton->setBounds (getWidth() - side, 0, side, getHeight());
}

//==============================================================================
QVFilterBox::QVFilterBox (QVManager& m, QVTagSelectorPanel* selector)
    : juce::Button ({}), manager (m), libraryManager (&m.getLibraryManager()), tagSelector (selector)
{
    // An opaque component must cover its whole area, which the fill at the start of paintButton
    // does.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    for (const auto tag : libraryManager->getBrowsing().getPresetFilterTags())
        if (tag != 0)
            addTagComponent (tag);
}

QVFilterBox::~QVFilterBox() = default;

void QVFilterBox::clicked()
{
    if (tagSelector == nullptr)
        return;

    // The picker may report after this box has been deleted, so the callback holds a SafePointer
    // and then does nothing.
    tagSelector->showForTags (libraryManager->getBrowsing().getPresetFilterTags(),
                              [box = juce::Component::SafePointer<QVFilterBox> (this)] (const auto& tags)
                              {
                                  if (box != nullptr)
                                      box->tagsPicked (tags);
                              });
}

void QVFilterBox::tagsPicked (const QVLibraryManager::Tags& tags)
{
    // A copy of the slots from before the change, which the loop compares one by one with the new
    // ones. From {3, 5, 0} to {3, 7, 0}, slot 0 is skipped, the chip of 5 goes and a chip of 7 is
    // appended. Chips therefore stand in the order they were added, which can differ from the slot
    // order.
    const auto old = libraryManager->getBrowsing().getPresetFilterTags();

    for (size_t i = 0; i < tags.size(); ++i)
    {
        if (old[i] == tags[i])
            continue;

        if (old[i] != 0)
            removeTagComponent (old[i]);

        if (tags[i] != 0)
            addTagComponent (tags[i]);
    }

    libraryManager->setPresetFilterTags (tags);
    resized();
    repaint();
}

// Colours are handed out in rotation, skipping those on show. After three chips with 0, 1 and 2
// the next is 3; if the chip with 1 is then replaced, the new one takes 3 and the rotation wraps
// to 0. If the chip with 2 is replaced next, 0 is still in use, so the new chip takes 1.
void QVFilterBox::addTagComponent (std::uint8_t tag)
{
    const auto inUse = [this] (std::uint8_t index)
    {
        return std::any_of (chips.begin(), chips.end(),
                            [index] (const auto& chip) { return chip->colourIndex == index; });
    };

    // With four colours and at most three chips a free one is always found; the bound keeps a filter
    // that somehow holds more tags from looping.
    for (int tries = 0; tries < numChipColours && inUse (nextColourIndex); ++tries)
        nextColourIndex = (std::uint8_t) ((nextColourIndex + 1) % numChipColours);

    auto chip = std::make_unique<TagComponent> (tag, nextColourIndex);
    // Capturing the bare this is enough here, since the box owns the chip and the chip owns the
    // button.
    chip->closeButton->onClick = [this, tag] { closeTag (tag); };
    addAndMakeVisible (*chip);
    chips.push_back (std::move (chip));

    nextColourIndex = (std::uint8_t) ((nextColourIndex + 1) % numChipColours);
}

void QVFilterBox::removeTagComponent (std::uint8_t tag)
{
    // Matches by tag, not by slot, and destroys the chip together with its close button. A tag
    // without a chip changes nothing.
    chips.erase (
        std::remove_if (chips.begin(), chips.end(), [tag] (const auto& chip) { return chip->tag == tag; }),
        chips.end());
}

void QVFilterBox::closeTag (std::uint8_t tag)
{
    auto tags = libraryManager->getBrowsing().getPresetFilterTags();

    for (auto& slot : tags)
    {
        if (slot != tag)
            continue;

        // The slot is cleared in a local copy, so the library learns of it only through the call
        // that follows.
        slot = 0;
        libraryManager->setPresetFilterTags (tags);

        // The chip and its button, whose click is running now, go after the click has returned; the page
        // may have gone by then.
        juce::MessageManager::callAsync (
            [box = juce::Component::SafePointer<QVFilterBox> (this), tag]
            {
                if (box == nullptr)
                    return;

                box->removeTagComponent (tag);
                box->resized();
                box->repaint();
            });
    }
}

void QVFilterBox::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (boxColour);

    const auto headerHeight = juce::jmin (h, truncatedPercentOf ((float)h, 25.0f));
    const auto labelX = truncatedPercentOf ((float)w, 15.0f);
    const juce::Rectangle<int> label (labelX, 0, w - labelX, headerHeight);

    g.setColour (down ? juce::Colours::white : grey);
    g.setFont (QVFonts::getSemiBoldFont (0.1f * (float)h, 0.1f));
    g.drawText ("Genre", label, juce::Justification::centredLeft, true);

    if (auto* arrow = QVImages::getDrawable (down ? "pointer_right_on" : "pointer_right_off"))
    {
        const auto hh = (float)headerHeight;
        // The arrow's side and its margins above and below add up to the header height: for a
        // header of 50 it is 16 high and starts at 17, leaving 17 below.
        const juce::Rectangle<float> box ((float)label.getX() + 0.18f * (float)label.getWidth() + 0.34f * hh,
                                          0.34f * hh, 0.32f * hh, 0.32f * hh);
        arrow->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
    }
}

void QVFilterBox::resized()
{
    const auto w = (float)getWidth();
    const auto h = getHeight();
    const auto row = truncatedPercentOf ((float)h, 25.0f);
    const auto x = truncatedPercentOf (w, 10.0f);
    // The right side gives up a further 15 percent beyond the two margins. In a box 200 wide the
    // chips start at 20 and are 130 wide.
    const auto width = juce::jmax (0, juce::jmax (0, getWidth() - 2 * x) - truncatedPercentOf (w, 15.0f));

    auto y = row;

    for (const auto& chip : chips)
    {
        // The header takes the first quarter and each chip one more, so three chips fill a box 200
        // high at 50, 100 and 150. A further chip would get height 0.
        const auto height = juce::jmax (0, juce::jmin (h - y, row));
        chip->setBounds (x, y, width, height);
        y += height;
    }
}
