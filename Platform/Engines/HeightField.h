// Stock as a height field: one top height per square cell over a regular
// xy grid, cut by tools moving along toolpaths. The engine's stock caches
// are height fields; the tests and the benchmark replay toolpaths in one
// to measure the material a toolpath leaves.
#pragma once

#include "Exchange/CorvaneEngines.h"
#include "GeomImpl/ZGrid.h"
#include "Platform/Engines/Engine2dTypes.h"

#include <string>
#include <vector>

namespace engine {

class HeightField {
public:
    HeightField() = default;
    // nx by ny cells of side `cell`, the first centred at (x0 + cell/2, y0 + cell/2).
    HeightField(double x0, double y0, double cell, int nx, int ny, double floorZ, double z);

    // The top of the mesh above each cell centre down to floorZ (none: the floor).
    static HeightField fromMesh(exchange::StockTriMesh const& mesh, double floorZ, double cell);

    int nx() const { return m_nx; }
    int ny() const { return m_ny; }
    double cell() const { return m_cell; }
    double x0() const { return m_x0; }
    double y0() const { return m_y0; }
    double floorZ() const { return m_floor; }
    bool empty() const { return m_z.empty(); }
    double& at(int i, int j) { return m_z[static_cast<std::size_t>(j) * m_nx + i]; }
    double at(int i, int j) const { return m_z[static_cast<std::size_t>(j) * m_nx + i]; }
    double cx(int i) const { return geom::gridCentre(m_x0, m_cell, i); }
    double cy(int j) const { return geom::gridCentre(m_y0, m_cell, j); }

    // Sweeps a flat (rc 0) or bull-nose tool from a to b (tip heights);
    // returns the volume removed.
    double cutSegment(geom::PointNd<3> const& a, geom::PointNd<3> const& b, double radius, double cornerRadius);
    // Replays a move list: feed and rapid moves alike cut; the volume that
    // rapids cut goes to *rapidCut, all of it to *allCut.
    void cutMoves(engine2d::MoveList const& moves, double radius, double cornerRadius, double* rapidCut = nullptr,
                  double* allCut = nullptr);

    // Material above the floor.
    double volume() const;

    // A closed mesh of the stock: flat cell tops, walls, the floor.
    boost::shared_ptr<exchange::StockTriMesh> toTriMesh() const;
    void toGrid(exchange::StockGridMesh* grid) const;

    // "corvane-heightfield 1" then the grid and the heights; fromText throws
    // std::runtime_error for text it cannot read.
    std::string toText() const;
    static HeightField fromText(std::string const& text);

private:
    double m_x0 = 0, m_y0 = 0, m_cell = 1, m_floor = 0;
    int m_nx = 0, m_ny = 0;
    std::vector<double> m_z;
};

}  // namespace engine
