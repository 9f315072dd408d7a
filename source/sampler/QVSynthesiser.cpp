/*
 * Plays a layer's sounds through the framework's voices. The framework knows a single placeholder
 * sound; noteOn asks the layer which sounds a note calls for, gives each a voice and starts it
 * with the placeholder. renderVoices then writes the voices into the layer's effects stack.
 * Starting a note leaves its sound and round robin positions in atomics, which poll takes out
 * later to update the selection and the listeners. The preview voice stands outside the voice
 * list, so each operation that should reach it handles it separately.
 */
#include "sampler/QVSynthesiser.h"

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVPlayhead.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVLayerSoundListOperations.h"
#include "modulation/QVModulationManager.h"
#include "sampler/QVNoteSounds.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSamplerVoice.h"
#include "sampler/QVSoundSet.h"
#include "sampler/QVVoiceStealing.h"

namespace
{
// Only there for the framework's voice start; the layer's own sounds are matched by the synthesiser.
class Sound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

struct VoiceAccess
{
    static bool startedBefore (const juce::SynthesiserVoice& a, const juce::SynthesiserVoice& b) noexcept
    {
        return a.wasStartedBefore (b);
    }
    static int note (const juce::SynthesiserVoice& v) noexcept { return v.getCurrentlyPlayingNote(); }
    static bool isReleased (const juce::SynthesiserVoice& v) noexcept { return v.isPlayingButReleased(); }
    static bool isKeyDown (const juce::SynthesiserVoice& v) noexcept { return v.isKeyDown(); }
};
} // namespace

QVSynthesiser::QVPreviewVoice::QVPreviewVoice() : voice (std::make_unique<QVSamplerVoice>()) {}

QVSynthesiser::QVPreviewVoice::~QVPreviewVoice() = default;

QVSynthesiser::QVSynthesiser (QVPlayhead& p, QVModulationManager& m, QVLayer& l)
    : playhead (p), modulationManager (m), layer (l), preview (std::make_unique<QVPreviewVoice>())
{
    // Must be the first sound added: noteOn and startPreview fetch it as sound 0.
    addSound (new Sound());

    while (getNumVoices() < numVoices)
        addVoice (new QVSamplerVoice());

    currentNotes.fill (-1);
    // Started once the voices and notes are set up, and stopped first in the destructor, before
    // anything is taken down.
    ticker.start();
}

QVSynthesiser::~QVSynthesiser()
{
    ticker.stop();
    preview.reset();
}

int QVSynthesiser::toMidiVelocity (float velocity) noexcept
{
    // The framework turns MIDI velocity m into m * (1.0f / 127); truncating the product back would give
    // 8 for 9, 12 for 13 and so on, so the velocity range would not match what was played.
    return juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
}

bool QVSynthesiser::isActive (const QVSamplerVoice& voice) noexcept
{
    return voice.getCurrentlyPlayingNote() >= 0;
}

// The cast relies on the list holding nothing but the QVSamplerVoice objects the constructor adds.
QVSamplerVoice* QVSynthesiser::getListVoice (int index) const noexcept
{
    return static_cast<QVSamplerVoice*> (voices[index]);
}

int QVSynthesiser::indexOfVoice (const juce::SynthesiserVoice* voice) const noexcept
{
    for (int i = 0; i < voices.size(); ++i)
        if (voices.getUnchecked (i) == voice)
            return i;
    return -1;
}

juce::SynthesiserVoice* QVSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                         int midiNoteNumber) const
{
    return QVVoiceStealing::choose<VoiceAccess, numVoices, juce::SynthesiserVoice> (
        voices, [soundToPlay] (juce::SynthesiserVoice& v) { return v.canPlaySound (soundToPlay); },
        midiNoteNumber);
}

