#include "sampler/QVResampler.h"

// Stereo work in the two lanes of SSE2 registers where the target has them (every 64-bit Intel target).
#if JUCE_INTEL && defined(__SSE2__)
#define QV_RESAMPLER_SSE2 1
#else
#define QV_RESAMPLER_SSE2 0
#endif

#include <algorithm>
#include <cmath>

#if QV_RESAMPLER_SSE2
#include <emmintrin.h>
#endif

#include "sampler/FrameCopy.h"

#if QV_RESAMPLER_SSE2
namespace
{
// The low-pass on both channels at once, one in each lane of a register: the same operations in the
// same order as one channel at a time, so the same results, at half the instructions.
struct StereoBiquad
{
    template <typename State>
    StereoBiquad (const double* c, const State* states)
        : b0 (_mm_set1_pd (c[0])), b1 (_mm_set1_pd (c[1])), b2 (_mm_set1_pd (c[2])), a1 (_mm_set1_pd (c[4])),
          a2 (_mm_set1_pd (c[5])), x1 (_mm_set_pd (states[1].x1, states[0].x1)),
          x2 (_mm_set_pd (states[1].x2, states[0].x2)), y1 (_mm_set_pd (states[1].y1, states[0].y1)),
          y2 (_mm_set_pd (states[1].y2, states[0].y2))
    {
    }

    template <typename State>
    void save (State* states) const noexcept
    {
        double lanes[2];
        _mm_storeu_pd (lanes, x1);
        states[0].x1 = lanes[0];
        states[1].x1 = lanes[1];
        _mm_storeu_pd (lanes, x2);
        states[0].x2 = lanes[0];
        states[1].x2 = lanes[1];
        _mm_storeu_pd (lanes, y1);
        states[0].y1 = lanes[0];
        states[1].y1 = lanes[1];
        _mm_storeu_pd (lanes, y2);
        states[0].y2 = lanes[0];
        states[1].y2 = lanes[1];
    }

    // One frame in place.
    inline void step (float* left, float* right) noexcept
    {
        const auto in = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right)));
        auto out = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, in), _mm_mul_pd (b1, x1)),
                                                       _mm_mul_pd (b2, x2)),
                                           _mm_mul_pd (a1, y1)),
                               _mm_mul_pd (a2, y2));

        // Flushes the decaying tail (and anything not a number) to zero.
        const auto keep = _mm_cmpgt_pd (_mm_and_pd (out, magnitude), threshold);

        if (_mm_movemask_pd (keep) != 3)
            out = _mm_and_pd (out, keep);

        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;

        const auto narrowed = _mm_cvtpd_ps (out);
        _mm_store_ss (left, narrowed);
        _mm_store_ss (right, _mm_shuffle_ps (narrowed, narrowed, 1));
    }

    inline void run (float* left, float* right, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
            step (left + i, right + i);
    }

    const __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;
    const __m128d threshold = _mm_set1_pd (1.0e-8);
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
};
} // namespace
#endif

QVResampler::QVResampler (juce::AudioSource* inputSource, int channels, const bool* goesOn,
                          PieceInput* pieces)
    : input (inputSource), inputGoesOn (goesOn), pieceInput (pieces),
      numChannels (std::clamp (channels, 1, maxChannels)), activeChannels (numChannels)
{
    jassert (input != nullptr);
}

QVResampler::~QVResampler() = default;

void QVResampler::setResamplingRatio (double samplesInPerOutputSample) noexcept
{
    jassert (samplesInPerOutputSample > 0);
    ratio = std::max (0.0, samplesInPerOutputSample);
}

void QVResampler::reserve (int newMaxBlock, double newMaxRatio)
{
    maxBlock = std::max (1, newMaxBlock);
    maxRatio = std::max (newMaxRatio, 1.0e-9);

    // What is left from one block and what the next one reads together never exceed what one block
    // needs, since reads start at the front.
    const int mostNeeded = juce::roundToInt (maxBlock * maxRatio) + 3;
    buffer.setSize (numChannels, mostNeeded + readMargin, false, true, false);
    firstChannel.setDataToReferTo (buffer.getArrayOfWritePointers(), 1, buffer.getNumSamples());
    flushBuffers();
}

void QVResampler::setNumActiveChannels (int channels) noexcept
{
    activeChannels = std::clamp (channels, 1, numChannels);
}

void QVResampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const auto scaledBlockSize = juce::roundToInt (samplesPerBlockExpected * ratio);
    input->prepareToPlay (scaledBlockSize, sampleRate * ratio);

    if (samplesPerBlockExpected > maxBlock || ratio > maxRatio)
        reserve (std::max (samplesPerBlockExpected, maxBlock), std::max (ratio, maxRatio));

    createLowPass (ratio);
    flushBuffers();
}

