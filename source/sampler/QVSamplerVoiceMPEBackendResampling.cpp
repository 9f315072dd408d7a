#include "sampler/QVSamplerVoiceMPEBackendResampling.h"

#include <algorithm>

#include "kiln/ApproxEqual.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFileHandle.h"

QVSamplerVoiceMPEBackendResampling::QVSamplerVoiceMPEBackendResampling() : resampler (this, 2, &playing, this)
{
}

QVSamplerVoiceMPEBackendResampling::~QVSamplerVoiceMPEBackendResampling() = default;

void QVSamplerVoiceMPEBackendResampling::prepareAhead (double outputRate)
{
    QVSamplerVoiceMPEBackend::prepareAhead (outputRate);

    // The voice renders at most this many frames at once; longer requests go in slices of it.
    resampler.reserve (32, maxRatio);
}

void QVSamplerVoiceMPEBackendResampling::startNote (QVSamplerSound* newSound, int newSampleIndex,
                                                    int blockSize, double outputRate)
{
    setSound (newSound, newSampleIndex);

    // A mono sample is read, filtered and interpolated once; the voice spreads it over both sides.
    const bool mono = sample != nullptr && sample->handle != nullptr && sample->handle->getNumChannels() == 1;
    resampler.setNumActiveChannels (mono ? 1 : 2);

    // The buffers were sized by prepareAhead, so the note only restarts the reader and forgets the
    // previous note's frames.
    prepareToPlay (blockSize, outputRate);
    resampler.flushBuffers();

    rateRatio = 1.0;

    if (sample != nullptr && sample->handle != nullptr && outputRate > 0.0)
        if (const auto fileRate = sample->handle->getSampleRate(); fileRate > 0.0)
            rateRatio = fileRate / outputRate;

    applyRatio();
}

void QVSamplerVoiceMPEBackendResampling::setPitchRatio (double ratio)
{
    if (kiln::approxEqual (ratio, pitchRatio))
        return;

    pitchRatio = ratio;
    applyRatio();
}

void QVSamplerVoiceMPEBackendResampling::applyRatio() noexcept
{
    auto ratio = rateRatio * pitchRatio;

    if (!std::isfinite (ratio))
        ratio = 1.0;

    resampler.setResamplingRatio (std::clamp (ratio, minRatio, maxRatio));
}

void QVSamplerVoiceMPEBackendResampling::render (const juce::AudioSourceChannelInfo& info)
{
    if (renderChannels (info) == 1 && info.buffer->getNumChannels() > 1)
        info.buffer->copyFrom (1, info.startSample, *info.buffer, 0, info.startSample, info.numSamples);
}

int QVSamplerVoiceMPEBackendResampling::renderChannels (const juce::AudioSourceChannelInfo& info)
{
    resampler.getNextAudioBlock (info);
    return std::min (resampler.getNumActiveChannels(), info.buffer->getNumChannels());
}
