/*
 * Connects four sliders to one layer in three ways. Edits go out through the value callbacks to
 * the linked layers, parameter changes come back through the listener, and modulation is polled
 * frame by frame. The slider index ties the parts together: the table, the modulation switch and
 * the row positions must keep the same order. The state and the layer are borrowed pointers, set
 * and cleared together, so unbind() has to run before either object goes away.
 */
#include "controls/QVEnvelopeController.h"

#include "controls/QVLayerParameterEdit.h"
#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "kiln/Percent.h"
#include "kiln/TimerWhileShowing.h"
#include "modulation/QVModulationManager.h"

namespace
{
const juce::Colour background (55, 54, 69);

// One row per slider. The description is held by reference, so it has to live as long as the
// table; the function picks the matching parameter out of whichever layer is bound.
struct SliderSpec
{
    const char* title;
    const QVValueDescription& value;
    QVLayerParameterEdit::ParameterOf parameterOf;
};

const std::array<SliderSpec, QVEnvelopeController::numSliders> specs{ {
    { "ATTACK", QVLayer::Values::attack,
      [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getAttack(); } },
    { "DECAY", QVLayer::Values::decay,
      [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getDecay(); } },
    { "SUSTAIN", QVLayer::Values::sustain,
      [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getSustain(); } },
    { "RELEASE", QVLayer::Values::release,
      [] (QVLayer& l) -> QVParameterRanged<float>& { return l.getRelease(); } },
} };

// An empty result tells refreshFrame() that this slider has no modulation to show. Index 3 falls
// to the default case.
std::optional<std::vector<float>> modulationOf (const QVModulationManager& modulations, int slider, int layer)
{
    using Dest = QVModulationDestDescriptor;

    switch (slider)
    {
        case 0:
            return modulations.getModulationValues (Dest::LayerAttack{ layer });
        case 1:
            return modulations.getModulationValues (Dest::LayerDecay{ layer });
        case 2:
            return modulations.getModulationValues (Dest::LayerSustain{ layer });
        default:
            return modulations.getModulationValues (Dest::LayerRelease{ layer });
    }
}
} // namespace

QVEnvelopeController::QVEnvelopeController()
{
    setOpaque (true);
    look.trackInsetPercent = 45.56f;
    look.fontHeightPercent = 29.95f;
    look.textTopPercent = -1.5f;
    look.modulationTopPercent = 66.0f;

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        auto& slider = *(sliders[i] = std::make_unique<QVSlider> (specs[i].title, false));
        QVValueSlider::setUp (slider, specs[i].value);
        slider.setOpaque (true);
        slider.setColour (juce::Slider::backgroundColourId, background);
        slider.setLookAndFeel (&look);
        // Pushed once as the drag begins, before the value moves, so the many value changes of one
        // drag share a single undo step. This callback stays in place while unbound.
        slider.onDragStart = [this] { QVUndoHistory::forComponent (this).push(); };
        addAndMakeVisible (slider);
    }
}

QVEnvelopeController::~QVEnvelopeController()
{
    // Must come while the layer still exists, since it takes this object off the layer's
    // listeners.
    unbind();

    // JUCE expects no component to refer to a look-and-feel when that is destroyed, so the sliders
    // give it up before the members go.
    for (auto& slider : sliders)
        slider->setLookAndFeel (nullptr);
}

void QVEnvelopeController::bind (QVState& newState, QVLayer& newLayer)
{
    // A change of layer goes through unbind() so that the old layer stops notifying this object.
    if (layer != nullptr && layer != &newLayer)
        unbind();

    state = &newState;
    layer = &newLayer;
    newLayer.addListener (this);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        // The pointers are read when the slider moves, not captured here, so the callback follows
        // the current binding.
        sliders[i]->onValueChange = [this, i]
        {
            if (state != nullptr && layer != nullptr)
                QVLayerParameterEdit::writeToLinkedLayers (*state, *layer, specs[i].parameterOf,
                                                           sliders[i]->getValue());
        };
    }

    frames.start();
    // Called by hand to show the new layer's values and colour at once, without waiting for a
    // change.
    layerParametersChanged();
    updateColours();
}

void QVEnvelopeController::unbind()
{
    // Frames stop before the pointers are cleared. The sliders keep their last values, but without
    // the callback moving them writes to no layer.
    frames.stop();

    if (layer != nullptr)
        layer->removeListener (this);

    state = nullptr;
    layer = nullptr;

    for (auto& slider : sliders)
        slider->onValueChange = nullptr;
}

void QVEnvelopeController::updateColours()
{
    if (layer == nullptr)
        return;

    const auto colour = QVManager::getColourFor (this, layer->getIndex());

    for (auto& slider : sliders)
    {
        slider->setColour (juce::Slider::thumbColourId, colour);
        slider->repaint();
    }
}

// Polls the modulation of each parameter. One modulated parameter out of four is enough to return
// true and keep the fast frame rate; unbound, it returns false.
bool QVEnvelopeController::refreshFrame()
{
    if (state == nullptr || layer == nullptr)
        return false;

    const auto& modulations = state->getModulationManager();
    bool moving = false;

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto values = modulationOf (modulations, (int)i, layer->getIndex());
        // Zero switches the modulation display off in the first frame that finds no values; the
        // values set earlier are left untouched.
        setCanDrawModulation (*sliders[i], values.has_value() ? 1.0f : 0.0f);

        if (values.has_value())
            setModulationValues (*sliders[i], *values);

        moving = moving || values.has_value();
    }

    return moving;
}

// Copies the layer's values into the sliders silently. With a notification, each setValue() could
// run onValueChange and write the value back to every linked layer.
void QVEnvelopeController::layerParametersChanged()
{
    if (layer == nullptr)
        return;

    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue (QVLayerParameterEdit::sliderValueOf (specs[i].parameterOf (*layer)),
                              juce::dontSendNotification);
}

void QVEnvelopeController::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it has to fill its whole area, including rows the
    // sliders leave free.
    g.fillAll (background);
}

void QVEnvelopeController::resized()
{
    const auto w = getWidth();
    const auto h = (float)getHeight();
    // Height and tops are truncated separately, so spare rows can appear. At a height of 210 the
    // sliders are 52 high and start at 0, 52, 105 and 157, which leaves rows 104 and 209 to the
    // background.
    const auto sliderHeight = juce::jmax (0, kiln::truncatedPercentOf (h, 25.0f));
    const float tops[] = { 0.0f, 25.0f, 50.0f, 75.0f };

    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (0, kiln::truncatedPercentOf (h, tops[i]), w, sliderHeight);
}
