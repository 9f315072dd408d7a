/*
 * Runs a stereo chorus on JUCE's Chorus processor, fed from a State that holds rate, depth and mix
 * and stores them as XML attributes. prepare sets the fixed centre delay and feedback, hands over
 * the current values and records the largest chunk; until then process leaves the buffer alone.
 * After that, a process call reads the parameters once and works through the buffer in place, at
 * most one prepared block at a time.
 */
#include "effects/QVChorus.h"
#include "effects/QVEffectValues.h"

#include <algorithm>

namespace QVEffects
{

QVChorus::State::State()
{
    addParameter (Values::rate, &parameters.rate);
    addParameter (Values::depth, &parameters.depth);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVChorus::State::loadFromXml (const juce::XmlElement& slotElement)
{
    // The fallbacks repeat the initial values in State::Parameters, so a missing attribute gives
    // the setting of a new chorus; change both together.
    loadAttribute (parameters.rate, slotElement, "RATE", 2.0);
    loadAttribute (parameters.depth, slotElement, "DEPTH", 0.02f);
    loadAttribute (parameters.dryWet, slotElement, "DRY_WET", 0.75);
}

void QVChorus::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("RATE", (double)parameters.rate.getValue());
    slotElement.setAttribute ("DEPTH", (double)parameters.depth.getValue());
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVChorus::QVChorus (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()),
      chorus (std::make_unique<juce::dsp::Chorus<float>>())
{
}

QVChorus::~QVChorus() = default;

void QVChorus::pickUpParameters() noexcept
{
    const auto& parameters = state->getParameters();
    chorus->setRate (readLimited (parameters.rate));
    chorus->setDepth (readLimited (parameters.depth));
    chorus->setMix (readLimited (parameters.dryWet));
}

void QVChorus::prepare (double sampleRate, int maximumBlockSizeToUse)
{
    // At least 1, because process steps its loop by this value and takes 0 to mean not prepared.
    maximumBlockSize = std::max (1, maximumBlockSizeToUse);

    // Set before preparing too: preparing settles the processor's internal ramps on the values it has,
    // so a new chorus starts at its own depth and mix instead of gliding from the processor's defaults.
    chorus->setCentreDelay (centreDelayMs);
    chorus->setFeedback (feedback);
    pickUpParameters();

    chorus->prepare ({ sampleRate, (juce::uint32)maximumBlockSize, 2 });
    pickUpParameters();
}

void QVChorus::releaseResources()
{
    chorus->reset();
}

void QVChorus::reset()
{
    chorus->reset();
}

void QVChorus::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    // prepare asks for two channels, so any further channels of the buffer pass through unchanged.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (maximumBlockSize == 0 || numChannels == 0)
        return;

    pickUpParameters();

    // The processor's work buffers hold one prepared block; a longer host block goes in chunks.
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t)numChannels,
                                        (size_t)numSamples);

    // With 512 prepared and 1200 samples arriving, the chunks are 512, 512 and 176 long.
    for (int start = 0; start < numSamples; start += maximumBlockSize)
    {
        auto chunk =
            block.getSubBlock ((size_t)start, (size_t)std::min (maximumBlockSize, numSamples - start));
        chorus->process (juce::dsp::ProcessContextReplacing<float> (chunk));
    }
}
} // namespace QVEffects
