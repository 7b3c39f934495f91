// The engagement-controlled planner's insides, shared by its source files; not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveNarrowPassages.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveRouteSearch.h"
#include "Platform/Engines/AdaptiveStepSearch.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/JobParamChecks.h"

#include "Platform/Engines/LinkTurns.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/RasterGrid.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <tuple>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

// The planner's raster cell for a centre area of w by hgt.
inline double rasterCell(double r, double s, double w, double hgt)
{
    double h = std::min(r / 16, s / 3);
    // Keep the raster to a few million cells on very large jobs.
    return std::max(h, std::sqrt((w + 2 * r) * (hgt + 2 * r) / 4e6));
}

inline std::vector<std::vector<P2>> toRings(IPaths const& paths, IntScale const& scale)
{
    std::vector<std::vector<P2>> rings;
    for (IPath const& path : paths) {
        rings.emplace_back();
        for (IntPoint const& ip : path)
            rings.back().push_back(scale.toReal(ip));
    }
    return rings;
}

inline std::vector<P2> toReal(IPath const& path, IntScale const& scale)
{
    std::vector<P2> pts;
    for (IntPoint const& ip : path)
        pts.push_back(scale.toReal(ip));
    return pts;
}

// The planner composes its parts: the removal state (RemovalState) that
// every check reads and every cut writes, the sections and links
// (LinkPlanner), the route and step searches (RouteSearch, StepSearch) and
// the narrow passages (NarrowPassages); what is left here is the order of
// the work: pieces, entries, start searches, channels, bands and laps, the
// wall pass.
class Planner {
public:
    Planner(AdaptiveJob const& job, IntScale const& scale);
    // Its parts hold each other by address.
    Planner(Planner const&) = delete;
    Planner& operator=(Planner const&) = delete;

    AdaptivePlan run();

private:
    using StockField = RemovalState::StockField;

    double distanceTo(IPaths const& paths) const;

    // ---- one piece of the area the paths may use ------------------------------

    // entered: the tool is down in the piece already (the entry made).
    bool clearPiece(IPaths const& piece, bool entered = false);

    // A closed pocket's piece whose centre line is straight and at least
    // as long as the piece is wide: the paths cross it in fans, each
    // linked back across its width.
    bool straightChannel(IPaths const& piece) const;

    // ---- channels -------------------------------------------------------------

    // The centre line of a piece of the area, between its two places
    // farthest apart along it, inside the piece; halfWidth: the centre
    // area's typical half width about it. Empty when there is none.
    std::vector<P2> channelLine(IPaths const& piece, double* halfWidth) const;

    // A piece narrower than a tool diameter cut as a slot along its centre
    // line (with its end faces and the narrow passages beside it), then
    // laps. 0: not such a piece (nothing added); 1: slotted, the wall pass
    // takes the rest; 2: entered, the paths take the rest (no straight way
    // from the entry to the line); -1: no entry.
    int slotChannel(IPaths const& piece);

    // A closed pocket's piece that is a channel up to about two and a half
    // tool diameters wide, about as wide all along: cut as one row of
    // loops along its centre line (loopRow), the paths taking what they
    // leave. Whether that beats the paths alone shows only in the whole
    // plan (what the paths leave goes to the wall pass and the rest plans):
    // the caller plans both (AdaptivePlan::loopedChannels). 0: no such
    // piece (nothing added); 1: cleared; -1: no entry.
    int loopChannel(IPaths const& piece);
    // Entered, then the loops from the entry to either end, each loop's
    // advance held so that its front takes no more than the paths' load.
    // False: no entry.
    bool loopRow(IPaths const& piece, std::vector<P2> const& line, double length);
    // The loops along line from arc length t0 toward t1 (either way).
    void loopAlong(std::vector<P2> const& line, double t0, double t1);
    // The largest rim angle in stock at a point along a loop, against the
    // cuts made so far and the loop's own; once past limit, the first
    // angle found beyond it.
    double loopLoad(std::vector<P2> const& loop, double limit = 1e9) const;

