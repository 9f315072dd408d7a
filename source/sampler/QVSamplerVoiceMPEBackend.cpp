/*
 * Reads a sample for one voice with two heads: the main head plays, and the second carries the
 * outgoing side of a loop cross-fade. Settings become frame positions in Quantities, once per
 * block in beginBlock or else inside getNextAudioBlock. That call works in chunks that stop at the
 * next fade or loop boundary: each is read by readSpan, ramped towards the gain at its end, and
 * followed by the decision to loop, turn or finish. readPieces does several reads as one where no
 * boundary is in the way. setSound must take the sample before prepareToPlay places the head on
 * it.
 */
#include "sampler/QVSamplerVoiceMPEBackend.h"

#include <algorithm>

#if JUCE_INTEL && defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFileHandle.h"

namespace
{
// Products of a float length and a fraction are truncated; a damaged setting must not overflow.
int framesOf (float lengthF, float fraction) noexcept
{
    // The product is taken in double so it can be tested before the cast: 1000 frames times 0.25
    // give 250.
    const auto value = (double)lengthF * (double)fraction;

    // Written as a negated comparison so that NaN lands here too and becomes 0; values below the
    // range stop at -2000000000, which still fits an int.
    if (!(value > -2.0e9))
        return value != value ? 0 : -2000000000;

    return (int)std::min (value, 2.0e9);
}

// Multiplies n frames by g, g + slope, ... and answers the gain reached.
float applyGainRamp (juce::AudioBuffer<float>& buffer, int startFrame, int n, float g, float target) noexcept
{
    // The gain moves by at most 1/32 a frame, so a full swing takes at least 32 frames. From 0 to
    // 1 over 16 frames it gets only to 0.5; that is the answer, and the caller's next chunk goes
    // on from there. n must not be 0.
    const float slope = std::clamp ((target - g) / (float)n, -1.0f / 32.0f, 1.0f / 32.0f);
    const int channels = std::min (buffer.getNumChannels(), 2);

    // Most chunks play at a steady gain, most of them at 1: the same products, without the ramp.
    if (slope == 0.0f)
    {
        if (g != 1.0f)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, startFrame), g, n);

        return g;
    }

    // The ramp's values are worked out once for both channels.
    jassert (n <= QVSamplerVoiceMPEBackend::maxChunk);
    float ramp[QVSamplerVoiceMPEBackend::maxChunk];

    int i = 0;

#if JUCE_INTEL && defined(__SSE2__)
    // Four at a time, each value the same product and sum as one at a time (the frame numbers are exact).
    const auto start = _mm_set1_ps (g), step = _mm_set1_ps (slope), four = _mm_set1_ps (4.0f);

    for (auto frames = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); i + 4 <= n;
         i += 4, frames = _mm_add_ps (frames, four))
        _mm_storeu_ps (ramp + i, _mm_add_ps (start, _mm_mul_ps (step, frames)));
#endif

    for (; i < n; ++i)
        ramp[i] = g + slope * (float)i;

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, startFrame), ramp, n);

    return g + slope * (float)n;
}
} // namespace

// Gives the height at frame q of a shape that rises from a over fi frames, stays at 1, and falls
// to e over fo frames. p, the chunk's lower frame, picks the zone, so a chunk ending on a zone's
// edge still gets its own zone's end value. With a 100, fi 10, e 200 and fo 20, p 100 and q 105
// give 0.5, p 180 and q 190 give 0.5, and p 50 gives 0. Where the fades overlap, the rising one
// wins.
float QVSamplerVoiceMPEBackend::Quantities::envelope (int q, int p, int a, int fi, int e, int fo) noexcept
{
    const int c = e - fo;

    if (a <= p && p < std::max (a, a + fi))
        return fi == 0 ? 1.0f : (float)(q - a) / (float)fi;

    if (c <= p && p < std::max (c, e + 1))
        return fo == 0 ? 1.0f : 1.0f - (float)(q - c) / (float)fo;

    const int low = std::min (a, c);

    if (low <= p && p < std::max ({ low, std::max (a, a + fi), std::max (c, e + 1) }))
        return 1.0f;

    return 0.0f;
}

