#pragma once

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

namespace RubberBand
{
class RubberBandStretcher;
}

// Our pitch and time stage: a pull-driven pitch shifter and time stretcher over Rubber Band's real-time
// stretcher. Pitch, formant and time are factors (a pitch factor of 2 is an octave up, a time factor of
// 2 plays twice as long); the instance pulls its input through a callback as it needs it.
//
// Constructing allocates everything the instance will use, so build it off the audio thread; start,
// setProperty and process do not allocate. Without a formant factor the stretcher only stretches time
// and the pitch comes from resampling its output: Rubber Band's own pitch stage reallocates whenever
// the ratio moves. With a formant factor the stretcher does the pitch itself and may allocate then.
class Ztx
{
public:
    enum : int
    {
        kZtxLambda1 = 201,
        kZtxQualityPreview = 300,

        kZtxPropertyPitchFactor = 100,
        kZtxPropertyTimeFactor = 101,
        kZtxPropertyFormantFactor = 102,
        kZtxPropertyCacheGranularity = 104
    };

    // Fills the channels with numFrames input frames and answers how many it gave (fewer means silence
    // for the rest).
    using PullCallback = long (*) (float** channels, long numFrames, void* userData);

    // The largest number of frames asked of the callback at once, and the most a process call may ask.
    static constexpr int maxPullFrames = 512;

    // One or two channels. The rate is what the stretcher tunes its analysis for; any rate near it works.
    Ztx (int numChannels, double sampleRate, int lambda = kZtxLambda1, int quality = kZtxQualityPreview);
    ~Ztx();

    // Forgets everything processed and takes the callback for the next stream. Factors go back to 1.
    void start (PullCallback callback, void* userData) noexcept;

    // Unknown identifiers and non-finite or non-positive factors are ignored.
    void setProperty (int property, double value) noexcept;
    double getProperty (int property) const noexcept;

    // Writes numFrames output frames to the channels (up to maxPullFrames per call), pulling input as
    // needed. The first output frame corresponds to the first input frame: the stretcher's start delay
    // is compensated.
    void process (float* const* channels, int numFrames) noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    class StretchedStream;

    bool pitchesInStretcher() const noexcept { return formantFactor != 1.0; }
    void applyFactors() noexcept;
    void stretch (float* const* channels, int numFrames) noexcept;

    const int numChannels;
    const double sampleRate;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    std::unique_ptr<StretchedStream> stream;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioBuffer<float> scratch;
    juce::HeapBlock<float*> scratchPointers;

    PullCallback pull = nullptr;
    void* user = nullptr;
    double pitchFactor = 1.0, timeFactor = 1.0, formantFactor = 1.0;
    int granularity = maxPullFrames;
    bool padded = false;
    int framesToDrop = 0;

    JUCE_DECLARE_NON_COPYABLE (Ztx)
};
