// Four lanes of doubles in AVX, for the sweeps' runs of lines: each step is
// the one the per-line form takes (no fused products: the target adds
// none), so that each lane rounds as a line alone. Only where the compiler
// can target AVX per function; the callers check the processor.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace simkit {

// Which lane forms the processor here runs: 2 with AVX-512 (F, VL, DQ and
// BW, what the eight-lane forms take), 1 with AVX, 0 with neither.
inline int laneKind()
{
    static int const kind = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
            return 2;
        return __builtin_cpu_supports("avx") ? 1 : 0;
    }();
    return kind;
}

namespace lanes4 {

#define SIMKIT_LANES4 __attribute__((target("avx"), always_inline)) inline

// std::max(a, b) and std::min(a, b), ties and NaNs included: (a < b) ? b : a
// and (b < a) ? b : a.
SIMKIT_LANES4 __m256d maxOf(__m256d a, __m256d b) { return _mm256_max_pd(b, a); }
SIMKIT_LANES4 __m256d minOf(__m256d a, __m256d b) { return _mm256_min_pd(b, a); }

// a where mask's lane is set, else b: one vblendvpd. GCC folds the
// intrinsic into a select it cannot make without AVX2 and splits it into
// a test and branch per lane.
SIMKIT_LANES4 __m256d pick(__m256d mask, __m256d a, __m256d b)
{
    __m256d r;
    asm("vblendvpd %3, %2, %1, %0" : "=x"(r) : "x"(b), "x"(a), "x"(mask));
    return r;
}

// The lines w[0 .. n) in the first n lanes, n from 1 to 4, the others 0:
// what the spare lanes give is never used, so they need not copy a line.
SIMKIT_LANES4 __m256d firstLines(double const* w, int n)
{
    if (n >= 4)
        return _mm256_loadu_pd(w);
    alignas(32) static constexpr long long kFirst[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
    return _mm256_maskload_pd(w, _mm256_loadu_si256(reinterpret_cast<__m256i const*>(kFirst + 4 - n)));
}

// Four lines' ranges onto out, which has room for them, and ends[0..4) where
// each line's ends: lane j's (lo, hi) as unpacklo (j = 0, 2) and unpackhi
// (j = 1, 3) of lo and hi give them.
template <class Range>
SIMKIT_LANES4 void appendFour(std::vector<Range>& out, std::uint32_t* ends, __m256d t0, __m256d t1)
{
    static_assert(sizeof(Range) == 2 * sizeof(double), "a range is its two ends");
    std::uint32_t const at = static_cast<std::uint32_t>(out.size());
    Range r[4];
    _mm_storeu_pd(reinterpret_cast<double*>(r + 0), _mm256_castpd256_pd128(t0));
    _mm_storeu_pd(reinterpret_cast<double*>(r + 1), _mm256_castpd256_pd128(t1));
    _mm_storeu_pd(reinterpret_cast<double*>(r + 2), _mm256_extractf128_pd(t0, 1));
    _mm_storeu_pd(reinterpret_cast<double*>(r + 3), _mm256_extractf128_pd(t1, 1));
    out.insert(out.end(), r, r + 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ends),
                     _mm_add_epi32(_mm_set1_epi32(static_cast<int>(at)), _mm_setr_epi32(1, 2, 3, 4)));
}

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

// Four rows' reach, (ulo, uhi, hlo, hhi) a row, to out[0 .. n), n from 1 to
// 4: the rows past the batch's last are not written.
SIMKIT_LANES4 void storeRows(double* to, int n, __m256d lo, __m256d hi, __m256d hlo, __m256d hhi)
{
    __m256d const t0 = _mm256_unpacklo_pd(lo, hi), t1 = _mm256_unpackhi_pd(lo, hi);
    __m256d const t2 = _mm256_unpacklo_pd(hlo, hhi), t3 = _mm256_unpackhi_pd(hlo, hhi);
    _mm256_storeu_pd(to, _mm256_permute2f128_pd(t0, t2, 0x20));
    if (n > 1)
        _mm256_storeu_pd(to + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
    if (n > 2)
        _mm256_storeu_pd(to + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
    if (n > 3)
        _mm256_storeu_pd(to + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
}

// Four rows' reach as rowsReachLanes() keeps a block: all four lanes, each
// value's four in a run.
SIMKIT_LANES4 void storeLanes(double* to, __m256d lo, __m256d hi, __m256d hlo, __m256d hhi)
{
    _mm256_storeu_pd(to, lo);
    _mm256_storeu_pd(to + 4, hi);
    _mm256_storeu_pd(to + 8, hlo);
    _mm256_storeu_pd(to + 12, hhi);
}

#undef SIMKIT_LANES4

}  // namespace lanes4
}  // namespace simkit
#endif
