/*
 * Answers plan-view questions about a mesh by clipping its facets to a height range, projecting
 * the pieces onto integer points and uniting them with Clipper. The constructor copies the usable
 * facets and sorts them by their tops, and the band and section queries rely on that order to stop
 * early. Shadows turn each piece counter-clockwise so that cover adds up, while sections keep the
 * signs so that cover cancels. shadowsAbove builds its bands in parallel and then merges them in
 * order, checking each union against area bounds.
 */
#include "Platform/Engines/MeshSlicer.h"

#include "Platform/Engines/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine3d {

using namespace ClipperLib;
using engine2d::IPath;
using engine2d::totalArea;

double Triangle::zMin() const { return std::min({z[0], z[1], z[2]}); }
double Triangle::zMax() const { return std::max({z[0], z[1], z[2]}); }

namespace {

struct V3 {
    double x, y, z;
};

// The point where the edge a-b crosses height h. Computed from the lower
// end so that both facets of a shared edge get the very same point.
V3 crossing(V3 a, V3 b, double h)
{
    if (b.z < a.z || (b.z == a.z && (b.x < a.x || (b.x == a.x && b.y < a.y))))
        std::swap(a, b);
    // The divisor cannot be zero, because clipAt asks for a crossing only when the ends lie on
    // different sides of h. From z = 2 to z = 6 with h = 3, t is 0.25.
    double t = (h - a.z) / (b.z - a.z);
    return V3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), h};
}

// Keeps the part of the polygon on one side of height h.
std::vector<V3> clipAt(std::vector<V3> const& poly, double h, bool keepAbove)
{
    std::vector<V3> out;
    std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        V3 const& a = poly[i];
        V3 const& b = poly[(i + 1) % n];
        // A corner exactly at h counts as inside for either side. Its crossing can then repeat the
        // corner, and project drops repeats that land on the same integer point. Keeping the part
        // above 1 of a facet with corners at 0, 4 and 4 leaves four points; with 0, 0 and 4 it
        // leaves three.
        bool inA = keepAbove ? a.z >= h : a.z <= h;
        bool inB = keepAbove ? b.z >= h : b.z <= h;
        if (inA)
            out.push_back(a);
        if (inA != inB)
            out.push_back(crossing(a, b, h));
    }
    return out;
}

}  // namespace

MeshSlicer::MeshSlicer(topo::mesh::TriMeshFacets<geom::PointNd<3>> const& mesh, IntScale const& scale)
    : m_scale(scale)
{
    m_zMin = std::numeric_limits<double>::max();
    m_zMax = -std::numeric_limits<double>::max();
    std::size_t nv = mesh.vertices.size();
    for (topo::mesh::TriMeshFacet const& f : mesh.faces) {
        Triangle t;
        // A facet with an index out of range or a coordinate that is not finite is left out whole.
        // A NaN height would also break the ordering that the sort below depends on.
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            if (f.idx[k] < 0 || static_cast<std::size_t>(f.idx[k]) >= nv) {
                ok = false;
                break;
            }
            geom::PointNd<3> const& p = mesh.vertices[f.idx[k]];
            t.x[k] = p[0];
            t.y[k] = p[1];
            t.z[k] = p[2];
            ok = ok && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        }
        if (!ok)
            continue;
        m_tris.push_back(t);
        m_zMin = std::min(m_zMin, t.zMin());
        m_zMax = std::max(m_zMax, t.zMax());
    }
    // Tallest first: a band's facets then start near the front.
    std::stable_sort(m_tris.begin(), m_tris.end(),
                     [](Triangle const& a, Triangle const& b) { return a.zMax() > b.zMax(); });
    // Without facets the limits would keep their inverted starting values.
    if (m_tris.empty())
        m_zMin = m_zMax = 0;
}

