/*
 * Keeps one sampler sound: its samples, the settings that decide when and how it plays, and the
 * packed text those settings are saved as. Editing code changes plain fields while an Edit holds
 * the lock; when the outermost Edit ends, a fresh copy of the settings is published, and changes
 * to the samples publish a new list. Players read the published versions without the lock and
 * count themselves as users between acquireSample and releaseSample. A removed sample is set aside
 * until no reader or user is left, and only then does its handle go back to the pool.
 */
#include "sampler/QVSamplerSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QVPackedBlock.h"
#include "sampler/QVSoundFileHandle.h"
#include "sampler/QVSoundFilePool.h"

namespace
{
// a when v is below a, otherwise the smaller of b and v.
template <typename T>
T limit (T v, T a, T b)
{
    // Unlike juce::jlimit this accepts crossed bounds, which the loop and velocity code can
    // produce: with a = 3 and b = 1, a v of 5 gives 1 and a v of 2 gives 3.
    return v < a ? a : std::min (b, v);
}

// Stored values come from other people's files; anything outside what the editor can set is pulled back
// into range, and a float that is not a number falls back to the default.
float clampStored (float v, float lo, float hi, float fallback)
{
    // Infinities fall back too, not just NaN. The test has to come first, because NaN fails every
    // comparison and would pass through jlimit unchanged.
    if (!std::isfinite (v))
        return fallback;
    return juce::jlimit (lo, hi, v);
}

// The key range, the velocity range and the round-robin slot in one word, a byte for each end of the
// ranges. Ends beyond the MIDI range are pulled in to 0 or 128, which gives the same answer for every
// key and velocity from 0 to 127; the velocity range is kept as its first value and one past its last.
std::uint64_t packNoteFilter (const QVSamplerSound::Settings& settings) noexcept
{
    // Taking 64 bits lets the caller add one to velocityMax without overflow, whatever the stored
    // int32 is.
    const auto end = [] (juce::int64 value)
    { return (std::uint64_t)juce::jlimit<juce::int64> (0, 128, value); };

    // Key range 60..61, velocities 0..127 and slot 0 pack to the bytes 60, 61, 0, 128 from the
    // lowest up, so 0x80003D3C. playsNote unpacks the same layout, so the two must change
    // together.
    return end (settings.keyRange.first) | end (settings.keyRange.second) << 8 |
           end (settings.velocityMin) << 16 | end ((juce::int64)settings.velocityMax + 1) << 24 |
           (std::uint64_t) (std::uint32_t)settings.roundRobinLayer << 32;
}

// A described value held inside its range, falling back to its default.
float clampStored (float v, const QVValueDescription& value)
{
    return clampStored (v, (float)value.minimum, (float)value.maximum, (float)value.defaultValue);
}

std::int32_t clampStored (std::int32_t v, const QVValueDescription& value)
{
    return juce::jlimit ((std::int32_t)value.minimum, (std::int32_t)value.maximum, v);
}

} // namespace

//==============================================================================
QVSamplerSound::Edit::Edit (QVSamplerSound& s) : sound (s), scopedLock (s.lock)
{
    // Setters open Edits inside other Edits on the same thread, so the lock has to be re-entrant.
    // The depth is touched only with the lock held.
    ++sound.editDepth;
}

QVSamplerSound::Edit::~Edit()
{
    // Only the outermost Edit publishes, so a setter that calls other setters shows readers one
    // combined change. This body runs before the scopedLock member is destroyed, so publishing and
    // freeing still happen under the lock.
    if (--sound.editDepth == 0)
    {
        sound.publishSettings();
        sound.freeRemovedSamples();
    }
}

//==============================================================================
QVSamplerSound::QVSamplerSound (QVSoundFilePool& p, std::vector<SampleSource> sources, std::int32_t key,
                                juce::AudioFormatManager& formatManager,
                                juce::AudioThumbnailCache& thumbnailCache, std::uint8_t layerIndex,
                                bool withThumbnail)
    : layer (layerIndex), pool (p), rootNote (key), baseKey (key),
      publishedSettings (std::make_unique<Settings>()), publishedSamples (std::make_unique<SampleList>())
{
    jassert (!sources.empty());
    samples.reserve (sources.size());

    // appendSample fills only the owned list; nothing is visible to readers until publishSamples
    // below.
    for (auto& source : sources)
        appendSample (std::move (source));

    // Starting on the last sample makes the first sequential advance wrap to the first: with three
    // samples, (2 + 1) % 3 is 0.
    roundRobinIndex = juce::jmax (0, (int)samples.size() - 1);
    // The upper end is exclusive, so this pair covers the single key baseKey.
    keyRange = { baseKey, baseKey + 1 };

    if (withThumbnail)
        thumbnail = std::make_unique<juce::AudioThumbnail> (256, formatManager, thumbnailCache);

    // No Edit is opened in the constructor, so both versions are published by hand, replacing the
    // empty ones made in the initialiser list.
    publishSamples();
    publishSettings();
    updatePreloads();
}

QVSamplerSound::~QVSamplerSound()
{
    // The thumbnail drops its reader, which came from the pool, before the samples give their
    // handles back.
    if (thumbnail != nullptr)
        thumbnail->clear();

    // Whoever played the sound stopped first, so no voice holds a sample any more.
    for (auto* list : { &samples, &removedSamples })
        for (auto& sample : *list)
        {
            jassert (sample->users.load() == 0);
            releaseHandle (*sample);
        }

    thumbnail.reset();
}

// Used both when a removed sample is freed and when the sound is destroyed. A sample built from a
// source without a handle has nothing to return.
void QVSamplerSound::releaseHandle (Sample& sample)
{
    if (sample.handle != nullptr)
        pool.releaseHandle (sample.handle);
}