//==============================================================================
void QVSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    const auto voiceMode = layer.getVoiceMode().getValue();

    if (voiceMode == QVVoiceMode::MONO)
    {
        // The old voices fade with their tails while the new note starts, so several may sound for
        // a moment even in this mode.
        for (auto* v : voices)
            if (v->isVoiceActive())
                v->stopNote (0.0f, true);
    }
    else if (voiceMode == QVVoiceMode::LEGATO)
    {
        for (int i = 0; i < voices.size(); ++i)
        {
            auto* v = getListVoice (i);

            // The first voice with its key still down glides on to the new note, and the return
            // skips both the new voices and the round robin step. With no key held, the note
            // starts as usual.
            if (v->isVoiceActive() && v->isKeyDown())
            {
                v->retarget (midiNoteNumber);
                currentNotes[(size_t)i] = midiNoteNumber;
                return;
            }
        }
    }

    auto& renderer = layer.getRenderer();
    // Read before the step at the end, so all sounds of this note are chosen with the same slot.
    const auto slot = renderer.getRoundRobinIndex (midiNoteNumber);
    const auto midiVelocity = toMidiVelocity (velocity);
    auto* placeholder = getSound (0).get();

    QVNoteSounds<numVoices> chosen;

    chosen.collect (layer, midiNoteNumber, midiVelocity, slot);

    chosen.forEach (
        [&] (QVSamplerSound* sound)
        {
            auto* v =
                static_cast<QVSamplerVoice*> (findFreeVoice (placeholder, midiChannel, midiNoteNumber, true));

            // Leaves only this sound out, without moving its round robin on; the sounds after it
            // are still tried.
            if (v == nullptr)
                return;

            // A stolen voice is cut without a tail before it is given another sound.
            if (v->isVoiceActive())
                v->stopNote (0.0f, false);

            // The sound, its settings and the modulation must be in place before startVoice, which
            // passes on only the placeholder.
            v->setSamplerSound (sound, midiChannel, static_cast<std::uint8_t> (voiceMode), playhead.tempo,
                                pitchBendRange);
            modulationManager.bindVoice (layer, v->getParameters(), midiChannel);
            startVoice (v, placeholder, midiChannel, midiNoteNumber, velocity);

            if (const auto index = indexOfVoice (v); index >= 0)
                currentNotes[(size_t)index] = midiNoteNumber;

            lastStartedSound.store (sound);

            // Stored before the sound moves on, so the index is the one just played. A later note
            // overwrites it if poll has not come by.
            sampleBlink.store ((int)sound->getRoundRobinIndex());
            sound->advanceRoundRobin();
        });

    slotBlink.store (slot);
    renderer.advanceRoundRobin (midiNoteNumber);
}

void QVSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < voices.size(); ++i)
    {
        auto* v = getListVoice (i);

        // Compares with currentNotes because a legato retarget changes the note there. A voice
        // started at 60 and moved to 64 ignores the release of 60 and stops at that of 64.
        if (!v->isVoiceActive() || currentNotes[(size_t)i] != midiNoteNumber ||
            !v->isPlayingChannel (midiChannel))
            continue;

        v->setKeyDown (false);

        // With a pedal down the voice sounds on; its key is already marked as up, so the framework
        // can stop it when the pedal is lifted.
        if (!(v->isSustainPedalDown() || v->isSostenutoPedalDown()))
            stopVoice (v, velocity, allowTailOff);
    }
}

// The buffer passed in is left untouched: each voice is written to the effects stack's buffer for
// its own channel.
void QVSynthesiser::renderVoices (juce::AudioBuffer<float>&, int startSample, int numSamples)
{
    auto& stack = layer.getEffectsStack();

    // The sounding voices, rendered side by side in list order.
    QVSamplerVoice* sounding[numVoices];
    juce::AudioBuffer<float>* outputs[numVoices];
    int count = 0;

    // The bound keeps the count within the fixed arrays, of which only the first count elements
    // are ever set.
    for (int i = 0; i < std::min (voices.size(), numVoices); ++i)
    {
        auto* v = getListVoice (i);

        if (!v->isVoiceActive())
            continue;

        v->setTempo (playhead.tempo);
        sounding[count] = v;
        outputs[count++] = &stack.getChannelBuffer (v->getChannel());
    }

    QVSamplerVoiceCore::renderTogether (sounding, outputs, count, startSample, numSamples);

    if (preview->sound != nullptr)
    {
        auto& v = *preview->voice;
        v.renderNextBlock (stack.getChannelBuffer (v.getChannel()), startSample, numSamples);

        // A preview stopped with a tail keeps its sound until the voice has finished, and is
        // cleared here.
        if (!v.isVoiceActive())
            preview->sound = nullptr;
    }
}

