/*
 * Turns job geometry into integer polygons, offsets and combines them through Clipper, and
 * searches for the point of a region that lies farthest from its walls. The depth search rests on
 * the offsetting: it insets the region by ever closer trial distances and keeps the deepest inset
 * that still has area. A caller creates an InsetSearch, steps it until done, then passes it with
 * the same polygons to deepestOf; deepestInteriorPoint does all of this in one call.
 */
#include "Platform/Engines/ClipperUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {

using namespace ClipperLib;

// Rounds to the nearest integer step, halves away from zero, so a round trip through toReal moves
// a value by at most half the resolution: at 0.001, 1.2346 becomes 1235.
cInt IntScale::toInt(double v) const { return static_cast<cInt>(std::llround(v * m_inv)); }

IPaths offsetPolygons(IPaths const& polys, double delta, double arcTol)
{
    ClipperOffset co(2.0, arcTol);
    co.AddPaths(polys, jtRound, etClosedPolygon);
    IPaths out;
    co.Execute(out, delta);
    return out;
}

IPaths sweepOpenPaths(IPaths const& paths, double delta, double arcTol)
{
    ClipperOffset co(2.0, arcTol);
    co.AddPaths(paths, jtRound, etOpenRound);
    IPaths out;
    co.Execute(out, delta);
    return out;
}

IPaths discPolygon(IntPoint const& centre, double radius, double arcTol)
{
    // A one-point path with round ends sweeps out just the disc.
    return sweepOpenPaths(IPaths(1, IPath(1, centre)), radius, arcTol);
}

IPaths sweepClosedPaths(IPaths const& paths, double delta, double arcTol)
{
    ClipperOffset co(2.0, arcTol);
    co.AddPaths(paths, jtRound, etClosedLine);
    IPaths out;
    co.Execute(out, delta);
    return out;
}

IPaths clipPolygons(IPaths const& subj, IPaths const& clip, ClipType op, PolyFillType subjFill, PolyFillType clipFill)
{
    Clipper c;
    c.AddPaths(subj, ptSubject, true);
    c.AddPaths(clip, ptClip, true);
    IPaths out;
    c.Execute(op, out, subjFill, clipFill);
    return out;
}

IPaths clipOpenPaths(IPaths const& open, IPaths const& clip, ClipType op)
{
    Clipper c;
    c.AddPaths(open, ptSubject, false);
    c.AddPaths(clip, ptClip, true);
    // Clipper delivers open paths only through a PolyTree; executing into plain paths fails when
    // the subject is open.
    PolyTree tree;
    c.Execute(op, tree, pftNonZero, pftNonZero);
    IPaths out;
    OpenPathsFromPolyTree(tree, out);
    return out;
}

double totalArea(IPaths const& polys)
{
    double a = 0;
    for (IPath const& p : polys)
        a += Area(p);
    return a;
}

double openLength(IPaths const& paths)
{
    double len = 0;
    for (IPath const& p : paths)
        for (std::size_t i = 1; i < p.size(); ++i)
            len += std::hypot(double(p[i].X - p[i - 1].X), double(p[i].Y - p[i - 1].Y));
    return len;
}

namespace {
void collect(PolyNode const* node, std::vector<IPaths>* out)
{
    // Children of the root are outer contours, their children holes, and a hole's children islands
    // that begin components of their own. A square with a hole that holds an island gives two
    // components: square with hole, then island.
    for (PolyNode const* outer : node->Childs) {
        IPaths comp;
        comp.push_back(outer->Contour);
        for (PolyNode const* hole : outer->Childs)
            comp.push_back(hole->Contour);
        out->push_back(comp);
        for (PolyNode const* hole : outer->Childs)
            collect(hole, out);
    }
}
}  // namespace

std::vector<IPaths> splitComponents(IPaths const& polys)
{
    Clipper c;
    c.AddPaths(polys, ptSubject, true);
    PolyTree tree;
    c.Execute(ctUnion, tree, pftNonZero, pftNonZero);
    std::vector<IPaths> out;
    collect(&tree, &out);
    return out;
}

bool pointInPolygons(IntPoint const& pt, IPaths const& polys)
{
    // Outer contours add one and holes, running the other way, take one off, so a point within a
    // hole sums to 0 and is outside. A point on any contour returns true at once, even on a hole's
    // edge.
    int winding = 0;
    for (IPath const& p : polys) {
        int r = PointInPolygon(pt, p);
        if (r == -1)
            return true;
        if (r == 1)
            winding += Orientation(p) ? 1 : -1;
    }
    return winding != 0;
}

InsetSearch::InsetSearch(IPaths const& polys, double arcTol, int iterations, bool keepInset)
    : m_polys(polys), m_arcTol(arcTol), m_iterations(iterations), m_keep(keepInset)
{
    if (polys.empty() || polys[0].empty()) {
        m_iterations = 0;
        return;
    }
    cInt minX = std::numeric_limits<cInt>::max(), maxX = std::numeric_limits<cInt>::min();
    cInt minY = minX, maxY = maxX;
    for (IntPoint const& ip : polys[0]) {
        minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
        minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
    }
    // No inset deeper than half the shorter side of the outer contour's box can leave area, so the
    // extra 1 makes this a sure upper bound.
    m_hi = 0.5 * std::min(double(maxX - minX), double(maxY - minY)) + 1;
    if (m_keep)
        m_best = polys;
}

void InsetSearch::step()
{
    // The inset at m_lo leaves area and the one at m_hi leaves none. For a 100 by 40 rectangle
    // m_hi starts at 21; the try at 10.5 leaves area, so 15.75 comes next.
    double mid = 0.5 * (m_lo + m_hi);
    IPaths in = offsetPolygons(m_polys, -mid, m_arcTol);
    if (in.empty()) {
        m_hi = mid;
    } else {
        m_lo = mid;
        if (m_keep)
            m_best.swap(in);
    }
    ++m_it;
}

IntPoint deepestInteriorPoint(IPaths const& polys, double arcTol, int iterations, double* depth)
{
    *depth = 0;
    if (polys.empty() || polys[0].empty())
        return IntPoint(0, 0);
    InsetSearch search(polys, arcTol, iterations, true);
    while (!search.done())
        search.step();
    return deepestOf(polys, search, depth);
}

IntPoint deepestOf(IPaths const& polys, InsetSearch const& search, double* depth)
{
    *depth = 0;
    if (polys.empty() || polys[0].empty())
        return IntPoint(0, 0);
    IPaths const& best = search.inset();
    double const lo = search.lo();
    IPath const& last = best[0];
    double a = 0, cx = 0, cy = 0;
    for (std::size_t i = 0; i < last.size(); ++i) {
        IntPoint const& p = last[i];
        IntPoint const& q = last[(i + 1) % last.size()];
        // Shoelace sums: a ends as twice the signed area, which is why the centroid divides by 3 *
        // a. The sign cancels, so either orientation works.
        double cr = double(p.X) * q.Y - double(q.X) * p.Y;
        a += cr;
        cx += (double(p.X) + q.X) * cr;
        cy += (double(p.Y) + q.Y) * cr;
    }
    IntPoint pick = last[0];
    if (std::fabs(a) > 0) {
        IntPoint m(static_cast<cInt>(std::llround(cx / (3 * a))), static_cast<cInt>(std::llround(cy / (3 * a))));
        // The centroid of a bent or holed piece can fall outside it; the first vertex then stands
        // in.
        if (pointInPolygons(m, best))
            pick = m;
    }
    *depth = static_cast<double>(static_cast<cInt>(lo));
    return pick;
}

}  // namespace engine2d