// Takes over the source's handle and adds the sample to the owned list. The caller publishes the
// new list afterwards.
void QVSamplerSound::appendSample (SampleSource&& source)
{
    auto sample = std::make_unique<Sample>();
    sample->location = std::move (source.location);
    sample->file = source.file;
    sample->handle = std::move (source.handle);

    // A tempo of 0 means unknown and starts detection. Without a handle there is no length or rate
    // to measure, so it stays 0, which getBeatLength answers with a beat length of 0.
    auto bpm = source.bpm;
    if (bpm == 0 && sample->handle != nullptr)
        bpm = detectTempo (sample->location, *sample->handle);

    sample->bpm.store (bpm);
    samples.push_back (std::move (sample));
}

//==============================================================================
QVSamplerSound::Settings QVSamplerSound::readSettings() const noexcept
{
    // The version is held while it is copied, so a publish in the meantime cannot mix two sets of
    // settings in the result.
    const auto version = publishedSettings.read();
    return *version;
}

bool QVSamplerSound::playsNote (int key, int velocity, int roundRobinSlot) const noexcept
{
    // The packed word answers correctly only for 0..127. With a key range of 0..200, for instance,
    // its upper byte is 128 and would refuse key 150, so such values are checked against the full
    // settings.
    if (!juce::isPositiveAndBelow (key, 128) || !juce::isPositiveAndBelow (velocity, 128))
    {
        const auto settings = readSettings();
        return settings.matchesKey (key) && settings.matchesVelocity (velocity) &&
               settings.roundRobinLayer == roundRobinSlot;
    }

    // One load brings ranges and slot together, so they belong to the same publish. Relaxed order
    // is enough because no other data is reached through the word.
    const auto filter = noteFilter.load (std::memory_order_relaxed);
    const auto byte = [filter] (int i) { return (int)((filter >> (8 * i)) & 0xff); };

    // Both ranges are tested as first value included, end excluded; the velocity end was stored
    // one past velocityMax for this. The upper 32 bits return the slot with its sign, so -1 comes
    // back as -1.
    return byte (0) <= key && key < byte (1) && byte (2) <= velocity && velocity < byte (3) &&
           (std::int32_t) (std::uint32_t) (filter >> 32) == roundRobinSlot;
}

// Picks a sample and marks it as in use. A non-null result must be handed to releaseSample once,
// or the sample can never be freed after removal.
const QVSamplerSound::Sample* QVSamplerSound::acquireSample (int index) const noexcept
{
    // The list has to stay held until the user count is raised. freeRemovedSamples first waits for
    // old lists to be let go and then looks at the counts, so it sees either the reader or the
    // raised count.
    const auto list = publishedSamples.read();
    const auto& published = list->samples;

    if (published.empty())
        return nullptr;

    // The round-robin index may be stale after a removal, so it is clamped: index 5 in a list of
    // three gives the last sample.
    const auto* sample = published[(size_t)std::clamp (index, 0, (int)published.size() - 1)];
    sample->users.fetch_add (1, std::memory_order_relaxed);
    return sample;
}

void QVSamplerSound::releaseSample (const Sample* sample) noexcept
{
    // The release order pairs with the acquire load in freeRemovedSamples: whatever the player did
    // with the sample is finished before it is destroyed. Null is accepted because acquireSample
    // returns it for an empty list.
    if (sample != nullptr)
        sample->users.fetch_sub (1, std::memory_order_release);
}

int QVSamplerSound::getNumPublishedSamples() const noexcept
{
    const auto list = publishedSamples.read();
    return (int)list->samples.size();
}

void QVSamplerSound::publishSamples()
{
    // The published list holds plain pointers; ownership stays with samples or removedSamples.
    // That is why a removed sample must outlive every reader of an older list.
    auto list = std::make_unique<SampleList>();
    list->samples.reserve (samples.size());

    for (const auto& sample : samples)
        list->samples.push_back (sample.get());

    publishedSamples.publish (std::move (list));
}

void QVSamplerSound::publishSettings()
{
    auto settings = std::make_unique<Settings>();
    settings->keyRange = keyRange;
    settings->velocityMin = velocityMin;
    settings->velocityMax = velocityMax;
    settings->roundRobinLayer = roundRobinLayer;
    settings->roundRobinMode = roundRobinMode;
    settings->rootNote = rootNote;
    settings->tune = tune;
    settings->volume = volume;
    settings->pan = pan;
    settings->repitchMode = repitchMode;
    settings->formantMode = formantMode;
    settings->tempoSync = tempoSync;
    settings->speedFactor = speedFactor;
    settings->start = start;
    settings->end = end;
    // Published loop points are fractions of the sample's length in both modes: with sync on, the
    // getters convert from beats of the selected sample. Changing the selection or its tempo
    // therefore needs a new publish.
    settings->loopStart = getStartLoopPosition();
    settings->loopEnd = getEndLoopPosition();
    settings->loopActive = loopActive;
    settings->pingPong = pingPong;
    settings->reverse = reverse;
    settings->fadeIn = fadeIn;
    settings->fadeOut = fadeOut;
    settings->loopCrossfade = loopCrossfade;
    // Computed before the settings pointer is moved away. The word is stored separately after the
    // publish, so for a moment a reader can see new settings with the old filter.
    const auto filter = packNoteFilter (*settings);
    publishedSettings.publish (std::move (settings));
    noteFilter.store (filter, std::memory_order_relaxed);
}

void QVSamplerSound::freeRemovedSamples()
{
    // Only once no reader can still be looking at a list that held them; then only those no voice plays.
    if (removedSamples.empty() || !publishedSamples.collect())
        return;

    // Walking backwards keeps the indices still to visit valid when an entry is erased. Samples
    // still in use stay in the list for the end of a later outermost Edit, or for the destructor.
    for (auto i = removedSamples.size(); i-- > 0;)
    {
        if (removedSamples[i]->users.load (std::memory_order_acquire) != 0)
            continue;

        releaseHandle (*removedSamples[i]);
        removedSamples.erase (removedSamples.begin() + (std::ptrdiff_t)i);
    }
}

