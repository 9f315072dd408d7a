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

std::atomic<Registers> registersInUse{ Registers::widest };

bool hasAvx() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx");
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
    if (hasAvx())
        avx::interpolateLanes (lanes, numLanes, numSamples);
    else
        sse2::interpolateLanes (lanes, numLanes, numSamples);
#else
    scalar::interpolateLanes (lanes, numLanes, numSamples);
#endif
}
} // namespace qvlanes
