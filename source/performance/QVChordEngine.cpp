/*
 * Walks each block in steps from one point of interest to the next: an incoming event, the start
 * of a strummed tone or a pitch-wheel update. Note-ons go through buildChord, which reads the
 * settings and fills builtNotes; the result is either swapped into soundingNotes or used by
 * startGlide as the bend targets of the tones that already sound. Strum delays, ramps and the
 * glide timer are kept between calls, so a chord can start or glide across block borders. The
 * setters and loadState feed the same settings through store, which notifies listeners.
 */
#include "performance/QVChordEngine.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr int pitchWheelCentre = 8192;
constexpr std::size_t eventCopyBytes = 1024;

// Larger sample counts than this cannot come from the panel's values; stored values beyond it must not
// overflow the conversion.
constexpr float maxDelaySamples = 1.0e9f;

// The limit is applied while the value is still a float, because converting a float beyond the int
// range is undefined. NaN fails every comparison, so the negated test sends it to 0.
int toSampleCount (float samples) noexcept
{
    if (!(samples > 0.0f)) // also NaN
        return 0;
    return (int)std::min (samples, maxDelaySamples);
}

// A note-on status with velocity 0 is a release in MIDI, so it is refused here and accepted by
// isNoteOffData.
bool isNoteOnData (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
}

bool isNoteOffData (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && ((data[0] & 0xf0) == 0x80 || ((data[0] & 0xf0) == 0x90 && data[2] == 0));
}
} // namespace

QVChordEngine::QVChordEngine (std::function<int()> pitchBendRange)
    : perNotePitchBendRange (std::move (pitchBendRange))
{
}

QVChordEngine::~QVChordEngine() = default;

// The copy buffer is a member so that its storage is reused from block to block.
void QVChordEngine::prepare (double newSampleRate)
{
    sampleRate = (float)newSampleRate;
    eventCopy.ensureSize (eventCopyBytes);
}

//==============================================================================
int QVChordEngine::wrapNoteIntoRange (std::int64_t note) noexcept
{
    if (note > 127)
        return (int)(note - 12 * ((note - 116) / 12));
    if (note < 0)
        return (int)(note + 12 * ((-note - 1) / 12 + 1));
    return (int)note;
}

// Leaves the chord in builtNotes, in table order and with no tone started; the caller decides
// whether it sounds or serves as glide targets. The random generators live on the stack, so
// nothing is allocated.
void QVChordEngine::buildChord (int note, int velocity, int channel) noexcept
{
    const auto& type = QVChordType::get (getChordType());
    const auto& scaleRow = QVScale::get (getScale());
    const int numTones = type.numIntervals;

    builtNotes.clear();

    // Velocities fall evenly from the played one to the softest; which tone gets which is random.
    std::array<int, QVChordType::maxIntervals> velocities{};
    {
        // With velocity 100, offset 50 and three tones, low is 50 and step 25, giving 100, 75 and
        // 50. The product is 64-bit because the offset is stored without limits.
        const auto lowProduct = (std::int64_t) (100 - (std::int64_t)getVelocityOffset()) * velocity;
        const float low = std::max (1.0f, (float)lowProduct / 100.0f);
        const float step = ((float)velocity - low) / (float)(numTones - 1);

        for (int i = 0; i < numTones; ++i)
        {
            const float value = (float)velocity - (float)i * step;
            // A chord of one tone divides by zero above, which makes the value NaN; that tone then
            // takes the played velocity.
            velocities[(size_t)i] =
                std::isfinite (value) ? (int)juce::jlimit (1.0f, 127.0f, std::trunc (value)) : velocity;
        }

        std::mt19937 shuffler ((std::uint32_t)random.nextInt());
        std::shuffle (velocities.begin(), velocities.begin() + numTones, shuffler);
    }

    // Strum delays belong to the tone positions in table order.
    std::array<int, QVChordType::maxIntervals> delays{};
    {
        // At offset 100 neighbouring tones lie a quarter of a second apart: 12000 samples at 48
        // kHz, so three tones start at 0, 12000 and 24000.
        const float step = sampleRate * 0.25f * (float)getStrumOffset() / 100.0f;

        for (int i = 0; i < numTones; ++i)
            delays[(size_t)i] = toSampleCount (std::trunc ((float)i * step));

        switch (getStrumOffsetMode())
        {
            case 1: // the delays rise with the tone index, so descending is reversed
                std::reverse (delays.begin(), delays.begin() + numTones);
                break;
            case 2:
            {
                std::mt19937 shuffler ((std::uint32_t)random.nextInt());
                std::shuffle (delays.begin(), delays.begin() + numTones, shuffler);
                break;
            }
            // Mode 0 and any unknown stored mode keep the rising delays, so the first tone of the
            // table starts first.
            default:
                break;
        }
    }

    // k = inversion - 2 tones move up an octave from the front, or down from the back when k < 0; the
    // count wraps round the chord when |k| exceeds the number of tones.
    std::array<std::int64_t, QVChordType::maxIntervals> shifts{};
    {
        const std::int64_t k = (std::int64_t)getInversion() - 2;
        const std::int64_t count = k < 0 ? -k : k;

        // Three tones with inversion 6 give k = 4 and shifts 2, 1, 1. With inversion 1, k = -1
        // gives 1, 0, 0, which is reversed and negated below to 0, 0, -1.
        for (int i = 0; i < numTones; ++i)
            shifts[(size_t)i] = count / numTones + (i < count % numTones ? 1 : 0);

        if (k < 0)
        {
            std::reverse (shifts.begin(), shifts.begin() + numTones);
            for (int i = 0; i < numTones; ++i)
                shifts[(size_t)i] = -shifts[(size_t)i];
        }
    }

    const std::int64_t transposition = getKey();
    const std::int64_t octave = getOctaveOffset();

    for (int i = 0; i < numTones; ++i)
    {
        // The scale map replaces the pitch class before the key is added, so the key transposes
        // the finished tone. Octave offset 2 is neutral. The sum is 64-bit since octave and
        // inversion can hold any int.
        const int tone = note + type.intervals[(size_t)i];
        const int pitchClass = tone % 12;
        const std::int64_t result = (std::int64_t) (tone - pitchClass) + scaleRow.map[(size_t)pitchClass] +
                                    transposition + 12 * (shifts[(size_t)i] + octave - 2);

        builtNotes.push_back (
            { wrapNoteIntoRange (result), velocities[(size_t)i], channel, false, delays[(size_t)i] });
    }
}

