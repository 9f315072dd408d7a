#include "sampler/QVSamplerVoice.h"

#include <algorithm>
#include <cmath>

#include "sampler/QVSamplerSound.h"

namespace
{
constexpr int octaveTable[] = { -24, -12, 0, 12, 24 };
}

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
    const auto* sound = core.getSound() != nullptr ? core.getSound() : pendingSound;
    return sound != nullptr ? computePitch (*sound) : 1.0;
}

double QVSamplerVoice::computePitch (const QVSamplerSound& sound) const noexcept
{
    const auto& p = parameters;
    const auto transpose = p.transpose.valueFromNormalised (p.transpose.getModulatedValue (0));
    const auto octave =
        (size_t)std::min<std::uint64_t> (p.octave.valueFromNormalised (p.octave.getModulatedValue (0)), 4);
    const auto fine = (double)p.fineTune.valueFromNormalised (p.fineTune.getModulatedValue (0));

    const double semitones =
        (double)baseNote + transpose + octaveTable[octave] + sound.tune + legatoOffset - sound.rootNote;
    const float wheel = (float)pitchWheel / 16383.0f * 2.0f - 1.0f;
    const float bend = std::pow (2.0f, wheel * (float)pitchBendRange / 12.0f);

    const double ratio = std::pow (2.0, semitones / 12.0) * (double)bend * std::pow (2.0, fine / 1200.0);
    return std::isfinite (ratio) ? ratio : 1.0;
}

void QVSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                                int currentPitchWheelPosition)
{
    auto* sound = pendingSound;

    if (sound == nullptr || !sound->matchesKey (midiNoteNumber))
    {
        // Nothing will ever end this note from inside, so the voice is free again at once.
        clearCurrentNote();
        return;
    }

    baseNote = midiNoteNumber;
    legatoOffset = 0;
    pitchWheel = currentPitchWheelPosition;

    // The sound's volume counts here as it does for MPE voices.
    core.setGain (velocity * (float)sound->volume * 0.01f);

    if (!core.start (sound, getSampleRate(), voiceMode, tempo, computePitch (*sound)))
        clearCurrentNote();
}

void QVSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff && core.isPlaying() && core.getEnvelope().isActive())
    {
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