//==============================================================================
void QVSamplerSound::addSample (const kiln::File& location, std::unique_ptr<QVSoundFileHandle> handle)
{
    if (handle == nullptr)
        return;

    const Edit edit (*this);
    // The tempo of 0 makes appendSample detect one from the file name and length.
    appendSample (SampleSource{ 0, std::move (handle), location, location.getLocalFile() });
    publishSamples();

    // The new sample becomes the selected one, so synced loop points are measured on its beats
    // from here on.
    selectedSample = (int)samples.size() - 1;
    updatePreloads();
    updateThumbnail();
}

void QVSamplerSound::removeSample (std::int32_t index)
{
    const auto n = (int)samples.size();

    // The last remaining sample cannot be removed, so the list never becomes empty here and the
    // clamps below have a valid upper end.
    if (n <= 1 || index < 0 || index >= n)
        return;

    {
        const Edit edit (*this);

        // Keeps the selection on the same sample when an earlier one goes: selected 2, removing 0,
        // gives 1. Removing the selected sample itself selects its successor, or its predecessor
        // when it was the last.
        if (index < selectedSample || selectedSample == n - 1)
            --selectedSample;

        // Voices may be playing it: it goes once none does (freeRemovedSamples).
        removedSamples.push_back (std::move (samples[(size_t)index]));
        // The slot holds a null pointer after the move, so it must be erased before the list is
        // published.
        samples.erase (samples.begin() + index);
        publishSamples();

        // The next note must start on a sample that still exists; a later sample keeps its turn.
        auto next = roundRobinIndex.load();
        if (index < next)
            --next;
        // The clamp matters when the sample whose turn it was is removed from the end: with three
        // samples and the index at 2, removing sample 2 leaves 1.
        roundRobinIndex = juce::jlimit (0, (int)samples.size() - 1, next);
    }

    updateThumbnail();
}

void QVSamplerSound::setSelectedSample (std::int32_t index)
{
    if (!juce::isPositiveAndBelow (index, (int)samples.size()))
        return;

    {
        // The loop points in beats are measured on the selected sample.
        const Edit edit (*this);
        selectedSample = index;
    }

    updateThumbnail();
}

void QVSamplerSound::setSampleBPM (std::int32_t sampleIndex, std::int32_t bpm)
{
    // The Edit is needed even though the tempo is atomic: with sync on, the published loop points
    // depend on the selected sample's tempo and are recomputed when it closes.
    const Edit edit (*this);

    if (juce::isPositiveAndBelow (sampleIndex, (int)samples.size()))
        samples[(size_t)sampleIndex]->bpm = bpm;
}

// Every sample must last at most 60 seconds: at 44100 Hz, 2646000 frames pass and one more fails.
// A rate of zero or less counts as unavailable and also keeps the division from running.
bool QVSamplerSound::isTimeStretchAvailable() const
{
    for (const auto& sample : samples)
    {
        const auto rate = sample->handle->getSampleRate();
        if (rate <= 0.0 || (double)sample->handle->getLengthInSamples() / rate > 60.0)
            return false;
    }

    return true;
}

//==============================================================================
std::int32_t QVSamplerSound::detectTempo (const kiln::File& location, const QVSoundFileHandle& handle)
{
    // Only the bare name is searched for numbers, so digits in a folder name or in an extension
    // such as mp3 do not count.
    return detectTempo (location.getLocalFile().getFileNameWithoutExtension(),
                        (std::int32_t)handle.getLengthInSamples(), handle.getSampleRate());
}

// Numbers in the name come first: exactly one distinct number within the bpm range is taken as it
// is. Otherwise the length decides which tempo gives a natural number of beats, and numbers in the
// name are preferred when they agree with that tempo or its halves and doubles.
std::int32_t QVSamplerSound::detectTempo (const juce::String& name, std::int32_t lengthInSamples,
                                          double sampleRate)
{
    constexpr auto lowest = (int)Values::bpm.minimum, highest = (int)Values::bpm.maximum;

    std::vector<int> candidates;
    const auto text = name.toStdString();

    for (size_t i = 0; i < text.size();)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            ++i;
            continue;
        }

        // Each run of digits is read as one number. Once it passes the int32 limit the value
        // restarts from 0, so the 64-bit sum cannot overflow, and the flag discards the whole run
        // however it ends.
        std::int64_t value = 0;
        bool tooLarge = false;

        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        {
            value = value * 10 + (text[i] - '0');
            if (value > std::numeric_limits<std::int32_t>::max())
            {
                tooLarge = true;
                value = 0;
            }
        }

        if (!tooLarge && value >= lowest && value <= highest)
            candidates.push_back ((int)value);
    }

    // Sorting and removing duplicates lets a name that repeats the same number still count as
    // unambiguous. It also makes front() the lowest candidate in the fallback below.
    std::sort (candidates.begin(), candidates.end());
    candidates.erase (std::unique (candidates.begin(), candidates.end()), candidates.end());

    if (candidates.size() == 1)
        return candidates.front();

    const auto len = (float)lengthInSamples;
    const auto rate = (float)sampleRate;
    int best = 0;

    // Without frames or a rate nothing fits; the search would never end below.
    if (len > 0.0f && rate > 0.0f)
    {
        // Each rounding error is at most 0.5, so the combined error stays below about 0.71 and a
        // starting value of 1 is beaten by the first usable tempo.
        float bestError = 1.0f;

        for (int t = lowest; t <= highest; ++t)
        {
            // Scores how near the length is to a whole number of beats and to a power of two.
            // 88200 frames at 44100 Hz are 4 beats at 120 bpm, error 0; at 90 bpm they are 3
            // beats, whole, but log2 is 1.585, error 0.415.
            const float beats = len / ((60.0f / (float)t) * rate);
            const float lb = std::log2 (beats);
            const float a = std::round (lb) - lb;
            const float b = std::round (beats) - beats;
            const float error = std::sqrt (a * a + b * b);

            // The strict comparison keeps the lowest tempo among equally good ones; its doubles
            // come back into play in the fitted list.
            if (error < bestError)
            {
                bestError = error;
                best = t;
            }
        }
    }

    if (best == 0)
        return candidates.empty() ? (int)Values::bpm.defaultValue : candidates.front();

    // Halving or doubling the tempo does the same to the beat count, so those tempos fit about as
    // well. Halves use integer division, so 75 is followed by 37.
    std::vector<int> fitted{ best };
    for (int h = best / 2; h >= lowest; h /= 2)
        fitted.push_back (h);
    for (int d = best * 2; d <= highest; d *= 2)
        fitted.push_back (d);

    std::sort (fitted.begin(), fitted.end());
    fitted.erase (std::unique (fitted.begin(), fitted.end()), fitted.end());

    // A number from the name wins when it is within 1 of a fitted tempo, and the name's number is
    // returned, not the fitted one: 119 beside a fitted 120 gives 119. Lower candidates are tried
    // first.
    for (auto c : candidates)
        for (auto f : fitted)
            if (std::abs (c - f) < 2)
                return c;

    // With no help from the name, the fitted tempo nearest their mean is chosen. For 60, 120 and
    // 240 the mean is 140, the distances are 80, 20 and 100, and the result is 120. A tie keeps
    // the lower tempo.
    float mean = 0.0f;
    for (auto f : fitted)
        mean += (float)f;
    mean /= (float)fitted.size();

    int result = fitted.front();
    float distance = std::abs ((float)result - mean);

    for (auto f : fitted)
    {
        const auto d = std::abs ((float)f - mean);
        if (d < distance)
        {
            distance = d;
            result = f;
        }
    }

    return result;
}