    // The stretches of the centre area narrower than a tool diameter
    // (channels between islands and walls), as their centre lines.
    std::vector<std::vector<P2>> narrowStretches() const;
    // Those stretches slotted along their centre lines from a clear place
    // at an end, before the laps: the laps then take their sides at their
    // own pitch. The ones with no clear place yet are left in *stretches.
    void slotNarrowStretches(std::vector<std::vector<P2>>* stretches);

    // The stretch of the polyline between the first points from either
    // end that lie at least depth inside the centre area; empty if none.
    std::vector<P2> onRidge(std::vector<P2> const& line, double depth) const;
    // A slot section of straight lines (no arcs fitted: a slot's ends
    // touch the walls, where a fitted arc would stray toward them).
    void addLineSlot(std::vector<P2> pts);

    // The nearest stock often lies at the downstream end of a band the
    // paths can only take in their cutting direction: started there, each
    // path takes a sliver. Backing up along the band's edge while the
    // places stay clear and beside stock lets one path take the band.
    void upstream(std::vector<std::uint8_t> const& mine, P2* start, double* heading);

    // The nearest stock the piece still has to take within reach of q
    // (its cell, or -1).
    long nearestTargetWithin(P2 const& q, double reach) const;

    // Heading from q along stock at u, with the stock on the cutting side.
    double headingAlong(P2 const& q, P2 const& u) const;

    // The nearest place to the tool (in a window growing about it) whose
    // tool disc is clear and that has stock of the piece within a step:
    // where the next path begins, heading along that stock.
    bool nextStart(std::vector<std::uint8_t> const& mine, P2* start, double* heading);

    double startReach() const { return m_r + m_s + 2 * m_h; }

    // The first cut of a piece: outside the stock when some place of the
    // piece holds none, else a helix at its deepest point.
    bool enter(IPaths const& piece, std::vector<std::uint8_t> const& mine, P2* start, double* heading);

    // The point deepest inside the polygons and its depth, by insetting.
    double deepestPoint(IPaths const& polys, P2* centre) const;

    // ---- restarts and links ---------------------------------------------------

    long nearestStock(P2* u) { return nearestStockTo(m_links.pos(), u); }

    // The nearest stock the current piece still has to take (its cell, or -1).
    // Ties go to the lowest cell.
    long nearestStockTo(P2 const& from, P2* u);

    // The stock cells to take, by tile, for the search above.
    void indexTodo();

    void giveUp(P2 const& u, double radius);
    // Gives up, within radius of u, only the stock in strips thinner than
    // 2 * half (what a disc of radius half fits in none of).
    void giveUpThin(P2 const& u, double radius, double half);

    // A start beside stock u: the nearest place of the piece whose tool
    // disc holds no stock, heading along the stock with it on the cutting
    // side. strict: no stock at all (a drop from above).
    bool startNear(P2 const& u, std::vector<std::uint8_t> const& mine, P2* start, double* heading,
                   double range = -1, bool strict = false);

    // To q at the cutting level: straight or along a route through cut
    // area; else from above when q's tool disc holds no uncut stock.
    // False (nothing added) when neither is possible.
    bool goTo(P2 const& q);

    // To q through cut area only; false (and nothing added) without a way.
    // local: routes are searched only about the two ends. straightCut:
    // where every way cuts, the straight one is tried first as a light cut.
    bool linkTo(P2 const& q, bool local = false, bool straightCut = false);

    // A route of free cells (tool disc without stock, centre inside the
    // area) from a to b, shortened to straight links (m_routes, with the
    // slack and the checks the links take now).
    bool findRoute(P2 const& a, P2 const& b, std::vector<P2>* route, bool local = false);

    // ---- narrow passages and walls -------------------------------------------

    // Parts of the centre area narrower than a stepover: the tool can only
    // enter them full width. Each is cut along its outline as a slot, from
    // the nearest place of the cleared area.
    // deadEndsLeft: the slots of the dead ends no clear place gave an
    // entry to.
    void cutNarrowPassages(IPaths const& allowed, std::vector<std::vector<P2>>* deadEndsLeft = nullptr);

    // m_narrow found.
    void findNarrowPassages(IPaths const& allowed);

