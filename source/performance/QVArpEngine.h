#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVParameterBool.h"
#include "core/QVParameterEnum.h"
#include "core/QVParameterRangedNorm.h"
#include "core/QVValueDescription.h"
#include "core/QVVoiceMode.h"
#include "kiln/ListenerList.h"
#include "performance/QVArpSequencerType.h"
#include "performance/QVArpStep.h"
#include "performance/QVArpeggiatorMode.h"
#include "performance/QVNoteLength.h"

class QVArpsManager;
class QVLayer;
class QVPlayhead;

// A layer's arpeggiator: holds the notes that reach the layer and plays them back one step at a time in
// time with the play head, with swing, six note orders and a 32-step sequencer that sets each step's
// velocity, octave and number of hits.
//
// The audio thread owns the held notes and the clock and never takes the lock; it reads the settings
// and the step table, which the message thread edits, as relaxed atomics, so an edit is heard from the
// next sample or block that reads it. The lock, one for the four engines of a state, orders the edits
// among themselves.
class QVArpEngine
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void activeChanged (bool /*active*/) {}
        virtual void modeChanged (QVArpeggiatorMode /*mode*/) {}
        virtual void swingChanged (int /*swing*/) {}
        virtual void noteLengthChanged (QVNoteLength /*stepLength*/) {}
        virtual void volumeForStepChanged (int /*step*/) {}
        virtual void panForStepChanged (int /*step*/) {}
        virtual void octIndexForStepChanged (int /*step*/) {}
        virtual void densityForStepChanged (int /*step*/) {}
        virtual void volumeSequenceChanged() {}
        virtual void panSequenceChanged() {}
        virtual void octSequenceChanged() {}
        virtual void densitySequenceChanged() {}
        virtual void sequencerActiveChanged (bool /*sequencerActive*/) {}
        virtual void sequencerLengthChanged (int /*sequencerLength*/) {}
    };

    static constexpr int numSteps = 32;
    static constexpr int maxDensity = 5;
    static constexpr int maxSequencerLength = numSteps;
    static constexpr int maxPendingNoteOffs = 256;

    using Steps = std::array<QVArpStep, numSteps>;

    // The engine's numeric settings, described once: the engine starts from and resets to the defaults
    // and the arp page's controls read them. None of the controls has a double-click value.
    struct Values
    {
        // An index into the play head's note lengths; 13 is "1/16".
        static constexpr QVValueDescription stepLength{
            "step_length",
            0.0,
            20.0,
            13.0,
            { .step = 1.0, .unit = QVValueUnit::noteDivision, .resets = false }
        };
        // Read on a 0..127 scale, so the page's maximum moves the second step of a pair to about 0.7.
        static constexpr QVValueDescription swing{
            "swing", 0.0, 100.0, 0.0, { .step = 0.0, .resets = false }
        };
        // The engine plays a single step; the page's controls start at two.
        static constexpr QVValueDescription sequencerLength{
            "sequencer_length",
            1.0,
            32.0,
            16.0,
            { .step = 1.0, .unit = QVValueUnit::integer, .resets = false, .from = 2.0 }
        };
    };

    static_assert (Values::stepLength.maximum == numNoteLengths - 1);
    static_assert (Values::sequencerLength.maximum == maxSequencerLength);

    // What the engine reads of its layer; the parameters must outlive the engine.
    struct LayerControls
    {
        int index; // 0..3
        const QVParameterBool& enabled;
        const QVParameterBool& linked;
        const QVParameterEnum<QVVoiceMode>& voiceMode;
        const QVParameterRangedNorm<float>& glide;
    };

    // arpsManager tells which layer the arp page shows (may be null: then no engine is the shown one).
    QVArpEngine (const QVPlayhead& playhead, const QVLayer& layer,
                 const QVArpsManager* arpsManager = nullptr);
    QVArpEngine (const QVPlayhead& playhead, const LayerControls& layer,
                 const QVArpsManager* arpsManager = nullptr);
    ~QVArpEngine();

    // The four engines of the state that owns this one, in layer order. Edits made with applyToLinked
    // and row copies reach only these, so filling a state that does not play yet (a load, an undo
    // snapshot, a preview) never changes the playing one. Without them an edit stays on this engine.
    // Message thread, while no edit runs: the engines of a state share the first one's edit lock.
    void setStateEngines (const std::array<QVArpEngine*, 4>& engines) noexcept;

    //==============================================================================
    // Audio thread.

    // Reads the block's note and sustain events into the held notes; leaves the buffer as it is.
    void processIncomingMidi (const juce::MidiBuffer& midi) noexcept;

    // Adds the block's arpeggio to midi on channel 1. While switched off it ends every note it still
    // sounds at the block's first sample instead, so the renderer keeps calling it while
    // hasSoundingNotes() is true. Note-offs that fall past the block's end are carried to later blocks.
    void renderNextBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    // Notes it started and has not ended yet, or note-offs waiting for a later block.
    bool hasSoundingNotes() const noexcept { return soundingNoteCount > 0 || numPendingNoteOffs > 0; }

    //==============================================================================
    // Saved form: the layer's "Arp" element, or a pattern's root or "Pattern" element when isPattern.
    void writeToXml (juce::XmlElement* element, bool isPattern) const;
    void loadFromXml (const juce::XmlElement* element, bool isPattern);

    //==============================================================================
    // Editing, message thread. Settings setters forward to the linked engines when applyToLinked is
    // set; per-step setters and the row tools always copy their row to them.
    void setActive (bool shouldBeActive, bool applyToLinked);
    void setArpeggiatorMode (QVArpeggiatorMode newMode, bool applyToLinked);
    void setArpeggiatorNoteLength (QVNoteLength newStepLength, bool applyToLinked); // kept in 0..20
    void setSwing (int newSwing, bool applyToLinked);
    void setSequencerActive (bool shouldBeActive, bool applyToLinked);
    void setSequencerLength (int newLength, bool applyToLinked); // kept in 1..32

    void setVolumeForStep (int step, float volume);
    void setPanForStep (int step, float pan);
    void setOctIndexForStep (int step, int octaveIndex);
    void setDensityForStep (int step, int density); // kept in 0..5

    void randomVolumeSequence();
    void randomOctSequence();
    void randomPanSequence();
    void randomDensitySequence();
    void resetVolumeSequence();
    void resetOctSequence();
    void resetPanSequence();
    void resetDensitySequence();

    void setSequencerSteps (const Steps& steps);
    void copySequencerStepsToLinkedLayers (QVArpSequencerType row, int step);
    void resetAll();

    // This engine's layer is the one the arp page shows.
    bool isCurrentArpEngine() const noexcept;

    // Runs fn for every engine of this engine's state whose layer is linked, in layer order, when this
    // layer is linked; otherwise for this engine alone.
    void forEachLinkedEngine (const std::function<void (QVArpEngine&)>& fn);

    //==============================================================================
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    QVArpeggiatorMode getArpeggiatorMode() const noexcept
    {
        return (QVArpeggiatorMode)mode.load (std::memory_order_relaxed);
    }
    QVNoteLength getArpeggiatorNoteLength() const noexcept
    {
        return stepLength.load (std::memory_order_relaxed);
    }
    int getSwing() const noexcept { return swing.load (std::memory_order_relaxed); }
    bool isSequencerActive() const noexcept { return sequencerActive.load (std::memory_order_relaxed); }
    int getSequencerLength() const noexcept { return sequencerLength.load (std::memory_order_relaxed); }
    QVArpStep getStep (int step) const noexcept;
    Steps getSequencerSteps() const noexcept;

    // Read by the arp page to highlight the step being played.
    int getSequencerPosition() const noexcept { return sequencerPosition.load (std::memory_order_relaxed); }
    int getStepNoteCount() const noexcept { return publishedStepNoteCount.load (std::memory_order_relaxed); }

    int getLayerIndex() const noexcept { return layer.index; }

    kiln::ListenerList<Listener> listeners;

