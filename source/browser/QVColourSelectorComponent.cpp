/*
 * Shows one editable colour of a pack as a row with a title, a hex field, a swatch and a Reset
 * button, and opens a colour picker in a call-out. Typing, Reset and the picker all pass through
 * setColour, which refreshes the row and can report to onColourChanged. Opening the picker records
 * the destination and the starting colour in the library's editing state. OK and CANCEL ask the
 * library to close it, and the row answers in colourPickerClosed. The row must stop listening to
 * the picker before it reverts or goes away.
 */
#include "browser/QVColourSelectorComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVManager.h"
#include "kiln/Percent.h"
#include "library/QVPackEditing.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour pickerBackground (28, 28, 35);
const juce::Colour pickerTrack (81, 94, 111);

// Owns the picker and its call-out until the call-out is dismissed; the modal manager deletes it then.
// Unlike the framework's own launcher it never closes the call-out when another program comes to the
// front: the call-out lives inside the editor, and a host's window taking the focus is no reason.
class PickerCallOut : public juce::ModalComponentManager::Callback
{
public:
    PickerCallOut (std::unique_ptr<juce::Component> picker, juce::Rectangle<int> area,
                   juce::Component& parent)
        : content (std::move (picker)), callOut (*content, area, &parent)
    {
        callOut.setVisible (true);
        // This hands the object itself to the modal manager, so it has to be created with new and
        // must not be deleted anywhere else.
        callOut.enterModalState (true, this);
    }

    // Nothing is left to do here, since deleting the object releases both the box and its content.
    void modalStateFinished (int) override {}

    // Declared before the call-out, which refers to it. Members are destroyed in reverse order, so
    // the box goes before the picker it shows.
    std::unique_ptr<juce::Component> content;
    juce::CallOutBox callOut;
};
} // namespace

//==============================================================================
void QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::StepperSliderTextBox::paint (
    juce::Graphics& g)
{
    // While typing, only the background is painted, so the label's old text does not show behind
    // the editor.
    if (isBeingEdited())
    {
        g.fillAll (pickerBackground);
        return;
    }

    juce::Label::paint (g);
}

void QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::StepperSliderTextBox::resized()
{
    // There is an editor only while the box is being edited, hence the null test.
    if (auto* typing = getCurrentTextEditor())
        typing->setBounds (getLocalBounds());
}

juce::TextEditor*
QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::StepperSliderTextBox::createEditorComponent()
{
    auto* typing = juce::Label::createEditorComponent();
    typing->setJustification (juce::Justification::centred);
    // Keeps the left indent but drops the top one, so that it does not push the centred text
    // downwards.
    typing->setIndents (typing->getLeftIndent(), 0);
    typing->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    return typing;
}

juce::Typeface::Ptr
QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::getTypefaceForFont (const juce::Font& font)
{
    // The requested typeface is ignored and only its height is used, so text drawn through this
    // look gets the regular font.
    return QVFonts::getRegularFont (font.getHeight(), 0.1f).getTypefacePtr();
}

void QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::fillTextEditorBackground (
    juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.fillAll (pickerBackground);
}

juce::Font QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::getLabelFont (juce::Label& label)
{
    return QVFonts::getRegularFont (percentOf ((float)label.getHeight(), 55.0f), 0.1f);
}

void QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::drawLinearSlider (
    juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
    juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (pickerBackground);

    // The track is 4 pixels high and reaches 5 pixels past each end of the slider range. That
    // equals the radius of the 10 pixel thumb, which therefore still rests on the track at both
    // limits.
    const auto centreY = (float)y + (float)height / 2.0f;
    {
        // The saved state ends with this block and lifts the clip again; otherwise the thumb would
        // be cut to the height of the track.
        const juce::Graphics::ScopedSaveState saved (g);
        const juce::Rectangle<float> track ((float)x - 5.0f, centreY - 2.0f, (float)width + 10.0f, 4.0f);
        juce::Path clip;
        clip.addRoundedRectangle (track, 2.0f);
        g.reduceClipRegion (clip);
        g.setColour (pickerTrack);
        g.fillRoundedRectangle (track, 2.0f);
    }

    juce::ignoreUnused (slider);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ sliderPos, centreY }), 5.0f);
}

