/*
 * Turns the keys held on a layer into a clocked stream of note-ons and note-offs, optionally
 * shaped by a step sequencer. On the audio thread, processIncomingMidi keeps the list of held
 * keys, and renderNextBlock walks the block sample by sample: advance decides whether a hit is
 * due, releaseNotes ends the previous hit and playStepNotes starts the next. Note-offs that fall
 * beyond the block wait in a queue that is carried from block to block. Edits come from the
 * message thread under one lock shared by the state's engines, are repeated on linked layers and
 * reach the audio thread only through atomics and request flags, so rendering does not wait for an
 * edit.
 */
#include "performance/QVArpEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/QVLayer.h"
#include "core/QVPlayhead.h"
#include "performance/QVArpsManager.h"

namespace
{
// Indexed by a step's density: density 3 splits the step into 4 hits. Density 0 leaves only the
// hit at the step's start, and advance returns before it looks that entry up.
constexpr std::array<int, QVArpEngine::maxDensity + 1> ratchetHits{ 1, 2, 3, 4, 6, 8 };
// Semitones, indexed by the step's octave index plus 2, so index 0 lands on the middle entry and
// shifts nothing.
constexpr std::array<int, 5> octaveShifts{ -24, -12, 0, 12, 24 };
constexpr auto defaultStepLength = (QVNoteLength)QVArpEngine::Values::stepLength.defaultValue;
constexpr auto defaultSequencerLength = (int)QVArpEngine::Values::sequencerLength.defaultValue;
// Upper bound for a delayed note-off, about 1.07 billion samples. It leaves room in an int for the
// hit's position in the block to be added to it.
constexpr int maxGateSamples = 1 << 30;
constexpr std::size_t reorderBufferBytes = 4096;

// The result is used as an index into ratchetHits, so the range has to match that table's size.
int limitDensity (int density) noexcept
{
    return juce::jlimit (0, QVArpEngine::maxDensity, density);
}

// advance takes the step counter modulo this length, so an unlimited value could point beyond the
// steps or divide by zero.
int limitSequencerLength (int length) noexcept
{
    return juce::jlimit ((int)QVArpEngine::Values::sequencerLength.minimum, QVArpEngine::maxSequencerLength,
                         length);
}

// The result indexes the play head's table of rate lengths, and saved documents pass through here
// too, so an unknown number ends up at the nearest valid entry.
QVNoteLength limitStepLength (int stepLength) noexcept
{
    return (QVNoteLength)juce::jlimit (0, numNoteLengths - 1, stepLength);
}

bool isValidStep (int step) noexcept
{
    return step >= 0 && step < QVArpEngine::numSteps;
}

// Documents come from other people; a value no float can hold reads as the default.
float readFloat (const juce::XmlElement& element, const char* name, float defaultValue)
{
    const double value = element.getDoubleAttribute (name, defaultValue);
    if (!std::isfinite (value))
        return defaultValue;
    // A finite number too large for a float is pulled to the float limit, as converting it
    // directly would be undefined: 1e60 becomes FLT_MAX. Only infinities and NaN take the default
    // above.
    return (float)juce::jlimit (-(double)FLT_MAX, (double)FLT_MAX, value);
}

// The engine sends its own notes on channel 1, whatever channel the keys came in on, so note-ons
// and note-offs match by note number alone.
juce::MidiMessage makeNoteOff (int note) noexcept
{
    return juce::MidiMessage::noteOff (1, note, (juce::uint8)0);
}
} // namespace

// Only picks the needed controls from the layer and passes them on, so the other constructor can
// build an engine without a QVLayer.
QVArpEngine::QVArpEngine (const QVPlayhead& playheadToUse, const QVLayer& owningLayer,
                          const QVArpsManager* manager)
    : QVArpEngine (playheadToUse,
                   LayerControls{ owningLayer.getIndex(), owningLayer.getEnabled(), owningLayer.getLinked(),
                                  owningLayer.getVoiceMode(), owningLayer.getGlide() },
                   manager)
{
}

QVArpEngine::QVArpEngine (const QVPlayhead& playheadToUse, const LayerControls& owningLayer,
                          const QVArpsManager* manager)
    : playhead (playheadToUse), layer (owningLayer), arpsManager (manager)
{
    // Reserved up front because endAllNotes fills this buffer on the audio thread, where growing
    // it would allocate.
    reorderBuffer.ensureSize (reorderBufferBytes);
}

QVArpEngine::~QVArpEngine() = default;

// Entries may be null. Engines that edit each other need the same array in the same order, since
// getEditLock takes the lock of the first engine in it. Set it before edits begin, or two edits
// could hold different locks.
void QVArpEngine::setStateEngines (const std::array<QVArpEngine*, 4>& engines) noexcept
{
    stateEngines = engines;
}

// The setters call each other and linked engines while holding this lock, which works because a
// juce::CriticalSection can be entered again by the thread that owns it. The audio methods do not
// take it.
juce::CriticalSection& QVArpEngine::getEditLock() const noexcept
{
    // Edits of linked engines reach into each other in any order; one lock for the whole state keeps
    // them from ever waiting on each other in opposite orders.
    for (auto* engine : stateEngines)
        if (engine != nullptr)
            return engine->lock;

    // With no engines set there is nobody to share a lock with, so its own is enough.
    return lock;
}

// A step out of range reads as a default step. The four fields are loaded one by one without the
// lock, so a read during an edit can mix old and new fields.
QVArpStep QVArpEngine::getStep (int step) const noexcept
{
    if (!isValidStep (step))
        return {};

    const auto& values = sequencerSteps[(size_t)step];
    return { values.volume.load (std::memory_order_relaxed), values.pan.load (std::memory_order_relaxed),
             values.octaveIndex.load (std::memory_order_relaxed),
             values.density.load (std::memory_order_relaxed) };
}

