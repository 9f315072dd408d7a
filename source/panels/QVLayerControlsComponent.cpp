/*
 * Edits the pitch, glide and voice mode settings of one layer and of the layers linked to it. A
 * control's change goes through editLinkedLayers, which writes to each linked layer and notifies
 * it; the notification leads to layerParametersChanged, which sets the controls from the layer
 * again. A timer that exists while a layer is bound fetches modulation values for the sliders and
 * for the dots under the octave selector. Parameters store normalised values, so the small
 * templates at the top convert to and from indices and ranges.
 */
#include "panels/QVLayerControlsComponent.h"

#include <cmath>

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVNormalisedValue.h"
#include "resources/QVImages.h"

namespace
{
using Dest = QVModulationDestDescriptor;
namespace Normalised = QVNormalisedValue;

const juce::Colour pageColour (0xFF373645);
const juce::Colour lineColour (0xFF25252F);

template <typename Parameter>
int countOf (const Parameter& parameter)
{
    // Both ends belong to the range, hence the + 1: a parameter from 0 to 4 has 5 choices.
    return (int)parameter.max - (int)parameter.min + 1;
}

template <typename Parameter>
int indexOf (const Parameter& parameter)
{
    return Normalised::toIndex (parameter.getNormalisedValue(), (int)parameter.min, countOf (parameter));
}

template <typename Parameter>
void setIndex (Parameter& parameter, int value)
{
    parameter.setNormalisedValue (Normalised::fromIndex (value, (int)parameter.min, countOf (parameter)));
}

template <typename Parameter>
double rangeValueOf (const Parameter& parameter)
{
    return Normalised::toRange (parameter.getNormalisedValue(), (double)parameter.min, (double)parameter.max);
}

template <typename Parameter>
void setRangeValue (Parameter& parameter, double value)
{
    parameter.setNormalisedValue (
        Normalised::fromRange (value, (double)parameter.min, (double)parameter.max));
}

void setUpSlider (QVSlider& slider, juce::LookAndFeel& look, const QVValueDescription& value)
{
    slider.setLookAndFeel (&look);
    QVValueSlider::setUp (slider, value);
    // JUCE does not paint the parent behind an opaque component, so the slider gets the page
    // colour as its own background to blend in.
    slider.setOpaque (true);
    slider.setColour (juce::Slider::backgroundColourId, pageColour);
}
} // namespace

QVLayerControlsComponent::QVLayerControlsComponent (int layerIndex)
    : index (juce::jlimit (0, QVState::numLayers - 1, layerIndex)),
      octave (index, 2, { "-24", "-12", "0", "12", "24" })
{
    // Transpose and fine tune share this look, so a change here affects both; glide uses the other
    // one.
    centredLook.fontHeightPercent = 17.86f;
    centredLook.panText = false;
    centredLook.modulationTopPercent = 63.36f;
    centredLook.modulationOffsetPercent = 1.8f;
    barLook.fontHeightPercent = 17.86f;

    setUpSlider (glide, barLook, QVLayer::Values::glide);
    setUpSlider (transpose, centredLook, QVLayer::Values::transpose);
    setUpSlider (fineTune, centredLook, QVLayer::Values::fineTune);

    enableButton.drawBody = false;
    enableButton.ignoreDownState = true;

    // Installed once for the column's whole life, each acting on whatever layer is bound when it runs.
    octave.onChange = [this] (int choice)
    {
        if (layer == nullptr)
            return;

        pushUndo();
        editLinkedLayers ([choice] (QVLayer& l) { setIndex (l.getOctave(), choice); });
    };

    // Undo is pushed once as a drag begins. The value callbacks below run many times during a drag
    // and push nothing, so one drag is one undo step.
    for (auto* slider : { &glide, &transpose, &fineTune })
        slider->onDragStart = [this]
        {
            if (layer != nullptr)
                pushUndo();
        };

    glide.onValueChange = [this]
    {
        // Read once, before any layer is written. Each write notifies its layer, and
        // layerParametersChanged may then set this very slider while the remaining linked layers
        // are still to be written.
        const auto value = glide.getValue();
        editLinkedLayers ([value] (QVLayer& l) { setRangeValue (l.getGlide(), value); });
    };
    fineTune.onValueChange = [this]
    {
        const auto value = fineTune.getValue();
        editLinkedLayers ([value] (QVLayer& l) { setRangeValue (l.getFineTune(), value); });
    };
    transpose.onValueChange = [this]
    {
        // Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2.
        const auto value = (int)std::trunc (transpose.getValue());
        editLinkedLayers ([value] (QVLayer& l) { setIndex (l.getTranspose(), value); });
    };

    for (int mode = 0; mode < QVVoiceModeSelector::numModes; ++mode)
    {
        voiceMode.getButton (mode).onClick = [this, mode]
        {
            // The radio group also reports the button it turned off; a press on the chosen mode still
            // counts as an edit.
            if (layer == nullptr || !voiceMode.getButton (mode).getToggleState())
                return;

            pushUndo();
            editLinkedLayers ([mode] (QVLayer& l) { setIndex (l.getVoiceMode(), mode); });
        };
    }

    // Switching a layer back on here is not an edit to undo, and belongs to this layer alone.
    enableButton.onClick = [this]
    {
        if (layer == nullptr)
            return;

        layer->getEnabled().setNormalisedValue (Normalised::fromBool (true));
        layer->notifyParametersChanged();
    };

    addChildComponent (enableButton);
    addAndMakeVisible (voiceMode);
    addAndMakeVisible (glide);
    addAndMakeVisible (transpose);
    addAndMakeVisible (octave);
    addAndMakeVisible (fineTune);
    addAndMakeVisible (envelope);
    // The button covers the whole column, so it stays behind the controls and receives clicks
    // where they are hidden.
    enableButton.toBack();
}

