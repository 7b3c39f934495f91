// The engagement-controlled planner's insides, shared by its source files; not installed.
#pragma once

#include "Platform/Engines/AdaptiveBands.h"
#include "Platform/Engines/AdaptiveChannels.h"
#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveNarrowPassages.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveRings.h"
#include "Platform/Engines/AdaptiveRouteSearch.h"
#include "Platform/Engines/AdaptiveStepSearch.h"
#include "Platform/Engines/AdaptiveWalls.h"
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

// The planner composes its parts: the removal state (RemovalState) that
// every check reads and every cut writes, the sections and links
// (LinkPlanner), the route and step searches (RouteSearch, StepSearch) and
// the narrow passages (NarrowPassages), the channels and slots
// (ChannelCuts), the bands along the walls (WallBands) and the wall pass
// (WallPass); those last three ask the planner for what they need through
// their Moves. What is left here is the order of the work: pieces,
// entries, start searches.
class Planner : private WallPass::Moves, private ChannelCuts::Moves, private WallBands::Moves {
public:
    Planner(AdaptiveJob const& job, IntScale const& scale);
    // Its parts hold each other by address.
    Planner(Planner const&) = delete;
    Planner& operator=(Planner const&) = delete;

    AdaptivePlan run();
    // The sections planned so far, for the job's watch.
    std::vector<AdaptiveSection> const& sectionsSoFar() const { return m_links.sections(); }

private:
    using StockField = RemovalState::StockField;

    double distanceTo(IPaths const& paths) const;

    // ---- one piece of the area the paths may use ------------------------------

    // entered: the tool is down in the piece already (the entry made).
    bool clearPiece(IPaths const& piece, bool entered = false);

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
    bool enter(IPaths const& piece, std::vector<std::uint8_t> const& mine, P2* start, double* heading) override;

    // The point deepest inside the polygons and its depth, by insetting.
    double deepestPoint(IPaths const& polys, P2* centre) const override;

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
    // Gives up, within radius of u, only the stock between the cut and
    // the wall where the two lie less than thick apart.
    void giveUpCrescent(P2 const& u, double radius, double thick);

    // A start beside stock u: the nearest place of the piece whose tool
    // disc holds no stock, heading along the stock with it on the cutting
    // side. strict: no stock at all (a drop from above).
    bool startNear(P2 const& u, std::vector<std::uint8_t> const& mine, P2* start, double* heading,
                   double range = -1, bool strict = false);

    // To q at the cutting level: straight or along a route through cut
    // area; else from above when q's tool disc holds no uncut stock.
    // False (nothing added) when neither is possible.
    bool goTo(P2 const& q) override;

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
    void slotPassedEnds() override;

    // A dead end's slot (slotRound) from its mouth; false (and nothing
    // added) when it is empty or no clear place beside the mouth serves.
    bool slotDeadEnd(std::vector<P2> slot);

    // Whether the tool anywhere in the area reaches stock not yet cut.
    bool stockInReach(IPaths const& area) const override;
    // The stock the tool reaches from the area, and whether any of it is
    // left: stockInReach in two parts.
    IPaths stockReach(IPaths const& area) const;
    bool stockLeftIn(IPaths const& reach) const;

    // The place nearest to p (within reach of it) where the tool disc holds
    // no stock and the centre is in the area.
    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool segmentInCentre(P2 const& a, P2 const& b) const;

    // inLine: a straight cut from there to p stays in the area (or in `area`).
    bool clearBeside(P2 const& p, P2* q, bool inLine = false, IPaths const* area = nullptr) const override;

    // The wall pass (m_walls) after the start searches are reset; inset
    // > 0: a lap that far from the walls (lap: its awayFromWalls, when
    // made already).
    void finishWalls(double inset = 0, IPaths const* lap = nullptr) override;
    double tripLength(P2 const& a, P2 const& b) override;
    // goTo, but from above rather than by a route far longer than the way.
    bool goToOrDrop(P2 const& q) override;

    // ---- what the parts ask of each other ----------------------------------------

    IPaths awayFromWallsAbout(IPaths const& piece, double band) const override
    {
        return m_bands.awayFromWallsAbout(piece, band);
    }
    bool wallBand() const override { return m_bands.band() > 0; }
    bool closedPocket() const { return m_bands.closedPocket(); }
    bool narrowerThanTool(IPaths const& piece) const override { return m_bands.narrowerThanTool(piece); }
    void freshStarts() override;

    // Engagement-controlled paths for the stock about q, started beside it
    // in the centre area; what they cannot take is left to the caller.
    // enough: after a path that took stock, whether the rest may be left
    // (the caller's own pass takes it).
    bool clearNear(P2 const& q, double radius, std::function<bool()> const& enough = nullptr) override;

    AdaptiveJob const& m_job;
    IntScale m_scale;
    std::unique_ptr<tbb::task_arena> m_arena;  // the job's threads, when more than one
    double m_pathAim = 0;  // the load the paths hold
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
    bool m_tightTurns = false;  // paths may turn tighter than m_minRadius before they bite
    double m_delta = 0, m_stepMax = 0, m_stepMin = 0, m_minRadius = 0, m_linkSlack = 0, m_fineSlack = 0;
    bool m_strict = false;  // routes cut nothing
    IPaths m_slottedEnds;  // dead ends cut as slots so far
    std::vector<std::uint8_t> m_thin;  // cells of the slivers an earlier plan left (AdaptiveJob::thinStock)
    std::vector<std::uint8_t> m_noDrop;  // cells of the ridges an earlier plan left (AdaptiveJob::noDrop)
    NarrowPassages m_narrow;
    LinkPlanner m_links;
    RouteSearch m_routes;
    StepSearch m_steps;
    WallPass m_walls;
    ChannelCuts m_channels;
    WallBands m_bands;
};

}  // namespace adaptive
}  // namespace engine2d
