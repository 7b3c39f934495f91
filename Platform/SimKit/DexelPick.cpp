/*
 * Follows a ray through the columns of the z grid until it enters a z segment other than the
 * material it started in. The ray is clipped to the lattice's box, then stepped to the next column
 * at whichever x or y boundary comes first, and in each column the segments become intervals of t.
 * An entry through a segment's end takes its place and cut from the z line; one through a column's
 * side is refined by sideFace from the nearest x or y line. Leaving the box or reaching maxT first
 * is a miss.
 */
#include "Platform/SimKit/DexelPick.h"

#include <algorithm>
#include <cmath>

namespace simkit {

namespace {

// The side face the ray enters by at `p`, read off the line of `axis`
// nearest to it: an end of the right kind within a cell of p. Sets the hit's
// cut and, when found, its exact place.
void sideFace(TriDexel const& m, V3 origin, V3 direction, int axis, PickHit& hit)
{
    // Set before the early return: when no line or no end is found, the hit keeps the column
    // wall's t and point and the default cut.
    hit.faceAxis = axis;
    const int p = m.nearest(nextAxis(axis), hit.point[nextAxis(axis)]);
    const int q = m.nearest(nextNextAxis(axis), hit.point[nextNextAxis(axis)]);
    if (p < 0 || q < 0 || p >= m.count(nextAxis(axis)) || q >= m.count(nextNextAxis(axis)))
        return;
    std::size_t n;
    Segment const* s = m.segments(axis, p, q, &n);
    const bool entersLow = direction[axis] > 0;
    // Kept apart because a match overwrites hit.point, while later ends must still be measured
    // from the original place.
    const double at = hit.point[axis];
    double best = m.cell();
    for (std::size_t g = 0; g < n; ++g) {
        const double end = entersLow ? s[g].lo : s[g].hi;
        if (std::abs(end - at) <= best) {
            best = std::abs(end - at);
            hit.cut = entersLow ? s[g].loCut : s[g].hiCut;
            const double t = (end - origin[axis]) / direction[axis];
            if (t >= 0) {
                hit.t = t;
                hit.point = origin + t * direction;
                hit.point[axis] = end;
            }
        }
    }
}

}  // namespace

PickHit pickRay(TriDexel const& m, V3 origin, V3 direction, double maxT)
{
    PickHit none;
    if (m.emptyGrid() || !(norm(direction) > 0))
        return none;
    const double cell = m.cell();
    const V3 lo = m.origin();
    V3 hi;
    for (int a = 0; a < 3; ++a)
        hi[a] = lo[a] + m.count(a) * cell;

    // Clip to the lattice's box.
    double t0 = 0, t1 = maxT;
    int entryAxis = -1;
    for (int a = 0; a < 3; ++a) {
        if (direction[a] == 0) {
            if (origin[a] < lo[a] || origin[a] > hi[a])
                return none;
            continue;
        }
        double ta = (lo[a] - origin[a]) / direction[a], tb = (hi[a] - origin[a]) / direction[a];
        if (ta > tb)
            std::swap(ta, tb);
        // entryAxis stays -1 when the origin is in the box or on its surface.
        if (ta > t0)
            t0 = ta, entryAxis = a;
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1))
        return none;
    const bool startsInside = entryAxis < 0;

