// Small meshes for the solid, repair and distance tests.
#pragma once

#include "GeomImpl/StockMeshes.h"
#include "GeomImpl/TriMesh.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace simkit_test {

// The order of the facets is that of makeBoxMesh, and the distance test counts on it: it expects
// the top to be facets 8 and 9.
inline topo::mesh::TriMesh3 box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    topo::mesh::TriMesh3 m;
    topo::mesh::makeBoxMesh(geom::PointNd<3>(x0, y0, z0), geom::PointNd<3>(x1, y1, z1), m);
    return m;
}

// As an STL file gives it: three corners of its own per facet.
inline topo::mesh::TriMesh3 soup(topo::mesh::TriMesh3 const& m)
{
    topo::mesh::TriMesh3 s;
    for (topo::mesh::TriMeshFacet const& f : m.faces) {
        topo::mesh::TriMeshFacet g;
        for (int k = 0; k < 3; ++k) {
            // Taken before the push, so it is the index the new corner is about to get. Corner k
            // of facet i ends up at 3i + k.
            g.idx[k] = static_cast<std::int32_t>(s.vertices.size());
            s.vertices.push_back(m.vertices[f.idx[k]]);
        }
        s.faces.push_back(g);
    }
    return s;
}

inline void append(topo::mesh::TriMesh3& to, topo::mesh::TriMesh3 const& m, bool inward = false)
{
    // Has to be read before the insert, as it is the shift that turns m's indices into indices of
    // the joined list.
    std::int32_t base = static_cast<std::int32_t>(to.vertices.size());
    to.vertices.insert(to.vertices.end(), m.vertices.begin(), m.vertices.end());
    for (topo::mesh::TriMeshFacet f : m.faces) {
        for (int k = 0; k < 3; ++k)
            f.idx[k] += base;
        // Exchanging two corners reverses the winding, so the facet faces the other way, as the
        // wall of a hollow does.
        if (inward)
            std::swap(f.idx[1], f.idx[2]);
        to.faces.push_back(f);
    }
}

inline topo::mesh::TriMeshFacet facet(int a, int b, int c)
{
    topo::mesh::TriMeshFacet x;
    x.idx[0] = a;
    x.idx[1] = b;
    x.idx[2] = c;
    return x;
}

// A mesh from corner and facet lists.
template <std::size_t NV, std::size_t NF>
topo::mesh::TriMesh3 fromLists(double const (&v)[NV][3], int const (&f)[NF][3])
{
    topo::mesh::TriMesh3 m;
    for (auto const& p : v)
        m.vertices.push_back(geom::PointNd<3>(p[0], p[1], p[2]));
    for (auto const& t : f)
        m.faces.push_back(facet(t[0], t[1], t[2]));
    return m;
}

// An icosahedron split `levels` times, corners on the sphere of radius r
// about c, facing outward.
inline topo::mesh::TriMesh3 sphere(double r, int levels, double cx = 0, double cy = 0, double cz = 0)
{
    // The golden ratio, about 1.618. With it the twelve corners below form a regular icosahedron,
    // all at the same distance from the origin, about 1.902, which the next loop scales to 1.
    double const g = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::array<double, 3>> v = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                                            {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                         {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                         {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (auto& p : v) {
        double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (double& c : p)
            c /= n;
    }
    // Each level turns a facet into four, so there are 20 * 4^levels: 5120 at 4 levels.
    for (int l = 0; l < levels; ++l) {
        // Two facets meet at each edge and run along it in opposite directions. The sorted key
        // lets both find the same midpoint, without which the mesh would have doubled corners and
        // open seams.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            std::array<double, 3> p;
            for (int i = 0; i < 3; ++i)
                p[i] = (v[a][i] + v[b][i]) / 2;
            // The middle of a chord lies inside the sphere, so it is pushed out to radius 1.
            double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (double& c : p)
                c /= n;
            v.push_back(p);
            return mid[key] = static_cast<int>(v.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (auto const& t : f) {
            int a = midpoint(t[0], t[1]), b = midpoint(t[1], t[2]), c = midpoint(t[2], t[0]);
            // Three corner facets and the middle one, each in the same turning sense as t, so they
            // still face outward.
            next.push_back({t[0], a, c});
            next.push_back({t[1], b, a});
            next.push_back({t[2], c, b});
            next.push_back({a, b, c});
        }
        f.swap(next);
    }
    topo::mesh::TriMesh3 m;
    // Radius and centre come in only here, as the splitting above relies on a unit sphere about
    // the origin.
    for (auto const& p : v)
        m.vertices.push_back(geom::PointNd<3>(cx + r * p[0], cy + r * p[1], cz + r * p[2]));
    for (auto const& t : f)
        m.faces.push_back(facet(t[0], t[1], t[2]));
    return m;
}

}  // namespace simkit_test
