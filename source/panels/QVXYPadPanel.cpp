/*
 * Lays out the vector page and ties its controls to one bound engine. User actions go from the
 * controls' handlers to the engine, most after an undo push; the engine's callbacks set the
 * controls silently, so a value never echoes back as a new edit. What is usable depends on three
 * things together: the vector being active, its movement being on and how many layers blend. The
 * pad is bound and unbound along with the page, and both must let go before the engine is deleted.
 */
#include "panels/QVXYPadPanel.h"

#include "controls/QVValueSlider.h"
#include "core/QVProgramMode.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "resources/QVFonts.h"
#include "panels/QVCaptionedChoice.h"

namespace
{
const juce::Colour pageColour (0xFF373645);

struct Shape
{
    const char* caption;
    const char* image;
};

// A shape's place in this table is its QVMovementShapes value: clicks cast the index to that type
// and movementShapeChanged compares against it. Reordering the rows would select the wrong
// movement.
const Shape shapes[] = { { "CIRCLE", "xy_circle" },     { "SQUARE", "xy_square" },
                         { "TRIANGLE", "xy_tri" },      { "TRIANGLE", "xy_tri_invert" },
                         { "INFINITE", "xy_infinite" }, { "EIGHT", "xy_eigth" },
                         { "RANDOM", "xy_random" },     { "RANDOM", "xy_random_move" } };

// Shapes that need a third corner.
bool needsThreeLayers (int shape)
{
    // Indices 2 to 5 are the two TRIANGLEs, INFINITE and EIGHT, so this range must follow any
    // change to the table.
    return shape >= 2 && shape <= 5;
}

// Fractions of the page turned into whole pixels by cutting, not rounding: on a page 1000 by 500,
// the vector switch's 0.437104 and 0.0623369 become x 437 and y 31.
juce::Rectangle<int> relative (float x, float y, float w, float h, float W, float H)
{
    return { (int)(x * W), (int)(y * H), (int)(w * W), (int)(h * H) };
}
} // namespace

void QVXYPadPanel::LayerToggleLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                                     bool)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    const auto a = button.isEnabled() ? 1.0f : 0.66f;

    const auto d = 0.35f * h;
    // The circle is centred in a box of this width at the left, and the number takes the rest. At
    // 34 by 35 the circle is 12.25 wide and the text box starts at 12.25 - 3.5 = 8.75, overlapping
    // it a little to bring the number closer.
    const auto s = juce::jmin (w, d);
    g.setColour (juce::Colour (0xFF25252F).withAlpha (a));
    g.fillEllipse ((s - d) / 2.0f, (h - d) / 2.0f, d, d);

    if (button.getToggleState())
    {
        const auto dot = 0.6f * d;
        g.setColour (juce::Colours::white.withAlpha (a));
        g.fillEllipse ((s - dot) / 2.0f, (h - dot) / 2.0f, dot, dot);
    }

    g.setColour (juce::Colours::white.withAlpha (a));
    g.setFont (QVFonts::getSemiBoldFont (0.30f * h, 0.1f));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<float> (s - 0.10f * h, 0.0f, w - s, h).toNearestInt(),
                      juce::Justification::centred, 1, 1.0f);
}

