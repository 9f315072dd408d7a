#include "core/QVModel.h"

#include <cmath>

#include "core/QVLayer.h"
#include "core/QVState.h"
#include "sampler/QVSoundFilePool.h"

namespace
{
void raisePeak (std::atomic<float>& peak, float magnitude) noexcept
{
    auto current = peak.load (std::memory_order_relaxed);
    while (magnitude > current && !peak.compare_exchange_weak (current, magnitude, std::memory_order_relaxed))
    {
    }
}

float channelMagnitude (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (channel >= buffer.getNumChannels() || buffer.hasBeenCleared())
        return 0.0f;

    return buffer.getMagnitude (channel, 0, numSamples);
}
} // namespace

QVModel::QVModel (QVManager& owner) : manager (owner)
{
    state = std::make_unique<QVState> (manager, QVState::liveKind);

    previewMidi.ensureSize (64);

    ticker.start();
}

QVModel::~QVModel()
{
    ticker.stop();

    retiredStates.clear();
    fadingStates.clear();
    state.reset();
    previewState.reset();
}

int QVModel::getFadeSteps() const noexcept
{
    return (int)std::floor (fadeSeconds * sampleRate);
}

//==============================================================================
void QVModel::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;

    if (previewState != nullptr)
        previewState->prepareToPlay (sampleRate, blockSize);

    state->prepareToPlay (sampleRate, blockSize);

    // No block runs now, but a host can prepare from a thread of its own while the message thread
    // still delivers a fading state's notifications: the fades are cut short here and the states are
    // deleted on the message thread, as finished fades are.
    {
        const std::lock_guard<std::mutex> lock (mutex);
        retiredStates.splice (retiredStates.end(), fadingStates);
    }

    workBuffer.setSize (2, blockSize, true, false, true);

    peakLeft = 0.0f;
    peakRight = 0.0f;
}

//==============================================================================
void QVModel::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                      QVManager::LayerBusViews& layerViews)
{
    const auto numSamples = buffer.getNumSamples();

    // Grows only when a host sends more than it prepared for.
    workBuffer.setSize (2, numSamples, false, false, true);

    const std::lock_guard<std::mutex> lock (mutex);

    if (previewState != nullptr)
    {
        previewMidi.clear();

        if (!previewNoteSent)
        {
            previewNoteSent = true;
            previewMidi.addEvent (juce::MidiMessage::noteOn (1, previewNote, previewVelocity), 0);
        }

        renderState (*previewState, previewMidi, layerViews, nullptr);
        addWorkBufferInto (buffer, numSamples);
    }

    renderState (*state, midi, layerViews, nullptr);
    addWorkBufferInto (buffer, numSamples);
    stateSounded = true;

    for (auto& fading : fadingStates)
    {
        renderState (*fading.state, emptyMidi, layerViews, &fading.gain);
        fading.gain.applyGain (workBuffer, numSamples);
        addWorkBufferInto (buffer, numSamples);
    }

    for (auto it = fadingStates.begin(); it != fadingStates.end();)
    {
        const auto next = std::next (it);

        if (!it->gain.isSmoothing())
        {
            retiredStates.splice (retiredStates.end(), fadingStates, it);
        }

        it = next;
    }

    raisePeak (peakLeft, channelMagnitude (buffer, 0, numSamples));
    raisePeak (peakRight, channelMagnitude (buffer, buffer.getNumChannels() > 1 ? 1 : 0, numSamples));
}

void QVModel::renderState (QVState& toRender, juce::MidiBuffer& events, QVManager::LayerBusViews& layerViews,
                           const kiln::LinearRamp* busFade)
{
    workBuffer.clear();
    toRender.process (workBuffer, events, layerViews, busFade);
}

void QVModel::addWorkBufferInto (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (workBuffer.hasBeenCleared() || buffer.getNumChannels() == 0)
        return;

    // A mono main output takes both channels, halved, so that nothing panned away from it is lost.
    if (buffer.getNumChannels() == 1)
    {
        buffer.addFrom (0, 0, workBuffer, 0, 0, numSamples, 0.5f);
        buffer.addFrom (0, 0, workBuffer, 1, 0, numSamples, 0.5f);
        return;
    }

    buffer.addFrom (0, 0, workBuffer, 0, 0, numSamples);
    buffer.addFrom (1, 0, workBuffer, 1, 0, numSamples);
}

//==============================================================================
std::list<QVModel::FadingState> QVModel::createFade() const
{
    std::list<FadingState> fade (1);
    auto& gain = fade.front().gain;
    gain.reset (getFadeSteps());
    gain.setCurrentAndTargetValue (1.0f);
    gain.setTargetValue (0.0f);
    return fade;
}

std::unique_ptr<QVState> QVModel::startFade (std::list<FadingState>& fade,
                                             std::unique_ptr<QVState> fadingState, bool sounded)
{
    if (!sounded)
        return fadingState;

    fade.front().state = std::move (fadingState);
    fadingStates.splice (fadingStates.end(), fade);
    return {};
}

void QVModel::setState (std::unique_ptr<QVState> newState)
{
    jassert (newState != nullptr);

    newState->prepareToPlay (sampleRate, blockSize);
    auto fade = createFade();
    std::unique_ptr<QVState> unheard;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        unheard = startFade (fade, std::move (state), stateSounded);
        state = std::move (newState);
        stateSounded = false;
    }
}

void QVModel::setPreviewState (std::unique_ptr<QVState> newState)
{
    jassert (newState != nullptr);

    stopPreview();

    newState->prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<QVState> replaced;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        replaced = std::exchange (previewState, std::move (newState));
        previewNoteSent = false;
    }
}

void QVModel::stopPreview()
{
    auto fade = createFade();
    std::unique_ptr<QVState> unheard;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        // The preview has sounded once its note went out with the first block rendered after it.
        if (previewState != nullptr)
            unheard = startFade (fade, std::move (previewState), previewNoteSent);
    }
}

//==============================================================================
std::pair<float, float> QVModel::takeOutputPeaks() noexcept
{
    return { peakLeft.exchange (0.0f), peakRight.exchange (0.0f) };
}

void QVModel::updatePreloads()
{
    // States are swapped on this thread only, so the audio thread's lock is not taken: with thousands of
    // sounds the work would stall every block. The preloads of each file go out once, for all its sounds.
    const QVSoundFilePool::PreloadBatch batch (manager.getSoundFilePool());
    state->updatePreloads();
}

size_t QVModel::getNumRetiredStates()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return retiredStates.size();
}

void QVModel::timerCallback()
{
    deleteRetired();
}

void QVModel::deleteRetired()
{
    // Taken out under the locks, deleted after them: the audio thread never waits for a deletion.
    std::list<FadingState> deletedStates;
    std::list<QVState::FadingLayer> deletedLayers;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        deletedStates.swap (retiredStates);

        const auto collect = [&] (QVState& s)
        { deletedLayers.splice (deletedLayers.end(), s.takeRetiredLayers()); };

        collect (*state);
        if (previewState != nullptr)
            collect (*previewState);
        for (auto& fading : fadingStates)
            collect (*fading.state);
    }
}
