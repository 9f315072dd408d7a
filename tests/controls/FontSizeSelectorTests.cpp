/*
 * Checks the row of three options that chooses the extra font height of 0, 10 or 20 percent. A
 * press travels from the option to the settings, which write their file, and then every component
 * in the window is laid out again so that it can pick up the new font size. Most tests use
 * settings read from a temporary file; the last one uses the shared instance, because QVFonts
 * takes its scaling from there, and has to put it back to 0.
 */
#include <memory>

#include <gtest/gtest.h>

#include "controls/QVFontSizeSelector.h"
#include "core/QVSettings.h"
#include "resources/QVFonts.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
// Counts its layouts.
struct Panel : juce::Component
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

struct FontSizeSelectorTest : ::testing::Test
{
    // Writes the value to the file first and then loads it, so the settings start as if it had
    // been stored earlier. A second call overwrites the same file.
    std::unique_ptr<QVSettings> settingsStoring (int extraFontHeight)
    {
        juce::XmlElement root ("TessellonSettings");
        root.setAttribute ("extraFontHeight", extraFontHeight);
        EXPECT_TRUE (root.writeTo (file));
        return std::make_unique<QVSettings> (file);
    }

    static int selected (QVFontSizeSelector& selector)
    {
        // Stays -1 when no option is on, which matches none of the expected indices.
        int index = -1;
        for (int i = 0; i < 3; ++i)
            if (selector.getOption (i).getToggleState())
            {
                EXPECT_EQ (index, -1) << "one option only";
                index = i;
            }
        return index;
    }

    static void press (QVFontSizeSelector& selector, int index, juce::ModifierKeys mods = leftButton)
    {
        // The handlers are called through the Component base, where they are public. Down and up
        // at the same point inside the option make a full click.
        juce::Component& option = selector.getOption (index);
        option.mouseDown (mouseEvent (option, { 5, 5 }, mods));
        option.mouseUp (mouseEvent (option, { 5, 5 }, mods));
    }

    juce::File file = makeTempDir().getChildFile ("settings.qvx");
};
} // namespace

TEST_F (FontSizeSelectorTest, ShowsTheStoredChoice)
{
    struct Case
    {
        int stored;
        int option;
    };

    // A value between two choices shows the lower one, 15 as +10%, a value above 20 shows +20%,
    // and a negative one shows DEFAULT.
    for (const auto& c :
         { Case{ 0, 0 }, Case{ 10, 1 }, Case{ 15, 1 }, Case{ 20, 2 }, Case{ 35, 2 }, Case{ -5, 0 } })
    {
        const auto settings = settingsStoring (c.stored);
        QVFontSizeSelector selector (*settings);
        EXPECT_EQ (selected (selector), c.option) << "stored " << c.stored;
    }
}

TEST_F (FontSizeSelectorTest, OptionsAndLayout)
{
    const auto settings = settingsStoring (0);
    QVFontSizeSelector selector (*settings);
    selector.setBounds (0, 0, 301, 30);

    const char* texts[] = { "DEFAULT", "+10%", "+20%" };
    // 301 does not divide by three: each option is 100 wide and the spare pixel is left between
    // the second and the third, which starts at 201.
    const juce::Rectangle<int> bounds[] = { { 0, 0, 100, 30 }, { 100, 0, 100, 30 }, { 201, 0, 100, 30 } };

    for (int i = 0; i < 3; ++i)
    {
        auto& option = selector.getOption (i);
        EXPECT_EQ (option.getButtonText(), texts[i]);
        EXPECT_EQ (option.getBounds(), bounds[i]);
        EXPECT_EQ (option.getRadioGroupId(), QVFontSizeSelector::radioGroup);
        EXPECT_EQ (option.bodyOnColour, juce::Colour (93, 91, 115));
        EXPECT_TRUE (option.ignoreDownState && option.ignoreRightButton);
    }

    // The selected option shows its body; the selector's own rounded fill is behind.
    const auto image = paintToImage (selector);
    EXPECT_TRUE (pixelIs (image, 50, 6, juce::Colour (93, 91, 115)));
    EXPECT_TRUE (pixelIs (image, 150, 6, juce::Colour (37, 37, 47)));
}

TEST_F (FontSizeSelectorTest, AChoiceIsStoredAndTheWholeWindowLaidOut)
{
    const auto settings = settingsStoring (10);

    // The window: a visible page holding the selector and a hidden page with a panel of its own.
    juce::Component window;
    // The panels are never given bounds, so their counters stay at 0 until a press lays out the
    // window.
    Panel shownPage, hiddenPage, nested;
    QVFontSizeSelector selector (*settings);
    window.setBounds (0, 0, 800, 600);
    window.addAndMakeVisible (shownPage);
    window.addChildComponent (hiddenPage);
    hiddenPage.addAndMakeVisible (nested);
    shownPage.addAndMakeVisible (selector);
    selector.setBounds (0, 0, 300, 30);

    // Pressing the selected option again writes nothing, but still lays everything out.
    ASSERT_TRUE (file.deleteFile());
    press (selector, 1);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (shownPage.layouts, 1);
    EXPECT_EQ (hiddenPage.layouts, 1);
    EXPECT_EQ (nested.layouts, 1);

    press (selector, 2); // turning "+10%" off writes nothing of its own
    EXPECT_EQ (settings->getExtraFontHeight(), 20);
    EXPECT_EQ (selected (selector), 2);
    // A second object loads the file again, which shows that the choice reached the disk and not
    // just memory.
    EXPECT_EQ (QVSettings (file).getExtraFontHeight(), 20);
    EXPECT_EQ (nested.layouts, 2);

    // A right press changes nothing.
    press (selector, 0, rightButton);
    EXPECT_EQ (selected (selector), 2);
    EXPECT_EQ (settings->getExtraFontHeight(), 20);
    EXPECT_EQ (nested.layouts, 2);
}

TEST_F (FontSizeSelectorTest, TwentyPercentMakesEveryFontOnePointTwoTimesAsHigh)
{
    auto& settings = QVSettings::getInstance();
    // The shared instance may hold a value from an earlier test, so it is set to 0 before the
    // normal height is measured.
    settings.setExtraFontHeight (0);
    const auto normal = QVFonts::getSemiBoldFont (20.0f, 0.1f).getHeight();

    {
        QVFontSizeSelector selector;
        press (selector, 2);
        EXPECT_FLOAT_EQ (QVFonts::getSemiBoldFont (20.0f, 0.1f).getHeight(), 1.2f * normal);
        EXPECT_FLOAT_EQ (QVFonts::getMediumFont (10.0f, 0.1f).getHeight(), 12.0f);

        press (selector, 1);
        EXPECT_FLOAT_EQ (QVFonts::getSemiBoldFont (20.0f, 0.1f).getHeight(), 1.1f * normal);
        // The shared settings outlive this test, so the default is chosen again for the tests that
        // follow.
        press (selector, 0);
    }

    EXPECT_EQ (settings.getExtraFontHeight(), 0);
    EXPECT_FLOAT_EQ (QVFonts::getSemiBoldFont (20.0f, 0.1f).getHeight(), normal);
}