private:
    struct StepValues
    {
        std::atomic<float> volume{ QVArpStep{}.volume };
        std::atomic<float> pan{ QVArpStep{}.pan };
        std::atomic<int> octaveIndex{ QVArpStep{}.octaveIndex };
        std::atomic<int> density{ QVArpStep{}.density };
    };

    struct PendingNoteOff
    {
        int note;
        int position; // from the start of the current block
    };

    // Audio thread.
    void applyRequests() noexcept;
    void addHeldNote (int note, std::uint8_t velocity) noexcept;
    void removeHeldNote (int note) noexcept;
    void setSustainPedal (bool down) noexcept;
    void renderSamples (juce::MidiBuffer& midi, int numSamples, int startPosition) noexcept;
    bool advance() noexcept;
    void playStepNotes (juce::MidiBuffer& midi, int position) noexcept;
    int makeStepNote (int heldIndex) noexcept;
    void releaseNotes (int position, juce::MidiBuffer& midi, int numSamples) noexcept;
    void emitPendingNoteOffs (juce::MidiBuffer& midi, int numSamples) noexcept;
    void endAllNotes (juce::MidiBuffer& midi) noexcept;
    void addNoteOff (juce::MidiBuffer& midi, int note, int position, int numSamples) noexcept;

    // Message thread.
    juce::CriticalSection& getEditLock() const noexcept;
    void notifyIfCurrent (const std::function<void (Listener&)>& callback);
    void copyRow (QVArpEngine& target, QVArpSequencerType row, int step) const noexcept;
    template <typename Tool>
    void rewriteRow (QVArpSequencerType row, void (Listener::*callback)(), Tool&& tool);

    // Audio thread: held notes, clock and output bookkeeping.
    int heldNoteCount = 0;
    int stepNoteCount = 0;
    std::int64_t stepIndex = 0;
    double stepLengthInSamples = 0.0;
    std::array<int, 128> noteOnCounts{};
    int soundingNoteCount = 0;
    std::array<int, 128> heldNotes{};
    std::array<int, 128> stepNotes{};
    std::array<std::uint8_t, 128> heldVelocities{};
    std::atomic<int> sequencerPosition{ 0 };
    std::atomic<int> publishedStepNoteCount{ 0 };

    const QVPlayhead& playhead;
    const LayerControls layer;
    const QVArpsManager* arpsManager;
    std::array<QVArpEngine*, 4> stateEngines{};

    // Settings, written by the message thread.
    std::atomic<bool> active{ false };
    std::atomic<int> swing{ (int)Values::swing.defaultValue };
    std::atomic<std::uint8_t> mode{ (std::uint8_t)QVArpeggiatorMode::upDown };
    std::atomic<QVNoteLength> stepLength{ (QVNoteLength)Values::stepLength.defaultValue };

    double samplePosition = 0.0;
    mutable juce::CriticalSection lock;
    bool sustainPedalDown = false;
    std::bitset<128> sustainedNotes;
    std::atomic<bool> sustainedNotesClearRequested{ false };
    std::atomic<bool> heldNotesClearRequested{ false };
    std::atomic<int> sequencerLength{ (int)Values::sequencerLength.defaultValue };
    std::array<StepValues, numSteps> sequencerSteps;
    juce::Random random;     // audio thread: the random note order
    juce::Random editRandom; // message thread: the random tools
    std::atomic<bool> sequencerActive{ false };
    int ratchetIndex = 0;
    std::int64_t stepCounter = 0;

    std::array<PendingNoteOff, maxPendingNoteOffs> pendingNoteOffs{};
    int numPendingNoteOffs = 0;
    juce::MidiBuffer reorderBuffer; // lets switch-off note-offs go before the block's own events

    JUCE_DECLARE_NON_COPYABLE (QVArpEngine)
};