float QVSamplerVoiceMPEBackend::Quantities::play (int q, int p) const noexcept
{
    return envelope (q, p, startFrame, fadeInLen, endFrame, fadeOutLen);
}

float QVSamplerVoiceMPEBackend::Quantities::loop (int q, int p) const noexcept
{
    return envelope (q, p, loopStartFrame, xfLen, loopEndFrame, xfLen);
}

// Answers -1 when no boundary lies ahead. One right under the head does not count, since the next
// stop is wanted: with boundaries at 0, 32, 968 and 1000, a head at 32 going forward gets 936.
int QVSamplerVoiceMPEBackend::Quantities::distanceToBoundary (int p, bool goingForward) const noexcept
{
    int best = -1;

    const auto consider = [&] (int boundary)
    {
        const int distance = goingForward ? boundary - p : p - boundary;

        if (distance > 0 && (best < 0 || distance < best))
            best = distance;
    };

    consider (startFrame);
    consider (startFrame + fadeInLen);
    consider (endFrame - fadeOutLen);
    consider (endFrame);

    if (loopActive)
    {
        consider (loopStartFrame);
        consider (loopStartFrame + xfLen);
        consider (loopEndFrame - xfLen);
        consider (loopEndFrame);
    }

    return best;
}

void QVSamplerVoiceMPEBackend::Quantities::derive (const QVSamplerSound::Settings& settings,
                                                   QVSoundFileHandle* fileHandle) noexcept
{
    handle = fileHandle;
    reverse = settings.reverse;
    length = (std::int32_t)handle->getLengthInSamples();
    lengthF = (float)length;
    startFrame = framesOf (lengthF, settings.start);
    endFrame = framesOf (lengthF, settings.end);
    const int span = std::max (0, endFrame - startFrame);
    // Even with no fade set, up to 32 frames are faded at each end so the edges do not jump; span
    // / 2 keeps these two short fades from overlapping. A span of 500 gives 32 frames, one of 40
    // gives 20.
    const int m = std::min (span / 2, 32);
    fadeInLen = std::max (m, framesOf ((float)span, std::max (0.0f, settings.fadeIn)));
    fadeOutLen = std::max (m, framesOf ((float)span, std::max (0.0f, settings.fadeOut)));
    loopStartFrame = framesOf (lengthF, settings.loopStart);
    // Held to the end of the playing range, since a head that reaches endFrame without wrapping
    // stops.
    loopEndFrame = std::clamp (framesOf (lengthF, settings.loopEnd), 0, std::max (0, endFrame));
    const int loopSpan = std::max (0, loopEndFrame - loopStartFrame);
    const float crossfadeAmount = settings.loopCrossfade;
    crossfade = crossfadeAmount > 0.0f;
    // Without a cross-fade the length comes out as 0, which puts the turning point at the loop end
    // itself and keeps the second head silent.
    const int m2 = crossfade ? std::min (loopSpan / 2, 32) : 0;
    xfLen = std::max (m2, framesOf ((float)loopSpan, std::max (0.0f, crossfadeAmount)));
    loopActive = settings.loopActive;
    pingPong = settings.pingPong;
}

QVSamplerVoiceMPEBackend::QVSamplerVoiceMPEBackend() = default;

QVSamplerVoiceMPEBackend::~QVSamplerVoiceMPEBackend()
{
    releaseSample();
}

void QVSamplerVoiceMPEBackend::prepareAhead (double)
{
    secondBuffer.setSize (2, maxChunk, true, false, true);
    // Shares the first channel's memory, so it must be pointed anew after each setSize, which may
    // move the storage.
    secondFirstChannel.setDataToReferTo (secondBuffer.getArrayOfWritePointers(), 1, maxChunk);
}

