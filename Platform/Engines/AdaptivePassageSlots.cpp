// The narrow passages of the engagement-controlled planner cut as slots.
#include "Platform/Engines/AdaptivePassageSlots.h"
#include "Platform/Engines/AdaptiveRings.h"

#include <algorithm>
#include <limits>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

bool PassageSlots::slotDeadEnd(std::vector<P2> slot)
{
    // From the middle of its mouth round its outline and back, entered
    // straight from a clear place: all checked exactly against the
    // walls, as the raster cannot tell a chord across a corner from one
    // inside it.
    P2 q;
    if (slot.empty() || !m_moves->clearBeside(slot[0], &q, true, &m_job->full))
        return false;
    m_moves->goToOrDrop(q);
    slot.insert(slot.begin(), q);
    slot.push_back(q);
    m_links->add(AdaptiveSection::Slot, slot);
    return true;
}

void PassageSlots::find(IPaths const& allowed)
{
    m_narrow.find(*m_job, m_scale, allowed, m_set.delta, m_set.arcTol, m_arena);
}

void PassageSlots::slotPassedEnds()
{
    NarrowPassages& np = m_narrow;
    for (std::size_t i = 0; i < np.size(); ++i) {
        if (np.done(i) || !np.deadEnd(i) || m_links->distanceTo(np.piece(i), m_scale) > m_set.r + m_set.s)
            continue;
        std::vector<P2> const& slot = np.slot(i);
        // The channel under its mouth is cleared when the tool can go down
        // within reach of it (a path or a lap passes a stepover or more
        // off the mouth): the slot is cut now, from there, rather than
        // reached again after all the clearing.
        P2 q;
        if (slot.empty() || !m_moves->clearBeside(slot[0], &q, true, &m_job->full) || !stockInReach(np.piece(i)))
            continue;
        if (slotDeadEnd(slot)) {
            np.setDone(i);
            m_slottedEnds.insert(m_slottedEnds.end(), np.piece(i).begin(), np.piece(i).end());
        }
    }
}

void PassageSlots::cut(IPaths const& allowed, std::vector<std::vector<P2>>* deadEndsLeft)
{
    if (!m_narrow.made())
        find(allowed);
    NarrowPassages& np = m_narrow;
    std::vector<IPaths> const& pieces = np.pieces();
    std::size_t left = np.left();
    // What stock each passage reaches is geometry alone: on more threads
    // all are made side by side first.
    std::vector<IPaths> reaches;
    if (m_arena) {
        reaches.resize(pieces.size());
        forEachIndex(m_arena, pieces.size(), 1, [&](std::size_t i) {
            if (!np.done(i) && !np.sliver(i))
                reaches[i] = stockReach(pieces[i]);
        });
    }
    for (; left > 0; --left) {
        std::size_t pick = 0;
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (!np.done(i) && m_links->distanceTo(pieces[i], m_scale) < best) {
                best = m_links->distanceTo(pieces[i], m_scale);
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
            double d = c >= 0 ? m_removal->distAt(c) : m_removal->far();
            if (d < bestD) {
                bestD = d;
                s0 = i;
            }
        }
        std::vector<P2> path(loop.begin() + s0, loop.end());
        path.insert(path.end(), loop.begin(), loop.begin() + s0 + 1);
        if (!m_job->ccw)
            std::reverse(path.begin(), path.end());
        P2 q;
        if (!m_moves->clearBeside(path[0], &q))
            continue;
        m_moves->goToOrDrop(q);
        path.insert(path.begin(), q);
        path.push_back(q);
        m_links->add(AdaptiveSection::Slot, path);
    }
}

IPaths PassageSlots::stockReach(IPaths const& area) const
{
    return clipPolygons(offsetPolygons(area, m_scale.toIntLength(m_set.r), m_set.arcTol), m_job->stock, ctIntersection);
}

bool PassageSlots::stockInReach(IPaths const& area) const { return stockLeftIn(stockReach(area)); }

bool PassageSlots::stockLeftIn(IPaths const& reach) const
{
    if (reach.empty())
        return false;
    std::vector<std::uint8_t> mask;
    m_grid.fill(toRings(reach, m_scale), &mask, 1);
    for (std::size_t c = 0; c < mask.size(); ++c)
        if (mask[c] && m_removal->uncut(c, 0.25 * m_set.h))
            return true;
    return false;
}

}  // namespace adaptive
}  // namespace engine2d
