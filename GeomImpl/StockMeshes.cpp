/*
 * Builds box and cylinder stock as indexed triangle meshes and computes the transform that stands
 * a cylinder along a chosen axis. Both builders reset the mesh they are given, append vertices in
 * a fixed order and then add facets that refer to them by index, so vertex order and facet tables
 * must change together. The cylinder takes its segment count from the chord tolerance.
 */
#include "GeomImpl/StockMeshes.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace topo {
namespace mesh {

double const minCylinderTolerance = 1e-6;
int const maxCylinderSegments = 10000;

namespace {

void addFacet(TriMesh3& mesh, int a, int b, int c)
{
    TriMeshFacet f;
    f.idx[0] = a;
    f.idx[1] = b;
    f.idx[2] = c;
    mesh.faces.push_back(f);
}

}  // namespace

void makeBoxMesh(geom::PointNd<3> const& low, geom::PointNd<3> const& high, TriMesh3& mesh)
{
    mesh = TriMesh3();
    double const x[2] = {low.x(), high.x()}, y[2] = {low.y(), high.y()}, z[2] = {low.z(), high.z()};
    // Each entry picks the low (0) or high (1) value per axis. The facets below face outward only
    // while low does not exceed high on any axis.
    static int const corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (auto const& c : corner)
        mesh.vertices.emplace_back(x[c[0]], y[c[1]], z[c[2]]);
    static int const facets[12][3] = {{0, 1, 4}, {1, 5, 4}, {1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6},
                                      {3, 0, 7}, {0, 4, 7}, {4, 5, 7}, {5, 6, 7}, {3, 1, 0}, {3, 2, 1}};
    for (auto const& f : facets)
        addFacet(mesh, f[0], f[1], f[2]);
}

int cylinderSegmentCount(double radius, double tolerance)
{
    // The negated test also catches NaN.
    if (!(tolerance > 0) || tolerance < minCylinderTolerance)
        tolerance = minCylinderTolerance;
    // Radius 10 with tolerance 0.1 gives acos(0.99) = 0.1415, half = -22.2 and so 23 segments. The
    // clamp at -1 covers tolerances above twice the radius: a is then pi and the count 2.
    double a = std::acos(std::max(1.0 - tolerance / radius, -1.0));
    double half = -2 * util::pi / (2 * a);
    // Must come before the conversion to int, which is undefined for values out of range. It
    // catches a = 0, when tolerance / radius vanishes in rounding, and NaN from a negative radius.
    if (!(a > 0) || !(half > -maxCylinderSegments))
        return maxCylinderSegments;
    return std::min(maxCylinderSegments, 1 - int(std::trunc(half)));
}

void makeCylinderMesh(double radius, double length, double tolerance, TriMesh3& mesh)
{
    mesh = TriMesh3();
    int n = cylinderSegmentCount(radius, tolerance);
    for (int level = 0; level < 2; ++level) {
        for (int k = 0; k < n; ++k) {
            double angle = 2 * util::pi * k / n;
            mesh.vertices.emplace_back(radius * std::cos(angle), radius * std::sin(angle), level ? length : 0.0);
        }
    }
    mesh.vertices.emplace_back(0.0, 0.0, 0.0);
    mesh.vertices.emplace_back(0.0, 0.0, length);
    for (int j = 1; j <= n; ++j) {
        // The modulo joins the last segment to the first vertex: with n = 4 and j = 4 the side
        // facets are (3, 0, 7) and (0, 4, 7).
        int m = j % n;
        addFacet(mesh, j - 1, m, n + j - 1);
        addFacet(mesh, m, n + m, n + j - 1);
    }
    for (int j = 1; j <= n; ++j) {
        int m = j % n;
        // The bottom fan runs against the ring's direction so that it faces down, the top fan
        // along it.
        addFacet(mesh, m, j - 1, 2 * n);
        addFacet(mesh, n + j - 1, n + m, 2 * n + 1);
    }
}

geom::Transform cylinderPlacement(int axis, geom::PointNd<3> const& base)
{
    geom::Transform rotation;
    if (axis == 0)
        rotation.setRotation(geom::VecNd<3>(0, 1, 0), util::pi / 2);
    else if (axis == 1)
        rotation.setRotation(geom::VecNd<3>(1, 0, 0), -util::pi / 2);
    geom::Transform placement;
    placement.setTranslation(geom::VecNd<3>(base.x(), base.y(), base.z()));
    return placement * rotation;
}

}  // namespace mesh
}  // namespace topo
