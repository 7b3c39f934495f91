/*
 * Finds the parts of a tool-centre area that smoothing cut off and turns them into closed slot
 * outlines. fullAreaAbout picks the unsmoothed components that belong to a smoothed piece,
 * findDeadEnds subtracts the piece from such an area and keeps the leftovers worth cutting, and
 * slotRound walks the outline of one leftover from the middle of its mouth back to the same point.
 * Boolean and offset steps run in integer coordinates reached through scale, while lengths along
 * an outline are measured in real units. The functions share no state, and an empty result means
 * there is nothing to cut.
 */
#include "Platform/Engines/DeadEndSlots.h"
#include "Platform/Engines/Engine2dTypes.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

using namespace ClipperLib;
typedef geom::PointNd<2> P2;

namespace {
}  // namespace

IPaths fullAreaAbout(IPaths const& full, IPaths const& smooth)
{
    IPaths about;
    // A component is taken whole or not at all: the slightest overlap with the smoothed piece
    // brings in all its contours.
    for (IPaths const& c : splitComponents(full))
        if (!clipPolygons(c, smooth, ctIntersection).empty())
            about.insert(about.end(), c.begin(), c.end());
    return about;
}

std::vector<IPaths> findDeadEnds(IPaths const& fullAbout, IPaths const& smooth, IntScale const& scale,
                                 double tolerance, double minDepth, IPaths const& ending)
{
    std::vector<IPaths> ends;
    double arcTol = std::max(1.0, scale.toIntLength(0.25 * tolerance));
    IPaths rest = clipPolygons(fullAbout, smooth, ctDifference);
    // The smoothing reproduces straight walls only within rounding: the
    // slivers that leaves along them are no dead ends (nor may they join
    // dead ends into one along a wall).
    double eps = std::max(2.0, arcTol);
    // Shrinking and then growing by eps removes whatever is narrower than twice eps: with eps at
    // 10 units a strip 15 wide vanishes, one 30 wide comes back. The shrink must come first, since
    // growing first would fuse neighbouring slivers.
    rest = offsetPolygons(offsetPolygons(rest, -eps, arcTol), eps, arcTol);
    if (rest.empty())
        return ends;
    // A leftover must stick out of deep to count as long enough, and must meet near to count as
    // opening onto the smoothed piece.
    IPaths deep = offsetPolygons(smooth, scale.toIntLength(minDepth), arcTol);
    IPaths near = offsetPolygons(smooth, scale.toIntLength(tolerance), arcTol);
    IPaths touch = ending.empty() ? IPaths() : offsetPolygons(ending, scale.toIntLength(tolerance), arcTol);
    for (IPaths& e : splitComponents(rest)) {
        if (clipPolygons(e, near, ctIntersection).empty())
            continue;
        if (!clipPolygons(e, deep, ctDifference).empty() ||
            (!touch.empty() && !clipPolygons(e, touch, ctIntersection).empty()))
            ends.push_back(e);
    }
    return ends;
}

IPaths slotMouthArea(IPaths const& open, IntScale const& scale, double tolerance)
{
    return offsetPolygons(open, scale.toIntLength(tolerance), std::max(1.0, scale.toIntLength(0.25 * tolerance)));
}

