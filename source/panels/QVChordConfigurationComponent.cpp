/*
 * Edits the chord engine of one layer at a time. bind attaches the column to an engine and unbind
 * detaches it; the control callbacks go through the engine pointer and write nothing while it is
 * null. An edit writes to the engine, and chordEngineChanged copies the engine's state back into
 * the controls. A bound engine must outlive the binding, because unbind still removes the listener
 * from it.
 */
#include "panels/QVChordConfigurationComponent.h"

#include <cmath>

#include "controls/QVValueSlider.h"
#include "core/QVLayer.h"
#include "core/QVUndoHistory.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
const juce::Colour pageColour (0xFF373645);
const juce::StringArray octaveLabels{ "-24", "-12", "0", "12", "24" };
const char* const strumImages[] = { "strum_up", "strum_down", "strum_random" };

// The title is stored in the look, so each box needs a look of its own; sharing one would show the
// last title on all three. The box does not own the look and must release it before the look goes.
void setUpBox (juce::ComboBox& box, QVComboBoxLAF& look, const juce::String& title, float titleX)
{
    look.title = title;
    look.titleX = titleX;
    look.fontHeight = 30.0f;
    look.textX = 18.0f;
    look.itemFontHeight = 30.0f;
    look.showPointer = false;
    box.setLookAndFeel (&look);
}

// The selected item's index, or -1 without one.
int selectedIndex (const juce::ComboBox& box)
{
    // JUCE gives id 0 to an empty selection, so items are added with index + 1: the third item has
    // id 3 and index 2.
    return box.getSelectedId() - 1;
}
} // namespace

