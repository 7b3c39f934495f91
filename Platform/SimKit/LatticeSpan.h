// The lattice rule of the dexel grids in integers: the passes ask it of
// every row a shape reaches, where std::ceil / std::floor cost a score of
// instructions each on a baseline x86-64 build.
#pragma once

#include "Platform/SimKit/Lanes4.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace simkit {

// geom::gridSpan, bit for bit: the lines i in [first, last] whose centre
// origin + (i + 0.5) cell lies in [lo, hi]; false when there is none. The
// same quotients, rounded in integers once they are known to lie within
// [first, last] (so within an int); outside it they only clamp or refuse.
// firstD and lastD: first and last as doubles, held by a caller asking
// many spans over one stretch.
inline bool latticeSpan(double origin, double cell, int first, int last, double firstD, double lastD, double lo,
                        double hi, int* i0, int* i1)
{
    if (!(lo <= hi))
        return false;
    double const a = (lo - origin) / cell - 0.5, b = (hi - origin) / cell - 0.5;
    int x0, x1;
    if (!(a > firstD)) {
        x0 = first;  // ceil(a) <= first
    } else if (a > lastD) {
        return false;  // ceil(a) > last, and the span ends at last at most
    } else {
        x0 = static_cast<int>(a);
        x0 += x0 < a;
    }
    if (!(b < lastD)) {
        x1 = last;
    } else if (b < firstD) {
        return false;
    } else {
        x1 = static_cast<int>(b);
        x1 -= x1 > b;
    }
    if (x0 > x1)
        return false;
    *i0 = x0;
    *i1 = x1;
    return true;
}

inline bool latticeSpan(double origin, double cell, int first, int last, double lo, double hi, int* i0, int* i1)
{
    return latticeSpan(origin, cell, first, last, first, last, lo, hi, i0, i1);
}

// The lines of the start's hole change nothing when the move before cut
// the shape at the start away, so passing them by leaves each row's sum as
// it was (so do lines the shape misses, as rowReach() may give): narrows the
// row's lines [*r0, *r1] by the hole [hlo, hhi] (none when hlo > hhi) along
// the row, or gives the lines within to pass by as [*h0, *h1] (none when
// h0 > h1). False when the hole holds them all.
inline bool passStartHole(double origin, double cell, double hlo, double hhi, int* r0, int* r1, int* h0, int* h1)
{
    *h0 = 1, *h1 = 0;
    if (!latticeSpan(origin, cell, *r0, *r1, hlo, hhi, h0, h1))
        return true;
    if (*h0 == *r0 && *h1 == *r1)
        return false;
    if (*h0 == *r0)
        *r0 = *h1 + 1, *h0 = 1, *h1 = 0;
    else if (*h1 == *r1)
        *r1 = *h0 - 1, *h0 = 1, *h1 = 0;
    return true;
}