QVLayerControlsComponent::~QVLayerControlsComponent()
{
    unbind();

    // The looks are members of this component, and a LookAndFeel must not be destroyed while a
    // slider still uses it.
    for (auto* slider : { &glide, &transpose, &fineTune })
        slider->setLookAndFeel (nullptr);
}

void QVLayerControlsComponent::pushUndo()
{
    QVUndoHistory::forComponent (this).push();
}

// Runs the write on the layers that the state links to the bound one and notifies each straight
// after its own write. The callers decide about undo; unbound, it does nothing.
template <typename Write>
void QVLayerControlsComponent::editLinkedLayers (Write&& write)
{
    if (state == nullptr || layer == nullptr)
        return;

    state->forEachLinkedLayer (*layer,
                               [&write] (QVLayer& each)
                               {
                                   write (each);
                                   each.notifyParametersChanged();
                               });
}

// Both objects must outlive the binding, since unbind reaches the layer through the stored
// pointer. The pointers are set before layerParametersChanged, which returns early without a
// layer. The timer is created only if there is none, so binding the same layer again keeps the
// running one.
void QVLayerControlsComponent::bind (QVState& newState, QVLayer& newLayer)
{
    if (layer != nullptr && layer != &newLayer)
        unbind();

    state = &newState;
    layer = &newLayer;
    newLayer.addListener (this);
    envelope.bind (newState, newLayer);
    enableButton.setVisible (!newLayer.getEnabled().isOn());
    layerParametersChanged();
    updateColours();

    if (modulationTimer == nullptr)
        modulationTimer = std::make_unique<kiln::TimerWhileShowing> (
            *this, modulationHz, [this] { refreshModulation(); }, true);
}

void QVLayerControlsComponent::unbind()
{
    // The timer goes first, so no refresh can run on a column that is being unbound.
    modulationTimer.reset();

    if (layer == nullptr)
        return;

    layer->removeListener (this);
    envelope.unbind();
    state = nullptr;
    layer = nullptr;
}

void QVLayerControlsComponent::updateColours()
{
    const auto colour = QVManager::getColourFor (this, index);

    for (auto* slider : { &glide, &transpose, &fineTune })
    {
        slider->setColour (juce::Slider::thumbColourId, colour);
        slider->repaint();
    }

    octave.setColour (colour);
    envelope.updateColours();
    voiceMode.setHighlightColour (colour);

    for (int mode = 0; mode < QVVoiceModeSelector::numModes; ++mode)
        voiceMode.getButton (mode).textOnColour = colour;

    voiceMode.repaint();
}

void QVLayerControlsComponent::layerParametersChanged()
{
    if (layer == nullptr)
        return;

    // The sliders and the voice mode are set without notification, as their callbacks would write
    // the values back to all linked layers. Turning one mode on is enough, because its radio group
    // turns the others off.
    octave.setSelected (indexOf (layer->getOctave()));
    glide.setValue (rangeValueOf (layer->getGlide()), juce::dontSendNotification);
    fineTune.setValue (rangeValueOf (layer->getFineTune()), juce::dontSendNotification);
    transpose.setValue (indexOf (layer->getTranspose()), juce::dontSendNotification);
    voiceMode.getButton (indexOf (layer->getVoiceMode())).setToggleState (true, juce::dontSendNotification);
    voiceMode.startTimerHz (QVVoiceModeSelector::animationHz);

    const auto enabled = layer->getEnabled().isOn();

    for (auto* child :
         { (juce::Component*)&octave, (juce::Component*)&envelope, (juce::Component*)&glide,
           (juce::Component*)&transpose, (juce::Component*)&fineTune, (juce::Component*)&voiceMode })
        child->setVisible (enabled);

    enableButton.setVisible (!enabled);
    repaint();
}

