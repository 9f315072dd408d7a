#include "sampler/QVResamplerLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <juce_core/juce_core.h>

#if JUCE_INTEL && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define QV_LANES_X86 1
#include <immintrin.h>
#else
#define QV_LANES_X86 0
#endif

namespace qvlanes
{
namespace
{
#if QV_LANES_X86
namespace sse2
{
// Two lanes in an SSE2 register: every 64-bit Intel target has them.
struct Vec
{
    static constexpr int lanes = 2;
    static constexpr int allLanes = 3;
    using D = __m128d;

    static D set1 (double x) noexcept { return _mm_set1_pd (x); }
    static D absMask() noexcept { return _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)); }
    static D load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static void store (double* p, D v) noexcept { _mm_storeu_pd (p, v); }
    static D add (D a, D b) noexcept { return _mm_add_pd (a, b); }
    static D sub (D a, D b) noexcept { return _mm_sub_pd (a, b); }
    static D mul (D a, D b) noexcept { return _mm_mul_pd (a, b); }
    static D bitAnd (D a, D b) noexcept { return _mm_and_pd (a, b); }
    static D greater (D a, D b) noexcept { return _mm_cmpgt_pd (a, b); }
    static D greaterOrEqual (D a, D b) noexcept { return _mm_cmpge_pd (a, b); }
    static int mask (D v) noexcept { return _mm_movemask_pd (v); }

    // a where the mask is set, b elsewhere.
    static D select (D m, D a, D b) noexcept { return _mm_or_pd (_mm_and_pd (m, a), _mm_andnot_pd (m, b)); }

    static D gather (float* const* f, int i) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (f[0] + i), _mm_load_ss (f[1] + i)));
    }

    static void scatter (float* const* f, int i, D v) noexcept
    {
        const auto narrowed = _mm_cvtpd_ps (v);
        _mm_store_ss (f[0] + i, narrowed);
        _mm_store_ss (f[1] + i, _mm_shuffle_ps (narrowed, narrowed, 1));
    }

    static void toFloats (D v, float* out) noexcept { _mm_storel_pi ((__m64*)out, _mm_cvtpd_ps (v)); }

    // Positions, one 32-bit integer a lane.
    using I = __m128i;
    static I loadInts (const std::int32_t* p) noexcept { return _mm_load_si128 ((const __m128i*)p); }
    static void storeInts (std::int32_t* p, I v) noexcept { _mm_storel_epi64 ((__m128i*)p, v); }
    static I addInts (I a, I b) noexcept { return _mm_add_epi32 (a, b); }

    // Adds 1 to the lanes whose mask is set (a set mask is -1 in each half).
    static I addMasked (I a, D m) noexcept
    {
        return _mm_sub_epi32 (a, _mm_shuffle_epi32 (_mm_castpd_si128 (m), _MM_SHUFFLE (3, 3, 2, 0)));
    }
};

#include "sampler/QVResamplerLaneKernels.inl"
} // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace avx
{
// Four lanes in an AVX register. AVX alone has no fused multiply-add, so nothing here can be fused.
struct Vec
{
    static constexpr int lanes = 4;
    static constexpr int allLanes = 15;
    using D = __m256d;

    static D set1 (double x) noexcept { return _mm256_set1_pd (x); }
    static D absMask() noexcept { return _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL)); }
    static D load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static void store (double* p, D v) noexcept { _mm256_storeu_pd (p, v); }
    static D add (D a, D b) noexcept { return _mm256_add_pd (a, b); }
    static D sub (D a, D b) noexcept { return _mm256_sub_pd (a, b); }
    static D mul (D a, D b) noexcept { return _mm256_mul_pd (a, b); }
    static D bitAnd (D a, D b) noexcept { return _mm256_and_pd (a, b); }
    static D greater (D a, D b) noexcept { return _mm256_cmp_pd (a, b, _CMP_GT_OQ); }
    static D greaterOrEqual (D a, D b) noexcept { return _mm256_cmp_pd (a, b, _CMP_GE_OQ); }
    static int mask (D v) noexcept { return _mm256_movemask_pd (v); }
    // Not a blend, which the compiler may turn into a branch per lane that follows the ratio's fraction.
    static D select (D m, D a, D b) noexcept
    {
        return _mm256_or_pd (_mm256_and_pd (m, a), _mm256_andnot_pd (m, b));
    }

    static D gather (float* const* f, int i) noexcept
    {
        return _mm256_cvtps_pd (_mm_set_ps (f[3][i], f[2][i], f[1][i], f[0][i]));
    }

    static void scatter (float* const* f, int i, D v) noexcept
    {
        const auto narrowed = _mm256_cvtpd_ps (v);
        _mm_store_ss (f[0] + i, narrowed);
        _mm_store_ss (f[1] + i, _mm_movehdup_ps (narrowed));
        _mm_store_ss (f[2] + i, _mm_movehl_ps (narrowed, narrowed));
        _mm_store_ss (f[3] + i, _mm_shuffle_ps (narrowed, narrowed, 3));
    }

    static void toFloats (D v, float* out) noexcept { _mm_store_ps (out, _mm256_cvtpd_ps (v)); }

    using I = __m128i;
    static I loadInts (const std::int32_t* p) noexcept { return _mm_load_si128 ((const __m128i*)p); }
    static void storeInts (std::int32_t* p, I v) noexcept { _mm_store_si128 ((__m128i*)p, v); }
    static I addInts (I a, I b) noexcept { return _mm_add_epi32 (a, b); }

    static I addMasked (I a, D m) noexcept
    {
        const auto low = _mm_castpd_ps (_mm256_castpd256_pd128 (m));
        const auto high = _mm_castpd_ps (_mm256_extractf128_pd (m, 1));
        return _mm_sub_epi32 (a, _mm_castps_si128 (_mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0))));
    }
};