void QVResampler::releaseResources()
{
    input->releaseResources();
    buffer.setSize (numChannels, 0);
    firstChannel.setDataToReferTo (buffer.getArrayOfWritePointers(), 1, 0);
    maxBlock = 0;
    maxRatio = 0.0;
}

void QVResampler::flushBuffers() noexcept
{
    buffer.clear();
    bufferPos = 0;
    sampsInBuffer = 0;
    subSampleOffset = 0.0;

    for (auto& state : filterStates)
        state = {};
}

void QVResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (maxBlock <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    for (int done = 0; done < info.numSamples;)
    {
        const int n = std::min (info.numSamples - done, maxBlock);
        renderSlice (*info.buffer, info.startSample + done, n);
        done += n;
    }
}

void QVResampler::makeRoom() noexcept
{
    if (bufferPos == 0)
        return;

    // Only the last few frames are left over, so moving them is cheap, and every read lands at the
    // start of the buffer: the frames a voice touches stay few and in cache.
    for (int c = 0; c < activeChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        copyFrames (data, data + bufferPos, sampsInBuffer);
    }

    bufferPos = 0;
}

void QVResampler::beginSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                              Slice& slice) noexcept
{
    slice = {};

    if (maxBlock <= 0 || numSamples > maxBlock)
    {
        jassert (maxBlock <= 0);
        output.clear (startSample, numSamples);
        return;
    }

    const double localRatio = std::min (ratio, maxRatio);

    if (lastRatio != localRatio)
    {
        createLowPass (localRatio);
        lastRatio = localRatio;
    }

    slice.channels = std::min (activeChannels, output.getNumChannels());
    slice.numSamples = numSamples;
    slice.localRatio = localRatio;
    slice.filterInput = localRatio > 1.0001;
    slice.filterOutput = localRatio < 0.9999;

    for (int c = 0; c < slice.channels; ++c)
        slice.destination[c] = output.getWritePointer (c, startSample);

    const int sampsNeeded = juce::roundToInt (numSamples * localRatio) + 3;
    slice.unfiltered = bufferPos + sampsInBuffer;

    if (sampsNeeded > sampsInBuffer)
    {
        const int numToDo = sampsNeeded - sampsInBuffer;
        makeRoom();
        slice.unfiltered = bufferPos + sampsInBuffer;
        readInput (numToDo);
    }
}

void QVResampler::readInput (int numToDo) noexcept
{
    const int end = bufferPos + sampsInBuffer;
    input->getNextAudioBlock (
        juce::AudioSourceChannelInfo (activeChannels == 1 ? &firstChannel : &buffer, end, numToDo));
    sampsInBuffer += numToDo;
}

int QVResampler::beginLongSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples, int piece,
                                 Slice& slice) noexcept
{
    slice = {};

    if (maxBlock <= 0 || piece <= 0 || piece > maxBlock || numSamples <= 0 || numSamples > piece * maxPieces)
        return 0;

    const double localRatio = std::min (ratio, maxRatio);
    const int numPieces = (numSamples + piece - 1) / piece;

    // The input frames the pieces before each piece use up: offset + m * ratio rounded down, which is
    // where the frame-by-frame recursion of the offset lands unless the exact value lies within its
    // rounding error of a whole number (it gathers a few units of the last place per frame; a margin
    // far wider tells them apart). Such a piece is rendered slice by slice.
    constexpr double margin = 1.0e-9;
    int used[maxPieces];
    used[0] = 0;

    for (int j = 1; j < numPieces; ++j)
    {
        const double exact = subSampleOffset + (double)(j * piece) * localRatio;
        const double whole = std::floor (exact);

        if (exact - whole < margin || whole + 1.0 - exact < margin)
            return 0;

        used[j] = (int)whole;
    }

    // What each piece reads: up to what a slice of its length needs from where it starts.
    int reads[maxPieces], nonEmpty[maxPieces];
    int held = sampsInBuffer, total = 0, numNonEmpty = 0;

    for (int j = 0; j < numPieces; ++j)
    {
        const int length = std::min (piece, numSamples - j * piece);
        const int needed = used[j] + juce::roundToInt (length * localRatio) + 3;
        reads[j] = std::max (0, needed - held);
        held += reads[j];
        total += reads[j];

        if (reads[j] > 0)
            nonEmpty[numNonEmpty++] = reads[j];
    }

    // Within what reserve() made room for, which leaves the interpolation's windows their margin.
    if (held > buffer.getNumSamples() - readMargin)
        return 0;

    if (lastRatio != localRatio)
    {
        createLowPass (localRatio);
        lastRatio = localRatio;
    }

    if (total > 0)
        makeRoom();

    slice.unfiltered = bufferPos + sampsInBuffer;
    int pieces = numPieces;

    const auto readAtOnce = [&]
    {
        if (pieceInput == nullptr ||
            !pieceInput->readPieces (activeChannels == 1 ? firstChannel : buffer, bufferPos + sampsInBuffer,
                                     nonEmpty, numNonEmpty))
            return false;

        sampsInBuffer += total;
        return true;
    };

    // An input that reads the pieces at once keeps playing through them; one read piece by piece may
    // end on the way.
    if (total == 0 || !readAtOnce())
    {
        for (int j = 0; j < numPieces; ++j)
        {
            if (reads[j] > 0)
                readInput (reads[j]);

            if (inputGoesOn != nullptr && !*inputGoesOn)
            {
                pieces = j + 1;
                break;
            }
        }
    }

    slice.numSamples = std::min (numSamples, pieces * piece);
    slice.channels = std::min (activeChannels, output.getNumChannels());
    slice.localRatio = localRatio;
    slice.filterInput = localRatio > 1.0001;
    slice.filterOutput = localRatio < 0.9999;

    for (int c = 0; c < slice.channels; ++c)
        slice.destination[c] = output.getWritePointer (c, startSample);

    return slice.numSamples;
}

