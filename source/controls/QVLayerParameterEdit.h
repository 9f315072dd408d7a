#pragma once

#include "core/QVLayer.h"
#include "core/QVParameterRanged.h"
#include "core/QVState.h"

// How the layer controls edit a float parameter from a slider whose range is the parameter's own. A
// linked layer's edit reaches every linked layer; each notified layer refreshes its controls silently.
namespace QVLayerParameterEdit
{
using ParameterOf = QVParameterRanged<float>& (*)(QVLayer&);

inline double sliderValueOf (const QVParameterRanged<float>& parameter)
{
    return (double)parameter.min +
           (double)parameter.getNormalisedValue() * (double)(parameter.max - parameter.min);
}

inline void writeToLinkedLayers (QVState& state, QVLayer& layer, ParameterOf parameterOf, double sliderValue)
{
    state.forEachLinkedLayer (layer,
                              [parameterOf, sliderValue] (QVLayer& linked)
                              {
                                  auto& parameter = parameterOf (linked);
                                  parameter.setNormalisedValue ((float)juce::jmap (
                                      sliderValue, (double)parameter.min, (double)parameter.max, 0.0, 1.0));
                                  linked.notifyParametersChanged();
                              });
}
} // namespace QVLayerParameterEdit
