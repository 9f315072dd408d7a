#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "core/QVManager.h"
#include "kiln/LinearRamp.h"
#include "kiln/SharedTicker.h"

class QVState;

// Owner of everything that sounds: the live state, an optional preview, the replaced states that fade
// out and the finished ones waiting to be deleted. Swapping in a new state costs the audio thread a
// pointer exchange; the old one fades out over 0.1 s instead of stopping with a click. Finished states
// and layers are deleted on the message thread, never on the audio thread: the audio thread only moves
// them aside, and a message-thread timer collects them (posting a message from the audio thread could
// allocate).
class QVModel
{
public:
    static constexpr double fadeSeconds = 0.1;
    static constexpr int retiredCheckIntervalMs = 50;

    // The preview's one note: middle C on channel 1.
    static constexpr int previewNote = 60;
    static constexpr float previewVelocity = 0.8f;

    struct FadingState
    {
        kiln::LinearRamp gain;
        std::unique_ptr<QVState> state;
    };

    explicit QVModel (QVManager& manager);
    ~QVModel();

    // Message thread: the live state, never null.
    QVState& getState() const noexcept { return *state; }

    // While the audio callback is stopped.
    void prepareToPlay (double sampleRate, int maximumBlockSize);

    // Audio thread. Renders the preview, live and fading states into the main buffer (one or two
    // channels); the states add their layers into the bus views themselves.
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                 QVManager::LayerBusViews& layerViews);

    // Message thread (or a host thread holding its lock). The new state is prepared before the swap; the
    // old live state fades out, or, when no block was rendered since it came in, is deleted here and now.
    void setState (std::unique_ptr<QVState> newState);
    void setPreviewState (std::unique_ptr<QVState> newState);
    void stopPreview();

    // The highest output magnitudes of the left and right channel since the last call; both reset.
    std::pair<float, float> takeOutputPeaks() noexcept;

    // Message thread: deletes the finished states and the finished layers of the states held here. Runs
    // on the timer; callable at any time.
    void deleteRetired();

    // Message thread. The live state's sounds recompute their preload ranges.
    void updatePreloads();

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    // The fade length in samples at the prepared rate.
    int getFadeSteps() const noexcept;

    // For measurements and tests; read only while no block is being rendered.
    bool hasPreview() const noexcept { return previewState != nullptr; }
    QVState* getPreviewState() const noexcept { return previewState.get(); }
    size_t getNumFadingStates() const noexcept { return fadingStates.size(); }
    size_t getNumRetiredStates();

private:
    void timerCallback();
    // The list node is made before the lock is taken; the fade starts under it. A state that never
    // sounded is handed back instead, for the caller to delete once the lock is released.
    std::list<FadingState> createFade() const;
    std::unique_ptr<QVState> startFade (std::list<FadingState>& fade, std::unique_ptr<QVState> fadingState,
                                        bool sounded);
    void renderState (QVState& toRender, juce::MidiBuffer& midi, QVManager::LayerBusViews& layerViews,
                      const kiln::LinearRamp* busFade);
    void addWorkBufferInto (juce::AudioBuffer<float>& buffer, int numSamples);

    QVManager& manager;
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::AudioBuffer<float> workBuffer;
    std::unique_ptr<QVState> previewState;
    bool previewNoteSent = false;
    std::unique_ptr<QVState> state;

    // Whether a block has been rendered since the live state was installed. One replaced before it ever
    // sounded has nothing to fade: it is deleted at once, so a host that loads state after state without
    // rendering does not keep every one of them.
    bool stateSounded = false;

    // Lists, so that the audio thread moves finished fades across without allocating.
    std::list<FadingState> fadingStates;
    std::list<FadingState> retiredStates;

    std::mutex mutex;
    std::atomic<float> peakLeft{ 0.0f }, peakRight{ 0.0f };

    // Kept between blocks so that the audio thread never allocates for them.
    juce::MidiBuffer previewMidi;
    juce::MidiBuffer emptyMidi;

    kiln::SharedTicker ticker{ 1000 / retiredCheckIntervalMs, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE (QVModel)
};
