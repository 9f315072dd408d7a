#pragma once

#include <juce_core/juce_core.h>

#if JUCE_INTEL && defined(__SSE2__)
#include <emmintrin.h>
#endif

// Copies the few dozen to few hundred frames a voice reads at a time. Spans this short cost more in the
// library's copy routine (a call, and a choice of strategy by size) than in the copy itself. Copying
// upwards, so a destination below an overlapping source is fine too.
inline void copyFrames (float* destination, const float* source, int n) noexcept
{
    int i = 0;

#if JUCE_INTEL && defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (destination + i, _mm_loadu_ps (source + i));
#endif

    for (; i < n; ++i)
        destination[i] = source[i];
}
