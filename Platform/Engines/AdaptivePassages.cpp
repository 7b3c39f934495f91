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
    // Called at every heavy step of the walls: the target is reset at the
    // last call's cells rather than made anew over the whole raster.
    if (m_targetSparse)
        for (std::uint32_t c : m_todo)
            m_target[c] = 0;
    else
        m_target.assign(m_grid.size(), 0);
    m_targetSparse = true;
    m_todo.clear();
    // Stock the tool takes from the centre area, less the band at the
    // walls that only the wall pass itself reaches.
    if (m_reach.empty())
        m_grid.fill(toRings(offsetPolygons(m_job.centre, m_scale.toIntLength(m_r - 2 * m_h), m_arcTol), m_scale), &m_reach, 1);
    m_grid.disc(q[0], q[1], radius, [&](std::size_t c) {
        if (m_reach[c] && m_removal.uncut(c, 0.25 * m_h)) {
            m_target[c] = 1;
            m_todo.push_back(static_cast<std::uint32_t>(c));
        }
    });
    if (m_todo.empty())
        return false;
    indexTodo();
    for (int tries = 0; tries < 20; ++tries) {
        P2 u, start;
        double heading = 0;
        long pending = nearestStock(&u);
        if (pending < 0)
            break;
        if (!startNear(u, m_removal.inside(), &start, &heading)) {
            giveUp(u, 0.5 * m_s);
            continue;
        }
        if (!linkTo(start, true)) {
            giveUp(u, 0.5 * m_s);
            continue;
        }
        std::vector<P2> path;
        bool took = m_steps.run(start, heading, m_pathAim, &path);
        if (path.size() > 1)
            m_links.add(AdaptiveSection::Cut, path);
        any = any || took;
        if (!took)
            m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
        if (m_removal.uncut(static_cast<std::size_t>(pending), 0.25 * m_h))
            giveUp(u, 0.5 * m_s);
        if (took && enough && enough())
            break;
    }
    return any;
}


void Planner::freshStarts()
{
    m_dead.assign(m_grid.size(), 0);
    m_noStart = false;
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
