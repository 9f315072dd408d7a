/*
 * Runs one modulation engine: process takes a phase from its own counter or from the play head,
 * bends it with applyMotion, and publishes the shape's value at the first sample of the block. The
 * settings are atomics, so getters need no lock, while the lock keeps a store from landing in the
 * middle of a process call. Setters store under the lock and call listeners once it is released.
 * Sequence changes can also start on the audio thread, so they pass through sendSequenceChanged,
 * which picks a direct call or a signal. Saving and loading share one fixed field order.
 */
#include "modulation/QVModulationEngine.h"

#include <algorithm>
#include <cmath>

#include "core/QVPackedBlock.h"
#include "core/QVPlayhead.h"

namespace
{
bool isMessageThread() noexcept
{
    // A thread that holds the message manager lock counts too, since it may call listeners
    // directly.
    return juce::MessageManager::existsAndIsCurrentThread() ||
           juce::MessageManager::existsAndIsLockedByCurrentThread();
}

std::uint8_t limitSteps (int steps) noexcept
{
    // 0 becomes 1 and 200 becomes 32, so "steps - 1" is a valid index into the sequence.
    return (std::uint8_t)std::clamp (steps, (int)QVModulationEngine::Values::stepsNumber.minimum,
                                     QVModulationEngine::numSteps);
}

// Truncates a non-negative product to an index; anything else (negative, NaN) reads as 0.
int truncateToIndex (float value) noexcept
{
    // Written as a negated comparison because each comparison with NaN is false, so NaN ends up
    // here too.
    if (!(value > 0.0f))
        return 0;
    // Converting a float beyond the range of int is undefined, so large values and infinity stop
    // at 1000000.
    return value >= 1.0e6f ? 1000000 : (int)value;
}

} // namespace

QVModulationEngine::QVModulationEngine (QVPlayhead& playheadToUse, std::uint8_t engineIndex,
                                        bool standaloneProgram)
    : playhead (playheadToUse), index (engineIndex), standalone (standaloneProgram),
      syncActive (!standaloneProgram)
{
    // Atomics cannot be copied, so the defaults are stored one by one.
    for (size_t i = 0; i < sequence.size(); ++i)
        sequence[i].store (defaultSequence[i]);
}

QVModulationEngine::~QVModulationEngine() = default;

//==============================================================================
float QVModulationEngine::readPlayheadSampleRate() const noexcept
{
    return (float)playhead.sampleRate;
}

// Both arguments are ignored and the rate is read from the play head. It must have its rate by
// now, or the increment becomes 0 and the free-running phase stands still.
void QVModulationEngine::prepare (double, int)
{
    const auto rate = readPlayheadSampleRate();
    // Shape cycles per sample: 1 Hz at a rate of 48000 gives about 0.0000208, so the phase grows
    // by 1 each second.
    const auto increment = rate > 0.0f ? frequency.load() / rate : 0.0f;
    phaseIncrement.store (std::isfinite (increment) ? increment : 0.0f);
}

