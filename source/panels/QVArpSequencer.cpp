/*
 * Edits one per-step parameter (volume, octave, pan or density) of the current arpeggiator as a
 * row of sliders. A mouse gesture changes a slider's value, its onValueChange calls writeStep(),
 * and that writes to the engine; refreshStep() brings engine values back without notification, so
 * the two directions do not loop. An undo entry is pushed before an edit begins. The row is either
 * compact, with numbers that are dragged or typed, or open, with bars that are drawn across.
 * heightPercent decides which of the two is painted, and the layout measures taken in resized()
 * feed both painting and hit testing.
 */
#include "panels/QVArpSequencer.h"

#include <cmath>

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "performance/QVArpEngine.h"
#include "performance/QVArpStep.h"
#include "performance/QVArpsManager.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
using Type = QVArpSequencerType;

const juce::Colour pageColour (0xFF373645);
const juce::Colour cellColour (0xFF25252F);
const juce::Colour playingCellColour (0xFF555369);
const juce::Colour playingOverlay (0x66AAB6BD);

// Indexed by the stored density value, so index 4 stands for a count of 6. textToValue() holds the
// reverse mapping and must be changed together with this table.
constexpr int densityCounts[] = { 1, 2, 3, 4, 6, 8 };

// These types have negative values, so their bars grow from the middle instead of from the bottom.
bool isBipolar (Type type) noexcept
{
    return type == Type::octave || type == Type::pan;
}
} // namespace

void QVArpSequencer::StepLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The cell paints its own number, so the label is drawn just while it is being edited;
    // otherwise the text would appear twice.
    if (label.isBeingEdited())
        QVStepperSliderLAF::drawLabel (g, label);
}

QVArpSequencer::SliderBox::SliderBox (QVArpSequencer& r, int i)
    : row (r), index ((std::uint8_t)i), drawing (drawingActions()), typing (typingActions())
{
}

// The open row is drawn on: a press records a step and draws at the point, a drag draws on across the
// steps, a right press draws the default and Shift with it resets the row. A left press waits to know
// it begins no double-click, which sets this step's default as a step of its own.
QVDoubleClickGesture::Actions QVArpSequencer::SliderBox::drawingActions()
{
    using Press = QVDoubleClickGesture::Press;
    QVDoubleClickGesture::Actions a;
    a.kindOf = [] (const juce::MouseEvent& e)
    { return e.mods.isLeftButtonDown() ? Press::held : Press::acts; };
    a.press = [this] (const juce::MouseEvent& e)
    {
        // Pushed at the press, before a step changes. The drag handler pushes nothing, so a stroke
        // across many steps does not fill the history.
        row.pushUndo();

        if (e.mods.isRightButtonDown() && e.mods.isShiftDown())
        {
            row.clickResetLater();
            return;
        }

        row.drawAt (e, *this);
    };
    a.drag = [this] (const juce::MouseEvent& e) { row.drawAt (e, *this); };
    // Forgetting the last step keeps the next stroke from being joined by a line to the end of
    // this one.
    a.release = [this] (const juce::MouseEvent&) { row.lastDragStep = noStep; };
    a.reset = [this] (const juce::MouseEvent& e)
    {
        row.lastDragStep = noStep;

        if (e.mods.isShiftDown())
        {
            row.clickResetLater();
            return;
        }

        const auto value = defaultValue (row.type);
        // Leaving before pushUndo() avoids an undo entry for a step that already has its default.
        if (getValue() == value)
            return;

        row.pushUndo();
        setValue (value, juce::sendNotificationSync);
    };
    return a;
}