// The rows' entries of the z pass: rows[4 i .. 4 i + 4) is row q0 + i's
// (ulo, uhi, hlo, hhi) as a shape gives it; each row whose lines within
// [first, last] the shape reaches and its hole does not hold whole goes to
// out[n++] as `proto` with q, p0, p1, h0 and h1 (four ints in a row) set,
// as latticeSpan() and passStartHole() give them. out has room for count
// entries. Returns n.
template <class Entry>
inline int rowEntriesPlain(double origin, double cell, int first, int last, double const* rows, int q0, int count,
                           Entry const& proto, Entry* out)
{
    double const firstD = first, lastD = last;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        double const* x = rows + 4 * i;
        int r0, r1, h0 = 1, h1 = 0;
        if (!latticeSpan(origin, cell, first, last, firstD, lastD, x[0], x[1], &r0, &r1) ||
            (x[2] <= x[3] && !passStartHole(origin, cell, x[2], x[3], &r0, &r1, &h0, &h1)))
            continue;
        Entry& e = out[n++];
        e = proto;
        e.q = q0 + i, e.p0 = r0, e.p1 = r1, e.h0 = h0, e.h1 = h1;
    }
    return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace rowlanes {

#define SIMKIT_ROWLANES __attribute__((target("avx"), always_inline)) inline

// latticeSpan() of four lanes in doubles: a span's ends are whole numbers
// within [first, last] (within an int), where the integer rounding is
// ceil and floor. ok: the lanes with a span.
SIMKIT_ROWLANES void span(__m256d origin, __m256d cell, __m256d firstD, __m256d lastD, __m256d lo, __m256d hi,
                          __m256d* ok, __m256d* x0, __m256d* x1)
{
    __m256d const half = _mm256_set1_pd(0.5);
    __m256d const a = _mm256_sub_pd(_mm256_div_pd(_mm256_sub_pd(lo, origin), cell), half);
    __m256d const b = _mm256_sub_pd(_mm256_div_pd(_mm256_sub_pd(hi, origin), cell), half);
    __m256d const aIn = _mm256_cmp_pd(a, firstD, _CMP_GT_OQ), bIn = _mm256_cmp_pd(b, lastD, _CMP_LT_OQ);
    using lanes4::pick;
    *x0 = pick(aIn, _mm256_round_pd(a, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), firstD);
    *x1 = pick(bIn, _mm256_round_pd(b, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), lastD);
    __m256d const out = _mm256_or_pd(_mm256_and_pd(aIn, _mm256_cmp_pd(a, lastD, _CMP_GT_OQ)),
                                     _mm256_and_pd(bIn, _mm256_cmp_pd(b, firstD, _CMP_LT_OQ)));
    __m256d const has = _mm256_and_pd(_mm256_cmp_pd(lo, hi, _CMP_LE_OQ), _mm256_cmp_pd(*x0, *x1, _CMP_LE_OQ));
    *ok = _mm256_andnot_pd(out, has);
}

// By the lanes kept (a bit each), the byte offset of lane j's entry of
// kSize bytes, and at [4] how many were kept.
template <std::size_t kSize>
struct LaneAt {
    unsigned char at[16][5];
    constexpr LaneAt() : at{}
    {
        for (int kept = 0; kept < 16; ++kept) {
            int n = 0;
            for (int j = 0; j < 4; ++j) {
                at[kept][j] = static_cast<unsigned char>(n * kSize);
                n += (kept >> j) & 1;
            }
            at[kept][4] = static_cast<unsigned char>(n);
        }
    }
};
template <std::size_t kSize>
constexpr LaneAt<kSize> kLaneAt{};

// Four rows' lines from their lanes (ulo, uhi, hlo, hhi), as
// rowEntriesAvx() finds them: p0, p1, h0 and h1 of lane j as four ints at
// lane[j]; the lanes kept (a bit each, of `lanes` alone) returned. With
// kNone a lane not kept holds none (1, 0, 1, 0).
template <bool kNone>
SIMKIT_ROWLANES int linesOf(__m256d o, __m256d c, __m256d firstD, __m256d lastD, __m256d ulo, __m256d uhi,
                            __m256d hlo, __m256d hhi, int lanes, __m128i* lane)
{
    using lanes4::pick;
    __m256d const one = _mm256_set1_pd(1), zero = _mm256_setzero_pd();
    __m256d ok, r0, r1;
    span(o, c, firstD, lastD, ulo, uhi, &ok, &r0, &r1);
    __m256d keep, p0, p1, h0, h1;
    if ((_mm256_movemask_pd(_mm256_cmp_pd(hlo, hhi, _CMP_LE_OQ)) & lanes) == 0) {
        // No hole in any row (the most of them): the hole's span would
        // find none and change nothing.
        keep = ok, p0 = r0, p1 = r1, h0 = one, h1 = zero;
    } else {
        __m256d hok, s0, s1;
        span(o, c, r0, r1, hlo, hhi, &hok, &s0, &s1);
        __m256d const atLo = _mm256_and_pd(hok, _mm256_cmp_pd(s0, r0, _CMP_EQ_OQ));
        __m256d const atHi = _mm256_and_pd(hok, _mm256_cmp_pd(s1, r1, _CMP_EQ_OQ));
        __m256d const inner = _mm256_andnot_pd(_mm256_or_pd(atLo, atHi), hok);
        keep = _mm256_andnot_pd(_mm256_and_pd(atLo, atHi), ok);
        p0 = pick(atLo, _mm256_add_pd(s1, one), r0);
        p1 = pick(_mm256_andnot_pd(atLo, atHi), _mm256_sub_pd(s0, one), r1);
        h0 = pick(inner, s0, one), h1 = pick(inner, s1, zero);
    }
    if (kNone)
        p0 = pick(keep, p0, one), p1 = pick(keep, p1, zero), h0 = pick(keep, h0, one), h1 = pick(keep, h1, zero);
    __m128 const i0 = _mm_castsi128_ps(_mm256_cvttpd_epi32(p0)), i1 = _mm_castsi128_ps(_mm256_cvttpd_epi32(p1));
    __m128 const i2 = _mm_castsi128_ps(_mm256_cvttpd_epi32(h0)), i3 = _mm_castsi128_ps(_mm256_cvttpd_epi32(h1));
    __m128 const u0 = _mm_unpacklo_ps(i0, i1), u1 = _mm_unpackhi_ps(i0, i1);
    __m128 const u2 = _mm_unpacklo_ps(i2, i3), u3 = _mm_unpackhi_ps(i2, i3);
    lane[0] = _mm_castps_si128(_mm_movelh_ps(u0, u2)), lane[1] = _mm_castps_si128(_mm_movehl_ps(u2, u0));
    lane[2] = _mm_castps_si128(_mm_movelh_ps(u1, u3)), lane[3] = _mm_castps_si128(_mm_movehl_ps(u3, u1));
    return _mm256_movemask_pd(keep) & lanes;
}

// Four rows' entries from their lanes (ulo, uhi, hlo, hhi), as
// rowEntriesAvx() makes them, onto out[0 .. m) for rows q .. q + m - 1 (m
// from 1 to 4), of the lanes in `lanes` (a bit each) alone; the count kept.
template <class Entry>
SIMKIT_ROWLANES int entriesOf(__m256d o, __m256d c, __m256d firstD, __m256d lastD, __m256d ulo, __m256d uhi,
                              __m256d hlo, __m256d hhi, int q, int m, int lanes, Entry head, Entry* out)
{
    __m128i lane[4];
    int const kept = linesOf<false>(o, c, firstD, lastD, ulo, uhi, hlo, hhi, lanes, lane);
    // Each lane written past the rows kept before it (a lane not kept is
    // written over or left past the end).
    unsigned char const* const at = kLaneAt<sizeof(Entry)>.at[kept];
    char* const to = reinterpret_cast<char*>(out);
    for (int j = 0; j < m; ++j) {
        Entry* const e = reinterpret_cast<Entry*>(to + at[j]);
        *e = head;
        e->q = q + j;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&e->p0), lane[j]);
    }
    return at[4];
}