// The lower bound of 1 keeps the range usable as a divisor when bends are converted to wheel
// positions.
int QVChordEngine::getPitchBendRange() const noexcept
{
    const int range = perNotePitchBendRange ? perNotePitchBendRange() : defaultPerNotePitchBendRange;
    return std::max (1, range);
}

// Sends no notes itself: soundingNotes keeps the pitches of its note-ons, and processMidi later
// sends the wheel positions. Taking over heldNote means that releasing the earlier key no longer
// ends the chord.
void QVChordEngine::startGlide (int note, int velocity, int channel) noexcept
{
    heldNote = note;
    buildChord (note, velocity, channel);

    // The glide moves the tones that sound; a tone the new chord lacks bends back to its own pitch.
    while (builtNotes.size() > soundingNotes.size())
        builtNotes.pop_back();
    // After this both lists have the same length, which the index j in the last loop relies on.
    for (auto j = builtNotes.size(); j < soundingNotes.size(); ++j)
        builtNotes.push_back ({ soundingNotes[j].note, 0, soundingNotes[j].channel, false, 0 });

    // Amount 100 takes five seconds and amount 1 takes 50 ms, or 2400 samples at 48 kHz; lower
    // amounts count as 1.
    const float steps = std::trunc ((float)std::max (getBendAmount(), 1) * (sampleRate * 5.0f) / 100.0f);
    const int glideSteps = std::max (1, toSampleCount (steps));

    // Ramps left from an earlier chord stop where they stand; one ramp per sounding tone.
    for (auto& glide : glides)
    {
        // reset jumps to the target, so the current value has to become the target first, or an
        // unfinished bend would leap to its old end.
        glide.setCurrentAndTargetValue (glide.getCurrentValue());
        glide.reset (glideSteps);
    }
    while (glides.size() > builtNotes.size())
        glides.pop_back();
    while (glides.size() < builtNotes.size())
    {
        glides.emplace_back();
        glides.back().setCurrentAndTargetValue ((float)pitchWheelCentre);
        glides.back().reset (glideSteps);
    }

    const int range = getPitchBendRange();

    // The distance is measured from the pitch of the original note-on, not from the bent pitch,
    // because the wheel position is absolute. With range 48, a tone 60 semitones away bends by 48.
    for (size_t j = 0; j < glides.size(); ++j)
    {
        // Chords further apart than the bend range bend as far as the range goes.
        const int difference = juce::jlimit (-range, range, builtNotes[j].note - soundingNotes[j].note);
        glides[j].setTargetValue (
            (float)juce::MidiMessage::pitchbendToPitchwheelPos ((float)difference, (float)range));
    }
}