void MeshSlicer::xyBounds(double* x0, double* y0, double* x1, double* y1) const
{
    *x0 = *y0 = std::numeric_limits<double>::max();
    *x1 = *y1 = -std::numeric_limits<double>::max();
    // For an empty mesh the bounds stay inverted, with x0 above x1, so callers should ask empty()
    // first.
    for (Triangle const& t : m_tris)
        for (int k = 0; k < 3; ++k) {
            *x0 = std::min(*x0, t.x[k]);
            *x1 = std::max(*x1, t.x[k]);
            *y0 = std::min(*y0, t.y[k]);
            *y1 = std::max(*y1, t.y[k]);
        }
}

namespace {

// Projects a facet piece; false when it has no area in plan.
bool project(std::vector<V3> const& poly, IntScale const& scale, bool forceCCW, IPath* out)
{
    out->clear();
    for (V3 const& v : poly) {
        IntPoint p(scale.toInt(v.x), scale.toInt(v.y));
        if (out->empty() || !(out->back() == p))
            out->push_back(p);
    }
    while (out->size() > 1 && out->front() == out->back())
        out->pop_back();
    if (out->size() < 3)
        return false;
    // Vertical facets collapse to a line in plan and end here with zero area.
    double a = Area(*out);
    if (a == 0)
        return false;
    // Facets that look down project clockwise. Turned round, they add to a shadow instead of
    // cancelling the facets above them under the non-zero rule; sectionAt passes false because it
    // needs that cancelling.
    if (forceCCW && a < 0)
        std::reverse(out->begin(), out->end());
    return true;
}

IPaths unionOf(IPaths const& paths, PolyFillType fill)
{
    Clipper c;
    c.AddPaths(paths, ptSubject, true);
    IPaths out;
    c.Execute(ctUnion, out, fill, fill);
    return out;
}

}  // namespace

IPaths uniteWithin(IPaths paths, double least, double most)
{
    // Areas are in squared integer units, and the slack allows for corners rounded to the grid.
    // With most = 8e6 it comes to 12.
    double const slack = 1e-6 * std::fabs(most) + 4;
    auto holds = [&](IPaths const& u) {
        double const area = totalArea(u);
        return area >= least - slack && area <= most + slack;
    };
    IPaths out = unionOf(paths, pftNonZero);
    if (holds(out))
        return out;
    IPaths cleaned = paths;
    // Merges points closer than about one grid diagonal, the near-coincident corners that a retry
    // should not meet again.
    CleanPolygons(cleaned, 1.415);
    std::pair<IPaths const*, PolyFillType> const retries[] = {
        {&cleaned, pftNonZero}, {&paths, pftPositive}, {&cleaned, pftPositive}};
    for (auto const& retry : retries) {
        out = unionOf(*retry.first, retry.second);
        if (holds(out))
            return out;
    }
    return paths;
}

IPaths unite(IPaths first, IPaths const& second)
{
    // Both areas are taken before first grows by second's outlines. Areas of 10 and 6 must give a
    // union between 10 and 16.
    double const a = totalArea(first), b = totalArea(second);
    first.insert(first.end(), second.begin(), second.end());
    return uniteWithin(std::move(first), std::max(a, b), a + b);
}

IPaths MeshSlicer::bandShadow(double z0, double z1) const
{
    IPaths pieces;
    IPath path;
    // A union is no smaller than its largest piece and no larger than all pieces together, which
    // gives uniteWithin its bounds.
    double largest = 0, sum = 0;
    for (Triangle const& t : m_tris) {
        if (t.zMax() < z0)
            break;  // sorted by top, all later ones lie lower
        if (t.zMin() > z1)
            continue;
        std::vector<V3> poly{{t.x[0], t.y[0], t.z[0]}, {t.x[1], t.y[1], t.z[1]}, {t.x[2], t.y[2], t.z[2]}};
        // The band is closed at both ends: a flat facet lying exactly at z0 or z1 is kept whole,
        // so it can show up in two neighbouring bands, which a union tolerates.
        if (t.zMin() < z0)
            poly = clipAt(poly, z0, true);
        if (poly.size() >= 3 && t.zMax() > z1)
            poly = clipAt(poly, z1, false);
        if (poly.size() >= 3 && project(poly, m_scale, true, &path)) {
            double const a = Area(path);
            largest = std::max(largest, a);
            sum += a;
            pieces.push_back(path);
        }
    }
    return uniteWithin(std::move(pieces), largest, sum);
}