//==============================================================================
std::int32_t QVSamplerSound::getRoundRobinIndex() const noexcept
{
    return roundRobinIndex.load (std::memory_order_relaxed);
}

void QVSamplerSound::advanceRoundRobin() noexcept
{
    // Counts the published list, because this runs without the lock and the owned list may be
    // changing.
    const auto n = getNumPublishedSamples();
    const auto mode = publishedSettings.read()->roundRobinMode;
    const auto current = roundRobinIndex.load (std::memory_order_relaxed);
    auto next = current;

    // Besides having nothing to choose, this keeps the random draws below from being asked for an
    // empty range.
    if (n <= 1)
    {
        next = 0;
    }
    else
    {
        switch (mode)
        {
            case 0:
                next = (current + 1) % n;
                break;
            case 1:
            {
                // Picks any sample but the current one by drawing from n - 1 values and stepping
                // over it. With n = 4 and current = 1, the draws 0, 1, 2 become 0, 2, 3.
                juce::Random random;
                const auto r = random.nextInt (n - 1);
                next = r < current ? r : r + 1;
                break;
            }
            case 2:
            {
                juce::Random random;
                next = random.nextInt (n);
                break;
            }
            // An unknown mode leaves the index where it is, so the same sample keeps playing.
            // setRoundRobinMode stores its value unchecked and relies on this.
            default:
                break;
        }
    }

    // A sample removed meanwhile may have moved the index; the next note clamps whatever it finds.
    roundRobinIndex.store (next, std::memory_order_relaxed);
}

void QVSamplerSound::setRoundRobinMode (std::int32_t mode)
{
    const Edit edit (*this);
    roundRobinMode = mode;
}

// The slot is compared for equality in playsNote: the sound answers only notes that carry this
// same slot.
void QVSamplerSound::setRoundRobinLayer (std::int32_t slot)
{
    const Edit edit (*this);
    roundRobinLayer = slot;
}

//==============================================================================
void QVSamplerSound::setRootNote (std::int32_t note)
{
    const Edit edit (*this);
    rootNote = note;
}

// The base key is saved with the sound but is not among the published settings. setSoundRange
// overwrites it with the start of a new range.
void QVSamplerSound::setBaseKey (std::int32_t key)
{
    const Edit edit (*this);
    baseKey = key;
}

void QVSamplerSound::setSoundRange (std::pair<std::int32_t, std::int32_t> range)
{
    // Empty or reversed ranges are refused, and an unchanged one causes no publish.
    if (range.second - range.first <= 0 || range == keyRange)
        return;

    const Edit edit (*this);
    auto s = juce::jlimit (0, 127, range.first);
    const auto e = juce::jlimit (0, 127, range.second);

    if (e < s)
        s = e;

    keyRange = { s, e };
    baseKey = s;
}

void QVSamplerSound::setSoundRangeMin (std::int32_t key)
{
    // This Edit keeps keyRange steady between reading it here and the nested setter. A key at or
    // above the upper end produces an empty pair, which setSoundRange refuses: 70 against 60..65
    // becomes {70, 70} and changes nothing.
    const Edit edit (*this);
    setSoundRange ({ key, std::max (key, keyRange.second) });
}

void QVSamplerSound::setSoundRangeMax (std::int32_t key)
{
    const Edit edit (*this);
    setSoundRange ({ std::min (keyRange.first, key), key });
}

void QVSamplerSound::setMappedVelocityRange (std::pair<std::int32_t, std::int32_t> range)
{
    const Edit edit (*this);
    // Each new end is limited against the other end's old value, so moving both at once may not
    // reach the requested pair.
    const auto oldMin = velocityMin, oldMax = velocityMax;
    auto newMin = limit (range.first, 0, oldMax - minimumVelocitySpan);
    const auto newMax = limit (range.second, oldMin + minimumVelocitySpan, 127);

    // The ends can cross when the request is reversed; the lower then comes down to the upper.
    if (newMax < newMin)
        newMin = newMax;

    velocityMin = newMin;
    velocityMax = newMax;
}

void QVSamplerSound::setMappedVelocityMin (std::int32_t velocity)
{
    const Edit edit (*this);
    // A value too close to the other end is ignored rather than clamped, so the lower end stays
    // where it was.
    if (velocity < velocityMax - minimumVelocitySpan)
        setMappedVelocityRange ({ velocity, velocityMax });
}

