/*
 * A reverb built as a feedback delay network, with plain functions around it that work on a
 * handle. Input passes a pre-delay and a chain of diffusers per side, then enters eight delay
 * lines whose outputs are attenuated, damped, mixed by a Hadamard matrix and written back.
 * setParameters only sets targets after its first call; process moves towards them, lengths, mix
 * and width per sample, decay and damping once per blockLength samples. All delay memory is one
 * vector divided up in the constructor, so processing allocates nothing. Nothing locks an engine,
 * so calls on the same one must not overlap.
 */
#include "effects/QRev.h"

#include <atomic>
#include <cmath>
#include <new>

namespace
{
// Atomic, so engines created and deleted on different threads still count correctly.
std::atomic<int> liveEngines{ 0 };

// Line lengths at full size. Mutually prime-ish and spread over an octave, so the echoes do not pile up
// into audible periodicity.
constexpr std::array<double, 8> lineMilliseconds{ 31.7, 37.9, 43.3, 49.1, 56.3, 62.9, 71.1, 79.3 };

// Input diffusers, slightly different per side to widen the image from the first reflection on.
constexpr std::array<std::array<double, 4>, 2> diffuserMilliseconds{ { { 4.77, 3.59, 12.73, 9.31 },
                                                                       { 4.93, 3.71, 12.43, 9.07 } } };
// Must stay below 1 in magnitude, or the feedback inside each diffuser would grow without end.
constexpr float diffusion = 0.62f;

// Both sizes the pre-delay buffers and scales the parameter, so a full setting still fits.
constexpr double maxPreDelaySeconds = 0.05;
constexpr double mixRampSeconds = 0.02;
constexpr double lengthGlideSeconds = 0.08;
constexpr double decayGlideSeconds = 0.05;

constexpr float minDecaySeconds = 0.25f;
constexpr float decayRange = 24.0f; // full size decays 24 times slower than the smallest room

constexpr float inputGain = 0.5f;
constexpr float outputGain = 0.8f;

// Delay buffers wrap with a bit mask, which needs a power of two. At 48 kHz the longest line is
// 3806 samples; with 3 spare that is 3809, rounded up to 4096.
int nextPowerOfTwoAtLeast (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

// NaN and values outside the unit range never reach the algorithm.
float unitLimit (float value) noexcept
{
    // Written as a negation because every comparison with NaN is false, which sends NaN to zero
    // here.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

float sizeFactor (float size) noexcept
{
    // The smallest room keeps 35 % of each line length, the largest exactly 100 %, so no line
    // outgrows its buffer.
    return 0.35f + 0.65f * size;
}

// In place: eight values through an orthonormal Hadamard matrix.
void hadamard (std::array<float, 8>& x) noexcept
{
    // Three rounds of sums and differences at distances 1, 2 and 4. With the scaling the energy is
    // unchanged: a single 1 becomes eight values of magnitude 0.354, whose squares add up to 1.
    // The decay therefore depends on the line gains and damping alone.
    for (int stride = 1; stride < 8; stride <<= 1)
        for (int start = 0; start < 8; start += stride << 1)
            for (int i = start; i < start + stride; ++i)
            {
                const auto a = x[(size_t)i];
                const auto b = x[(size_t)(i + stride)];
                x[(size_t)i] = a + b;
                x[(size_t)(i + stride)] = a - b;
            }

    constexpr float scale = 0.35355339059327373f; // 1 / sqrt (8)
    for (auto& v : x)
        v *= scale;
}
} // namespace

float QRev::Line::read() const noexcept
{
    // Interpolates between two neighbouring samples: a length of 2.25 gives three quarters of the
    // newer and one quarter of the older. The older lies one further back than the whole length,
    // so the buffer needs that extra room.
    const auto whole = (int)length;
    const auto fraction = length - (float)whole;
    const auto a = data[(writeIndex - whole) & mask];
    const auto b = data[(writeIndex - whole - 1) & mask];
    return a + fraction * (b - a);
}

void QRev::Line::glide (float coefficient) noexcept
{
    length += (targetLength - length) * coefficient;

    // Snapping ends the approach, which would otherwise creep on; processBlock skips the glide
    // once both lengths are equal.
    if (std::abs (targetLength - length) < 0.01f)
        length = targetLength;
}

float QRev::Diffuser::process (float x, float gain) noexcept
{
    // An allpass: the old sample is read before its slot is overwritten, so the delay is exactly
    // size samples. It smears sound in time while leaving the level of each frequency unchanged.
    const auto delayed = data[index];
    const auto v = x + gain * delayed;
    data[index] = v;
    index = index + 1 == size ? 0 : index + 1;
    return delayed - gain * v;
}

void QRev::Smoothed::setTarget (float newTarget, int steps) noexcept
{
    // Setting the same value again must not restart a running ramp. A new value ramps from
    // wherever the current one stands.
    if (newTarget == target)
        return;

    target = newTarget;
    stepsLeft = steps;

    if (stepsLeft <= 0)
        jump (newTarget);
    else
        step = (target - current) / (float)stepsLeft;
}

void QRev::Smoothed::jump (float value) noexcept
{
    current = target = value;
    stepsLeft = 0;
}

float QRev::Smoothed::next() noexcept
{
    if (stepsLeft > 0)
    {
        current += step;
        // Landing on the target removes the rounding error gathered over the steps.
        if (--stepsLeft == 0)
            current = target;
    }

    return current;
}

QRev::QRev (double rate) : sampleRate (rate)
{
    const auto samples = [this] (double ms) { return (int)std::lround (ms * 0.001 * sampleRate); };

    const auto lineSize = nextPowerOfTwoAtLeast (samples (lineMilliseconds.back()) + 3);
    const auto preDelaySize = nextPowerOfTwoAtLeast ((int)std::ceil (maxPreDelaySeconds * sampleRate) + 3);

    size_t total = (size_t)lineSize * numLines + (size_t)preDelaySize * 2;
    for (const auto& side : diffuserMilliseconds)
        for (auto ms : side)
            total += (size_t)std::max (1, samples (ms));

    memory.assign (total, 0.0f);

    // Hands out the block in the same sizes that were summed above. The lines keep raw pointers
    // into it, so the vector must never be resized afterwards.
    auto* next = memory.data();
    for (auto& line : lines)
    {
        line.data = next;
        line.mask = lineSize - 1;
        next += lineSize;
    }

    for (auto& line : preDelay)
    {
        line.data = next;
        line.mask = preDelaySize - 1;
        next += preDelaySize;
    }

    for (size_t side = 0; side < 2; ++side)
        for (size_t d = 0; d < numDiffusers; ++d)
        {
            auto& diffuser = diffusers[side][d];
            diffuser.data = next;
            diffuser.size = std::max (1, samples (diffuserMilliseconds[side][d]));
            next += diffuser.size;
        }

    // One-pole coefficient: about 63 % of a length change is covered after lengthGlideSeconds.
    lengthGlide = (float)(1.0 - std::exp (-1.0 / (lengthGlideSeconds * sampleRate)));

    // Targets first, because settle copies them into the current values.
    updateTargets();
    settle();

    // Counted last: if the allocation throws, the destructor does not run and the count stays
    // right.
    ++liveEngines;
}

QRev::~QRev()
{
    --liveEngines;
}

int QRev::getNumLiveEngines() noexcept
{
    return liveEngines.load();
}

void QRev::setParameters (const float* values, int count) noexcept
{
    if (values == nullptr)
        return;

    // Surplus values are ignored, and parameters beyond count keep their earlier setting.
    for (int i = 0; i < std::min (count, numParameters); ++i)
        parameters[(size_t)i] = unitLimit (values[i]);

    updateTargets();

    if (firstSet)
    {
        // The first setting is where the engine starts, not something to glide towards.
        firstSet = false;
        settle();
    }
}

void QRev::settle() noexcept
{
    for (auto& line : lines)
        line.length = line.targetLength;
    for (auto& line : preDelay)
        line.length = line.targetLength;
    decaySeconds = targetDecaySeconds;
    damping = targetDamping;
    mix.jump (mix.target);
    width.jump (width.target);
    // Runs after the lengths and the decay are in place, since the line gains are computed from
    // both.
    updateLoop();
}

void QRev::updateTargets() noexcept
{
    // The reads in this method fix the parameter order: mix, size, damping, width, pre-delay.
    const auto size = parameters[1];
    const auto scale = (double)sizeFactor (size) * 0.001 * sampleRate;

    // Targets are whole samples, so a line at rest reads without interpolation and loses no treble
    // to it. At size 0 and 48 kHz the first line is 31.7 ms * 0.35, or 533 samples.
    for (size_t i = 0; i < numLines; ++i)
        lines[i].targetLength = (float)std::max (2.0, std::round (lineMilliseconds[i] * scale));

    const auto preDelayLength =
        (float)std::max (1.0, std::round (parameters[4] * maxPreDelaySeconds * sampleRate));
    for (auto& line : preDelay)
        line.targetLength = preDelayLength;

    // Exponential in size: 0 gives 0.25 s, 0.5 about 1.22 s and 1 gives 6 s.
    targetDecaySeconds = minDecaySeconds * std::pow (decayRange, size);
    targetDamping = parameters[2];

    const auto rampSteps = (int)(mixRampSeconds * sampleRate);
    mix.setTarget (parameters[0], rampSteps);
    width.setTarget (parameters[3], rampSteps);
}

void QRev::updateLoop() noexcept
{
    // Scaled by blockLength because this method runs once per that many samples, not per sample.
    const auto follow = (float)(1.0 - std::exp (-(double)blockLength / (decayGlideSeconds * sampleRate)));

    decaySeconds += (targetDecaySeconds - decaySeconds) * follow;
    if (std::abs (targetDecaySeconds - decaySeconds) < 1.0e-4f * targetDecaySeconds)
        decaySeconds = targetDecaySeconds;

    damping += (targetDamping - damping) * follow;
    if (std::abs (targetDamping - damping) < 1.0e-4f)
        damping = targetDamping;

    // Damping lowers the loop's cutoff from 20 kHz (none) to 600 Hz (full).
    const auto cutoff = std::min (20000.0 * std::pow (0.03, (double)damping), 0.45 * sampleRate);
    // Half damping at 48 kHz gives a cutoff near 3464 Hz and a coefficient of about 0.64. The cap
    // at 0.45 of the rate keeps the cutoff below half the sample rate.
    dampCoefficient = (float)std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate);

    // Each pass through a line loses its share of 60 dB over the decay time.
    float meanSquare = 0.0f;
    for (size_t i = 0; i < numLines; ++i)
    {
        // Uses the gliding length, so the decay time holds while the size moves. A line of 1522
        // samples with a decay of 6 s at 48 kHz gets about 0.964.
        const auto gain =
            std::pow (10.0, -3.0 * (double)lines[i].length / ((double)decaySeconds * sampleRate));
        lineGains[i] = (float)gain;
        meanSquare += (float)(gain * gain) / (float)numLines;
    }

    // Longer rooms are louder, but only partly: the energy a loop gathers grows as 1 / (1 - g^2).
    loopOutputGain = outputGain * std::pow (std::max (1.0f - meanSquare, 1.0e-3f), 0.2f);
}

void QRev::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    int done = 0;
    while (done < numSamples)
    {
        // The countdown carries over between calls, so the update rate does not depend on the
        // caller's buffer size.
        if (samplesToLoopUpdate <= 0)
        {
            updateLoop();
            samplesToLoopUpdate = blockLength;
        }

        const auto chunk = std::min (numSamples - done, samplesToLoopUpdate);
        processBlock (left + done, right != nullptr ? right + done : nullptr, chunk);
        done += chunk;
        samplesToLoopUpdate -= chunk;
    }
}

