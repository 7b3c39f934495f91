// The 2-axis pocket planner's insides, shared by its source files; not installed.
#pragma once

#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/Engine2dTypes.h"

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/EntryPlanner.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/LinkTurns.h"
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketMoves.h"
#include "Platform/Engines/PocketRaster.h"
#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/PocketRootPlans.h"
#include "Platform/Engines/PocketRings.h"
#include "Platform/Engines/RasterGrid.h"

#include "Common/Util/EventTags.h"
#include "Common/Util/MathConstants.h"
#include "Exchange/CustomRecordText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

struct Cancelled {};


// Levels from the top down to the bottom plus the stock to leave, in equal
// steps no larger than the depth of cut (0: one level).
inline std::vector<double> cuttingLevels(PocketParams const& p)
{
    std::vector<double> levels;
    double bottom = p.bottomZ + p.zStock;
    double depth = p.topZ - bottom;
    if (!(depth > 1e-9))
        return levels;
    int n = 1;
    if (p.depthOfCut > 0)
        n = std::max(1, boundedCount(depth / p.depthOfCut - 1e-9, kMaxLevels, "levels", "increase the Depth of Cut"));
    for (int i = 1; i <= n; ++i)
        levels.push_back(i == n ? bottom : p.topZ - depth * i / n);
    return levels;
}

class ContourParallelPlanner {
public:
    ContourParallelPlanner(PocketParams const& p, JobControl const& control, IntScale const& scale,
                           PocketRegion const& region);

    // kOk with moves (possibly none), or kToolTooLarge when the tool fits nowhere.
    int run(std::vector<double> const& levels, MoveList* moves);

    EntryPlanner const* entryPlanner() const { return m_entries.get(); }

private:
    std::unique_ptr<EntryPlanner> m_entries;

    void checkCancel();

    void buildCentreArea();

    std::vector<P2> toReal(IPath const& path) const;

    double distanceTo(IPaths const& contours) const;

    // Greedy nearest-first from the current position; ties keep list order.
    std::vector<int> orderedByDistance(std::vector<int> ids) const;

    std::size_t nearestVertex(std::vector<P2> const& pts) const;

    // ToolMoves::contourRamp, and what the tool swept is cleared.
    std::vector<P2> contourRamp(std::vector<P2> const& pts, double zFrom, double zTo);
    // Beyond this many laps a ramp round a contour gives way to a helix
    // where one fits.
    static constexpr double kMaxRampLaps = 4;

    bool canStayDown(P2 const& target, double zCut) const;

    // Brings the tool down at the start of `contour` (rotated to begin near
    // the current position) at height zCut; zTop is the floor above. Stays
    // down when the straight way lies in the centre area, else lifts and
    // plunges (in cleared stock) or ramps along the contour.
    void linkTo(std::vector<P2>& contour, double zCut, double zTop);

    // ---- Entries without helix or ramp, rounded links --------------------

    // Entries go straight down: at pre-drilled holes, or beside stock open
    // to the outside.
    bool straightEntries() const;

    // A straight cut from the current position to target at z; a slot where
    // it takes the full tool width.
    void cutAcross(P2 const& target, double z);

    // Straight down at p (in air, in a drilled hole or in cleared stock).
    void plungeAt(P2 const& p, double zAbove, double z);

    // Down at a straight entry and on to target at z.
    void enterAt(Entry const& e, P2 const& target, double zAbove, double z);

    // The next step down of the same entry: back along the cut in (cleared
    // at zAbove), down at the entry point, and in again.
    void reenter(Entry const& e, P2 const& target, double zAbove, double z);

    // A tool position near target whose disc lies in cleared stock and from
    // which a straight cut reaches target inside the centre area.
    bool clearedSpotNear(P2 const& target, P2* spot) const;

    // Gets the tool down to contour[0] at zCut without a ramp: into cleared
    // stock nearby and across, or at an entry of the planner (the contour
    // may be rotated). False when a ramp is left (or the target's disc is
    // already clear, so a plain plunge does).
    bool enterNear(std::vector<P2>& contour, double zCut, double zTop);

    // A stayed-down link from the current position to contour[0] that
    // turns out of the last cut and into the next one on arcs of the
    // repositioning radius (or half, or a quarter of it, where the cleared
    // area is too tight), else straight.
    void roundedLink(std::vector<P2> const& contour, double z);

    // The way stays in the centre area and the tool along it cuts nothing.
    bool linkWayClear(std::vector<P2> const& way) const;

    // Vertex about `ahead` farther along the contour than vertex i.
    static std::size_t vertexAhead(std::vector<P2> const& pts, std::size_t i, double ahead);

    void clearedByLoop(IPath const& contour);

    // The point deepest inside the node's area and its depth (real units),
    // found by insetting until nothing is left.
    bool deepestPoint(RingNode const& node, P2* centre, double* depth) const;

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


    // ---- Engagement-controlled clearing -------------------------------

    // Cuts the root's plan (see RootPlans) at the level; false when it has none.
    bool clearAdaptive(int rootId);

    // A pre-drilled hole for the piece of an engagement-controlled plan.
    bool holeFor(IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id);

    // Progress within the current unit of region and level, by the share
    // of its stock cut.
    void reportProgress(double fraction);

    void cutSection(AdaptiveSection const& s);

    // The plan's entry by ramp or helix (ToolMoves::rampEntry, helix); the
    // whole disc the plan counts on is cut.
    void cutRampEntry(P2 const& c, double rh, double zFrom, double zTo);
    void cutHelix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart = false);
    void clearedDisc(P2 const& c, double rh);

    PocketParams m_p;
    JobControl const& m_control;
    IntScale m_scale;
    PocketRegion const& m_region;
    CentreArea m_area;
    ToolMoves m_out{m_p};
    // The fit of the pass being written, when made ahead (see clearAdaptive).
    std::vector<MoveWriter::Piece> const* m_passFit = nullptr;

    double m_arcTol = 1, m_r = 0, m_s = 0;
    OffsetRings m_rings{1, 0, 1, 1, nullptr};
    std::vector<std::vector<int>> m_groupRoots;
    std::map<int, std::vector<std::vector<P2>>> m_deadEndSlots;  // per root, the same at every level

    double m_z = 0, m_zTop = 0;
    ClearedArea m_cleared{m_region.region};
    // Measures how much stock each pass takes, so that fully engaged
    // stretches are cut as slots.
    StockRaster m_raster;
    std::size_t m_units = 1, m_unitsDone = 0;
    RootPlans m_plans{m_p, m_scale, m_region, m_area, m_rings, m_raster, [this]() { checkCancel(); },
                      [this](double f) { reportProgress(f); },
                      [this](IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id) {
                          return holeFor(piece, deepest, depth, hole, clear, id);
                      }};
};

}  // namespace pocket
}  // namespace engine2d
