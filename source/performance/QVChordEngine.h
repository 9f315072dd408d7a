#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <boost/container/static_vector.hpp>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVValueDescription.h"
#include "kiln/ListenerList.h"
#include "performance/QVChordType.h"
#include "performance/QVScale.h"

// Turns each note of a layer into a chord built from a chord type, a scale and a key, with inversion,
// octave, velocity spread, strum and an optional glide by pitch wheel. One chord sounds at a time: the
// newest note-on wins and only its release ends the chord.
//
// The settings are written on the message thread and read by the audio thread without a lock; each
// is one relaxed atomic, so a chord built during an edit may mix old and new values. Everything else
// belongs to the thread that processes the blocks.
class QVChordEngine
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // One of the eleven settings changed; the listener reads what it needs from the engine.
        virtual void chordEngineChanged() = 0;
    };

    // One tone of a chord.
    struct ChordNote
    {
        int note = 0;     // 0..127
        int velocity = 0; // 1..127
        int channel = 0;  // 1..16, the channel of the played note
        bool started = false;
        int delay = 0; // samples until the tone starts
    };

    static constexpr int defaultPerNotePitchBendRange = 48;

    // The three amounts, described once: the engine starts from and resets to the defaults and the chord
    // page's sliders read them. None of the sliders has a double-click value.
    struct Values
    {
        static constexpr QVValueDescription velocityOffset{
            "velocity_offset", 0.0, 100.0, 0.0, { .step = 1.0, .resets = false }
        };
        static constexpr QVValueDescription strumOffset{
            "strum_offset", 0.0, 100.0, 0.0, { .step = 1.0, .resets = false }
        };
        static constexpr QVValueDescription bendAmount{
            "bend_amount", 0.0, 100.0, 0.0, { .step = 1.0, .resets = false }
        };
    };

    // perNotePitchBendRange gives the MPE pitch-bend range in semitones that the glide converts its
    // bends with; it is called on the audio thread and must neither block long nor allocate. Without
    // one the range is 48.
    explicit QVChordEngine (std::function<int()> perNotePitchBendRange = {});
    ~QVChordEngine();

    // Not while processMidi runs. Reserves the lists and the event copy so that blocks never allocate.
    void prepare (double sampleRate);

    // Audio thread, only while enabled: replaces the block's notes by chords in place; on return the
    // buffer holds the block's events at positions 0..numSamples-1.
    void processMidi (juce::MidiBuffer& midi, int numSamples) noexcept;

    //==============================================================================
    // Settings, message thread. Each notifies once when the value changes and not at all otherwise.
    // Key, scale and chord type are kept inside their tables (0..11, 0..41, 0..51).
    void setEnabled (bool value);
    void setKey (int value);
    void setScale (int value);
    void setChordType (int value);
    void setOctaveOffset (int value);
    void setInversion (int value);
    void setVelocityOffset (int value);
    void setStrumOffset (int value);
    void setStrumOffsetMode (int value);
    void setBendEnabled (bool value);
    void setBendAmount (int value);

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    int getKey() const noexcept { return key.load (std::memory_order_relaxed); }
    int getScale() const noexcept { return scale.load (std::memory_order_relaxed); }
    int getChordType() const noexcept { return chordType.load (std::memory_order_relaxed); }
    int getOctaveOffset() const noexcept { return octaveOffset.load (std::memory_order_relaxed); }
    int getInversion() const noexcept { return inversion.load (std::memory_order_relaxed); }
    int getVelocityOffset() const noexcept { return velocityOffset.load (std::memory_order_relaxed); }
    int getStrumOffset() const noexcept { return strumOffset.load (std::memory_order_relaxed); }
    int getStrumOffsetMode() const noexcept { return strumOffsetMode.load (std::memory_order_relaxed); }
    bool isBendEnabled() const noexcept { return bendEnabled.load (std::memory_order_relaxed); }
    int getBendAmount() const noexcept { return bendAmount.load (std::memory_order_relaxed); }

    // Back to the starting values, with one notification.
    void reset();

    // The layer's "Chords" element. A missing attribute reads as 0 or false.
    void saveState (juce::XmlElement* element) const;
    void loadState (const juce::XmlElement* element);

    static int getNumChordTypes() noexcept { return QVChordType::numTypes; }
    static juce::String getChordTypeName (int row);
    static int getNumScales() noexcept { return QVScale::numScales; }
    static juce::String getScaleName (int row);

    kiln::ListenerList<Listener> listeners;

private:
    static constexpr int noChord = 128;
    static constexpr int glideUpdateInterval = 32;

    using NoteList = boost::container::static_vector<ChordNote, QVChordType::maxIntervals>;
    using Glide = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    template <typename T>
    void store (std::atomic<T>& member, T value);

    void buildChord (int note, int velocity, int channel) noexcept;
    void startGlide (int note, int velocity, int channel) noexcept;
    void endChord (juce::MidiBuffer& midi, int position) noexcept;
    int getPitchBendRange() const noexcept;

    static int wrapNoteIntoRange (std::int64_t note) noexcept;

    std::function<int()> perNotePitchBendRange;

    std::atomic<bool> enabled{ false };
    std::atomic<int> key{ 0 };
    std::atomic<int> scale{ 2 };     // "Minor"
    std::atomic<int> chordType{ 4 }; // "Minor Scale"
    std::atomic<int> octaveOffset{ 2 };
    std::atomic<int> inversion{ 2 };
    std::atomic<int> velocityOffset{ (int)Values::velocityOffset.defaultValue };
    std::atomic<int> strumOffset{ (int)Values::strumOffset.defaultValue };
    std::atomic<int> strumOffsetMode{ 0 };
    std::atomic<bool> bendEnabled{ false };
    std::atomic<int> bendAmount{ (int)Values::bendAmount.defaultValue };

    float sampleRate = 44100.0f;
    int heldNote = noChord;
    NoteList soundingNotes;
    NoteList builtNotes;
    boost::container::static_vector<Glide, QVChordType::maxIntervals> glides;
    int glideTimer = 0;
    juce::Random random;
    juce::MidiBuffer eventCopy;

    JUCE_DECLARE_NON_COPYABLE (QVChordEngine)
};
