/*
 * Plays one sound for one note by joining the synthesiser's voice callbacks to a voice core that
 * does the rendering. A start takes its sound, mode, tempo and bend range from what
 * setSamplerSound stored, not from its own sound argument, so that call has to come first. Wheel
 * moves and legato changes only store numbers; the pitch is worked out from them when the core
 * asks for it during rendering. The voice becomes free through clearCurrentNote, at a refused
 * start, a hard stop or the end reported by the core's render.
 */
#include "sampler/QVSamplerVoice.h"

#include <algorithm>
#include <cmath>

#include "sampler/QVSamplerSound.h"

QVSamplerVoice::QVSamplerVoice() = default;
QVSamplerVoice::~QVSamplerVoice() = default;

void QVSamplerVoice::setSamplerSound (QVSamplerSound* sound, int midiChannel, std::uint8_t mode, double bpm,
                                      int bendRange) noexcept
{
    pendingSound = sound;
    channel = midiChannel;
    voiceMode = mode;
    tempo = bpm;
    pitchBendRange = bendRange;
}

void QVSamplerVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    core.prepare (newRate);
}

double QVSamplerVoice::getPitchRatio() const noexcept
{
    // The core's sound goes first, since the pending one may already belong to the next note.
    if (core.getSound() != nullptr)
        return computePitch (core.getSettings());

    return pendingSound != nullptr ? computePitch (pendingSound->readSettings()) : 1.0;
}

double QVSamplerVoice::computePitch (const QVSamplerSound::Settings& sound) const noexcept
{
    const auto& p = parameters;
    const PitchInputs inputs{ p.transpose.getModulatedValue (0),
                              p.octave.getModulatedValue (0),
                              p.fineTune.getModulatedValue (0),
                              baseNote + sound.tune + legatoOffset - sound.rootNote,
                              pitchWheel,
                              pitchBendRange };

    // Anything new the pitch depends on must join the inputs, or a change in it could go
    // unnoticed.
    return pitchCache.get (inputs,
                           [&]
                           {
                               // Maps 0..16383 to -1..1; fully up with a range of 2 bends by
                               // 2^(2/12), about 1.122.
                               const float wheel = (float)pitchWheel / 16383.0f * 2.0f - 1.0f;
                               const float bend = std::pow (2.0f, wheel * (float)pitchBendRange / 12.0f);
                               return QVSamplerVoiceCore::pitchRatio (p, inputs.transpose, inputs.octave,
                                                                      inputs.fineTune, inputs.notes,
                                                                      (double)bend);
                           });
}

void QVSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                                int currentPitchWheelPosition)
{
    auto* sound = pendingSound;

    // One copy serves the key check, the gain and the first pitch, so an edit meanwhile cannot mix
    // versions.
    const auto settings = sound != nullptr ? sound->readSettings() : QVSamplerSound::Settings();

    if (sound == nullptr || !settings.matchesKey (midiNoteNumber))
    {
        // Nothing will ever end this note from inside, so the voice is free again at once.
        clearCurrentNote();
        return;
    }

    // These must be set before computePitch below reads them.
    baseNote = midiNoteNumber;
    legatoOffset = 0;
    pitchWheel = currentPitchWheelPosition;

    // The sound's volume counts here as it does for MPE voices.
    core.setGain (velocity * (float)settings.volume * 0.01f);

    if (!core.start (sound, getSampleRate(), voiceMode, tempo, computePitch (settings)))
        clearCurrentNote();
}

void QVSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff && core.isPlaying() && core.getEnvelope().isActive())
    {
        // The note stays current through the release; renderNextBlock clears it once the core has
        // finished.
        core.release();
        return;
    }

    clearCurrentNote();
    core.end();
}

void QVSamplerVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchWheel = newPitchWheelValue;
}

void QVSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (!core.render (
            outputBuffer, startSample, numSamples, [this] { return getPitchRatio(); },
            [this] { return getCurrentlyPlayingNote() >= 0; }))
        clearCurrentNote();
}

void QVSamplerVoice::setTempo (double bpm) noexcept
{
    tempo = bpm;
    core.setTempo (bpm);
}

void QVSamplerVoice::retarget (int note) noexcept
{
    // Measured from the starting note, so repeated calls don't add up: from 60, going to 64 and
    // then 67 gives 4, then 7.
    legatoOffset = note - baseNote;
}

float QVSamplerVoice::getPlayPosition() const noexcept
{
    return core.getPlayPosition();
}

float QVSamplerVoice::getCrossfadePosition() const noexcept
{
    return core.getCrossfadePosition();
}
