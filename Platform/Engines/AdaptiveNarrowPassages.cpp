#include "Platform/Engines/AdaptiveNarrowPassages.h"
#include "Platform/Engines/DeadEndSlots.h"

#include <algorithm>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

void NarrowPassages::find(AdaptiveJob const& job, IntScale const& scale, IPaths const& allowed, double delta,
                          double arcTol, tbb::task_arena* arena)
{
    *this = NarrowPassages();
    m_job = &job;
    m_scale = &scale;
    m_delta = delta;
    m_made = true;
    m_wide = offsetPolygons(allowed, scale.toIntLength(delta), arcTol);
    IPaths narrow = clipPolygons(m_job->centre, m_wide, ctDifference);
    double rho = scale.toIntLength(delta);
    if (!m_job->full.empty()) {
        // The dead ends the smoothing rounded off: the deep ones, and the
        // ends of passages cut as slots anyway.
        IPaths passages;
        for (IPaths const& piece : splitComponents(narrow))
            if (totalArea(piece) >= 2 * rho * rho)
                passages.insert(passages.end(), piece.begin(), piece.end());
        IPaths ends;
        for (IPaths const& e : findDeadEnds(m_job->full, m_job->centre, scale, m_job->tolerance,
                                            0.5 * m_job->smoothingRadius, passages))
            ends.insert(ends.end(), e.begin(), e.end());
        if (!ends.empty())
            narrow = clipPolygons(narrow, ends, ctUnion);
    }
    m_pieces = splitComponents(narrow);
    std::size_t const n = m_pieces.size();
    // Whether a piece is a dead end, and its slot: geometry alone, made
    // when first needed on one thread, else all side by side up front.
    m_deadEnd.assign(n, 0);
    m_slotMade.assign(n, 0);
    m_done.assign(n, 0);
    m_slots.assign(n, std::vector<P2>());
    auto isDeadEnd = [&](std::size_t i) {
        return !m_job->full.empty() && !clipPolygons(m_pieces[i], m_job->centre, ctDifference).empty();
    };
    // The mouth area is the same for every dead end: grown once, before
    // any slot is made.
    auto growMouth = [&] { m_mouth = slotMouthArea(m_wide, scale, m_job->tolerance); };
    if (arena) {
        if (!m_job->full.empty() && n > 0)
            growMouth();
        forEachIndex(arena, n, 1, [&](std::size_t i) {
            m_deadEnd[i] = isDeadEnd(i);
            if (m_deadEnd[i])
                slot(i);
        });
    } else {
        for (std::size_t i = 0; i < n; ++i)
            m_deadEnd[i] = isDeadEnd(i);
        if (std::find(m_deadEnd.begin(), m_deadEnd.end(), 1) != m_deadEnd.end())
            growMouth();
    }
}

std::vector<P2> const& NarrowPassages::slot(std::size_t i)
{
    if (!m_slotMade[i])
        m_slots[i] = slotRound(m_pieces[i], m_wide, m_job->full, *m_scale, m_job->tolerance, m_job->ccw, &m_mouth);
    m_slotMade[i] = 1;
    return m_slots[i];
}

bool NarrowPassages::sliver(std::size_t i) const
{
    double const rho = m_scale->toIntLength(m_delta);
    return !m_deadEnd[i] && totalArea(m_pieces[i]) < 2 * rho * rho;
}

std::size_t NarrowPassages::left() const
{
    std::size_t n = 0;
    for (char d : m_done)
        n += d ? 0 : 1;
    return n;
}

}  // namespace adaptive
}  // namespace engine2d
