#pragma once

// The resampler's recursive stages for many resamplers at once (QVResampler::finishSlices): the 2-pole
// low-pass and the interpolation's offset, whose every step waits on the one before. Run one resampler
// at a time, the processor waits on that chain; run side by side in the lanes of vector registers, the
// chains of many resamplers proceed together. Each lane's operations are exactly those of one
// resampler's, in the same order, so the frames are the same. AVX registers take four lanes where the
// processor has them, SSE2 registers two elsewhere; with AVX2 the interpolation's frames are fetched
// eight at a time.
namespace qvlanes
{
// One channel's low-pass history.
struct FilterHistory
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One channel's frames through a low-pass with coefficients b0, b1, b2, (unused), a1, a2, in place.
struct FilterLane
{
    float* frames;
    int count;
    const double* coefficients;
    FilterHistory* history;
};

// One resampler's interpolation of a slice: reads source frames from position on, writes the slice's
// frames to the destinations, and leaves position and offset where the next slice starts.
struct InterpolationLane
{
    const float* source[2];
    float* destination[2];
    int channels;
    int position;
    double offset;
    double ratio, whole, wholePlusOne;
};

void filter (FilterLane* lanes, int numLanes) noexcept;
void interpolate (InterpolationLane* lanes, int numLanes, int numSamples) noexcept;

// Which registers the lanes use: the widest the processor has, unless a test asks for narrower ones,
// which other processors run.
enum class Registers
{
    widest,
    avx, // AVX without AVX2
    sse2,
};

Registers getRegisters() noexcept;

class ScopedRegisters
{
public:
    explicit ScopedRegisters (Registers registers) noexcept;
    ~ScopedRegisters();

private:
    Registers previous;
};
} // namespace qvlanes
