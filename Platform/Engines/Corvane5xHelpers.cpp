/*
 * Maps points and directions between a floor mesh seen in plan and the space above it, and turns a
 * ruled face into a row of straight lines for flank cutting. The constructor sorts the triangles
 * into a plan grid once; lookups then pick a triangle there, and under() makes of it the point and
 * unit normal on which the three mappings rest. faceChain works apart from that, on a kernel face:
 * it settles which parameter direction is straight, thins fine samples taken across it, and emits
 * one line for each sample kept.
 */
#include "Platform/Engines/Corvane5xHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace engine5x {

namespace {

V3 vertex(topo::mesh::TriMesh3 const& m, int f, int k) { return V3(m.vertices[m.faces[f].idx[k]]); }

// Barycentric weights of (x, y) in the triangle's plan; false when it has no area.
bool planWeights(V3 const& a, V3 const& b, V3 const& c, double x, double y, double w[3])
{
    double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Written as a negated comparison so that a NaN determinant is refused too. On false, w stays
    // untouched, and under() relies on that for its default weights.
    if (!(std::fabs(det) > 1e-300))
        return false;
    w[1] = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
    w[2] = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
    // Taking the last weight from the other two makes the sum 1; outside the triangle at least one
    // weight is negative.
    w[0] = 1 - w[1] - w[2];
    return true;
}

}  // namespace

// The mesh is shared, not copied, and the bins are built from it here, so its vertices and faces
// must not change afterwards. The normals are a copy, brought to unit length.
ProjectiveFloor::ProjectiveFloor(boost::shared_ptr<topo::mesh::TriMesh3> const& mesh,
                                 std::vector<geom::VecNd<3>> const& normals)
    : m_mesh(mesh), m_normals(normals)
{
    if (!mesh || mesh->faces.empty())
        throw std::invalid_argument("the floor has no triangles");
    if (normals.size() != mesh->vertices.size())
        throw std::invalid_argument("the floor has not one normal per vertex");
    for (geom::VecNd<3>& n : m_normals) {
        V3 u = unit(V3(n));
        // Seen along Z the floor must face up: a vertical or overturned
        // floor has no projection.
        if (!(u.z > 0.05))
            throw std::invalid_argument("the floor is not seen from above everywhere: it cannot be projected");
        n = u.vec();
    }
    double x1 = -1e300, y1 = -1e300;
    m_x0 = m_y0 = 1e300;
    for (auto const& v : mesh->vertices) {
        m_x0 = std::min(m_x0, v[0]); m_y0 = std::min(m_y0, v[1]);
        x1 = std::max(x1, v[0]); y1 = std::max(y1, v[1]);
    }
    double area = std::max((x1 - m_x0) * (y1 - m_y0), 1e-12);
    // Sized for about four triangles' worth of plan area per cell. A 10 by 10 floor of 50
    // triangles gives sqrt(100 / 50) * 2 = 2.83, hence 5 cells each way.
    m_cell = std::max(std::sqrt(area / double(mesh->faces.size())) * 2.0, 1e-6);
    m_nx = std::max(1, std::min(4096, int(std::ceil((x1 - m_x0) / m_cell)) + 1));
    m_ny = std::max(1, std::min(4096, int(std::ceil((y1 - m_y0) / m_cell)) + 1));
    // Refitted to the clamped counts with half a cell to spare, so the far edge falls in the last
    // cell: 10 / 4.5 = 2.22, and 10 / 2.22 = 4.5 gives index 4 of 0 to 4.
    m_cell = std::max((x1 - m_x0) / (m_nx - 0.5), (y1 - m_y0) / (m_ny - 0.5));
    if (!(m_cell > 0))
        m_cell = 1;
    m_bins.assign(std::size_t(m_nx) * m_ny, {});
    for (int f = 0; f < int(mesh->faces.size()); ++f) {
        double a0 = 1e300, b0 = 1e300, a1 = -1e300, b1 = -1e300;
        for (int k = 0; k < 3; ++k) {
            V3 v = vertex(*mesh, f, k);
            a0 = std::min(a0, v.x); b0 = std::min(b0, v.y); a1 = std::max(a1, v.x); b1 = std::max(b1, v.y);
        }
        // A triangle goes into each cell its bounding box touches, so the cell of a point holds
        // all triangles that can cover it, and the cell of a centroid holds its own triangle.
        int i0 = std::max(0, int((a0 - m_x0) / m_cell)), i1 = std::min(m_nx - 1, int((a1 - m_x0) / m_cell));
        int j0 = std::max(0, int((b0 - m_y0) / m_cell)), j1 = std::min(m_ny - 1, int((b1 - m_y0) / m_cell));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                m_bins[std::size_t(j) * m_nx + i].push_back(f);
    }
}

