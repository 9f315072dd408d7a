#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "sampler/QVResamplerLanes.h"

// Linear-interpolating resampler with a 2-pole low-pass, producing the same frames as the framework's
// ResamplingAudioSource (same interpolation, offset accumulation, filter and read-ahead) but fit for
// many voices on the audio thread: no locks, no division per input frame, both channels in one pass,
// and a buffer sized once by reserve() so that rendering never allocates.
//
// The input is read into a linear buffer whose leftover frames move to the front before each read, so
// each block asks its input for the frames it needs in one call.
class QVResampler : public juce::AudioSource
{
public:
    static constexpr int maxChannels = 2;

    // An input that can give consecutive reads in one call, the frames and its own state afterwards as
    // those reads one after another would leave them.
    class PieceInput
    {
    public:
        virtual ~PieceInput() = default;

        // Fills [startSample, startSample + the lengths' sum) as reads of the lengths in turn would, the
        // input playing on after them, or answers false having done nothing (then read the pieces one
        // by one).
        virtual bool readPieces (juce::AudioBuffer<float>& destination, int startSample, const int* lengths,
                                 int numPieces) noexcept = 0;
    };

    // inputGoesOn, when given, says whether the input still plays (a sample reader that reached its end
    // does not): a long slice stops asking the input after the piece whose read ended it. pieceInput,
    // when given, is the same input, asked for a long slice's reads at once.
    QVResampler (juce::AudioSource* input, int numChannels, const bool* inputGoesOn = nullptr,
                 PieceInput* pieceInput = nullptr);
    ~QVResampler() override;

    // Input frames per output frame. Not thread-safe: set it from the thread that renders.
    void setResamplingRatio (double samplesInPerOutputSample) noexcept;
    double getResamplingRatio() const noexcept { return ratio; }

    // Message thread: sizes the buffer for blocks of up to maxBlock frames at up to maxRatio. Longer
    // blocks are rendered in slices of maxBlock frames; faster ratios play at maxRatio.
    void reserve (int maxBlock, double maxRatio);
    int getMaxBlock() const noexcept { return maxBlock; }
    double getMaxRatio() const noexcept { return maxRatio; }

    // As the framework's: prepares the input with the block size and rate scaled by the ratio, then
    // flushes. Allocates only when reserve() has not made room for the block at this ratio.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Forgets buffered input and filter history.
    void flushBuffers() noexcept;

    // How many of the channels (up to the number it was made with) the input fills and the output
    // receives: a mono input need not be read, filtered and interpolated twice. Takes effect with
    // the next flush; set it between notes.
    void setNumActiveChannels (int channels) noexcept;
    int getNumActiveChannels() const noexcept { return activeChannels; }

    // Rendering many resamplers side by side (a synthesiser's voices): each begins its slice, which
    // reads the input the slice needs, then finishSlices filters, interpolates and filters again for all
    // of them at once, interleaving their recursions so that the processor runs them in parallel
    // instead of waiting on one at a time. The frames are those getNextAudioBlock would render.
    struct Slice
    {
        float* destination[maxChannels] = {};
        int numSamples = 0;
        int channels = 0;   // none: nothing to finish (the destination was cleared)
        int unfiltered = 0; // the first input frame still to go through the input filter
        double localRatio = 1.0;
        bool filterInput = false, filterOutput = false;
    };

    // No more than getMaxBlock() frames.
    void beginSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                     Slice& slice) noexcept;

    // One slice that renders the frames consecutive slices of `piece` frames would render at the same
    // ratio, and asks the input for exactly what each of them would have asked, in turn (all at once
    // where the input can), so that even an input whose frames depend on how it is asked (a reader's
    // gain ramps) gives the same frames. Stops after a piece whose read left the input ended. Answers
    // the frames the slice covers: whole pieces up to numSamples, or 0 (nothing read, nothing to
    // finish) where slices of `piece` frames must render it after all: too long for the buffer, or a
    // piece's position too close to a frame's edge to be told without stepping through its frames.
    int beginLongSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples, int piece,
                        Slice& slice) noexcept;
    static void finishSlices (QVResampler* const* resamplers, Slice* slices, int count) noexcept;

private:
    using FilterState = qvlanes::FilterHistory;

    // How many resamplers finishSlices takes at a time.
    static constexpr int maxTogether = 64;

    // Frames kept free past the most a block reads: the interpolation may load (never use) frames up to
    // 15 past the last it reads.
    static constexpr int readMargin = 32;

    // The most pieces a long slice is made of.
    static constexpr int maxPieces = 16;

    void readInput (int numToDo) noexcept;

    void renderSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void endSlice (const Slice& slice) noexcept;
    qvlanes::InterpolationLane interpolationLane (const Slice& slice) const noexcept;
    void finishInterpolation (const qvlanes::InterpolationLane& lane) noexcept;
    void createLowPass (double frequencyRatio) noexcept;
    void filter (juce::AudioBuffer<float>& frames, int start, int numChannelsToFilter,
                 int numFrames) noexcept;
    void makeRoom() noexcept;

    juce::AudioSource* input;
    const bool* inputGoesOn;
    PieceInput* pieceInput;
    const int numChannels;
    juce::AudioBuffer<float> buffer;
    juce::AudioBuffer<float> firstChannel; // the buffer's first channel alone, for a mono input
    int activeChannels;
    double ratio = 1.0, lastRatio = 1.0;
    double subSampleOffset = 0.0;
    int bufferPos = 0, sampsInBuffer = 0;
    int maxBlock = 0;
    double maxRatio = 0.0;
    double coefficients[6] = {};
    FilterState filterStates[maxChannels];

    JUCE_DECLARE_NON_COPYABLE (QVResampler)
};
