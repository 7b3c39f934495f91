#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {
namespace adaptive {

double Planner::distanceTo(IPaths const& paths) const
{
    double best = std::numeric_limits<double>::max();
    for (IPath const& path : paths)
        for (IntPoint const& ip : path)
            best = std::min(best, dist(m_links.pos(), m_scale.toReal(ip)));
    return best;
}

long Planner::nearestTargetWithin(P2 const& q, double reach) const
{
    long best = -1;
    double bestD = std::numeric_limits<double>::max();
    m_grid.disc(q[0], q[1], reach, [&](std::size_t c) {
        if (m_target[c] && m_removal.uncut(c, 0.25 * m_h)) {
            double d = dist(m_grid.centre(c), q);
            if (d < bestD) {
                bestD = d;
                best = static_cast<long>(c);
            }
        }
    });
    return best;
}

double Planner::headingAlong(P2 const& q, P2 const& u) const
{
    double side = m_job.ccw ? 1.0 : -1.0;
    return std::atan2(u[1] - q[1], u[0] - q[0]) + side * (0.5 * util::pi - 0.3);
}

bool Planner::clearPiece(IPaths const& piece, bool entered)
{
    // The piece's territory: the wide part of the centre area about it.
    std::vector<std::uint8_t> mine;
    m_grid.fill(toRings(offsetPolygons(piece, m_scale.toIntLength(m_delta), m_arcTol), m_scale), &mine, 1);
    // The stock the paths of this piece must take: what the tool
    // reaches from it.
    std::vector<std::uint8_t> target;
    IPaths reach = clipPolygons(offsetPolygons(piece, m_scale.toIntLength(m_delta + m_r - 2 * m_h), m_arcTol), m_job.stock, ctIntersection);
    m_grid.fill(toRings(reach, m_scale), &target, 1);
    m_todo.clear();
    for (std::size_t c = 0; c < target.size(); ++c)
        if (target[c] && m_removal.stock()[c])
            m_todo.push_back(static_cast<std::uint32_t>(c));
    m_target.swap(target);
    m_targetSparse = false;
    if (m_todo.empty())
        return true;
    indexTodo();
    std::size_t todo0 = m_todo.size();
    // The laps over open stock may have left this piece nothing.
    P2 first;
    if (m_job.openStock && m_links.hasPos() && nearestStockTo(m_links.pos(), &first) < 0) {
        m_cellsDone += todo0;
        return true;
    }

    P2 start;
    double heading = 0;
    if (entered) {
        P2 u;
        start = m_links.pos();
        if (nearestStockTo(m_links.pos(), &u) >= 0)
            heading = headingAlong(m_links.pos(), u);
    } else if (!enter(piece, mine, &start, &heading)) {
        return false;
    }
    m_dead.assign(m_grid.size(), 0);
    m_noStart = false;
    long pending = -1;
    std::vector<P2> lastPath;
    int repeats = 0, grazes = 0;
    // Where the last path that took stock ended, when short and at a wall
    // (see the hooks below).
    P2 wallEnd;
    bool hasWallEnd = false;
    auto besideWall = [&](P2 const& q) {
        double const reach = 0.5 * m_s;
        // Eight ways out: a wall within reach cuts one of them.
        for (int k = 0; k < 8; ++k) {
            double a = k * util::pi / 4;
            if (!m_removal.segmentInside(q, P2(q[0] + reach * std::cos(a), q[1] + reach * std::sin(a))))
                return true;
        }
        return false;
    };
    // Where the last path that followed the stock a while began. A path
    // ends where its front meets a wall or the stock turns on it; the stock
    // nearest that end is the tail of the same band, which from there is
    // only nibbled. The next path starts along the front it followed, so
    // that laps run the whole band; when the stock there is not taken, the
    // search goes back to the stock nearest the tool.
    P2 anchor;
    bool anchored = false, fromAnchor = false;
    // The start the last search gave (see the cycle check below).
    P2 sought;
    bool hasSought = false;
    int soughtAgain = 0;
    // A bound on the paths (many times what the stock needs) keeps a
    // piece the paths cannot finish from running on.
    double limit = 50.0 * m_todo.size() * m_h * m_h / (m_s * m_r) + 1000;
    for (int restarts = 0; restarts < limit; ++restarts) {
        if (m_job.checkCancel)
            m_job.checkCancel();
        if (m_job.progress && m_stockCells > 0)
            m_job.progress(double(m_cellsDone + todo0 - std::min(todo0, m_todoLeft)) / m_stockCells);
        std::vector<P2> path;
        P2 ranFrom = start;
        int taking = 0;
        bool took = m_steps.run(start, heading, m_pathAim, &path, &taking);
        if (taking >= 8) {
            anchor = ranFrom;
            anchored = true;
        }
        // A path that only grazes stock no position reaches (at a wall)
        // counts as taking some, and would be run again and again from
        // the same start: after many repeats it took nothing.
        bool same = !lastPath.empty() && dist(lastPath.front(), path.front()) < 0.5 * m_h &&
                    dist(lastPath.back(), path.back()) < 0.5 * m_h;
        repeats = same ? repeats + 1 : 0;
        if (repeats >= 16)
            took = false;
        lastPath.swap(path);
        if (lastPath.size() > 1)
            m_links.add(AdaptiveSection::Cut, lastPath);
        // A path along the front may have opened a dead end's mouth: its
        // slot is cut from here rather than reached again after the
        // clearing. Short paths about the entry do not count.
        if (taking >= 8)
            slotPassedEnds();
        // Stock a path was started for and did not take is given up,
        // a start that took nothing is not used again: every start
        // makes progress.
        if (!took)
            m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
        // A path that took stock for a step or two only grazed it: slivers
        // along the edge of what the paths reach, each of which would be
        // one more start and link for a step of cutting. The slivers about
        // its end are left to the wall pass and the rest plans; the thick
        // stock there stays the paths' own (given up whole, the later
        // passes cut it through air). Where paths keep grazing, all the
        // stock the tool reaches about the end is given up.
        grazes = took && taking <= 2 ? grazes + 1 : 0;
        // Where the front meets a wall head-on, the tool's load rises in
        // the corner and each path only climbs to the wall with a thin
        // slice: short paths ending at the wall a sliver apart, each with
        // a link back. From the second such end on, the crescent between
        // the cut and the wall about it is given up: where the two lie
        // less than the tool's width apart, the wall pass sweeps that
        // stock anyway and the rest plans take what it leaves. Where laps
        // take a band along the walls, the paths end at its edge and the
        // innermost lap takes a pitch beyond it: there only the crescent
        // thinner than a stepover goes. The thick stock beside it stays
        // the paths' own (given up too, the start search goes far afield,
        // the paths come back through it from elsewhere, and in a band
        // the laps find it where they start).
        // Paths that took nothing (run from the end) do not break the row.
        bool hook = false;
        if (took) {
            bool atWall = dist(lastPath.front(), lastPath.back()) < m_r + m_s && besideWall(lastPath.back());
            hook = atWall && hasWallEnd && dist(lastPath.back(), wallEnd) < 0.5 * m_s;
            hasWallEnd = atWall;
            wallEnd = lastPath.back();
        }
        if (grazes >= 3)
            giveUp(lastPath.back(), 1.6 * m_r);
        else if (hook)
            giveUpCrescent(lastPath.back(), 1.6 * m_r, m_bands.band() > 0 ? m_s : 2 * m_r);
        else if (grazes > 0)
            giveUpThin(lastPath.back(), 1.6 * m_r, 0.5 * m_s);
        if (pending >= 0 && m_removal.uncut(static_cast<std::size_t>(pending), 0.25 * m_h)) {
            if (fromAnchor)
                anchored = false;
            else
                giveUp(m_grid.centre(pending), 0.5 * m_s);
        }
        // After a path that took little, its neighbours are slivers too.
        bool grazed = !took || taking <= 2;
        bool found = false;
        while (!found) {
            // Each stock given up is a search of its own: many of them
            // take long enough for a cancel to be waited for.
            if (m_job.checkCancel)
                m_job.checkCancel();
            P2 u;
            fromAnchor = anchored;
            pending = fromAnchor ? nearestStockTo(anchor, &u) : nearestStock(&u);
            if (pending < 0) {
                m_cellsDone += todo0;
                return true;
            }
            found = startNear(u, mine, &start, &heading);
            // Stock not beside cut area: the nearest place that is.
            if (!found && nextStart(mine, &start, &heading)) {
                found = true;
                pending = -1;
            }
            if (!found) {
                giveUp(u, 0.5 * m_s);
                continue;
            }
            // Open stock: backing up along the band leads the start out of
            // the stock, where the path only crosses air before it cuts and
            // the way back to the next start grows by as much.
            if (!m_job.openStock)
                upstream(mine, &start, &heading);
            // Beside the slivers a path leaves along its end, the nearest
            // stock is often too thin for the next path's approach to
            // meet: such a start is dropped before the tool goes there.
            // (Elsewhere the tool going to a start that takes nothing
            // serves: the next search is made from there.)
            // So is the start the last sixteen searches gave, with only
            // grazing paths since: the tool never got there (it came down
            // beside it, or ran from where it stood), and the path from
            // there ends where the search finds this start again, round
            // and round up to the bound on the paths.
            bool const again = grazed && hasSought && dist(start, sought) < 0.5 * m_h && soughtAgain >= 15;
            if (again || (grazed && !m_steps.takesStock(start, heading, m_pathAim))) {
                m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
                if (fromAnchor)
                    anchored = false;
                else if (pending >= 0)
                    giveUp(u, 0.5 * m_s);
                found = false;
            }
        }
        soughtAgain = grazed && hasSought && dist(start, sought) < 0.5 * m_h ? soughtAgain + 1 : 0;
        sought = start;
        hasSought = true;
        // A start this near that no route about the two reaches is not
        // sought farther afield: the path runs from here instead. Beside
        // open stock the slivers on the way back are often thicker than
        // the links' slacks, yet too thin to load the tool: straight is
        // shortest.
        bool near = m_job.openStock && m_links.hasPos() && dist(m_links.pos(), start) <= m_r + m_s;
        if (linkTo(start, near, m_job.openStock))
            continue;
        // A path from here that just took nothing is not run again.
        bool stuck = !took && dist(ranFrom, m_links.pos()) < 0.5 * m_h;
        if (dist(m_links.pos(), start) <= m_r + m_s && !stuck) {
            // The stock is in reach from here: the path starts here.
            P2 u;
            if (nearestStockTo(m_links.pos(), &u) >= 0)
                heading = headingAlong(m_links.pos(), u);
            start = m_links.pos();
            continue;
        }
        // From above, where the tool disc holds no uncut stock.
        P2 q;
        if (!m_removal.dropClear(start)) {
            if (!clearBeside(start, &q)) {
                // Nowhere to go down beside this stock: it is left to
                // the caller, and the path runs from where the tool is.
                P2 u;
                if (nearestStockTo(start, &u) >= 0)
                    giveUp(u, 0.5 * m_s);
                m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
                pending = -1;
                start = m_links.pos();
                continue;
            }
            start = q;
        }
        m_links.add(AdaptiveSection::Drop, std::vector<P2>{start});
    }
    return true;
}

void Planner::upstream(std::vector<std::uint8_t> const& mine, P2* start, double* heading)
{
    double const step = 0.5 * m_s;
    double const reach = m_r + m_s + 3 * m_h;
    P2 q = *start;
    double hd = *heading;
    for (int k = 0; k < 40; ++k) {
        P2 c(q[0] - step * std::cos(hd), q[1] - step * std::sin(hd));
        long cell = m_grid.cellAt(c[0], c[1]);
        if (cell < 0 || !mine[cell] || !m_removal.inside()[cell] || m_dead[cell] || !m_removal.segmentInside(q, c) ||
            !m_removal.discClear(c, m_linkSlack))
            break;
        long best = nearestTargetWithin(c, reach);
        if (best < 0)
            break;
        double next = headingAlong(c, m_grid.centre(best));
        // The band turns away sharply: its end.
        if (std::cos(next - hd) < 0.5)
            break;
        q = c;
        hd = next;
    }
    *start = q;
    *heading = hd;
}

bool Planner::nextStart(std::vector<std::uint8_t> const& mine, P2* start, double* heading)
{
    // Nothing changed since no place anywhere served: none does.
    if (m_noStart && m_noStartAt == m_removal.linkFieldCuts())
        return false;
    StockField& sf = m_removal.fieldFor(m_linkSlack);
    double reach = startReach();
    for (double grow = 3 * (m_r + m_s);; grow *= 2) {
        int i0, i1, j0, j1;
        m_removal.cellsAbout(m_links.pos(), m_links.pos(), grow, &i0, &i1, &j0, &j1);
        bool whole = i0 == 0 && j0 == 0 && i1 == m_nx - 1 && j1 == m_ny - 1;
        double lo = (m_r + m_h) / m_h, hi = reach / m_h;
        std::vector<std::pair<double, std::size_t>> cand;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                std::size_t c = index(i, j);
                double v = sf.dist[c];
                if (v <= lo * lo || v > hi * hi || !m_removal.inside()[c] || !mine[c] || m_dead[c])
                    continue;
                cand.emplace_back(dist(m_grid.centre(c), m_links.pos()), c);
            }
        std::sort(cand.begin(), cand.end());
        for (auto const& cd : cand) {
            P2 q = m_grid.centre(cd.second);
            long best = nearestTargetWithin(q, reach);
            if (best < 0) {
                m_dead[cd.second] = 1;
                continue;
            }
            *start = q;
            *heading = headingAlong(q, m_grid.centre(best));
            return true;
        }
        if (whole) {
            m_noStart = true;
            m_noStartAt = m_removal.linkFieldCuts();
            return false;
        }
    }
}

