// The engagement-controlled plans of a pocket: each root of the offset
// rings (with open stock, each piece of the wider centre area) is planned
// once, and the plan is cut at every level: a level is cleared completely
// before the next, so the same plan fits them all.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketRaster.h"
#include "Platform/Engines/PocketRings.h"

#include <functional>
#include <map>
#include <vector>

namespace engine2d {
namespace pocket {

class RootPlans {
public:
    typedef decltype(AdaptiveJob::holeFor) HoleFor;

    // checkCancel, progress (the share of the current unit's stock cut,
    // from the job's thread), holeFor (pre-drilled entries): the planner's.
    RootPlans(PocketParams const& p, IntScale const& scale, PocketRegion const& region, CentreArea& area,
              OffsetRings const& rings, StockRaster const& raster, std::function<void()> checkCancel,
              std::function<void(double)> progress, HoleFor holeFor);

    // Before the first level.
    void start();

    // The plan a root is cut by: its key and the area it covers; false
    // when the root has none.
    bool planKey(int rootId, int* key, IPaths* centre);

    // The plans of the roots are independent: with more than one thread
    // they are made side by side before the first level. Holes for
    // pre-drilled entries are handed out in the order of the cut, so those
    // plans are made as the cut reaches them.
    void planAhead(std::vector<std::vector<int>> const& groupRoots);

    // The plan of a key, made when first asked for.
    AdaptivePlan const& plan(int key, IPaths const& centre);

    // Every level of a region has the same outline: where the
    // engagement-controlled paths gave up once, they would again.
    bool gaveUp(int root) const { return m_gaveUp[root] != 0; }
    void giveUp(int root) { m_gaveUp[root] = 1; }

    // Whether another root of the same open piece cut it at this level already.
    bool pieceCutAt(int key, double z) const;
    void pieceCut(int key, double z);

private:
    // The engagement-controlled paths over the stock, then more of them,
    // started beside it, for what those left. Not ok when stock remains
    // even so: the offset passes then cut the root.
    // The plans compared are made side by side on up to `threads`.
    AdaptivePlan planRoot(IPaths const& centre, bool report, int threads);
    void cutSmoothedCorners(AdaptiveJob const& job, AdaptivePlan* plan, double tiny);
    // The time of the plan's cuts, slots and links at the job's feeds.
    double feedTime(AdaptivePlan const& plan) const;
    double sectionTime(AdaptiveSection const& sec) const;
    // The stretches of the plan's slot and wall sections within margin
    // (integer units) of area's bounding boxes.
    IPaths sectionsNear(AdaptivePlan const& plan, IPaths const& area, double margin) const;
    // Whether a plan taking this long at the feeds (so far) is beaten already.
    typedef std::function<bool(double)> Beaten;
    // job's plan followed by the plans of the stock it leaves (at most two),
    // or failed when more than tiny is left even so, or as soon as its time
    // at the feeds (before its corners are cut) is beaten.
    AdaptivePlan planWithRest(AdaptiveJob const& job, double tiny, Beaten const& beaten);

    PocketParams const& m_p;
    IntScale m_scale;
    PocketRegion const& m_region;
    CentreArea& m_area;
    OffsetRings const& m_rings;
    StockRaster const& m_raster;
    std::function<void()> m_checkCancel;
    std::function<void(double)> m_progress;
    HoleFor m_holeFor;
    std::vector<char> m_gaveUp;              // per node
    std::map<int, AdaptivePlan> m_plans;     // per key
    std::map<int, double> m_openPieceLevel;  // open piece: the level it was last cut at
};

}  // namespace pocket
}  // namespace engine2d