void QVSamplerVoiceMPEBackend::setSound (QVSamplerSound* newSound, int newSampleIndex) noexcept
{
    // The old sample goes back first, and with it the block's quantities, which hold a bare
    // pointer to its handle.
    releaseSample();
    sound = newSound;
    sampleIndex = newSampleIndex;

    if (sound != nullptr)
    {
        sampleIndex = std::clamp (newSampleIndex, 0, std::max (0, sound->getNumPublishedSamples() - 1));
        sample = sound->acquireSample (sampleIndex);
    }
}

void QVSamplerVoiceMPEBackend::beginBlock (const QVSamplerSound::Settings& settings,
                                           const QVSoundFilePool::ReadSession* readSession) noexcept
{
    haveBlockQuantities = sound != nullptr && sample != nullptr && sample->handle != nullptr;
    session = haveBlockQuantities ? readSession : nullptr;

    if (haveBlockQuantities)
        blockQuantities.derive (settings, sample->handle.get());
}

void QVSamplerVoiceMPEBackend::prefetchAhead (int numFrames) noexcept
{
    if (!playing || !haveBlockQuantities || numFrames <= 0)
        return;

    const auto& q = blockQuantities;
    // The lowest frame the head will cross, whichever way it goes. The clamps then drop what lies
    // outside the file: 64 frames forward from 990 in a file of 1000 leave 10.
    const int first = forward ? position : position - numFrames;
    const int inFirst = std::clamp (first, 0, q.length);
    const int inLast = std::clamp (first + numFrames, 0, q.length);

    if (inLast > inFirst)
        q.handle->prefetch (inLast - inFirst, inFirst, !q.reverse);
}

std::pair<int, int> QVSamplerVoiceMPEBackend::Quantities::secondHeadSpan (int p, int n,
                                                                          bool goingForward) const noexcept
{
    if (!pingPong)
    {
        // The second head goes on where the main one was before it wrapped. With a loop of 100 to
        // 500 and a cross-fade of 50, the main head at 100 has the second at 450, both going
        // forward.
        const int s = p - loopStartFrame + loopEndFrame - xfLen;
        return { s, s + n };
    }

    if (goingForward)
    {
        // After a turn at the loop start the main head climbs from 100 while the second goes on
        // down from 2 * 100 + 50 - 100 = 150.
        const int s = 2 * loopStartFrame + xfLen - p;
        return { s, s - n };
    }

    // After a turn at the loop end the main head falls from 500 while the second still climbs from
    // 450.
    const int s = 2 * loopEndFrame - xfLen - p;
    return { s, s + n };
}

void QVSamplerVoiceMPEBackend::rampSecondHead (const Quantities& q, juce::AudioBuffer<float>& second, int at,
                                               int n, int s, int s2) noexcept
{
    const int secondSegment = std::min (s, s2);
    // The loop gains of the two heads add up to 1. In a plain loop of 100 to 500 with a cross-fade
    // of 50, the main head at 110 has 10/50 = 0.2 and the second at 460 has 1 - 10/50 = 0.8.
    secondGain =
        applyGainRamp (second, at, n, secondGain, q.play (s2, secondSegment) * q.loop (s2, secondSegment));
    secondPosition = s2;
    secondForward = s2 > s;
    secondPositionFraction = q.length > 0 ? (float)s / q.lengthF : 0.0f;
}

