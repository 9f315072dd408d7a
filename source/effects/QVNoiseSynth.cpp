/*
 * Turns MIDI messages into the start, release or instant stop of a single voice. handleMidiMessage
 * decides from the voice's own key and pedal flags, while sustainPedalDown remembers each
 * channel's pedal even when nothing sounds, so a later note can pick it up. The sound has to be
 * set before the first note on, because that is what a note start hands to the voice.
 */
#include "effects/QVNoiseSynth.h"

namespace QVEffects
{
namespace
{
constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;
} // namespace

QVNoiseSynth::QVNoiseSynth()
{
    noiseVoice = static_cast<QVNoiseVoice*> (addVoice (new QVNoiseVoice()));
}

void QVNoiseSynth::setNoiseSound (QVNoiseSound::Ptr sound)
{
    jassert (noiseSound == nullptr && sound != nullptr);

    // The raw pointer stays valid because addSound stores a counted reference in the base.
    noiseSound = sound.get();
    addSound (sound.get());
}

bool QVNoiseSynth::isSustainPedalDown (int midiChannel) const noexcept
{
    return midiChannel >= 1 && midiChannel <= numMidiChannels && sustainPedalDown[(size_t)(midiChannel - 1)];
}

void QVNoiseSynth::stopAll() noexcept
{
    noiseVoice->stopNote (0.0f, false);
    clearSustainPedals();
}

void QVNoiseSynth::releaseIfNoLongerHeld() noexcept
{
    auto& voice = *noiseVoice;

    if (!voice.isKeyDown() && !voice.isSustainPedalDown() && !voice.isSostenutoPedalDown())
        stopVoice (&voice, 0.0f, true);
}

void QVNoiseSynth::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    const auto channel = message.getChannel();

    if (channel < 1 || channel > numMidiChannels)
        return;

    auto& voice = *noiseVoice;
    const auto playing = voice.isPlayingChannel (channel);
    auto& pedalDown = sustainPedalDown[(size_t)(channel - 1)];

    if (message.isNoteOn())
    {
        // A sounding note stops at once; the new one starts from the top of the recording.
        startVoice (&voice, noiseSound, channel, message.getNoteNumber(), 1.0f);
        // Has to follow startVoice, which sets this flag from the base class's own pedal record,
        // and that record is not kept up here.
        voice.setSustainPedalDown (pedalDown);
    }
    else if (message.isNoteOff())
    {
        // Only the sounding note's own key counts: after 60 and then 62, letting go of 60 leaves
        // 62 playing.
        if (playing && voice.getCurrentlyPlayingNote() == message.getNoteNumber())
        {
            voice.setKeyDown (false);

            if (!voice.isSustainPedalDown() && !voice.isSostenutoPedalDown())
                stopVoice (&voice, 0.0f, true);
        }
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        pedalDown = false;

        // All notes off releases with the release time; all sound off silences at once.
        if (playing)
            stopVoice (&voice, 0.0f, message.isAllNotesOff());
    }
    else if (message.isController())
    {
        // Values 0 to 63 mean up, 64 to 127 down.
        const auto down = message.getControllerValue() >= 64;

        if (message.getControllerNumber() == sustainPedal)
        {
            // Stored before the playing check, so a pedal pressed in silence still holds the next
            // note on this channel.
            pedalDown = down;

            if (!playing)
                return;

            voice.setSustainPedalDown (down);

            if (!voice.isKeyDown())
                releaseIfNoLongerHeld();
        }
        else if (message.getControllerNumber() == sostenutoPedal && playing)
        {
            // Sostenuto only catches a note whose key is down when it is pressed.
            if (!down || voice.isKeyDown())
                voice.setSostenutoPedalDown (down);

            if (!voice.isKeyDown())
                releaseIfNoLongerHeld();
        }
    }
}
} // namespace QVEffects