void QVModulationEngine::process (const juce::AudioBuffer<float>& subBlock)
{
    const auto numSamples = subBlock.getNumSamples();

    // When bypassed, the last published value and the phase stay as they are.
    if (bypassAllActive.load() || numSamples <= 0)
        return;

    // Held for the whole block. randomizeSequence takes it again further down, which works because
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (lock);

    const auto runsFree = standalone || !syncActive.load();
    auto syncedPhase = 0.0f;

    if (!runsFree)
    {
        // Keeps the index inside the play head's table whatever the stored length is.
        const auto lengthIndex = std::min ((int)loopLengthRate.load(), numLoopLengths - 1);
        const auto length = (float)playhead.noteLengths[(size_t)lengthIndex];
        const auto position = (float)playhead.position;

        // The lengths are zero until the play head has a tempo and a rate; a position before the start
        // of the song (pre-roll) still lands inside the loop.
        if (length > 0.0f && std::isfinite (length))
        {
            auto offset = std::fmod (position, length);
            // fmod keeps the sign of the position: -100 in a loop of 400 gives -100, which becomes
            // 300.
            if (offset < 0.0f)
                offset += length;
            // One loop length spans four shape cycles: an offset of 300 in a loop of 400 gives
            // phase 3.
            syncedPhase = phaseCycles * offset / length;
        }
    }

    auto increment = phaseIncrement.load();
    // The negated test also catches NaN. A negative frequency passes setFrequency, and its
    // increment is turned into 0 here.
    if (!(increment >= 0.0f) || !std::isfinite (increment))
    {
        increment = 0.0f;
        phaseIncrement.store (0.0f);
    }

    const auto shape = selectedShapeType.load();
    const auto counting = shape == QVModulationShapeTypes::sequence && infinityActive.load();
    // Shape, infinity and step count are read once, so the whole block works with the same
    // settings.
    const auto steps = (float)limitSteps (stepsNumber.load());

    auto currentPhase = phase.load();
    auto mapped = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float c;

        if (runsFree)
        {
            c = currentPhase;
            // From a phase below 4, the sum reaches twoPi only if the increment is above about
            // 2.28. Ordinary increments are wrapped by the reset at the end of the loop.
            auto next = currentPhase + increment;

            // One subtraction for any ordinary increment; fmod keeps an absurd one from looping forever.
            if (next >= twoPi)
                next = std::fmod (next, twoPi);
            currentPhase = next;
        }
        else
        {
            // Worked out once before the loop, so all samples of a block share one synced phase.
            c = syncedPhase;
        }

        mapped = applyMotion (c);

        // Passes the raw phase, because getShapeValue applies the motion itself. Passing "mapped"
        // would apply it twice.
        if (i == 0)
            source.value.store (getShapeValue (c), std::memory_order_relaxed);

        if (counting)
        {
            const auto step = (std::uint8_t)truncateToIndex (steps * mapped);
            currentStep.store (step);

            // Acts only when the step changes, so a step held over many samples, or over several
            // blocks, counts once.
            if (step != previousStep.load())
            {
                // Coming back to step 0 from another step marks a new pass. previousStep starts at
                // 1, so the very first step 0 counts as well.
                if (step == 0)
                {
                    const auto passes = (std::uint8_t) (passCount.load() + 1);
                    passCount.store (passes);

                    // With a counter of 1 each pass draws a new sequence; with 4, each fourth one
                    // does. The match is exact, so the count must restart whenever the counter
                    // changes.
                    if (passes == infinityCounter.load())
                    {
                        randomizeSequence();
                        passCount.store (0);
                    }
                }

                previousStep.store (step);
            }
        }

        // The sample that reaches 4 is still used, then the next starts at exactly 0, without
        // carrying the overshoot over.
        if (runsFree && c >= phaseCycles)
            currentPhase = 0.0f;
    }

    // This is the position of the block's last sample, while the published value belongs to its
    // first.
    displayPosition.store (mapped);
    // In synced mode currentPhase was not advanced, so turning sync off resumes the free phase
    // where it stood.
    phase.store (currentPhase);
}

void QVModulationEngine::retrigger()
{
    if (!retriggerActive.load())
        return;

    // Without the lock, a process call under way would overwrite the 0 with its own phase when it
    // ends. A synced engine takes its phase from the play head, so the reset does not move it.
    const juce::ScopedLock sl (lock);
    phase.store (0.0f);
}

float QVModulationEngine::applyMotion (float x) const noexcept
{
    const auto wrapped = std::fmod (x, 1.0f);

    switch (motion.load())
    {
        case QVModulationMotion::pingPong:
            // Odd cycles run backwards: 0.25 stays 0.25, while 1.25 becomes 0.75. The four cycles
            // of the phase thus hold two trips there and back.
            return std::fmod (x, 2.0f) > 1.0f ? 1.0f - wrapped : wrapped;
        case QVModulationMotion::reverse:
            return 1.0f - wrapped;
        case QVModulationMotion::loop:
        // An unknown motion byte from a saved state plays as a loop.
        default:
            return wrapped;
    }
}

float QVModulationEngine::getShapeValue (float x) const noexcept
{
    const auto m = applyMotion (x);

    switch (selectedShapeType.load())
    {
        case QVModulationShapeTypes::sine:
            // Shifts the sine from -1..1 to 0..1: m = 0 gives 0.5 and m = 0.25 gives 1.
            return (std::sin (m * twoPi) + 1.0f) * 0.5f;
        case QVModulationShapeTypes::triangle:
            // Rises to 1 at the middle and falls again: 0.25 and 0.75 both give 0.5.
            return m <= 0.5f ? 2.0f * m : 2.0f - 2.0f * m;
        case QVModulationShapeTypes::square:
            return m < 0.5f ? 0.0f : 1.0f;
        case QVModulationShapeTypes::saw:
            return m;
        case QVModulationShapeTypes::invertedSaw:
            return 1.0f - m;
        case QVModulationShapeTypes::sequence:
        {
            const auto steps = (int)limitSteps (stepsNumber.load());
            // With 8 steps, m = 0.3 gives 2.4 and so step 2. Reverse motion gives m = 1 at phase
            // 0, which would be step 8, and the clamp brings it to 7.
            const auto k = std::clamp (truncateToIndex ((float)steps * m), 0, steps - 1);
            return sequence[(size_t)k].load (std::memory_order_relaxed);
        }
        default:
            return 1.0f;
    }
}