    // The dead ends whose mouths the paths have just opened, cut as slots
    // from there.
    void slotPassedEnds();

    // A dead end's slot (slotRound) from its mouth; false (and nothing
    // added) when it is empty or no clear place beside the mouth serves.
    bool slotDeadEnd(std::vector<P2> slot);

    // Whether the tool anywhere in the area reaches stock not yet cut.
    bool stockInReach(IPaths const& area) const;
    // The stock the tool reaches from the area, and whether any of it is
    // left: stockInReach in two parts.
    IPaths stockReach(IPaths const& area) const;
    bool stockLeftIn(IPaths const& reach) const;

    // The place nearest to p (within reach of it) where the tool disc holds
    // no stock and the centre is in the area.
    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool segmentInCentre(P2 const& a, P2 const& b) const;

    // inLine: a straight cut from there to p stays in the area (or in `area`).
    bool clearBeside(P2 const& p, P2* q, bool inLine = false, IPaths const* area = nullptr) const;

    // The pass along the walls: the outline of the centre area (with open
    // stock only where it follows a part wall), entered on a slant from
    // the nearest clear place. inset > 0: a lap that far from the walls
    // (lap: its awayFromWalls, when made already).
    void finishWalls(double inset = 0, IPaths const* lap = nullptr);
    double tripLength(P2 const& a, P2 const& b);
    // A closed ring whose start the tool cannot reach turned to start at
    // its nearest point that lies clear, the tool gone there (from above
    // where the way round is long); false (and nothing added) when none
    // does.
    bool startClear(std::vector<P2>* ring);
    // goTo, but from above rather than by a route far longer than the way.
    bool goToOrDrop(P2 const& q);
    void orderOpenWalls(IPaths const& area, std::vector<std::vector<P2>>* pieces, std::vector<char>* closed) const;
    // The piece not done yet whose start lies nearest by `away` (a closed
    // ring may start at any vertex, an open stretch only at its first):
    // the piece, and the vertex to start at.
    std::pair<std::size_t, std::size_t> nearestStart(std::vector<std::vector<P2>> const& pieces,
                                                     std::vector<char> const& closed, std::vector<char> const& done,
                                                     std::function<double(P2 const&)> const& away) const;

    // The dead ends cut as slots already: the slot went round their walls,
    // so the wall pass crosses their mouths instead of walking them again.
    void acrossSlottedEnds(std::vector<P2>* ring) const;

    // ---- laps along the walls ---------------------------------------------------

    // The pieces the paths clear: the allowed area less a band along the
    // part walls (m_band, 0 when there is none) that the laps take.
    IPaths bandedPieces(IPaths const& allowed);

    // Whether deepestPoint would find the centre area deeper than depth,
    // told by one inset where it is well deeper.
    bool deepEnough(double depth) const;

    // The centre area farther than `band` from the part walls.
    IPaths awayFromWalls(double band) const;
    // Its parts that meet piece: a lap about that piece only.
    IPaths awayFromWallsAbout(IPaths const& piece, double band) const;
    // A closed pocket, cut whole: laps and slots of their own. Over open
    // stock the paths start outside it; rest plans take only leftovers.
    bool closedPocket() const;
    // A piece narrower than a tool diameter all along: paths held to it
    // only nibble about their entry.
    bool narrowerThanTool(IPaths const& piece) const;

    double lapPitch() const;

    // The laps of the band, from the inside out, up to the wall pass.
    void cutBands();
    // The ring the ring band leaves the paths, narrower than the tool:
    // entered and slotted round along its innermost lap; or a groove too
    // narrow for any band, slotted round its middle and lapped out to its
    // walls. 0: not such a ring, nothing cut; 1: slotted; 2: entered, the
    // paths to clear it.
    int slotRing(IPaths const& piece);

    // Open stock taken in laps from its edges inward, a pitch apart, each
    // round what is left (and the walls inside it): no pass comes back
    // over its own cut. What they leave goes to the paths.
    void cutOpenLaps();