#include "sampler/QVResamplerLaneKernels.inl"
} // namespace avx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2
{
// AVX's four lanes, and AVX2's integer registers of eight for the interpolation's frames. No fused
// multiply-add here either: the frames must be the products and sums a scalar resampler makes.
struct Vec : avx::Vec
{
    // Two registers' fractions and positions as one row of eight each.
    static void storeRow (float* alphas, std::int32_t* positions, D offsetA, I positionA, D offsetB,
                          I positionB) noexcept
    {
        _mm256_store_ps (alphas, _mm256_set_m128 (_mm256_cvtpd_ps (offsetB), _mm256_cvtpd_ps (offsetA)));
        _mm256_store_si256 ((__m256i*)positions, _mm256_set_m128i (positionB, positionA));
    }
};

// Eight rows of eight 32-bit values (rows `stride` floats apart) written out as columns, each in a
// row of its own. Loaded, shuffled and stored whole: rows a table holds as pieces would not forward
// their stores to the loads of whole rows.
inline void transpose (const float* rows, std::size_t stride, float (*columns)[8]) noexcept
{
    // Named registers rather than an array of them, which the compiler copies through memory in halves.
    const auto r0 = _mm256_load_ps (rows), r1 = _mm256_load_ps (rows + stride);
    const auto r2 = _mm256_load_ps (rows + 2 * stride), r3 = _mm256_load_ps (rows + 3 * stride);
    const auto r4 = _mm256_load_ps (rows + 4 * stride), r5 = _mm256_load_ps (rows + 5 * stride);
    const auto r6 = _mm256_load_ps (rows + 6 * stride), r7 = _mm256_load_ps (rows + 7 * stride);
    const auto t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const auto t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    const auto t4 = _mm256_unpacklo_ps (r4, r5), t5 = _mm256_unpackhi_ps (r4, r5);
    const auto t6 = _mm256_unpacklo_ps (r6, r7), t7 = _mm256_unpackhi_ps (r6, r7);
    const auto u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const auto u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const auto u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const auto u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    _mm256_store_ps (columns[0], _mm256_permute2f128_ps (u0, u4, 0x20));
    _mm256_store_ps (columns[1], _mm256_permute2f128_ps (u1, u5, 0x20));
    _mm256_store_ps (columns[2], _mm256_permute2f128_ps (u2, u6, 0x20));
    _mm256_store_ps (columns[3], _mm256_permute2f128_ps (u3, u7, 0x20));
    _mm256_store_ps (columns[4], _mm256_permute2f128_ps (u0, u4, 0x31));
    _mm256_store_ps (columns[5], _mm256_permute2f128_ps (u1, u5, 0x31));
    _mm256_store_ps (columns[6], _mm256_permute2f128_ps (u2, u6, 0x31));
    _mm256_store_ps (columns[7], _mm256_permute2f128_ps (u3, u7, 0x31));
}

#define QV_LANES_WINDOWED_FRAMES 1
#include "sampler/QVResamplerLaneKernels.inl"
#undef QV_LANES_WINDOWED_FRAMES

// Eight frames of a lane at a time: the frames they read lie within a window of sixteen from the first
// frame's position as long as the ratio stays under two, so two loads and a permutation by position
// fetch what eight loads a frame would; faster lanes gather theirs. The products and sums are a scalar
// resampler's, frame by frame. What is left of a piece goes frame by frame. The windows reach up to 15
// frames past the frames a lane reads, which the resampler's buffer keeps room for.
template <typename Alphas, typename Positions>
void windowedFrames (InterpolationLane* const* group, int used, int piece, int n, const Alphas& alphas,
                     const Positions& positions) noexcept
{
    static_assert (numInterpolationPlaces % 8 == 0);
    const auto seven = _mm256_set1_epi32 (7);
    const auto oneStep = _mm256_set1_epi32 (1);
    int m = 0;

    for (; m + 8 <= n; m += 8)
    {
        for (int block = 0; block * 8 < used; ++block)
        {
            alignas (32) float a[8][8], p[8][8];
            transpose (alphas[m] + block * 8, numInterpolationPlaces, a);
            transpose (reinterpret_cast<const float*> (positions[m]) + block * 8, numInterpolationPlaces, p);

            for (int column = 0; column < 8 && block * 8 + column < used; ++column)
            {
                const int i = block * 8 + column;
                const auto& lane = *group[i];
                const auto fraction = _mm256_load_ps (a[column]);
                const auto at = _mm256_castps_si256 (_mm256_load_ps (p[column]));
                const int first = _mm256_cvtsi256_si32 (at);
                const int span = _mm256_extract_epi32 (at, 7) - first;
                const auto index = _mm256_sub_epi32 (at, _mm256_set1_epi32 (first));
                const auto nextIndex = _mm256_add_epi32 (index, oneStep);

                for (int c = 0; c < lane.channels; ++c)
                {
                    const float* const s = lane.source[c] + first;
                    __m256 here, next;

                    if (span > 14)
                    {
                        here = _mm256_i32gather_ps (s, index, 4);
                        next = _mm256_i32gather_ps (s + 1, index, 4);
                    }
                    else if (span < 8)
                    {
                        here = _mm256_permutevar8x32_ps (_mm256_loadu_ps (s), index);
                        next = _mm256_permutevar8x32_ps (_mm256_loadu_ps (s + 1), index);
                    }
                    else
                    {
                        const auto low = _mm256_loadu_ps (s), high = _mm256_loadu_ps (s + 8);
                        const auto pick = [&] (__m256i which)
                        {
                            const auto fromHigh = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (which, seven));
                            return _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, which),
                                                     _mm256_permutevar8x32_ps (high, which), fromHigh);
                        };
                        here = pick (index);
                        next = pick (nextIndex);
                    }

                    _mm256_storeu_ps (
                        lane.destination[c] + piece + m,
                        _mm256_add_ps (here, _mm256_mul_ps (fraction, _mm256_sub_ps (next, here))));
                }
            }
        }
    }

    for (int i = 0; i < used && m < n; ++i)
        framesOfLane (*group[i], piece, m, n, alphas, positions, i);
}
} // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