// A compact cell is a framework slider, dragged up and down from where it was, whose click opens its text
// field to type a value. Its own text box never opens on a click: that would take the second press of a
// double-click, which sets the default. So a click opens it once it is known to begin no double-click
// (and is no edit: the typed value is), and a click held too long to be one opens nothing, as the
// framework's would.
QVDoubleClickGesture::Actions QVArpSequencer::SliderBox::typingActions()
{
    // Starts from the ordinary slider gestures and replaces the click action alone.
    auto a = QVDoubleClickGesture::ofSlider (*this);
    a.click = [this] (const juce::MouseEvent&, const juce::MouseEvent& release)
    {
        if (release.mouseWasDraggedSinceMouseDown() || release.mods.isPopupMenu())
            return;

        // JUCE's slider keeps its text box as a private child label, so it has to be found among
        // the children. Without a text box the loop finds no label and nothing opens.
        for (auto* child : getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                box->showEditor();
    };
    return a;
}

juce::String QVArpSequencer::SliderBox::getTextFromValue (double value)
{
    return valueToText (row.type, value);
}

double QVArpSequencer::SliderBox::getValueFromText (const juce::String& text)
{
    return textToValue (row.type, text);
}

void QVArpSequencer::SliderBox::mouseDown (const juce::MouseEvent& e)
{
    // The four mouse overrides hand their events to the gesture and do not call the juce::Slider
    // versions, so the gesture's actions decide what reaches the slider.
    gesture().mouseDown (e);
}

void QVArpSequencer::SliderBox::mouseDrag (const juce::MouseEvent& e)
{
    gesture().mouseDrag (e);
}

void QVArpSequencer::SliderBox::mouseUp (const juce::MouseEvent& e)
{
    gesture().mouseUp (e);
}

void QVArpSequencer::SliderBox::mouseDoubleClick (const juce::MouseEvent& e)
{
    gesture().mouseDoubleClick (e);
}

void QVArpSequencer::SliderBox::paint (juce::Graphics& g)
{
    // Corner and font sizes follow the compact height even in an open row, so they do not swell as
    // the row grows.
    const auto m = (float)row.compactHeight;
    const auto corner = 0.15f * m;
    // getBaseRectangle() answers in the row's coordinates. Only x needs shifting into this
    // component's own, because resized() places the steps at y 0.
    auto base = row.getBaseRectangle (*this).translated (-(float)getX(), 0.0f);

    // Any height other than exactly compactPercent is painted as bars, including those passed
    // through during the height animation.
    if (row.heightPercent == compactPercent)
    {
        const auto side = juce::jmin (base.getWidth(), base.getHeight());
        g.setColour (index == row.currentStep ? playingCellColour : cellColour);
        g.fillRoundedRectangle (base.withSizeKeepingCentre (side, side), corner);

        g.setColour (juce::Colours::white);
        g.setFont (QVFonts::getSemiBoldFont (0.32f * m, 0.1f));
        g.drawText (getTextFromValue (getValue()), base, juce::Justification::centred, false);
        return;
    }

    g.setColour (cellColour);
    g.fillRoundedRectangle (base, corner);

    // The value's height as the slider places it: the maximum at the top.
    const auto proportion = (float)valueToProportionOfLength (getValue());
    // With a base 100 px high whose bottom is at 100, a proportion of 0.25 puts the top of the bar
    // at y 75.
    const auto valueY = base.getBottom() - proportion * base.getHeight();

    g.setColour (findColour (juce::Slider::thumbColourId));
    if (isBipolar (row.type))
    {
        const auto centreY = base.getCentreY();
        // A bar for zero would have no height and vanish, so a thin line on the centre marks it.
        // Its thickness is 1% of the open height, for example 1.7 px of 170.
        if (getValue() == 0.0)
        {
            const auto thickness = (float)row.expandedHeight * 0.01f;
            g.fillRect (base.withHeight (thickness).withCentre (base.getCentre()));
        }
        else if (getValue() > 0.0)
            g.fillRoundedRectangle (base.withTop (valueY).withBottom (centreY), corner);
        else
            g.fillRoundedRectangle (base.withTop (centreY).withBottom (valueY), corner);
    }
    else
    {
        g.fillRoundedRectangle (base.withTop (valueY), corner);
    }
}

QVArpSequencer::QVArpSequencer (QVArpSequencerType t, QVArpsManager& a, bool shouldBeSelected)
    : type (t), arps (a)
{
    // Height and target start equal, so a new row appears at its final size without animating.
    heightPercent = shouldBeSelected ? expandedPercent : compactPercent;
    targetHeightPercent = heightPercent;
    setOpaque (true);
    // The row itself lets clicks through to whatever lies behind it, while its sliders and buttons
    // still receive theirs.
    setInterceptsMouseClicks (false, true);

    randomButton.setImages (QVImages::getDrawable ("dice3_off"), nullptr, QVImages::getDrawable ("dice3_on"));
    randomButton.imageInset = 32;
    randomButton.drawSquareCircle = true;
    randomButton.onClick = [this]
    {
        pushUndo();
        randomise();
    };

    resetButton.setImages (QVImages::getDrawable ("reset_mod_off"), nullptr,
                           QVImages::getDrawable ("reset_mod_on"));
    resetButton.imageInset = 30;
    resetButton.drawSquareCircle = true;
    resetButton.onClick = [this]
    {
        pushUndo();
        reset();
    };

    look.labelFontHeight = 32.0f;
    look.justification = juce::Justification::centred;
    look.editorTextColour = juce::Colours::white;
    look.drawEditBox = true;
    look.editBoxColour = cellColour;

    for (int i = 0; i < numSteps; ++i)
    {
        auto& step = *(steps[(size_t)i] = std::make_unique<SliderBox> (*this, i));
        step.setSliderStyle (juce::Slider::LinearBarVertical);
        QVValueSlider::setUp (step, QVArpStep::Values::of (type));
        // Dragging then moves the value from where it was instead of jumping to the pointer.
        // Drawing does its own positioning in drawAt().
        step.setSliderSnapsToMousePosition (false);
        // The slider's own text is made invisible because SliderBox::paint() draws the number.
        step.setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);
        step.setLookAndFeel (&look);
        step.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        // Runs for changes sent with notification, which is why drawing uses sendNotificationSync
        // and refreshStep() does not. The index is captured by value, since the loop variable is
        // gone by then.
        step.onValueChange = [this, i] { writeStep (i, steps[(size_t)i]->getValue()); };
        // Comes at the start of a slider drag, before the value moves. JUCE also wraps a typed
        // value in a drag start and end, so typing is covered too.
        step.onDragStart = [this] { pushUndo(); };
        addAndMakeVisible (step);
    }

    addAndMakeVisible (randomButton);
    addAndMakeVisible (resetButton);
    // Has to follow the loop, because it sets the text box style on steps that must already exist.
    setSelected (shouldBeSelected);
}

