/*
 * Simulates on a raster what the tool removes at one level, to tell full-width cuts from lighter
 * ones and to remember stock left higher up. build lays the grid, startGroups clears the records
 * per region, and startUnit refills the level's cells before anything is cut. Stamps, discs and
 * areas then turn stock cells to cut, and keepLeft adds what remains to the region's record, which
 * the stock-above queries read on later levels.
 */
#include "Platform/Engines/PocketRaster.h"

#include "Platform/Engines/JobParamChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

void StockRaster::build(IPaths const& region, IPaths const& stock, IntScale const& scale, double toolRadius,
                        double toolDiameter, double stepover, bool engagementControlled)
{
    m_scale = scale;
    m_r = toolRadius;
    m_diameter = toolDiameter;
    m_keepsLeft = engagementControlled;
    cInt minX = std::numeric_limits<cInt>::max(), minY = minX, maxX = std::numeric_limits<cInt>::min(), maxY = maxX;
    for (IPath const& path : region)
        for (IntPoint const& ip : path) {
            minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
            minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
        }
    double r = toolRadius;
    // A stepover of 2 and a radius of 5 give 0.5 here, and about 0.33 with engagement control.
    double h = std::min(stepover / 4, r / 10);
    if (engagementControlled)
        h = std::min(stepover / 6, r / 10);
    // Keep the raster to a few million cells on very large jobs.
    double w = m_scale.toReal(maxX - minX) + 2 * r, hgt = m_scale.toReal(maxY - minY) + 2 * r;
    // A box of 4000 by 4000, margins included, gets cells of at least 2, however small the
    // stepover.
    h = std::max(h, std::sqrt(w * hgt / 4e6));
    m_cell = h;
    m_grid = RasterGrid(m_scale.toReal(minX) - r, m_scale.toReal(minY) - r, h,
                        boundedCount(w / h, kMaxRasterCells, "raster columns", "the geometry is too large for the tool or the tolerance") + 1,
                        boundedCount(hgt / h, kMaxRasterCells, "raster rows", "the geometry is too large for the tool or the tolerance") + 1);
    std::vector<std::vector<P2>> stockRings;
    for (IPath const& path : stock) {
        stockRings.emplace_back();
        for (IntPoint const& ip : path)
            stockRings.back().push_back(m_scale.toReal(ip));
    }
    m_grid.fill(stockRings, &m_stockCells, kStock);
}

void StockRaster::startGroups(std::size_t groups)
{
    // A record stays empty until keepLeft sizes it, so empty means nothing has been kept for that
    // region yet.
    m_upperLeft.assign(groups, std::vector<std::uint8_t>());
    m_group = 0;
}

void StockRaster::startUnit(std::size_t group)
{
    m_cells = m_stockCells;
    m_sure = m_stockCells;
    m_group = group;
}

void StockRaster::keepLeft()
{
    std::vector<std::uint8_t>& left = m_upperLeft[m_group];
    if (left.empty())
        left.assign(m_cells.size(), 0);
    // A cell once left stays marked even if a lower level cuts it, since the stock above is still
    // there.
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        left[i] = left[i] || m_cells[i] == kStock;
}