//==============================================================================
void QVSynthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    // A new rate may rebuild the repitching stages: no voice may hold one then.
    if (!juce::approximatelyEqual (newRate, getSampleRate()))
        stopPreview (true);

    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);

    // Prepared whatever the rate: a voice is only ready once its back ends exist, and the framework's
    // default rate says nothing about that.
    preview->voice->setCurrentPlaybackSampleRate (newRate);
}

void QVSynthesiser::setRepitchingPool (QVRepitchingPool& pool)
{
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* voice = getListVoice (i))
            voice->getCore().setRepitchingPool (&pool);

    preview->voice->getCore().setRepitchingPool (&pool);
}

void QVSynthesiser::startPreview (QVSamplerSound& sound)
{
    const juce::ScopedLock sl (lock);

    // There is one preview voice, so the old sound is cut before the new one is set. The
    // framework's lock may be taken again by the thread that holds it, which this nested call
    // needs.
    if (preview->sound != nullptr)
        stopPreview (true);

    // Prepared with the list voices (setCurrentPlaybackSampleRate), never here under the callback lock.
    auto& v = *preview->voice;
    v.setSamplerSound (&sound, 1, static_cast<std::uint8_t> (QVVoiceMode::MONO), playhead.tempo, 2);
    startVoice (&v, getSound (0).get(), 1, sound.readSettings().rootNote, 0.8f);
    preview->sound = &sound;
}

void QVSynthesiser::stopPreview (bool immediately)
{
    const juce::ScopedLock sl (lock);

    if (preview->sound == nullptr)
        return;

    if (immediately)
    {
        stopVoice (preview->voice.get(), 0.0f, false);
        preview->sound = nullptr;
    }
    else
    {
        // The sound stays set during the tail, so that renderVoices goes on rendering it and
        // stopVoicesWhere can still cut it.
        stopVoice (preview->voice.get(), 0.0f, true);
    }
}

void QVSynthesiser::stopAllVoicesNow()
{
    const juce::ScopedLock sl (lock);

    for (auto* v : voices)
        if (v->isVoiceActive())
            stopVoice (v, 0.0f, false);
}

void QVSynthesiser::stopVoicesUsingSound (QVSamplerSound* sound)
{
    stopVoicesWhere ([sound] (const QVSamplerSound* s) { return s == sound; });
}

void QVSynthesiser::stopVoicesUsingSounds (const QVSoundSet& sounds)
{
    stopVoicesWhere ([&sounds] (const QVSamplerSound* s) { return sounds.contains (s); });
}

// Clears a leaving sound from the list voices, the preview and the pending selection, the places
// here that hold on to one. The pending sound is swapped for null only if it is still the one
// tested, as poll takes it without this lock.
template <typename Going>
void QVSynthesiser::stopVoicesWhere (Going&& going)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < voices.size(); ++i)
    {
        auto* v = getListVoice (i);
        if (v->isVoiceActive() && going (v->getSamplerSound()))
            stopVoice (v, 0.0f, false);
    }

    if (preview->sound != nullptr && going (preview->sound))
        stopPreview (true);

    // The sound is about to go; the pending selection must not hand it to the editor.
    if (auto* expected = lastStartedSound.load(); expected != nullptr && going (expected))
        lastStartedSound.compare_exchange_strong (expected, nullptr);
}

void QVSynthesiser::poll()
{
    // Taking the value also empties it, so each started sound is handled once; of several notes
    // between two polls, only the last is selected.
    auto* sound = lastStartedSound.exchange (nullptr);

    if (sound != nullptr && layer.containsSound (sound))
        layer.getSoundListOperations().selectPlayedSound (sound);

    // Here -1 means nothing new, since 0 is a valid index.
    if (const auto sampleIndex = sampleBlink.exchange (-1); sampleIndex >= 0)
        layer.getListeners().call (&QVLayer::Listener::blinkSampleRoundRobinLayer, sampleIndex);

    if (const auto slot = slotBlink.exchange (-1); slot >= 0)
        layer.getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, slot);
}
