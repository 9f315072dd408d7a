#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "core/QVDocumentMode.h"
#include "core/QVValueDescription.h"
#include "kiln/AudioThreadSignal.h"
#include "kiln/ListenerList.h"
#include "modulation/QVModulationEngineTypes.h"
#include "modulation/QVModulationSource.h"
#include "performance/QVLoopLength.h"

class QVPlayhead;

// One of a state's four modulation engines: a repeating shape or a step sequence of up to 32 values,
// running freely at a frequency or following the play head over a musical loop length, published once
// per sub-block through its embedded source.
//
// Threads: process, retrigger and (through infinity) randomizeSequence run on the audio thread; the
// setters and the sequence operations on the message thread. Every field can be read without a lock.
// The engine's lock guards the running fields; the message thread holds it only while it stores, never
// while its listeners run, so the audio thread never waits on editor code.
class QVModulationEngine
{
public:
    static constexpr int numSteps = 32;
    static constexpr int stateBlockSize = 13;
    static constexpr int sequenceBlockSize = numSteps * 4;

    // Each numeric setting of an engine, described once: the engine starts from these defaults and the
    // modulation page's controls read them. The setters hold nothing inside these ranges; the controls
    // do, and none of them has a double-click value.
    struct Values
    {
        static constexpr QVValueDescription frequency{
            "frequency", 0.1, 80.0, 1.0, { .step = 0.1, .unit = QVValueUnit::hertz, .resets = false }
        };
        static constexpr QVValueDescription stepsNumber{
            "steps_number", 1.0, 32.0, 32.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
        // The passes between two re-randomisations of the sequence.
        static constexpr QVValueDescription infinityCounter{
            "infinity_counter", 0.0, 64.0, 1.0, { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
        // One step of the sequence; its default is what resetSequence sets, the first sequence is
        // defaultSequence.
        static constexpr QVValueDescription sequenceStep{
            "sequence_step", 0.0, 1.0, 0.5, { .resets = false }
        };
    };

    static_assert (Values::stepsNumber.maximum == numSteps);

    static constexpr float twoPi = 6.2831855f;
    static constexpr float phaseCycles = 4.0f; // the phase runs over four cycles of the shape

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Each value argument is the engine's field when the callback runs.
        virtual void selectedShapeTypeChanged (QVModulationEngine*, QVModulationShapeTypes) {}
        virtual void syncActiveChanged (QVModulationEngine*, bool) {}
        virtual void loopLengthRateChanged (QVModulationEngine*, QVLoopLength) {}
        virtual void frequencyChanged (QVModulationEngine*, float) {}
        virtual void retriggerActiveChanged (QVModulationEngine*, bool) {}
        virtual void motionChanged (QVModulationEngine*, QVModulationMotion) {}
        virtual void sequenceChanged (QVModulationEngine*) {}
        virtual void engineLoaded (QVModulationEngine*) {}
        virtual void bypassAllActiveChanged (QVModulationEngine*, bool) {}
        virtual void infinityActiveChanged (QVModulationEngine*, bool) {}
        virtual void infinityCounterChanged (QVModulationEngine*, std::uint8_t) {}
    };

    static constexpr std::array<float, numSteps> defaultSequence{
        0.2f, 0.5f, 0.9f, 0.1f, 0.7f, 0.3f, 0.4f, 0.8f, 0.6f, 0.0f, 0.5f, 0.2f, 0.1f, 0.3f, 0.7f, 0.8f,
        0.4f, 0.9f, 0.6f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.0f, 0.1f, 0.2f
    };

    // In the standalone program an engine never follows the play head.
    QVModulationEngine (QVPlayhead& playhead, std::uint8_t index,
                        bool standaloneProgram = juce::JUCEApplicationBase::isStandaloneApp());
    ~QVModulationEngine();

    //==============================================================================
    // Audio path
    void prepare (double sampleRate, int blockSize);

    // Advances over the sub-block's samples (the samples themselves are not touched) and publishes the
    // value of the sub-block's first sample.
    void process (const juce::AudioBuffer<float>& subBlock);

    void retrigger();

    //==============================================================================
    // Setters (message thread)
    void setSelectedShapeType (QVModulationShapeTypes shape);
    void setSyncActive (bool active);
    void setLoopLengthRate (const QVLoopLength& length);
    void setFrequency (float hz);
    void setRetriggerActive (bool active);
    void setMotion (const QVModulationMotion& newMotion);
    void setSequencerLenghtStepsNumber (std::uint8_t steps);
    void setSequencerStepValue (int index, float value);
    void setBypassAllActive (bool active);
    void setInfinityActive (bool active);
    void setInfinityCounter (std::uint8_t counter);

    void randomizeSequence();
    void resetSequence();

    //==============================================================================
    // Saved form: the attributes "state" and "sequence" of the engine's element. The mode is not used.
    void saveToXml (juce::XmlElement* element, QVDocumentMode mode) const;
    void loadFromXml (const juce::XmlElement* element, QVDocumentMode mode);

    //==============================================================================
    // Reading (any thread, no lock)
    const QVModulationSource& getSource() const noexcept { return source; }
    std::uint8_t getIndex() const noexcept { return index; }
    float getValue() const noexcept { return source.value.load (std::memory_order_relaxed); }
    float getPhase() const noexcept { return phase.load (std::memory_order_relaxed); }
    float getPhaseIncrement() const noexcept { return phaseIncrement.load (std::memory_order_relaxed); }
    float getDisplayPosition() const noexcept { return displayPosition.load (std::memory_order_relaxed); }
    QVModulationShapeTypes getSelectedShapeType() const noexcept { return selectedShapeType.load(); }
    bool isSyncActive() const noexcept { return syncActive.load(); }
    bool isRetriggerActive() const noexcept { return retriggerActive.load(); }
    float getFrequency() const noexcept { return frequency.load(); }
    QVLoopLength getLoopLengthRate() const noexcept { return loopLengthRate.load(); }
    QVModulationMotion getMotion() const noexcept { return motion.load(); }
    float getSequencerStepValue (int index) const noexcept;
    std::uint8_t getSequencerLenghtStepsNumber() const noexcept { return stepsNumber.load(); }
    bool isBypassAllActive() const noexcept { return bypassAllActive.load(); }
    bool isInfinityActive() const noexcept { return infinityActive.load(); }
    std::uint8_t getInfinityCounter() const noexcept { return infinityCounter.load(); }
    std::uint8_t getPassCount() const noexcept { return passCount.load(); }
    std::uint8_t getCurrentStep() const noexcept { return currentStep.load(); }
    bool isStandaloneProgram() const noexcept { return standalone; }

    // The motion-mapped phase (0..1) and the shape's value at a phase.
    float applyMotion (float x) const noexcept;
    float getShapeValue (float x) const noexcept;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void notifySequenceChanged();
    void sendSequenceChanged();
    void storeSequenceStep (int index, float value) noexcept;
    float readPlayheadSampleRate() const noexcept;

    QVPlayhead& playhead;
    const std::uint8_t index;
    const bool standalone;
    QVModulationSource source;

    std::atomic<float> phase{ 0.0f };
    std::atomic<float> phaseIncrement{ 1.0f };
    std::atomic<float> displayPosition{ 0.0f };
    std::atomic<QVModulationShapeTypes> selectedShapeType{ QVModulationShapeTypes::sine };
    std::atomic<bool> syncActive;
    std::atomic<bool> retriggerActive{ false };
    std::atomic<float> frequency{ (float)Values::frequency.defaultValue };
    std::atomic<QVLoopLength> loopLengthRate{ 6 }; // four whole notes
    std::atomic<QVModulationMotion> motion{ QVModulationMotion::loop };
    std::array<std::atomic<float>, numSteps> sequence;
    std::atomic<std::uint8_t> stepsNumber{ (std::uint8_t)Values::stepsNumber.defaultValue };
    std::atomic<bool> bypassAllActive{ false };
    std::atomic<bool> infinityActive{ false };
    std::atomic<std::uint8_t> infinityCounter{ (std::uint8_t)Values::infinityCounter.defaultValue };
    std::atomic<std::uint8_t> passCount{ 0 };
    std::atomic<std::uint8_t> currentStep{ 0 };
    std::atomic<std::uint8_t> previousStep{ 1 };

    juce::Random random; // seeded once here, drawn from under the lock only
    juce::CriticalSection lock;
    kiln::ListenerList<Listener> listeners;
    // Sends sequenceChanged from the audio thread; last, so it stops before anything it reaches goes.
    kiln::AudioThreadSignal sequenceNotifier{ [this] { notifySequenceChanged(); } };

    JUCE_DECLARE_NON_COPYABLE (QVModulationEngine)
    JUCE_DECLARE_NON_MOVEABLE (QVModulationEngine)
};