// Four rows' entries as entriesOf() makes them, k and the lines alone,
// row j's (m of them) at out[at[j]++], a row not kept as one of no lines.
template <class Entry>
SIMKIT_ROWLANES void placedOf(__m256d o, __m256d c, __m256d firstD, __m256d lastD, __m256d ulo, __m256d uhi,
                              __m256d hlo, __m256d hhi, int m, int lanes, std::uint32_t k, Entry* out,
                              std::uint32_t* at)
{
    __m128i lane[4];
    linesOf<true>(o, c, firstD, lastD, ulo, uhi, hlo, hhi, lanes, lane);
    for (int j = 0; j < m; ++j) {
        Entry* const e = out + at[j]++;
        e->k = k;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&e->p0), lane[j]);
    }
}

// Four rows' entries (m of them real, from 1 to 4) from x, onto out[0 ..
// m) as rowEntriesAvx() makes them; the count kept.
template <class Entry>
SIMKIT_ROWLANES int fourEntries(__m256d o, __m256d c, __m256d firstD, __m256d lastD, double const* x, int q, int m,
                                Entry head, Entry* out)
{
    __m256d const w0 = _mm256_loadu_pd(x), w1 = _mm256_loadu_pd(x + 4), w2 = _mm256_loadu_pd(x + 8),
                  w3 = _mm256_loadu_pd(x + 12);
    __m256d const t0 = _mm256_unpacklo_pd(w0, w1), t1 = _mm256_unpackhi_pd(w0, w1);
    __m256d const t2 = _mm256_unpacklo_pd(w2, w3), t3 = _mm256_unpackhi_pd(w2, w3);
    __m256d const ulo = _mm256_permute2f128_pd(t0, t2, 0x20), hlo = _mm256_permute2f128_pd(t0, t2, 0x31);
    __m256d const uhi = _mm256_permute2f128_pd(t1, t3, 0x20), hhi = _mm256_permute2f128_pd(t1, t3, 0x31);
    return entriesOf(o, c, firstD, lastD, ulo, uhi, hlo, hhi, q, m, 15, head, out);
}