QVArpSequencer::~QVArpSequencer()
{
    // The steps share the row's look, and none may still refer to it when it is destroyed.
    for (auto& step : steps)
        step->setLookAndFeel (nullptr);
}

juce::String QVArpSequencer::valueToText (QVArpSequencerType type, double value)
{
    switch (type)
    {
        case Type::volume:
            return juce::String (juce::roundToInt (value * 100.0));
        case Type::octave:
            return juce::String (juce::roundToInt (value));
        case Type::pan:
        {
            if (value == 0.0)
                return "C";
            const auto magnitude = std::abs (value);
            // Whole pan values print without decimals: -12 gives "L12" and 12.5 gives "R12.5".
            const auto number = magnitude == std::floor (magnitude) ? juce::String ((int)magnitude)
                                                                    : juce::String (magnitude);
            return (value > 0.0 ? "R" : "L") + number;
        }
        case Type::density:
            // The index is limited to 0 to 5 so that an odd value cannot read outside the table.
            return juce::String (densityCounts[juce::jlimit (0, 5, juce::roundToInt (value))]);
    }
    return {};
}

// Reverses valueToText(): "75" becomes 0.75 for volume and "L12" becomes -12 for pan. Text that
// holds no number is read by JUCE as 0.
double QVArpSequencer::textToValue (QVArpSequencerType type, const juce::String& text)
{
    const auto trimmed = text.trim();

    switch (type)
    {
        case Type::volume:
            return trimmed.getIntValue() / 100.0;
        case Type::octave:
            return trimmed.getDoubleValue();
        case Type::pan:
            if (trimmed.equalsIgnoreCase ("C"))
                return 0.0;
            // The letter must be removed before parsing, since "R20" does not begin with a number
            // and would read as 0. A bare number keeps its sign, so "-20" also means left.
            if (trimmed.startsWithIgnoreCase ("R"))
                return trimmed.substring (1).getDoubleValue();
            if (trimmed.startsWithIgnoreCase ("L"))
                return -trimmed.substring (1).getDoubleValue();
            return trimmed.getDoubleValue();
        case Type::density:
        {
            const auto count = trimmed.getIntValue();
            // Counts 1 to 4 sit at index count - 1, while 6 and 8 need their own cases because the
            // table skips 5 and 7.
            return count == 6 ? 4.0 : count == 8 ? 5.0 : (double)(count - 1);
        }
    }
    return 0.0;
}

