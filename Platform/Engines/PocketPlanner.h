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
#include "Platform/Engines/PocketRegion.h"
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

// One connected piece of an offset ring: its outer contour and its holes.
struct RingNode {
    IPaths contours;
    int depth = 0;
    std::vector<int> children;
};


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
    std::vector<IPaths> m_centrePieces;  // components of the centre area, when asked for

    void checkCancel();

    // Rest machining: the stock is the region less what the previous tool
    // swept: its centre area (rounded by its smoothing radius) grown by
    // its radius.
    void buildStock();

    void buildCentreArea();

    static int const kMaxRings = 100000;

    // The offset rings from the next depth not made yet up to (not
    // including) depth `upTo`, or until none is left.
    void buildRings(int upTo);

    // The raster that measures how much stock each pass takes, so that
    // fully engaged stretches are cut as slots.
    void buildRaster();

    // Cuts the tool disc along a polyline in `cells`; returns, per edge,
    // whether the stock taken per unit of travel (averaged over half the
    // tool radius) reaches a slot's.
    std::vector<char> stampPath(std::vector<P2> const& pts, bool closed, std::vector<std::uint8_t>* cells);

    bool isSlotStep(P2 const& a, P2 const& b);

    // Cells wholly inside a cut disc: what plunges and links may rely on.
    void markSure(P2 const& c, double r);

    void stampSegment(P2 const& a, P2 const& b, std::vector<std::uint8_t>* cells);

    std::vector<P2> toReal(IPath const& path) const;

    P2 currentXY() const { return P2(m_out.position()[0], m_out.position()[1]); }

    double distanceTo(IPaths const& contours) const;

    // Greedy nearest-first from the current position; ties keep list order.
    std::vector<int> orderedByDistance(std::vector<int> ids) const;

    static std::vector<P2> rotateTo(std::vector<P2> const& pts, std::size_t start);

    std::size_t nearestVertex(std::vector<P2> const& pts) const;

    void addCleared(IPaths const& swept);

    // Area (integer units) of stock at this level that a disc sweep would cut.
    double uncutArea(IPaths const& swept) const;

    bool segmentInCentreArea(P2 const& a, P2 const& b) const;

    // Up to a safe height (the rapid plane between regions), across, and
    // down to zDown at p.
    void reposition(P2 const& p, double zDown);

    // Descends along the closed contour (starting at pts[0]) from zFrom to
    // zTo at the ramp angle, wrapping as often as needed; returns the
    // contour rotated to start where the ramp ends.
    std::vector<P2> contourRamp(std::vector<P2> const& pts, double zFrom, double zTo);
    // How many times a ramp from zFrom to zTo goes round the closed contour.
    double rampLaps(std::vector<P2> const& pts, double zFrom, double zTo) const;
    // Beyond this many laps a ramp round a contour gives way to a helix
    // where one fits.
    static constexpr double kMaxRampLaps = 4;

    bool canStayDown(P2 const& target, double zCut) const;

    // Whether the tool along a-b would pass under stock a level above left.
    bool segmentUnderStockAbove(P2 const& a, P2 const& b) const;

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

    IPaths const& centrePieceAt(P2 const& p);

    // A tool position near target whose disc lies in cleared stock and from
    // which a straight cut reaches target inside the centre area.
    bool clearedSpotNear(P2 const& target, P2* spot) const;

    // Gets the tool down to contour[0] at zCut without a ramp: into cleared
    // stock nearby and across, or at an entry of the planner (the contour
    // may be rotated). False when a ramp is left (or the target's disc is
    // already clear, so a plain plunge does).
    bool enterNear(std::vector<P2>& contour, double zCut, double zTop);

    static bool unitVec(double x, double y, P2* d);

    // The heading at the end of the last move when it cut at constant height.
    bool lastHeading(P2* d) const;

    // The heading at the start of a closed pass: the tangent of the circle
    // through its first three points (as the arcs fitted to it start), or
    // its first edge where they lie on a line.
    static bool startHeading(std::vector<P2> const& pts, P2* d);

    // A stayed-down link from the current position to contour[0] that
    // turns out of the last cut and into the next one on arcs of the
    // repositioning radius (or half, or a quarter of it, where the cleared
    // area is too tight), else straight.
    void roundedLink(std::vector<P2> const& contour, double z);

    // The way stays in the centre area and the tool along it cuts nothing.
    bool linkWayClear(std::vector<P2> const& way) const;

    void cutLoop(std::vector<P2> const& contour, double z, std::string const& open, std::string const& close,
                 double feed);

    // A closed pass whose fully engaged stretches (per edge) are slots.
    void cutLoopRuns(std::vector<P2> const& contour, double z, std::vector<char> const& slot);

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
    // Each root is planned once (AdaptiveClearing) and the plan is cut at
    // every level: a level is cleared completely before the next, so the
    // same plan fits them all.

    void fillMask(IPaths const& paths, std::vector<std::uint8_t>* mask) const;

    bool anyStockAboveInDisc(P2 const& c, double radius) const;

    void cutDisc(P2 const& c, double radius);

    // With open stock the tool may start beside the stock: the centre area
    // then reaches a tool radius (and a little) beyond it. Pieces of that
    // wider area are shared by roots; the first root of a piece plans it.
    int openPieceOf(RingNode const& root);

    // The plan of one root: the engagement-controlled paths over the stock,
    // then more of them, started beside it, for what those left. Not ok
    // when stock remains even so: the offset passes then cut the root.
    // report: progress from this thread (the job's).
    AdaptivePlan planRoot(IPaths const& centre, bool report = true);
    // plan followed by the plans of the stock it leaves (at most two), or
    // failed when more than tiny is left even so.
    AdaptivePlan withRest(AdaptiveJob const& job, AdaptivePlan plan, double tiny);

    // The plan a root is cut by: its key in m_plans and the area it covers;
    // false when the root has none.
    bool planKey(int rootId, int* key, IPaths* centre);

    // The plans of the roots are independent: with more than one thread
    // they are made side by side before the first level. Holes for
    // pre-drilled entries are handed out in the order of the cut, so those
    // plans are made as the cut reaches them.
    void planRootsAhead();

    bool clearAdaptive(int rootId);

    // A pre-drilled hole for the piece of an engagement-controlled plan.
    bool holeFor(IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id);

    // Progress within the current unit of region and level, by the share
    // of its stock cut.
    void reportProgress(double fraction);

    // Entries into stock turn at the ramp spindle speed.
    void entrySpindle(bool entering);

    // An entry reached its depth: the dwell the post turns into a pause.
    void entryAtDepth();

    // The feed of the tool centre on an entry arc of radius rh: with the
    // adjustment, the tool's outer edge moves at the ramp feed.
    double entryArcFeed(double rh, bool adjust) const;

    // Straight down at a hole from above the level, at the ramp feed.
    void plungeInHole(P2 const& p, double zAbove, double z);

    // From above down to p at z, where the tool disc holds no stock: the
    // levels above are cleared and this one is there, so the tool comes
    // down at rapid to the plunge clearance above the level.
    void dropTo(P2 const& p, double z);

    void cutSection(AdaptiveSection const& s);

    // A planned path whose first and last edges are lines: the links
    // before and after it turn into and out of those exact headings.
    // fit: the polyline's inner points' fit, made already.
    void edgedPolyline(std::vector<P2> const& pts, double z, std::vector<MoveWriter::Piece> const* fit = nullptr);
    // The points between its first and last edges, fitted as a polyline;
    // none when it has fewer than four.
    static std::vector<P2> edgedMiddle(std::vector<P2> const& pts);

    // A full-width cut, in steps of the slot depth of cut. The slot starts
    // where the tool stands at the level's depth and its ends coincide:
    // each step goes down in the tool's own hole there, so no step ramps
    // or plunges into stock (with open stock nothing may).
    void cutSlot(std::vector<P2> const& pts, bool lines = false);

    // The ramp form of the plan's entry: a straight ramp back and forth
    // across the entry circle from its start (c + (rh, 0)), then the circle
    // once at depth, so that the whole disc the plan counts on is cut. Ends
    // where it started.
    void cutRampEntry(P2 const& c, double rh, double zFrom, double zTo);

    // Helix of radius rh about c from zFrom to zTo, in half turns at most
    // the ramp angle steep, then one full turn at zTo to clear the floor.
    void cutHelix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart = false);

    PocketParams m_p;
    JobControl const& m_control;
    IntScale m_scale;
    PocketRegion const& m_region;
    MoveWriter m_out;
    // The fit of the pass being written, when made ahead (see clearAdaptive).
    std::vector<MoveWriter::Piece> const* m_passFit = nullptr;

    double m_arcTol = 1, m_r = 0, m_s = 0;
    double m_rampSlope = 0.05;
    double m_safeZ = 0, m_rapidZ = 0;
    IPaths m_centre;
    std::vector<RingNode> m_nodes;
    IPaths m_smooth;                          // the centre area the rings are offset from
    std::vector<std::vector<int>> m_byDepth;  // the rings' nodes by depth
    int m_ringsNext = 0;                      // the depth of the next ring to make
    bool m_ringsDone = false;                 // no ring is left to make
    std::vector<std::vector<int>> m_groupRoots;
    std::vector<char> m_gaveUp;  // per node: engagement-controlled clearing failed there
    std::map<int, std::vector<std::vector<P2>>> m_deadEndSlots;  // per root, the same at every level

    double m_z = 0, m_zTop = 0;
    bool m_newRegion = true;
    IPaths m_cleared;
    RasterGrid m_grid{0, 0, 1, 0, 0};
    std::vector<std::vector<std::uint8_t>> m_upperLeft;  // per region
    std::size_t m_group = 0;
    std::map<int, AdaptivePlan> m_plans;   // per root (or open piece)
    std::vector<IPaths> m_openPieces;
    std::map<int, double> m_openPieceLevel;  // open piece: the level it was last cut at
    double m_cell = 1;
    std::vector<std::uint8_t> m_stockCells, m_cells, m_sure;
    IPaths m_stock;         // the stock at every level: the region, or what a previous tool left
    bool m_rest = false;    // rest machining
    IPaths m_prevCleared;   // what the previous tool cut (rest machining)
    std::size_t m_units = 1, m_unitsDone = 0;
};

}  // namespace pocket
}  // namespace engine2d