void QVSamplerSound::setMappedVelocityMax (std::int32_t velocity)
{
    const Edit edit (*this);
    if (velocity > velocityMin + minimumVelocitySpan)
        setMappedVelocityRange ({ velocityMin, velocity });
}

//==============================================================================
float QVSamplerSound::getLength() const
{
    // A length of 0 stands for no selected sample; the beat and loop code tests for it before
    // dividing.
    if (!juce::isPositiveAndBelow (selectedSample, (int)samples.size()))
        return 0.0f;
    return (float)(std::int32_t)samples[(size_t)selectedSample]->handle->getLengthInSamples();
}

float QVSamplerSound::getBeatLength() const
{
    if (!juce::isPositiveAndBelow (selectedSample, (int)samples.size()))
        return 0.0f;

    const auto& sample = *samples[(size_t)selectedSample];
    const auto bpm = sample.bpm.load();
    if (bpm <= 0)
        return 0.0f;

    // Frames per beat: 44100 Hz at 120 bpm gives 22050, and at 128 bpm 20671.875.
    return (float)(sample.handle->getSampleRate() * 60.0 / (double)bpm);
}

float QVSamplerSound::getBeatLengthWhole() const
{
    // Drops the fraction, so 20671.875 becomes 20671. Snapping positions to beats uses this value,
    // while the loop position getters use the exact one.
    return (float)(std::int64_t)getBeatLength();
}

// Brings a synced loop back inside the whole beats between start and end. Returns false, changing
// nothing, when not even one whole beat fits; the callers then turn sync off.
bool QVSamplerSound::fitSyncedLoop()
{
    const auto L = getLength();
    const auto Si = getBeatLengthWhole();

    if (L <= 0.0f || Si <= 0.0f)
        return false;

    // The start rounds up and the end down. With 88200 frames, 22050 per beat, start 0.3 and end
    // 1, the usable beats are 2 to 4.
    const auto first = (int)std::ceil (L * start / Si);
    const auto last = (int)std::floor (L * end / Si);
    const auto hi = std::max (first, last);

    if (hi - first < 1)
        return false;

    // Stored beats are whole numbers divided by 100; rounding keeps 0.29 at beat 29.
    const auto ls = juce::roundToInt (loopStart * 100.0f);
    const auto le = std::max (ls, juce::roundToInt (loopEnd * 100.0f));
    int newStart, newEnd;

    // An overlapping loop is trimmed: 0..3 within 2..4 becomes 2..3. One lying wholly outside is
    // moved with its length kept, or takes the full span if it is too long: 0..2 becomes 2..4.
    if (ls < hi && le > first)
    {
        newStart = std::max (first, ls);
        newEnd = std::min (hi, le);
    }
    else
    {
        const auto d = le - ls;
        if (d >= hi - first)
        {
            newStart = first;
            newEnd = hi;
        }
        else
        {
            newStart = limit (ls, first, hi - d);
            newEnd = newStart + d;
        }
    }

    loopStart = (float)newStart / 100.0f;
    loopEnd = (float)newEnd / 100.0f;
    return true;
}

void QVSamplerSound::setStartSoundPosition (float x)
{
    const auto gap = minimumGap;

    // Written as !(x >= 0) so that NaN is refused as well. The upper bound leaves room for the
    // minimum gap before the end of the sample.
    if (x == start || !(x >= 0.0f) || x >= 1.0f - gap)
        return;

    const Edit edit (*this);
    start = x;

    if (x >= end - gap)
        end = std::min (1.0f, x + gap);

    // The getter gives a fraction comparable with x, whereas loopStart itself is in hundredths of
    // beats. If the loop cannot be refitted, turning sync off converts the points to fractions.
    if (loopPositionSync && x > getStartLoopPosition())
        if (!fitSyncedLoop())
            setLoopPositionSync (false);

    // Tests the flag again because the step above may just have turned sync off; the converted
    // points still need to be pushed past the new start.
    if (!loopPositionSync && start >= loopStart)
    {
        loopStart = start;
        if (loopEnd - start <= gap)
            loopEnd = start + gap;
    }

    updatePreloads();
}

void QVSamplerSound::setEndSoundPosition (float x)
{
    const auto gap = minimumGap;

    if (x == end || !(x <= 1.0f) || x <= gap)
        return;

    const Edit edit (*this);
    end = x;

    // The mirror of setStartSoundPosition: the end pushes the start back to keep the gap, then the
    // loop is fitted or pulled in the same way.
    if (start + gap > x)
        start = std::max (0.0f, x - gap);

    if (loopPositionSync && getEndLoopPosition() > end)
        if (!fitSyncedLoop())
            setLoopPositionSync (false);

    if (!loopPositionSync && loopEnd >= end)
    {
        loopEnd = end;
        if (loopStart + gap > end)
            loopStart = end - gap;
    }

    updatePreloads();
}

void QVSamplerSound::setStartLoopPosition (float x)
{
    if (x == loopStart || !std::isfinite (x))
        return;

    const Edit edit (*this);
    const auto gap = minimumGap;

    if (loopPositionSync)
    {
        const auto L = getLength();
        const auto Si = getBeatLengthWhole();
        // With sync on, x is in hundredths of beats and limited to whole beats between start and
        // end: 88200 frames, 22050 per beat, start 0.3 and end 1 allow 0.02 to 0.04. Without a
        // beat length both limits are 0.
        const auto lower = Si > 0.0f ? std::ceil (L * start / Si) / 100.0f : 0.0f;
        const auto upper = Si > 0.0f ? std::floor (L * end / Si) / 100.0f : 0.0f;
        loopStart = limit (x, lower, upper);

        // Compares rounded beat numbers, since hundredths are inexact as floats, and keeps the
        // loop at least one beat long.
        if (juce::roundToInt (loopStart * 100.0f) >= juce::roundToInt (loopEnd * 100.0f))
            loopEnd = loopStart + 0.01f;
    }
    else
    {
        loopStart = limit (x, start, end - gap);

        if (loopStart > loopEnd - gap)
            loopEnd = loopStart + gap;
    }

    updatePreloads();
}