void QRev::processBlock (float* left, float* right, int numSamples) noexcept
{
    std::array<float, numLines> y;

    for (int i = 0; i < numSamples; ++i)
    {
        // Copied first, because the output overwrites the same buffers and the dry signal is
        // needed at the end.
        const auto inL = left[i];
        const auto inR = right != nullptr ? right[i] : inL;

        auto l = preDelay[0].read();
        auto r = preDelay[1].read();
        preDelay[0].write (inL);
        preDelay[1].write (inR);

        for (auto& line : preDelay)
            if (line.length != line.targetLength)
                line.glide (lengthGlide);

        for (auto& d : diffusers[0])
            l = d.process (l, diffusion);
        for (auto& d : diffusers[1])
            r = d.process (r, diffusion);

        // All lines are read before any is written, as the matrix needs the eight outputs of the
        // same moment.
        for (size_t n = 0; n < numLines; ++n)
            y[n] = lines[n].read();

        // Even lines feed the left side and odd ones the right, tapped before the gain and damping
        // of this pass.
        const auto wetL = (y[0] - y[2] + y[4] - y[6]) * loopOutputGain;
        const auto wetR = (y[1] - y[3] + y[5] - y[7]) * loopOutputGain;

        for (size_t n = 0; n < numLines; ++n)
        {
            const auto z = y[n] * lineGains[n];
            dampState[n] = z + dampCoefficient * (dampState[n] - z);
            y[n] = dampState[n];
        }

        hadamard (y);

        for (size_t n = 0; n < numLines; ++n)
        {
            lines[n].write (y[n] + ((n & 1) == 0 ? l : r) * inputGain);

            if (lines[n].length != lines[n].targetLength)
                lines[n].glide (lengthGlide);
        }

        const auto w = width.next();
        const auto m = mix.next();
        // Width 1 keeps the sides apart (1 and 0); width 0 gives both the same average (0.5 and
        // 0.5).
        const auto direct = 0.5f * (1.0f + w);
        const auto cross = 0.5f * (1.0f - w);
        const auto outL = wetL * direct + wetR * cross;
        const auto outR = wetR * direct + wetL * cross;

        if (right != nullptr)
        {
            left[i] = inL * (1.0f - m) + outL * m;
            right[i] = inR * (1.0f - m) + outR * m;
        }
        else
        {
            // Without a right channel both wet sides are averaged into the one output.
            left[i] = inL * (1.0f - m) + 0.5f * (outL + outR) * m;
        }
    }
}

