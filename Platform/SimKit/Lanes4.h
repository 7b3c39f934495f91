// Four lanes of doubles in AVX, for the sweeps' runs of lines: each step is
// the one the per-line form takes (no fused products: the target adds
// none), so that each lane rounds as a line alone. Only where the compiler
// can target AVX per function; the callers check the processor.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>

namespace simkit {
namespace lanes4 {

#define SIMKIT_LANES4 __attribute__((target("avx"), always_inline)) inline

// std::max(a, b) and std::min(a, b), ties and NaNs included: (a < b) ? b : a
// and (b < a) ? b : a.
SIMKIT_LANES4 __m256d maxOf(__m256d a, __m256d b) { return _mm256_max_pd(b, a); }
SIMKIT_LANES4 __m256d minOf(__m256d a, __m256d b) { return _mm256_min_pd(b, a); }

// The lines at[0 .. count) of a run's four, count from 1 to 4; where fewer
// than four, the last line again in the spare lanes.
SIMKIT_LANES4 __m256d fourFrom(double const* at, int count)
{
    if (count >= 4)
        return _mm256_loadu_pd(at);
    double in[4];
    for (int j = 0; j < 4; ++j)
        in[j] = at[std::min(j, count - 1)];
    return _mm256_loadu_pd(in);
}

#undef SIMKIT_LANES4

}  // namespace lanes4
}  // namespace simkit
#endif