    // A 2-D walk over the z columns the ray crosses.
    const V3 start = origin + t0 * direction;
    int idx[2];
    double tNext[2], tStep[2];
    int step[2];
    for (int a = 0; a < 2; ++a) {
        // A start on the upper face gives count(a), which the clamp brings back to the last
        // column.
        idx[a] = std::max(0, std::min(m.count(a) - 1, int(std::floor((start[a] - lo[a]) / cell))));
        if (direction[a] > 0) {
            step[a] = 1;
            // Measured from origin, not start, so that it compares directly with t1. With lower
            // corner 0, cell 1, origin 0.5 and direction 0.5, the first boundary is at t = 1 and
            // the others follow 2 apart.
            tNext[a] = (lo[a] + (idx[a] + 1) * cell - origin[a]) / direction[a];
            tStep[a] = cell / direction[a];
        } else if (direction[a] < 0) {
            step[a] = -1;
            tNext[a] = (lo[a] + idx[a] * cell - origin[a]) / direction[a];
            tStep[a] = -cell / direction[a];
        } else {
            step[a] = 0;
            tNext[a] = tStep[a] = std::numeric_limits<double>::infinity();
        }
    }
    // t and exit are clipped to the column; zin is not, which later tells an entry through a z end
    // from one through the side.
    struct Entry {
        double t, exit, zin;
        std::size_t segment;
        bool passed;
    };
    std::vector<Entry> entries;
    // How far along the ray the starting material reaches. If it runs to the column wall at t = 1,
    // a segment entered there at t = 1 is passed over too; if it ends at 0.4, that segment is a
    // hit.
    double insideUntil = startsInside ? 0 : -std::numeric_limits<double>::infinity();
    int wall = entryAxis;  // the column's face the ray came in by (2: top or bottom, -1: none)
    double ta = t0;
    for (;;) {
        const double tb = std::min({tNext[0], tNext[1], t1});
        std::size_t n;
        Segment const* s = m.segments(2, idx[0], idx[1], &n);
        // The segment the ray enters first in this column, passing over the
        // material it started in (and what that runs on into).
        entries.clear();
        for (std::size_t g = 0; g < n; ++g) {
            double zin, zout;
            if (direction.z == 0) {
                if (origin.z < s[g].lo || origin.z > s[g].hi)
                    continue;
                zin = -std::numeric_limits<double>::infinity();
                zout = std::numeric_limits<double>::infinity();
            } else {
                zin = (s[g].lo - origin.z) / direction.z;
                zout = (s[g].hi - origin.z) / direction.z;
                if (zin > zout)
                    std::swap(zin, zout);
            }
            const double te = std::max(ta, zin), tx = std::min(tb, zout);
            if (te <= tx)
                entries.push_back({te, tx, zin, g, false});
        }
        // Repeated until nothing changes, because a descending ray meets the segments in the
        // reverse of their stored order and one pass could miss a continuation.
        for (bool grew = true; grew;) {
            grew = false;
            for (Entry& e : entries)
                if (!e.passed && e.t <= insideUntil) {
                    e.passed = grew = true;
                    insideUntil = std::max(insideUntil, e.exit);
                }
        }
        std::size_t best = n;
        double bestT = 0, bestZin = 0;
        for (Entry const& e : entries)
            if (!e.passed && (best == n || e.t < bestT))
                best = e.segment, bestT = e.t, bestZin = e.zin;
        if (best < n) {
            Segment const& g = s[best];
            PickHit hit;
            hit.hit = true;
            hit.t = bestT;
            hit.point = origin + bestT * direction;
            hit.i = idx[0];
            hit.j = idx[1];
            hit.segment = best;
            // The z end was met inside this column, or the ray has crossed no x or y wall yet.
            // Otherwise it was already at the segment's height when it came through the wall.
            if (bestZin >= ta || wall == 2 || wall < 0) {
                const bool fromAbove = direction.z < 0;
                hit.faceAxis = 2;
                hit.cut = fromAbove ? g.hiCut : g.loCut;
                hit.point.z = fromAbove ? g.hi : g.lo;
            } else {
                sideFace(m, origin, direction, wall, hit);
            }
            return hit;
        }
        if (tb >= t1)
            return none;
        // Through an exact corner x is stepped first, so the column between is still tested, over
        // an interval of zero length.
        const int a = tNext[0] <= tNext[1] ? 0 : 1;
        idx[a] += step[a];
        if (idx[a] < 0 || idx[a] >= m.count(a))
            return none;
        ta = tNext[a];
        tNext[a] += tStep[a];
        wall = a;
    }
}

}  // namespace simkit