QVArpEngine::Steps QVArpEngine::getSequencerSteps() const noexcept
{
    Steps steps;
    for (int i = 0; i < numSteps; ++i)
        steps[(size_t)i] = getStep (i);
    return steps;
}

//==============================================================================
// Audio thread

void QVArpEngine::applyRequests() noexcept
{
    // exchange reads and clears the flag in one operation, so a request arriving meanwhile is not
    // lost. Acquire pairs with the release in setActive, which makes the new active value visible
    // here as well. Both audio entry points call this method, so it does not matter which runs
    // first.
    if (sustainedNotesClearRequested.exchange (false, std::memory_order_acquire))
        sustainedNotes.reset();

    // While the arpeggiator is off it never hears the keys go up; notes kept from before would play on
    // after it is switched on again, so it starts again from the keys pressed then.
    if (heldNotesClearRequested.exchange (false, std::memory_order_acquire))
    {
        heldNoteCount = 0;
        sustainPedalDown = false;
        sustainedNotes.reset();
    }
}

// Updates the held keys and the pedal, and leaves the buffer itself unchanged. Notes are tracked
// even for keys whose hit comes much later, as renderNextBlock reads only the list built here.
void QVArpEngine::processIncomingMidi (const juce::MidiBuffer& midi) noexcept
{
    applyRequests();

    // Raw bytes: building a MidiMessage for a long system-exclusive event would allocate.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        // The messages used below have three bytes; shorter ones, such as program changes or
        // clock, would make the reads below run past their data.
        if (metadata.numBytes < 3)
            continue;

        // Masking the low four bits drops the channel, so keys from different channels share one
        // list.
        const int type = data[0] & 0xf0;
        const int number = data[1] & 0x7f;
        const int value = data[2] & 0x7f;

        // A note-on with velocity 0 is a note-off by the MIDI convention, so it falls through to
        // the release branch.
        if (type == 0x90 && value > 0)
            addHeldNote (number, (std::uint8_t)value);
        else if (type == 0x80 || type == 0x90)
            removeHeldNote (number);
        else if (type == 0xb0 && number == 64)
            setSustainPedal (value >= 64);
    }
}

// Keys are appended in the order they are pressed and are not sorted by pitch; the modes index
// this order. Pressing 64 and then 60 makes the up mode play 64 first. A key already listed keeps
// its place and old velocity, and a key that finds the list full is not added.
void QVArpEngine::addHeldNote (int note, std::uint8_t velocity) noexcept
{
    const auto end = heldNotes.begin() + heldNoteCount;

    if (std::find (heldNotes.begin(), end, note) == end && heldNoteCount < (int)heldNotes.size())
    {
        heldNotes[(size_t)heldNoteCount] = note;
        heldVelocities[(size_t)heldNoteCount] = velocity;
        ++heldNoteCount;
    }

    // Each key press restarts the sequencer pattern, but not the clock or stepIndex, so the beat
    // and the walk through the keys run on. Clearing ratchetIndex also means that, in a step with
    // density that is past its first hit, advance finds a different hit and fires at the next
    // sample.
    stepCounter = 0;
    sequencerPosition.store (0, std::memory_order_relaxed);
    ratchetIndex = 0;
}

void QVArpEngine::removeHeldNote (int note) noexcept
{
    // While the pedal is down the key stays in the list and goes on playing; the mark tells
    // setSustainPedal to remove it when the pedal comes up.
    if (sustainPedalDown)
    {
        sustainedNotes.set ((size_t)note);
        return;
    }

    const auto end = heldNotes.begin() + heldNoteCount;
    const auto found = std::find (heldNotes.begin(), end, note);
    if (found == end)
        return;

    const auto index = (size_t)(found - heldNotes.begin());
    // Closes the gap by moving the later keys down, in both arrays alike so each velocity stays
    // with its note. Removing 64 from 60, 64, 67 leaves 60, 67, and the pressing order is kept.
    std::copy (heldNotes.begin() + index + 1, heldNotes.begin() + heldNoteCount, heldNotes.begin() + index);
    std::copy (heldVelocities.begin() + index + 1, heldVelocities.begin() + heldNoteCount,
               heldVelocities.begin() + index);
    --heldNoteCount;
}

void QVArpEngine::setSustainPedal (bool down) noexcept
{
    // Stored before the loop below: removeHeldNote checks this flag, and with the pedal still
    // marked as down it would only mark the notes again instead of removing them.
    sustainPedalDown = down;

    if (down)
        return;

    for (int note = 0; note < 128; ++note)
        if (sustainedNotes.test ((size_t)note))
            removeHeldNote (note);

    sustainedNotes.reset();
}