juce::Label*
QVColourSelectorComponent::QVColourPicker::QVColourSelectorLAF::createSliderTextBox (juce::Slider& slider)
{
    auto* box = new StepperSliderTextBox();
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setFont (QVFonts::getSemiBoldFont (percentOf ((float)slider.getHeight(), 55.0f), 0.1f));
    // One click or two starts editing. The last argument keeps the typed value when the focus is
    // lost instead of discarding it.
    box->setEditable (true, true, false);
    box->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    return box;
}

//==============================================================================
QVColourSelectorComponent::QVColourPicker::QVColourPicker (QVLibraryManager& l, juce::Colour startColour)
    : selector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders |
                    juce::ColourSelector::showColourspace,
                4, 7),
      library (l)
{
    // The row's own colour, and silently: starting anywhere else would recolour the pack at the first
    // movement, and a notification would reach the row once it listens.
    selector.setCurrentColour (startColour, juce::dontSendNotification);
    selector.setColour (juce::ColourSelector::backgroundColourId, pickerBackground);
    selector.setColour (juce::ColourSelector::labelTextColourId, juce::Colours::white);
    selector.setLookAndFeel (&selectorLookAndFeel);
    addAndMakeVisible (selector);

    buttonLookAndFeel.backgroundColour = pickerBackground;
    buttonLookAndFeel.backgroundDownColour = juce::Colour (55, 54, 69);
    buttonLookAndFeel.textColour = juce::Colours::white;
    buttonLookAndFeel.textDownColour = juce::Colours::white;
    buttonLookAndFeel.cornerPercent = 15;
    buttonLookAndFeel.fontHeightPercent = 36;

    for (auto* button : { &cancelButton, &okButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setLookAndFeel (&buttonLookAndFeel);
        addAndMakeVisible (*button);
    }

    // Neither button closes the call-out itself. Both go through the library, and the argument
    // tells whether the starting colour is to be restored.
    okButton.onClick = [this]
    {
        if (isVisible())
            library.closeColourPicker (false);
    };

    cancelButton.onClick = [this]
    {
        if (isVisible())
            library.closeColourPicker (true);
    };
}

QVColourSelectorComponent::QVColourPicker::~QVColourPicker()
{
    // Components only point to a look-and-feel and do not own it, so the links are cleared before
    // the members are destroyed.
    selector.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
}

void QVColourSelectorComponent::QVColourPicker::resized()
{
    auto area = getLocalBounds();
    // The selector takes the upper nine tenths and the buttons share the rest. Cancel gets what
    // remains after OK, so an odd width leaves no gap: 301 pixels split into 150 and 151.
    selector.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), (int)(0.9 * getHeight()))));
    okButton.setBounds (area.removeFromLeft ((int)(0.5 * getWidth())));
    cancelButton.setBounds (area);
}