double QVArpSequencer::defaultValue (QVArpSequencerType type) noexcept
{
    return QVArpStep::Values::of (type).getControlReset();
}

void QVArpSequencer::pushUndo()
{
    // Must run before the edit it belongs to, as the callers here do.
    QVUndoHistory::forComponent (this).push();
}

void QVArpSequencer::writeStep (int index, double value)
{
    // The engine is looked up on each call, so the same row edits whichever arpeggiator is current
    // at that moment.
    auto& engine = arps.getCurrentArpEngine();
    switch (type)
    {
        case Type::volume:
            engine.setVolumeForStep (index, (float)value);
            break;
        case Type::octave:
            engine.setOctIndexForStep (index, juce::roundToInt (value));
            break;
        case Type::pan:
            engine.setPanForStep (index, (float)value);
            break;
        case Type::density:
            // Slider values are doubles, while the density and octave setters are given whole
            // numbers, so both are rounded rather than truncated.
            engine.setDensityForStep (index, juce::roundToInt (value));
            break;
    }
}

void QVArpSequencer::randomise()
{
    // Only the engine is changed here. The sliders keep their old values until the row is
    // refreshed from it, and reset() works the same way.
    auto& engine = arps.getCurrentArpEngine();
    switch (type)
    {
        case Type::volume:
            engine.randomVolumeSequence();
            break;
        case Type::octave:
            engine.randomOctSequence();
            break;
        case Type::pan:
            engine.randomPanSequence();
            break;
        case Type::density:
            engine.randomDensitySequence();
            break;
    }
}

void QVArpSequencer::reset()
{
    auto& engine = arps.getCurrentArpEngine();
    switch (type)
    {
        case Type::volume:
            engine.resetVolumeSequence();
            break;
        case Type::octave:
            engine.resetOctSequence();
            break;
        case Type::pan:
            engine.resetPanSequence();
            break;
        case Type::density:
            engine.resetDensitySequence();
            break;
    }
}

void QVArpSequencer::clickResetLater()
{
    // The click is posted to the message loop and so runs after the present mouse event has been
    // handled. The row may be deleted in between, in which case the safe pointer turns null and
    // nothing happens.
    juce::Component::SafePointer<QVDrawableButton> button (&resetButton);
    juce::MessageManager::callAsync (
        [button]
        {
            if (button != nullptr)
                button->triggerClick();
        });
}