void QVLayerControlsComponent::refreshModulation()
{
    if (state == nullptr || layer == nullptr)
        return;

    const auto& modulations = state->getModulationManager();

    const auto showOn = [] (QVSlider& slider, const std::optional<std::vector<float>>& values)
    {
        // No value means that nothing modulates the target, so the drawing is switched off. An
        // empty list would still count as modulated.
        setCanDrawModulation (slider, values.has_value() ? 1.0f : 0.0f);

        if (values.has_value())
            setModulationValues (slider, *values);
    };

    showOn (fineTune, modulations.getModulationValues (Dest::LayerFineTune{ index }));
    showOn (transpose, modulations.getModulationValues (Dest::LayerTranspose{ index }));

    auto octaveValues = modulations.getModulationValues (Dest::LayerOctave{ index });
    const auto wasModulated = octaveModulated;
    octaveModulated = octaveValues.has_value();
    // Kept in a member because paint runs later than this timer callback.
    octaveModulation = octaveModulated ? std::move (*octaveValues) : std::vector<float>();

    // The dots also go when the link does.
    if (octaveModulated || wasModulated)
    {
        const auto margin = (int)(0.03f * (float)getHeight());
        repaint (getOctaveStrip().toNearestInt().expanded (margin));
    }
}

juce::Rectangle<float> QVLayerControlsComponent::getOctaveStrip() const noexcept
{
    const auto h = (float)getHeight();
    return { (float)octave.getX(), 0.496f * h, (float)octave.getWidth(), h / 100.0f };
}

void QVLayerControlsComponent::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.fillAll (pageColour);

    // Without a layer the column is drawn as if switched on, so the off image needs a bound layer
    // that is disabled.
    if (layer == nullptr || layer->getEnabled().isOn())
    {
        g.setColour (lineColour);
        const auto x = (float)(int)(0.0936f * w);
        const auto width = (float)(int)(0.8116f * w);
        g.fillRect (x, (float)(int)(0.2752f * h), width, 1.0f);
        g.fillRect (x, (float)(int)(0.631f * h), width, 1.0f);

        if (octaveModulated)
        {
            const auto strip = getOctaveStrip();
            const auto diameter = 0.5f * strip.getHeight();
            g.setColour (juce::Colour (0xFFFFFFFF));

            for (const auto value : octaveModulation)
            {
                // Turns the value into a percentage held between 0 and 100: 0.5 gives 50, while
                // 1.2 stops at 100.
                const auto p = juce::jlimit (0.0f, 100.0f, 100.0f * value);
                g.fillEllipse (strip.getWidth() * (10.0f + p) / 100.0f, strip.getY(), diameter, diameter);
            }
        }
    }
    else if (auto* off = QVImages::getDrawable ("fx_off"))
    {
        off->drawWithin (g, getLocalBounds().toFloat().reduced (0.19f * h), juce::RectanglePlacement::centred,
                         1.0f);
    }

    // The line separates this column from the next one on the right, so the last column has none.
    if (index != QVState::numLayers - 1)
    {
        const auto lineWidth = juce::jmin (w, 0.5f);
        g.setColour (lineColour.withAlpha (0.5f));
        g.fillRect (w - lineWidth, 0.0814f * h, lineWidth, 0.9176f * h - 0.0814f * h);
    }
}

void QVLayerControlsComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Truncates to whole pixels and allows no negative size. With a width of 203, glide starts at
    // 16 (from 16.79) and is 168 wide (from 168.49).
    const auto box = [] (float x, float y, float width, float height) {
        return juce::Rectangle<int> ((int)x, (int)y, juce::jmax (0, (int)width), juce::jmax (0, (int)height));
    };
    const auto widen = 0.0143f * w;

    voiceMode.setBounds (box (0.1328f * w, 0.0799f * h, 0.7369f * w, 0.0537f * h));
    glide.setBounds (box (0.0827f * w, 0.152f * h, 0.83f * w, 0.105f * h));
    // Moved left by widen and made wider by twice that, so the slider grows equally on both sides
    // and stays centred with glide. Fine tune does the same.
    transpose.setBounds (box (0.0827f * w - widen, 0.323f * h, 0.83f * w + 2.0f * widen, 0.105f * h));
    octave.setBounds (box (0.0946f * w, 0.432f * h, 0.8163f * w, 0.0537f * h));
    fineTune.setBounds (box (0.0827f * w - widen, 0.51f * h, 0.83f * w + 2.0f * widen, 0.105f * h));
    envelope.setBounds (box (0.0827f * w, 0.6929f * h, 0.83f * w, 0.2534f * h));
    enableButton.setBounds (getLocalBounds());
    voiceMode.startTimerHz (QVVoiceModeSelector::animationHz);
}