QVXYPadPanel::QVXYPadPanel (QVManager& m) : manager (m), pad (m)
{
    setOpaque (true);

    // With a text the switch shows that title and its present state only; the two switches below
    // have none and show both ON and OFF. The offTextXPercent here therefore places the title.
    vectorSwitch.setButtonText ("VECTOR");
    vectorSwitch.pillWidthPercent = 22.58f;
    vectorSwitch.offTextXPercent = 0.0f;
    vectorSwitch.onTextXPercent = 34.5701f;
    vectorSwitch.fontHeightPercent = 39.2f;

    for (auto* s : { &movementSwitch, &syncSwitch })
    {
        s->fontHeightPercent = 37.5703f;
        s->onTextXPercent = 43.5515f;
        s->offTextXPercent = 4.20561f;
    }

    // Ids start at 1 because a JUCE combo box uses 0 for nothing selected. Id minus 1 is the
    // QVLoopLength value, so the items must stay in that type's order.
    rateBox.addItemList ({ "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" }, 1);
    rateBox.setJustificationType (juce::Justification::centred);
    rateBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    rateBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rateBoxLook.title = "RATE";
    rateBoxLook.titleColour = juce::Colour (0xFF9395AA);
    rateBoxLook.boxColour = juce::Colour (0xFF25252F);
    rateBoxLook.boxInset = 0.0f;
    rateBoxLook.cornerSize = 16.15f;
    rateBoxLook.titleX = 12.3365f;
    rateBoxLook.titleY = 0.467371f;
    rateBoxLook.fontHeight = 29.5f;
    rateBoxLook.textY = -1.61785f;
    rateBoxLook.pointerX = 80.8408f;
    rateBoxLook.pointerY = -1.49528f;
    rateBox.setLookAndFeel (&rateBoxLook);

    rateSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    QVValueSlider::setUp (rateSlider, QVXYPadEngine::Values::movementFrequency);
    rateSlider.setNumDecimalPlacesToDisplay (1);
    // The full range takes a drag of 800 pixels, and a press does not make the value jump to the
    // pointer; it changes only relative to where the drag began.
    rateSlider.setMouseDragSensitivity (800);
    rateSlider.setSliderSnapsToMousePosition (false);
    rateSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    rateLook.drawBackground = true;
    rateLook.backgroundColour = juce::Colour (0xFF25252F);
    rateLook.backgroundCorner = 16.15f;
    rateLook.showUnit = true;
    rateLook.unitFontHeight = 32.0f;
    rateLook.unitX = 10.0935f;
    rateLook.unitY = 0.252336f;
    rateLook.labelFontHeight = 30.0f;
    rateSlider.setLookAndFeel (&rateLook);

    shapeAmpLook.fontHeightPercent = 17.7f;
    shapeAmpSlider.setLookAndFeel (&shapeAmpLook);
    QVValueSlider::setUp (shapeAmpSlider, QVXYPadEngine::Values::shapeAmplitud);
    shapeAmpSlider.setColour (juce::Slider::backgroundColourId, pageColour);
    shapeAmpSlider.setColour (juce::Slider::thumbColourId, juce::Colours::white);

    for (int i = 0; i < (int)layerToggles.size(); ++i)
    {
        layerToggles[(size_t)i].setButtonText (juce::String (i + 1));
        layerToggles[(size_t)i].setLookAndFeel (&layerToggleLook);
    }

    labelLook.fontHeightPercent = 28.972f;
    for (auto* label : { &movementLabel, &syncLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setLookAndFeel (&labelLook);
        // Each label overlaps the top of its switch and lies in front of it, so it must let clicks
        // through.
        label->setInterceptsMouseClicks (false, false);
    }

    for (int i = 0; i < numShapes; ++i)
        shapeButtons[(size_t)i] =
            makeCaptionedChoice (shapes[i].image, shapes[i].caption, radioGroup, 5.85982f, 31, -10);
    for (auto& button : shapeButtons)
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Installed once for the page's whole life; each acts on whatever engine is bound when it runs.
    vectorSwitch.onClick = [this]
    {
        if (engine == nullptr)
            return;
        // JUCE has already flipped the switch by now, but the engine still holds the old state,
        // which is why the push comes before the write. The other handlers keep the same order.
        pushUndo();
        engine->setActive (vectorSwitch.getToggleState());
    };
    movementSwitch.onClick = [this]
    {
        if (engine == nullptr)
            return;
        pushUndo();
        engine->setMovementActive (movementSwitch.getToggleState());
    };
    syncSwitch.onClick = [this]
    {
        if (engine == nullptr)
            return;
        pushUndo();
        engine->setMovementSyncActive (syncSwitch.getToggleState());
    };
    rateBox.onChange = [this]
    {
        // With nothing selected the id is 0, which would turn into a loop length of -1.
        if (engine == nullptr || rateBox.getSelectedId() < 1)
            return;
        pushUndo();
        engine->setMovementLoopLengthRate ((QVLoopLength)(rateBox.getSelectedId() - 1));
    };
    // One push when a drag begins, rather than one for each value it passes through.
    for (auto* slider : { (juce::Slider*)&rateSlider, (juce::Slider*)&shapeAmpSlider })
        slider->onDragStart = [this]
        {
            if (engine != nullptr)
                pushUndo();
        };
    rateSlider.onValueChange = [this]
    {
        if (engine != nullptr)
            engine->setMovementFrequency ((float)rateSlider.getValue());
    };
    shapeAmpSlider.onValueChange = [this]
    {
        if (engine != nullptr)
            engine->setMovementShapeAmplitud ((float)shapeAmpSlider.getValue());
    };

    for (int i = 0; i < numShapes; ++i)
    {
        shapeButtons[(size_t)i]->onClick = [this, i]
        {
            // The group also reports the button it switched off.
            if (engine == nullptr || !shapeButtons[(size_t)i]->getToggleState())
                return;

            pushUndo();
            // Choosing a shape also starts the movement when the vector is active; with the vector
            // off it only stores the choice. The single push before both writes covers them
            // together.
            if (engine->isActive() && !engine->isMovementActive())
                engine->setMovementActive (true);
            engine->setMovementShapeSelected ((QVMovementShapes)i);
        };
    }

    // The layers taking part are not an edit to undo; two always stay in the mix.
    for (int i = 0; i < (int)layerToggles.size(); ++i)
    {
        layerToggles[(size_t)i].onClick = [this, i]
        {
            auto& toggle = layerToggles[(size_t)i];
            if (engine == nullptr)
                return;

            // The toggle has already changed but the engine has not, so its count still includes
            // this layer. With three layers blending one may go; with two the toggle is put back
            // silently and the engine is not told.
            if (!toggle.getToggleState() && engine->getNumBlendingLayers() <= 2)
            {
                toggle.setToggleState (true, juce::dontSendNotification);
                return;
            }

            engine->setLayerEnabled (i, toggle.getToggleState());
        };
    }

    // The pad's square spans the page's height; the switch lies over its empty top.
    addAndMakeVisible (pad);
    addAndMakeVisible (vectorSwitch);
    addAndMakeVisible (movementSwitch);
    addAndMakeVisible (syncSwitch);
    // Starts hidden because it shares its bounds with the rate slider; movementSyncActiveChanged
    // shows one or the other.
    addChildComponent (rateBox);
    addAndMakeVisible (rateSlider);
    addAndMakeVisible (shapeAmpSlider);
    for (auto& toggle : layerToggles)
        addAndMakeVisible (toggle);
    for (auto& button : shapeButtons)
        addAndMakeVisible (*button);
    addAndMakeVisible (movementLabel);
    addAndMakeVisible (syncLabel);
}

QVXYPadPanel::~QVXYPadPanel()
{
    unbind();

    // Controls do not own their look-and-feel, so each lets go of it before the members are
    // destroyed.
    rateBox.setLookAndFeel (nullptr);
    rateSlider.setLookAndFeel (nullptr);
    shapeAmpSlider.setLookAndFeel (nullptr);
    for (auto& toggle : layerToggles)
        toggle.setLookAndFeel (nullptr);
    movementLabel.setLookAndFeel (nullptr);
    syncLabel.setLookAndFeel (nullptr);
}

void QVXYPadPanel::pushUndo()
{
    QVUndoHistory::forComponent (this).push();
}

void QVXYPadPanel::bind (QVState& state)
{
    bind (state.getXYPad());
}

void QVXYPadPanel::bind (QVXYPadEngine& newEngine)
{
    // Leaves the previous engine first, or its changes would keep arriving here and overwrite what
    // the controls show of the new one.
    if (engine != nullptr && engine != &newEngine)
        unbind();

    engine = &newEngine;
    pad.bind (newEngine);
    engine->listeners.add (this);
    refresh();

    for (int i = 0; i < (int)layerToggles.size(); ++i)
        layerToggles[(size_t)i].setToggleState (engine->isLayerEnabled (i), juce::dontSendNotification);
}

void QVXYPadPanel::unbind()
{
    // The pad goes with the page: it must not draw or time from an engine about to be deleted.
    pad.unbind();

    if (engine != nullptr)
        engine->listeners.remove (this);

    engine = nullptr;
}

void QVXYPadPanel::refresh()
{
    if (engine == nullptr)
        return;

    activeChanged (engine->isActive());
    movementActiveChanged (engine->isMovementActive());
    movementSyncActiveChanged (engine->isMovementSyncActive());
    movementShapeChanged (engine->getMovementShape());
    movementFrequencyChanged (engine->getMovementFrequency());
    movementLoopLengthRateChanged (engine->getMovementLoopLength());
    movementShapeAmplitudChanged (engine->getShapeAmplitud());
    // Comes after the movement callbacks because it has the last word on the shapes that need
    // three layers. Those callbacks dim by the buttons' enabled state, which may still be the one
    // of the previous layer count.
    layersEnabledChanged();

    // The standalone program has no host tempo to follow. A plug-in's SYNC is usable once the page
    // shows, and keeps its dim look until movement next changes.
    syncSwitch.setEnabled (!QVProgramMode::isStandalone());
    pad.refresh();
}

void QVXYPadPanel::updateMovementControls()
{
    // False with no engine bound, so everything that depends on movement is then dimmed or
    // disabled.
    const auto moving = engine != nullptr && engine->isActive() && engine->isMovementActive();
    const auto syncUsable = moving && !QVProgramMode::isStandalone();

    syncSwitch.setEnabled (syncUsable);
    syncSwitch.setAlpha (syncUsable ? 1.0f : 0.5f);
    rateBox.setEnabled (moving);
    rateSlider.setEnabled (moving);

    // The shapes are dimmed but not disabled when movement is off, because a click on one is also
    // a way to start it. A shape already disabled for lack of layers stays dim even while moving.
    for (auto& button : shapeButtons)
        button->setAlpha (moving ? (button->isEnabled() ? 1.0f : 0.5f) : 0.5f);

    shapeAmpSlider.setEnabled (moving);
    shapeAmpSlider.setAlpha (moving ? 1.0f : 0.5f);
}

void QVXYPadPanel::activeChanged (bool on)
{
    vectorSwitch.setToggleState (on, juce::dontSendNotification);
    // The thumb moves only while its timer runs, so it is started here, where a click and a change
    // from elsewhere both arrive.
    vectorSwitch.startTimerHz (QVSwitchButton::animationHz);
    movementSwitch.setEnabled (on);
    movementSwitch.setAlpha (on ? 1.0f : 0.5f);
    updateMovementControls();

    // The layers can be chosen only while the vector is active.
    for (auto& toggle : layerToggles)
        toggle.setEnabled (on);
}

void QVXYPadPanel::movementActiveChanged (bool on)
{
    movementSwitch.setToggleState (on, juce::dontSendNotification);
    movementSwitch.startTimerHz (QVSwitchButton::animationHz);
    updateMovementControls();
}

void QVXYPadPanel::movementSyncActiveChanged (bool on)
{
    syncSwitch.setToggleState (on, juce::dontSendNotification);
    syncSwitch.startTimerHz (QVSwitchButton::animationHz);
    // Synced movement takes its rate as a loop length, free movement as a frequency, and both
    // controls occupy the same place.
    rateBox.setVisible (on);
    rateSlider.setVisible (!on);
}

void QVXYPadPanel::movementShapeChanged (QVMovementShapes shape)
{
    // Every button is set, not just the chosen one, so a value beyond the table would leave none
    // lit.
    for (int i = 0; i < numShapes; ++i)
        shapeButtons[(size_t)i]->setToggleState (i == (int)shape, juce::dontSendNotification);
}

void QVXYPadPanel::movementFrequencyChanged (float hz)
{
    rateSlider.setValue (hz, juce::dontSendNotification);
}

void QVXYPadPanel::movementLoopLengthRateChanged (QVLoopLength index)
{
    // The reverse of the change handler: loop length 0 is id 1, the first item.
    rateBox.setSelectedId ((int)index + 1, juce::dontSendNotification);
}

void QVXYPadPanel::movementShapeAmplitudChanged (float amplitude)
{
    shapeAmpSlider.setValue (amplitude, juce::dontSendNotification);
}

void QVXYPadPanel::layersEnabledChanged()
{
    if (engine == nullptr)
        return;

    for (int i = 0; i < (int)layerToggles.size(); ++i)
        layerToggles[(size_t)i].setToggleState (engine->isLayerEnabled (i), juce::dontSendNotification);

    // With two layers blending the four shapes are disabled; a third layer enables them, but they
    // stay at half strength until movement is on, in agreement with updateMovementControls.
    const auto enough = engine->getNumBlendingLayers() > 2;
    const auto moving = engine->isActive() && engine->isMovementActive();
    for (int i = 0; i < numShapes; ++i)
    {
        if (!needsThreeLayers (i))
            continue;
        auto& button = *shapeButtons[(size_t)i];
        button.setEnabled (enough);
        button.setAlpha (enough && moving ? 1.0f : 0.5f);
    }
}

void QVXYPadPanel::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    g.fillAll (pageColour);
    g.setColour (juce::Colour (0xFF474558));
    // The panel behind the sync label, the sync switch and the rate control. Its fractions are
    // matched to theirs in resized, so they have to move together.
    g.fillRoundedRectangle (0.0931778f * W, 0.414669f * H, 0.156729f * W, 0.201589f * H, H / 100.0f);
}

