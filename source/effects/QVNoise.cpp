/*
 * Plays a noise voice from notes and adds it to the audio in the slot. Messages arrive either in
 * the MIDI buffer given to process, which renders up to each one before applying it, or singly
 * through handleMidiMessage. Both paths first bring the engine in line with the parameters, which
 * is also when a requested reset takes effect. The State holds the parameters; the engine holds
 * the synthesiser and the recordings.
 */
#include "effects/QVNoise.h"
#include "effects/QVEffectValues.h"

#include <algorithm>
#include <cmath>

#include "effects/QVNoiseEngine.h"

namespace QVEffects
{

QVNoise::State::State()
{
    addParameter (Values::type, &parameters.type);
    addParameter (Values::tune, &parameters.tune);
    addParameter (Values::volume, &parameters.volume);
    addParameter (Values::attack, &parameters.attack);
    addParameter (Values::decay, &parameters.decay);
    addParameter (Values::sustain, &parameters.sustain);
    addParameter (Values::release, &parameters.release);
}

void QVNoise::State::loadFromXml (const juce::XmlElement& slotElement)
{
    parameters.type.setValue (slotElement.getIntAttribute ("NOISE", 0));

    // Saved as a double, used as whole semitones (truncated); the limit only keeps the conversion
    // defined, the parameter's read limits it to its range.
    const auto tune = juce::jlimit (-1.0e6, 1.0e6, readAttribute (slotElement, "TUNE", 0.0));
    // The cast drops the fraction towards 0, so a saved -3.7 becomes -3.
    parameters.tune.setValue ((int)tune);

    // Missing times read as 0 s, below their ranges: those stages then take no time.
    loadAttribute (parameters.volume, slotElement, "VOLUME", 0.5);
    loadAttribute (parameters.attack, slotElement, "ATTACK", 0.0);
    loadAttribute (parameters.decay, slotElement, "DECAY", 0.0);
    loadAttribute (parameters.sustain, slotElement, "SUSTAIN", 1.0);
    loadAttribute (parameters.release, slotElement, "RELEASE", 0.0);
}

void QVNoise::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("NOISE", parameters.type.getValue());
    slotElement.setAttribute ("TUNE", parameters.tune.getValue());
    slotElement.setAttribute ("VOLUME", (double)parameters.volume.getValue());
    slotElement.setAttribute ("ATTACK", (double)parameters.attack.getValue());
    slotElement.setAttribute ("DECAY", (double)parameters.decay.getValue());
    slotElement.setAttribute ("SUSTAIN", (double)parameters.sustain.getValue());
    slotElement.setAttribute ("RELEASE", (double)parameters.release.getValue());
}

// The first call in the process decodes all the recordings, so building the first instance can
// take noticeably longer than later ones.
QVNoise::QVNoise (QVPlayhead* playheadToUse) : QVNoise (playheadToUse, QVNoiseSamples::getShared()) {}

// The table must not be null: the engine takes its first recording from it while it is being
// built.
QVNoise::QVNoise (QVPlayhead* playheadToUse, std::shared_ptr<const QVNoiseSamples> samples)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()),
      engine (std::make_unique<QVNoiseEngine> (std::move (samples)))
{
}

QVNoise::~QVNoise() = default;

void QVNoise::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize);

    auto& synth = engine->getSynth();
    synth.setCurrentPlaybackSampleRate (sampleRate);
    // Ends a note left over from the previous run at once, with no release tail.
    synth.getNoiseVoice().stopNote (0.0f, false);
    synth.clearSustainPedals();

    // Also carries out a reset that is still pending, so it cannot cut off a note started later.
    engine->updateParameters (state->getParameters());
}

void QVNoise::releaseResources()
{
    reset();
}

void QVNoise::reset()
{
    engine->requestReset();
}

void QVNoise::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    // Returns before the parameter update, so a pending reset waits for a later block that has
    // samples.
    if (numSamples == 0 || buffer.getNumChannels() == 0)
        return;

    // Comes before the messages: a pending reset then stops old notes and not those that start in
    // this block.
    engine->updateParameters (state->getParameters());

    auto& synth = engine->getSynth();
    int rendered = 0;

    for (const auto metadata : midi)
    {
        // MIDI buffers are ordered by position, so everything after this message lies past the end
        // too.
        if (metadata.samplePosition >= numSamples)
            break;

        // Notes, pedals and other channel messages fit in three bytes; longer ones, such as system
        // exclusive, are skipped.
        if (metadata.numBytes > 3 || metadata.numBytes < 1)
            continue;

        // With messages at 100 and 300 in a block of 512, this renders 0 to 99, then 100 to 299,
        // and the call after the loop renders 300 to 511. The maximum keeps the length from going
        // negative if a position lies before what is already rendered.
        const auto end = std::max (rendered, metadata.samplePosition);
        synth.render (buffer, rendered, end - rendered);
        synth.handleMidiMessage (
            juce::MidiMessage (metadata.data, metadata.numBytes, (double)metadata.samplePosition));
        rendered = end;
    }

    synth.render (buffer, rendered, numSamples - rendered);
}

void QVNoise::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    // A pending reset has to be carried out before the message; left to the next process call, it
    // would stop the note started here.
    engine->updateParameters (state->getParameters());
    engine->getSynth().handleMidiMessage (message);
}

bool QVNoise::isVoiceActive() const noexcept
{
    // The voice may still hold its note until the audio thread acts on the reset, so the flag is
    // checked first.
    return !engine->isResetPending() && engine->getSynth().getNoiseVoice().isVoiceActive();
}
} // namespace QVEffects