// Gives a valid face index even for points off the floor, as the constructor refuses an empty
// mesh. Bins hold faces in ascending order, so on a shared edge the lowest index wins.
int ProjectiveFloor::triangleUnder(double x, double y) const
{
    int i = int(std::floor((x - m_x0) / m_cell)), j = int(std::floor((y - m_y0) / m_cell));
    if (i >= 0 && j >= 0 && i < m_nx && j < m_ny)
        for (int f : m_bins[std::size_t(j) * m_nx + i]) {
            double w[3];
            // The small negative allowance keeps a point on an edge from falling between both
            // neighbours through rounding.
            if (planWeights(vertex(*m_mesh, f, 0), vertex(*m_mesh, f, 1), vertex(*m_mesh, f, 2), x, y, w) &&
                w[0] >= -1e-9 && w[1] >= -1e-9 && w[2] >= -1e-9)
                return f;
        }
    // Beyond the outline: the triangle whose plan is nearest (its centroid),
    // searched ring by ring from the bin of the point.
    int ci = std::max(0, std::min(m_nx - 1, i)), cj = std::max(0, std::min(m_ny - 1, j));
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (int ring = 0; ring < std::max(m_nx, m_ny); ++ring) {
        for (int jj = cj - ring; jj <= cj + ring; ++jj)
            for (int ii = ci - ring; ii <= ci + ring; ++ii) {
                if (ii < 0 || jj < 0 || ii >= m_nx || jj >= m_ny)
                    continue;
                // Only the rim of the square is visited, since its inside was covered by earlier
                // rings.
                if (std::max(std::abs(ii - ci), std::abs(jj - cj)) != ring)
                    continue;
                for (int f : m_bins[std::size_t(jj) * m_nx + ii]) {
                    V3 c = (vertex(*m_mesh, f, 0) + vertex(*m_mesh, f, 1) + vertex(*m_mesh, f, 2)) * (1.0 / 3);
                    double d = std::hypot(c.x - x, c.y - y);
                    // The tie goes to the lower index, so the result does not depend on the order
                    // in which bins are visited.
                    if (d < bestD || (d == bestD && f < best)) {
                        bestD = d;
                        best = f;
                    }
                }
            }
        // Anything in a later ring lies at least (ring) cells off.
        if (best >= 0 && bestD < (ring - 1) * m_cell)
            break;
    }
    return best < 0 ? 0 : best;
}

void ProjectiveFloor::under(double x, double y, V3* point, V3* normal) const
{
    int f = triangleUnder(x, y);
    V3 a = vertex(*m_mesh, f, 0), b = vertex(*m_mesh, f, 1), c = vertex(*m_mesh, f, 2);
    // If the triangle has no plan area these weights stand, and the first corner supplies both
    // height and normal.
    double w[3] = {1, 0, 0};
    planWeights(a, b, c, x, y, w);
    V3 n(0, 0, 0);
    bool inside = w[0] >= -1e-9 && w[1] >= -1e-9 && w[2] >= -1e-9;
    // Outside the triangle the weights would extrapolate the normals and could tip them over, so
    // the plain mean is used. The height is still extrapolated, which continues the triangle's
    // plane beyond the outline.
    for (int k = 0; k < 3; ++k)
        n = n + V3(m_normals[m_mesh->faces[f].idx[k]]) * (inside ? w[k] : 1.0 / 3);
    *normal = unit(n);
    *point = V3(x, y, a.z * w[0] + b.z * w[1] + c.z * w[2]);
}

// The first two floor coordinates are the plan position of the foot, the third is the distance
// from there along the unit normal, not along Z.
bool ProjectiveFloor::mapToSpace(geom::PointNd<3> const& floorPt, geom::PointNd<3>& spacePt) const
{
    V3 p, n;
    under(floorPt[0], floorPt[1], &p, &n);
    spacePt = (p + n * floorPt[2]).point();
    return true;
}

