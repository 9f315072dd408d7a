/*
 * Turns a gain read from a callback into a row of lit dots. The timer calls poll, which stores the
 * level in decibels and the opacity; paint draws from those stored values and does not call the
 * sources itself. Until setSources or bindToLayer has supplied a level source, a poll changes
 * nothing.
 */
#include "controls/QVMeter.h"

#include <cmath>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"

QVMeter::QVMeter (int m) : mode (m), timer (*this, pollRateHz, [this] { poll(); })
{
    // Dot i is centred in its own unit square (0.246 + 0.508 / 2 = 0.5), so paint fits the row to
    // any size with a single scale.
    for (int i = 0; i < numDots; ++i)
        dots.addEllipse ((float)i + 0.246f, 0.246f, 0.508f, 0.508f);

    setInterceptsMouseClicks (false, false);
}

void QVMeter::bindToLayer (QVLayer& layer)
{
    // Both lambdas hold a reference to the layer, so it must outlive this binding.
    setSources ([&layer] { return layer.getRenderer().getLevel(); },
                [&layer] { return layer.isSoloMuted() ? 0.1f : 1.0f; });
}

void QVMeter::setSources (std::function<float()> levelSource, std::function<float()> opacitySource)
{
    getLevelGain = std::move (levelSource);
    getOpacityValue = std::move (opacitySource);
}

void QVMeter::setColour (juce::Colour colour)
{
    if (colour == dotColour)
        return;

    dotColour = colour;
    repaint();
}

int QVMeter::litFor (float decibels) noexcept
{
    // -75 dB gives 0, -37.5 dB gives 19 and 0 dB gives 38. Nothing is clamped here: -100 dB gives
    // -13.
    return (int)std::lround (juce::jmap (decibels, minDecibels, maxDecibels, 0.0f, (float)numDots));
}

int QVMeter::getNumLit() const noexcept
{
    return juce::jlimit (0, numDots, litFor (level));
}

void QVMeter::poll()
{
    if (!getLevelGain)
        return;

    const auto gain = getLevelGain();
    const auto litBefore = getNumLit();
    const auto opacityBefore = opacity;

    level = gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    opacity = getOpacityValue ? getOpacityValue() : 1.0f;

    // Four layer strips polling 24 times a second would otherwise redraw the cover behind them each time.
    if (getNumLit() != litBefore || opacity != opacityBefore)
        repaint();
}

void QVMeter::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto n = litFor (level);
    const auto transform = juce::AffineTransform::scale (w / (float)numDots, h);

    g.setColour (dotColour.withMultipliedAlpha (opacity));
    g.fillPath (dots, transform);

    const juce::Graphics::ScopedSaveState saved (g);
    // The white dots are the same path clipped to the first n columns; jmax turns a negative n
    // into an empty clip.
    g.reduceClipRegion (
        juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (0.0f, (float)n * w / (float)numDots), h)
            .getSmallestIntegerContainer());
    g.setColour (juce::Colours::white.withMultipliedAlpha (opacity));
    g.fillPath (dots, transform);
}