bool Planner::enter(IPaths const& piece, std::vector<std::uint8_t> const& mine, P2* start, double* heading)
{
    P2 c;
    double depth = deepestPoint(piece, &c) + m_delta;
    if (m_job.openStock) {
        // The place of the piece nearest its deepest point whose tool
        // disc holds no stock at all, nor a ridge an earlier plan left.
        std::vector<double> f(m_grid.size());
        std::vector<std::uint8_t> const* ridges = m_removal.dropsKeptOff();
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = m_removal.stock()[i] || (ridges && (*ridges)[i]) ? 0.0 : 1e20;
        m_removal.distanceTransform(&f, m_nx, m_ny);
        double need = (m_r + 1.5 * m_h) / m_h;
        auto fits = [&](std::size_t i) { return mine[i] && m_removal.inside()[i] && f[i] > need * need; };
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
            if (nearestStockTo(s, &u) < 0)
                return true;
            if (goTo(s)) {
                *heading = headingAlong(s, u);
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
    double rh = std::min(m_r, depth - 2 * m_job.tolerance);
    if (m_job.holeFor && m_job.holeFor(piece, c, depth, &hole, &clear, &id) && m_removal.insideAt(hole)) {
        // The drill took the stock about the hole. A drill hardly
        // larger than the tool leaves the paths no room to start: a
        // ring at the level, full width like a helix's last turn,
        // opens the disc a helix would have cut.
        m_links.add(AdaptiveSection::Hole, std::vector<P2>{hole});
        m_links.lastSection().hole = id;
        m_removal.stampDisc(hole, clear);
        // A given hole away from the deepest point may have less room.
        double ring = rh;
        std::vector<P2> slot;
        for (; ring > clear + m_h; ring *= 0.8) {
            int const n = 72;
            double turn = m_job.ccw ? 1.0 : -1.0;
            slot.assign(1, hole);
            for (int k = 0; k <= n; ++k)
                slot.push_back(P2(hole[0] + ring * std::cos(turn * 2 * util::pi * k / n),
                                  hole[1] + ring * std::sin(turn * 2 * util::pi * k / n)));
            slot.push_back(hole);
            if (m_links.segmentsInside(slot))
                break;
        }
        if (ring > clear + m_h) {
            m_links.add(AdaptiveSection::Slot, slot);
            P2 s(hole[0] + ring, hole[1]);
            if (!goTo(s))
                return false;
            *start = s;
        } else {
            *start = hole;
        }
        *heading = m_job.ccw ? util::pi / 2 : -util::pi / 2;
        return true;
    }
    if (rh < 0.1 * m_r)
        return false;
    m_links.add(AdaptiveSection::Helix, std::vector<P2>{c}, rh);
    *start = m_links.pos();
    *heading = m_job.ccw ? util::pi / 2 : -util::pi / 2;
    return true;
}

double Planner::deepestPoint(IPaths const& polys, P2* centre) const
{
    double inset = 0;
    // The bisection's next few tries side by side on the job's threads.
    InsetSearch search(polys, m_arcTol, 30, true);
    int levels = 1;
    while (m_arena && levels < 3 && (2 << levels) - 1 <= m_job.threads)
        ++levels;
    while (!search.done())
        search.steps(levels, [&](std::size_t n, auto task) { forEachIndex(m_arena.get(), n, 1, task); });
    *centre = m_scale.toReal(deepestOf(polys, search, &inset));
    return m_scale.toReal(static_cast<cInt>(inset));
}

}  // namespace adaptive
}  // namespace engine2d
