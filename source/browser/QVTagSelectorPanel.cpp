/*
 * Shows a grid of genre and category buttons and turns presses on them into changes of three tag
 * bytes. showForTags() and showForTag() set the mode and the callback, then show() resets the
 * marks, lays out the grid and reveals the panel. The three-tag mode reports on each press and
 * stays open; the single-tag mode uses slot 0 alone, changes it on the press, then reports and
 * hides on the release. The tags array is the selection and the buttons' toggle states mirror it,
 * so the two must change together.
 */
#include "browser/QVTagSelectorPanel.h"

#include <algorithm>
#include <cmath>

#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
// Seven columns by ten rows hold 70 genre cells for 68 entries, and two rows hold exactly the 14
// categories. A longer table needs more rows here, or its last buttons fall outside their area.
constexpr int columns = 7;
constexpr int genreRows = 10;
constexpr int categoryRows = 2;

// Layout sizes that are rounded rather than truncated: to the nearest integer, halves to even.
int roundToEven (float value)
{
    return (int)std::nearbyint (value);
}
} // namespace

QVTagSelectorPanel::QVTagSelectorPanel() : juce::Button ({})
{
    // The index is also the tag byte, so button 0 is "-" and stands for no tag.
    for (int i = 0; i < numGenres; ++i)
    {
        genreButtons[(size_t)i] = std::make_unique<QVTextButton> (juce::Colour (28, 28, 35));
        genreButtons[(size_t)i]->setButtonText (genreLabels[(size_t)i]);
        configureButton (*genreButtons[(size_t)i], (std::uint8_t)i, juce::Colour (25, 85, 73),
                         juce::Colour (77, 246, 155));
    }

    for (int i = 0; i < numCategories; ++i)
    {
        categoryButtons[(size_t)i] = std::make_unique<QVTextButton> (juce::Colour (28, 28, 35));
        categoryButtons[(size_t)i]->setButtonText (categoryLabels[(size_t)i]);
        configureButton (*categoryButtons[(size_t)i], (std::uint8_t) (firstCategoryTag + i),
                         juce::Colour (86, 51, 58), juce::Colour (246, 76, 112));
    }

    setRepaintsOnMouseActivity (false);
    setAlwaysOnTop (true);
}

void QVTagSelectorPanel::configureButton (QVTextButton& button, std::uint8_t tag, juce::Colour onBody,
                                          juce::Colour onText)
{
    button.bodyColour = juce::Colours::transparentBlack;
    button.bodyOnColour = onBody;
    button.textOnColour = onText;
    button.textColour = juce::Colour (147, 149, 170);
    button.fontHeight = 29.0f;
    button.insetX = 4.0f;
    button.insetY = 5.0f;
    button.ignoreDownState = true;
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Selection follows the press, not a click. The panel owns the buttons, so the captured
    // pointer lives as long as they do.
    button.onMouseDown = [this, tag] (const juce::MouseEvent&) { tagPressed (tag); };
    button.onMouseUp = [this, tag] (const juce::MouseEvent&) { tagReleased (tag); };
    addAndMakeVisible (button);
}

//==============================================================================
void QVTagSelectorPanel::showForTags (const Tags& newTags, std::function<void (const Tags&)> onChanged)
{
    singleTagMode = false;
    onTagsChanged = std::move (onChanged);
    // In this mode 0 marks a free slot, so a press on "-" would be taken for a tag already
    // selected.
    genreButtons[0]->setVisible (false);

    for (auto& button : categoryButtons)
        button->setVisible (true);

    // Each opening starts replacing at the first slot again once all three are full.
    nextSlot = 0;
    show (newTags);
}

void QVTagSelectorPanel::showForTag (std::uint8_t tag, std::function<void (std::uint8_t)> onPicked)
{
    singleTagMode = true;
    onTagPicked = std::move (onPicked);
    genreButtons[0]->setVisible (true);

    for (auto& button : categoryButtons)
        button->setVisible (true);

    // show() reads singleTagMode, so the mode must be set before this call.
    show ({ tag, 0, 0 });
}