std::vector<P2> slotRound(IPaths const& piece, IPaths const& open, IPaths const& full, IntScale const& scale,
                          double tolerance, bool ccw, IPaths const* mouth)
{
    std::vector<P2> none;
    if (piece.empty())
        return none;
    double arcTol = std::max(1.0, scale.toIntLength(0.25 * tolerance));
    // Only the first contour is followed. If the inset makes it vanish or fall into several
    // pieces, the outline is used without the inset.
    IPaths inner = offsetPolygons(IPaths(1, piece[0]), -scale.toIntLength(0.5 * tolerance), arcTol);
    IPath ring = inner.size() == 1 ? inner[0] : piece[0];
    if (ring.size() < 3)
        return none;
    // Clipper's outer contours run counter-clockwise.
    if (!Orientation(ring))
        std::reverse(ring.begin(), ring.end());
    if (!ccw)
        std::reverse(ring.begin(), ring.end());
    std::size_t n = ring.size();
    // The mouth: the longest run of the outline beside the open area.
    IPaths grown;
    if (!mouth)
        grown = slotMouthArea(open, scale, tolerance);
    IPaths const& mouthArea = mouth ? *mouth : grown;
    std::vector<char> at(n);
    for (std::size_t i = 0; i < n; ++i)
        at[i] = pointInPolygons(ring[i], mouthArea) ? 1 : 0;
    // The scan starts from a vertex off the mouth, so a run crossing the end of the array stays in
    // one piece: with flags 1,1,0,0,1 first is 2 and the run is vertices 4, 0, 1.
    std::size_t first = n;
    for (std::size_t i = 0; i < n && first == n; ++i)
        if (!at[i])
            first = i;
    if (first == n)
        return none;  // all of it beside the open area: nothing to slot
    std::size_t bestStart = 0, bestLen = 0;
    // Below zero, so that a mouth of a single vertex, whose run has length 0, still counts.
    double bestRun = -1;
    for (std::size_t k = 1; k <= n;) {
        std::size_t i = (first + k) % n;
        if (!at[i]) {
            ++k;
            continue;
        }
        std::size_t len = 0;
        double run = 0;
        while (k + len <= n && at[(first + k + len) % n]) {
            if (len > 0)
                run += dist(scale.toReal(ring[(first + k + len - 1) % n]), scale.toReal(ring[(first + k + len) % n]));
            ++len;
        }
        if (run > bestRun) {
            bestRun = run;
            bestStart = i;
            bestLen = len;
        }
        k += len;
    }
    if (bestLen == 0)
        return none;
    // Its middle, on the channel's centre line where the mouth is symmetric.
    std::vector<P2> pts;
    // Renumbered so that the mouth takes up pts[0] to pts[bestLen - 1].
    for (std::size_t k = 0; k < n; ++k)
        pts.push_back(scale.toReal(ring[(bestStart + k) % n]));
    double half = 0.5 * bestRun, run = 0;
    std::size_t k = 0;
    P2 mid = pts[0];
    bool found = false;
    while (!found && k + 1 < bestLen) {
        double d = dist(pts[k], pts[k + 1]);
        if (run + d >= half) {
            // With mouth edges of 2 and 6, half is 4: the first edge leaves run at 2, and the
            // middle lies (4 - 2) / 6, a third of the way, along the second.
            double t = d > 0 ? (half - run) / d : 0.0;
            mid = P2(pts[k][0] + t * (pts[k + 1][0] - pts[k][0]), pts[k][1] + t * (pts[k + 1][1] - pts[k][1]));
            found = true;
        } else {
            run += d;
            ++k;
        }
    }
    if (!found)
        mid = pts[k];
    std::vector<P2> slot(1, mid);
    // From the middle on through the rest of the mouth and round the piece, then through the
    // mouth's first vertices up to k, closing on mid without doubling a point.
    for (std::size_t j = k + 1; j < n; ++j)
        slot.push_back(pts[j]);
    for (std::size_t j = 0; j <= k; ++j)
        slot.push_back(pts[j]);
    if (dist(slot.back(), mid) > 0)
        slot.push_back(mid);
    if (!polylineInArea(slot, full, scale))
        return none;
    return slot;
}

bool nearestInside(P2 const& p, IPaths const& area, double inset, IntScale const& scale, double arcTol, P2* q)
{
    IPaths in = offsetPolygons(area, -scale.toIntLength(inset), arcTol);
    double best = -1;
    for (IPath const& c : in)
        for (std::size_t i = 0; i < c.size(); ++i) {
            P2 a = scale.toReal(c[i]), b = scale.toReal(c[(i + 1) % c.size()]);
            double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
            // Clamped to the edge: for an edge from (0,0) to (10,0) and p at (12,3), t is 1.2
            // before clamping and the end (10,0) is taken. An edge of no length counts as its
            // start point.
            double t = l2 > 0 ? std::max(0.0, std::min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2)) : 0.0;
            P2 x(a[0] + t * dx, a[1] + t * dy);
            double d = dist(x, p);
            if (best < 0 || d < best) {
                best = d;
                *q = x;
            }
        }
    return best >= 0;
}

bool polylineInArea(std::vector<P2> const& pts, IPaths const& area, IntScale const& scale)
{
    if (pts.size() < 2)
        return !pts.empty() && pointInPolygons(scale.toInt(pts[0]), area);
    IPath path;
    for (P2 const& p : pts)
        path.push_back(scale.toInt(p));
    // Up to two integer units of length outside are let pass, as rounding the points to the grid
    // can push a line on the boundary that far out.
    return openLength(clipOpenPaths(IPaths(1, path), area, ctDifference)) <= 2.0;
}

}  // namespace engine2d