void QVArpEngine::renderNextBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    applyRequests();
    // A negative length is treated as an empty block, so positions in the queue are not moved
    // backwards in time.
    numSamples = std::max (0, numSamples);

    if (!isActive())
    {
        endAllNotes (midi);
        // With step and position at zero, switching on again begins with the first hit of a fresh
        // run.
        stepIndex = 0;
        samplePosition = 0.0;
        publishedStepNoteCount.store (0, std::memory_order_relaxed);
        return;
    }

    // Looked up once per block, so a change of tempo or note length takes effect at the next
    // block's start.
    stepLengthInSamples =
        playhead.rateLengths[(size_t)limitStepLength (stepLength.load (std::memory_order_relaxed))];

    // Runs before new notes are made: a MidiBuffer keeps events at the same sample in the order
    // they were added, so an old note-off then precedes a new note-on there. Notes queued later in
    // this call are due after the block and must not be looked at yet.
    emitPendingNoteOffs (midi, numSamples);

    const bool layerEnabled = layer.enabled.getModulatedValue (0) >= 0.5f;

    if (layerEnabled && heldNoteCount > 0)
    {
        renderSamples (midi, numSamples, 0);
    }
    else
    {
        stepIndex = 0;
        // Position zero makes advance fire at once, so the first key pressed after silence plays
        // at the start of the block instead of waiting for a step.
        samplePosition = 0.0;
        // Ends the notes of the last hit. On later idle blocks stepNoteCount is already zero, so
        // the call adds nothing.
        releaseNotes (0, midi, numSamples);
    }

    // What is still waiting moves on to the next block's time line.
    for (int i = 0; i < numPendingNoteOffs; ++i)
        pendingNoteOffs[(size_t)i].position -= numSamples;

    publishedStepNoteCount.store (stepNoteCount, std::memory_order_relaxed);
}

void QVArpEngine::renderSamples (juce::MidiBuffer& midi, int numSamples, int startPosition) noexcept
{
    const int blockEnd = startPosition + numSamples;

    for (int p = startPosition; p < blockEnd; ++p)
    {
        if (advance())
        {
            // The release has to come first: playStepNotes refills the list that releaseNotes
            // empties, and in the other order the new notes would be ended as they start.
            releaseNotes (p, midi, blockEnd);
            playStepNotes (midi, p);
        }

        // The clock counts samples since the run began, not within the step, so small rounding
        // errors do not add up from step to step.
        samplePosition += 1.0;
    }
}

// Returns true when a hit is due at the current sample, and moves the step, sequencer and ratchet
// counters on as it does so. It must therefore be asked once per sample.
bool QVArpEngine::advance() noexcept
{
    // The first sample of a run is a hit by definition. stepIndex is already 0 there, so the
    // comparison further down would not notice it.
    if (samplePosition == 0.0)
        return true;

    // An unprepared play head has no lengths yet; the clock waits for them.
    if (!(stepLengthInSamples > 0.0) || !std::isfinite (stepLengthInSamples))
        return false;

    // Time is measured in pairs of steps so swing can move the boundary inside a pair. Swing 0
    // puts it at 0.5 and 127 at 0.75: with steps of 12000 samples and swing 127, hits fall at 0,
    // 18000, 24000 and 42000. The pair keeps its full length, so swing does not change the tempo.
    const double t = samplePosition / (2.0 * stepLengthInSamples);
    const double pairStart = std::floor (t);
    const double frac = t - pairStart;
    const double swingPoint = (double)swing.load (std::memory_order_relaxed) / 127.0 * 0.25 + 0.5;
    const bool secondOfPair = frac >= swingPoint;
    const std::int64_t step = 2 * (std::int64_t)pairStart + (secondOfPair ? 1 : 0);

    // Any difference counts as one new step. A changed rate can make the step number jump or go
    // back, yet stepCounter rises by one, so the sequencer moves on to its next step without
    // skipping.
    if (step != stepIndex)
    {
        ++stepCounter;
        stepIndex = step;
        const int length = limitSequencerLength (sequencerLength.load (std::memory_order_relaxed));
        sequencerPosition.store ((int)(stepCounter % length), std::memory_order_relaxed);
        ratchetIndex = 0;
        return true;
    }

    if (!isSequencerActive())
        return false;

    const int position = juce::jlimit (0, numSteps - 1, sequencerPosition.load (std::memory_order_relaxed));
    const int density =
        limitDensity (sequencerSteps[(size_t)position].density.load (std::memory_order_relaxed));
    // The step has already had its hit at the start, and density 0 asks for no repeats.
    if (density == 0)
        return false;

    // The part of the pair covered by this step is cut into equal hits. Without swing, a
    // 12000-sample step of density 2 has 3 hits, about 4000 samples apart; with swing, the hits of
    // the longer step spread out and those of the shorter one move together.
    const int hits = ratchetHits[(size_t)density];
    const double start = secondOfPair ? swingPoint : 0.0;
    const double length = secondOfPair ? 1.0 - swingPoint : swingPoint;

    // The hit is kept inside the step: rounding at the step's edges, or a swing that leaves one step of
    // the pair no length, must not make a hit of its own.
    int hit = 0;
    if (length > 0.0)
        hit =
            juce::jlimit (0, hits - 1, (int)std::min ((double)hits, (double)hits * (frac - start) / length));

    // Many samples share one hit number; only the sample where it changes starts a note.
    if (hit == ratchetIndex)
        return false;

    ratchetIndex = hit;
    return true;
}

