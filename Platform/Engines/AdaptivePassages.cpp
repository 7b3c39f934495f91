// The planner's narrow passages cut as slots, and what it offers the wall
// pass: clear places beside the walls and paths for the stock about them.
#include "Platform/Engines/AdaptivePlanner.h"
#include "Platform/Engines/DeadEndSlots.h"

namespace engine2d {
namespace adaptive {

bool Planner::slotDeadEnd(std::vector<P2> slot)
{
    // From the middle of its mouth round its outline and back, entered
    // straight from a clear place: all checked exactly against the
    // walls, as the raster cannot tell a chord across a corner from one
    // inside it.
    P2 q;
    if (slot.empty() || !clearBeside(slot[0], &q, true, &m_job.full))
        return false;
    goToOrDrop(q);
    slot.insert(slot.begin(), q);
    slot.push_back(q);
    m_links.add(AdaptiveSection::Slot, slot);
    return true;
}

void Planner::findNarrowPassages(IPaths const& allowed)
{
    m_narrow.find(m_job, m_scale, allowed, m_delta, m_arcTol, m_arena.get());
}

void Planner::slotPassedEnds()
{
    NarrowPassages& np = m_narrow;
    for (std::size_t i = 0; i < np.size(); ++i) {
        if (np.done(i) || !np.deadEnd(i) || distanceTo(np.piece(i)) > m_r + m_s)
            continue;
        std::vector<P2> const& slot = np.slot(i);
        // The channel under its mouth is cleared when the tool can go down
        // within reach of it (a path or a lap passes a stepover or more
        // off the mouth): the slot is cut now, from there, rather than
        // reached again after all the clearing.
        P2 q;
        if (slot.empty() || !clearBeside(slot[0], &q, true, &m_job.full) || !stockInReach(np.piece(i)))
            continue;
        if (slotDeadEnd(slot)) {
            np.setDone(i);
            m_slottedEnds.insert(m_slottedEnds.end(), np.piece(i).begin(), np.piece(i).end());
        }
    }
}

void Planner::cutNarrowPassages(IPaths const& allowed, std::vector<std::vector<P2>>* deadEndsLeft)
{
    if (!m_narrow.made())
        findNarrowPassages(allowed);
    NarrowPassages& np = m_narrow;
    std::vector<IPaths> const& pieces = np.pieces();
    std::size_t left = np.left();
    // What stock each passage reaches is geometry alone: on more threads
    // all are made side by side first.
    std::vector<IPaths> reaches;
    if (m_arena) {
        reaches.resize(pieces.size());
        forEachIndex(m_arena.get(), pieces.size(), 1, [&](std::size_t i) {
            if (!np.done(i) && !np.sliver(i))
                reaches[i] = stockReach(pieces[i]);
        });
    }
    for (; left > 0; --left) {
        std::size_t pick = 0;
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (!np.done(i) && distanceTo(pieces[i]) < best) {
                best = distanceTo(pieces[i]);
                pick = i;
            }
        np.setDone(pick);
        IPaths const& piece = pieces[pick];
        bool deadEnd = np.deadEnd(pick);
        if (np.sliver(pick))
            continue;
        // With open stock the centre area runs round part walls outside
        // the stock: a passage there reaches none.
        if (!(reaches.empty() ? stockInReach(piece) : stockLeftIn(reaches[pick])))
            continue;
        if (deadEnd) {
            // Stock left at its mouth (for the wall pass) leaves no clear
            // place to enter from yet: tried again after that pass.
            if (slotDeadEnd(np.slot(pick)))
                m_slottedEnds.insert(m_slottedEnds.end(), piece.begin(), piece.end());
            else if (deadEndsLeft)
                deadEndsLeft->push_back(np.slot(pick));
            continue;
        }
        std::vector<P2> loop = toReal(piece[0], m_scale);
        if (loop.size() < 3)
            continue;
        // Start at the outline's point nearest to the cleared area.
        std::size_t s0 = 0;
        double bestD = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < loop.size(); ++i) {
            long c = m_grid.cellAt(loop[i][0], loop[i][1]);
            double d = c >= 0 ? m_removal.distAt(c) : m_removal.far();
            if (d < bestD) {
                bestD = d;
                s0 = i;
            }
        }
        std::vector<P2> path(loop.begin() + s0, loop.end());
        path.insert(path.end(), loop.begin(), loop.begin() + s0 + 1);
        if (!m_job.ccw)
            std::reverse(path.begin(), path.end());
        P2 q;
        if (!clearBeside(path[0], &q))
            continue;
        goToOrDrop(q);
        path.insert(path.begin(), q);
        path.push_back(q);
        m_links.add(AdaptiveSection::Slot, path);
    }
}

IPaths Planner::stockReach(IPaths const& area) const
{
    return clipPolygons(offsetPolygons(area, m_scale.toIntLength(m_r), m_arcTol), m_job.stock, ctIntersection);
}

bool Planner::stockInReach(IPaths const& area) const { return stockLeftIn(stockReach(area)); }

bool Planner::stockLeftIn(IPaths const& reach) const
{
    if (reach.empty())
        return false;
    std::vector<std::uint8_t> mask;
    m_grid.fill(toRings(reach, m_scale), &mask, 1);
    for (std::size_t c = 0; c < mask.size(); ++c)
        if (mask[c] && m_removal.uncut(c, 0.25 * m_h))
            return true;
    return false;
}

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
