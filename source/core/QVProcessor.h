#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "core/QVManager.h"
#include "core/QVPlayhead.h"
#include "kiln/AudioThreadSignal.h"

class QVImages;

// The instrument's audio-plug-in object, the one thing a host or the standalone program creates. It
// declares the five stereo output buses ("Output" and one per layer), answers the host's fixed
// questions, runs each block through the manager, turns bank select and program change into preset
// loads on the message thread, follows the host's transport and wraps the state document for the host.
class QVProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numLayerBuses = 4;
    static constexpr int numPrograms = 128;

    QVProcessor();
    ~QVProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    QVManager& getManager() noexcept { return manager; }
    QVPlayhead& getPlayhead() noexcept { return playhead; }

    // The last bank select (-1 before the first one) and program number.
    int getBank() const noexcept { return bank.load (std::memory_order_relaxed); }
    int getProgram() const noexcept { return program.load (std::memory_order_relaxed); }

    // Audio thread, at the start of every block: copies the host's transport and tempo into the play
    // head. Public so that a position can be given without a host.
    void syncWithHost (const juce::AudioPlayHead::PositionInfo& position);

private:
    static BusesProperties createBuses();
    static std::unique_ptr<juce::MessageManagerLock> lockMessageThreadForHostCall();
    void applyProgramChange();
    void loadProgram (int bankNumber, int programNumber);

    // Taken by the destructor when a host deletes the instance from a thread of its own (a Linux VST3
    // host does), so that no timer or delivery of the instance runs on the message thread while it is
    // taken apart. Declared first, it is let go last, once every other member has gone.
    std::unique_ptr<juce::MessageManagerLock> teardownLock;

    std::shared_ptr<QVImages> images;
    QVPlayhead playhead;
    QVManager manager;

    // Written on the audio thread, read by the program change on the message thread.
    std::atomic<int> bank{ -1 };
    std::atomic<int> program{ 0 };

    // The bus views of the block being processed; audio thread only.
    std::optional<juce::AudioBuffer<float>> mainView;
    QVManager::LayerBusViews layerViews;

    // A program change from the audio thread or a host thread, loaded on the message thread; last, so
    // it stops before anything it reaches goes.
    kiln::AudioThreadSignal programChange{ [this] { applyProgramChange(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVProcessor)
};