void QVChordEngine::endChord (juce::MidiBuffer& midi, int position) noexcept
{
    // builtNotes is emptied when a chord starts normally and stays filled after startGlide, so it
    // tells here whether the wheel may have moved.
    const bool glided = !builtNotes.empty();

    for (const auto& tone : soundingNotes)
    {
        // A tone still waiting for its strum delay has sent no note-on, so it needs no note-off
        // and simply disappears with the list.
        if (!tone.started)
            continue;

        midi.addEvent (juce::MidiMessage::noteOff (tone.channel, tone.note, (juce::uint8)0), position);

        if (glided)
            midi.addEvent (juce::MidiMessage::pitchWheel (tone.channel, pitchWheelCentre), position);
    }

    soundingNotes.clear();
    builtNotes.clear();
    glides.clear();
    heldNote = noChord;
}

// Each pass handles at most one event at position c, starts due tones, sends a due glide update,
// then moves c to the nearest next point. The order lets a chord's undelayed tones start at the
// position of its note-on.
void QVChordEngine::processMidi (juce::MidiBuffer& midi, int numSamples) noexcept
{
    eventCopy.clear();
    eventCopy.addEvents (midi, 0, -1, 0);
    midi.clear();

    if (numSamples <= 0)
        return;

    auto event = eventCopy.cbegin();
    const auto end = eventCopy.cend();
    int c = 0;

    while (c < numSamples)
    {
        // An event placed before the block's start is taken at the current position.
        const int next = event != end ? std::max (c, (*event).samplePosition) : numSamples;

        // Once the events run out, next is numSamples, which c never reaches inside the loop, so
        // the iterator is valid here.
        if (c == next)
        {
            const auto metadata = *event;
            const auto* data = metadata.data;
            const int numBytes = metadata.numBytes;

            if (isNoteOnData (data, numBytes))
            {
                const int note = data[1] & 0x7f;
                const int velocity = data[2] & 0x7f;
                const int channel = (data[0] & 0x0f) + 1;

                if (!isBendEnabled())
                {
                    for (const auto& tone : soundingNotes)
                        if (tone.started)
                            midi.addEvent (
                                juce::MidiMessage::noteOff (tone.channel, tone.note, (juce::uint8)0), c);

                    // soundingNotes must be empty before the swap, so that builtNotes ends up
                    // empty and endChord does not take the chord for a glided one.
                    soundingNotes.clear();
                    heldNote = note;
                    buildChord (note, velocity, channel);
                    soundingNotes.swap (builtNotes);
                }
                else if (heldNote == noChord)
                {
                    heldNote = note;
                    buildChord (note, velocity, channel);
                    soundingNotes.swap (builtNotes);
                    builtNotes.clear();
                    glides.clear();
                }
                else
                {
                    startGlide (note, velocity, channel);
                }
            }
            else if (isNoteOffData (data, numBytes))
            {
                // Releases of other keys are swallowed: after playing C and then E, letting go of
                // C changes nothing and sends nothing.
                if ((data[1] & 0x7f) == heldNote)
                    endChord (midi, c);
            }
            else
            {
                midi.addEvent (data, numBytes, c);
            }

            ++event;
        }

        // The nearest waiting tone bounds the step, so no delay can fall below 0. A delay of 4800
        // in blocks of 512 is 4288 after the first block and the tone starts in a later one.
        int limit = numSamples;
        if (heldNote != noChord)
            for (const auto& tone : soundingNotes)
                if (!tone.started)
                    limit = std::min (limit, c + tone.delay);

        if (c == limit)
        {
            for (auto& tone : soundingNotes)
            {
                if (tone.started || tone.delay != 0)
                    continue;

                midi.addEvent (
                    juce::MidiMessage::noteOn (tone.channel, tone.note, (juce::uint8)tone.velocity), c);
                tone.started = true;
            }
        }

        // The ramps advance 32 samples per message. Resetting the timer at once prevents a second
        // message when several events share this position.
        if (glideTimer <= 0)
        {
            // A ramp left over from a chord with more tones has no tone to bend any more.
            for (size_t j = 0; j < glides.size() && j < soundingNotes.size(); ++j)
            {
                const float value = glides[j].skip (glideUpdateInterval);
                midi.addEvent (juce::MidiMessage::pitchWheel (soundingNotes[j].channel, (int)value), c);
            }
            glideTimer = glideUpdateInterval;
        }

        // After an event, next still equals c, so the step is 0 and the following pass picks up
        // another event at the same position.
        int b = std::min (limit, next);
        const bool glideCounts =
            std::any_of (glides.begin(), glides.end(), [] (const Glide& g) { return g.isSmoothing(); });
        if (glideCounts)
            b = std::min ({ b, c + glideTimer, numSamples });

        for (auto& tone : soundingNotes)
            if (!tone.started)
                tone.delay -= b - c;
        // The timer stands still while no ramp moves, so a finished glide sends no more wheel
        // messages.
        if (glideCounts)
            glideTimer -= b - c;

        c = b;
    }
}

