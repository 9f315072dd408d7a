#include "sampler/QVSamplerVoiceMPEBackendResampling.h"

#include <algorithm>

#include "kiln/ApproxEqual.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFileHandle.h"

QVSamplerVoiceMPEBackendResampling::QVSamplerVoiceMPEBackendResampling() : resampler (this, false, 2) {}

QVSamplerVoiceMPEBackendResampling::~QVSamplerVoiceMPEBackendResampling() = default;

void QVSamplerVoiceMPEBackendResampling::prepareAhead (double outputRate)
{
    QVSamplerVoiceMPEBackend::prepareAhead (outputRate);

    // Sizes the resampler's buffers for the fastest ratio a voice's chunk can ask for; preparing goes
    // through the reader, which has no sound yet and only resets itself.
    resampler.setResamplingRatio (maxRatio);
    resampler.prepareToPlay (64, outputRate);
    resampler.setResamplingRatio (1.0);
}

void QVSamplerVoiceMPEBackendResampling::startNote (QVSamplerSound* newSound, int newSampleIndex,
                                                    int blockSize, double outputRate)
{
    setSound (newSound, newSampleIndex);

    // The framework's prepareToPlay would reallocate; the buffers were sized by prepareAhead, so the
    // note only restarts the reader and forgets the previous note's frames.
    prepareToPlay (blockSize, outputRate);
    resampler.flushBuffers();

    rateRatio = 1.0;

    if (sound != nullptr && juce::isPositiveAndBelow (sampleIndex, sound->getNumSamples()) &&
        outputRate > 0.0)
        if (auto* handle = sound->getSample (sampleIndex).handle.get())
            if (handle->getSampleRate() > 0.0)
                rateRatio = handle->getSampleRate() / outputRate;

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
    // The buffer holds maxRatio times a 64-frame block; longer requests go in pieces.
    for (int done = 0; done < info.numSamples;)
    {
        const int n = std::min (info.numSamples - done, 32);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (info.buffer, info.startSample + done, n));
        done += n;
    }
}