#undef SIMKIT_ROWLANES

}  // namespace rowlanes

// rowEntriesPlain() four rows at a time, each lane as a row alone: the
// same quotients, no fused products (the target adds none).
template <class Entry>
__attribute__((target("avx"))) int rowEntriesAvx(double origin, double cell, int first, int last,
                                                  double const* rows, int q0, int count, Entry const& proto,
                                                  Entry* out)
{
    static_assert(offsetof(Entry, p1) == offsetof(Entry, p0) + sizeof(int) &&
                      offsetof(Entry, h0) == offsetof(Entry, p0) + 2 * sizeof(int) &&
                      offsetof(Entry, h1) == offsetof(Entry, p0) + 3 * sizeof(int),
                  "an entry's lines as four ints in a row");
    __m256d const o = _mm256_set1_pd(origin), c = _mm256_set1_pd(cell);
    __m256d const firstD = _mm256_set1_pd(first), lastD = _mm256_set1_pd(last);
    // A copy the stores to out cannot be taken to change.
    Entry const head = proto;
    int n = 0, i = 0;
    for (; i + 4 <= count; i += 4)
        n += rowlanes::fourEntries(o, c, firstD, lastD, rows + 4 * i, q0 + i, 4, head, out + n);
    if (i < count) {
        // The spare lanes: rows with no lines.
        double tail[16] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
        std::memcpy(tail, rows + 4 * i, sizeof(double) * 4 * static_cast<std::size_t>(count - i));
        n += rowlanes::fourEntries(o, c, firstD, lastD, tail, q0 + i, count - i, head, out + n);
    }
    return n;
}

// rowEntriesAvx() of rows given as rowsReachLanes() makes them: lanes
// [16 b, 16 b + 16) rows q0 + 4 b .. + 3 as four ulo, uhi, hlo, then hhi
// (the lanes past count not read as rows).
template <class Entry>
__attribute__((target("avx"))) int rowEntriesLanesAvx(double origin, double cell, int first, int last,
                                                       double const* lanes, int q0, int count, Entry const& proto,
                                                       Entry* out)
{
    __m256d const o = _mm256_set1_pd(origin), c = _mm256_set1_pd(cell);
    __m256d const firstD = _mm256_set1_pd(first), lastD = _mm256_set1_pd(last);
    Entry const head = proto;
    int n = 0, i = 0;
    for (; i + 4 <= count; i += 4, lanes += 16)
        n += rowlanes::entriesOf(o, c, firstD, lastD, _mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4),
                                 _mm256_loadu_pd(lanes + 8), _mm256_loadu_pd(lanes + 12), q0 + i, 4, 15, head,
                                 out + n);
    if (i < count) {
        int const m = count - i;
        n += rowlanes::entriesOf(o, c, firstD, lastD, _mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4),
                                 _mm256_loadu_pd(lanes + 8), _mm256_loadu_pd(lanes + 12), q0 + i, m,
                                 (1 << m) - 1, head, out + n);
    }
    return n;
}

// rowEntriesLanesAvx() with each row's entry at its own place: row i's
// at out[at[i]++], a row with no lines as one of none (p0 > p1). Only k
// (proto's) and the lines are written: the place names the row. For rows
// whose places are known before their lines: no entries to gather after.
template <class Entry>
__attribute__((target("avx"))) void rowEntriesPlacedAvx(double origin, double cell, int first, int last,
                                                         double const* lanes, int count, Entry const& proto,
                                                         Entry* out, std::uint32_t* at)
{
    __m256d const o = _mm256_set1_pd(origin), c = _mm256_set1_pd(cell);
    __m256d const firstD = _mm256_set1_pd(first), lastD = _mm256_set1_pd(last);
    std::uint32_t const k = proto.k;
    int i = 0;
    for (; i + 4 <= count; i += 4, lanes += 16)
        rowlanes::placedOf(o, c, firstD, lastD, _mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4),
                           _mm256_loadu_pd(lanes + 8), _mm256_loadu_pd(lanes + 12), 4, 15, k, out, at + i);
    if (i < count) {
        int const m = count - i;
        rowlanes::placedOf(o, c, firstD, lastD, _mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4),
                           _mm256_loadu_pd(lanes + 8), _mm256_loadu_pd(lanes + 12), m, (1 << m) - 1, k, out,
                           at + i);
    }
}

