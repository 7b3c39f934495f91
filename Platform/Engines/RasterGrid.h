// A square raster over the plane for material-removal bookkeeping: cells
// are stock, air or cut, a cell counts as inside a shape when its centre is.
#pragma once

#include "GeomImpl/Point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine2d {

enum : std::uint8_t { kAir = 0, kStock = 1, kCut = 2 };

// std::floor for raster coordinates, without the library call the hot
// loops would otherwise pay for every sample.
inline long floorToLong(double v)
{
    long i = static_cast<long>(v);
    return v < static_cast<double>(i) ? i - 1 : i;
}

// A raster's geometry: the cell's side, the corner of the first cell, and
// the columns and rows.
struct RasterGeometry {
    double h = 1, x0 = 0, y0 = 0;
    int nx = 0, ny = 0;
};

class RasterGrid {
public:
    RasterGrid(double x0, double y0, double h, int nx, int ny) : m_x0(x0), m_y0(y0), m_h(h), m_nx(nx), m_ny(ny) {}
    explicit RasterGrid(RasterGeometry const& g) : RasterGrid(g.x0, g.y0, g.h, g.nx, g.ny) {}

    // Cells whose centre lies inside the even-odd polygons get `value`.
    template <class Rings>
    void fill(Rings const& polys, std::vector<std::uint8_t>* grid, std::uint8_t value) const
    {
        grid->assign(std::size_t(m_nx) * m_ny, 0);
        std::vector<double> xs;
        for (int j = 0; j < m_ny; ++j) {
            double y = m_y0 + (j + 0.5) * m_h;
            xs.clear();
            for (auto const& ring : polys)
                for (std::size_t i = 0; i < ring.size(); ++i) {
                    geom::PointNd<2> const& a = ring[i];
                    geom::PointNd<2> const& b = ring[(i + 1) % ring.size()];
                    if ((a[1] > y) != (b[1] > y))
                        xs.push_back(a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
                }
            std::sort(xs.begin(), xs.end());
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
                int i0 = std::max(0, static_cast<int>(std::ceil((xs[k] - m_x0) / m_h - 0.5)));
                int i1 = std::min(m_nx - 1, static_cast<int>(std::floor((xs[k + 1] - m_x0) / m_h - 0.5)));
                for (int i = i0; i <= i1; ++i)
                    (*grid)[std::size_t(j) * m_nx + i] = value;
            }
        }
    }

    // Visits the cells whose centre lies within r of (cx, cy).
    template <class F>
    void disc(double cx, double cy, double r, F f) const
    {
        discAny(cx, cy, r, [&](std::size_t c) {
            f(c);
            return false;
        });
    }

    // Whether pred holds for a cell of that disc; stops at the first one.
    template <class F>
    bool discAny(double cx, double cy, double r, F pred) const
    {
        int j0 = std::max(0, static_cast<int>(std::floor((cy - r - m_y0) / m_h)));
        int j1 = std::min(m_ny - 1, static_cast<int>(std::ceil((cy + r - m_y0) / m_h)));
        for (int j = j0; j <= j1; ++j) {
            double dy = m_y0 + (j + 0.5) * m_h - cy;
            double w2 = r * r - dy * dy;
            if (w2 < 0)
                continue;
            double w = std::sqrt(w2);
            int i0 = std::max(0, static_cast<int>(std::ceil((cx - w - m_x0) / m_h - 0.5)));
            int i1 = std::min(m_nx - 1, static_cast<int>(std::floor((cx + w - m_x0) / m_h - 0.5)));
            for (int i = i0; i <= i1; ++i)
                if (pred(std::size_t(j) * m_nx + i))
                    return true;
        }
        return false;
    }

    std::size_t size() const { return std::size_t(m_nx) * m_ny; }
    double cell() const { return m_h; }

    // The cell holding (x, y), or -1 outside the raster.
    long cellAt(double x, double y) const
    {
        long i = floorToLong((x - m_x0) / m_h), j = floorToLong((y - m_y0) / m_h);
        if (i < 0 || j < 0 || i >= m_nx || j >= m_ny)
            return -1;
        return j * m_nx + i;
    }
    geom::PointNd<2> centre(std::size_t c) const
    {
        return geom::PointNd<2>(m_x0 + (double(c % m_nx) + 0.5) * m_h, m_y0 + (double(c / m_nx) + 0.5) * m_h);
    }

    // Centres of cells visited mostly in raster order, without a division
    // per cell: the row is followed, and found anew only on a jump back or
    // far ahead. The same values as centre().
    class RowCentres {
    public:
        explicit RowCentres(RasterGrid const& grid) : m_grid(grid) {}
        geom::PointNd<2> operator()(std::size_t c)
        {
            std::size_t const nx = static_cast<std::size_t>(m_grid.m_nx);
            if (c < m_rowStart || c >= m_rowStart + 8 * nx) {
                m_row = static_cast<std::uint32_t>(c) / static_cast<std::uint32_t>(nx);
                m_rowStart = m_row * nx;
            }
            while (c >= m_rowStart + nx) {
                ++m_row;
                m_rowStart += nx;
            }
            return geom::PointNd<2>(m_grid.m_x0 + (double(c - m_rowStart) + 0.5) * m_grid.m_h,
                                    m_grid.m_y0 + (double(m_row) + 0.5) * m_grid.m_h);
        }

    private:
        RasterGrid const& m_grid;
        std::size_t m_row = 0, m_rowStart = 0;
    };

private:
    double m_x0, m_y0, m_h;
    int m_nx, m_ny;
};


}  // namespace engine2d