void QVArpSequencer::drawAt (const juce::MouseEvent& e, SliderBox& pressed)
{
    // Shift with the right button belongs to the row reset, so the drag events that follow such a
    // press must not draw.
    if (e.mods.isRightButtonDown() && e.mods.isShiftDown())
        return;

    // Before the first layout, or in a row too narrow for a step, there is nothing to hit.
    if (stepWidth <= 0)
        return;

    // A drag keeps reporting to the box that was pressed, so the point is converted to the row's
    // coordinates to find the step now under it.
    const auto x = e.getEventRelativeTo (this).position.x;
    if (x < 0.0f || x > (float)getWidth())
        return;

    // The cast applies to the distance before the integer division: x 95 with the first step at 20
    // and a width of 10 gives 75 / 10 = 7. Points in the side margins can give an index below 0 or
    // past the last step, so later uses check or limit it.
    const auto index = (int)(x - (float)steps[0]->getX()) / stepWidth;

    auto& step = *steps[(size_t)juce::jlimit (0, numSteps - 1, index)];
    double value;
    if (e.mods.isRightButtonDown())
        value = defaultValue (type);
    else
    {
        const auto height = (float)pressed.getHeight();
        const auto y = e.getEventRelativeTo (&pressed).position.y;
        // The top of the step is 1 and the bottom 0, so y 50 in a height of 200 gives 0.75.
        // Limiting keeps a pointer above or below the row at the extreme value.
        const auto proportion = height > 0.0f ? juce::jlimit (0.0f, 1.0f, 1.0f - y / height) : 0.0f;
        value = step.proportionOfLengthToValue (proportion);
    }

    // Shift gives all steps the same value. It returns without touching lastDragStep, so a line
    // drawn after Shift is let go starts from the step remembered before.
    if (e.mods.isShiftDown())
    {
        for (auto& each : steps)
            each->setValue (value, juce::sendNotificationSync);
        return;
    }

    // The first point of a stroke has no predecessor and counts as distance 0, which sets a single
    // step.
    const auto d = lastDragStep == noStep ? 0 : index - (int)lastDragStep;

    if (std::abs (d) <= 1)
    {
        if (index >= 0 && index < numSteps && steps[(size_t)index]->getValue() != value)
            steps[(size_t)index]->setValue (value, juce::sendNotificationSync);
    }
    else
    {
        // The pointer skipped steps: fill them on the line from the last one touched.
        const auto from = (int)lastDragStep;
        const auto start = steps[(size_t)from]->getValue();
        const auto direction = d > 0 ? 1 : -1;
        // From step 3 at 0.2 to step 7 at 1.0, d is 4 and steps 4, 5 and 6 are given 0.4, 0.6 and
        // 0.8. Going left, j - from and d are both negative, so the fraction stays positive.
        for (int j = from + direction; j != index; j += direction)
            if (j >= 0 && j < numSteps)
                steps[(size_t)j]->setValue (start + (double)(j - from) * (value - start) / (double)d,
                                            juce::sendNotificationSync);

        if (index >= 0 && index < numSteps)
            steps[(size_t)index]->setValue (value, juce::sendNotificationSync);
    }

    // Stored limited to a real step, because the next call uses it as an array index.
    lastDragStep = (std::uint8_t)juce::jlimit (0, numSteps - 1, index);
}

void QVArpSequencer::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    // Only the target changes here; heightPercent stays, so painting keeps its present style until
    // the height itself is moved.
    targetHeightPercent = selected ? expandedPercent : compactPercent;

    for (auto& step : steps)
    {
        if (selected)
            step->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        else // opened by the step's own click (typingActions), never by the box itself
            step->setTextBoxStyle (juce::Slider::TextBoxAbove, true, 0, 0);
    }
}

// Sets all steps to one alpha and so wipes out the dimming by length; setSequencerLength() has to
// be called afterwards to restore it.
void QVArpSequencer::setSequencerActive (bool active)
{
    sequencerActive = active;
    const auto alpha = active ? 1.0f : 0.5f;
    for (auto& step : steps)
        step->setAlpha (alpha);
    randomButton.setAlpha (alpha);
    resetButton.setAlpha (alpha);
}

void QVArpSequencer::setSequencerLength (int count)
{
    // An inactive row stays evenly dimmed. The count is not remembered, so it must be passed again
    // once the row is active.
    if (!sequencerActive)
        return;

    // A count of 8 leaves steps 0 to 7 at full strength and fades those from 8 on.
    for (int i = 0; i < numSteps; ++i)
        steps[(size_t)i]->setAlpha (i < count ? 1.0f : 0.35f);
}

void QVArpSequencer::setCurrentStep (int step)
{
    if (step == currentStep)
        return;

    // Both the step being left and the one being entered need repainting. A value outside the row
    // means no playing step and is skipped. Repaints are queued, so assigning currentStep
    // afterwards is soon enough.
    for (const auto changed : { currentStep, step })
        if (changed >= 0 && changed < numSteps)
        {
            steps[(size_t)changed]->repaint();
            repaint (steps[(size_t)changed]->getBounds());
        }

    currentStep = step;
}

