// One yardstick for a clearing's moves, whoever made them: our removal
// simulation on the pocket's stock, at the cutting levels.
#pragma once

#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/RemovalSim.h"

#include <cmath>
#include <vector>

namespace engine2d {
namespace bench {

struct Judgement {
    SimReport sim;            // against the smoothed reach, with the engagement
    double stepoverEngagement = 0;
    double pointOverShare = 0;  // cutting length outside slots with the rim ahead over 1.1x the stepover's
    double unclearedSweep = 0;  // of all the tool can sweep (no smoothing)
    std::vector<geom::PointNd<2>> sweepLeft;  // with keepLeft: the cells of it left uncut
    double wallMargin = 0;      // tool centre beyond radius plus stock to leave, closest
};

// holes: drilled entries (they hold no stock), drawn with `drillDiameter`.
inline Judgement judgeMoves(MoveList const& moves, std::vector<BoundaryLoop> const& loops, PocketParams const& p,
                            std::vector<double> const& levels, std::vector<geom::PointNd<2>> const& holes = {},
                            bool keepLeft = false)
{
    Judgement j;
    Polygons stock, reach, sweep;
    referenceAreas(loops, p, true, &stock, &reach);
    referenceAreas(loops, p, false, &stock, &sweep);
    for (geom::PointNd<2> const& c : holes) {
        std::vector<geom::PointNd<2>> hole;
        for (int k = 0; k < 64; ++k)
            hole.push_back(geom::PointNd<2>(c[0] + 0.5 * p.drillDiameter * std::cos(k * 3.141592653589793 / 32),
                                            c[1] + 0.5 * p.drillDiameter * std::sin(k * 3.141592653589793 / 32)));
        stock.push_back(hole);
        reach.push_back(hole);
        sweep.push_back(hole);
    }
    SimSettings st;
    st.toolRadius = p.toolRadius();
    st.cellSize = p.toolDiameter / 50;
    // Averaged over a quarter of the tool radius: short enough to show the
    // spike of an inner corner.
    st.window = 0.25 * p.toolRadius();
    st.topZ = p.topZ;
    st.levels = levels;
    j.stepoverEngagement = stepoverEngagement(p.toolRadius(), p.effectiveStepover());
    st.pointLimit = 1.1 * j.stepoverEngagement;
    // High-feed moves take no stock; with no feed above the cutting feed
    // there are none.
    if (p.highFeedrate > p.feedrate)
        st.highFeed = p.highFeedrate;
    j.sim = simulateRemoval(moves, stock, reach, st);
    j.pointOverShare = j.sim.lengthOutsideSlots > 0 ? j.sim.overLimitOutsideSlots / j.sim.lengthOutsideSlots : 0.0;
    // The engagement is the costly part and already known.
    st.engagement = false;
    st.keepLeft = keepLeft;
    SimReport swept = simulateRemoval(moves, stock, sweep, st);
    j.unclearedSweep = swept.unclearedFraction;
    j.sweepLeft = std::move(swept.leftCells);
    j.wallMargin = minimumWallClearance(moves, loops, 0.1) - (p.toolRadius() + p.xyStock);
    return j;
}

}  // namespace bench
}  // namespace engine2d
