#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

#include "effects/QVNoiseSound.h"
#include "effects/QVNoiseVoice.h"

namespace QVEffects
{
// A synthesiser of exactly one voice and one sound. It keeps its own sustain-pedal positions per MIDI
// channel and handles notes, pedals, all-notes-off and all-sound-off itself; JUCE's note and event
// paths are not used.
class QVNoiseSynth : public juce::Synthesiser
{
public:
    static constexpr int numMidiChannels = 16;

    QVNoiseSynth();

    // Adds the one sound; call once, before any audio.
    void setNoiseSound (QVNoiseSound::Ptr sound);

    QVNoiseSound* getNoiseSound() const noexcept { return noiseSound; }
    QVNoiseVoice& getNoiseVoice() const noexcept { return *noiseVoice; }

    // Audio thread. Messages on a channel outside 1..16 are ignored.
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;

    // Stops the voice at once and forgets every pedal.
    void stopAll() noexcept;

    void clearSustainPedals() noexcept { sustainPedalDown.fill (false); }
    bool isSustainPedalDown (int midiChannel) const noexcept;

    // Adds the voice's output to a range of the buffer.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
    {
        renderVoices (buffer, startSample, numSamples);
    }

private:
    void releaseIfNoLongerHeld() noexcept;

    QVNoiseVoice* noiseVoice = nullptr; // owned by the base
    QVNoiseSound* noiseSound = nullptr; // owned by the base
    std::array<bool, numMidiChannels> sustainPedalDown{};

    JUCE_DECLARE_NON_COPYABLE (QVNoiseSynth)
};
} // namespace QVEffects
