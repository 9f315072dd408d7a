/*
 * Degrades audio in place, one chunk of at most the prepared block size at a time. For each chunk
 * processChunk reads the modulated parameters, keeps a dry copy, adds noise, truncates and holds
 * the samples, and blends the dry copy back in. The Dsp object carries the mixer, the noise
 * scratch buffer and the random sequence from chunk to chunk. Until prepare has sized them,
 * process leaves the buffer as it came.
 */
#include "effects/QVLoFi.h"
#include "effects/QVEffectValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <juce_dsp/juce_dsp.h>

namespace QVEffects
{

struct QVLoFi::Dsp
{
    // The 0 is the wet path's maximum latency in samples: the stages here add no delay, so the dry
    // signal needs none to stay aligned.
    juce::dsp::DryWetMixer<float> mixer{ 0 };

    // One channel: both channels get the same noise. Sized in prepare, never on the audio thread.
    juce::AudioBuffer<float> noiseBuffer;

    // Seeded once per instance; each block draws on from where the last one stopped.
    juce::Random random;

    // 0 until prepare has run, which process takes as "not prepared"; at least 1 afterwards.
    int maximumBlockSize = 0;
};

QVLoFi::State::State()
{
    addParameter (Values::noiseAmount, &parameters.noiseAmount);
    addParameter (Values::bit, &parameters.bit);
    addParameter (Values::rate, &parameters.rate);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVLoFi::State::loadFromXml (const juce::XmlElement& slotElement)
{
    loadAttribute (parameters.noiseAmount, slotElement, "NOISE", 0.0);
    // Bit is a whole number, so it is read and saved as an integer; a missing attribute gives 32,
    // one below the off value.
    parameters.bit.setValue (slotElement.getIntAttribute ("BIT", 32));
    loadAttribute (parameters.dryWet, slotElement, "DRY_WET", 0.5);
}

void QVLoFi::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("NOISE", (double)parameters.noiseAmount.getValue());
    slotElement.setAttribute ("BIT", parameters.bit.getValue());
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVLoFi::QVLoFi (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

QVLoFi::~QVLoFi() = default;

void QVLoFi::generateGaussianNoise (juce::Random& random, float* destination, int count) noexcept
{
    constexpr float twoPi = 6.2831855f;

    // Each pass draws two uniform numbers and turns them into two Gaussian ones. With u1 = 0.5 and
    // u2 = 0.25, r is about 1.177 and theta a quarter turn, giving about 0 and 1.177.
    for (int i = 0; i < count; i += 2)
    {
        float u1, u2;

        // nextFloat can return 0, whose logarithm is minus infinity and would put an infinite or
        // NaN sample into the audio, so such a pair is drawn again.
        do
        {
            u1 = random.nextFloat();
            u2 = random.nextFloat();
        } while (u1 <= std::numeric_limits<float>::min());

        const auto r = std::sqrt (-2.0f * std::log (u1));
        const auto theta = twoPi * u2;

        destination[i] = r * std::cos (theta);

        // With an odd count the last pass has room for one value only: for count 5, i = 4 writes
        // index 4 and must not touch index 5.
        if (i + 1 < count)
            destination[i + 1] = r * std::sin (theta);
    }
}

float QVLoFi::noiseGainFor (float amount) noexcept
{
    // Amount 1 gives 0 dB and a gain of 1; 0.5 gives -60 dB and 0.001; 0.1 gives -108 dB, under
    // the cut-off, so exactly 0, and processChunk then skips the noise altogether.
    const auto level = juce::jlimit (-120.0f, 0.0f, amount * 120.0f - 120.0f);
    return level > -100.0f ? std::pow (10.0f, level * 0.05f) : 0.0f;
}

void QVLoFi::prepare (double sampleRate, int maximumBlockSize)
{
    dsp->maximumBlockSize = std::max (1, maximumBlockSize);

    // The proportion goes in first, so that prepare's reset starts the mixer settled on it.
    const auto& dryWet = state->getParameters().dryWet;
    dsp->mixer.setWetMixProportion (
        limitedTo (dryWet.valueFromNormalised (dryWet.getModulatedValue (0)), 0.0f, 1.0f));
    dsp->mixer.prepare ({ sampleRate, (juce::uint32)dsp->maximumBlockSize, 2 });

    dsp->noiseBuffer.setSize (1, dsp->maximumBlockSize);
}

void QVLoFi::releaseResources()
{
    // The noise buffer and block size stay as they are; only the mixer's state is cleared.
    dsp->mixer.reset();
}

void QVLoFi::reset()
{
    dsp->mixer.reset();
}

void QVLoFi::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    // The loop below advances by this size, so a 0 would also keep it from ever ending.
    if (dsp->maximumBlockSize == 0)
        return;

    // The mixer and the noise buffer hold one prepared block: a longer one goes through in pieces.
    const auto numSamples = buffer.getNumSamples();

    // With 512 prepared, a block of 1200 goes through as 512, 512 and 176 samples.
    for (int start = 0; start < numSamples; start += dsp->maximumBlockSize)
        processChunk (buffer, start, std::min (dsp->maximumBlockSize, numSamples - start));
}

void QVLoFi::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // The mixer is prepared for two channels; further ones pass through untouched.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    if (numChannels == 0)
        return;

    const auto& p = state->getParameters();
    const auto dryWet = p.dryWet.valueFromNormalised (p.dryWet.getModulatedValue (0));
    const auto noiseAmount = p.noiseAmount.valueFromNormalised (p.noiseAmount.getModulatedValue (0));
    const auto hold = p.rate.valueFromNormalised (p.rate.getModulatedValue (0));
    const auto bit = p.bit.valueFromNormalised (p.bit.getModulatedValue (0));

    dsp->mixer.setWetMixProportion (limitedTo (dryWet, 0.0f, 1.0f));

    // The block is a view of the buffer's own memory, so the writes made through channel pointers
    // below are what the mixer later sees as the wet signal.
    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t)numChannels)
                     .getSubBlock ((size_t)startSample, (size_t)numSamples);

    // Has to come before the noise and truncation, or the dry side of the mix would carry them
    // too.
    dsp->mixer.pushDrySamples (block);

    if (const auto gain = noiseGainFor (noiseAmount); gain > 0.0f)
    {
        auto* noise = dsp->noiseBuffer.getWritePointer (0);
        generateGaussianNoise (dsp->random, noise, numSamples);
        juce::FloatVectorOperations::multiply (noise, gain, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (buffer.getWritePointer (ch, startSample), noise, numSamples);
    }

    // The off value skips the hold as well as the truncation.
    if (bit != bitOff)
    {
        const auto step = 1.0f / (float)bit;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, startSample);

            // The hold groups start afresh with every block.
            for (int j = 0; j < numSamples; ++j)
            {
                const auto x = samples[j];
                // fmod keeps the sign of x, so both signs move towards 0: with bit 4 the step is
                // 0.25, and 0.6 becomes 0.5 while -0.6 becomes -0.5.
                samples[j] = x - std::fmod (x, step);

                // Copies the first sample of the group, which is already truncated because j only
                // moves forward. With hold 3, samples 3, 4 and 5 all end up with the value of
                // sample 3.
                if (hold > 1 && j % hold != 0)
                    samples[j] = samples[j - j % hold];
            }
        }
    }

    dsp->mixer.mixWetSamples (block);
}
} // namespace QVEffects