void QVTagSelectorPanel::show (const Tags& newTags)
{
    // Every mark goes, not only those of the stored tags: a free slot of the three-tag mode never
    // lights "-", so no mark from an earlier opening survives into the other mode.
    for (auto& button : genreButtons)
        button->setToggleState (false, juce::dontSendNotification);

    for (auto& button : categoryButtons)
        button->setToggleState (false, juce::dontSendNotification);

    tags = newTags;

    // With a single tag, 0 is a real choice and lights "-"; with three it only means a free slot.
    if (singleTagMode)
        setTagShown (tags[0], true);
    else
        for (const auto tag : tags)
            if (tag != 0)
                setTagShown (tag, true);

    // Called directly because the mode moves the genre buttons even when the panel's size has not
    // changed.
    resized();
    setVisible (true);
}

QVTextButton* QVTagSelectorPanel::getButtonForTag (std::uint8_t tag) const
{
    // Bytes 0 to 67 are genres and 128 to 141 categories; 68 to 127 and 142 upwards have no button
    // and give null.
    if (tag < firstCategoryTag)
        return tag < numGenres ? genreButtons[tag].get() : nullptr;

    const auto category = tag - firstCategoryTag;
    return category < numCategories ? categoryButtons[(size_t)category].get() : nullptr;
}

void QVTagSelectorPanel::setTagShown (std::uint8_t tag, bool on)
{
    // Stored bytes come from preset files: one without a button switches nothing.
    if (auto* button = getButtonForTag (tag))
        button->setToggleState (on, juce::dontSendNotification);
}

//==============================================================================
void QVTagSelectorPanel::tagPressed (std::uint8_t tag)
{
    if (singleTagMode)
    {
        // The old mark goes out first, so pressing the selected tag again leaves it lit. Choosing
        // no tag takes a press on "-".
        setTagShown (tags[0], false);
        tags[0] = tag;
        setTagShown (tag, true);
        return;
    }

    // Looking for the pressed tag before a free slot keeps a press from storing it twice. Removal
    // leaves a gap: 9 pressed on {5, 9, 12} gives {5, 0, 12}, and the next new tag fills the
    // middle.
    if (auto taken = std::find (tags.begin(), tags.end(), tag); taken != tags.end())
    {
        *taken = 0;
        setTagShown (tag, false);
    }
    else if (auto free = std::find (tags.begin(), tags.end(), (std::uint8_t)0); free != tags.end())
    {
        *free = tag;
        setTagShown (tag, true);
    }
    else
    {
        // With every slot taken, the slots are replaced in turn: from {5, 9, 12} with nextSlot 0,
        // pressing 20 and then 30 gives {20, 9, 12} and {20, 30, 12}. The old mark must go out
        // before its byte is overwritten.
        setTagShown (tags[nextSlot], false);
        tags[nextSlot] = tag;
        setTagShown (tag, true);
        nextSlot = (std::uint8_t) ((nextSlot + 1) % (int)tags.size());
    }

    // A copy: the callback may open the panel again, which replaces the stored one.
    if (const auto callback = onTagsChanged)
        callback (tags);
}

void QVTagSelectorPanel::tagReleased (std::uint8_t tag)
{
    // The three-tag mode has already reported on the press.
    if (!singleTagMode)
        return;

    // The callback may delete the panel; the pointer then becomes null and the hiding below is
    // skipped.
    const juce::Component::SafePointer<QVTagSelectorPanel> watch (this);

    if (const auto callback = onTagPicked)
        callback (tag);

    if (watch != nullptr)
        setVisible (false);
}

void QVTagSelectorPanel::clicked()
{
    // Changes already reported in the three-tag mode stay in force; nothing is undone.
    setVisible (false);
}