namespace rowwide {

#define SIMKIT_ROWWIDE __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), always_inline)) inline

// Where a conversion, insert or extract has a masked form, it is taken
// with every lane set (the same instruction): the plain forms pass an
// undefined vector that GCC 12 warns of as maybe not set.

// rowlanes::span() of eight lanes, the choices in mask registers: the same
// steps lane by lane (no products, so none to fuse). Returns the lanes with
// a span.
SIMKIT_ROWWIDE __mmask8 span(__m512d origin, __m512d cell, __m512d firstD, __m512d lastD, __m512d lo, __m512d hi,
                             __m512d* x0, __m512d* x1)
{
    __m512d const half = _mm512_set1_pd(0.5);
    __m512d const a = _mm512_sub_pd(_mm512_div_pd(_mm512_sub_pd(lo, origin), cell), half);
    __m512d const b = _mm512_sub_pd(_mm512_div_pd(_mm512_sub_pd(hi, origin), cell), half);
    __mmask8 const aIn = _mm512_cmp_pd_mask(a, firstD, _CMP_GT_OQ), bIn = _mm512_cmp_pd_mask(b, lastD, _CMP_LT_OQ);
    *x0 = _mm512_mask_roundscale_pd(firstD, aIn, a, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    *x1 = _mm512_mask_roundscale_pd(lastD, bIn, b, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __mmask8 const out = static_cast<__mmask8>(_mm512_mask_cmp_pd_mask(aIn, a, lastD, _CMP_GT_OQ) |
                                               _mm512_mask_cmp_pd_mask(bIn, b, firstD, _CMP_LT_OQ));
    __mmask8 const has = _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(lo, hi, _CMP_LE_OQ), *x0, *x1, _CMP_LE_OQ);
    return static_cast<__mmask8>(has & ~out);
}

// Two lines' eight lanes each as ints, the first's in dwords 0-7.
SIMKIT_ROWWIDE __m512i intsOf(__m512d x0, __m512d x1)
{
    __mmask8 const all = 0xff;
    return _mm512_maskz_inserti64x4(all, _mm512_castsi256_si512(_mm512_maskz_cvttpd_epi32(all, x0)),
                                    _mm512_maskz_cvttpd_epi32(all, x1), 1);
}

// Row j's (p0, p1, h0, h1) at dword 4 j of rows[j / 4], from intsOf(p0,
// p1) and intsOf(h0, h1).
SIMKIT_ROWWIDE void rowsOf(__m512i p, __m512i h, __m512i* rows)
{
    rows[0] = _mm512_permutex2var_epi32(
        p, _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27), h);
    rows[1] = _mm512_permutex2var_epi32(
        p, _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31), h);
}

// rowlanes::linesOf<true>() of eight rows, as rowsOf() lays them out; a
// lane not kept holds none (1, 0, 1, 0). lanes: the real rows, a bit each.
SIMKIT_ROWWIDE void linesOf(__m512d o, __m512d c, __m512d firstD, __m512d lastD, __m512d ulo, __m512d uhi,
                            __m512d hlo, __m512d hhi, __mmask8 lanes, __m512i* rows)
{
    __m512d const one = _mm512_set1_pd(1), zero = _mm512_setzero_pd();
    __m512d r0, r1;
    __mmask8 const ok = span(o, c, firstD, lastD, ulo, uhi, &r0, &r1);
    if ((_mm512_cmp_pd_mask(hlo, hhi, _CMP_LE_OQ) & lanes) == 0) {
        // No hole in any row (the most of them).
        rowsOf(intsOf(_mm512_mask_blend_pd(ok, one, r0), _mm512_mask_blend_pd(ok, zero, r1)),
               _mm512_setr_epi32(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0), rows);
        return;
    }
    __m512d s0, s1;
    __mmask8 const hok = span(o, c, r0, r1, hlo, hhi, &s0, &s1);
    __mmask8 const atLo = _mm512_mask_cmp_pd_mask(hok, s0, r0, _CMP_EQ_OQ);
    __mmask8 const atHi = _mm512_mask_cmp_pd_mask(hok, s1, r1, _CMP_EQ_OQ);
    __mmask8 const inner = static_cast<__mmask8>(hok & ~(atLo | atHi));
    __mmask8 const keep = static_cast<__mmask8>(ok & ~(atLo & atHi));
    __m512d const p0 = _mm512_mask_blend_pd(atLo, r0, _mm512_add_pd(s1, one));
    __m512d const p1 = _mm512_mask_blend_pd(static_cast<__mmask8>(atHi & ~atLo), r1, _mm512_sub_pd(s0, one));
    rowsOf(intsOf(_mm512_mask_blend_pd(keep, one, p0), _mm512_mask_blend_pd(keep, zero, p1)),
           intsOf(_mm512_mask_blend_pd(static_cast<__mmask8>(keep & inner), one, s0),
                  _mm512_mask_blend_pd(static_cast<__mmask8>(keep & inner), zero, s1)),
           rows);
}