void QVArpEngine::playStepNotes (juce::MidiBuffer& midi, int position) noexcept
{
    const int count = heldNoteCount;
    if (count <= 0)
        return;

    // The walk through the keys follows stepIndex, which ratchet repeats do not change, so the
    // repeats of one step play the same key except in random mode. The modulo uses the present
    // count, so the index stays in range when keys come and go.
    const auto s = stepIndex;

    auto play = [&] (int heldIndex)
    {
        // makeStepNote must run first, as it appends the note that the next line reads back from
        // the end of the list.
        const int velocity = makeStepNote (heldIndex);
        const int note = stepNotes[(size_t)(stepNoteCount - 1)];

        // A note still sounding is ended first, so the synthesiser sees a fresh note.
        if (noteOnCounts[(size_t)note] > 0)
            midi.addEvent (makeNoteOff (note), position);

        // Counted because two keys can end up on the same note number; releaseNotes sends the
        // note-off when the count is back at zero.
        ++noteOnCounts[(size_t)note];
        ++soundingNoteCount;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)velocity), position);
    };

    switch ((QVArpeggiatorMode)mode.load (std::memory_order_relaxed))
    {
        case QVArpeggiatorMode::up:
            play ((int)(s % count));
            break;
        case QVArpeggiatorMode::down:
            play (count - 1 - (int)(s % count));
            break;
        case QVArpeggiatorMode::upDown:
        {
            // One key would give a period of 2 * 1 - 2 = 0 and a modulo by zero.
            if (count == 1)
            {
                play (0);
                break;
            }
            // The end keys are not repeated at the turn. Four keys give a period of 6 and the
            // indices 0, 1, 2, 3, 2, 1.
            const int r = (int)(s % (2 * count - 2));
            play (r < count ? r : 2 * count - 2 - r);
            break;
        }
        case QVArpeggiatorMode::downUp:
        {
            if (count == 1)
            {
                play (0);
                break;
            }
            // The same period from the other end: four keys give 3, 2, 1, 0, 1, 2.
            const int r = (int)(s % (2 * count - 2));
            play (r < count ? count - 1 - r : r - count + 1);
            break;
        }
        case QVArpeggiatorMode::random:
            // Draws are independent, so a key may repeat. This generator is used here on the audio
            // thread, while the edit tools use editRandom, as juce::Random is not made to be
            // shared between threads.
            play (random.nextInt (count));
            break;
        case QVArpeggiatorMode::all:
            for (int i = stepNoteCount; i < count; ++i)
                play (i);
            break;
        // A mode number from a saved document is stored without a check; one that matches no case
        // plays no notes.
        default:
            break;
    }
}

// Appends the note to stepNotes, where releaseNotes later finds it, and returns the velocity. With
// the sequencer on, the step's volume replaces the velocity of the key.
int QVArpEngine::makeStepNote (int heldIndex) noexcept
{
    const bool validIndex = heldIndex >= 0 && heldIndex < heldNoteCount;
    int velocity = 0;
    int shift = 0;

    if (isSequencerActive())
    {
        const auto& step = sequencerSteps[(size_t)juce::jlimit (
            0, numSteps - 1, sequencerPosition.load (std::memory_order_relaxed))];

        // Volumes are stored as given, so they are limited here: 0.5 gives 63.5 and then 63. A
        // volume of 0 gives velocity 0, which receivers treat as a note-off, so the step is
        // silent.
        const float scaled = step.volume.load (std::memory_order_relaxed) * 127.0f;
        velocity = scaled >= 127.0f ? 127 : (scaled > 0.0f ? (int)scaled : 0); // NaN gives 0

        const int octave = juce::jlimit (-2, 2, step.octaveIndex.load (std::memory_order_relaxed));
        shift = juce::jlimit (-12, 12, octaveShifts[(size_t)(octave + 2)]);
    }
    else
    {
        velocity = validIndex ? heldVelocities[(size_t)heldIndex] : 0;
    }

    // Shifted notes stay valid MIDI notes and valid indices into noteOnCounts. Keys 120 and 125
    // raised by 12 both become 127, which is why sounding notes are counted.
    const int note = juce::jlimit (0, 127, (validIndex ? heldNotes[(size_t)heldIndex] : 0) + shift);

    if (stepNoteCount < (int)stepNotes.size())
        stepNotes[(size_t)stepNoteCount++] = note;

    return velocity;
}

// Here numSamples is the end of the block on the same time line as position. The gate delays the
// note-offs, and stays 0 in the poly mode, where notes end exactly when the next hit begins.
void QVArpEngine::releaseNotes (int position, juce::MidiBuffer& midi, int numSamples) noexcept
{
    int gate = 0;

    const auto& voiceMode = layer.voiceMode;
    const auto modeIndex = voiceMode.valueFromNormalised (voiceMode.getModulatedValue (0));

    if (voiceMode.getElements()[(size_t)modeIndex] != QVVoiceMode::POLY)
    {
        const auto& glideParameter = layer.glide;
        const float glide = juce::jlimit (
            0.0f, 1.0f, glideParameter.valueFromNormalised (glideParameter.getModulatedValue (0)));
        // Outside the poly mode the old note overlaps the new one by half a step at glide 0, up to
        // 0.9 of a step at glide 1. With 12000-sample steps that is 6000 to about 10800 samples.
        const float g = 0.5f + 0.39999998f * (std::isfinite (glide) ? glide : 0.0f);
        // The order of the arguments matters: std::min returns the first one when the second is
        // NaN, so an unusable step length gives the upper bound and not an undefined conversion to
        // int.
        gate = (int)std::min ((double)maxGateSamples, (double)g * stepLengthInSamples);
    }

    for (int i = 0; i < stepNoteCount; ++i)
    {
        const int note = stepNotes[(size_t)i];
        auto& count = noteOnCounts[(size_t)note];

        if (count <= 0)
            continue;

        --count;
        --soundingNoteCount;

        // Only the last of several equal notes sends the note-off, as an earlier one would cut off
        // the others.
        if (count == 0)
            addNoteOff (midi, note, position + gate, numSamples);
    }

    stepNoteCount = 0;
}