    // One lap's stretches: rings round the stock k pitches in from the air
    // (and the walls it meets), cut where they leave the centre area.
    // last: there is no such lap.
    struct Lap {
        bool last = true;
        std::vector<std::vector<P2>> pieces;
        std::vector<char> closed;
    };
    Lap lapStretches(IPaths const& solid, IPaths const& holes, int k) const;

    // The laps' stretches in turn, nearest first; closed ones entered on
    // a slant, open ones (that start at a wall) head on.
    void walkLaps(std::vector<std::vector<P2>> const& pieces, std::vector<char> const& closed);

    // Whether the tool anywhere along the polyline may reach stock left
    // (false: surely none).
    bool stockAlong(std::vector<P2> const& pts, bool closed) const;

    // Engagement-controlled paths for the stock about q, started beside it
    // in the centre area; what they cannot take is left to the caller.
    // enough: after a path that took stock, whether the rest may be left
    // (the caller's own pass takes it).
    bool clearNear(P2 const& q, double radius, std::function<bool()> const& enough = nullptr);

    // The wall pass from the current position, checked in short steps:
    // where a step would load the tool beyond a straight cut at the
    // stepover (a corner, stock the paths gave up), the excess is first
    // taken by an engagement-controlled path from there, and the pass goes
    // on from where it stopped. Where the load stays too high even so (the
    // tip of a passage narrowing to less than the tool, whose stock is only
    // reached head-on), that stretch is cut as a slot.
    // skipAir (the laps): long stretches that meet no stock are linked
    // over, and the heavy steps are the lap's own (AdaptiveJob::lapPaths).
    // step:
    // the length of the steps checked (0: half the paths' shortest).
    void walkWall(std::vector<P2> const& pts, bool skipAir = false, double step = 0);

    AdaptiveJob const& m_job;
    IntScale m_scale;
    std::unique_ptr<tbb::task_arena> m_arena;  // the job's threads, when more than one
    double m_pathAim = 0;  // the load the paths hold (m_aim but in straight channels)
    double m_r = 0, m_s = 0, m_goal = 0, m_aim = 0, m_skip = 0, m_arcTol = 1;
    // The raster's geometry, fixed for the job.
    double m_h = 1, m_x0 = 0, m_y0 = 0;
    int m_nx = 0, m_ny = 0;
    RasterGrid m_grid{0, 0, 1, 0, 0};
    std::size_t index(int i, int j) const { return std::size_t(j) * m_nx + i; }
    RemovalState m_removal;
    std::vector<std::uint8_t> m_target, m_reach;
    std::vector<std::uint32_t> m_todo;
    bool m_targetSparse = false;  // m_target is set at m_todo's cells only
    std::vector<std::vector<std::uint32_t>> m_todoBlocks;
    std::size_t m_todoLeft = 0;
    std::size_t m_stockCells = 0, m_cellsDone = 0;  // for the progress
    std::vector<std::uint8_t> m_dead;  // starts that took nothing
    // The last search for a start found none anywhere, and no stock has
    // been cut since (m_removal.linkFieldCuts() still m_noStartAt).
    bool m_noStart = false;
    std::uint64_t m_noStartAt = 0;
    double m_band = 0;
    bool m_looped = false;  // a channel cut in loops
    bool m_lapTook = false;  // a lap took heavy stock itself (no paths sent)
    bool m_tightTurns = false;  // paths may turn tighter than m_minRadius before they bite
    bool m_ringBand = false;  // the band leaves the paths a ring about an island
    int m_ringLap = 0;  // the innermost lap when a ring was slotted, else 0
    double m_delta = 0, m_stepMax = 0, m_stepMin = 0, m_minRadius = 0, m_linkSlack = 0, m_fineSlack = 0;
    bool m_strict = false;  // routes cut nothing
    IPaths m_slottedEnds;  // dead ends cut as slots so far
    NarrowPassages m_narrow;
    // Stretches of the wall pass left to the caller (no way to them).
    std::vector<std::vector<P2>> m_wallsLeft;
    LinkPlanner m_links;
    RouteSearch m_routes;
    StepSearch m_steps;
};

}  // namespace adaptive
}  // namespace engine2d