void QVXYPadPanel::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    vectorSwitch.setBounds (relative (0.437104f, 0.0623369f, 0.137104f, 0.058598f, W, H));

    // Nine tenths of the shorter side, centred: on a page 1000 by 500 the pad is 450 square at
    // (275, 25).
    const auto side = juce::roundToInt (0.9f * juce::jmin (W, H));
    pad.setBounds (juce::roundToInt ((W - (float)side) / 2.0f), juce::roundToInt ((H - (float)side) / 2.0f),
                   side, side);

    // On a page 500 high the labels rise by 25 pixels but are 29 high, hence their overlap with
    // the switches.
    const auto lift = (int)(0.0504673f * H);
    movementSwitch.setBounds (relative (0.120561f, 0.281963f, 0.107477f, 0.058598f, W, H));
    movementLabel.setBounds (movementSwitch.getBounds().translated (0, -lift));
    syncSwitch.setBounds (relative (0.120561f, 0.466074f, 0.107477f, 0.058598f, W, H));
    syncLabel.setBounds (syncSwitch.getBounds().translated (0, -lift));

    const auto rate = relative (0.0998f, 0.54084f, 0.142f, 0.058598f, W, H);
    rateBox.setBounds (rate);
    rateSlider.setBounds (rate);
    shapeAmpSlider.setBounds (relative (0.0913084f, 0.69411f, 0.162337f, 0.1f, W, H));

    // The four toggles span the row, the first at its left edge and the last at its right.
    const auto row = juce::Rectangle<float> (0.091f * W, 0.834f * H, 0.171f * W, 0.07f * H);
    const auto toggleWidth = 0.0342f * W;
    // The space left by four toggles is shared among three gaps. On a page 1000 wide the row is
    // 171 and the toggles 34.2 each, leaving gaps of 11.4; the last toggle starts at 227.8 and
    // ends at 262, the row's right edge.
    const auto gap = (row.getWidth() - 4.0f * toggleWidth) / 3.0f;
    for (int i = 0; i < (int)layerToggles.size(); ++i)
        layerToggles[(size_t)i].setBounds (
            juce::Rectangle<float> (row.getX() + (float)i * (toggleWidth + gap), row.getY(), toggleWidth,
                                    row.getHeight())
                .toNearestInt());

    // Two shapes a row, rows stacked from the top and centred across.
    const auto areaWidth = W - 2.0f * 0.373458f * W;
    // Sized from the width alone, so the four rows grow with the page's width and not with its
    // height. At a width of 1000 the column area is 253 and a button 93, which puts the two
    // columns at 733 and 826.
    const auto buttonSide = (int)(0.37f * areaWidth);
    const auto areaX = 0.70f * W;
    const auto areaY = 0.1037f * H;
    const auto rowX = (int)(areaX + (areaWidth - 2.0f * (float)buttonSide) / 2.0f);
    // The remainder gives the column and the quotient the row: shape 5 goes to the right column of
    // the third row.
    for (int i = 0; i < numShapes; ++i)
        shapeButtons[(size_t)i]->setBounds (rowX + (i % 2) * buttonSide, (int)areaY + (i / 2) * buttonSide,
                                            buttonSide, buttonSide);
}