std::atomic<Registers> registersInUse{ Registers::widest };

bool hasAvx() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx");
    return available && registersInUse.load (std::memory_order_relaxed) != Registers::sse2;
}

bool hasAvx2() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2");
    return available && registersInUse.load (std::memory_order_relaxed) == Registers::widest;
}
#else
namespace scalar
{
// Without vector registers, one lane after another, as one resampler would.
void filterLanes (FilterLane* lanes, int numLanes) noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        auto& lane = lanes[l];
        const auto* c = lane.coefficients;
        auto& h = *lane.history;

        for (int i = 0; i < lane.count; ++i)
        {
            const double in = lane.frames[i];
            double out = c[0] * in + c[1] * h.x1 + c[2] * h.x2 - c[4] * h.y1 - c[5] * h.y2;

            if (!(std::abs (out) > 1.0e-8))
                out = 0;

            h = { in, h.x1, out, h.y1 };
            lane.frames[i] = (float)out;
        }
    }
}

void interpolateLanes (InterpolationLane* lanes, int numLanes, int numSamples) noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        auto& lane = lanes[l];
        const int step = (int)lane.whole;

        for (int m = 0; m < numSamples; ++m)
        {
            const float alpha = (float)lane.offset;
            const int p = lane.position;

            for (int c = 0; c < lane.channels; ++c)
                lane.destination[c][m] =
                    lane.source[c][p] + alpha * (lane.source[c][p + 1] - lane.source[c][p]);

            const double sum = lane.offset + lane.ratio;
            const bool carry = sum >= lane.wholePlusOne;
            lane.offset = carry ? sum - lane.wholePlusOne : sum - lane.whole;
            lane.position += step + (int)carry;

            if (lane.offset >= 1.0)
            {
                lane.offset -= 1.0;
                ++lane.position;
            }
        }
    }
}
} // namespace scalar
#endif
} // namespace

Registers getRegisters() noexcept
{
#if QV_LANES_X86
    return registersInUse.load();
#else
    return Registers::widest;
#endif
}

ScopedRegisters::ScopedRegisters (Registers registers) noexcept : previous (getRegisters())
{
#if QV_LANES_X86
    registersInUse = registers;
#else
    juce::ignoreUnused (registers);
#endif
}

ScopedRegisters::~ScopedRegisters()
{
#if QV_LANES_X86
    registersInUse = previous;
#endif
}

void filter (FilterLane* lanes, int numLanes) noexcept
{
#if QV_LANES_X86
    if (hasAvx())
        avx::filterLanes (lanes, numLanes);
    else
        sse2::filterLanes (lanes, numLanes);
#else
    scalar::filterLanes (lanes, numLanes);
#endif
}

void interpolate (InterpolationLane* lanes, int numLanes, int numSamples) noexcept
{
#if QV_LANES_X86
    if (hasAvx2())
        avx2::interpolateLanes (lanes, numLanes, numSamples);
    else if (hasAvx())
        avx::interpolateLanes (lanes, numLanes, numSamples);
    else
        sse2::interpolateLanes (lanes, numLanes, numSamples);
#else
    scalar::interpolateLanes (lanes, numLanes, numSamples);
#endif
}
} // namespace qvlanes
