#include "Platform/Engines/PocketPlanner.h"

namespace engine2d {
namespace pocket {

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

}  // namespace pocket
}  // namespace engine2d
