// Text and image buttons in each of their states.

#include "Scene.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "resources/QVImages.h"

namespace
{
using screenshots::Stage;

// One column of a picture: the caption above it and the three values that apply puts on each
// button in that column.
struct State
{
    const char* name;
    bool on;
    juce::Button::ButtonState state;
    bool enabled;
};

// The position is the column, counted from the left. Both scenes loop over exactly five entries,
// so an added state needs their loop limits changed, and a wider picture as well.
const State states[] = {
    { "OFF", false, juce::Button::buttonNormal, true },
    { "ON", true, juce::Button::buttonNormal, true },
    { "PRESSED", false, juce::Button::buttonDown, true },
    { "DISABLED", false, juce::Button::buttonNormal, false },
    { "HOVERED", false, juce::Button::buttonOver, true },
};

void apply (juce::Button& button, const State& s)
{
    // Without a notification the toggle runs no click handlers, so the button only changes its
    // look.
    button.setToggleState (s.on, juce::dontSendNotification);
    button.setEnabled (s.enabled);
    // The state goes last. Enabling or disabling makes a juce::Button work out its state again
    // from the real mouse, which would replace a forced "down" or "over" with normal.
    button.setState (s.state);
}

// Columns are 120 apart and rows 96. The last cell of the text scene, column 4 and row 2, starts
// at (500, 226) and ends at (610, 270), inside the 640 by 300 picture.
juce::Rectangle<int> cell (int column, int row)
{
    return { 20 + 120 * column, 34 + 96 * row, 110, 44 };
}

const screenshots::Registration textButtons{
    "buttons_text", 640, 300,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));

        for (int i = 0; i < 5; ++i)
        {
            // The caption is taken from the first row's cell: moved up 22 and cut to 18 high, it
            // covers y 12 to 30 and leaves 4 pixels above the button.
            stage->caption (cell (i, 0).translated (0, -22).withHeight (18), states[i].name);

            auto& plain = stage->add<QVTextButton> (cell (i, 0), juce::Colours::transparentBlack);
            plain.setButtonText ("LOAD");
            plain.showHoverHighlight = true;
            apply (plain, states[i]);

            // The second row sets both texts, so the ON column can show the other word; the
            // remaining columns share the same settings and differ only by state.
            auto& outlined = stage->add<QVTextButton> (cell (i, 1), juce::Colours::transparentBlack);
            outlined.setButtonText ("PLAY");
            outlined.onText = "STOP";
            outlined.drawOutline = true;
            outlined.showOnBar = true;
            outlined.downInset = 10.0f;
            apply (outlined, states[i]);

            auto& withImage = stage->add<QVTextButton> (cell (i, 2), juce::Colours::transparentBlack);
            withImage.setButtonText ("ARP");
            withImage.showImage = true;
            withImage.offImage = QVImages::getDrawable ("arp_off");
            withImage.onImage = QVImages::getDrawable ("arp_on");
            withImage.textOffsetX = 12.0f;
            apply (withImage, states[i]);
        }

        // Row 0 ends at y 78 and row 1 starts at 130, so a line at 80 sits between them; the next
        // line, at 176, follows row 1's end at 174.
        stage->caption ({ 20, 80, 600, 18 },
                        "outline, inner body while pressed or on, bar and STOP while on");
        stage->caption ({ 20, 176, 600, 18 }, "with an image");
        return stage;
    }
};

const screenshots::Registration imageButtons{
    "buttons_image", 640, 200,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));
        // Runs parallel to states: column i takes image i and state i, so each image appears in
        // one state only, "fav" being the one switched on.
        const char* images[] = { "dice", "fav", "info", "save", "midi" };

        for (int i = 0; i < 5; ++i)
        {
            stage->caption (cell (i, 0).translated (0, -22).withHeight (18), states[i].name);

            // The 110 by 44 cell becomes a square around the same centre; in column 0 that is x 45
            // to 105.
            auto& button = stage->add<QVDrawableButton> (cell (i, 0).withSizeKeepingCentre (60, 60),
                                                         juce::Colours::transparentBlack);
            const auto name = juce::String (images[i]);
            // Two drawables are passed for each name, such as "dice_off" and "dice_on". The null
            // entries supply no separate images for the other states.
            button.setImages (QVImages::getDrawable (name + "_off"), nullptr, nullptr, nullptr,
                              QVImages::getDrawable (name + "_on"));
            button.setClickingTogglesState (true);
            button.showHoverOverlay = true;
            apply (button, states[i]);

            // Made 60 high from the row's top at 130, it ends at 190, within the picture's 200.
            auto& captioned =
                stage->add<QVDrawableButton> (cell (i, 1).withHeight (60), juce::Colours::transparentBlack);
            captioned.drawBody = false;
            captioned.drawSquareCircle = true;
            captioned.text = "MAP";
            captioned.fontHeight = 25.0f;
            apply (captioned, states[i]);
        }

        stage->caption ({ 20, 110, 600, 18 }, "caption over the square-circle image");
        return stage;
    }
};
} // namespace