void QVSamplerSound::setEndLoopPosition (float x)
{
    if (x == loopEnd || !std::isfinite (x))
        return;

    const Edit edit (*this);
    const auto gap = minimumGap;

    if (loopPositionSync)
    {
        const auto L = getLength();
        const auto Si = getBeatLengthWhole();
        // Both limits sit one beat above those of the loop start. The lower leaves room for one
        // beat; the upper matches the extra beat setLoopPositionSync gives a loop that ran to the
        // end of the sample.
        const auto lower = Si > 0.0f ? (std::ceil (L * start / Si) + 1.0f) / 100.0f : 0.0f;
        const auto upper = Si > 0.0f ? (std::floor (L * end / Si) + 1.0f) / 100.0f : 0.0f;
        loopEnd = limit (x, lower, upper);

        if (juce::roundToInt (loopEnd * 100.0f) <= juce::roundToInt (loopStart * 100.0f))
            loopStart = loopEnd - 0.01f;
    }
    else
    {
        loopEnd = limit (x, start + gap, end);

        if (loopStart + gap > loopEnd)
            loopStart = loopEnd - gap;
    }

    updatePreloads();
}

// Takes a fraction of the sample whatever the mode and converts it to the stored unit. With 88200
// frames and 22050 per beat, 0.5 is beat 2, stored as 0.02.
void QVSamplerSound::setStartLoopPositionRel (float fraction)
{
    const auto Si = getBeatLengthWhole();

    if (loopPositionSync && Si > 0.0f)
        setStartLoopPosition (std::round (getLength() * fraction / Si) / 100.0f);
    else
        setStartLoopPosition (fraction);
}

void QVSamplerSound::setEndLoopPositionRel (float fraction)
{
    const auto Si = getBeatLengthWhole();

    if (loopPositionSync && Si > 0.0f)
        setEndLoopPosition (std::round (getLength() * fraction / Si) / 100.0f);
    else
        setEndLoopPosition (fraction);
}

float QVSamplerSound::getStartLoopPosition() const
{
    const auto L = getLength();
    if (!loopPositionSync || L <= 0.0f)
        return loopStart;
    // Converts hundredths of beats to a fraction of the length: 0.02 is 2 beats, 44100 of 88200
    // frames, so 0.5.
    return getBeatLength() * (loopStart * 100.0f) / L;
}

float QVSamplerSound::getEndLoopPosition() const
{
    const auto L = getLength();
    if (!loopPositionSync || L <= 0.0f)
        return loopEnd;
    return getBeatLength() * (loopEnd * 100.0f) / L;
}

void QVSamplerSound::setLoopPositionSync (bool on)
{
    const Edit edit (*this);

    if (on == loopPositionSync)
        return;

    const auto L = getLength();
    const auto Si = getBeatLengthWhole();

    if (on)
    {
        // Without a length or tempo, or with less than one beat between start and end, the request
        // is dropped and sync stays off.
        if (L <= 0.0f || Si <= 0.0f)
            return;

        // Both ends are rounded down here, unlike fitSyncedLoop, so the first beat may begin a
        // little before the start position.
        const auto p = (int)(L * start / Si);
        const auto q = (int)(L * end / Si);
        const auto hi = std::max (p, q);

        if (hi - p < 1)
            return;

        // Snaps the loop to the nearest beats: 0.3..0.8 of 4 beats is 1.2..3.2, so 1..3. A loop
        // that collapses onto one beat is given a length of one.
        const auto ls = juce::roundToInt (L * loopStart / Si);
        auto le = juce::roundToInt (L * loopEnd / Si);
        if (le == ls)
            le = ls + 1;
        le = std::max (ls, le);

        const auto length = le - ls;
        int newStart, newEnd;

        if (length >= hi - p)
        {
            newStart = p;
            newEnd = hi;
        }
        else
        {
            newStart = limit (ls, p, hi - length);
            newEnd = newStart + length;
        }

        loopStart = (float)newStart / 100.0f;
        // A loop that reached the end of the sample gets one more beat: a full loop over 4 beats
        // is stored as 0.05. The test reads loopEnd while it is still a fraction.
        loopEnd = loopEnd >= 1.0f ? (float)(newEnd + 1) / 100.0f : (float)newEnd / 100.0f;
        loopPositionSync = true;
    }
    else
    {
        if (L > 0.0f)
        {
            // The start is converted first because it is the lower limit for the end. Limiting to
            // 1 takes back the extra beat: 0.05 over 4 beats would be 1.25.
            loopStart = loopStart * 100.0f * Si / L;
            loopEnd = limit (loopEnd * 100.0f * Si / L, loopStart, 1.0f);
        }
        loopPositionSync = false;
    }
}

std::int32_t QVSamplerSound::getLengthInBeats() const
{
    const auto S = getBeatLength();
    if (S <= 0.0f)
        return 0;
    return (std::int32_t)std::floor (getLength() / S);
}

//==============================================================================
void QVSamplerSound::setLoopActive (bool on)
{
    const Edit edit (*this);
    loopActive = on;
}

void QVSamplerSound::setPingPongActive (bool on)
{
    const Edit edit (*this);
    pingPong = on;
}

void QVSamplerSound::setReverse (bool on)
{
    const Edit edit (*this);
    reverse = on;
}

void QVSamplerSound::setFadeIn (float fraction)
{
    const Edit edit (*this);
    fadeIn = fraction;
}

void QVSamplerSound::setFadeOut (float fraction)
{
    const Edit edit (*this);
    fadeOut = fraction;
}

void QVSamplerSound::setLoopCrossfade (float fraction)
{
    const Edit edit (*this);
    // Capped at half, whatever the caller passes.
    loopCrossfade = juce::jlimit (0.0f, 0.5f, fraction);
}