void QVResampler::endSlice (const Slice& slice) noexcept
{
    if (slice.filterOutput || slice.filterInput || slice.numSamples <= 0)
        return;

    // While the filter is idle it is fed the last output frames, so that it starts without a step.
    for (int c = 0; c < slice.channels; ++c)
    {
        const float* const last = slice.destination[c] + slice.numSamples - 1;
        auto& fs = filterStates[c];

        if (slice.numSamples > 1)
        {
            fs.y2 = fs.x2 = *(last - 1);
        }
        else
        {
            fs.y2 = fs.y1;
            fs.x2 = fs.x1;
        }

        fs.y1 = fs.x1 = *last;
    }
}

void QVResampler::renderSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    Slice slice;
    beginSlice (output, startSample, numSamples, slice);

    if (slice.channels <= 0)
        return;

    const double localRatio = slice.localRatio;
    const int channelsToProcess = slice.channels;
    const bool filterInput = slice.filterInput;
    const bool filterOutput = slice.filterOutput;

#if QV_RESAMPLER_SSE2
    // Stereo filters inside the interpolation loop, so that the filter's recursion and the offset's
    // overlap instead of running one after the other.
    const bool fused = channelsToProcess == 2;
#else
    const bool fused = false;
#endif

    const int unfiltered = slice.unfiltered;

    // Down-sampling filters the input before it is interpolated.
    if (filterInput && !fused)
        filter (buffer, unfiltered, channelsToProcess, bufferPos + sampsInBuffer - unfiltered);

    // The offset advances by whole frames at once: subtracting their count is exact, as repeated
    // subtraction of 1 would be.
    int pos = bufferPos;
    double offset = subSampleOffset;

    if (channelsToProcess == 2)
    {
        const float* const s0 = buffer.getReadPointer (0);
        const float* const s1 = buffer.getReadPointer (1);
        float* const d0 = output.getWritePointer (0, startSample);
        float* const d1 = output.getWritePointer (1, startSample);

        // With the ratio between whole numbers k and k + 1, offset + ratio lies in [k, k + 2): it
        // carries k or k + 1 frames, chosen by one comparison rather than a conversion to integer and
        // back, which would sit on the chain from one frame's offset to the next.
        const double k = std::floor (localRatio);
        const double kPlusOne = k + 1.0;
        const int whole = (int)k;

#if QV_RESAMPLER_SSE2
        // A branch on the carry would follow the ratio's fraction and mispredict: select by mask.
        const auto ratioV = _mm_set_sd (localRatio), kV = _mm_set_sd (k), kPlusOneV = _mm_set_sd (kPlusOne);
        const auto one = _mm_set_sd (1.0);
        auto offsetV = _mm_set_sd (offset);

        StereoBiquad biquad (coefficients, filterStates);
        float* const w0 = buffer.getWritePointer (0);
        float* const w1 = buffer.getWritePointer (1);
        const int end = bufferPos + sampsInBuffer;
        int filtered = filterInput ? unfiltered : end;

        for (int m = 0; m < numSamples; ++m)
        {
            if (filterInput)
            {
                // Keeps the filtered frames ahead of the two this frame reads: as many as the head
                // can move per frame, so that the count is steady.
                const int target = std::min (end, std::max (filtered + whole + 1, pos + 2));
                biquad.run (w0, w1, filtered, target);
                filtered = std::max (filtered, target);
            }

            const float alpha = _mm_cvtss_f32 (_mm_cvtsd_ss (_mm_setzero_ps(), offsetV));
            d0[m] = s0[pos] + alpha * (s0[pos + 1] - s0[pos]);
            d1[m] = s1[pos] + alpha * (s1[pos + 1] - s1[pos]);

            if (filterOutput)
                biquad.step (d0 + m, d1 + m);

            const auto sum = _mm_add_sd (offsetV, ratioV);
            const auto carry = _mm_cmpge_sd (sum, kPlusOneV);
            offsetV = _mm_or_pd (_mm_and_pd (carry, _mm_sub_sd (sum, kPlusOneV)),
                                 _mm_andnot_pd (carry, _mm_sub_sd (sum, kV)));
            pos += whole + (_mm_movemask_pd (carry) & 1);

            // The sum rounded up to k + 2.
            if (_mm_movemask_pd (_mm_cmpge_sd (offsetV, one)) & 1)
            {
                offsetV = _mm_sub_sd (offsetV, one);
                ++pos;
            }
        }

        // Every frame read in this piece is filtered with this piece's filter, as it would have been
        // on arrival.
        if (filterInput)
            biquad.run (w0, w1, filtered, end);

        if (filterInput || filterOutput)
            biquad.save (filterStates);

        offset = _mm_cvtsd_f64 (offsetV);
#else
        for (int m = 0; m < numSamples; ++m)
        {
            const float alpha = (float)offset;
            d0[m] = s0[pos] + alpha * (s0[pos + 1] - s0[pos]);
            d1[m] = s1[pos] + alpha * (s1[pos + 1] - s1[pos]);

            const double sum = offset + localRatio;
            const bool carry = sum >= kPlusOne;
            offset = carry ? sum - kPlusOne : sum - k;
            pos += whole + (int)carry;

            // The sum rounded up to k + 2.
            if (offset >= 1.0)
            {
                offset -= 1.0;
                ++pos;
            }
        }
#endif
    }
    else
    {
        for (int c = 0; c < channelsToProcess; ++c)
        {
            const float* const s = buffer.getReadPointer (c);
            float* const d = output.getWritePointer (c, startSample);
            int p = bufferPos;
            double o = subSampleOffset;

            for (int m = 0; m < numSamples; ++m)
            {
                const float alpha = (float)o;
                d[m] = s[p] + alpha * (s[p + 1] - s[p]);
                o += localRatio;

                if (o >= 1.0)
                {
                    const int whole = (int)o;
                    o -= whole;
                    p += whole;
                }
            }

            pos = p;
            offset = o;
        }
    }

    jassert (pos - bufferPos <= sampsInBuffer);
    sampsInBuffer -= pos - bufferPos;
    bufferPos = pos;
    subSampleOffset = offset;

    // Up-sampling filters the interpolated output.
    if (filterOutput && !fused)
        filter (output, startSample, channelsToProcess, numSamples);

    endSlice (slice);
}