void QVArpEngine::addNoteOff (juce::MidiBuffer& midi, int note, int position, int numSamples) noexcept
{
    // A hit at sample 400 of a 512-sample block with a gate of 6000 is due at 6400, so it is
    // queued; renderNextBlock then takes off 512 per block until it falls inside one.
    if (position < numSamples)
    {
        midi.addEvent (makeNoteOff (note), position);
        return;
    }

    if (numPendingNoteOffs < maxPendingNoteOffs)
    {
        pendingNoteOffs[(size_t)numPendingNoteOffs++] = { note, position };
        return;
    }

    // Never drop a note-off: with the queue full it ends the note early instead.
    midi.addEvent (makeNoteOff (note), std::max (0, numSamples - 1));
}

void QVArpEngine::emitPendingNoteOffs (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // Keeps the remaining entries in order by moving them down in place. kept is at most i, so an
    // entry is overwritten only after it has been read.
    int kept = 0;

    for (int i = 0; i < numPendingNoteOffs; ++i)
    {
        const auto pending = pendingNoteOffs[(size_t)i];

        if (pending.position < numSamples)
            midi.addEvent (makeNoteOff (pending.note), std::max (0, pending.position));
        else
            pendingNoteOffs[(size_t)kept++] = pending;
    }

    numPendingNoteOffs = kept;
}

void QVArpEngine::endAllNotes (juce::MidiBuffer& midi) noexcept
{
    // A note may be both sounding and waiting in the queue; the set makes sure it is ended once.
    std::bitset<128> toEnd;

    for (int note = 0; note < 128; ++note)
        if (noteOnCounts[(size_t)note] > 0)
            toEnd.set ((size_t)note);

    for (int i = 0; i < numPendingNoteOffs; ++i)
        toEnd.set ((size_t)pendingNoteOffs[(size_t)i].note);

    // Cleared before the early return, so the counters and the queue are empty on every way out.
    noteOnCounts.fill (0);
    soundingNoteCount = 0;
    numPendingNoteOffs = 0;
    stepNoteCount = 0;

    if (toEnd.none())
        return;

    // The note-offs go before the block's own events, so a key played at the first sample of the block
    // is not ended by them.
    const bool eventsAtStart = !midi.isEmpty() && midi.getFirstEventTime() <= 0;
    // Events at the same sample keep the order of insertion, so adding to midi directly would put
    // the note-offs behind events already at sample 0. In that case they are written to the spare
    // buffer first and the block's events follow.
    auto& target = eventsAtStart ? reorderBuffer : midi;

    if (eventsAtStart)
        reorderBuffer.clear();

    for (int note = 0; note < 128; ++note)
        if (toEnd.test ((size_t)note))
            target.addEvent (makeNoteOff (note), 0);

    if (eventsAtStart)
    {
        reorderBuffer.addEvents (midi, 0, -1, 0);
        // Exchanges the storage instead of copying it back, so the caller's buffer gets the
        // reordered events without an allocation in this step.
        midi.swapWith (reorderBuffer);
    }
}

//==============================================================================
// Message thread

bool QVArpEngine::isCurrentArpEngine() const noexcept
{
    // Without a manager no engine counts as current, so notifyIfCurrent stays silent.
    return arpsManager != nullptr && (int)arpsManager->getCurrentArpEnginePanel() == getLayerIndex();
}

// Calls fn for this engine alone when it is not linked or knows no others, and otherwise for each
// linked engine including this one. Setters therefore pass false for applyToLinked in the
// callback, which stops the call from spreading again.
void QVArpEngine::forEachLinkedEngine (const std::function<void (QVArpEngine&)>& fn)
{
    auto isLinked = [] (const QVArpEngine& engine)
    { return engine.layer.linked.getModulatedValue (0) >= 0.5f; };

    const bool knowsItsState = std::any_of (stateEngines.begin(), stateEngines.end(),
                                            [] (const QVArpEngine* e) { return e != nullptr; });

    if (!knowsItsState || !isLinked (*this))
    {
        fn (*this);
        return;
    }

    for (auto* engine : stateEngines)
        if (engine != nullptr && isLinked (*engine))
            fn (*engine);
}

// For edits that matter only to the panel showing this layer. Calls that go to listeners directly
// reach them whichever layer is shown.
void QVArpEngine::notifyIfCurrent (const std::function<void (Listener&)>& callback)
{
    if (isCurrentArpEngine())
        listeners.call (callback);
}

void QVArpEngine::setActive (bool shouldBeActive, bool applyToLinked)
{
    // Also ends the mutual calls: setSequencerActive switches the arpeggiator on, and switching it
    // off calls back to switch the sequencer off. The second visit finds the value already set.
    if (isActive() == shouldBeActive)
        return;

    const juce::ScopedLock sl (getEditLock());

    // Stored before the requests are raised with release, so an audio thread that sees a request
    // also sees the new state.
    active.store (shouldBeActive, std::memory_order_relaxed);
    sustainedNotesClearRequested.store (true, std::memory_order_release);
    if (!shouldBeActive)
        heldNotesClearRequested.store (true, std::memory_order_release);

    if (!shouldBeActive)
        setSequencerActive (false, true);

    listeners.call ([this] (Listener& l) { l.activeChanged (isActive()); });

    if (applyToLinked)
        forEachLinkedEngine ([this] (QVArpEngine& e) { e.setActive (isActive(), false); });
}

void QVArpEngine::setArpeggiatorMode (QVArpeggiatorMode newMode, bool applyToLinked)
{
    if (getArpeggiatorMode() == newMode)
        return;

    const juce::ScopedLock sl (getEditLock());

    mode.store ((std::uint8_t)newMode, std::memory_order_relaxed);
    notifyIfCurrent ([this] (Listener& l) { l.modeChanged (getArpeggiatorMode()); });

    if (applyToLinked)
        forEachLinkedEngine ([this] (QVArpEngine& e) { e.setArpeggiatorMode (getArpeggiatorMode(), false); });
}

