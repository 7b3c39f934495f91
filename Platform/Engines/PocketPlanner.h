// The 2-axis pocket planner: the job's areas, rings and plans, and the
// parts that cut each region at each level over them; not installed.
#pragma once

#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/Engine2dTypes.h"

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/EntryPlanner.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketCuts.h"
#include "Platform/Engines/PocketEntries.h"
#include "Platform/Engines/PocketLinks.h"
#include "Platform/Engines/PocketOffsets.h"
#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/PocketRings.h"
#include "Platform/Engines/PocketRootPlans.h"
#include "Platform/Engines/PocketSections.h"

#include <algorithm>
#include <vector>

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

    EntryPlanner const* entryPlanner() const { return m_entries.planner(); }

private:
    void checkCancel();

    void buildCentreArea();

    // Progress within the current unit of region and level, by the share
    // of its stock cut.
    void reportProgress(double fraction);

    PocketParams m_p;
    JobControl const& m_control;
    IntScale m_scale;
    PocketRegion const& m_region;
    CentreArea m_area;

    double m_arcTol = 1, m_r = 0, m_s = 0;
    OffsetRings m_rings{1, 0, 1, 1, nullptr};
    std::vector<std::vector<int>> m_groupRoots;

    // The parts that cut a level, each on what the ones before it do.
    LevelCuts m_cuts{m_p, m_scale, m_region};
    ContourEntries m_entries{m_p, m_scale, m_region, m_area, m_cuts};
    ContourLinks m_links{m_p, m_scale, m_area, m_cuts, m_entries};
    OffsetPasses m_offsets{m_p, m_scale, m_region, m_area, m_rings, m_cuts, m_links, m_entries, [this]() { checkCancel(); }};
    std::size_t m_units = 1, m_unitsDone = 0;
    RootPlans m_plans{m_p, m_scale, m_region, m_area, m_rings, m_cuts.raster(), [this]() { checkCancel(); },
                      [this](double f) { reportProgress(f); },
                      [this](IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id) {
                          return m_entries.holeFor(piece, deepest, depth, hole, clear, id);
                      }};
    PlanSections m_sections{m_p, m_area, m_plans, m_cuts, m_entries, [this]() { checkCancel(); }};
};

}  // namespace pocket
}  // namespace engine2d
