// What the tool took at the level being cut, on a raster over the pocket:
// which passes take the full tool width (slots), which cells plunges and
// links may rely on, and what stock the levels above left.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/RasterGrid.h"

#include <cstdint>
#include <vector>

namespace engine2d {
namespace pocket {

class StockRaster {
public:
    // Lays the raster over the region with the stock in it, fine enough
    // for the stepover (finer for the engagement-controlled paths, which
    // also keep what each level left).
    void build(IPaths const& region, IPaths const& stock, IntScale const& scale, double toolRadius,
               double toolDiameter, double stepover, bool engagementControlled);

    double cell() const { return m_cell; }

    // Before the first level: one record of what was left per region.
    void startGroups(std::size_t groups);
    // Before a region is cut at a level: all its stock is there.
    void startUnit(std::size_t group);
    // After: the stock this level left (slivers the clearing gave up)
    // stays in the way of plunges and links on the levels below.
    void keepLeft();

    // Cuts the tool disc along a polyline in `cells`; returns, per edge,
    // whether the stock taken per unit of travel (averaged over half the
    // tool radius) reaches a slot's.
    std::vector<char> stampPath(std::vector<P2> const& pts, bool closed, std::vector<std::uint8_t>* cells);
    // The same in the level's own cells.
    std::vector<char> stamp(std::vector<P2> const& pts, bool closed) { return stampPath(pts, closed, &m_cells); }
    void stampSegment(P2 const& a, P2 const& b, std::vector<std::uint8_t>* cells);
    // A cut of a-b would be a slot; nothing is cut.
    bool isSlotStep(P2 const& a, P2 const& b);

    // The level's cells, to stamp a pass into a copy of them first, and
    // to take that copy when the pass is cut.
    std::vector<std::uint8_t> const& cells() const { return m_cells; }
    void swapCells(std::vector<std::uint8_t>& cells) { m_cells.swap(cells); }

    void cutDisc(P2 const& c, double radius);
    // Every cell inside the area is cut.
    void cutArea(IPaths const& area);

    bool anyStockAboveInDisc(P2 const& c, double radius) const;
    // Whether the tool along a-b would pass under stock a level above left.
    bool stockAboveAlong(P2 const& a, P2 const& b) const;

private:
    // Cells wholly inside a cut disc: what plunges and links may rely on.
    void markSure(P2 const& c, double r);

    IntScale m_scale{1};
    double m_r = 0, m_diameter = 0;
    bool m_keepsLeft = false;
    RasterGrid m_grid{0, 0, 1, 0, 0};
    double m_cell = 1;
    std::vector<std::uint8_t> m_stockCells, m_cells, m_sure;
    std::vector<std::vector<std::uint8_t>> m_upperLeft;  // per region
    std::size_t m_group = 0;
};

}  // namespace pocket
}  // namespace engine2d
