#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/QVValueDescription.h"
#include "kiln/File.h"
#include "sampler/PublishedValue.h"

namespace juce
{
class AudioThumbnail;
class AudioThumbnailCache;
} // namespace juce

class QVSoundFilePool;
class QVSoundFileHandle;

// Which back end a voice plays a sound through.
enum class QVRepitchMode : std::uint8_t
{
    resampling = 0,
    repitching = 1
};

// Whether the repitching back end keeps the formants.
enum class QVFormantMode : std::uint8_t
{
    off = 0,
    on = 1
};

// One mapped sound of a layer: its round-robin samples and every playback setting they share.
//
// Setters run on the message thread and serialise on `lock`. Voices play the sound while it is edited:
// what the audio thread reads is published whole after each edit (readSettings, a copy of one immutable
// version), and the sample list is published the same way, each sample held by the voices that play it
// (acquireSample) and freed on the message thread once no voice holds it. The audio thread therefore
// never sees a half-made edit, never reads a list being resized and never frees anything.
class QVSamplerSound
{
public:
    class Sample
    {
    public:
        kiln::File location;
        juce::File file;
        std::unique_ptr<QVSoundFileHandle> handle; // set when the sample is made, released when it goes
        std::atomic<std::int32_t> bpm{ 0 };

    private:
        friend class QVSamplerSound;
        mutable std::atomic<int> users{ 0 }; // voices playing it
    };

    // What the constructor takes for each sample; a bpm of 0 is detected from the name and length.
    struct SampleSource
    {
        std::int32_t bpm = 0;
        std::unique_ptr<QVSoundFileHandle> handle;
        kiln::File location;
        juce::File file;
    };

    // One sample of a stored sound, before its file is opened.
    struct SampleDescription
    {
        kiln::File location;
        juce::File file;
        std::int32_t bpm = 0;
    };

    // A sound keeps its velocity range at least this wide.
    static constexpr int minimumVelocitySpan = 9;

    // Each setting the sound editor's boxes edit, described once: a stored sound starts from and falls
    // back to the defaults, a damaged one is held inside the ranges, and the boxes read the rest. The
    // positions, fades and cross-fade are fractions that the boxes show as percentages; loop positions
    // synced to beats are beats / 100, which the same boxes show as beats. The setters keep the sound's
    // own rules (positions in order, the velocity span, at most half the sound as cross-fade), and none
    // of the boxes has a double-click value.
    struct Values
    {
        static constexpr QVValueDescription::Control percentBox{
            .step = 0.01, .resets = false, .position = true, .shownTo = 100.0
        };
        static constexpr QVValueDescription::Control loopBox{
            .step = 1.0, .resets = false, .position = true, .shownTo = 100.0
        };

