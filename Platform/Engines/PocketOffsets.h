// The offset passes of a root at a level: its rings cut from the innermost
// out, each leaf from an entry in uncut stock, passes that take the full
// tool width as slots in steps of the slot depth of cut, then the dead ends
// the smoothing rounded off as slots to their end and back.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketCuts.h"
#include "Platform/Engines/PocketEntries.h"
#include "Platform/Engines/PocketLinks.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/PocketRings.h"

#include <functional>
#include <map>
#include <vector>

namespace engine2d {
namespace pocket {

class OffsetPasses {
public:
    OffsetPasses(PocketParams const& p, IntScale const& scale, PocketRegion const& region, CentreArea& area,
                 OffsetRings const& rings, LevelCuts& cuts, ContourLinks& links, ContourEntries& entries,
                 std::function<void()> checkCancel);

    // Cuts the root's rings and its dead ends at z; zTop is the floor above.
    void cutRoot(int root, double z, double zTop);

    // Greedy nearest-first from the current position; ties keep list order.
    std::vector<int> orderedByDistance(std::vector<int> ids) const;

private:
    std::vector<P2> toReal(IPath const& path) const;

    double distanceTo(IPaths const& contours) const;

    std::size_t nearestVertex(std::vector<P2> const& pts) const;

    // Vertex about `ahead` farther along the contour than vertex i.
    static std::size_t vertexAhead(std::vector<P2> const& pts, std::size_t i, double ahead);

    void clearedByLoop(IPath const& contour);

    void cutSubtree(int id);

    // The dead ends the smoothing rounded off a root's area (tooth gaps,
    // channels the tool just fits), cut as slots to their end and back once
    // the root is cut at the level.
    void cutDeadEnds(int root);

    // Cuts every contour of a node at z, nearest first, linking between them.
    // Passes with fully engaged stretches are slots and, like them, taken in
    // steps of the slot depth of cut.
    // The contour of node nearest the tool among those left, taken off left.
    std::size_t takeNearest(RingNode const& node, std::vector<std::size_t>* left) const;
    void cutContours(RingNode const& node, double z, double zTop);

    void cutSlotContours(RingNode const& node, double z, double zTop);

    // A leaf is cut from an entry in uncut stock: its passes are slots, taken
    // in steps of the slot depth of cut.
    void cutLeaf(RingNode const& node);

    PocketParams const& m_p;
    IntScale m_scale;
    PocketRegion const& m_region;
    CentreArea& m_area;
    OffsetRings const& m_rings;
    LevelCuts& m_cuts;
    // The level's, from m_cuts.
    ToolMoves& m_out;
    ClearedArea& m_cleared;
    StockRaster& m_raster;
    ContourLinks& m_links;
    ContourEntries& m_entries;
    std::function<void()> m_checkCancel;
    double m_arcTol = 1, m_r = 0, m_s = 0;
    double m_z = 0, m_zTop = 0;
    std::map<int, std::vector<std::vector<P2>>> m_deadEndSlots;  // per root, the same at every level
};

}  // namespace pocket
}  // namespace engine2d
