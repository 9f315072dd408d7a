/*
 * Runs JUCE's phaser in place over the first one or two channels of a buffer. prepare has to come
 * first, since process does nothing while maximumBlockSize is 0. Parameters are read once per host
 * block and handed to the processor before any chunk of it runs. The State keeps the same five
 * values as XML attributes.
 */
#include "effects/QVPhaser.h"
#include "effects/QVEffectValues.h"

#include <algorithm>

namespace QVEffects
{

QVPhaser::State::State()
{
    addParameter (Values::rate, &parameters.rate);
    addParameter (Values::depth, &parameters.depth);
    addParameter (Values::centreFrequency, &parameters.centreFrequency);
    addParameter (Values::feedback, &parameters.feedback);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVPhaser::State::loadFromXml (const juce::XmlElement& slotElement)
{
    // The last arguments repeat the defaults in Values; change both together.
    loadAttribute (parameters.rate, slotElement, "RATE", 2.0);
    loadAttribute (parameters.depth, slotElement, "DEPTH", 0.5);
    loadAttribute (parameters.centreFrequency, slotElement, "FREQUENCY", 25.0);
    loadAttribute (parameters.feedback, slotElement, "FEEDBACK", 0.5);
    loadAttribute (parameters.dryWet, slotElement, "DRY_WET", 0.75);
}

void QVPhaser::State::saveToXml (juce::XmlElement& slotElement) const
{
    // These names must match the ones loadFromXml reads, or saved settings are not found again.
    slotElement.setAttribute ("RATE", (double)parameters.rate.getValue());
    slotElement.setAttribute ("DEPTH", (double)parameters.depth.getValue());
    slotElement.setAttribute ("FREQUENCY", (double)parameters.centreFrequency.getValue());
    slotElement.setAttribute ("FEEDBACK", (double)parameters.feedback.getValue());
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVPhaser::QVPhaser (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()),
      phaser (std::make_unique<juce::dsp::Phaser<float>>())
{
}

QVPhaser::~QVPhaser() = default;

void QVPhaser::pickUpParameters() noexcept
{
    const auto& parameters = state->getParameters();
    phaser->setRate (readLimited (parameters.rate));
    phaser->setDepth (readLimited (parameters.depth));
    // Keeps the centre below half the sample rate, as the JUCE phaser requires; at 44100 Hz the
    // cap is 21609 Hz.
    phaser->setCentreFrequency (
        std::min (readLimited (parameters.centreFrequency), (float)(0.49 * sampleRate)));
    phaser->setFeedback (readLimited (parameters.feedback));
    phaser->setMix (readLimited (parameters.dryWet));
}

void QVPhaser::prepare (double sampleRateToUse, int maximumBlockSizeToUse)
{
    sampleRate = sampleRateToUse;
    // At least 1, because 0 means unprepared and process uses this as its loop step.
    maximumBlockSize = std::max (1, maximumBlockSizeToUse);

    // Set before preparing too: preparing settles the processor's internal ramps on the values it has,
    // so a new phaser starts at its own depth, feedback and mix instead of gliding from the defaults.
    pickUpParameters();
    phaser->prepare ({ sampleRate, (juce::uint32)maximumBlockSize, 2 });
    // Repeated now that the processor knows the new sample rate; the first pass ran against its
    // previous one.
    pickUpParameters();
}

void QVPhaser::releaseResources()
{
    // Clears the processor's memory but leaves maximumBlockSize set, so process still runs
    // afterwards.
    phaser->reset();
}

void QVPhaser::reset()
{
    phaser->reset();
}

void QVPhaser::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (maximumBlockSize == 0 || numChannels == 0)
        return;

    pickUpParameters();

    // The processor's work buffers hold one prepared block; a longer host block goes in chunks.
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t)numChannels,
                                        (size_t)numSamples);

    for (int start = 0; start < numSamples; start += maximumBlockSize)
    {
        // With 512 prepared, a host block of 1200 goes through as 512, 512 and 176 samples.
        auto chunk =
            block.getSubBlock ((size_t)start, (size_t)std::min (maximumBlockSize, numSamples - start));
        phaser->process (juce::dsp::ProcessContextReplacing<float> (chunk));
    }
}
} // namespace QVEffects
