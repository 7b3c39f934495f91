// The engagement-controlled planner's insides, shared by its source files; not installed.
#pragma once

#include "Platform/Engines/AdaptiveBands.h"
#include "Platform/Engines/AdaptiveChannels.h"
#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveEntries.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptivePassageSlots.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveRings.h"
#include "Platform/Engines/AdaptiveStartSearch.h"
#include "Platform/Engines/AdaptiveStepSearch.h"
#include "Platform/Engines/AdaptiveWalls.h"
#include "Platform/Engines/AdaptiveWays.h"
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
// (LinkPlanner), the ways between places with their route search (Ways),
// the step and start searches (StepSearch, StartSearch), the narrow
// passages and their slots (PassageSlots), the channels and slots
// (ChannelCuts), the bands along the walls (WallBands), the wall pass
// (WallPass) and the entries (Entries); those last five ask the planner
// for what they need through their Moves, which hands each request to the
// part that owns it. What is left here is the order of the work: pieces,
// and the paths from the starts found.
class Planner : private WallPass::Moves,
                private ChannelCuts::Moves,
                private WallBands::Moves,
                private Entries::Moves,
                private PassageSlots::Moves {
public:
    Planner(AdaptiveJob const& job, IntScale const& scale);
    // Its parts hold each other by address.
    Planner(Planner const&) = delete;
    Planner& operator=(Planner const&) = delete;

    AdaptivePlan run();
    // The sections planned so far, for the job's watch.
    std::vector<AdaptiveSection> const& sectionsSoFar() const { return m_links.sections(); }

private:
    // ---- one piece of the area the paths may use ------------------------------

    // entered: the tool is down in the piece already (the entry made).
    bool clearPiece(IPaths const& piece, bool entered = false);

    // ---- what the parts ask of each other ----------------------------------------

    bool goTo(P2 const& q) override { return m_ways.goTo(q); }
    bool goToOrDrop(P2 const& q) override { return m_ways.goToOrDrop(q); }
    bool clearBeside(P2 const& p, P2* q, bool inLine = false, IPaths const* area = nullptr) const override
    {
        return m_ways.clearBeside(p, q, inLine, area);
    }
    double tripLength(P2 const& a, P2 const& b) override { return m_ways.tripLength(a, b); }

    // The wall pass (m_walls) after the start searches are reset; inset
    // > 0: a lap that far from the walls (lap: its awayFromWalls, when
    // made already).
    void finishWalls(double inset = 0, IPaths const* lap = nullptr) override;

    void slotPassedEnds() override { m_passages.slotPassedEnds(); }
    bool stockInReach(IPaths const& area) const override { return m_passages.stockInReach(area); }

    IPaths awayFromWallsAbout(IPaths const& piece, double band) const override
    {
        return m_bands.awayFromWallsAbout(piece, band);
    }
    bool wallBand() const override { return m_bands.band() > 0; }
    bool narrowerThanTool(IPaths const& piece) const override { return m_bands.narrowerThanTool(piece); }
    void freshStarts() override { m_starts.fresh(); }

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
    std::size_t m_stockCells = 0, m_cellsDone = 0;  // for the progress
    bool m_tightTurns = false;  // paths may turn tighter than m_minRadius before they bite
    double m_delta = 0, m_stepMax = 0, m_stepMin = 0, m_minRadius = 0, m_linkSlack = 0, m_fineSlack = 0;
    std::vector<std::uint8_t> m_thin;  // cells of the slivers an earlier plan left (AdaptiveJob::thinStock)
    std::vector<std::uint8_t> m_noDrop;  // cells of the ridges an earlier plan left (AdaptiveJob::noDrop)
    LinkPlanner m_links;
    Ways m_ways;
    StepSearch m_steps;
    StartSearch m_starts;
    PassageSlots m_passages;
    WallPass m_walls;
    Entries m_entries;
    ChannelCuts m_channels;
    WallBands m_bands;
};

}  // namespace adaptive
}  // namespace engine2d