void QVArpEngine::setArpeggiatorNoteLength (QVNoteLength newStepLength, bool applyToLinked)
{
    const juce::ScopedLock sl (getEditLock());

    // Limited on the way in, and unlike the mode it is announced even if the value is unchanged.
    stepLength.store (limitStepLength (newStepLength), std::memory_order_relaxed);
    notifyIfCurrent ([this] (Listener& l) { l.noteLengthChanged (getArpeggiatorNoteLength()); });

    if (applyToLinked)
        forEachLinkedEngine ([this] (QVArpEngine& e)
                             { e.setArpeggiatorNoteLength (getArpeggiatorNoteLength(), false); });
}

void QVArpEngine::setSwing (int newSwing, bool applyToLinked)
{
    const juce::ScopedLock sl (getEditLock());

    swing.store (newSwing, std::memory_order_relaxed);
    notifyIfCurrent ([this] (Listener& l) { l.swingChanged (getSwing()); });

    if (applyToLinked)
        forEachLinkedEngine ([this] (QVArpEngine& e) { e.setSwing (getSwing(), false); });
}

void QVArpEngine::setSequencerActive (bool shouldBeActive, bool applyToLinked)
{
    if (isSequencerActive() == shouldBeActive)
        return;

    const juce::ScopedLock sl (getEditLock());

    // Stored before setActive is called, so a listener told that the arpeggiator is on already
    // finds the sequencer on as well.
    sequencerActive.store (shouldBeActive, std::memory_order_relaxed);

    // The sequencer only plays through the arpeggiator.
    if (shouldBeActive)
        setActive (true, true);

    notifyIfCurrent ([this] (Listener& l) { l.sequencerActiveChanged (isSequencerActive()); });

    if (applyToLinked)
        forEachLinkedEngine ([this] (QVArpEngine& e) { e.setSequencerActive (isSequencerActive(), false); });
}

void QVArpEngine::setSequencerLength (int newLength, bool applyToLinked)
{
    // Limited before the comparison, so asking for more than the maximum while at the maximum
    // counts as no change.
    newLength = limitSequencerLength (newLength);

    if (getSequencerLength() == newLength)
        return;

    const juce::ScopedLock sl (getEditLock());

    sequencerLength.store (newLength, std::memory_order_relaxed);
    notifyIfCurrent ([this] (Listener& l) { l.sequencerLengthChanged (getSequencerLength()); });

    if (applyToLinked)
        forEachLinkedEngine ([this] (QVArpEngine& e) { e.setSequencerLength (getSequencerLength(), false); });
}

void QVArpEngine::setVolumeForStep (int step, float volume)
{
    if (!isValidStep (step) || sequencerSteps[(size_t)step].volume.load (std::memory_order_relaxed) == volume)
        return;

    const juce::ScopedLock sl (getEditLock());

    sequencerSteps[(size_t)step].volume.store (volume, std::memory_order_relaxed);
    // Writes straight into the linked engines' steps instead of calling their setters, so their
    // own listeners are not told.
    copySequencerStepsToLinkedLayers (QVArpSequencerType::volume, step);
    notifyIfCurrent ([step] (Listener& l) { l.volumeForStepChanged (step); });
}

void QVArpEngine::setPanForStep (int step, float pan)
{
    if (!isValidStep (step) || sequencerSteps[(size_t)step].pan.load (std::memory_order_relaxed) == pan)
        return;

    const juce::ScopedLock sl (getEditLock());

    sequencerSteps[(size_t)step].pan.store (pan, std::memory_order_relaxed);
    copySequencerStepsToLinkedLayers (QVArpSequencerType::pan, step);
    notifyIfCurrent ([step] (Listener& l) { l.panForStepChanged (step); });
}

void QVArpEngine::setOctIndexForStep (int step, int octaveIndex)
{
    if (!isValidStep (step) ||
        sequencerSteps[(size_t)step].octaveIndex.load (std::memory_order_relaxed) == octaveIndex)
        return;

    const juce::ScopedLock sl (getEditLock());

    sequencerSteps[(size_t)step].octaveIndex.store (octaveIndex, std::memory_order_relaxed);
    copySequencerStepsToLinkedLayers (QVArpSequencerType::octave, step);
    notifyIfCurrent ([step] (Listener& l) { l.octIndexForStepChanged (step); });
}

void QVArpEngine::setDensityForStep (int step, int density)
{
    // Limited before the comparison below, so a value beyond the range is compared in the form in
    // which it would be stored.
    density = limitDensity (density);

    if (!isValidStep (step) ||
        sequencerSteps[(size_t)step].density.load (std::memory_order_relaxed) == density)
        return;

    const juce::ScopedLock sl (getEditLock());

    sequencerSteps[(size_t)step].density.store (density, std::memory_order_relaxed);
    copySequencerStepsToLinkedLayers (QVArpSequencerType::density, step);
    notifyIfCurrent ([step] (Listener& l) { l.densityForStepChanged (step); });
}

// Runs tool on this engine's own steps, copies the finished row to the linked layers and then
// tells the listeners. Copying after the tool gives linked layers the same random values instead
// of drawing their own. The -1 stands for the whole row.
template <typename Tool>
void QVArpEngine::rewriteRow (QVArpSequencerType row, void (Listener::*callback)(), Tool&& tool)
{
    const juce::ScopedLock sl (getEditLock());

    tool();
    copySequencerStepsToLinkedLayers (row, -1);
    listeners.call (callback);
}