QVChordConfigurationComponent::QVChordConfigurationComponent (int layerIndex)
    : octave (layerIndex, 2, octaveLabels), invert (layerIndex, 2, octaveLabels)
{
    setUpBox (keyBox, keyLook, "KEY", 20.0f);
    setUpBox (scaleBox, scaleLook, "SCALE", 13.0f);
    setUpBox (chordTypeBox, chordTypeLook, "CHORD TYPE", 7.6f);
    for (auto* look : { &scaleLook, &chordTypeLook })
    {
        look->measureItemWidth = true;
        look->popupColumns = 3;
    }

    keyBox.addItemList ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 1);
    for (int i = 0; i < QVChordEngine::getNumScales(); ++i)
        scaleBox.addItem (QVChordEngine::getScaleName (i), i + 1);
    for (int i = 0; i < QVChordEngine::getNumChordTypes(); ++i)
        chordTypeBox.addItem (QVChordEngine::getChordTypeName (i), i + 1);

    using Values = QVChordEngine::Values;
    for (auto [slider, value] :
         { std::pair (&velocity, &Values::velocityOffset), std::pair (&strum, &Values::strumOffset),
           std::pair (&bend, &Values::bendAmount) })
    {
        slider->setLookAndFeel (&barLook);
        QVValueSlider::setUp (*slider, *value);
        slider->setColour (juce::Slider::backgroundColourId, pageColour);
    }

    for (int mode = 0; mode < numStrumModes; ++mode)
    {
        auto& button = *(strumButtons[(size_t)mode] =
                             std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack));
        const juce::String name (strumImages[mode]);
        button.drawBody = false;
        button.imageInset = 24;
        // No radio group is set for these buttons. A click flips just the clicked one, and
        // chordEngineChanged sets all of them from the engine's mode.
        button.setClickingTogglesState (true);
        button.setImages (QVImages::getDrawable (name + "_off"), nullptr, nullptr, nullptr,
                          QVImages::getDrawable (name + "_on"));
    }

    for (auto* button : { &bendOn, &bendOff })
    {
        button->drawBody = false;
        button->fontHeight = 45.0f;
    }
    bendOn.setButtonText ("ON");
    bendOff.setButtonText ("OFF");

    // Installed once for the column's whole life; each acts on whatever engine is bound when it runs.
    // Switching the generator on or off is not an edit to undo.
    onOff.onClick = [this]
    {
        if (engine != nullptr)
            engine->setEnabled (onOff.getToggleState());
    };

    // The setter is passed as a member pointer, so the three boxes share one path for the checks
    // and the undo step.
    keyBox.onChange = [this] { editFromBox (keyBox, &QVChordEngine::setKey); };
    scaleBox.onChange = [this] { editFromBox (scaleBox, &QVChordEngine::setScale); };
    chordTypeBox.onChange = [this] { editFromBox (chordTypeBox, &QVChordEngine::setChordType); };

    octave.onChange = [this] (int index)
    {
        if (engine == nullptr)
            return;
        // The undo step is taken while the engine still holds the old octave; the other undoable
        // edits keep the same order.
        pushUndo();
        engine->setOctaveOffset (index);
    };
    invert.onChange = [this] (int index)
    {
        if (engine == nullptr)
            return;
        pushUndo();
        engine->setInversion (index);
    };

    // Sliders split the work: the start of a drag pushes the undo step and each value change just
    // writes, so one drag is undone as a whole.
    for (auto* slider : { &velocity, &strum, &bend })
        slider->onDragStart = [this]
        {
            if (engine != nullptr)
                pushUndo();
        };

    velocity.onValueChange = [this] { editFromSlider (velocity, &QVChordEngine::setVelocityOffset); };
    strum.onValueChange = [this] { editFromSlider (strum, &QVChordEngine::setStrumOffset); };
    bend.onValueChange = [this] { editFromSlider (bend, &QVChordEngine::setBendAmount); };

    for (int mode = 0; mode < numStrumModes; ++mode)
    {
        strumButtons[(size_t)mode]->onClick = [this, mode]
        {
            auto& button = *strumButtons[(size_t)mode];

            // A direction is switched off only by choosing another one.
            if (!button.getToggleState())
            {
                // The toggle has already flipped when onClick runs, so off here means the lit
                // button was clicked. Restoring it with a notification would run this handler
                // again.
                button.setToggleState (true, juce::dontSendNotification);
                return;
            }

            if (engine == nullptr)
                return;

            pushUndo();
            engine->setStrumOffsetMode (mode);
        };
    }

    bendOn.onClick = [this]
    {
        if (engine == nullptr)
            return;
        pushUndo();
        engine->setBendEnabled (true);
    };
    bendOff.onClick = [this]
    {
        if (engine == nullptr)
            return;
        pushUndo();
        engine->setBendEnabled (false);
    };

    // Later children lie in front. emptyStrips[0] covers part of the overhang of velocity but
    // stays behind strum, while the other two cover part of strum and bend and stay behind the
    // buttons. In another order a strip could end up over its buttons.
    addAndMakeVisible (onOff);
    addAndMakeVisible (keyBox);
    addAndMakeVisible (scaleBox);
    addAndMakeVisible (chordTypeBox);
    addAndMakeVisible (octave);
    addAndMakeVisible (invert);
    addAndMakeVisible (velocity);
    addAndMakeVisible (emptyStrips[0]);
    addAndMakeVisible (strum);
    addAndMakeVisible (emptyStrips[1]);
    for (auto& button : strumButtons)
        addAndMakeVisible (*button);
    addAndMakeVisible (bend);
    addAndMakeVisible (emptyStrips[2]);
    addAndMakeVisible (bendOn);
    addAndMakeVisible (bendOff);
}

QVChordConfigurationComponent::~QVChordConfigurationComponent()
{
    unbind();

    for (auto* box : { &keyBox, &scaleBox, &chordTypeBox })
        box->setLookAndFeel (nullptr);
    for (auto* slider : { &velocity, &strum, &bend })
        slider->setLookAndFeel (nullptr);
}

void QVChordConfigurationComponent::pushUndo()
{
    QVUndoHistory::forComponent (this).push();
}

void QVChordConfigurationComponent::editFromBox (const juce::ComboBox& box, void (QVChordEngine::*set) (int))
{
    // An emptied selection gives -1 and is no edit; testing this before pushUndo keeps it from
    // leaving an undo step behind.
    const auto index = selectedIndex (box);
    if (engine == nullptr || index < 0)
        return;

    pushUndo();
    (engine->*set) (index);
}