//==============================================================================
void QVTagSelectorPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    // Height of one grid row and of each title strip; at a panel height of 800, 42.4 rounds to 42.
    unit = roundToEven (percentOf (h, 5.3f));

    const auto boxWidth = truncatedPercentOf (w, 82.0f);
    const auto boxHeight = roundToEven (14.5f * (float)unit);
    box = { (getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2 + truncatedPercentOf (h, 4.0f),
            boxWidth, boxHeight };

    // With a unit of 42 the box is 609 high: 42 for the title, 429 for the genres, 42 for the
    // "Category" title, 92 for the categories and a margin of 4. The ten genre rows need 420 of
    // their 429.
    const auto margin = truncatedPercentOf (h, 0.6f);
    const juce::Rectangle<int> inner (box.getX() + margin, box.getY() + unit,
                                      juce::jmax (0, boxWidth - 2 * margin),
                                      juce::jmax (0, boxHeight - unit - margin));

    // Seven cells of 14% take at most 98% of the box width; place() centres what is left over.
    const auto cell = truncatedPercentOf ((float)boxWidth, 14.0f);
    const auto categoryHeight = juce::jmin (inner.getHeight(), roundToEven (2.2f * (float)unit));
    categoryArea = inner.withTop (inner.getBottom() - categoryHeight);
    genreArea = inner.withHeight (juce::jmax (0, inner.getHeight() - categoryHeight - unit));

    const auto place = [cell, this] (QVTextButton& button, juce::Rectangle<int> area, int rows, int position)
    {
        const auto left = area.getX() + (area.getWidth() - columns * cell) / 2;
        const auto top = area.getY() + (area.getHeight() - rows * unit) / 2;
        button.setBounds (left + (position % columns) * cell, top + (position / columns) * unit, cell, unit);
    };

    for (int i = 0; i < numCategories; ++i)
        place (*categoryButtons[(size_t)i], categoryArea, categoryRows, i);

    // Without "-" the genres move up one cell, so the grid starts with the first genre.
    const auto firstShown = singleTagMode ? 0 : 1;

    // The hidden "-" shares the first cell with genre 1, because jmax keeps its position from
    // becoming -1. Genre 67 gets position 66, so row 9 and column 3, counted from 0.
    for (int i = 0; i < numGenres; ++i)
        place (*genreButtons[(size_t)i], genreArea, genreRows, juce::jmax (0, i - firstShown));
}

void QVTagSelectorPanel::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto h = (float)getHeight();
    const auto titleFont = QVFonts::getSemiBoldFont (percentOf (h, 1.3f), 0.1f);

    juce::Path outline;
    outline.addRoundedRectangle (box.toFloat(), percentOf (h, 0.7f));
    // The shadow comes first so that the fill covers the part of it inside the box.
    shadow.drawForPath (g, outline);
    g.setColour (juce::Colour (37, 37, 47));
    g.fillPath (outline);

    g.setColour (juce::Colours::white);
    g.setFont (titleFont);
    g.drawText (singleTagMode ? "Genre" : "Select up to 3 tags", box.withHeight (unit),
                juce::Justification::centred, true);

    // The cross is only a picture: a click on it reaches clicked() like one anywhere else on the
    // panel outside the tag buttons.
    if (auto* close = QVImages::getDrawable (down ? "close_down" : "close_panel"))
    {
        const auto v = percentOf (h, 2.1f);
        const auto side = juce::jmin (truncatedPercentOf ((float)unit, 120.0f), box.getWidth());
        const juce::Rectangle<float> area ((float)(box.getRight() - side) + v, (float)box.getY() + v,
                                           juce::jmax (0.0f, (float)side - 2.0f * v),
                                           juce::jmax (0.0f, (float)unit - 2.0f * v));
        close->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (titleFont);
    // The title fills the strip that resized() leaves between the two areas.
    g.drawText ("Category",
                juce::Rectangle<int> (categoryArea.getX(), genreArea.getBottom(), categoryArea.getWidth(),
                                      categoryArea.getY() - genreArea.getBottom()),
                juce::Justification::centred, true);

    // Child buttons are painted after their parent, so these fills lie behind the tags and show
    // through their transparent bodies.
    const auto corner = percentOf (h, 0.6f);
    g.setColour (juce::Colour (28, 28, 35));
    g.fillRoundedRectangle (categoryArea.toFloat(), corner);
    g.fillRoundedRectangle (genreArea.toFloat(), corner);
}