std::vector<IPaths> MeshSlicer::shadowsAbove(std::vector<double> const& heights, int threads) const
{
    // The bands are independent, so they are made side by side; the running
    // union stays in order, the same for any thread count.
    std::vector<IPaths> bands(heights.size());
    engine2d::runIndexed(heights.size(), threads, [&](std::size_t i) {
        // Each call writes its own slot, so no lock is needed. Heights 10, 5, 0 give the bands
        // from 10 up, 5 to 10 and 0 to 5; heights in another order would leave gaps.
        bands[i] = bandShadow(heights[i], i == 0 ? std::numeric_limits<double>::infinity() : heights[i - 1]);
    });
    std::vector<IPaths> out;
    IPaths acc;
    for (IPaths& band : bands) {
        if (!band.empty())
            acc = unite(std::move(band), acc);
        out.push_back(acc);
        // Gives the band's memory back before the next union is made.
        IPaths().swap(band);
    }
    return out;
}

IPaths MeshSlicer::sectionAt(double z) const
{
    IPaths pieces;
    IPath path;
    for (Triangle const& t : m_tris) {
        if (t.zMax() < z)
            break;
        std::vector<V3> poly{{t.x[0], t.y[0], t.z[0]}, {t.x[1], t.y[1], t.z[1]}, {t.x[2], t.y[2], t.z[2]}};
        if (t.zMin() < z)
            poly = clipAt(poly, z, true);
        // Signs are kept so that the turns add up per point. Over a cube cut halfway only the top
        // face counts, giving one turn; beside the cut but under an overhang, the overhang's top
        // and underside cancel to none.
        if (poly.size() >= 3 && project(poly, m_scale, false, &path))
            pieces.push_back(path);
    }
    return unionOf(pieces, pftNonZero);
}

std::vector<double> MeshSlicer::flatHeights(double tol) const
{
    // Facet area per height; tiny flats (a few facets of a curved top) count
    // only when their plan area is worth a level.
    std::vector<std::pair<double, double>> flats;
    for (Triangle const& t : m_tris) {
        double ux = t.x[1] - t.x[0], uy = t.y[1] - t.y[0], uz = t.z[1] - t.z[0];
        double vx = t.x[2] - t.x[0], vy = t.y[2] - t.y[0], vz = t.z[2] - t.z[0];
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // The normal's length is twice the facet's area. A normal within about 0.8 degrees of
        // straight up passes, and the height test then drops large facets whose slight tilt still
        // spans more than tol.
        if (!(len > 0) || nz < 0.9999 * len || t.zMax() - t.zMin() > tol)
            continue;
        flats.emplace_back((t.z[0] + t.z[1] + t.z[2]) / 3, 0.5 * len);
    }
    std::sort(flats.begin(), flats.end(), [](std::pair<double, double> const& a, std::pair<double, double> const& b) {
        return a.first > b.first;
    });
    std::vector<double> out;
    for (std::size_t i = 0; i < flats.size();) {
        std::size_t j = i;
        double area = 0, top = flats[i].first;
        // Heights are compared with the group's top, not with their neighbour, so a staircase of
        // small steps does not merge into one. With tol 0.01, heights 5.000 and 4.995 join and
        // 4.988 starts a new group. tol must not be negative, since the loop moves on because the
        // first facet joins its own group.
        while (j < flats.size() && top - flats[j].first <= tol)
            area += flats[j++].second;
        if (area > 100 * tol * tol)
            out.push_back(top);
        i = j;
    }
    return out;
}

}  // namespace engine3d