// Reads the pieces as one span but ramps the gain piece by piece, as separate calls of
// getNextAudioBlock would. Each refusal comes before anything is written or moved, so the pieces
// can still be read that way.
bool QVSamplerVoiceMPEBackend::readPieces (juce::AudioBuffer<float>& output, int startSample,
                                           const int* lengths, int numPieces) noexcept
{
    if (sound == nullptr || !playing || sample == nullptr || sample->handle == nullptr ||
        !haveBlockQuantities || numPieces <= 0 || declick.isSmoothing() || declick.getCurrentValue() < 0.1f)
        return false;

    const auto& q = blockQuantities;
    int total = 0;

    for (int j = 0; j < numPieces; ++j)
    {
        if (lengths[j] <= 0 || lengths[j] > maxChunk)
            return false;

        total += lengths[j];
    }

    const int first = position;
    const int last = forward ? first + total : first - total;

    // Every read starts where getNextAudioBlock would not start a de-click, or turn a switched-off loop
    // back; the heads move one way, so the first and last places tell for all of them.
    const auto outside = [&q, this] (int p)
    {
        return p < q.startFrame || p > q.endFrame ||
               (inLoop && (!q.loopActive || p < q.loopStartFrame || p > q.loopEndFrame));
    };

    if (outside (first) || outside (last))
        return false;

    // No boundary up to the last frame: each read is one span, and none enters the loop, wraps or ends.
    const int boundary = q.distanceToBoundary (first, forward);

    // Ending on the boundary is refused too: with 568 frames to go, a total of 512 passes and 568
    // does not.
    if (boundary >= 0 && total >= boundary)
        return false;

    const auto changesCourse = [&q, this] (int p2)
    {
        const int wrapAt = q.loopEndFrame - q.xfLen;
        const bool entersLoop = !inLoop && q.loopActive && p2 >= wrapAt;
        const bool wraps =
            inLoop && (q.pingPong && !forward ? p2 <= q.loopStartFrame + q.xfLen : p2 >= wrapAt);
        return entersLoop || wraps || p2 >= q.endFrame;
    };

    const int firstEnd = forward ? first + lengths[0] : first - lengths[0];

    // The pieces' ends run one way, so the outermost two stand for those between.
    if (changesCourse (firstEnd) || changesCourse (last))
        return false;

    // Whether the second head sounds: the same for every read, since none crosses a cross-fade's edge.
    const int firstSegment = std::min (first, firstEnd);
    const bool secondPlays =
        inLoop && q.xfLen > 0 &&
        (firstSegment < q.loopStartFrame + q.xfLen || firstSegment >= q.loopEndFrame - q.xfLen);

    if (secondPlays && total > maxChunk)
        return false;

    auto& second = output.getNumChannels() == 1 ? secondFirstChannel : secondBuffer;
    const auto fraction = [&q] (int frame) { return q.length > 0 ? (float)frame / q.lengthF : 0.0f; };

    // Most reads lie where both gains stay flat at the gain the head holds: every read then multiplies by
    // that gain (by nothing at 1), so one read does. Each factor is flat, not only their product: within
    // a zone each is flat or ramps one way, and a ramp cannot take one value twice.
    if (!secondPlays)
    {
        const int lastStart = forward ? last - lengths[numPieces - 1] : last + lengths[numPieces - 1];
        const int lastSegment = std::min (lastStart, last);
        const float playFirst = q.play (firstEnd, firstSegment), playLast = q.play (last, lastSegment);
        const float loopFirst = inLoop ? q.loop (firstEnd, firstSegment) : 1.0f;
        const float loopLast = inLoop ? q.loop (last, lastSegment) : 1.0f;
        float target = playFirst;

        if (inLoop)
            target *= loopFirst;

        if (playFirst == playLast && loopFirst == loopLast && target == gain)
        {
            readSpan (q, output, startSample, total, first, forward, headBlocks[0]);
            // The total may be longer than maxChunk here: target equals gain, so the slope is 0
            // and the ramp array of that size is not used.
            gain = applyGainRamp (output, startSample, total, gain, target);
            secondGain = 0.0f;
            secondPositionFraction = 0.0f;
            position = last;
            positionFraction = fraction (position);
            return true;
        }
    }

    readSpan (q, output, startSample, total, first, forward, headBlocks[0]);

    if (secondPlays)
    {
        // The second head moves evenly, so one span holds the pieces' spans end to end; the loop
        // below works each one out again only for its gain.
        const auto [s, s2] = q.secondHeadSpan (first, total, forward);
        readSpan (q, second, 0, total, s, s2 > s, headBlocks[1]);
    }

    for (int j = 0, done = 0; j < numPieces; done += lengths[j++])
    {
        const int n = lengths[j];
        const int p = position;
        const int p2 = forward ? p + n : p - n;
        const int segment = std::min (p, p2);
        float target = q.play (p2, segment);

        if (inLoop)
            target *= q.loop (p2, segment);

        // Each piece has its own target and its own limit on the slope, so one ramp over the total
        // could give other gains.
        gain = applyGainRamp (output, startSample + done, n, gain, target);

        if (secondPlays)
        {
            const auto [s, s2] = q.secondHeadSpan (p, n, forward);
            rampSecondHead (q, second, done, n, s, s2);
        }
        else
        {
            secondGain = 0.0f;
            secondPositionFraction = 0.0f;
        }

        position = p2;
        positionFraction = fraction (position);
    }

    if (secondPlays)
        for (int c = 0; c < std::min (output.getNumChannels(), 2); ++c)
            output.addFrom (c, startSample, second, c, 0, total);

    return true;
}