void QVChordConfigurationComponent::editFromSlider (const juce::Slider& slider,
                                                    void (QVChordEngine::*set) (int))
{
    // The engine takes whole numbers, so 12.6 is passed as 13. An undo step pushed here would be
    // repeated for each value passed during a drag.
    if (engine != nullptr)
        (engine->*set) (juce::roundToInt (slider.getValue()));
}

void QVChordConfigurationComponent::bind (QVLayer& newLayer)
{
    // Leaving the old engine's listener list first keeps its later changes from refreshing a
    // column that shows another engine.
    if (engine != nullptr && engine != &newLayer.getChordEngine())
        unbind();

    layer = &newLayer;
    engine = &newLayer.getChordEngine();
    engine->listeners.add (this);
    chordEngineChanged();
}

void QVChordConfigurationComponent::unbind()
{
    if (engine != nullptr)
        engine->listeners.remove (this);

    engine = nullptr;
    layer = nullptr;
}

void QVChordConfigurationComponent::setColour (juce::Colour colour)
{
    if (onOff.getHighlightColour() != colour)
    {
        onOff.setHighlightColour (colour);
        onOff.repaint();
    }

    octave.setColour (colour);
    invert.setColour (colour);

    for (auto* slider : { &velocity, &strum, &bend })
    {
        slider->setColour (juce::Slider::thumbColourId, colour);
        slider->repaint();
    }
}

void QVChordConfigurationComponent::chordEngineChanged()
{
    if (engine == nullptr)
        return;

    // The button, box and slider values are set silently: a notification from a box would run its
    // edit callback, which pushes an undo step and writes back to the engine.
    onOff.setToggleState (engine->isEnabled(), juce::dontSendNotification);
    onOff.startTimerHz (QVSelectorTwo::animationHz);

    keyBox.setSelectedId (engine->getKey() + 1, juce::dontSendNotification);
    scaleBox.setSelectedId (engine->getScale() + 1, juce::dontSendNotification);
    chordTypeBox.setSelectedId (engine->getChordType() + 1, juce::dontSendNotification);

    octave.setSelected (engine->getOctaveOffset());
    invert.setSelected (engine->getInversion());

    velocity.setValue (engine->getVelocityOffset(), juce::dontSendNotification);
    strum.setValue (engine->getStrumOffset(), juce::dontSendNotification);

    for (int mode = 0; mode < numStrumModes; ++mode)
        strumButtons[(size_t)mode]->setToggleState (engine->getStrumOffsetMode() == mode,
                                                    juce::dontSendNotification);

    bend.setValue (engine->getBendAmount(), juce::dontSendNotification);

    const auto bendEnabled = engine->isBendEnabled();
    bendOn.setToggleState (bendEnabled, juce::dontSendNotification);
    bendOff.setToggleState (!bendEnabled, juce::dontSendNotification);
    // The amount still shows while bend is off; the slider just stops taking input and dims.
    bend.setEnabled (bendEnabled);
    bend.setAlpha (bendEnabled ? 1.0f : 0.5f);
}

void QVChordConfigurationComponent::paint (juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont (0.02f * h, 0.1f));

    for (auto* selector : { &octave, &invert })
    {
        const auto sh = (float)selector->getHeight();
        // The caption box is the selector's own box moved right and up: for a 50 px high selector
        // 20 px right and 45 px up, which centres the text 20 px above its top edge.
        const auto box = selector->getBounds().translated ((int)(0.4f * sh), -(int)(0.9f * sh));
        g.drawFittedText (selector == &octave ? "OCTAVE" : "INVERT", box, juce::Justification::centredLeft, 1,
                          1.0f);
    }
}

void QVChordConfigurationComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto W = getWidth();

    // Each row is taken from what is left below the previous one.
    auto y = 0;
    // Skips gap, then takes height, both cut to what is left, and returns the row's top and
    // height. For a height of 1000 the first two calls give (60, 55) and (165, 60); once the space
    // is used up, rows get height 0 at the bottom edge.
    const auto take = [&y, this] (float gap, float height)
    {
        y += juce::jmin ((int)gap, juce::jmax (0, getHeight() - y));
        const auto taken = juce::jmin ((int)height, juce::jmax (0, getHeight() - y));
        const auto top = y;
        y += taken;
        return std::pair<int, int> (top, taken);
    };
    const auto inset = [W, w] (float k, int top, int height)
    {
        const auto x = (int)(k * w);
        return juce::Rectangle<int> (x, top, juce::jmax (0, W - 2 * x), height);
    };

    auto [top, height] = take (0.06f * h, 0.055f * h);
    onOff.setBounds (inset (0.15f, top, height));

    std::tie (top, height) = take (0.05f * h, 0.06f * h);
    auto row = inset (0.1f, top, height);
    // At a width of 300 the row is 240 wide: 90 for the key, 9 of gap and the remaining 141 for
    // the scale.
    keyBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), (int)(0.3f * w))));
    row.removeFromLeft (juce::jmin (row.getWidth(), (int)(0.03f * w)));
    scaleBox.setBounds (row);

    std::tie (top, height) = take (h / 100.0f, 0.06f * h);
    chordTypeBox.setBounds (inset (0.1f, top, height));

    std::tie (top, height) = take (0.09f * h, 0.06f * h);
    octave.setBounds (inset (0.1f, top, height));

    std::tie (top, height) = take (0.06f * h, 0.06f * h);
    invert.setBounds (inset (0.1f, top, height));

    std::tie (top, height) = take (0.04f * h, 0.09f * h);
    // velocity is given 0.11 of the height although its row counts 0.09, so it reaches 0.02 into
    // the strum row below; the limit keeps it inside the column.
    velocity.setBounds (inset (0.1f, top, juce::jmin ((int)(0.11f * h), getHeight() - top)));

    std::tie (top, height) = take (0.0f, 0.11f * h);
    const auto strumArea = inset (0.1f, top, height);
    strum.setBounds (strumArea);
    emptyStrips[0].setBounds (strumArea.withHeight (juce::jmin (height, (int)(h / 100.0f))));

    const auto side = (int)(0.05f * h);
    const auto gap = (int)(h / 100.0f);
    // The buttons start 0.04 of the height above the bottom of strum and are 0.05 high, so they
    // hang 0.01 into the gap before the bend row.
    const auto buttonsTop = strumArea.getBottom() - (int)(0.04f * h);
    auto right = strumArea.getRight();
    for (int mode = numStrumModes; --mode >= 0;)
    {
        strumButtons[(size_t)mode]->setBounds (right - side, buttonsTop, side, side);
        right -= side + gap;
    }
    emptyStrips[1].setBounds (strumArea.withY (buttonsTop).withHeight (side));

    std::tie (top, height) = take (0.02f * h, 0.11f * h);
    const auto bendArea = inset (0.1f, top, height);
    bend.setBounds (bendArea);

    // The ON and OFF buttons likewise start 0.03 of the height above the bottom of bend and end
    // 0.01 below it.
    const auto buttonsY = bendArea.getBottom() + (int)(h / 100.0f) - (int)(0.04f * h);
    const auto buttonHeight = (int)(0.04f * h);
    const auto left = (int)(0.1f * w) - (int)(0.02f * w);
    const auto buttonWidth = (int)(0.1f * w);
    // As wide as bend but shifted left by 0.02 of the width, to start where the ON button starts.
    emptyStrips[2].setBounds (left, buttonsY, juce::jmax (0, W - 2 * (int)(0.1f * w)), buttonHeight);
    bendOn.setBounds (left, buttonsY, buttonWidth, buttonHeight);
    bendOff.setBounds (left + buttonWidth + (int)(0.05f * w), buttonsY, buttonWidth, buttonHeight);
}