void QVResampler::createLowPass (double frequencyRatio) noexcept
{
    const double proportionalRate = (frequencyRatio > 1.0) ? 0.5 / frequencyRatio : 0.5 * frequencyRatio;

    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * std::max (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);

    coefficients[0] = c1;
    coefficients[1] = c1 * 2.0;
    coefficients[2] = c1;
    coefficients[3] = 1.0;
    coefficients[4] = c1 * 2.0 * (1.0 - nSquared);
    coefficients[5] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

namespace
{
struct Biquad
{
    double b0, b1, b2, a1, a2;

    inline double step (double in, double& x1, double& x2, double& y1, double& y2) const noexcept
    {
        double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;

#if JUCE_INTEL
        // Flushes the decaying tail rather than letting it turn denormal. One test on the magnitude
        // rather than one per sign, whose branch would follow the signal's sign and mispredict.
        if (!(std::abs (out) > 1.0e-8))
            out = 0;
#endif

        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        return out;
    }
};
} // namespace

void QVResampler::filter (juce::AudioBuffer<float>& frames, int start, int numChannelsToFilter,
                          int numFrames) noexcept
{
    float* channels[maxChannels] = {};

    for (int c = 0; c < numChannelsToFilter; ++c)
        channels[c] = frames.getWritePointer (c, start);

    const Biquad biquad{ coefficients[0], coefficients[1], coefficients[2], coefficients[4],
                         coefficients[5] };

#if QV_RESAMPLER_SSE2
    if (numChannelsToFilter == 2)
    {
        StereoBiquad stereo (coefficients, filterStates);
        stereo.run (channels[0], channels[1], 0, numFrames);
        stereo.save (filterStates);
        return;
    }
#else
    if (numChannelsToFilter == 2)
    {
        // Both channels in one pass: their recursions are independent and overlap in the pipeline.
        auto& l = filterStates[0];
        auto& r = filterStates[1];
        double lx1 = l.x1, lx2 = l.x2, ly1 = l.y1, ly2 = l.y2;
        double rx1 = r.x1, rx2 = r.x2, ry1 = r.y1, ry2 = r.y2;
        float* const left = channels[0];
        float* const right = channels[1];

        for (int i = 0; i < numFrames; ++i)
        {
            left[i] = (float)biquad.step (left[i], lx1, lx2, ly1, ly2);
            right[i] = (float)biquad.step (right[i], rx1, rx2, ry1, ry2);
        }

        l = { lx1, lx2, ly1, ly2 };
        r = { rx1, rx2, ry1, ry2 };
        return;
    }
#endif

    for (int c = 0; c < numChannelsToFilter; ++c)
    {
        auto& fs = filterStates[c];
        float* const data = channels[c];

        for (int i = 0; i < numFrames; ++i)
            data[i] = (float)biquad.step (data[i], fs.x1, fs.x2, fs.y1, fs.y2);
    }
}

//==============================================================================
qvlanes::InterpolationLane QVResampler::interpolationLane (const Slice& slice) const noexcept
{
    qvlanes::InterpolationLane lane{};
    lane.channels = slice.channels;

    for (int c = 0; c < slice.channels; ++c)
    {
        lane.source[c] = buffer.getReadPointer (c);
        lane.destination[c] = slice.destination[c];
    }

    lane.position = bufferPos;
    lane.offset = subSampleOffset;
    lane.ratio = slice.localRatio;
    lane.whole = std::floor (slice.localRatio);
    lane.wholePlusOne = lane.whole + 1.0;
    return lane;
}

void QVResampler::finishInterpolation (const qvlanes::InterpolationLane& lane) noexcept
{
    jassert (lane.position - bufferPos <= sampsInBuffer);
    sampsInBuffer -= lane.position - bufferPos;
    bufferPos = lane.position;
    subSampleOffset = lane.offset;
}

void QVResampler::finishSlices (QVResampler* const* resamplers, Slice* slices, int count) noexcept
{
    for (int first = 0; first < count; first += maxTogether)
    {
        const int last = std::min (count, first + maxTogether);
        qvlanes::FilterLane filterLanesToRun[maxChannels * maxTogether];
        int numFilterLanes = 0;

        // Down-sampling filters each new input frame, before it is interpolated.
        for (int i = first; i < last; ++i)
        {
            auto& r = *resamplers[i];
            const auto& slice = slices[i];
            const int newFrames = r.bufferPos + r.sampsInBuffer - slice.unfiltered;

            if (slice.channels > 0 && slice.filterInput && newFrames > 0)
                for (int c = 0; c < slice.channels; ++c)
                    filterLanesToRun[numFilterLanes++] = { r.buffer.getWritePointer (c, slice.unfiltered),
                                                           newFrames, r.coefficients, &r.filterStates[c] };
        }

        qvlanes::filter (filterLanesToRun, numFilterLanes);

        // Slices of one length are interpolated side by side.
        qvlanes::InterpolationLane interpolation[maxTogether];

        for (int i = first; i < last;)
        {
            const int length = slices[i].numSamples;
            int n = 0, end = i;

            for (; end < last && slices[end].numSamples == length; ++end)
                if (slices[end].channels > 0)
                    interpolation[n++] = resamplers[end]->interpolationLane (slices[end]);

            qvlanes::interpolate (interpolation, n, length);
            n = 0;

            for (; i < end; ++i)
                if (slices[i].channels > 0)
                    resamplers[i]->finishInterpolation (interpolation[n++]);
        }

        // Up-sampling filters the interpolated frames.
        numFilterLanes = 0;

        for (int i = first; i < last; ++i)
        {
            auto& r = *resamplers[i];
            const auto& slice = slices[i];

            if (slice.channels > 0 && slice.filterOutput)
                for (int c = 0; c < slice.channels; ++c)
                    filterLanesToRun[numFilterLanes++] = { slice.destination[c], slice.numSamples,
                                                           r.coefficients, &r.filterStates[c] };
        }

        qvlanes::filter (filterLanesToRun, numFilterLanes);

        for (int i = first; i < last; ++i)
            if (slices[i].channels > 0)
                resamplers[i]->endSlice (slices[i]);
    }
}
