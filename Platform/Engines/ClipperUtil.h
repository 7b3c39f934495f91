// Thin helpers over Clipper: integer scaling of the job's coordinates and
// the few offset and boolean operations the clearing needs. Integer
// coordinates make every result exact and repeatable.
#pragma once

#include "GeomImpl/Point.h"

#include <clipper.hpp>

#include <vector>

namespace engine2d {

typedef ClipperLib::Path IPath;
typedef ClipperLib::Paths IPaths;

// Maps job units to Clipper integers. One integer step is far below the
// job's tolerance.
class IntScale {
public:
    IntScale(double resolution) : m_res(resolution), m_inv(1.0 / resolution) {}
    ClipperLib::cInt toInt(double v) const;
    ClipperLib::IntPoint toInt(geom::PointNd<2> const& p) const { return ClipperLib::IntPoint(toInt(p[0]), toInt(p[1])); }
    double toReal(ClipperLib::cInt v) const { return static_cast<double>(v) * m_res; }
    geom::PointNd<2> toReal(ClipperLib::IntPoint const& p) const { return geom::PointNd<2>(toReal(p.X), toReal(p.Y)); }
    double toIntLength(double v) const { return v * m_inv; }
    double resolution() const { return m_res; }
    double areaToReal(double a) const { return a * m_res * m_res; }

private:
    double m_res;
    double m_inv;
};

// Offsets closed polygons (non-zero filled after Clipper's own union);
// negative delta insets. Round joins within arcTol (integer units).
IPaths offsetPolygons(IPaths const& polys, double delta, double arcTol);
// The area swept by a disc of radius delta along open paths.
IPaths sweepOpenPaths(IPaths const& paths, double delta, double arcTol);
// A disc. (Clipper's closed-polygon offset of a single point is empty.)
IPaths discPolygon(ClipperLib::IntPoint const& centre, double radius, double arcTol);
// The band swept by a disc along closed paths.
IPaths sweepClosedPaths(IPaths const& paths, double delta, double arcTol);

IPaths clipPolygons(IPaths const& subj, IPaths const& clip, ClipperLib::ClipType op,
                    ClipperLib::PolyFillType subjFill = ClipperLib::pftNonZero,
                    ClipperLib::PolyFillType clipFill = ClipperLib::pftNonZero);
// The parts of open paths inside (or outside, with ctDifference) polygons.
IPaths clipOpenPaths(IPaths const& open, IPaths const& clip, ClipperLib::ClipType op);

double totalArea(IPaths const& polys);  // signed sum, integer units squared
double openLength(IPaths const& paths);  // integer units

// Connected components: each an outer contour followed by its holes.
std::vector<IPaths> splitComponents(IPaths const& polys);

// True when pt is inside the non-zero filled polygon set (boundary counts).
bool pointInPolygons(ClipperLib::IntPoint const& pt, IPaths const& polys);

// The point deepest inside polys (an outer contour first) and its depth in
// integer units, found by bisecting the inset that still leaves area:
// the centroid of the last piece when it lies inside, else its first vertex.
ClipperLib::IntPoint deepestInteriorPoint(IPaths const& polys, double arcTol, int iterations, double* depth);

// That bisection a step at a time, for callers that need the depth only to
// some precision: the depth it ends with lies in [lo(), hi()] at any point.
class InsetSearch {
public:
    // keepInset: the inset at lo() is kept (for the point).
    InsetSearch(IPaths const& polys, double arcTol, int iterations, bool keepInset);

    bool done() const { return !(m_it < m_iterations && m_hi - m_lo > 1); }
    void step();
    // Up to `levels` steps: every inset they may try is made first, side
    // by side through forEach(n, task) for task(0) .. task(n - 1); the
    // steps taken are those of step() one at a time.
    template <class ForEach>
    void steps(int levels, ForEach forEach);
    double lo() const { return m_lo; }
    double hi() const { return m_hi; }
    IPaths const& inset() const { return m_best; }

private:
    IPaths const& m_polys;
    double m_arcTol;
    int m_iterations, m_it = 0;
    bool m_keep;
    double m_lo = 0, m_hi = 0;
    IPaths m_best;
};

template <class ForEach>
void InsetSearch::steps(int levels, ForEach forEach)
{
    // The tries as a binary tree: try k's inset left nothing, try 2k + 1
    // comes next, else 2k + 2. Tries no step can reach are left out.
    std::size_t const n = (std::size_t(1) << levels) - 1;
    std::vector<double> lo(n), hi(n);
    std::vector<char> needed(n, 0);
    std::vector<IPaths> in(n);
    lo[0] = m_lo;
    hi[0] = m_hi;
    for (std::size_t k = 0; k < n; ++k) {
        int depth = 0;
        for (std::size_t a = k; a > 0; a = (a - 1) / 2)
            ++depth;
        needed[k] = m_it + depth < m_iterations && hi[k] - lo[k] > 1;
        double mid = 0.5 * (lo[k] + hi[k]);
        if (2 * k + 2 < n) {
            lo[2 * k + 1] = lo[k];
            hi[2 * k + 1] = mid;
            lo[2 * k + 2] = mid;
            hi[2 * k + 2] = hi[k];
        }
    }
    forEach(n, [&](std::size_t k) {
        if (needed[k])
            in[k] = offsetPolygons(m_polys, -0.5 * (lo[k] + hi[k]), m_arcTol);
    });
    for (std::size_t k = 0; k < n && !done();) {
        double mid = 0.5 * (m_lo + m_hi);
        if (in[k].empty()) {
            m_hi = mid;
            k = 2 * k + 1;
        } else {
            m_lo = mid;
            if (m_keep)
                m_best.swap(in[k]);
            k = 2 * k + 2;
        }
        ++m_it;
    }
}

// The point and depth the search ended with, as deepestInteriorPoint
// gives them (the search kept its inset).
ClipperLib::IntPoint deepestOf(IPaths const& polys, InsetSearch const& search, double* depth);

}  // namespace engine2d