//==============================================================================
template <typename T>
void QVChordEngine::store (std::atomic<T>& member, T value)
{
    if (member.load (std::memory_order_relaxed) == value)
        return;

    member.store (value, std::memory_order_relaxed);
    listeners.call (&Listener::chordEngineChanged);
}

void QVChordEngine::setEnabled (bool value)
{
    store (enabled, value);
}

// Key, scale and chord type are limited here; the amounts, octave, inversion and strum mode are
// stored as given, so the code that reads them has to cope with any int.
void QVChordEngine::setKey (int value)
{
    store (key, juce::jlimit (0, 11, value));
}

void QVChordEngine::setScale (int value)
{
    store (scale, juce::jlimit (0, QVScale::numScales - 1, value));
}

void QVChordEngine::setChordType (int value)
{
    store (chordType, juce::jlimit (0, QVChordType::numTypes - 1, value));
}

void QVChordEngine::setOctaveOffset (int value)
{
    store (octaveOffset, value);
}

void QVChordEngine::setInversion (int value)
{
    store (inversion, value);
}

void QVChordEngine::setVelocityOffset (int value)
{
    store (velocityOffset, value);
}

void QVChordEngine::setStrumOffset (int value)
{
    store (strumOffset, value);
}

void QVChordEngine::setStrumOffsetMode (int value)
{
    store (strumOffsetMode, value);
}

void QVChordEngine::setBendEnabled (bool value)
{
    store (bendEnabled, value);
}

void QVChordEngine::setBendAmount (int value)
{
    store (bendAmount, value);
}

// Writes the members directly rather than through store, which would notify for each changed
// setting. The one call at the end comes even if nothing changed.
void QVChordEngine::reset()
{
    enabled = false;
    key = 0;
    scale = 2;
    chordType = 4;
    octaveOffset = 2;
    inversion = 2;
    velocityOffset = (int)Values::velocityOffset.defaultValue;
    strumOffset = (int)Values::strumOffset.defaultValue;
    strumOffsetMode = 0;
    bendEnabled = false;
    bendAmount = (int)Values::bendAmount.defaultValue;

    listeners.call (&Listener::chordEngineChanged);
}

void QVChordEngine::saveState (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    element->setAttribute ("enabled", isEnabled() ? 1 : 0);
    element->setAttribute ("key", getKey());
    element->setAttribute ("scale", getScale());
    element->setAttribute ("chordType", getChordType());
    element->setAttribute ("octaveOffset", getOctaveOffset());
    element->setAttribute ("inversion", getInversion());
    element->setAttribute ("velocityOffset", getVelocityOffset());
    element->setAttribute ("strumOffset", getStrumOffset());
    element->setAttribute ("strumOffsetMode", getStrumOffsetMode());
    element->setAttribute ("bendEnabled", isBendEnabled() ? 1 : 0);
    element->setAttribute ("bendAmount", getBendAmount());
}

// Going through the setters limits the table indices and can notify up to eleven times. The
// fallbacks differ from the starting values: a missing octaveOffset gives 0, two octaves below the
// neutral 2.
void QVChordEngine::loadState (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    setEnabled (element->getBoolAttribute ("enabled", false));
    setKey (element->getIntAttribute ("key", 0));
    setScale (element->getIntAttribute ("scale", 0));
    setChordType (element->getIntAttribute ("chordType", 0));
    setOctaveOffset (element->getIntAttribute ("octaveOffset", 0));
    setInversion (element->getIntAttribute ("inversion", 0));
    setVelocityOffset (element->getIntAttribute ("velocityOffset", 0));
    setStrumOffset (element->getIntAttribute ("strumOffset", 0));
    setStrumOffsetMode (element->getIntAttribute ("strumOffsetMode", 0));
    setBendEnabled (element->getBoolAttribute ("bendEnabled", false));
    setBendAmount (element->getIntAttribute ("bendAmount", 0));
}

juce::String QVChordEngine::getChordTypeName (int row)
{
    return QVChordType::get (row).name;
}

juce::String QVChordEngine::getScaleName (int row)
{
    return QVScale::get (row).name;
}