// Eight rows' lanes from two of rowsReachLanes()'s blocks.
SIMKIT_ROWWIDE __m512d twoBlocks(double const* b0, double const* b1)
{
    return _mm512_maskz_insertf64x4(0xff, _mm512_castpd256_pd512(_mm256_loadu_pd(b0)), _mm256_loadu_pd(b1), 1);
}

// Row j of rows onto its entry e: k and the lines alone.
template <int J, class Entry>
SIMKIT_ROWWIDE void put(__m512i const* rows, std::uint32_t k, std::uintptr_t e)
{
    Entry* const to = reinterpret_cast<Entry*>(e);
    to->k = k;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&to->p0), _mm512_maskz_extracti32x4_epi32(0xf, rows[J / 4], J % 4));
}

#undef SIMKIT_ROWWIDE

}  // namespace rowwide

// rowEntriesPlacedAvx() eight rows at a time in AVX-512: mask registers for
// the lanes' choices, one permute a side for the rows' lines, the places
// moved on eight at once.
template <class Entry>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void rowEntriesPlacedWide(
    double origin, double cell, int first, int last, double const* lanes, int count, Entry const& proto, Entry* out,
    std::uint32_t* at)
{
    static_assert(offsetof(Entry, p1) == offsetof(Entry, p0) + sizeof(int) &&
                      offsetof(Entry, h0) == offsetof(Entry, p0) + 2 * sizeof(int) &&
                      offsetof(Entry, h1) == offsetof(Entry, p0) + 3 * sizeof(int),
                  "an entry's lines as four ints in a row");
    __m512d const o = _mm512_set1_pd(origin), c = _mm512_set1_pd(cell);
    __m512d const firstD = _mm512_set1_pd(first), lastD = _mm512_set1_pd(last);
    std::uint32_t const k = proto.k;
    __m256i const step = _mm256_set1_epi32(1);
    __m512i const base = _mm512_set1_epi64(static_cast<long long>(reinterpret_cast<std::uintptr_t>(out)));
    __m512i const size = _mm512_set1_epi64(sizeof(Entry));
    int i = 0;
    for (; i + 8 <= count; i += 8, lanes += 32) {
        __m512i rows[2];
        rowwide::linesOf(o, c, firstD, lastD, rowwide::twoBlocks(lanes, lanes + 16),
                         rowwide::twoBlocks(lanes + 4, lanes + 20), rowwide::twoBlocks(lanes + 8, lanes + 24),
                         rowwide::twoBlocks(lanes + 12, lanes + 28), 0xff, rows);
        // The places read before any entry is written (an entry could be
        // taken to change them).
        __m256i const place = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(at + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + i), _mm256_add_epi32(place, step));
        // The eight entries' addresses at once, read back one by one (GCC
        // takes each out of the lanes in two or three steps).
        alignas(64) std::uintptr_t e[8];
        __m512i const offset = _mm512_mullo_epi64(_mm512_maskz_cvtepu32_epi64(0xff, place), size);
        _mm512_store_si512(e, _mm512_add_epi64(base, offset));
        asm("" : "+m"(e));
        rowwide::put<0, Entry>(rows, k, e[0]), rowwide::put<1, Entry>(rows, k, e[1]);
        rowwide::put<2, Entry>(rows, k, e[2]), rowwide::put<3, Entry>(rows, k, e[3]);
        rowwide::put<4, Entry>(rows, k, e[4]), rowwide::put<5, Entry>(rows, k, e[5]);
        rowwide::put<6, Entry>(rows, k, e[6]), rowwide::put<7, Entry>(rows, k, e[7]);
    }
    if (i < count) {
        // The last one to seven rows; a second block only where it holds
        // rows (the spare lanes are not read as rows).
        int const m = count - i;
        __mmask8 const real = static_cast<__mmask8>((1u << m) - 1);
        double const* const b1 = m > 4 ? lanes + 16 : lanes;
        __m512i rows[2];
        rowwide::linesOf(o, c, firstD, lastD, rowwide::twoBlocks(lanes, b1), rowwide::twoBlocks(lanes + 4, b1 + 4),
                         rowwide::twoBlocks(lanes + 8, b1 + 8), rowwide::twoBlocks(lanes + 12, b1 + 12), real,
                         rows);
        alignas(64) int lines[32];
        _mm512_store_si512(lines, rows[0]);
        _mm512_store_si512(lines + 16, rows[1]);
        for (int j = 0; j < m; ++j) {
            Entry* const e = out + at[i + j]++;
            e->k = k;
            std::memcpy(&e->p0, lines + 4 * j, 4 * sizeof(int));
        }
    }
}
#endif

