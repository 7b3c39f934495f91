// The entries of the engagement-controlled planner.
#include "Platform/Engines/AdaptiveEntries.h"
#include "Platform/Engines/AdaptiveStepSearch.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

bool Entries::enter(IPaths const& piece, std::vector<std::uint8_t> const& mine, P2* start, double* heading)
{
    P2 c;
    double depth = deepestPoint(piece, &c) + m_set.delta;
    if (m_job->openStock) {
        // The place of the piece nearest its deepest point whose tool
        // disc holds no stock at all, nor a ridge an earlier plan left.
        std::vector<double> f(m_grid.size());
        std::vector<std::uint8_t> const* ridges = m_removal->dropsKeptOff();
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = m_removal->stock()[i] || (ridges && (*ridges)[i]) ? 0.0 : 1e20;
        m_removal->distanceTransform(&f, m_set.nx, m_set.ny);
        double need = (m_set.r + 1.5 * m_set.h) / m_set.h;
        auto fits = [&](std::size_t i) { return mine[i] && m_removal->inside()[i] && f[i] > need * need; };
        long best = -1;
        double bestD = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (!fits(i))
                continue;
            double d = dist(m_grid.centre(i), c);
            if (d < bestD) {
                bestD = d;
                best = static_cast<long>(i);
            }
        }
        // The tool must get there (a drop is judged closer than the
        // raster here): where it is refused, the next nearest place is
        // tried; after many, the entries below serve.
        std::vector<std::pair<double, std::size_t>> places;
        std::size_t next = 0;
        for (int refused = 0; best >= 0 && refused < 256; ++refused) {
            P2 s = m_grid.centre(static_cast<std::size_t>(best)), u;
            if (m_starts->nearestStockTo(s, &u) < 0)
                return true;
            if (m_moves->goTo(s)) {
                *heading = headingAlong(s, u, m_job->ccw);
                *start = s;
                return true;
            }
            if (places.empty()) {
                for (std::size_t i = 0; i < f.size(); ++i)
                    if (fits(i))
                        places.emplace_back(dist(m_grid.centre(i), c), i);
                std::sort(places.begin(), places.end());
                next = 1;
            }
            best = next < places.size() ? static_cast<long>(places[next++].second) : -1;
        }
    }
    P2 hole;
    double clear = 0;
    int id = -1;
    double rh = std::min(m_set.r, depth - 2 * m_job->tolerance);
    if (m_job->holeFor && m_job->holeFor(piece, c, depth, &hole, &clear, &id) && m_removal->insideAt(hole)) {
        // The drill took the stock about the hole. A drill hardly
        // larger than the tool leaves the paths no room to start: a
        // ring at the level, full width like a helix's last turn,
        // opens the disc a helix would have cut.
        m_links->add(AdaptiveSection::Hole, std::vector<P2>{hole});
        m_links->lastSection().hole = id;
        m_removal->stampDisc(hole, clear);
        // A given hole away from the deepest point may have less room.
        double ring = rh;
        std::vector<P2> slot;
        for (; ring > clear + m_set.h; ring *= 0.8) {
            int const n = 72;
            double turn = m_job->ccw ? 1.0 : -1.0;
            slot.assign(1, hole);
            for (int k = 0; k <= n; ++k)
                slot.push_back(P2(hole[0] + ring * std::cos(turn * 2 * util::pi * k / n),
                                  hole[1] + ring * std::sin(turn * 2 * util::pi * k / n)));
            slot.push_back(hole);
            if (m_links->segmentsInside(slot))
                break;
        }
        if (ring > clear + m_set.h) {
            m_links->add(AdaptiveSection::Slot, slot);
            P2 s(hole[0] + ring, hole[1]);
            if (!m_moves->goTo(s))
                return false;
            *start = s;
        } else {
            *start = hole;
        }
        *heading = m_job->ccw ? util::pi / 2 : -util::pi / 2;
        return true;
    }
    if (rh < 0.1 * m_set.r)
        return false;
    m_links->add(AdaptiveSection::Helix, std::vector<P2>{c}, rh);
    *start = m_links->pos();
    *heading = m_job->ccw ? util::pi / 2 : -util::pi / 2;
    return true;
}

double Entries::deepestPoint(IPaths const& polys, P2* centre) const
{
    double inset = 0;
    // The bisection's next few tries side by side on the job's threads.
    InsetSearch search(polys, m_set.arcTol, 30, true);
    int levels = 1;
    while (m_arena && levels < 3 && (2 << levels) - 1 <= m_job->threads)
        ++levels;
    while (!search.done())
        search.steps(levels, [&](std::size_t n, auto task) { forEachIndex(m_arena, n, 1, task); });
    *centre = m_scale.toReal(deepestOf(polys, search, &inset));
    return m_scale.toReal(static_cast<cInt>(inset));
}

}  // namespace adaptive
}  // namespace engine2d