void QRev::reset() noexcept
{
    // Silences the tail and ends length glides; mix, width, decay and damping carry on where they
    // are. The buffer positions can stay, since every sample is now zero.
    std::fill (memory.begin(), memory.end(), 0.0f);
    dampState.fill (0.0f);

    for (auto& line : lines)
        line.length = line.targetLength;
    for (auto& line : preDelay)
        line.length = line.targetLength;
}

//==============================================================================
QRev* qrev_create (float sampleRate, int flags, float option)
{
    juce::ignoreUnused (flags, option);

    // Refused rates, NaN and infinity among them, give a null handle, as does failed allocation
    // below. A handle obtained here is released with qrev_free.
    if (!(std::isfinite (sampleRate) && sampleRate >= 1000.0f && sampleRate <= 1.5e6f))
        return nullptr;

    try
    {
        return new QRev ((double)sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

int qrev_set (const float* values, const float* reserved, int count, QRev* handle)
{
    juce::ignoreUnused (reserved);

    if (handle == nullptr || values == nullptr || count <= 0)
        return -1;

    handle->setParameters (values, count);
    return 0;
}

int qrev_process (float* const* input, float* const* output, int numSamples, QRev* handle)
{
    if (handle == nullptr || input == nullptr || output == nullptr || output[0] == nullptr || numSamples < 0)
        return -1;

    // The engine works in place, so the input is copied to the output first unless both are the
    // same buffer. The right output may be null, which selects mono.
    if (input != output)
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != nullptr && output[ch] != nullptr && input[ch] != output[ch])
                std::copy (input[ch], input[ch] + numSamples, output[ch]);

    handle->process (output[0], output[1], numSamples);
    return 0;
}

int qrev_reset (QRev* handle)
{
    if (handle == nullptr)
        return -1;

    handle->reset();
    return 0;
}

void qrev_free (QRev* handle)
{
    delete handle;
}