// rowEntriesPlain() of rows given in lanes as rowEntriesLanesAvx() reads
// them.
template <class Entry>
inline int rowEntriesLanesPlain(double origin, double cell, int first, int last, double const* lanes, int q0,
                                int count, Entry const& proto, Entry* out)
{
    int n = 0;
    for (int i = 0; i < count; i += 4, lanes += 16) {
        int const m = count - i < 4 ? count - i : 4;
        double rows[16];
        for (int j = 0; j < m; ++j)
            for (int v = 0; v < 4; ++v)
                rows[4 * j + v] = lanes[4 * v + j];
        n += rowEntriesPlain(origin, cell, first, last, rows, q0 + i, m, proto, out + n);
    }
    return n;
}

// rowEntriesLanesPlain(), four rows at a time where the processor has AVX.
template <class Entry>
inline int rowEntriesLanes(double origin, double cell, int first, int last, double const* lanes, int q0, int count,
                           Entry const& proto, Entry* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static bool const avx = __builtin_cpu_supports("avx");
    if (avx)
        return rowEntriesLanesAvx(origin, cell, first, last, lanes, q0, count, proto, out);
#endif
    return rowEntriesLanesPlain(origin, cell, first, last, lanes, q0, count, proto, out);
}

// rowEntriesPlacedAvx() as rowEntriesPlain() finds the lines.
template <class Entry>
inline void rowEntriesPlacedPlain(double origin, double cell, int first, int last, double const* lanes, int count,
                                  Entry const& proto, Entry* out, std::uint32_t* at)
{
    for (int i = 0; i < count; ++i) {
        double const* const b = lanes + 16 * (i / 4) + i % 4;
        double const row[4] = {b[0], b[4], b[8], b[12]};
        Entry made;
        Entry& e = out[at[i]++];
        e.k = proto.k;
        if (rowEntriesPlain(origin, cell, first, last, row, 0, 1, proto, &made) == 1)
            e.p0 = made.p0, e.p1 = made.p1, e.h0 = made.h0, e.h1 = made.h1;
        else
            e.p0 = 1, e.p1 = 0, e.h0 = 1, e.h1 = 0;
    }
}

// rowEntriesPlacedPlain(), four rows at a time where the processor has AVX,
// eight where it has AVX-512.
template <class Entry>
inline void rowEntriesPlaced(double origin, double cell, int first, int last, double const* lanes, int count,
                             Entry const& proto, Entry* out, std::uint32_t* at)
{
#if defined(__x86_64__) && defined(__GNUC__)
    int const kind = laneKind();
    if (kind == 2)
        return rowEntriesPlacedWide(origin, cell, first, last, lanes, count, proto, out, at);
    if (kind == 1)
        return rowEntriesPlacedAvx(origin, cell, first, last, lanes, count, proto, out, at);
#endif
    rowEntriesPlacedPlain(origin, cell, first, last, lanes, count, proto, out, at);
}

// rowEntriesPlain(), four rows at a time where the processor has AVX.
template <class Entry>
inline int rowEntries(double origin, double cell, int first, int last, double const* rows, int q0, int count,
                      Entry const& proto, Entry* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static bool const avx = __builtin_cpu_supports("avx");
    if (avx)
        return rowEntriesAvx(origin, cell, first, last, rows, q0, count, proto, out);
#endif
    return rowEntriesPlain(origin, cell, first, last, rows, q0, count, proto, out);
}

}  // namespace simkit
