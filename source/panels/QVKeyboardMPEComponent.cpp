/*
 * Joins two wheels and two interchangeable keyboards to one MIDI manager and draws the bars of the
 * mapped key ranges. A wheel move goes out through the slider's value callback, while values
 * coming from the manager are shown silently. The release handler and the timer share glideValue
 * for the way back to the centre. Bars are computed afresh on every paint from the bound state's
 * layers, so the callbacks for sounds and map lines need no more than a repaint.
 */
#include "panels/QVKeyboardMPEComponent.h"

#include "controls/QVValueSlider.h"
#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "core/QVState.h"
#include "library/QVColourDestinations.h"

namespace
{
// A wheel starts at its value's default, its rest.
void setUpWheel (juce::Slider& wheel, const QVValueDescription& value)
{
    QVValueSlider::setUp (wheel, value);
    // Set before the callbacks are attached and without notification, so building the component
    // sends no MIDI.
    wheel.setValue (value.defaultValue, juce::dontSendNotification);
    wheel.setTextBoxIsEditable (false);
    wheel.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

// The last key whose rectangle starts inside the keyboard.
int highestVisibleKey (const juce::KeyboardComponentBase& keyboard)
{
    // Searches down from the end of the range, so a key cut off at the right edge still counts. If
    // no key qualifies, the lowest visible one is the answer.
    for (auto note = keyboard.getRangeEnd(); note > keyboard.getLowestVisibleKey(); --note)
        if (keyboard.getRectangleForKey (note).getX() < (float)keyboard.getWidth())
            return note;

    return keyboard.getLowestVisibleKey();
}
} // namespace

QVKeyboardMPEComponent::QVKeyboardMPEComponent (QVManager& m)
    : manager (m), midiManager (m.getMidiManager()),
      keyboard (*midiManager.keyboardState, &m.getProcessor().getCallbackLock()),
      mpeKeyboard (*midiManager.mpeKeyboardState, m)
{
    pitchLook.bipolar = true;
    pitchLook.trackXPercent = 58.3f;

    setUpWheel (pitchWheel, QVMidiManager::Values::pitchWheel);
    pitchWheel.setLookAndFeel (&pitchLook);
    // Grabbing the wheel ends a glide that is still running, which would otherwise keep pulling it
    // away from the hand.
    pitchWheel.onDragStart = [this] { stopTimer(); };
    pitchWheel.onValueChange = [this] { midiManager.sendPitchWheel ((int)pitchWheel.getValue()); };
    pitchWheel.onDragEnd = [this]
    {
        const auto last = midiManager.getPitchWheel();

        if (last != pitchCentre)
        {
            glideValue = last;
            startTimerHz (glideHz);
        }
    };

    setUpWheel (modWheel, QVMidiManager::Values::modWheel);
    modWheel.setComponentID ("MODULATION WHEEL");
    modWheel.setLookAndFeel (&modLook);
    modWheel.onValueChange = [this] { midiManager.sendModWheel ((int)modWheel.getValue()); };

    keyboard.setAvailableRange (0, 119);
    mpeKeyboard.setAvailableRange (0, 120);
    mpeKeyboard.setWantsKeyboardFocus (false);

    // The standalone editor plays the computer keyboard itself.
    if (QVProgramMode::isStandalone())
        keyboard.clearKeyMappings();

    addAndMakeVisible (pitchWheel);
    addAndMakeVisible (modWheel);
    // Both keyboards start hidden; mpeModeChanged at the end of the constructor shows the one that
    // the settings ask for.
    addChildComponent (keyboard);
    addChildComponent (mpeKeyboard);

    midiManager.addListener (this);
    manager.getEditorState().addListener (this);
    manager.addListener (this);
    mpeModeChanged();
}

QVKeyboardMPEComponent::~QVKeyboardMPEComponent()
{
    stopTimer();
    midiManager.removeListener (this);
    manager.getEditorState().removeListener (this);
    manager.removeListener (this);
    unbind();
    pitchWheel.setLookAndFeel (nullptr);
    modWheel.setLookAndFeel (nullptr);
}

// The state must stay alive until unbind or the next bind, because the layer listeners are removed
// through the stored pointer.
void QVKeyboardMPEComponent::bind (QVState& newState)
{
    if (state != nullptr && state != &newState)
        unbind();

    state = &newState;

    for (int i = 0; i < QVState::numLayers; ++i)
        newState.getLayer (i).addListener (this);

    repaint();
}

void QVKeyboardMPEComponent::unbind()
{
    if (state == nullptr)
        return;

    for (int i = 0; i < QVState::numLayers; ++i)
        state->getLayer (i).removeListener (this);

    state = nullptr;
}

void QVKeyboardMPEComponent::updateColours()
{
    const auto colour = QVManager::getColourFor (this, QVColourButton);
    pitchLook.trackColour = colour;
    modLook.trackColour = colour;
    pitchWheel.repaint();
    modWheel.repaint();
}

void QVKeyboardMPEComponent::mpeModeChanged()
{
    const auto mpe = QVSettings::getInstance().isMpeEnabled();
    keyboard.setVisible (!mpe);
    mpeKeyboard.setVisible (mpe);
    repaint();
}

void QVKeyboardMPEComponent::pitchWheelValueChanged (int value)
{
    // Silent, or a value reported by the manager would be sent again through onValueChange.
    pitchWheel.setValue (value, juce::dontSendNotification);
}

void QVKeyboardMPEComponent::modWheelValueChanged (int value)
{
    modWheel.setValue (value, juce::dontSendNotification);
}

void QVKeyboardMPEComponent::layerSoundsChanged()
{
    repaint();
}

void QVKeyboardMPEComponent::mapLinesChanged (bool)
{
    repaint();
}

// The direction comes from the manager's wheel value, the amount from glideValue. Released 1200
// above the centre, the glide passes 700 and 200 above it and is then clamped onto it: three
// ticks, 25 ms at 120 Hz. The clamp is what lets the equality test below succeed, as steps of 500
// would mostly jump over the centre.
void QVKeyboardMPEComponent::timerCallback()
{
    if (midiManager.getPitchWheel() <= pitchCentre)
    {
        glideValue += glideStep;
        if (glideValue >= pitchCentre)
            glideValue = pitchCentre;
    }
    else
    {
        glideValue -= glideStep;
        if (glideValue <= pitchCentre)
            glideValue = pitchCentre;
    }

    if (glideValue == pitchCentre)
        stopTimer();

    // The wheel shows the value that is sounding; only the manager sends it.
    pitchWheel.setValue (glideValue, juce::dontSendNotification);
    midiManager.sendPitchWheel (glideValue);
}

juce::KeyboardComponentBase& QVKeyboardMPEComponent::shownKeyboard() noexcept
{
    return QVSettings::getInstance().isMpeEnabled() ? (juce::KeyboardComponentBase&)mpeKeyboard : keyboard;
}

const juce::KeyboardComponentBase& QVKeyboardMPEComponent::shownKeyboard() const noexcept
{
    return QVSettings::getInstance().isMpeEnabled() ? (const juce::KeyboardComponentBase&)mpeKeyboard
                                                    : keyboard;
}

juce::Array<QVKeyboardMPEComponent::MapLine> QVKeyboardMPEComponent::getMapLines() const
{
    juce::Array<MapLine> lines;

    if (state == nullptr || !manager.getEditorState().getMapLines())
        return lines;

    const auto h = getHeight();
    // Four rows share the top part of the component. At a height of 600 a row is (600 - 391) / 4 =
    // 52 high and the first starts at 36, so its bar, the lower 40 percent of the row, spans 67.2
    // to 88.
    const auto row = juce::jmax (0, h - (int)(0.653f * (float)h)) / 4;
    auto rowTop = (int)(0.0616f * (float)h);
    const auto& keys = shownKeyboard();
    const auto origin = keys.getPosition().toFloat();

    for (int i = 0; i < QVState::numLayers; ++i)
    {
        // Key ranges end after their last key.
        const auto [high, low] = state->getLayer (i).getSoundsKeyRange();
        const auto first = juce::jmax (low, keys.getLowestVisibleKey());
        // Both limits are exclusive ends, hence the + 1. A range with low 36 and high 61 covers
        // keys 36 to 60, so its bar ends at the right edge of key 60.
        const auto end = juce::jmin (high, highestVisibleKey (keys) + 1);

        // A layer with no visible keys takes no row: rowTop moves on only after a bar was added,
        // so the later bars close up.
        if (end <= first)
            continue;

        auto left = keys.getRectangleForKey (first);
        auto right = keys.getRectangleForKey (end - 1);
        if (left.isEmpty())
            left = right;
        if (right.isEmpty())
            right = left;

        // Key rectangles are relative to the keyboard, which starts to the right of the wheels, so
        // its position is added.
        const auto x = origin.x + left.getX();
        lines.add (
            { i,
              { x, (float)rowTop + 0.6f * (float)row, origin.x + right.getRight() - x, 0.4f * (float)row } });
        rowTop += row;
    }

    return lines;
}

void QVKeyboardMPEComponent::paint (juce::Graphics& g)
{
    for (const auto& line : getMapLines())
    {
        const auto colour = QVManager::getColourFor (this, line.layer);
        juce::ColourGradient gradient (colour.withAlpha (0.0f), line.bar.getX(), 0.0f,
                                       colour.withAlpha (0.0f), line.bar.getRight(), 0.0f, false);
        gradient.addColour (0.5, colour.withAlpha (1.0f));
        g.setGradientFill (gradient);
        g.fillRect (line.bar);
    }
}

void QVKeyboardMPEComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    auto area = getLocalBounds();
    const auto top = (int)(0.17f * h) - (int)(0.058f * h);
    // The wheels sit above the middle: at a height of 600 they start at 68 and are 396 high, which
    // leaves 136 below them. The jmax keeps the height from going negative.
    const auto wheelHeight = juce::jmax (0, getHeight() - 2 * (int)(0.17f * h));

    for (auto* wheel : { &pitchWheel, &modWheel })
    {
        const auto column = area.removeFromLeft (juce::jmin (area.getWidth(), (int)(0.025f * w)));
        wheel->setBounds (column.getX(), top, column.getWidth(), wheelHeight);
    }

    for (auto* keys : { (juce::KeyboardComponentBase*)&keyboard, (juce::KeyboardComponentBase*)&mpeKeyboard })
    {
        keys->setBounds (area);
        keys->setKeyWidth (0.01353f * (float)area.getWidth());
    }
}
