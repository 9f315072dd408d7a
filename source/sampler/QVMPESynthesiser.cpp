/*
 * Plays a layer's sounds: a note picks those that match its key, velocity and round-robin slot and
 * starts a voice for each. Rendering gathers the active voices and hands them over as one group,
 * each with the effects buffer of its MIDI channel as output. Starting, rendering and stopping by
 * sound hold voicesLock, since they share the voice list. What a note started is left in three
 * atomics, which poll empties to update the selection and the blink listeners.
 */
#include "sampler/QVMPESynthesiser.h"

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVPlayhead.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVLayerSoundListOperations.h"
#include "modulation/QVModulationManager.h"
#include "sampler/QVNoteSounds.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSamplerVoiceMPE.h"
#include "sampler/QVSoundSet.h"
#include "sampler/QVVoiceStealing.h"

namespace
{
// Answers the voice-stealing template's questions about a voice, so that the choice itself need
// not know the MPE voice type.
struct VoiceAccess
{
    static bool startedBefore (const juce::MPESynthesiserVoice& a,
                               const juce::MPESynthesiserVoice& b) noexcept
    {
        return a.noteOnTime < b.noteOnTime;
    }
    static int note (const juce::MPESynthesiserVoice& v) noexcept
    {
        return v.getCurrentlyPlayingNote().initialNote;
    }
    static bool isReleased (const juce::MPESynthesiserVoice& v) noexcept { return v.isPlayingButReleased(); }
    static bool isKeyDown (const juce::MPESynthesiserVoice& v) noexcept
    {
        const auto state = v.getCurrentlyPlayingNote().keyState;
        // A note held by the pedal alone does not count as key down.
        return state == juce::MPENote::keyDown || state == juce::MPENote::keyDownAndSustained;
    }
};
} // namespace

QVMPESynthesiser::QVMPESynthesiser (juce::MPEInstrument& instrument, QVPlayhead& p, QVModulationManager& m,
                                    QVLayer& l)
    : juce::MPESynthesiser (instrument), playhead (p), modulationManager (m), layer (l)
{
    while (getNumVoices() < numVoices)
        addVoice (new QVSamplerVoiceMPE());

    ticker.start();
}

QVMPESynthesiser::~QVMPESynthesiser()
{
    // Stopped before the members and the base class with its voices are destroyed.
    ticker.stop();
}

void QVMPESynthesiser::setRepitchingPool (QVRepitchingPool& pool)
{
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* voice = getListVoice (i))
            voice->getCore().setRepitchingPool (&pool);
}

QVSamplerVoiceMPE* QVMPESynthesiser::getListVoice (int index) const noexcept
{
    // The cast is unchecked; it holds because the constructor adds voices of this type only.
    return static_cast<QVSamplerVoiceMPE*> (voices[index]);
}

juce::MPESynthesiserVoice* QVMPESynthesiser::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    // Every voice is a candidate. An invalid note is passed as -1, which matches no key.
    return QVVoiceStealing::choose<VoiceAccess, numVoices, juce::MPESynthesiserVoice> (
        voices, [] (juce::MPESynthesiserVoice&) { return true; },
        noteToStealVoiceFor.isValid() ? (int)noteToStealVoiceFor.initialNote : -1);
}

bool QVMPESynthesiser::isVoiceActive (int index) const noexcept
{
    auto* v = voices[index];
    return v != nullptr && v->isActive();
}

