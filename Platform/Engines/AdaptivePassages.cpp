// What the planner offers the wall pass and the slots: clear places beside
// the walls and paths for the stock about them.
#include "Platform/Engines/AdaptivePlanner.h"
#include "Platform/Engines/DeadEndSlots.h"

namespace engine2d {
namespace adaptive {

bool Planner::segmentInCentre(P2 const& a, P2 const& b) const
{
    return polylineInArea(std::vector<P2>{a, b}, m_job.centre, m_scale);
}

bool Planner::clearBeside(P2 const& p, P2* q, bool inLine, IPaths const* area) const
{
    std::vector<std::pair<double, std::size_t>> cand;
    m_grid.disc(p[0], p[1], m_r + m_s, [&](std::size_t c) {
        if (m_removal.inside()[c])
            cand.emplace_back(dist(m_grid.centre(c), p), c);
    });
    std::sort(cand.begin(), cand.end());
    // Off the ridges an earlier plan left where a place serves, else on
    // them rather than nowhere.
    for (bool offRidges : {true, false}) {
        if (!offRidges && !m_removal.dropsKeptOff())
            break;
        for (auto const& cd : cand)
            if (m_removal.dropClear(m_grid.centre(cd.second), offRidges) &&
                m_links.straightLinkClear(m_grid.centre(cd.second), m_grid.centre(cd.second)) &&
                (!inLine || polylineInArea(std::vector<P2>{m_grid.centre(cd.second), p}, area ? *area : m_job.centre, m_scale))) {
                *q = m_grid.centre(cd.second);
                return true;
            }
    }
    return false;
}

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
        if (!linkTo(start, true)) {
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