bool ProjectiveFloor::mapToSpaceWithDirection(geom::PointNd<3> const& floorPt, geom::VecNd<3> const& floorDir,
                                              geom::PointNd<3>& spacePt, geom::VecNd<3>& spaceDir) const
{
    V3 p, n;
    under(floorPt[0], floorPt[1], &p, &n);
    spacePt = (p + n * floorPt[2]).point();
    // The frame of the floor: u and v across it (x and y lifted onto it), w its normal.
    V3 u = unit(V3(1, 0, 0) - n * n.x), v = cross(n, u);
    spaceDir = (u * floorDir[0] + v * floorDir[1] + n * floorDir[2]).vec();
    return true;
}

bool ProjectiveFloor::mapToFloor(geom::PointNd<3> const& spacePt, geom::PointNd<3>& floorPt) const
{
    // The foot on the floor whose normal passes through the point, found
    // from the point's plan position by a few corrections.
    V3 q(spacePt);
    double x = q.x, y = q.y, w = 0;
    for (int it = 0; it < 8; ++it) {
        V3 p, n;
        under(x, y, &p, &n);
        w = dot(q - p, n);
        // Where the present foot would put the point; the plan error against q shifts the foot. On
        // the plane z = x, the point (0, 0, 2) starts at foot (0, 0), comes back as (-1, 0, 1),
        // and so moves to x = 1, where the error is zero and w = 1.414.
        V3 back = p + n * w;
        double dx = q.x - back.x, dy = q.y - back.y;
        x += dx;
        y += dy;
        if (std::hypot(dx, dy) < 1e-10)
            break;
    }
    floorPt = geom::PointNd<3>(x, y, w);
    return true;
}