        static constexpr QVValueDescription start{ "start", 0.0, 1.0, 0.0, percentBox };
        static constexpr QVValueDescription end{ "end", 0.0, 1.0, 1.0, percentBox };
        static constexpr QVValueDescription loopStart{ "loop_start", 0.0, 1.0, 0.0, loopBox };
        static constexpr QVValueDescription loopEnd{ "loop_end", 0.0, 1.0, 1.0, loopBox };
        static constexpr QVValueDescription fadeIn{ "fade_in", 0.0, 1.0, 0.0, percentBox };
        static constexpr QVValueDescription fadeOut{ "fade_out", 0.0, 1.0, 0.0, percentBox };
        // The box reaches a whole sound; the sound keeps half.
        static constexpr QVValueDescription loopCrossfade{
            "loop_crossfade",
            0.0,
            0.5,
            0.0,
            { .step = 0.01, .resets = false, .to = 1.0, .position = true, .shownTo = 100.0 }
        };
        static constexpr QVValueDescription volume{
            "volume", 0.0, 100.0, 100.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
        static constexpr QVValueDescription pan{ "pan",
                                                 -1.0,
                                                 1.0,
                                                 0.0,
                                                 { .step = 1.0,
                                                   .unit = QVValueUnit::integer,
                                                   .resets = false,
                                                   .position = true,
                                                   .shownFrom = -50.0,
                                                   .shownTo = 50.0 } };
        static constexpr QVValueDescription tune{
            "tune", -24.0, 24.0, 0.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
        static constexpr QVValueDescription rootNote{
            "root_note", 0.0, 127.0, 60.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
        // The ends of the velocity range; each box stops where the other end's span begins.
        static constexpr QVValueDescription velocityMin{
            "velocity_min",
            0.0,
            127.0,
            0.0,
            { .step = 1.0, .unit = QVValueUnit::integer, .resets = false, .to = 127.0 - minimumVelocitySpan }
        };
        static constexpr QVValueDescription velocityMax{
            "velocity_max",
            0.0,
            127.0,
            127.0,
            { .step = 1.0, .unit = QVValueUnit::integer, .resets = false, .from = minimumVelocitySpan }
        };
        // A sample's tempo: detection looks for one in this range and takes the default when none fits.
        static constexpr QVValueDescription bpm{
            "bpm", 60.0, 240.0, 120.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
    };

    // A stored sound: what readSettingsFromBase64 fills and the layer turns into a sound.
    struct soundDescription
    {
        std::vector<SampleDescription> samples;
        float start = (float)Values::start.defaultValue, end = (float)Values::end.defaultValue;
        float loopStart = (float)Values::loopStart.defaultValue,
              loopEnd = (float)Values::loopEnd.defaultValue;
        float fadeIn = (float)Values::fadeIn.defaultValue, fadeOut = (float)Values::fadeOut.defaultValue;
        float loopCrossfade = (float)Values::loopCrossfade.defaultValue;
        bool loopActive = false, pingPong = false, reverse = false;
        std::int32_t volume = (std::int32_t)Values::volume.defaultValue;
        float pan = (float)Values::pan.defaultValue;
        std::int32_t tune = (std::int32_t)Values::tune.defaultValue;
        std::int32_t rootNote = (std::int32_t)Values::rootNote.defaultValue, baseKey = 60;
        std::pair<std::int32_t, std::int32_t> keyRange{ 0, 127 };
        std::int32_t velocityMin = (std::int32_t)Values::velocityMin.defaultValue;
        std::int32_t velocityMax = (std::int32_t)Values::velocityMax.defaultValue;
        float zoomLeft = 0.0f, zoomRight = 1.0f;
        QVRepitchMode repitchMode = QVRepitchMode::repitching;
        QVFormantMode formantMode = QVFormantMode::off;
        bool tempoSync = false;
        double speedFactor = 1.0;
        bool loopPositionSync = false;
        std::int32_t roundRobinLayer = 0;
    };

    // Everything the synthesisers, voices and back ends read while a note plays, as one version.
    struct Settings
    {
        std::pair<std::int32_t, std::int32_t> keyRange{ 60, 61 };
        std::int32_t velocityMin = 0, velocityMax = 127;
        std::int32_t roundRobinLayer = 0;
        std::int32_t roundRobinMode = 0;
        std::int32_t rootNote = 60;
        std::int32_t tune = 0;
        std::int32_t volume = 100;
        float pan = 0.0f;
        QVRepitchMode repitchMode = QVRepitchMode::resampling;
        QVFormantMode formantMode = QVFormantMode::off;
        bool tempoSync = false;
        double speedFactor = 1.0;
        float start = 0.0f, end = 1.0f;
        // As fractions of the sample whatever the stored unit (getStartLoopPosition, getEndLoopPosition).
        float loopStart = 0.0f, loopEnd = 1.0f;
        bool loopActive = false, pingPong = false, reverse = false;
        float fadeIn = 0.0f, fadeOut = 0.0f, loopCrossfade = 0.0f;

        // True when the key lies in the half-open key range.
        bool matchesKey (int note) const noexcept { return keyRange.first <= note && note < keyRange.second; }
        // True when the velocity on the 0..127 scale lies inside the range, both ends included.
        bool matchesVelocity (int velocity) const noexcept
        {
            return velocityMin <= velocity && velocity <= velocityMax;
        }
    };

    static constexpr size_t settingsBlockSize = 87;
    static constexpr size_t shortSettingsBlockSize = 75;

    // The samples must not be empty. Handles pass to the sound, which releases them through the pool.
    QVSamplerSound (QVSoundFilePool& pool, std::vector<SampleSource> samples, std::int32_t key,
                    juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache,
                    std::uint8_t layer, bool withThumbnail);
    ~QVSamplerSound();

    //==============================================================================
    // Audio thread (and any other reader)

    // A copy of the settings as last published.
    Settings readSettings() const noexcept;

    // Whether a note of the key and velocity, in the round-robin slot, plays this sound by the settings
    // last published. One word is read: a note-on asks it of the sounds of its layer, of which there may
    // be tens of thousands.
    bool playsNote (int key, int velocity, int roundRobinSlot) const noexcept;

    // Where the sound's samples are read from.
    QVSoundFilePool& getPool() const noexcept { return pool; }

    // The sample at the index (held inside the samples there are), kept alive until releaseSample even
    // if it is removed meanwhile. Never null: a sound always has a sample.
    const Sample* acquireSample (int index) const noexcept;
    static void releaseSample (const Sample* sample) noexcept;

    // The number of samples as last published.
    int getNumPublishedSamples() const noexcept;

    //==============================================================================
    // Samples (message thread)
    void addSample (const kiln::File& location, std::unique_ptr<QVSoundFileHandle> handle);
    void removeSample (std::int32_t index);
    int getNumSamples() const noexcept { return (int)samples.size(); }
    int getSelectedSample() const noexcept { return selectedSample; }
    void setSelectedSample (std::int32_t index);
    void setSampleBPM (std::int32_t sampleIndex, std::int32_t bpm);
    bool isTimeStretchAvailable() const;

    const Sample& getSample (int index) const noexcept { return *samples[(size_t)index]; }

    static std::int32_t detectTempo (const kiln::File& location, const QVSoundFileHandle& handle);
    // The same fit from the parts the detection uses; a zero length or rate gives 120.
    static std::int32_t detectTempo (const juce::String& fileNameWithoutExtension,
                                     std::int32_t lengthInSamples, double sampleRate);

    //==============================================================================
    // Round robin; getRoundRobinIndex and advanceRoundRobin run on the audio thread.
    std::int32_t getRoundRobinIndex() const noexcept;
    void advanceRoundRobin() noexcept;
    void setRoundRobinMode (std::int32_t mode);
    std::int32_t getRoundRobinMode() const noexcept { return roundRobinMode; }
    void setRoundRobinLayer (std::int32_t slot);
    std::int32_t getRoundRobinLayer() const noexcept { return roundRobinLayer; }

    //==============================================================================
    // Mapping
    void setRootNote (std::int32_t note);
    void setBaseKey (std::int32_t key);
    void setSoundRange (std::pair<std::int32_t, std::int32_t> range);
    void setSoundRangeMin (std::int32_t key);
    void setSoundRangeMax (std::int32_t key);
    void setMappedVelocityRange (std::pair<std::int32_t, std::int32_t> range);
    void setMappedVelocityMin (std::int32_t velocity);
    void setMappedVelocityMax (std::int32_t velocity);

    std::int32_t getRootNote() const noexcept { return rootNote; }
    std::int32_t getBaseKey() const noexcept { return baseKey; }
    std::pair<std::int32_t, std::int32_t> getSoundRange() const noexcept { return keyRange; }
    std::int32_t getMappedVelocityMin() const noexcept { return velocityMin; }
    std::int32_t getMappedVelocityMax() const noexcept { return velocityMax; }

    //==============================================================================
    // Positions
    void setStartSoundPosition (float x);
    void setEndSoundPosition (float x);
    float getStartSoundPosition() const noexcept { return start; }
    float getEndSoundPosition() const noexcept { return end; }
    void setStartLoopPosition (float x);
    void setEndLoopPosition (float x);
    void setStartLoopPositionRel (float fraction);
    void setEndLoopPositionRel (float fraction);
    float getStartLoopPosition() const;
    float getEndLoopPosition() const;
    float getStoredStartLoopPosition() const noexcept { return loopStart; }
    float getStoredEndLoopPosition() const noexcept { return loopEnd; }
    void setLoopPositionSync (bool on);
    bool isLoopPositionSync() const noexcept { return loopPositionSync; }
    std::int32_t getLengthInBeats() const;

    //==============================================================================
    // Other settings
    void setLoopActive (bool on);
    void setPingPongActive (bool on);
    void setReverse (bool on);
    void setFadeIn (float fraction);
    void setFadeOut (float fraction);
    void setLoopCrossfade (float fraction);
    void setVolume (std::int32_t percent);
    void setPan (float position);
    void setTune (std::int32_t semitones);
    void setZoomLeft (float position);
    void setZoomRight (float position);
    void setRepitchMode (QVRepitchMode mode);
    // Message thread: called after setRepitchMode changed the mode, so that whoever plays the sound can
    // build what the new mode needs before a note asks for it.
    std::function<void()> onRepitchModeChanged;
    void setFormantMode (QVFormantMode mode);
    void setTempoSync (bool on);
    void setSpeedFactor (double factor);

    bool isLoopActive() const noexcept { return loopActive; }
    bool isPingPongActive() const noexcept { return pingPong; }
    bool isReverse() const noexcept { return reverse; }
    float getFadeIn() const noexcept { return fadeIn; }
    float getFadeOut() const noexcept { return fadeOut; }
    float getLoopCrossfade() const noexcept { return loopCrossfade; }
    std::int32_t getVolume() const noexcept { return volume; }
    float getPan() const noexcept { return pan; }
    std::int32_t getTune() const noexcept { return tune; }
    float getZoomLeft() const noexcept { return zoomLeft; }
    float getZoomRight() const noexcept { return zoomRight; }
    QVRepitchMode getRepitchMode() const noexcept { return repitchMode; }
    QVFormantMode getFormantMode() const noexcept { return formantMode; }
    bool isTempoSync() const noexcept { return tempoSync; }
    double getSpeedFactor() const noexcept { return speedFactor; }
    float getMinimumGap() const noexcept { return minimumGap; }

    //==============================================================================
    // Preloads, thumbnail, stored form
    void updatePreloads();
    // Points the thumbnail at the selected sample when it reads another one. Message thread: adding,
    // removing and selecting a sample call it.
    void updateThumbnail();
    juce::AudioThumbnail* getThumbnail() const noexcept { return thumbnail.get(); }

    juce::String toBase64() const;
    static void readSettingsFromBase64 (const juce::String& text, soundDescription& description);

    // Applies a stored sound's settings through the setters, in the order the stored form needs.
    void applyDescription (const soundDescription& description);

    // Serialises the setters; held only by the message thread.
    juce::CriticalSection lock;
    const std::uint8_t layer;
    QVSoundFilePool& pool;

private:
    // Held by every setter; the outermost one publishes what the audio thread reads when it ends, so a
    // setter that calls others publishes once, with its whole edit.
    class Edit
    {
    public:
        explicit Edit (QVSamplerSound& s);
        ~Edit();

    private:
        QVSamplerSound& sound;
        const juce::ScopedLock scopedLock;
    };

    struct SampleList
    {
        std::vector<const Sample*> samples;
    };

    float getLength() const;          // L of the selected sample
    float getBeatLength() const;      // S
    float getBeatLengthWhole() const; // Si
    bool fitSyncedLoop();
    void appendSample (SampleSource&& source);
    void publishSettings();
    void publishSamples();
    void freeRemovedSamples();
    void releaseHandle (Sample& sample);

    // The message thread's own copy of everything, edited by the setters.
    std::vector<std::unique_ptr<Sample>> samples;
    std::vector<std::unique_ptr<Sample>> removedSamples; // until no voice holds them
    std::int32_t roundRobinLayer = 0;
    std::int32_t selectedSample = 0;
    std::atomic<std::int32_t> roundRobinIndex{ 0 };
    std::int32_t roundRobinMode = 0;
    QVRepitchMode repitchMode = QVRepitchMode::resampling;
    QVFormantMode formantMode = QVFormantMode::off;
    bool tempoSync = false;
    double speedFactor = 1.0;
    std::int32_t rootNote = 60;
    bool loopActive = false;
    bool pingPong = false;
    std::int32_t baseKey = 60;
    float start = (float)Values::start.defaultValue;
    float end = (float)Values::end.defaultValue;
    float loopStart = (float)Values::loopStart.defaultValue;
    float loopEnd = (float)Values::loopEnd.defaultValue;
    bool loopPositionSync = false;
    bool reverse = false;
    std::pair<std::int32_t, std::int32_t> keyRange{ 60, 61 };
    std::int32_t velocityMin = (std::int32_t)Values::velocityMin.defaultValue;
    std::int32_t velocityMax = (std::int32_t)Values::velocityMax.defaultValue;
    std::int32_t volume = (std::int32_t)Values::volume.defaultValue;
    float pan = (float)Values::pan.defaultValue;
    std::int32_t tune = (std::int32_t)Values::tune.defaultValue;
    float fadeIn = (float)Values::fadeIn.defaultValue;
    float fadeOut = (float)Values::fadeOut.defaultValue;
    float loopCrossfade = (float)Values::loopCrossfade.defaultValue;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    const Sample* thumbnailSample = nullptr; // the sample the thumbnail reads
    float minimumGap = 0.01f;
    float zoomLeft = 0.0f;
    float zoomRight = 1.0f;
    int editDepth = 0;

    // What the audio thread reads.
    PublishedValue<Settings> publishedSettings;
    PublishedValue<SampleList> publishedSamples;
    std::atomic<std::uint64_t> noteFilter{ 0 }; // key range, velocity range and slot of publishedSettings

    JUCE_DECLARE_NON_COPYABLE (QVSamplerSound)
};