void QVArpEngine::randomVolumeSequence()
{
    rewriteRow (QVArpSequencerType::volume, &Listener::volumeSequenceChanged,
                [this]
                {
                    for (auto& step : sequencerSteps)
                        step.volume.store (editRandom.nextFloat(), std::memory_order_relaxed);
                });
}

void QVArpEngine::randomOctSequence()
{
    rewriteRow (QVArpSequencerType::octave, &Listener::octSequenceChanged,
                [this]
                {
                    // The end of a juce::Range is not included, so this draws from -2 to 2.
                    for (auto& step : sequencerSteps)
                        step.octaveIndex.store (editRandom.nextInt (juce::Range<int> (-2, 3)),
                                                std::memory_order_relaxed);
                });
}

void QVArpEngine::randomPanSequence()
{
    rewriteRow (QVArpSequencerType::pan, &Listener::panSequenceChanged,
                [this]
                {
                    // Spreads 0 to 1 over -50 up to, but not including, 50.
                    for (auto& step : sequencerSteps)
                        step.pan.store (editRandom.nextFloat() * 100.0f - 50.0f, std::memory_order_relaxed);
                });
}

void QVArpEngine::randomDensitySequence()
{
    rewriteRow (QVArpSequencerType::density, &Listener::densitySequenceChanged,
                [this]
                {
                    // Two to four steps get repeats and the rest are set to 0, so the pattern
                    // stays sparse.
                    const int wanted = 2 + editRandom.nextInt (3);
                    std::bitset<numSteps> chosen;

                    // A draw may hit a step already chosen, so the loop counts distinct steps
                    // instead of draws.
                    while ((int)chosen.count() < wanted)
                        chosen.set ((size_t)editRandom.nextInt (numSteps));

                    for (int i = 0; i < numSteps; ++i)
                        sequencerSteps[(size_t)i].density.store (
                            chosen.test ((size_t)i) ? 1 + editRandom.nextInt (5) : 0,
                            std::memory_order_relaxed);
                });
}

void QVArpEngine::resetVolumeSequence()
{
    rewriteRow (QVArpSequencerType::volume, &Listener::volumeSequenceChanged,
                [this]
                {
                    // The resets take their values from a default QVArpStep, so its definition is
                    // the one place for a row's defaults.
                    for (auto& step : sequencerSteps)
                        step.volume.store (QVArpStep{}.volume, std::memory_order_relaxed);
                });
}

void QVArpEngine::resetOctSequence()
{
    rewriteRow (QVArpSequencerType::octave, &Listener::octSequenceChanged,
                [this]
                {
                    for (auto& step : sequencerSteps)
                        step.octaveIndex.store (QVArpStep{}.octaveIndex, std::memory_order_relaxed);
                });
}

void QVArpEngine::resetPanSequence()
{
    rewriteRow (QVArpSequencerType::pan, &Listener::panSequenceChanged,
                [this]
                {
                    for (auto& step : sequencerSteps)
                        step.pan.store (QVArpStep{}.pan, std::memory_order_relaxed);
                });
}

void QVArpEngine::resetDensitySequence()
{
    rewriteRow (QVArpSequencerType::density, &Listener::densitySequenceChanged,
                [this]
                {
                    for (auto& step : sequencerSteps)
                        step.density.store (QVArpStep{}.density, std::memory_order_relaxed);
                });
}

// Replaces the steps of this engine alone; linked layers are not touched. Density is limited here,
// while volume and octave are stored as given and limited when a note is made.
void QVArpEngine::setSequencerSteps (const Steps& steps)
{
    const juce::ScopedLock sl (getEditLock());

    for (int i = 0; i < numSteps; ++i)
    {
        const auto& from = steps[(size_t)i];
        auto& to = sequencerSteps[(size_t)i];
        to.volume.store (from.volume, std::memory_order_relaxed);
        to.pan.store (from.pan, std::memory_order_relaxed);
        to.octaveIndex.store (from.octaveIndex, std::memory_order_relaxed);
        to.density.store (limitDensity (from.density), std::memory_order_relaxed);
    }

    // Told only after every field is stored, so a listener that reads all rows on the first call
    // sees the complete new set.
    listeners.call (&Listener::volumeSequenceChanged);
    listeners.call (&Listener::panSequenceChanged);
    listeners.call (&Listener::octSequenceChanged);
    listeners.call (&Listener::densitySequenceChanged);
}

// A negative step copies the whole row, any other just that step. The index is not checked here,
// so the caller must pass a valid one.
void QVArpEngine::copyRow (QVArpEngine& target, QVArpSequencerType row, int step) const noexcept
{
    const int first = step < 0 ? 0 : step;
    const int last = step < 0 ? numSteps - 1 : step;

    for (int i = first; i <= last; ++i)
    {
        const auto& from = sequencerSteps[(size_t)i];
        auto& to = target.sequencerSteps[(size_t)i];

        switch (row)
        {
            case QVArpSequencerType::volume:
                to.volume.store (from.volume.load (std::memory_order_relaxed), std::memory_order_relaxed);
                break;
            case QVArpSequencerType::octave:
                to.octaveIndex.store (from.octaveIndex.load (std::memory_order_relaxed),
                                      std::memory_order_relaxed);
                break;
            case QVArpSequencerType::pan:
                to.pan.store (from.pan.load (std::memory_order_relaxed), std::memory_order_relaxed);
                break;
            case QVArpSequencerType::density:
                to.density.store (from.density.load (std::memory_order_relaxed), std::memory_order_relaxed);
                break;
            default:
                return;
        }
    }
}

