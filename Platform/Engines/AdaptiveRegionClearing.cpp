#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {
namespace adaptive {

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
    std::size_t todo0 = m_starts.aim(target);
    if (todo0 == 0)
        return true;
    // The laps over open stock may have left this piece nothing.
    P2 first;
    if (m_job.openStock && m_links.hasPos() && m_starts.nearestStockTo(m_links.pos(), &first) < 0) {
        m_cellsDone += todo0;
        return true;
    }

    P2 start;
    double heading = 0;
    if (entered) {
        P2 u;
        start = m_links.pos();
        if (m_starts.nearestStockTo(m_links.pos(), &u) >= 0)
            heading = headingAlong(m_links.pos(), u, m_job.ccw);
    } else if (!m_entries.enter(piece, mine, &start, &heading)) {
        return false;
    }
    m_starts.fresh();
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
    double limit = 50.0 * m_starts.aimed() * m_h * m_h / (m_s * m_r) + 1000;
    for (int restarts = 0; restarts < limit; ++restarts) {
        if (m_job.checkCancel)
            m_job.checkCancel();
        if (m_job.progress && m_stockCells > 0)
            m_job.progress(double(m_cellsDone + todo0 - std::min(todo0, m_starts.left())) / m_stockCells);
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
            m_starts.markDead(start, 0.5 * m_s);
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
            m_starts.giveUp(lastPath.back(), 1.6 * m_r);
        else if (hook)
            m_starts.giveUpCrescent(lastPath.back(), 1.6 * m_r, m_bands.band() > 0 ? m_s : 2 * m_r);
        else if (grazes > 0)
            m_starts.giveUpThin(lastPath.back(), 1.6 * m_r, 0.5 * m_s);
        if (pending >= 0 && m_removal.uncut(static_cast<std::size_t>(pending), 0.25 * m_h)) {
            if (fromAnchor)
                anchored = false;
            else
                m_starts.giveUp(m_grid.centre(pending), 0.5 * m_s);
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
            pending = fromAnchor ? m_starts.nearestStockTo(anchor, &u) : m_starts.nearestStock(&u);
            if (pending < 0) {
                m_cellsDone += todo0;
                return true;
            }
            found = m_starts.startNear(u, mine, &start, &heading);
            // Stock not beside cut area: the nearest place that is.
            if (!found && m_starts.nextStart(mine, &start, &heading)) {
                found = true;
                pending = -1;
            }
            if (!found) {
                m_starts.giveUp(u, 0.5 * m_s);
                continue;
            }
            // Open stock: backing up along the band leads the start out of
            // the stock, where the path only crosses air before it cuts and
            // the way back to the next start grows by as much.
            if (!m_job.openStock)
                m_starts.upstream(mine, &start, &heading);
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
                m_starts.markDead(start, 0.5 * m_s);
                if (fromAnchor)
                    anchored = false;
                else if (pending >= 0)
                    m_starts.giveUp(u, 0.5 * m_s);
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
        if (m_ways.linkTo(start, near, m_job.openStock))
            continue;
        // A path from here that just took nothing is not run again.
        bool stuck = !took && dist(ranFrom, m_links.pos()) < 0.5 * m_h;
        if (dist(m_links.pos(), start) <= m_r + m_s && !stuck) {
            // The stock is in reach from here: the path starts here.
            P2 u;
            if (m_starts.nearestStockTo(m_links.pos(), &u) >= 0)
                heading = headingAlong(m_links.pos(), u, m_job.ccw);
            start = m_links.pos();
            continue;
        }
        // From above, where the tool disc holds no uncut stock.
        P2 q;
        if (!m_removal.dropClear(start)) {
            if (!m_ways.clearBeside(start, &q)) {
                // Nowhere to go down beside this stock: it is left to
                // the caller, and the path runs from where the tool is.
                P2 u;
                if (m_starts.nearestStockTo(start, &u) >= 0)
                    m_starts.giveUp(u, 0.5 * m_s);
                m_starts.markDead(start, 0.5 * m_s);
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

}  // namespace adaptive
}  // namespace engine2d
