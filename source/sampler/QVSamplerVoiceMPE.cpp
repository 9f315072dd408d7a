/*
 * Plays one MPE note through the core, turning the framework's note into a gain, a pitch ratio and
 * modulation values. setSamplerSound must come before the note starts, since noteStarted reads the
 * sound, mode and tempo it stored. While the note runs, the change callbacks rewrite the
 * modulation values and renderNextBlock lets the core ask for the pitch. The note ends with
 * clearCurrentNote: at once when it cannot start or tail off, otherwise when the core reports in
 * rendering that it has finished.
 */
#include "sampler/QVSamplerVoiceMPE.h"

#include <algorithm>
#include <cmath>

#include "sampler/QVSamplerSound.h"

QVSamplerVoiceMPE::QVSamplerVoiceMPE() = default;
QVSamplerVoiceMPE::~QVSamplerVoiceMPE() = default;

void QVSamplerVoiceMPE::setSamplerSound (QVSamplerSound* sound, std::uint8_t mode, double bpm) noexcept
{
    pendingSound = sound;
    voiceMode = mode;
    tempo = bpm;
}

void QVSamplerVoiceMPE::setCurrentSampleRate (double newRate)
{
    juce::MPESynthesiserVoice::setCurrentSampleRate (newRate);
    core.prepare (newRate);
}

bool QVSamplerVoiceMPE::hasValidNote() const noexcept
{
    return currentlyPlayingNote.isValid();
}

double QVSamplerVoiceMPE::getPitchRatio() const noexcept
{
    // A running note is measured against the sound the core holds; pendingSound may already be a
    // different one.
    if (core.getSound() != nullptr)
        return computePitch (core.getSettings());

    return pendingSound != nullptr ? computePitch (pendingSound->readSettings()) : 1.0;
}

double QVSamplerVoiceMPE::computePitch (const QVSamplerSound::Settings& sound) const noexcept
{
    const auto& p = parameters;
    const PitchInputs inputs{ p.transpose.getModulatedValue (0), p.octave.getModulatedValue (0),
                              p.fineTune.getModulatedValue (0),
                              currentlyPlayingNote.initialNote + sound.tune - sound.rootNote,
                              currentlyPlayingNote.totalPitchbendInSemitones };

    // The inputs must hold everything the ratio depends on, or the cache could answer with an old
    // value. A bend of 12 semitones gives 2^(1200/1200) = 2; key 64 on root 60 with tune 0 makes
    // notes 4.
    return pitchCache.get (inputs,
                           [&]
                           {
                               const double bend = std::pow (2.0, inputs.bendSemitones * 100.0 / 1200.0);
                               return QVSamplerVoiceCore::pitchRatio (p, inputs.transpose, inputs.octave,
                                                                      inputs.fineTune, inputs.notes, bend);
                           });
}

void QVSamplerVoiceMPE::noteStarted()
{
    auto* sound = pendingSound;
    const auto note = currentlyPlayingNote;

    // One copy serves the key test, the volume and the pitch, so a settings change in between
    // cannot mix two states.
    const auto settings = sound != nullptr ? sound->readSettings() : QVSamplerSound::Settings();

    if (sound == nullptr || !settings.matchesKey (note.initialNote))
    {
        // Nothing will ever end this note from inside, so the voice is free again at once.
        clearCurrentNote();
        return;
    }

    // Volume counts in percent: velocity 0.5 at volume 80 gives 0.4.
    core.setGain (note.noteOnVelocity.asUnsignedFloat() * (float)settings.volume * 0.01f);

    if (!core.start (sound, getSampleRate(), voiceMode, tempo, computePitch (settings)))
    {
        clearCurrentNote();
        return;
    }

    parameters.strike.value = (float)note.noteOnVelocity.as7BitInt() / 127.0f;
    parameters.lift.value = 64.0f / 127.0f;
    // Run by hand so the sources take this note's values instead of those the previous note left.
    notePressureChanged();
    notePitchbendChanged();
    noteTimbreChanged();
}

void QVSamplerVoiceMPE::noteStopped (bool allowTailOff)
{
    if (allowTailOff)
    {
        if (currentlyPlayingNote.keyState == juce::MPENote::off)
            parameters.lift.value = (float)currentlyPlayingNote.noteOffVelocity.as7BitInt() / 127.0f;

        // The note stays current during the release; renderNextBlock clears it once the core is
        // done.
        if (core.isPlaying() && core.getEnvelope().isActive())
        {
            core.release();
            return;
        }
    }

    clearCurrentNote();
    core.end();
}

void QVSamplerVoiceMPE::notePressureChanged()
{
    parameters.pressure.value = (float)currentlyPlayingNote.pressure.as7BitInt() / 127.0f;
}

void QVSamplerVoiceMPE::notePitchbendChanged()
{
    const auto wheel = currentlyPlayingNote.pitchbend.as14BitInt();
    parameters.bend.wheel = wheel;
    parameters.bend.value = (float)wheel / 16383.0f;
}

void QVSamplerVoiceMPE::noteTimbreChanged()
{
    parameters.timbre.value = (float)currentlyPlayingNote.timbre.as7BitInt() / 127.0f;
}

void QVSamplerVoiceMPE::noteKeyStateChanged()
{
    const auto state = currentlyPlayingNote.keyState;

    if (state == juce::MPENote::off || state == juce::MPENote::sustained)
        parameters.lift.value = (float)currentlyPlayingNote.noteOffVelocity.as7BitInt() / 127.0f;
}

void QVSamplerVoiceMPE::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample,
                                         int numSamples)
{
    if (!core.render (
            outputBuffer, startSample, numSamples, [this] { return getPitchRatio(); },
            [this] { return hasValidNote(); }))
        clearCurrentNote();
}

void QVSamplerVoiceMPE::setTempo (double bpm) noexcept
{
    tempo = bpm;
    core.setTempo (bpm);
}

void QVSamplerVoiceMPE::retarget (juce::MPENote note) noexcept
{
    // Strike, lift and gain are left as they were; the pitch follows because computePitch reads
    // currentlyPlayingNote.
    currentlyPlayingNote = note;
    notePressureChanged();
    notePitchbendChanged();
    noteTimbreChanged();
}

float QVSamplerVoiceMPE::getPlayPosition() const noexcept
{
    return core.getPlayPosition();
}

float QVSamplerVoiceMPE::getCrossfadePosition() const noexcept
{
    return core.getCrossfadePosition();
}