//==============================================================================
void QVColourSelectorComponent::QVCallOutBoxLAF::drawCallOutBoxBackground (juce::CallOutBox&,
                                                                           juce::Graphics& g,
                                                                           const juce::Path& path,
                                                                           juce::Image&)
{
    {
        // The clip makes the fill follow the outline with its arrow. It is lifted before the
        // stroke, which would otherwise lose its outer half.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (path);
        g.fillAll (pickerBackground);
    }

    g.setColour (pickerTrack);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
QVColourSelectorComponent::QVColourSelectorComponent (QVManager& m, std::uint8_t dest,
                                                      const juce::String& text)
    : destination (dest), title (text), manager (m), library (m.getLibraryManager())
{
    resetButton.setButtonText ("Reset");
    resetButton.insetX = resetButton.insetY = 0.0f;
    resetButton.bodyColour = juce::Colour (67, 65, 83);
    resetButton.cornerSize = 24.0f;
    resetButton.textColour = juce::Colours::white;
    resetButton.fontHeight = 43.149f;
    resetButton.onClick = [this]
    {
        // For a destination out of range Reset does nothing, so getDefaultColour is only asked
        // about valid ones.
        if (destination < numColourDestinations)
            setColour (QVLibraryManager::Pack::getDefaultColour (destination), true);
    };
    addAndMakeVisible (resetButton);

    pickerButton.setImages (QVImages::getDrawable ("color_off"), nullptr, QVImages::getDrawable ("color_on"));
    pickerButton.bodyColour = juce::Colour (37, 37, 47);
    pickerButton.cornerSize = 21.0f;
    pickerButton.imageInset = 30;
    pickerButton.setTriggeredOnMouseDown (true);
    pickerButton.onClick = [this] { showColourComponent(); };
    addAndMakeVisible (pickerButton);

    // Fully transparent but still clickable: paint draws the colour square at this button's
    // bounds, and the button only catches the mouse.
    swatchButton.setAlpha (0.0f);
    swatchButton.setTriggeredOnMouseDown (true);
    swatchButton.onClick = [this] { showColourComponent(); };
    addAndMakeVisible (swatchButton);

    hexEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    hexEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    hexEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    hexEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    hexEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (76, 76, 76));
    hexEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    hexEditor.setInputRestrictions (6, "1234567890ABCDEFabcdef");
    hexEditor.setJustification (juce::Justification::centred);
    // Return applies the text only when all six digits are there, and adds full opacity: FF8000
    // becomes 0xffff8000. Shorter text is left as it is, so typing can go on.
    hexEditor.onReturnKey = [this]
    {
        const auto typed = hexEditor.getText();

        if (typed.length() == 6)
            setColour (juce::Colour (0xff000000 | (juce::uint32)typed.getHexValue32()), true);
    };
    // Puts the current colour back even when six digits were typed, because they were not
    // confirmed with Return.
    hexEditor.onEscapeKey = [this]
    {
        hexEditor.giveAwayKeyboardFocus();
        hexEditor.setText (getHexText (colour), false);
    };
    // Restores the field when it is left with fewer than six digits, so that it does not go on
    // showing half a colour.
    hexEditor.onFocusLost = [this]
    {
        if (hexEditor.getText().length() < 6)
            hexEditor.setText (getHexText (colour), false);
    };
    addAndMakeVisible (hexEditor);

    library.addListener (this);
}

QVColourSelectorComponent::~QVColourSelectorComponent()
{
    library.removeListener (this);

    // The call-out may outlive the row for a moment: it must neither reach the row nor draw with its look.
    stopListeningToPicker();

    if (closeCallOut)
        closeCallOut();

    // Dismissing is asynchronous in JUCE, so the box can still exist here. Its look-and-feel
    // belongs to this row and must be detached before the row's members go.
    if (auto* box = callOut.getComponent())
        box->setLookAndFeel (nullptr);
}

juce::String QVColourSelectorComponent::getHexText (juce::Colour c)
{
    // JUCE writes the alpha digits first, so ffff8000 becomes ff8000. This needs an alpha of at
    // least 16, since leading zeros are not written and the cut would then remove colour digits.
    return c.toString().substring (2);
}

// Passing false for notify shows a colour without calling onColourChanged. The text is also set
// silently, so the field raises no change message of its own.
void QVColourSelectorComponent::setColour (juce::Colour newColour, bool notify)
{
    colour = newColour;
    hexEditor.setText (getHexText (colour), false);
    repaint();

    if (notify && onColourChanged)
        onColourChanged (colour);
}

void QVColourSelectorComponent::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    g.fillAll (juce::Colour (28, 28, 35));

    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, 50.0f), 0.1f));
    g.drawText (title, juce::Rectangle<int> (0, 0, juce::jmax (0, (int)(0.3f * W)), getHeight()),
                juce::Justification::centredLeft, false);

    const auto swatch = swatchButton.getBounds();
    g.setColour (colour);
    // The inset is 9 percent of the height in whole pixels, 4 for a swatch 50 high.
    g.fillRect (swatch.reduced (swatch.getHeight() * 9 / 100));

    const auto narrow = (int)(W / 100.0f);
    g.setColour (juce::Colour (37, 37, 47));
    // The rounded field is drawn here because the editor has a transparent background and lies on
    // top of it.
    g.fillRoundedRectangle (hexEditor.getBounds().reduced (narrow, 0).toFloat(), percentOf (H, 24.0f));
}