float QVModulationEngine::getSequencerStepValue (int stepIndex) const noexcept
{
    if (!juce::isPositiveAndBelow (stepIndex, numSteps))
        return 0.0f;
    return sequence[(size_t)stepIndex].load (std::memory_order_relaxed);
}

//==============================================================================
void QVModulationEngine::setSelectedShapeType (QVModulationShapeTypes shape)
{
    // An unchanged value returns early, so listeners hear nothing. The setters for step count,
    // step value and bypass have no such test and notify each time.
    if (selectedShapeType.load() == shape)
        return;

    {
        const juce::ScopedLock sl (lock);
        selectedShapeType.store (shape);
    }

    listeners.call ([this] (Listener& l) { l.selectedShapeTypeChanged (this, getSelectedShapeType()); });
}

void QVModulationEngine::setSyncActive (bool active)
{
    // The standalone program starts with sync off, and this keeps it off.
    if (standalone || syncActive.load() == active)
        return;

    {
        const juce::ScopedLock sl (lock);
        syncActive.store (active);
    }

    listeners.call ([this] (Listener& l) { l.syncActiveChanged (this, isSyncActive()); });
}

void QVModulationEngine::setLoopLengthRate (const QVLoopLength& length)
{
    // A length outside the play head's table has no duration; keep the current one.
    if (standalone || (int)length >= numLoopLengths || loopLengthRate.load() == length)
        return;

    {
        const juce::ScopedLock sl (lock);
        loopLengthRate.store (length);
    }

    listeners.call ([this] (Listener& l) { l.loopLengthRateChanged (this, getLoopLengthRate()); });
}

void QVModulationEngine::setFrequency (float hz)
{
    // Not a frequency: a NaN or infinite increment would carry NaN into every parameter the engine drives.
    if (!std::isfinite (hz) || frequency.load() == hz)
        return;

    {
        const juce::ScopedLock sl (lock);
        // The frequency is kept even if the rate is still unknown; prepare works out the increment
        // from it later.
        frequency.store (hz);

        const auto rate = readPlayheadSampleRate();
        const auto increment = rate > 0.0f ? hz / rate : 0.0f;
        phaseIncrement.store (std::isfinite (increment) ? increment : 0.0f);
    }

    listeners.call ([this] (Listener& l) { l.frequencyChanged (this, getFrequency()); });
}

void QVModulationEngine::setRetriggerActive (bool active)
{
    if (retriggerActive.load() == active)
        return;

    {
        const juce::ScopedLock sl (lock);
        retriggerActive.store (active);
    }

    listeners.call ([this] (Listener& l) { l.retriggerActiveChanged (this, isRetriggerActive()); });
}

void QVModulationEngine::setMotion (const QVModulationMotion& newMotion)
{
    if (motion.load() == newMotion)
        return;

    {
        const juce::ScopedLock sl (lock);
        motion.store (newMotion);
    }

    listeners.call ([this] (Listener& l) { l.motionChanged (this, getMotion()); });
}

void QVModulationEngine::setSequencerLenghtStepsNumber (std::uint8_t steps)
{
    {
        const juce::ScopedLock sl (lock);
        // Limited before it is stored, so getters and the saved state see 1 to 32.
        stepsNumber.store (limitSteps (steps));
    }

    sendSequenceChanged();
}

void QVModulationEngine::setSequencerStepValue (int stepIndex, float value)
{
    if (!juce::isPositiveAndBelow (stepIndex, numSteps))
        return;

    {
        const juce::ScopedLock sl (lock);
        sequence[(size_t)stepIndex].store (value);
    }

    sendSequenceChanged();
}

void QVModulationEngine::setBypassAllActive (bool active)
{
    {
        const juce::ScopedLock sl (lock);
        bypassAllActive.store (active);
    }

    listeners.call ([this] (Listener& l) { l.bypassAllActiveChanged (this, isBypassAllActive()); });
}

void QVModulationEngine::setInfinityActive (bool active)
{
    if (infinityActive.load() == active)
        return;

    {
        const juce::ScopedLock sl (lock);
        infinityActive.store (active);
        passCount.store (0);
    }

    listeners.call ([this] (Listener& l) { l.infinityActiveChanged (this, isInfinityActive()); });
}

void QVModulationEngine::setInfinityCounter (std::uint8_t counter)
{
    if (infinityCounter.load() == counter)
        return;

    {
        const juce::ScopedLock sl (lock);
        infinityCounter.store (counter);
        // Starts counting afresh. A count already above a smaller new counter would miss the exact
        // match in process.
        passCount.store (0);
    }

    listeners.call ([this] (Listener& l) { l.infinityCounterChanged (this, getInfinityCounter()); });
}

