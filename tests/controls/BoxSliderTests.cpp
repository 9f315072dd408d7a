/*
 * Tests a numeric box with a title beside its slider, and the look that draws the slider and makes
 * its text box. Layout is checked by bounds and single pixels, behaviour by mouse events sent
 * straight to the slider or its label. Left drags step the value relative to the press, right
 * presses are passed on to the box, and the wheel is ignored over the text. The last two tests use
 * the look on plain sliders, without the box.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVBoxSliderWithTitle.h"
#include "resources/QVImages.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
using TextBox = QVStepperSliderLAF::StepperSliderTextBox;

// Records the presses that reach the box itself.
struct RecordingBox : QVBoxSliderWithTitle
{
    RecordingBox() : QVBoxSliderWithTitle ("PRELOAD BUFFERS") {}

    // Replaces the handler of the base class, so a press is recorded here and has no other effect
    // on the box.
    void mouseDown (const juce::MouseEvent& e) override { presses.push_back (e.position); }

    std::vector<juce::Point<float>> presses;
};

struct BoxSliderTest : ::testing::Test
{
    BoxSliderTest()
    {
        box.setBounds (0, 0, 200, 40);
        box.setVisible (true);
    }

    // The text box is expected as the slider's first child. The cast gives null for any other
    // component, so callers assert before use.
    TextBox* textBox() { return dynamic_cast<TextBox*> (box.getSlider().getChildComponent (0)); }

    // Declared before the box, so the shared images are held for as long as the box exists.
    std::shared_ptr<QVImages> images = QVImages::getShared();
    RecordingBox box;
};
} // namespace

TEST_F (BoxSliderTest, TitleOnTheLeftSliderOnTheRight)
{
    // The title reaches x = 118 while the slider starts at 92. In this overlap a title that took
    // clicks would keep them from the slider, hence the check below that it takes none.
    EXPECT_EQ (box.getTitle().getBounds(), juce::Rectangle<int> (8, 0, 110, 40));
    EXPECT_EQ (box.getSlider().getBounds(), juce::Rectangle<int> (92, 0, 100, 40));
    EXPECT_TRUE (box.isOpaque());
    bool clicks = true, childClicks = true;
    box.getTitle().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    const auto image = paintToImage (box);
    EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colour (37, 37, 47)));   // outside the rounded box
    EXPECT_TRUE (pixelIs (image, 4, 20, juce::Colour (28, 28, 35))); // the box, left of the title
    // The trailing 0 is the slider's value.
    EXPECT_EQ (drawnText (box), "PRELOADBUFFERS0");
}

TEST_F (BoxSliderTest, TheEditorSitsHigherAndTallerByThreePercent)
{
    struct Case
    {
        int height;
        int editorOffsetX;
        juce::Rectangle<int> expected;
    };

    // Three percent of the height is cut to whole pixels, and the editor moves up by that and
    // grows by twice as much. For 40, 1.2 becomes 1, giving y = -1 and height 42; for 33, 0.99
    // becomes 0 and nothing changes.
    for (const auto& c : { Case{ 40, 0, { 0, -1, 100, 42 } }, Case{ 33, 0, { 0, 0, 100, 33 } },
                           Case{ 40, 10, { 10, -1, 100, 42 } }, Case{ 100, 0, { 0, -3, 100, 106 } } })
    {
        box.getLookAndFeelOfSlider().editorOffsetX = c.editorOffsetX;
        box.setSize (200, c.height);
        // Sets the slider's size directly, so the expected bounds do not depend on the box's own
        // layout.
        box.getSlider().setBounds (0, 0, 100, c.height);

        auto* label = textBox();
        ASSERT_NE (label, nullptr);
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getBounds(), c.expected) << "height " << c.height;
        // Drops the editor and its text, so the next row opens a new one at its own height.
        label->hideEditor (true);
    }
}

TEST_F (BoxSliderTest, DraggingStepsByWholeNumbersFromWhereItWas)
{
    auto& slider = box.getSlider();
    slider.setValue (10.0, juce::dontSendNotification);

    std::vector<double> values;
    slider.onValueChange = [&] { values.push_back (slider.getValue()); };

    // A press low in the box does not jump there; 250 pixels drag the whole range of 100.
    juce::Component& target = slider;
    target.mouseDown (mouseEvent (slider, { 50, 38 }));
    EXPECT_EQ (slider.getValue(), 10.0);

    // One step takes 250 / 100 = 2.5 pixels, so 12.5 pixels give five steps, from 10 to 15. The 26
    // half-pixel moves must report only real changes, five in all.
    for (float dy = 0.0f; dy <= 12.5f; dy += 0.5f)
        target.mouseDrag (mouseEvent (slider, { 50, 38 - dy }, leftButton, { 50, 38 }));
    target.mouseUp (mouseEvent (slider, { 50, 25.5f }, leftButton, { 50, 38 }));

    EXPECT_EQ (values, (std::vector<double>{ 11, 12, 13, 14, 15 }));
}

TEST_F (BoxSliderTest, ARightPressReachesTheBoxNotTheValue)
{
    auto& slider = box.getSlider();
    slider.setValue (10.0, juce::dontSendNotification);

    juce::Component& target = slider;
    target.mouseDown (mouseEvent (slider, { 5, 30 }, rightButton));
    // With the left button these 30 pixels would raise the value by 12.
    target.mouseDrag (mouseEvent (slider, { 5, 0 }, rightButton, { 5, 30 }));

    ASSERT_EQ (box.presses.size(), 1u);
    // The press at x = 5 in the slider is at 92 + 5 = 97 in the box.
    EXPECT_EQ (box.presses[0], juce::Point<float> (97, 30)); // in the box's coordinates
    EXPECT_EQ (slider.getValue(), 10.0);
}

TEST_F (BoxSliderTest, TheWheelOverTheValueTextDoesNothing)
{
    auto& slider = box.getSlider();
    slider.setValue (10.0, juce::dontSendNotification);

    // Zeroed first, so that only the vertical movement is set.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;

    auto* label = textBox();
    ASSERT_NE (label, nullptr);
    label->mouseWheelMove (mouseEvent (*label, { 50, 20 }, noButton), wheel);
    EXPECT_EQ (slider.getValue(), 10.0);

    // The same wheel on the slider itself would step it.
    juce::Component& target = slider;
    target.mouseWheelMove (mouseEvent (slider, { 50, 20 }, noButton), wheel);
    EXPECT_NE (slider.getValue(), 10.0);
}

TEST_F (BoxSliderTest, StepperDrawsOnlyWhatItIsAskedTo)
{
    QVStepperSliderLAF laf;
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&laf);
    slider.setBounds (0, 0, 200, 100);

    // Background and unit are off by default, so nothing may be painted.
    auto image = paintToImage (slider);
    EXPECT_TRUE (pixelIs (image, 100, 50, juce::Colours::transparentBlack)); // no thumb, no track
    EXPECT_EQ (drawnText (slider), "");

    laf.drawBackground = true;
    laf.showUnit = true;
    image = paintToImage (slider);
    EXPECT_TRUE (pixelIs (image, 100, 7, laf.backgroundColour)); // the body is inset 5 % of the height
    EXPECT_TRUE (pixelIs (image, 100, 3, juce::Colours::transparentBlack));
    EXPECT_EQ (drawnText (slider), "Hz");

    // Detached while both still exist, since the slider does not own its look.
    slider.setLookAndFeel (nullptr);
}

TEST_F (BoxSliderTest, TextBoxTakesTheLooksColoursAndId)
{
    QVStepperSliderLAF laf;
    laf.textBoxId = "cacheSize";
    juce::Slider slider;
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::orange);

    // The look hands over a new label that the caller has to delete. Normally the slider takes it.
    const std::unique_ptr<juce::Label> label (laf.createSliderTextBox (slider));
    EXPECT_EQ (label->getComponentID(), "cacheSize");
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::orange);
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (label->findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (label->findColour (juce::TextEditor::textColourId), juce::Colours::white);
}