void QVSamplerVoiceMPEBackend::releaseSample() noexcept
{
    // These go before the sample, since blockQuantities points at its handle. The exchange leaves
    // sample null, so it is not handed back twice.
    haveBlockQuantities = false;
    session = nullptr;
    QVSamplerSound::releaseSample (std::exchange (sample, nullptr));
}

void QVSamplerVoiceMPEBackend::prepareToPlay (int, double sampleRate)
{
    // Sized already by prepareAhead, so this keeps the storage.
    secondBuffer.setSize (2, maxChunk, true, false, true);
    secondFirstChannel.setDataToReferTo (secondBuffer.getArrayOfWritePointers(), 1, maxChunk);

    haveBlockQuantities = false;
    session = nullptr;
    playing = true;
    forward = true;
    inLoop = false;
    secondPositionFraction = 0.0f;
    headsSwapped = false;
    // From 0 the first chunk has to climb, by at most 1/32 a frame, instead of starting at full
    // level.
    gain = secondGain = 0.0f;
    position = 0;
    positionFraction = 0.0f;
    headBlocks[0] = headBlocks[1] = -1;

    // A tenth of a second in steps, 4800 at 48000 Hz, and at least 1.
    declick.reset (std::max (1, (int)std::floor (0.1 * sampleRate)));
    declick.setCurrentAndTargetValue (1.0f);

    // Without a sample the head stays at 0 and playing stays true; getNextAudioBlock then gives
    // silence, and ends the playing if only the handle is absent.
    if (sound == nullptr || sample == nullptr || sample->handle == nullptr)
        return;

    const auto start = sound->readSettings().start;
    const auto length = (float)(std::int32_t)sample->handle->getLengthInSamples();
    position = framesOf (length, start);
    positionFraction = start;
    sample->handle->resetReadPosition();
}

void QVSamplerVoiceMPEBackend::readSpan (const Quantities& q, juce::AudioBuffer<float>& destination,
                                         int destinationStart, int numFrames, int from, bool goingForward,
                                         juce::int64& lastBlock) noexcept
{
    const int to = goingForward ? from + numFrames : from - numFrames;
    // Frames are asked for from the lowest up in both directions, and a backward span is turned
    // round at the end. Going back 64 frames from 500 reads 436 to 499 and delivers 499 first.
    const int first = std::min (from, to);
    auto* handle = q.handle;
    const int length = q.length;

    // Only the part inside the file is read; the pool would silence a span that merely overlaps an edge.
    const int inFirst = std::clamp (first, 0, length);
    const int inLast = std::clamp (first + numFrames, 0, length);
    const int channels = destination.getNumChannels();

    if (inLast <= inFirst)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (destination.getWritePointer (c, destinationStart), numFrames);

        return;
    }

    // Spans usually lie wholly inside the file: nothing to clear.
    if (inFirst > first || inLast < first + numFrames)
        for (int c = 0; c < channels; ++c)
        {
            auto* data = destination.getWritePointer (c, destinationStart);
            juce::FloatVectorOperations::clear (data, inFirst - first);
            juce::FloatVectorOperations::clear (data + (inLast - first), first + numFrames - inLast);
        }

    handle->read (destination, destinationStart + (inFirst - first), inLast - inFirst, inFirst, !q.reverse,
                  nullptr, session, &lastBlock);

    // The whole span is turned, silence included, so the zeros for places outside the file stay at
    // those places.
    if (!goingForward)
        for (int c = 0; c < channels; ++c)
        {
            auto* data = destination.getWritePointer (c, destinationStart);
            std::reverse (data, data + numFrames);
        }
}

