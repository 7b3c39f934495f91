// Meshes for the 3-axis tests and benchmark: boxes with outward facets, the
// binary STL form, and the z-level ideal a roughing toolpath is held to.
#pragma once

#include "Exchange/CorvaneEngines.h"
#include "Platform/Engines/HeightField.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace engine3d {
namespace fixtures {

typedef boost::shared_ptr<exchange::StockTriMesh> Mesh;
typedef geom::PointNd<3> P3;

inline void addBox(exchange::StockTriMesh* m, double x0, double y0, double z0, double x1, double y1, double z1)
{
    std::int32_t n = static_cast<std::int32_t>(m->vertices.size());
    for (int k = 0; k < 8; ++k)
        m->vertices.push_back(P3(k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0));
    // Corner k: bit 0 x, bit 1 y, bit 2 z; each face counter-clockwise seen from outside.
    int const quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto const& q : quads) {
        topo::mesh::TriMeshFacet a, b;
        a.idx[0] = n + q[0]; a.idx[1] = n + q[1]; a.idx[2] = n + q[2];
        b.idx[0] = n + q[0]; b.idx[1] = n + q[2]; b.idx[2] = n + q[3];
        m->faces.push_back(a);
        m->faces.push_back(b);
    }
}

inline Mesh box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    Mesh m = boost::make_shared<exchange::StockTriMesh>();
    addBox(m.get(), x0, y0, z0, x1, y1, z1);
    return m;
}

inline void writeBinaryStl(std::string const& path, exchange::StockTriMesh const& m)
{
    std::ofstream out(path, std::ios::binary);
    char header[80] = "binary box";
    out.write(header, 80);
    std::uint32_t n = static_cast<std::uint32_t>(m.faces.size());
    out.write(reinterpret_cast<char const*>(&n), 4);
    for (topo::mesh::TriMeshFacet const& f : m.faces) {
        float v[12] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                v[3 + 3 * k + c] = static_cast<float>(m.vertices[f.idx[k]][c]);
        out.write(reinterpret_cast<char const*>(v), 48);
        out.write("\0\0", 2);
    }
}

// Distance in plan from (x, y) to the box [x0, x1] x [y0, y1] (0 inside).
inline double boxDistance(double x, double y, double x0, double y0, double x1, double y1)
{
    double dx = std::max({x0 - x, 0.0, x - x1}), dy = std::max({y0 - y, 0.0, y - y1});
    return std::hypot(dx, dy);
}

// The material z-level roughing leaves at these levels: a cell goes down
// level by level while it lies farther than the stock to leave from the
// part's shadow at the level less the z stock; the stock starts at top.
// inShadow(x, y, z, grow): the plan point is within grow of the part at or above z.
inline engine::HeightField idealField(engine::HeightField field, double top, std::vector<double> const& levels,
                                      double xyStock, double zStock,
                                      std::function<bool(double, double, double, double)> const& inShadow)
{
    for (int j = 0; j < field.ny(); ++j)
        for (int i = 0; i < field.nx(); ++i) {
            double h = top;
            for (double z : levels) {
                if (inShadow(field.cx(i), field.cy(j), z - zStock, xyStock))
                    break;
                h = z;
            }
            field.at(i, j) = std::min(field.at(i, j), h);
        }
    return field;
}

}  // namespace fixtures
}  // namespace engine3d
