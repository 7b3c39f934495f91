#include "Platform/Engines/PocketPlanner.h"

namespace engine2d {
namespace pocket {

ContourParallelPlanner::ContourParallelPlanner(PocketParams const& p, JobControl const& control, IntScale const& scale,
                                               PocketRegion const& region)
    : m_p(p), m_control(control), m_scale(scale), m_region(region), m_area(m_p, m_scale, m_region)
{
    m_arcTol = std::max(1.0, scale.toIntLength(0.5 * p.tolerance()));
    m_r = scale.toIntLength(p.toolRadius());
    m_s = scale.toIntLength(p.effectiveStepover());
    // Inner rings never shape a wall, so they are rounded as much as
    // coverage allows (what an opening drops must stay within reach of
    // the ring outside it): sharp turns there overload the tool.
    m_rings = OffsetRings(m_s, 0.9 * std::max(0.0, m_r - m_s), m_arcTol, p.threads, [this]() { checkCancel(); });
}

int ContourParallelPlanner::run(std::vector<double> const& levels, MoveList* moves)
{
    buildCentreArea();
    if (m_rings.empty())
        return kToolTooLarge;
    m_entries.start(levels.back());
    m_plans.start();
    m_plans.planAhead(m_groupRoots);
    m_cuts.out().spindle(m_p.spindleSpeed);
    std::size_t groups = m_groupRoots.size();
    std::size_t filled = 0;
    for (std::vector<int> const& g : m_groupRoots)
        filled += !g.empty();
    std::size_t units = filled * levels.size(), done = 0;
    m_units = std::max<std::size_t>(1, units);
    m_unitsDone = 0;
    m_cuts.raster().startGroups(groups);
    int lastGroup = -1;
    auto runUnit = [&](std::size_t g, std::size_t l) {
        if (m_groupRoots[g].empty())
            return;
        double z = levels[l];
        double zTop = l == 0 ? m_p.topZ : levels[l - 1];
        m_cuts.cleared().reset(m_area.prevCleared());
        m_cuts.raster().startUnit(g);
        m_cuts.out().startRegion(lastGroup != static_cast<int>(g));
        lastGroup = static_cast<int>(g);
        for (int root : m_offsets.orderedByDistance(m_groupRoots[g])) {
            // Every level of a region has the same outline: where the
            // engagement-controlled paths gave up once, they would again.
            if (m_p.strategy == ClearingStrategy::EngagementControlled && !m_plans.gaveUp(root)) {
                if (m_sections.clearAdaptive(root, z, zTop))
                    continue;
                m_plans.giveUp(root);
            }
            m_rings.buildUpTo(OffsetRings::kAll);
            m_offsets.cutRoot(root, z, zTop);
        }
        m_cuts.raster().keepLeft();
        ++done;
        m_unitsDone = done;
        if (m_control.progress)
            m_control.progress(100.0 * done / units);
    };
    if (m_p.depthFirst) {
        for (std::size_t g = 0; g < groups; ++g)
            for (std::size_t l = 0; l < levels.size(); ++l)
                runUnit(g, l);
    } else {
        for (std::size_t l = 0; l < levels.size(); ++l)
            for (std::size_t g = 0; g < groups; ++g)
                runUnit(g, l);
    }
    m_cuts.out().endAtRapidPlane();
    *moves = m_cuts.out().take();
    return kOk;
}

void ContourParallelPlanner::buildCentreArea()
{
    m_area.build(m_r, m_s, m_arcTol);
    double used = 0;
    m_rings.reset(smoothCentreArea(m_area.area(), m_scale.toIntLength(std::max(0.0, m_p.smoothingRadius)), m_arcTol, &used));
    // The engagement-controlled clearing needs the inner rings only
    // where it gives up on a root: they are made then.
    m_rings.buildUpTo(m_p.strategy == ClearingStrategy::EngagementControlled ? 1 : OffsetRings::kAll);
    m_cuts.raster().build(m_region.region, m_area.stock(), m_scale, m_p.toolRadius(), m_p.toolDiameter,
                   m_scale.toReal(static_cast<cInt>(m_s)), m_p.strategy == ClearingStrategy::EngagementControlled);
    // Connected regions of the stock: moves between them go by the rapid plane.
    std::vector<IPaths> regions = splitComponents(m_region.region);
    m_groupRoots.assign(regions.size() + 1, std::vector<int>());
    for (int root : m_rings.roots()) {
        std::size_t g = 0;
        while (m_p.regionsSeparately && g < regions.size() && !pointInPolygons(m_rings.node(root).contours[0][0], regions[g]))
            ++g;
        m_groupRoots[g].push_back(root);
    }
}

void ContourParallelPlanner::checkCancel()
{
    if (m_control.cancel && m_control.cancel->load())
        throw Cancelled();
}

void ContourParallelPlanner::reportProgress(double fraction)
{
    if (m_control.progress)
        m_control.progress(100.0 * (m_unitsDone + std::max(0.0, std::min(1.0, fraction))) / m_units);
}

}  // namespace pocket
}  // namespace engine2d
