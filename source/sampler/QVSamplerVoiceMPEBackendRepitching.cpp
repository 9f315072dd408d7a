#include "sampler/QVSamplerVoiceMPEBackendRepitching.h"

#include <algorithm>

#include "kiln/ApproxEqual.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFileHandle.h"

//==============================================================================
QVSamplerVoiceMPEBackendRepitching::Shifter::Shifter (juce::AudioSource* inputSource) : input (inputSource) {}

QVSamplerVoiceMPEBackendRepitching::Shifter::~Shifter() = default;

void QVSamplerVoiceMPEBackendRepitching::Shifter::build (double rate)
{
    if (instance != nullptr && instance->getSampleRate() == rate)
        return;

    instance = std::make_unique<Ztx> (2, rate, Ztx::kZtxLambda1, Ztx::kZtxQualityPreview);
}

void QVSamplerVoiceMPEBackendRepitching::Shifter::prepareToPlay (int, double)
{
    // The instance was built ahead; a note only restarts it. The input is prepared by the back end,
    // which keeps its buffers.
    if (instance == nullptr)
        return;

    instance->start (&pullCallback, this);
    instance->setProperty (Ztx::kZtxPropertyCacheGranularity, 512.0);
}

void QVSamplerVoiceMPEBackendRepitching::Shifter::releaseResources()
{
    instance.reset();
    input->releaseResources();
}

void QVSamplerVoiceMPEBackendRepitching::Shifter::setProperty (int property, double value) noexcept
{
    if (instance != nullptr)
        instance->setProperty (property, value);
}

void QVSamplerVoiceMPEBackendRepitching::Shifter::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (instance == nullptr || info.buffer->getNumChannels() < 2)
    {
        info.clearActiveBufferRegion();
        return;
    }

    for (int done = 0; done < info.numSamples;)
    {
        const int n = std::min (info.numSamples - done, Ztx::maxPullFrames);
        float* channels[2] = { info.buffer->getWritePointer (0, info.startSample + done),
                               info.buffer->getWritePointer (1, info.startSample + done) };
        instance->process (channels, n);
        done += n;
    }
}

long QVSamplerVoiceMPEBackendRepitching::Shifter::pullCallback (float** channels, long numFrames,
                                                                void* userData)
{
    auto& shifter = *static_cast<Shifter*> (userData);

    // Refers to the instance's own channels; two channel pointers fit the buffer's inline storage.
    juce::AudioBuffer<float> view (channels, 2, (int)numFrames);
    shifter.input->getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, (int)numFrames));
    return numFrames;
}

//==============================================================================
QVSamplerVoiceMPEBackendRepitching::QVSamplerVoiceMPEBackendRepitching (bool shouldSendFormant)
    : inputResampler (this, 2), shifter (std::make_unique<Shifter> (&inputResampler)),
      outputResampler (shifter.get(), 2), formant (shouldSendFormant)
{
}

QVSamplerVoiceMPEBackendRepitching::~QVSamplerVoiceMPEBackendRepitching() = default;

double QVSamplerVoiceMPEBackendRepitching::workingRateFor (double fileRate, double outputRate) noexcept
{
    auto rate = std::min ({ fileRate, outputRate, maxWorkingRate });

    // The input resampler's buffer holds maxInputRatio times a pull.
    return std::max (rate, fileRate / maxInputRatio);
}

void QVSamplerVoiceMPEBackendRepitching::prepareAhead (double outputRate)
{
    QVSamplerVoiceMPEBackend::prepareAhead (outputRate);

    // The stretcher allocates when it is built, so it is built here, once per rate, and restarted per
    // note. It works at whatever rate the note needs; this one only tunes its analysis.
    shifter->build (std::min (outputRate, maxWorkingRate));

    // The stretcher pulls at most maxPullFrames at a time and the voice asks for chunks of 32.
    inputResampler.reserve (Ztx::maxPullFrames, maxInputRatio);
    outputResampler.reserve (32, maxInputRatio);
}

void QVSamplerVoiceMPEBackendRepitching::startNote (QVSamplerSound* newSound, int newSampleIndex,
                                                    int blockSize, double outputRate)
{
    setSound (newSound, newSampleIndex);

    double fileRate = outputRate;

    if (sample != nullptr && sample->handle != nullptr)
        if (const auto rate = sample->handle->getSampleRate(); rate > 0.0)
            fileRate = rate;

    if (!(fileRate > 0.0))
        fileRate = 48000.0;

    if (!(outputRate > 0.0))
        outputRate = fileRate;

    workingRate = workingRateFor (fileRate, outputRate);
    inputResampler.setResamplingRatio (fileRate / workingRate);
    outputResampler.setResamplingRatio (workingRate / outputRate);

    // The chain as the framework would prepare it, without its reallocations: the reader at the file
    // rate, the stretcher restarted, both resamplers emptied.
    prepareToPlay (blockSize, fileRate);
    inputResampler.flushBuffers();
    shifter->prepareToPlay (blockSize, workingRate);
    outputResampler.flushBuffers();

    tempoRatio = 1.0;
    speed = 1.0;
}

void QVSamplerVoiceMPEBackendRepitching::setPitchRatio (double ratio)
{
    shifter->setProperty (Ztx::kZtxPropertyPitchFactor, ratio);

    if (formant)
        shifter->setProperty (Ztx::kZtxPropertyFormantFactor, 1.0 / ratio);
}

void QVSamplerVoiceMPEBackendRepitching::setTempoRatio (double ratio)
{
    if (kiln::approxEqual (ratio, tempoRatio))
        return;

    tempoRatio = ratio;
    shifter->setProperty (Ztx::kZtxPropertyTimeFactor, speed * tempoRatio);
}

void QVSamplerVoiceMPEBackendRepitching::setSpeed (double newSpeed)
{
    if (kiln::approxEqual (newSpeed, speed))
        return;

    speed = newSpeed;
    shifter->setProperty (Ztx::kZtxPropertyTimeFactor, speed * tempoRatio);
}

void QVSamplerVoiceMPEBackendRepitching::render (const juce::AudioSourceChannelInfo& info)
{
    outputResampler.getNextAudioBlock (info);
}
