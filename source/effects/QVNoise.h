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
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<int> type{ 0, 15, 0 };   // recording index; 15 plays the last (14)
            QVParameterRanged<int> tune{ -24, 24, 0 }; // semitones
            QVParameterRangedNorm<float> volume{ 0.5f };
            QVParameterRanged<float> attack{ 0.0f, 4.0f, 0.0f };     // seconds
            QVParameterRanged<float> decay{ 0.01f, 1.0f, 0.01f };    // seconds
            QVParameterRangedNorm<float> sustain{ 1.0f };            // level
            QVParameterRanged<float> release{ 0.01f, 20.0f, 0.01f }; // seconds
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