// Returns 0 on success and 1 when the face cannot be evaluated. Lines are appended to chain, which
// is not cleared first. An empty floor means that Z decides what is up.
int faceChain(exchange::ModelingKernelInterface& kernel, boost::shared_ptr<void> const& shell,
              boost::shared_ptr<void> const& face, double toolDiameter, double tolerance,
              std::vector<V3> const& floor, std::vector<exchange::Corvane5xFlankConstraint>* chain)
{
    geom::PointNd<2> lo(0, 0), hi(0, 0);
    if (kernel.getFaceUVBounds(shell, face, &lo, &hi) != 0)
        return 1;
    bool reversed = false;
    kernel.isFaceReversed(shell, face, &reversed);
    auto eval = [&](double u, double v, V3* p, V3* n) {
        geom::PointNd<3> pt;
        std::vector<geom::VecNd<3>> d;
        if (kernel.evaluateFace(shell, face, geom::PointNd<2>(u, v), &pt, 1, &d) != 0 || d.size() < 2)
            return false;
        *p = V3(pt);
        if (n) {
            // The cross product of the two first derivatives follows the surface's parameters; a
            // reversed face needs it turned round.
            V3 c = cross(V3(d[0]), V3(d[1]));
            *n = unit(reversed ? c * -1.0 : c);
        }
        return true;
    };
    // How far an iso-curve strays from its chord, in nine samples.
    auto bow = [&](bool alongV, double fixed) {
        V3 a, b;
        double t0 = alongV ? lo[1] : lo[0], t1 = alongV ? hi[1] : hi[0];
        if (!(alongV ? eval(fixed, t0, &a, nullptr) && eval(fixed, t1, &b, nullptr)
                     : eval(t0, fixed, &a, nullptr) && eval(t1, fixed, &b, nullptr)))
            return std::numeric_limits<double>::infinity();
        double worst = 0;
        for (int k = 1; k < 9; ++k) {
            double t = t0 + (t1 - t0) * k / 9;
            V3 p;
            if (!(alongV ? eval(fixed, t, &p, nullptr) : eval(t, fixed, &p, nullptr)))
                return std::numeric_limits<double>::infinity();
            worst = std::max(worst, segmentDistance(p, a, b));
        }
        // Relative to the chord, so the measure does not depend on size. A closed curve has almost
        // no chord and therefore counts as strongly bowed.
        return worst / std::max(norm(b - a), 1e-12);
    };
    double um = 0.5 * (lo[0] + hi[0]), vm = 0.5 * (lo[1] + hi[1]);
    // Both borders and the middle are tested and the worst counts, so one curved border is enough
    // to mark the direction as not straight.
    double bowV = std::max({bow(true, lo[0]), bow(true, um), bow(true, hi[0])});
    double bowU = std::max({bow(false, lo[1]), bow(false, vm), bow(false, hi[1])});
    if (!std::isfinite(bowV) && !std::isfinite(bowU))
        return 1;
    auto nearestFloor = [&](V3 const& p) {
        double best = std::numeric_limits<double>::infinity();
        for (V3 const& f : floor)
            best = std::min(best, norm(p - f));
        return best;
    };
    // How steeply an iso-curve through the middle climbs away from the floor.
    auto rise = [&](bool alongV) {
        V3 a, b;
        bool ok = alongV ? eval(um, lo[1], &a, nullptr) && eval(um, hi[1], &b, nullptr)
                         : eval(lo[0], vm, &a, nullptr) && eval(hi[0], vm, &b, nullptr);
        double len = norm(b - a);
        if (!ok || !(len > 0))
            return 0.0;
        return std::fabs(floor.empty() ? b.z - a.z : nearestFloor(b) - nearestFloor(a)) / len;
    };
    // Rulings run along the straighter iso-curves; on a face straight both
    // ways (a plane), along the ones that climb from the floor.
    double const straight = 1e-6;
    // When neither or only one direction is straight, the smaller bow wins; an infinite bow from a
    // failed evaluation loses to a finite one.
    bool rulingAlongV = bowV <= straight && bowU <= straight ? rise(true) >= rise(false) : bowV <= bowU;
    // From here s runs across the rulings and r along them, whichever of u and v that is.
    double s0 = rulingAlongV ? lo[0] : lo[1], s1 = rulingAlongV ? hi[0] : hi[1];
    double r0 = rulingAlongV ? lo[1] : lo[0], r1 = rulingAlongV ? hi[1] : hi[0];
    auto at = [&](double s, double r, V3* p, V3* n) { return rulingAlongV ? eval(s, r, p, n) : eval(r, s, p, n); };

    // Sample the sweep direction finely, then keep rulings no farther apart
    // than a quarter of the tool and whose midpoints bow from the line
    // through their neighbours by at most the tolerance.
    int const fine = 400;
    std::vector<double> ss;
    std::vector<V3> mids;
    for (int k = 0; k <= fine; ++k) {
        double s = s0 + (s1 - s0) * k / fine;
        V3 p;
        if (!at(s, 0.5 * (r0 + r1), &p, nullptr))
            return 1;
        ss.push_back(s);
        mids.push_back(p);
    }
    double spacing = std::max(0.25 * toolDiameter, 1e-6);
    std::vector<int> keep{0};
    for (int k = 1; k <= fine; ++k) {
        int last = keep.back();
        // The span from the last kept sample is tested against all samples it skips, not just its
        // end.
        bool ok = norm(mids[k] - mids[last]) <= spacing;
        for (int m = last + 1; ok && m < k; ++m)
            ok = segmentDistance(mids[m], mids[last], mids[k]) <= tolerance;
        if (!ok)
            keep.push_back(k - 1 > last ? k - 1 : k);
    }
    // The far border of the face gets its ruling even when the spacing did not call for one.
    if (keep.back() != fine)
        keep.push_back(fine);
    for (int k : keep) {
        V3 a, b, mid, n;
        if (!at(ss[k], r0, &a, nullptr) || !at(ss[k], r1, &b, nullptr) || !at(ss[k], 0.5 * (r0 + r1), &mid, &n))
            return 1;
        // Each line starts at its end nearer the floor, or at the lower one without a floor.
        // Swapping the ends leaves the normal alone, as it is taken at the middle.
        bool flip = floor.empty() ? a.z > b.z : nearestFloor(b) < nearestFloor(a);
        if (flip)
            std::swap(a, b);
        exchange::Corvane5xFlankConstraint c;
        c.startPt = a.point();
        c.endPt = b.point();
        c.normal = n.vec();
        chain->push_back(c);
    }
    return 0;
}

}  // namespace engine5x