void QVArpSequencer::refreshStep (int step)
{
    if (step < 0 || step >= numSteps)
        return;

    const auto values = arps.getCurrentArpEngine().getStep (step);
    double value = 0.0;
    switch (type)
    {
        case Type::volume:
            value = values.volume;
            break;
        case Type::octave:
            value = values.octaveIndex;
            break;
        case Type::pan:
            value = values.pan;
            break;
        case Type::density:
            value = values.density;
            break;
    }
    // Without notification, onValueChange does not run and the value just read is not written back
    // to the engine.
    steps[(size_t)step]->setValue (value, juce::dontSendNotification);
}

void QVArpSequencer::refreshAllSteps()
{
    for (int i = 0; i < numSteps; ++i)
        refreshStep (i);
}

void QVArpSequencer::updateColours()
{
    // The colour depends on the current arpeggiator, so this must run again when another one is
    // chosen. SliderBox::paint() fills its bars with the thumb colour set here.
    const auto colour = QVManager::getColourFor (this, (int)arps.getCurrentArpEnginePanel());
    for (auto& step : steps)
    {
        step->setColour (juce::Slider::thumbColourId, colour);
        step->repaint();
    }
}

// Shared by the cells and the playing overlay so that the two line up. The sides are trimmed by 4%
// of the compact height to leave gaps, and bars that rise from the bottom lose one pixel there
// unless the row is compact.
juce::Rectangle<float> QVArpSequencer::getBaseRectangle (const SliderBox& step) const noexcept
{
    const auto narrow = 0.04f * (float)compactHeight;
    auto base = step.getBounds().toFloat().reduced (narrow, 0.0f);
    if (heightPercent != compactPercent && (type == Type::volume || type == Type::density))
        base.removeFromBottom (1.0f);
    return base;
}

void QVArpSequencer::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void QVArpSequencer::paintOverChildren (juce::Graphics& g)
{
    // In a compact row the playing cell shows itself by its own fill, so the overlay is for taller
    // rows. It is painted after the children because it has to lie over the bars.
    if (heightPercent == compactPercent || currentStep < 0 || currentStep >= numSteps)
        return;

    g.setColour (playingOverlay);
    g.fillRoundedRectangle (getBaseRectangle (*steps[(size_t)currentStep]), 0.15f * (float)compactHeight);
}

void QVArpSequencer::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Both heights come from the parent, not from the row's own changing height: a 600 px page
    // gives 30 compact and 102 open. Without a parent the row's own height stands in.
    const auto page = getParentComponent() != nullptr ? getParentComponent()->getHeight() : h;
    compactHeight = (int)((float)page * 5.0f / 100.0f);
    expandedHeight = (int)((float)page * 17.0f / 100.0f);

    // The two buttons take at most the compact height, so they stay at the top and do not stretch
    // when the row opens.
    const auto b = juce::jmin (h, compactHeight);
    const auto margin = (int)((float)w * 0.04f);
    const auto length = juce::jmax (0, w - 2 * margin);
    // One thirty-second of the length, truncated: a row 1000 px wide has a margin of 40, a length
    // of 920 and steps of 28. With a gap of 12, the random button then starts at x 0.
    stepWidth = (int)((float)length * 0.03125f);
    const auto gap = (int)((float)w * 1.2f / 100.0f);

    randomButton.setBounds (margin - gap - stepWidth, 0, stepWidth, b);

    auto left = length;
    for (int i = 0; i < numSteps; ++i)
    {
        // A step never takes more than the space left, and in a row too narrow it gets width 0
        // rather than a negative one.
        const auto width = juce::jmin (stepWidth, juce::jmax (0, left));
        steps[(size_t)i]->setBounds (margin + i * stepWidth, 0, width, h);
        left -= width;
    }

    // Placed from the last step's real edge, since truncating the step width leaves unused pixels
    // before the right margin.
    resetButton.setBounds (steps[numSteps - 1]->getRight() + gap, 0, stepWidth, b);
}
