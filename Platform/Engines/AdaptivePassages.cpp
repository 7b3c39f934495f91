// What the planner offers the wall pass and the bands: paths for the stock
// about a place, and the wall pass after the start searches are reset.
#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {
namespace adaptive {

bool Planner::clearNear(P2 const& q, double radius, std::function<bool()> const& enough)
{
    bool any = false;
    if (!m_starts.aimNear(q, radius))
        return false;
    for (int tries = 0; tries < 20; ++tries) {
        P2 u, start;
        double heading = 0;
        long pending = m_starts.nearestStock(&u);
        if (pending < 0)
            break;
        if (!m_starts.startNear(u, m_removal.inside(), &start, &heading)) {
            m_starts.giveUp(u, 0.5 * m_s);
            continue;
        }
        if (!m_ways.linkTo(start, true)) {
            m_starts.giveUp(u, 0.5 * m_s);
            continue;
        }
        std::vector<P2> path;
        bool took = m_steps.run(start, heading, m_pathAim, &path);
        if (path.size() > 1)
            m_links.add(AdaptiveSection::Cut, path);
        any = any || took;
        if (!took)
            m_starts.markDead(start, 0.5 * m_s);
        if (m_removal.uncut(static_cast<std::size_t>(pending), 0.25 * m_h))
            m_starts.giveUp(u, 0.5 * m_s);
        if (took && enough && enough())
            break;
    }
    return any;
}

void Planner::finishWalls(double inset, IPaths const* lap)
{
    freshStarts();
    IPaths made;
    if (inset > 0 && !lap && !m_job.partialStock)
        lap = &(made = m_bands.awayFromWalls(inset));
    m_walls.run(inset, lap);
}

}  // namespace adaptive
}  // namespace engine2d