void QVColourSelectorComponent::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    swatchButton.setBounds ((int)(0.48 * W), 0, juce::jmax (0, H), H);

    // The picker button is larger than the swatch by a hundredth of the row width on every side.
    // At width 500 the margin is 5, the swatch starts at x = 240 and the button at 205, so it also
    // reaches 5 pixels above the row.
    const auto d = W / 100;
    const auto swatch = swatchButton.getBounds();
    pickerButton.setBounds ((int)(0.42 * W) - d, swatch.getY() - d, juce::jmax (0, swatch.getWidth() + 2 * d),
                            juce::jmax (0, swatch.getHeight() + 2 * d));

    const auto resetWidth = juce::jmin (W, (int)(0.18 * W));
    resetButton.setBounds (W - resetWidth, 0, resetWidth, H);

    hexEditor.setBounds ((int)(0.22 * W), 0, juce::jmax (0, (int)(0.18 * W)), H);
    const auto font = QVFonts::getSemiBoldFont (percentOf ((float)H, 50.0f), 0.1f);
    hexEditor.setFont (font);
    // setFont affects only text inserted later, so the text already in the field needs this call
    // to follow a new height.
    hexEditor.applyFontToAllText (font);
}

void QVColourSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Each selector change is reported at once, so the owner can follow the colour while the
    // picker is still open.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        setColour (selector->getCurrentColour(), true);
}

void QVColourSelectorComponent::colourPickerClosed (bool revert, std::uint8_t closedDestination)
{
    // The message names the destination it concerns, and a row for another one ignores it.
    if (closedDestination != destination)
        return;

    // A movement still on its way from the selector would otherwise undo the revert.
    stopListeningToPicker();

    // Reverting notifies as well, because the owner has already received the colours tried in the
    // picker.
    if (revert)
        setColour (library.getPackEditing().colourPickerOriginalColour, true);

    if (closeCallOut)
        closeCallOut();
}

void QVColourSelectorComponent::stopListeningToPicker()
{
    // The pointer becomes null once the picker is deleted, and then there is nothing left to
    // unregister from.
    if (auto* open = openPicker.getComponent())
        open->selector.removeChangeListener (this);
}

void QVColourSelectorComponent::showColourComponent()
{
    const auto W = getWidth();
    picker = std::make_unique<QVColourPicker> (library, colour);
    // Both sides follow the row's width, since a row is too flat to give a useful height. A row
    // 600 wide gives a picker of 270 by 360.
    picker->setSize ((int)(0.45 * W), (int)(0.60 * W));
    picker->selector.addChangeListener (this);
    // Taken before the picker is moved into the call-out below, which leaves the owning pointer
    // empty.
    openPicker = picker.get();

    // CANCEL goes back to what this row showed, which is what the picker starts at.
    library.getPackEditing().colourPickerDestination = destination;
    library.getPackEditing().colourPickerOriginalColour = colour;

    // Inside the editor: a window of its own on the desktop can open behind a plug-in host's window.
    juce::Component* parent = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (parent == nullptr)
        parent = getTopLevelComponent();

    // The call-out points at this area, so the swatch's bounds are converted to the coordinates of
    // the parent it is placed in.
    const auto area = parent->getLocalArea (&swatchButton, swatchButton.getLocalBounds());
    auto& box = (new PickerCallOut (std::move (picker), area, *parent))->callOut;
    box.setLookAndFeel (&callOutLookAndFeel);
    callOut = &box;
    // The function holds its own safe pointer to this one box, so calling it after the box was
    // dismissed by a click elsewhere does nothing.
    closeCallOut = [safe = juce::Component::SafePointer<juce::CallOutBox> (&box)]
    {
        if (safe != nullptr)
            safe->dismiss();
    };
}