void QVModulationEngine::randomizeSequence()
{
    {
        const juce::ScopedLock sl (lock);

        // Draws all 32 steps, including those beyond the current step count, so raising the count
        // later reveals new values too.
        for (auto& step : sequence)
            step.store (random.nextFloat(), std::memory_order_relaxed);
    }

    // When process is the caller, its own lock is still held here, so listeners must not run on
    // this thread.
    sendSequenceChanged();
}

void QVModulationEngine::resetSequence()
{
    {
        const juce::ScopedLock sl (lock);

        for (auto& step : sequence)
            step.store ((float)Values::sequenceStep.defaultValue, std::memory_order_relaxed);
    }

    sendSequenceChanged();
}

void QVModulationEngine::sendSequenceChanged()
{
    // On any other thread the signal hands the work over, and notifySequenceChanged runs later
    // from sequenceNotifier.
    if (isMessageThread())
        notifySequenceChanged();
    else
        sequenceNotifier.signal();
}

void QVModulationEngine::notifySequenceChanged()
{
    listeners.call ([this] (Listener& l) { l.sequenceChanged (this); });
}

//==============================================================================
void QVModulationEngine::saveToXml (juce::XmlElement* element, QVDocumentMode) const
{
    if (element == nullptr)
        return;

    // loadFromXml reads these fields by position alone, so inserting, removing or reordering one
    // breaks states already saved.
    QVPackedBlock::Writer state;
    state.writeByte ((std::uint8_t)selectedShapeType.load());
    state.writeBool (retriggerActive.load());
    state.writeFloat (frequency.load());
    state.writeByte ((std::uint8_t)loopLengthRate.load());
    state.writeByte ((std::uint8_t)motion.load());
    state.writeBool (bypassAllActive.load());
    state.writeBool (infinityActive.load());
    state.writeByte (infinityCounter.load());
    state.writeByte (stepsNumber.load());
    state.writeBool (syncActive.load());
    // Nine one-byte fields and one four-byte float make 13.
    jassert (state.getBlock().getSize() == (size_t)stateBlockSize);

    QVPackedBlock::Writer steps;
    // All 32 steps are saved, whatever the step count is.
    for (const auto& step : sequence)
        steps.writeFloat (step.load());

    element->setAttribute ("state", state.toText());
    element->setAttribute ("sequence", steps.toText());
}

void QVModulationEngine::loadFromXml (const juce::XmlElement* element, QVDocumentMode)
{
    if (element == nullptr)
        return;

    // Each setter stores under the lock and notifies after releasing it, so the editor's listeners
    // never run while the engine is locked.
    if (element->hasAttribute ("state"))
    {
        // Text that cannot be unpacked leaves the current settings alone.
        if (const auto block = QVPackedBlock::fromText (element->getStringAttribute ("state")))
        {
            // A block cut short reads its missing fields as 0.
            QVPackedBlock::Reader reader (*block);
            const auto readByte = [&reader] { return reader.readByte().value_or (0); };

            setSelectedShapeType ((QVModulationShapeTypes)readByte());
            setRetriggerActive (readByte() != 0);
            setFrequency (reader.readFloat().value_or (0.0f));
            // A byte beyond the play head's table is refused by the setter, so the current length
            // stays.
            setLoopLengthRate ((QVLoopLength)readByte());
            setMotion ((QVModulationMotion)readByte());
            setBypassAllActive (readByte() != 0);
            setInfinityActive (readByte() != 0);
            setInfinityCounter (readByte());
            // A missing byte reads as 0, which the setter raises to 1 step.
            setSequencerLenghtStepsNumber (readByte());

            const auto sync = readByte() != 0;
            if (!standalone)
                setSyncActive (sync);
        }
    }

    if (element->hasAttribute ("sequence"))
    {
        if (const auto block = QVPackedBlock::fromText (element->getStringAttribute ("sequence")))
        {
            // Only the steps the block really carries; a step that is not a number in 0..1 would be
            // published into every parameter the engine drives.
            QVPackedBlock::Reader reader (*block);
            {
                // One lock around the whole loop keeps process from playing a half-loaded
                // sequence.
                const juce::ScopedLock sl (lock);

                for (auto& step : sequence)
                {
                    const auto value = reader.readFloat();
                    // A short block changes only its own steps; the rest keep their current
                    // values.
                    if (!value)
                        break;
                    // The finite test is needed because clamp would let NaN through. 1.7 becomes 1
                    // and NaN becomes 0.
                    step.store (std::isfinite (*value) ? std::clamp (*value, 0.0f, 1.0f) : 0.0f);
                }
            }

            sendSequenceChanged();
        }
    }

    // Sent last, when the settings are in place, and also when neither attribute was found.
    listeners.call ([this] (Listener& l) { l.engineLoaded (this); });
}
