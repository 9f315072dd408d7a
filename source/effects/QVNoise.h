#pragma once

#include <memory>

#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
class QVNoiseEngine;
class QVNoiseSamples;

// The effect that makes sound of its own: a looping noise recording, played by notes through an ADSR
// envelope and added to whatever passes through the slot. In a layer's stack each of the sixteen
// instances serves one MIDI channel and takes its messages through handleMidiMessage; in the master
// stack the one instance reads the MIDI buffer handed to process.
class QVNoise : public QVEffectBase
{
public:
    // Each value of the noise, described once: its parameter starts from the description and the effect
    // panel's control reads it. Times in seconds.
    struct Values
    {
        // The recording; 15 plays the last (14).
        static constexpr QVValueDescription type{ "type", 0.0, 15.0, 0.0, { .step = 1.0 } };
        static constexpr QVValueDescription tune{
            "tune", -24.0, 24.0, 0.0, { .step = 1.0, .unit = QVValueUnit::integer }
        };
        static constexpr QVValueDescription volume{ "volume", 0.0, 1.0, 0.5 };

        // ATTACK and RELEASE show a position along their times (RELEASE's only up to 10 s); DECAY reaches
        // down to 0, which is held at 10 ms.
        static constexpr QVValueDescription attack{
            "attack", 0.0, 4.0, 0.0, { .skewMidPoint = 0.2, .position = true }
        };
        static constexpr QVValueDescription decay{
            "decay", 0.01, 1.0, 0.01, { .skewMidPoint = 0.2, .reset = 0.0, .from = 0.0 }
        };
        static constexpr QVValueDescription sustain{ "sustain", 0.0, 1.0, 1.0 };
        static constexpr QVValueDescription release{
            "release", 0.01, 20.0, 0.01, { .skewMidPoint = 0.2, .to = 10.0, .position = true }
        };
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<int> type{ Values::type };
            QVParameterRanged<int> tune{ Values::tune }; // semitones
            QVParameterRangedNorm<float> volume{ Values::volume };
            QVParameterRanged<float> attack{ Values::attack };
            QVParameterRanged<float> decay{ Values::decay };
            QVParameterRangedNorm<float> sustain{ Values::sustain }; // level
            QVParameterRanged<float> release{ Values::release };
        };

        State();

        juce::String getName() const override { return "Noise"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Noise; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    // Plays the process-wide table of the embedded recordings.
    explicit QVNoise (QVPlayhead* playheadToUse);

    // Plays the given table.
    QVNoise (QVPlayhead* playheadToUse, std::shared_ptr<const QVNoiseSamples> samples);

    ~QVNoise() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    // Any thread: only flags the stop, which the audio thread carries out at its next parameter update.
    void reset() override;

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Audio thread, from a layer's stack: a note, pedal, all-notes-off or all-sound-off message of this
    // instance's channel. It acts before the next rendered sample.
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;

    // False as soon as a reset is pending; otherwise whether the voice holds a note.
    bool isVoiceActive() const noexcept;

    QVNoiseEngine& getEngine() noexcept { return *engine; }

private:
    std::unique_ptr<State> state;
    std::unique_ptr<QVNoiseEngine> engine; // declared after the State, so it goes first
};
} // namespace QVEffects