void QVSamplerSound::setVolume (std::int32_t percent)
{
    const Edit edit (*this);
    volume = percent;
}

void QVSamplerSound::setPan (float position)
{
    const Edit edit (*this);
    pan = position;
}

void QVSamplerSound::setTune (std::int32_t semitones)
{
    const Edit edit (*this);
    tune = semitones;
}

// The zoom is saved with the sound but is not part of the published settings, so voices do not see
// it.
void QVSamplerSound::setZoomLeft (float position)
{
    const Edit edit (*this);
    zoomLeft = position;
}

void QVSamplerSound::setZoomRight (float position)
{
    const Edit edit (*this);
    zoomRight = position;
}

void QVSamplerSound::setRepitchMode (QVRepitchMode mode)
{
    // Time stretching is refused while any sample is too long for it, and the current mode stays.
    if (mode == QVRepitchMode::repitching && !isTimeStretchAvailable())
        return;

    bool changed = false;

    {
        const Edit edit (*this);
        changed = repitchMode != mode;
        repitchMode = mode;
    }

    // Called after this method's own Edit has closed, so the new mode is already published. Inside
    // an outer Edit, as in applyDescription, the lock is still held and the publish is still to
    // come.
    if (changed && onRepitchModeChanged)
        onRepitchModeChanged();
}

void QVSamplerSound::setFormantMode (QVFormantMode mode)
{
    const Edit edit (*this);
    formantMode = mode;
}

void QVSamplerSound::setTempoSync (bool on)
{
    const Edit edit (*this);
    tempoSync = on;
}

void QVSamplerSound::setSpeedFactor (double factor)
{
    // NaN would pass through jlimit and be stored; infinities are clamped like any other value.
    if (std::isnan (factor))
        return;

    const Edit edit (*this);
    speedFactor = juce::jlimit (0.25, 4.0, factor);
}

//==============================================================================
void QVSamplerSound::updatePreloads()
{
    // Each sample gets its own frame ranges, since lengths, rates and tempos differ while the
    // positions are shared.
    for (auto& s : samples)
    {
        auto& sample = *s;

        if (sample.handle == nullptr)
            continue;

        const auto Li = (float)sample.handle->getLengthInSamples();
        // Starts round down and ends round up, so a partly covered frame is included: 0.1234 to
        // 0.5678 of 1000 frames becomes 123 to 568.
        const auto startFrame = std::floor (Li * start);
        const auto endFrame = std::ceil (Li * end);
        float loopStartFrame, loopEndFrame;

        // Synced loop points are converted with this sample's own tempo, not the selected one's,
        // so the same beats fall on different frames in each sample.
        if (const auto bpm = sample.bpm.load(); loopPositionSync && bpm > 0)
        {
            const auto Ti = (float)(sample.handle->getSampleRate() * 60.0 / (double)bpm);
            loopStartFrame = std::floor (Ti * loopStart * 100.0f);
            loopEndFrame = std::ceil (Ti * loopEnd * 100.0f);
        }
        else
        {
            loopStartFrame = std::floor (Li * loopStart);
            loopEndFrame = std::ceil (Li * loopEnd);
        }

        sample.handle->setPreloadRanges ((int)startFrame, (int)endFrame, (int)loopStartFrame,
                                         (int)loopEndFrame);
        // The request follows the new ranges, so that what is loaded matches them.
        sample.handle->requestPreloads();
    }
}

void QVSamplerSound::updateThumbnail()
{
    if (thumbnail == nullptr || !juce::isPositiveAndBelow (selectedSample, (int)samples.size()))
        return;

    // Compared by sample, not by index: removing an earlier sample moves the selected one's index.
    const auto& sample = *samples[(size_t)selectedSample];

    if (thumbnailSample == &sample)
        return;

    // Recorded before the reader is tried, so an unreadable sample is not retried until another
    // one is selected. The thumbnail owns the reader it is given.
    thumbnailSample = &sample;

    // A sample that cannot be read shows no waveform rather than the one shown before.
    if (auto reader = pool.createThumbnailReader (sample.location, layer))
        thumbnail->setReader (reader.release(), sample.handle->getFileHash());
    else
        thumbnail->clear();
}

//==============================================================================
juce::String QVSamplerSound::toBase64() const
{
    // The order of these writes is the file format and must match readSettingsFromBase64. That
    // reader accepts blocks cut short, so a new field belongs at the end. The samples, their
    // tempos and the round-robin settings are not included.
    QVPackedBlock::Writer w;

    w.writeInt32 (baseKey);
    w.writeInt32 (rootNote);
    w.writeBool (loopActive);
    w.writeBool (pingPong);
    w.writeFloat (start);
    w.writeFloat (end);
    // Loop points are stored raw: fractions, or hundredths of beats when loopPositionSync, written
    // last, is set.
    w.writeFloat (loopStart);
    w.writeFloat (loopEnd);
    w.writeFloat (fadeIn);
    w.writeFloat (fadeOut);
    w.writeFloat (loopCrossfade);
    w.writeInt32 (keyRange.first);
    w.writeInt32 (keyRange.second);
    w.writeBool (reverse);
    w.writeFloat (zoomLeft);
    w.writeFloat (zoomRight);
    w.writeInt32 (volume);
    w.writeFloat (pan);
    w.writeInt32 (tune);
    w.writeInt32 (velocityMin);
    w.writeInt32 (velocityMax);
    w.writeByte (static_cast<std::uint8_t> (repitchMode));
    w.writeByte (static_cast<std::uint8_t> (formantMode));
    w.writeBool (tempoSync);
    w.writeDouble (speedFactor);
    w.writeBool (loopPositionSync);

    // Adding a field or changing its width means changing settingsBlockSize too.
    jassert (w.getBlock().getSize() == settingsBlockSize);
    return w.toText();
}

