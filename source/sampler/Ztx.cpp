#include "sampler/Ztx.h"

#include <algorithm>
#include <cmath>

#include <rubberband/RubberBandStretcher.h>

using RubberBand::RubberBandStretcher;

namespace
{
RubberBandStretcher::Options optionsFor (int quality)
{
    // Real time so that factors can change while playing; one thread, since the voice already runs on
    // the audio thread and may not wait for another. The finer engine holds the pitch exactly (the
    // faster one drifts by more than 1 % an octave down); its short window is also its cheapest.
    auto options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever |
                   RubberBandStretcher::OptionEngineFiner;

    if (quality == Ztx::kZtxQualityPreview)
        options |= RubberBandStretcher::OptionWindowShort;

    return options;
}
} // namespace

// The stretcher's output as a source for the pitch resampler.
class Ztx::StretchedStream : public juce::AudioSource
{
public:
    explicit StretchedStream (Ztx& z) : owner (z) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int done = 0; done < info.numSamples;)
        {
            const int n = std::min (info.numSamples - done, maxPullFrames);
            float* channels[2] = { info.buffer->getWritePointer (0, info.startSample + done),
                                   info.buffer->getWritePointer (
                                       std::min (1, info.buffer->getNumChannels() - 1),
                                       info.startSample + done) };
            owner.stretch (channels, n);
            done += n;
        }
    }

private:
    Ztx& owner;
};

Ztx::Ztx (int channels, double rate, [[maybe_unused]] int lambda, int quality)
    : numChannels (std::clamp (channels, 1, 2)), sampleRate (rate > 0.0 ? rate : 48000.0)
{
    stretcher = std::make_unique<RubberBandStretcher> ((size_t)sampleRate, (size_t)numChannels,
                                                       optionsFor (quality), 1.0, 1.0);
    stretcher->setMaxProcessSize ((size_t)maxPullFrames);

    // Sized for the highest pitch factor; prepared once here and only flushed per stream.
    stream = std::make_unique<StretchedStream> (*this);
    resampler = std::make_unique<juce::ResamplingAudioSource> (stream.get(), false, 2);
    resampler->setResamplingRatio (16.0);
    resampler->prepareToPlay (maxPullFrames, sampleRate);
    resampler->setResamplingRatio (1.0);

    // Room for a pull, a start pad or a discarded start delay at a time.
    scratch.setSize (numChannels, maxPullFrames);
    scratchPointers.calloc ((size_t)numChannels);

    for (int c = 0; c < numChannels; ++c)
        scratchPointers[c] = scratch.getWritePointer (c);
}

Ztx::~Ztx() = default;

void Ztx::start (PullCallback callback, void* userData) noexcept
{
    pull = callback;
    user = userData;
    pitchFactor = timeFactor = formantFactor = 1.0;
    stretcher->reset();
    resampler->flushBuffers();
    applyFactors();
    padded = false;
    framesToDrop = 0;
}

void Ztx::setProperty (int property, double value) noexcept
{
    if (!std::isfinite (value) || value <= 0.0)
        return;

    // Voices send their factors every few milliseconds; only a change reaches the stretcher.
    if (getProperty (property) == value)
        return;

    switch (property)
    {
        case kZtxPropertyPitchFactor:
            pitchFactor = value;
            break;
        case kZtxPropertyTimeFactor:
            timeFactor = value;
            break;
        case kZtxPropertyFormantFactor:
            formantFactor = value;
            break;
        case kZtxPropertyCacheGranularity:
            granularity = std::clamp ((int)value, 1, maxPullFrames);
            return;
        default:
            return;
    }

    applyFactors();
}

double Ztx::getProperty (int property) const noexcept
{
    switch (property)
    {
        case kZtxPropertyPitchFactor:
            return pitchFactor;
        case kZtxPropertyTimeFactor:
            return timeFactor;
        case kZtxPropertyFormantFactor:
            return formantFactor;
        case kZtxPropertyCacheGranularity:
            return granularity;
        default:
            return 0.0;
    }
}

void Ztx::applyFactors() noexcept
{
    // Extreme factors make the stretcher reallocate; nothing musical lies beyond these.
    const auto pitch = std::clamp (pitchFactor, 1.0 / 16.0, 16.0);
    const auto time = std::clamp (timeFactor, 1.0 / 16.0, 16.0);

    if (pitchesInStretcher())
    {
        stretcher->setPitchScale (pitch);
        stretcher->setTimeRatio (time);

        // Both count the formant shift relative to the pitch shift: 1 / pitch keeps the formants where
        // they were.
        stretcher->setFormantOption (RubberBandStretcher::OptionFormantPreserved);
        stretcher->setFormantScale (std::clamp (formantFactor, 1.0 / 16.0, 16.0));
        resampler->setResamplingRatio (1.0);
    }
    else
    {
        // Stretched by time x pitch and read pitch times faster: the duration is time, the pitch moves.
        stretcher->setPitchScale (1.0);
        stretcher->setTimeRatio (time * pitch);
        stretcher->setFormantOption (RubberBandStretcher::OptionFormantShifted);
        stretcher->setFormantScale (0.0);
        resampler->setResamplingRatio (pitch);
    }
}

void Ztx::process (float* const* channels, int numFrames) noexcept
{
    numFrames = std::clamp (numFrames, 0, maxPullFrames);

    if (pitchesInStretcher())
    {
        stretch (channels, numFrames);
        return;
    }

    // Two channel pointers fit the buffer's own storage, so this view does not allocate.
    juce::AudioBuffer<float> view (const_cast<float**> (channels), std::min (numChannels, 2), numFrames);
    resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, numFrames));
}

void Ztx::stretch (float* const* channels, int numFrames) noexcept
{

    if (!padded)
    {
        // Feeding the preferred pad of silence first and dropping the start delay afterwards puts the
        // first input frame at the first output frame, so onsets are not late.
        scratch.clear();
        auto pad = (int)stretcher->getPreferredStartPad();

        while (pad > 0)
        {
            const auto n = std::min (pad, granularity);
            stretcher->process (scratchPointers.getData(), (size_t)n, false);
            pad -= n;
        }

        framesToDrop = (int)stretcher->getStartDelay();
        padded = true;
    }

    float* out[2] = { nullptr, nullptr };
    int written = 0;

    // A stretcher that never produces output must not hang the audio thread.
    for (int guard = 0; written < numFrames && guard < 256; ++guard)
    {
        const int available = stretcher->available();

        if (available > 0)
        {
            if (framesToDrop > 0)
            {
                const auto n = std::min ({ available, framesToDrop, maxPullFrames });
                stretcher->retrieve (scratchPointers.getData(), (size_t)n);
                framesToDrop -= n;
                continue;
            }

            const auto n = std::min (available, numFrames - written);

            for (int c = 0; c < std::min (numChannels, 2); ++c)
                out[c] = channels[c] + written;

            stretcher->retrieve (out, (size_t)n);
            written += n;
            continue;
        }

        const auto required = (int)stretcher->getSamplesRequired();
        const auto n = std::clamp (required, 1, granularity);
        long got = 0;

        if (pull != nullptr)
            got = std::clamp (pull (scratchPointers.getData(), (long)n, user), 0L, (long)n);

        for (int c = 0; c < numChannels; ++c)
            std::fill (scratchPointers[c] + got, scratchPointers[c] + n, 0.0f);

        stretcher->process (scratchPointers.getData(), (size_t)n, false);
    }

    if (written < numFrames)
        for (int c = 0; c < std::min (numChannels, 2); ++c)
            std::fill (channels[c] + written, channels[c] + numFrames, 0.0f);
}