void QVSamplerVoiceMPEBackend::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& output = *info.buffer;

    if (sound == nullptr || !playing || sample == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (sample->handle == nullptr)
    {
        info.clearActiveBufferRegion();
        playing = false;
        return;
    }

    Quantities derived;

    if (!haveBlockQuantities)
        derived.derive (sound->readSettings(), sample->handle.get());

    const auto& q = haveBlockQuantities ? blockQuantities : derived;

    // A read into one channel needs only one channel of the second head.
    auto& second = output.getNumChannels() == 1 ? secondFirstChannel : secondBuffer;

    const auto fraction = [&q] (int frame) { return q.length > 0 ? (float)frame / q.lengthF : 0.0f; };

    // A change of settings can leave the head outside its range. It does not jump: the old course
    // is first faded out over the de-click time.
    if ((position < q.startFrame || position > q.endFrame ||
         (inLoop && (position < q.loopStartFrame || position > q.loopEndFrame))) &&
        declick.getTargetValue() != 0.0f)
        declick.setTargetValue (0.0f);

    int done = 0;
    const int total = info.numSamples;

    // Fading out after the settings moved away from the heads.
    while (declick.isSmoothing() && done < total)
    {
        int n = std::min (total - done, maxChunk);

        // Cut at the file's edge, so the next pass starts beyond it, where readSpan gives silence.
        if (forward && position < q.length)
            n = std::min (n, q.length - position);
        else if (!forward && position > 0)
            n = std::min (n, position);

        const int at = info.startSample + done;
        readSpan (q, output, at, n, position, forward, headBlocks[0]);

        for (int c = 0; c < std::min (output.getNumChannels(), 2); ++c)
            juce::FloatVectorOperations::multiply (output.getWritePointer (c, at), gain, n);

        if (inLoop)
        {
            readSpan (q, second, 0, n, secondPosition, secondForward, headBlocks[1]);

            for (int c = 0; c < std::min (output.getNumChannels(), 2); ++c)
                output.addFrom (c, at, second, c, 0, n, secondGain);

            secondPosition += secondForward ? n : -n;
        }

        // One value a frame for both channels, laid over the sum of the heads, whose own gains
        // stand still meanwhile.
        for (int i = 0; i < n; ++i)
        {
            const auto d = declick.getNextValue();

            for (int c = 0; c < std::min (output.getNumChannels(), 2); ++c)
                output.getWritePointer (c, at)[i] *= d;
        }

        position += forward ? n : -n;
        positionFraction = fraction (position);
        done += n;
    }

    // The fade is over: the head restarts at the loop start with gain 0, so it ramps in again, and
    // the rest of the block is filled below.
    if (!declick.isSmoothing() && declick.getCurrentValue() < 0.1f)
    {
        position = q.loopStartFrame;
        forward = true;
        gain = secondGain = 0.0f;
        declick.setCurrentAndTargetValue (1.0f);
    }

    while (done < total)
    {
        const int p = position;
        int n = std::min (total - done, maxChunk);
        // No boundary lies inside a chunk, so within it each envelope is one straight line and its
        // value at the end is enough. With 512 frames wanted and 100 to the boundary, this pass
        // takes at most 100 and the next goes on from there.
        const int boundary = q.distanceToBoundary (p, forward);

        if (boundary > 0)
            n = std::min (n, boundary);

        const int p2 = forward ? p + n : p - n;
        const int at = info.startSample + done;

        readSpan (q, output, at, n, p, forward, headBlocks[0]);

        // The segment is the one the chunk's frames lie in: from its lower end, whichever way it goes
        // (from p, a backward chunk leaving a zone at its boundary would take that zone's ramp).
        const int segment = std::min (p, p2);
        float target = q.play (p2, segment);

        if (inLoop)
            target *= q.loop (p2, segment);

        gain = applyGainRamp (output, at, n, gain, target);

        const bool secondPlays =
            inLoop && q.xfLen > 0 &&
            (segment < q.loopStartFrame + q.xfLen || segment >= q.loopEndFrame - q.xfLen);

        if (secondPlays)
        {
            const auto [s, s2] = q.secondHeadSpan (p, n, forward);
            readSpan (q, second, 0, n, s, s2 > s, headBlocks[1]);
            rampSecondHead (q, second, 0, n, s, s2);

            for (int c = 0; c < std::min (output.getNumChannels(), 2); ++c)
                output.addFrom (c, at, second, c, 0, n);
        }
        else
        {
            secondGain = 0.0f;
            secondPositionFraction = 0.0f;
        }

        position = p2;
        done += n;

        bool toWrap = false;

        if (!inLoop)
        {
            // Entering the loop counts as reaching its turning point, so the wrap is tested in the
            // same pass.
            if (q.loopActive && p2 >= q.loopEndFrame - q.xfLen)
            {
                inLoop = true;
                toWrap = true;
            }
        }
        else if (q.loopActive)
        {
            toWrap = true;
        }
        else
        {
            // The loop was switched off: a head on its way back first returns to the loop start.
            inLoop = false;
            toWrap = !forward;
        }

        bool wrapped = false;

        if (toWrap)
        {
            if (q.pingPong && forward)
            {
                if (p2 >= q.loopEndFrame - q.xfLen)
                {
                    // In a loop of 100 to 500 with a cross-fade of 50, the head arrives at 450,
                    // moves to 500 and goes down; secondHeadSpan then puts the second head at 450,
                    // still going up.
                    position = q.loopEndFrame;
                    forward = false;
                    wrapped = true;
                }
            }
            else if (q.pingPong && !forward)
            {
                if (p2 <= q.loopStartFrame + q.xfLen)
                {
                    // The mirror of the turn above: arriving at 150, the head moves to 100 and
                    // climbs, while the second goes on down from 150.
                    position = q.loopStartFrame;
                    forward = true;
                    wrapped = true;
                }
            }
            else if (p2 >= q.loopEndFrame - q.xfLen)
            {
                // The head leaves 450 for 100 and keeps its direction; the second carries on from
                // 450.
                position = q.loopStartFrame;
                wrapped = true;
            }

            if (wrapped)
            {
                if (q.crossfade)
                {
                    // The sound heard so far passes to the second head together with its gain, and
                    // the main head comes in from 0 at its new place; otherwise the level would
                    // jump at the wrap.
                    secondGain = gain;
                    gain = 0.0f;
                    headsSwapped = !headsSwapped;
                }
                else
                {
                    headsSwapped = false;
                }
            }
        }

        // A wrap goes first: with no cross-fade the loop end may be endFrame itself, and a head
        // just sent back must not stop there.
        if (!wrapped && p2 >= q.endFrame)
        {
            const int from = info.startSample + done;
            const int rest = info.startSample + total - from;

            if (rest > 0)
                for (int c = 0; c < output.getNumChannels(); ++c)
                    juce::FloatVectorOperations::clear (output.getWritePointer (c, from), rest);

            positionFraction = fraction (position);
            playing = false;
            return;
        }

        positionFraction = fraction (position);
    }
}
