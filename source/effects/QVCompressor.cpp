/*
 * Compresses up to two channels in place with JUCE's Compressor and blends the result with the
 * untouched signal through a DryWetMixer. Parameters live in the State, which also reads and
 * writes them as XML; process picks them up once per call and then works in chunks no longer than
 * the prepared block. In each chunk the dry copy is taken first, the samples are compressed, and
 * the mix is written back over them.
 */
#include "effects/QVCompressor.h"
#include "effects/QVEffectValues.h"

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

namespace QVEffects
{

// Defined here so that the header needs no JUCE DSP include. The mixer is built for zero wet
// latency, since the compressor returns each sample as it receives it.
struct QVCompressor::Dsp
{
    juce::dsp::Compressor<float> compressor;
    juce::dsp::DryWetMixer<float> mixer{ 0 };
    // 0 until prepare has run; process returns early on that.
    int maximumBlockSize = 0;
};

QVCompressor::State::State()
{
    addParameter (Values::threshold, &parameters.threshold);
    addParameter (Values::ratio, &parameters.ratio);
    addParameter (Values::attack, &parameters.attack);
    addParameter (Values::release, &parameters.release);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVCompressor::State::loadFromXml (const juce::XmlElement& slotElement)
{
    loadAttribute (parameters.threshold, slotElement, "THRESHOLD", (double)defaultThreshold);
    loadAttribute (parameters.ratio, slotElement, "RATIO", 2.0);
    loadAttribute (parameters.attack, slotElement, "ATTACK", 2.0);
    loadAttribute (parameters.release, slotElement, "RELEASE", 300.0);
    loadAttribute (parameters.dryWet, slotElement, "DRY_WET", 1.0);
}

void QVCompressor::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("THRESHOLD", (double)parameters.threshold.getValue());
    slotElement.setAttribute ("RATIO", (double)parameters.ratio.getValue());
    slotElement.setAttribute ("ATTACK", (double)parameters.attack.getValue());
    slotElement.setAttribute ("RELEASE", (double)parameters.release.getValue());
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVCompressor::QVCompressor (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

// Defaulted here, where Dsp is a complete type, as the unique_ptr needs in order to delete it.
QVCompressor::~QVCompressor() = default;

float QVCompressor::thresholdDecibels (float gain) noexcept
{
    // A gain of 1 gives 0 dB, 0.1 gives -20 dB, and 0 gives the floor of -100 dB instead of minus
    // infinity.
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

void QVCompressor::pickUpParameters (bool includingMix) noexcept
{
    const auto& p = state->getParameters();
    auto& compressor = dsp->compressor;

    // Only the top is held: a stored threshold below the editor's range (0 and below meaning -100 dB)
    // is a real setting, while one above 0 dB or not a number would make the detector's gain blow up.
    compressor.setThreshold (
        thresholdDecibels (limitedTo ((float)readModulated (p.threshold), 0.0f, p.threshold.max)));
    compressor.setRatio (readLimited (p.ratio));
    compressor.setAttack (readLimited (p.attack));
    compressor.setRelease (readLimited (p.release));

    if (includingMix)
        dsp->mixer.setWetMixProportion (readLimited (p.dryWet));
}

void QVCompressor::prepare (double sampleRate, int maximumBlockSize)
{
    // At least 1, so the chunk loop in process moves forward even if the host announces a block of
    // 0.
    dsp->maximumBlockSize = std::max (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32)dsp->maximumBlockSize, 2 };

    dsp->compressor.prepare (spec);

    // The proportion goes in before the mixer's prepare, whose reset then starts it settled.
    pickUpParameters (true);
    dsp->mixer.prepare (spec);
}

void QVCompressor::releaseResources()
{
    // Only the signal history is cleared; the prepared block size stays, so process still runs
    // afterwards.
    reset();
}

void QVCompressor::reset()
{
    dsp->compressor.reset();
    dsp->mixer.reset();
}

void QVCompressor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    // The detector and the mixer hold two channels; the mixer holds one prepared block.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (dsp->maximumBlockSize == 0 || numChannels == 0)
        return;

    pickUpParameters (true);

    // With 512 prepared, 1200 samples are handled as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += dsp->maximumBlockSize)
    {
        const auto length = std::min (dsp->maximumBlockSize, numSamples - start);
        auto block = juce::dsp::AudioBlock<float> (buffer)
                         .getSubsetChannelBlock (0, (size_t)numChannels)
                         .getSubBlock ((size_t)start, (size_t)length);

        // Has to come before the loop below, which overwrites the very samples this block refers
        // to; later the dry copy would already be compressed.
        dsp->mixer.pushDrySamples (block);

        // The detector keeps a separate envelope for each channel, so a peak on the left does not
        // turn the right down.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, start);

            for (int i = 0; i < length; ++i)
                samples[i] = dsp->compressor.processSample (ch, samples[i]);
        }

        dsp->mixer.mixWetSamples (block);
    }
}
} // namespace QVEffects