void QVMPESynthesiser::noteAdded (juce::MPENote note)
{
    const juce::ScopedLock sl (voicesLock);
    const auto voiceMode = layer.getVoiceMode().getValue();

    // Mono lets the old voices tail off, so they can still sound, and occupy voices, while the new
    // note starts.
    if (voiceMode == QVVoiceMode::MONO)
    {
        for (auto* v : voices)
            if (v->isActive())
                stopVoice (v, v->getCurrentlyPlayingNote(), true);
    }
    else if (voiceMode == QVVoiceMode::LEGATO)
    {
        for (int i = 0; i < voices.size(); ++i)
        {
            auto* v = getListVoice (i);

            if (v->isActive() && !v->isPlayingButReleased())
            {
                // The first voice still held takes over the note and nothing new starts, so the
                // round robin does not advance either. With no such voice, legato goes on to start
                // the note normally.
                v->retarget (note);
                return;
            }
        }
    }

    auto& renderer = layer.getRenderer();
    const int initialNote = note.initialNote;
    // Read once before the loop and advanced once after it, so all sounds of one note come from
    // the same slot.
    const auto slot = renderer.getRoundRobinIndex (initialNote);
    const int velocity = note.noteOnVelocity.as7BitInt();

    QVNoteSounds<numVoices> chosen;

    chosen.collect (layer, initialNote, velocity, slot);

    chosen.forEach (
        [&] (QVSamplerSound* sound)
        {
            // May steal through findVoiceToSteal. Without a voice this sound is skipped, and its
            // own round robin stays where it was.
            auto* v = static_cast<QVSamplerVoiceMPE*> (findFreeVoice (note, true));

            if (v == nullptr)
                return;

            // Sound and modulation must be in place before startVoice, which calls the voice's
            // noteStarted.
            v->setSamplerSound (sound, static_cast<std::uint8_t> (voiceMode), playhead.tempo);
            modulationManager.bindVoiceMPE (layer, v->getParameters(), (int)note.midiChannel);
            startVoice (v, note);

            // When a note starts several sounds, the last one stored is what poll sees.
            lastStartedSound.store (sound);
            sampleBlink.store ((int)sound->getRoundRobinIndex());
            sound->advanceRoundRobin();
        });

    slotBlink.store (slot);
    renderer.advanceRoundRobin (initialNote);
}

void QVMPESynthesiser::noteReleased (juce::MPENote finishedNote)
{
    juce::MPESynthesiser::noteReleased (finishedNote);
}

// The buffer passed in is ignored; the output goes to the layer's effects stack.
void QVMPESynthesiser::renderNextSubBlock (juce::AudioBuffer<float>&, int startSample, int numSamples)
{
    const juce::ScopedLock sl (voicesLock);
    auto& stack = layer.getEffectsStack();

    // The sounding voices, rendered side by side in list order.
    QVSamplerVoiceMPE* sounding[numVoices];
    juce::AudioBuffer<float>* outputs[numVoices];
    int count = 0;

    // The bound keeps the fixed arrays from overflowing should the list ever be longer.
    for (int i = 0; i < std::min (voices.size(), numVoices); ++i)
    {
        auto* v = getListVoice (i);

        if (!v->isActive())
            continue;

        v->setTempo (playhead.tempo);
        sounding[count] = v;
        // Voices on the same MIDI channel get the same buffer, so outputs may hold duplicates.
        outputs[count++] = &stack.getChannelBuffer ((int)v->getCurrentlyPlayingNote().midiChannel);
    }

    QVSamplerVoiceCore::renderTogether (sounding, outputs, count, startSample, numSamples);
}

void QVMPESynthesiser::stopVoicesUsingSound (QVSamplerSound* sound)
{
    stopVoicesWhere ([sound] (const QVSamplerSound* s) { return s == sound; });
}

void QVMPESynthesiser::stopVoicesUsingSounds (const QVSoundSet& sounds)
{
    stopVoicesWhere ([&sounds] (const QVSamplerSound* s) { return sounds.contains (s); });
}

template <typename Going>
void QVMPESynthesiser::stopVoicesWhere (Going&& going)
{
    const juce::ScopedLock sl (voicesLock);

    for (auto* voice : voices)
    {
        auto* v = static_cast<QVSamplerVoiceMPE*> (voice);
        // Stops without a tail-off, as a fading voice would go on using the sound.
        if (v->isActive() && going (v->getSamplerSound()))
            stopVoice (v, v->getCurrentlyPlayingNote(), false);
    }

    // poll can take the pointer without the lock, so it is cleared only if it is still the one
    // just tested.
    if (auto* expected = lastStartedSound.load(); expected != nullptr && going (expected))
        lastStartedSound.compare_exchange_strong (expected, nullptr);
}

void QVMPESynthesiser::poll()
{
    // Each exchange takes a value and leaves "none" behind, so it is handled once; several notes
    // between two polls show only the latest.
    auto* sound = lastStartedSound.exchange (nullptr);

    // The sound may have left the layer since its note started, so membership is checked before it
    // is selected.
    if (sound != nullptr && layer.containsSound (sound))
        layer.getSoundListOperations().selectPlayedSound (sound);

    if (const auto sampleIndex = sampleBlink.exchange (-1); sampleIndex >= 0)
        layer.getListeners().call (&QVLayer::Listener::blinkSampleRoundRobinLayer, sampleIndex);

    if (const auto slot = slotBlink.exchange (-1); slot >= 0)
        layer.getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, slot);
}
