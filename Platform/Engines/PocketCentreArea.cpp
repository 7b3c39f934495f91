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
    m_raster.build(m_region.region, m_area.stock(), m_scale, m_p.toolRadius(), m_p.toolDiameter,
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

std::vector<P2> ContourParallelPlanner::toReal(IPath const& path) const
{
    std::vector<P2> pts;
    pts.reserve(path.size());
    for (IntPoint const& ip : path)
        pts.push_back(m_scale.toReal(ip));
    // Clipper's outer contours run counter-clockwise.
    if (!m_p.ccw)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

double ContourParallelPlanner::distanceTo(IPaths const& contours) const
{
    if (!m_out.hasPosition())
        return 0;
    P2 cur = m_out.xy();
    double best = std::numeric_limits<double>::max();
    for (IPath const& c : contours)
        for (IntPoint const& ip : c)
            best = std::min(best, dist(cur, m_scale.toReal(ip)));
    return best;
}

std::vector<int> ContourParallelPlanner::orderedByDistance(std::vector<int> ids) const
{
    std::vector<int> out;
    while (!ids.empty()) {
        std::size_t best = 0;
        double bestD = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            double d = distanceTo(m_rings.node(ids[i]).contours);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        out.push_back(ids[best]);
        ids.erase(ids.begin() + best);
    }
    return out;
}

std::size_t ContourParallelPlanner::nearestVertex(std::vector<P2> const& pts) const
{
    if (!m_out.hasPosition())
        return 0;
    P2 cur = m_out.xy();
    std::size_t best = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (dist(cur, pts[i]) < dist(cur, pts[best]))
            best = i;
    return best;
}

}  // namespace pocket
}  // namespace engine2d
