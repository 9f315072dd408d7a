/*
 * Turns a choice of three into a stored text enlargement and makes the window take it up. The
 * option's index is the link: times ten it is the stored value, and divided by ten the stored
 * value gives the option shown at start. A press toggles an option, its click callback calls
 * select(), and that writes the setting before the layout runs, so components measure with the new
 * value.
 */
#include "controls/QVFontSizeSelector.h"

#include "core/QVSettings.h"
#include "kiln/Percent.h"

namespace
{
// JUCE calls resized() by itself when a size changes, which a new font size doesn't cause, so it
// is called here. Each parent comes before its children, as its layout may set their bounds. The
// loop walks the live child list, so a resized() must not add or remove siblings.
void layOutChildrenOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        child->resized();
        layOutChildrenOf (*child);
    }
}
} // namespace

QVFontSizeSelector::QVFontSizeSelector() : QVFontSizeSelector (QVSettings::getInstance()) {}

QVFontSizeSelector::QVFontSizeSelector (QVSettings& s) : settings (s)
{
    setRepaintsOnMouseActivity (false);

    const char* labels[] = { "DEFAULT", "+10%", "+20%" };

    for (int i = 0; i < (int)options.size(); ++i)
    {
        auto& option = options[(size_t)i];
        option = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        option->drawBody = true;
        option->bodyColour = juce::Colour (37, 37, 47);
        option->bodyOnColour = juce::Colour (93, 91, 115);
        option->textColour = juce::Colour (147, 149, 170);
        option->fontHeight = 30.0f;
        option->setButtonText (labels[i]);
        option->setRadioGroupId (radioGroup, juce::sendNotification);
        option->setClickingTogglesState (true);
        option->setTriggeredOnMouseDown (true);
        option->ignoreDownState = true;
        option->ignoreRightButton = true;
        // The radio group announces the option it turns off as a click too: only the chosen one acts,
        // or the old value would be written and laid out first.
        option->onClick = [this, i]
        {
            if (options[(size_t)i]->getToggleState())
                select (i);
        };
        addAndMakeVisible (*option);
    }

    // Whole tens count: 15 selects index 1, while 35 is limited to index 2 and a negative value to
    // 0. No notification is sent, so showing the stored choice doesn't write it or lay anything
    // out.
    const auto stored = juce::jlimit (0, (int)options.size() - 1, settings.getExtraFontHeight() / 10);
    options[(size_t)stored]->setToggleState (true, juce::dontSendNotification);
}

void QVFontSizeSelector::select (int index)
{
    // An unchanged value writes nothing, but the window is laid out again all the same.
    settings.setExtraFontHeight (index * 10);

    // Without a parent this is the selector itself, not null. The top component's own resized()
    // isn't called, just those of its descendants.
    auto* top = getTopLevelComponent();
    layOutChildrenOf (*top);
    top->repaint();
}

void QVFontSizeSelector::paint (juce::Graphics& g)
{
    // The same colour as an unselected option, so gaps between options blend in.
    g.setColour (juce::Colour (37, 37, 47));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kiln::percentOf ((float)getHeight(), 20.0f));
}

void QVFontSizeSelector::resized()
{
    const auto width = (float)getWidth();
    auto left = 0.0f;
    auto remaining = width;

    for (auto& option : options)
    {
        // Positions and widths are rounded separately: a width of 100 gives starts of 0, 33 and 67
        // with widths of 33, leaving column 66 to the painted background.
        const auto w = juce::jmin (remaining, width / 3.0f);
        option->setBounds (juce::roundToInt (left), 0, juce::roundToInt (w), getHeight());
        left += w;
        remaining -= w;
    }
}