void QVArpEngine::copySequencerStepsToLinkedLayers (QVArpSequencerType row, int step)
{
    if (step != -1 && !isValidStep (step))
        return;

    const int ownIndex = getLayerIndex();

    forEachLinkedEngine (
        [this, row, step, ownIndex] (QVArpEngine& target)
        {
            // forEachLinkedEngine visits this engine too, and copying a row onto itself would be
            // wasted work.
            if (target.getLayerIndex() == ownIndex)
                return;

            const juce::ScopedLock sl (target.getEditLock());
            copyRow (target, row, step);
        });
}

void QVArpEngine::resetAll()
{
    // Held over the whole reset, so no other edit of these engines gets in between; the setters
    // enter the same lock again. The audio thread may still play with some values reset and others
    // not.
    const juce::ScopedLock sl (getEditLock());

    setActive (false, true);
    setSwing ((int)Values::swing.defaultValue, true);
    setArpeggiatorMode (QVArpeggiatorMode::upDown, true);
    setArpeggiatorNoteLength (defaultStepLength, true);
    resetVolumeSequence();
    resetPanSequence();
    resetOctSequence();
    resetDensitySequence();
    setSequencerLength (defaultSequencerLength, true);
}

//==============================================================================
// Saved form

void QVArpEngine::writeToXml (juce::XmlElement* element, bool isPattern) const
{
    if (element == nullptr)
        return;

    // A pattern leaves out the on state, so loading one does not read it.
    if (!isPattern)
        element->setAttribute ("active", isActive() ? 1 : 0);

    element->setAttribute ("sequencerActive", isSequencerActive() ? 1 : 0);
    element->setAttribute ("sequencerLength", getSequencerLength());
    element->setAttribute ("swing", getSwing());
    element->setAttribute ("mode", (int)getArpeggiatorMode());
    element->setAttribute ("stepLength", (int)getArpeggiatorNoteLength());

    // Stays empty and serves as a marker: the step elements are added beside it, not inside it.
    // loadFromXml looks for this child before it reads any steps, so both sides must keep this
    // layout.
    element->createNewChildElement ("sequencerSteps");

    for (int i = 0; i < numSteps; ++i)
    {
        const auto step = getStep (i);
        auto* child = element->createNewChildElement ("step" + juce::String (i));
        child->setAttribute ("volume", (double)step.volume);
        child->setAttribute ("pan", (double)step.pan);
        child->setAttribute ("octaveIndex", step.octaveIndex);
        child->setAttribute ("density", step.density);
    }
}

void QVArpEngine::loadFromXml (const juce::XmlElement* element, bool isPattern)
{
    if (element == nullptr)
        return;

    if (!isPattern)
        setActive (element->getBoolAttribute ("active", isActive()), true);

    // Comes after setActive, which would switch the sequencer off again when the arpeggiator goes
    // off. A document with the sequencer on therefore switches the arpeggiator on too, even as a
    // pattern. A missing sequencer state, length or swing takes its default, while a missing mode
    // or step length keeps the present one.
    setSequencerActive (element->getBoolAttribute ("sequencerActive", false), true);
    setSequencerLength (element->getIntAttribute ("sequencerLength", defaultSequencerLength), true);
    setSwing (element->getIntAttribute ("swing", (int)Values::swing.defaultValue), true);
    setArpeggiatorMode (
        (QVArpeggiatorMode)(std::uint8_t)element->getIntAttribute ("mode", (int)getArpeggiatorMode()), true);

    const int currentLength = getArpeggiatorNoteLength();
    // The noteLength attribute uses another numbering and wins over stepLength when present, so it
    // is translated first. Both forms are limited below.
    const int newLength =
        element->hasAttribute ("noteLength")
            ? noteValueFromLegacyIndex (element->getIntAttribute ("noteLength", currentLength))
            : element->getIntAttribute ("stepLength", currentLength);
    setArpeggiatorNoteLength (limitStepLength (newLength), true);

    // Without the marker the document holds no steps, and all four rows go back to their defaults.
    if (element->getChildByName ("sequencerSteps") == nullptr)
    {
        resetVolumeSequence();
        resetOctSequence();
        resetDensitySequence();
        resetPanSequence();
        return;
    }

    for (int i = 0; i < numSteps; ++i)
    {
        const auto* child = element->getChildByName ("step" + juce::String (i));
        // A single missing step keeps the values it has, unlike a missing attribute of a step that
        // is present, which reads as its default.
        if (child == nullptr)
            continue;

        auto& step = sequencerSteps[(size_t)i];
        step.volume.store (readFloat (*child, "volume", 1.0f), std::memory_order_relaxed);
        step.pan.store (readFloat (*child, "pan", 0.0f), std::memory_order_relaxed);
        step.octaveIndex.store (child->getIntAttribute ("octaveIndex", 0), std::memory_order_relaxed);
        step.density.store (limitDensity (child->getIntAttribute ("density", 0)), std::memory_order_relaxed);
    }

    // The steps above were stored without telling anyone, so each row is passed on once as a
    // whole, and the listeners hear of it after the linked layers match.
    copySequencerStepsToLinkedLayers (QVArpSequencerType::volume, -1);
    copySequencerStepsToLinkedLayers (QVArpSequencerType::density, -1);
    copySequencerStepsToLinkedLayers (QVArpSequencerType::octave, -1);
    copySequencerStepsToLinkedLayers (QVArpSequencerType::pan, -1);

    listeners.call (&Listener::volumeSequenceChanged);
    listeners.call (&Listener::panSequenceChanged);
    listeners.call (&Listener::octSequenceChanged);
    listeners.call (&Listener::densitySequenceChanged);
}