// Moves the disc along in steps of about a cell and counts the stock each step newly takes. Newly
// cut area over distance travelled is the width of cut, averaged over a sliding window. m_sure is
// marked whichever cells are passed in.
std::vector<char> StockRaster::stampPath(std::vector<P2> const& pts, bool closed, std::vector<std::uint8_t>* cells)
{
    double r = m_r;
    auto stamp = [&](P2 const& c) {
        std::size_t n = 0;
        m_grid.disc(c[0], c[1], r, [&](std::size_t i) {
            // Only stock cells change, so overlapping discs count a cell once and cells outside
            // the stock never count.
            if ((*cells)[i] == kStock) {
                (*cells)[i] = kCut;
                ++n;
            }
        });
        markSure(c, r);
        return n;
    };
    std::size_t edges = closed ? pts.size() : pts.size() - 1;
    std::vector<char> slot(edges, 0);
    if (pts.empty())
        return slot;
    // The first disc's stock is cut but not counted: it belongs to no travel and would make the
    // start look like a slot.
    stamp(pts[0]);
    struct S { double len, area; std::size_t edge; };
    std::vector<S> samples;
    for (std::size_t e = 0; e < edges; ++e) {
        P2 const& a = pts[e];
        P2 const& b = pts[(e + 1) % pts.size()];
        double len = dist(a, b);
        int n = std::max(1, boundedCount(len / m_cell, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n;
            std::size_t got = stamp(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])));
            samples.push_back(S{len / n, got * m_cell * m_cell, e});
        }
    }
    // For a radius of 5 and a diameter of 10 the window is 2.5 long and a slot begins at a width
    // of 8.5.
    double window = 0.5 * r, threshold = 0.85 * m_diameter;
    double len = 0, area = 0;
    std::size_t lo = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        len += samples[k].len;
        area += samples[k].area;
        // Old samples go only while the rest still spans the window, so a path shorter than the
        // window reports no slot.
        while (lo < k && len - samples[lo].len >= window) {
            len -= samples[lo].len;
            area -= samples[lo].area;
            ++lo;
        }
        if (len >= window && area / len >= threshold)
            for (std::size_t j = lo; j <= k; ++j)
                slot[samples[j].edge] = 1;
    }
    return slot;
}

bool StockRaster::isSlotStep(P2 const& a, P2 const& b)
{
    // stampPath marks m_sure even when given a copy of the cells, so m_sure is saved here and
    // swapped back after the trial.
    std::vector<std::uint8_t> cells = m_cells, sure = m_sure;
    bool slot = stampPath(std::vector<P2>{a, b}, false, &cells)[0] != 0;
    m_sure.swap(sure);
    return slot;
}

void StockRaster::markSure(P2 const& c, double r)
{
    // Half a cell's diagonal is about 0.71 of its side, so taking 0.75 cells off the radius leaves
    // out cells the disc's edge only partly covers.
    m_grid.disc(c[0], c[1], r - 0.75 * m_cell, [&](std::size_t i) {
        if (m_sure[i] == kStock)
            m_sure[i] = kCut;
    });
}

void StockRaster::stampSegment(P2 const& a, P2 const& b, std::vector<std::uint8_t>* cells)
{
    stampPath(std::vector<P2>{a, b}, false, cells);
}

void StockRaster::cutDisc(P2 const& c, double radius)
{
    m_grid.disc(c[0], c[1], radius, [&](std::size_t i) {
        if (m_cells[i] == kStock)
            m_cells[i] = kCut;
    });
    markSure(c, radius);
}

void StockRaster::cutArea(IPaths const& area)
{
    std::vector<std::vector<P2>> rings;
    for (IPath const& path : area) {
        rings.emplace_back();
        for (IntPoint const& ip : path)
            rings.back().push_back(m_scale.toReal(ip));
    }
    // Filled into a mask first, because filling the level's cells directly would also mark cells
    // that never held stock.
    std::vector<std::uint8_t> mask;
    m_grid.fill(rings, &mask, 1);
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
            if (m_cells[i] == kStock)
                m_cells[i] = kCut;
            if (m_sure[i] == kStock)
                m_sure[i] = kCut;
        }
}

bool StockRaster::anyStockAboveInDisc(P2 const& c, double radius) const
{
    // Needs startGroups first, and looks only at the region last given to startUnit.
    std::vector<std::uint8_t> const& above = m_upperLeft[m_group];
    if (above.empty())
        return false;
    bool any = false;
    m_grid.disc(c[0], c[1], radius, [&](std::size_t i) { any = any || above[i]; });
    return any;
}

bool StockRaster::stockAboveAlong(P2 const& a, P2 const& b) const
{
    // Offset passes take all they reach at every level; only the
    // engagement-controlled paths give slivers up.
    if (!m_keepsLeft || m_upperLeft.empty() || m_upperLeft[m_group].empty())
        return false;
    // Both ends are tested as well as the steps between, so equal points still get a test.
    int n = std::max(1, boundedCount(dist(a, b) / m_cell, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
    for (int k = 0; k <= n; ++k) {
        double t = double(k) / n;
        if (anyStockAboveInDisc(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])), m_r))
            return true;
    }
    return false;
}

}  // namespace pocket
}  // namespace engine2d