void QVSamplerSound::readSettingsFromBase64 (const juce::String& text, soundDescription& d)
{
    // Text that cannot be decoded leaves the caller's description as it was.
    const auto block = QVPackedBlock::fromText (text);

    if (!block)
        return;

    // The first nineteen fields: each one the block reaches replaces the caller's value. Once one is
    // cut off, the reader stays at the end, so none after it is read.
    QVPackedBlock::Reader r (*block);
    const auto take = [] (auto& field, auto value)
    {
        if (value)
            field = *value;
    };

    take (d.baseKey, r.readInt32());
    take (d.rootNote, r.readInt32());
    take (d.loopActive, r.readBool());
    take (d.pingPong, r.readBool());
    take (d.start, r.readFloat());
    take (d.end, r.readFloat());
    take (d.loopStart, r.readFloat());
    take (d.loopEnd, r.readFloat());
    take (d.fadeIn, r.readFloat());
    take (d.fadeOut, r.readFloat());
    take (d.loopCrossfade, r.readFloat());

    // A pair is taken only when both ends are there, so a block cut between them does not join a
    // stored end to a default one.
    if (const auto first = r.readInt32())
        if (const auto second = r.readInt32())
            d.keyRange = { *first, *second };

    take (d.reverse, r.readBool());
    take (d.zoomLeft, r.readFloat());
    take (d.zoomRight, r.readFloat());
    take (d.volume, r.readInt32());
    take (d.pan, r.readFloat());
    take (d.tune, r.readInt32());

    if (const auto low = r.readInt32())
        if (const auto high = r.readInt32())
        {
            d.velocityMin = *low;
            d.velocityMax = *high;
        }

    // The five later fields fall back to their defaults when the block stops short of them.
    d.repitchMode = static_cast<QVRepitchMode> (r.readByte().value_or (0));
    d.formantMode = static_cast<QVFormantMode> (r.readByte().value_or (0));
    d.tempoSync = r.readBool().value_or (false);
    d.speedFactor = r.readDouble().value_or (1.0);
    d.loopPositionSync = r.readBool().value_or (false);

    // Held to what the editor can set.
    d.start = clampStored (d.start, Values::start);
    d.end = clampStored (d.end, Values::end);
    const auto loopLimit = d.loopPositionSync ? 100.0f : 1.0f; // synced points are beats / 100
    // The start is settled first because the fallback for a synced end is one beat after it.
    d.loopStart = clampStored (d.loopStart, 0.0f, loopLimit, 0.0f);
    d.loopEnd = clampStored (d.loopEnd, 0.0f, loopLimit, d.loopPositionSync ? d.loopStart + 0.01f : 1.0f);
    d.fadeIn = clampStored (d.fadeIn, Values::fadeIn);
    d.fadeOut = clampStored (d.fadeOut, Values::fadeOut);
    d.loopCrossfade = clampStored (d.loopCrossfade, Values::loopCrossfade);
    d.zoomLeft = clampStored (d.zoomLeft, 0.0f, 1.0f, 0.0f);
    d.zoomRight = clampStored (d.zoomRight, 0.0f, 1.0f, 1.0f);
    d.volume = clampStored (d.volume, Values::volume);
    d.pan = clampStored (d.pan, Values::pan);
    d.tune = clampStored (d.tune, Values::tune);
    d.rootNote = clampStored (d.rootNote, Values::rootNote);
    d.baseKey = juce::jlimit (0, 127, d.baseKey);
    d.keyRange.first = juce::jlimit (0, 127, d.keyRange.first);
    // The upper end may be 128 because it is exclusive: 127 is the last key.
    d.keyRange.second = juce::jlimit (0, 128, d.keyRange.second);
    d.velocityMin = clampStored (d.velocityMin, Values::velocityMin);
    d.velocityMax = clampStored (d.velocityMax, Values::velocityMax);
    // Crossed velocities are resolved by lowering the minimum: 100 and 40 become 40 and 40.
    if (d.velocityMax < d.velocityMin)
        d.velocityMin = d.velocityMax;
    // The byte was cast straight to the enum and may match no known mode; anything else becomes
    // the default.
    if (d.repitchMode != QVRepitchMode::repitching)
        d.repitchMode = QVRepitchMode::resampling;
    if (d.formantMode != QVFormantMode::on)
        d.formantMode = QVFormantMode::off;
    d.speedFactor = std::isnan (d.speedFactor) ? 1.0 : juce::jlimit (0.25, 4.0, d.speedFactor);
}

void QVSamplerSound::applyDescription (const soundDescription& d)
{
    // One edit: voices see the description whole or not at all.
    const Edit edit (*this);

    // The order matters: start and end go first because the loop points are limited by them, and
    // sync goes before the loop points because it decides whether they are read as fractions or
    // beats.
    setStartSoundPosition (d.start);
    setEndSoundPosition (d.end);
    setLoopPositionSync (d.loopPositionSync);
    setStartLoopPosition (d.loopStart);
    setEndLoopPosition (d.loopEnd);
    setFadeIn (d.fadeIn);
    setFadeOut (d.fadeOut);
    setLoopActive (d.loopActive);
    setPingPongActive (d.pingPong);
    setLoopCrossfade (d.loopCrossfade);
    setReverse (d.reverse);
    setVolume (d.volume);
    setPan (d.pan);
    setTune (d.tune);
    setRootNote (d.rootNote);
    setBaseKey (d.baseKey);
    // Comes after setBaseKey, so a range that differs from the current one sets the base key to
    // its own start.
    setSoundRange (d.keyRange);

    {
        // Stored as saved: the range setter limits each end against the other's old value, which would
        // move a narrow range such as 120..127 on every reload.
        const Edit edit (*this);
        velocityMin = d.velocityMin;
        velocityMax = std::max (d.velocityMin, d.velocityMax);
    }

    setRepitchMode (d.repitchMode);
    setFormantMode (d.formantMode);
    setTempoSync (d.tempoSync);
    setSpeedFactor (d.speedFactor);
}
