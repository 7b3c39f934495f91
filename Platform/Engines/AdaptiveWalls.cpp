#include "Platform/Engines/AdaptiveWalls.h"
#include "Platform/Engines/AdaptiveRings.h"
#include "Platform/Engines/DeadEndSlots.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

void WallPass::run(double inset, IPaths const* lap)
{
    std::vector<std::vector<P2>> pieces;
    std::vector<char> closed;
    if (m_job->partialStock) {
        // Only the stretches of the wall from which the tool reaches stock.
        IPaths open;
        for (IPath c : m_job->centre) {
            c.push_back(c.front());
            open.push_back(c);
        }
        IPaths band = offsetPolygons(m_job->stock, m_scale.toIntLength(m_set.r + 2 * m_set.h), m_set.arcTol);
        if (m_job->openStock)
            band = clipPolygons(band, sweepClosedPaths(m_job->part, m_scale.toIntLength(m_job->wallOffset + m_set.delta + 2 * m_set.h), m_set.arcTol), ctIntersection);
        for (IPath const& piece : clipOpenPaths(open, band, ctIntersection)) {
            pieces.push_back(toReal(piece, m_scale));
            closed.push_back(0);
        }
    } else if (!m_job->openStock) {
        for (IPath const& c : inset > 0 ? *lap : m_job->centre) {
            pieces.push_back(toReal(c, m_scale));
            closed.push_back(1);
            if (!(inset > 0))
                acrossSlottedEnds(&pieces.back());
        }
    } else {
        IPaths open;
        for (IPath c : inset > 0 ? *lap : m_job->centre) {
            c.push_back(c.front());
            open.push_back(c);
        }
        IPaths band = sweepClosedPaths(m_job->part, m_scale.toIntLength(m_job->wallOffset + inset + m_set.delta + 2 * m_set.h), m_set.arcTol);
        for (IPath const& piece : clipOpenPaths(open, band, ctIntersection)) {
            pieces.push_back(toReal(piece, m_scale));
            closed.push_back(0);
        }
    }
    bool const open = m_job->partialStock || m_job->openStock;
    // A stretch's start may lie round the far side of a wall reaching in
    // or of an island: from above rather than all the way round.
    auto reach = [&](P2 const& q) { return !m_job->partialStock ? m_moves->goToOrDrop(q) : m_moves->goTo(q); };
    if (open)
        orderOpen(m_job->partialStock || !(inset > 0) ? m_job->centre : *lap, &pieces, &closed);
    std::vector<char> done(pieces.size(), 0);
    for (std::size_t left = pieces.size(); left > 0; --left) {
        if (m_job->checkCancel)
            m_job->checkCancel();
        // Over open stock the way to a stretch may run round an island: it
        // is judged by the route, not the straight line.
        std::size_t pick, at;
        std::tie(pick, at) = nearestStart(pieces, closed, done, [&](P2 const& q) {
            return !m_links->hasPos() ? 0.0 : open ? m_moves->tripLength(m_links->pos(), q) : dist(m_links->pos(), q);
        });
        done[pick] = 1;
        std::vector<P2> pts = pieces[pick];
        if (pts.size() < 2)
            continue;
        if (closed[pick]) {
            // Clipper's outer contours run counter-clockwise, holes clockwise.
            std::vector<P2> r(pts.begin() + at, pts.end());
            r.insert(r.end(), pts.begin(), pts.begin() + at + 1);
            pts.swap(r);
            if (!m_job->ccw)
                std::reverse(pts.begin(), pts.end());
        }
        // Come in on a slant: from a clear place q beside the start to a
        // point a tool diameter on along the wall; false (the tool not
        // moved) when not even the start lies in a straight line from a
        // clear place.
        auto slantIn = [&](P2 q) {
            std::size_t k = 0;
            double run = 0;
            while (k + 1 < pts.size() && run < 2 * m_set.r) {
                double d = dist(pts[k], pts[k + 1]);
                // An open stretch is walked back to its start, and a
                // ring's stretch cut on the way in is cut again at the
                // lap's end: come in no farther than a tool diameter
                // on (on a ring, where an edge would carry it a tool
                // radius farther).
                if (run + d > 2 * m_set.r + (closed[pick] ? m_set.r : m_set.h)) {
                    double t = (2 * m_set.r - run) / d;
                    pts.insert(pts.begin() + k + 1, P2(pts[k][0] + t * (pts[k + 1][0] - pts[k][0]),
                                                       pts[k][1] + t * (pts[k + 1][1] - pts[k][1])));
                    ++k;
                    break;
                }
                run += d;
                ++k;
            }
            // The farthest wall point a straight cut reaches inside
            // the area, checked exactly: the raster misses a chord
            // across a corner by less than a cell, and at the tip
            // of a narrowing end that is a gouge.
            while (k > 0 && !inCentre(q, pts[k]))
                --k;
            // Not even the start in a straight line: a clear place
            // that has it.
            if (k == 0 && !inCentre(q, pts[0]) && !m_moves->clearBeside(pts[0], &q, true))
                return false;
            reach(q);
            std::vector<P2> pass(1, q);
            if (!closed[pick] && k > 0) {
                // Back along the wall to its start (the tip of a
                // narrowing end is cut head-on), then on.
                pass.insert(pass.end(), pts.rend() - k - 1, pts.rend());
                pass.insert(pass.end(), pts.begin() + 1, pts.end());
            } else {
                pass.insert(pass.end(), pts.begin() + k, pts.end());
                if (closed[pick])
                    pass.insert(pass.end(), pts.begin() + 1, pts.begin() + k + 1);
            }
            walk(pass, inset > 0);
            return true;
        };
        P2 q;
        if (!m_removal->dropClear(pts[0]) && m_moves->clearBeside(pts[0], &q) && slantIn(q))
            continue;
        if (reach(pts[0]))
            walk(pts, inset > 0);
        else if (closed[pick] && startClear(&pts))
            walk(pts, inset > 0);
        else if (inset <= 0)
            m_left.push_back(pts);
        // A lap no way leads to is dropped, and every lap outside it
        // starts about the same place: where stock the paths gave up lies
        // beside the nearest start, the lap starts farther round.
        else if (closed[pick] && turnToClearBeside(&pts, &q))
            slantIn(q);
    }
}

bool WallPass::turnToNearest(std::vector<P2>* ring, std::function<bool(P2 const&)> const& serves) const
{
    std::vector<P2>& pts = *ring;
    if (pts.size() < 3)
        return false;
    std::size_t const n = pts.size() - 1;  // the last point repeats the first
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t k = 1; k < n; ++k)
        order.emplace_back(dist(m_links->pos(), pts[k]), k);
    std::sort(order.begin(), order.end());
    for (auto const& o : order) {
        if (!serves(pts[o.second]))
            continue;
        std::vector<P2> r(pts.begin() + o.second, pts.begin() + n);
        r.insert(r.end(), pts.begin(), pts.begin() + o.second + 1);
        pts.swap(r);
        return true;
    }
    return false;
}

bool WallPass::turnToClearBeside(std::vector<P2>* ring, P2* q)
{
    if (!m_links->hasPos())
        return false;
    // Places a tool radius apart: the search beside each reaches farther.
    std::vector<P2> tried(1, ring->front());
    return turnToNearest(ring, [&](P2 const& x) {
        for (P2 const& t : tried)
            if (dist(t, x) < m_set.r)
                return false;
        if (tried.size() > 32)
            return false;
        tried.push_back(x);
        return m_moves->clearBeside(x, q);
    });
}

bool WallPass::startClear(std::vector<P2>* ring)
{
    return turnToNearest(ring, [&](P2 const& x) {
        return m_removal->dropClear(x) && (m_job->partialStock ? m_moves->goTo(x) : m_moves->goToOrDrop(x));
    });
}

void WallPass::orderOpen(IPaths const& area, std::vector<std::vector<P2>>* pieces, std::vector<char>* closed) const
{
    // The clipping keeps no direction on open stretches: each is turned
    // so that the area lies on its left (as on Clipper's closed rings),
    // or on its right for the other milling direction, judged by length
    // over all its edges.
    double const probe = std::max(m_job->tolerance, 1e-3);
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        std::vector<P2>& w = (*pieces)[i];
        if ((*closed)[i] || w.size() < 2)
            continue;
        double left = 0;
        for (std::size_t k = 1; k < w.size(); ++k) {
            double dx = w[k][0] - w[k - 1][0], dy = w[k][1] - w[k - 1][1];
            double len = std::hypot(dx, dy);
            if (len < 4 * probe)
                continue;
            P2 m(0.5 * (w[k][0] + w[k - 1][0]) - dy / len * probe, 0.5 * (w[k][1] + w[k - 1][1]) + dx / len * probe);
            P2 n(0.5 * (w[k][0] + w[k - 1][0]) + dy / len * probe, 0.5 * (w[k][1] + w[k - 1][1]) - dx / len * probe);
            bool ml = pointInPolygons(m_scale.toInt(m), area), nr = pointInPolygons(m_scale.toInt(n), area);
            if (ml != nr)
                left += ml ? len : -len;
        }
        if ((left < 0) == m_job->ccw)
            std::reverse(w.begin(), w.end());
    }
    // A ring's stretches that meet end to start (at the seam where the
    // ring was opened) are walked as one.
    double const seam = 1e-6;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        if ((*closed)[i] || (*pieces)[i].size() < 2)
            continue;
        for (bool joined = true; joined;) {
            joined = false;
            for (std::size_t j = 0; j < pieces->size(); ++j) {
                std::vector<P2>& a = (*pieces)[i];
                std::vector<P2>& b = (*pieces)[j];
                if (j == i || (*closed)[j] || b.size() < 2 || dist(a.back(), b.front()) > seam)
                    continue;
                a.insert(a.end(), b.begin() + 1, b.end());
                b.clear();
                joined = true;
            }
        }
    }
    for (std::size_t i = pieces->size(); i-- > 0;)
        if ((*pieces)[i].empty()) {
            pieces->erase(pieces->begin() + i);
            closed->erase(closed->begin() + i);
        }
}

std::pair<std::size_t, std::size_t> WallPass::nearestStart(std::vector<std::vector<P2>> const& pieces,
                                                           std::vector<char> const& closed,
                                                           std::vector<char> const& done,
                                                           std::function<double(P2 const&)> const& away)
{
    std::size_t pick = 0, at = 0;
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (done[i])
            continue;
        // An open stretch is walked one way only: from its start.
        for (std::size_t k = 0; k < pieces[i].size() && (closed[i] || k == 0); ++k) {
            double d = away(pieces[i][k]);
            if (d < best) {
                best = d;
                pick = i;
                at = k;
            }
        }
    }
    return {pick, at};
}

void WallPass::acrossSlottedEnds(std::vector<P2>* ring) const
{
    if ((*m_slottedEnds).empty() || ring->size() < 3)
        return;
    // The outline's points on a slotted dead end, found with its edges
    // (and the mouth's rounded corners) a little generous.
    IPaths ends = offsetPolygons((*m_slottedEnds), std::max(2.0, m_scale.toIntLength(0.25 * m_job->tolerance)), m_set.arcTol);
    std::size_t const n = ring->size();
    std::vector<char> on(n);
    std::size_t off = n;
    for (std::size_t k = 0; k < n; ++k) {
        on[k] = pointInPolygons(m_scale.toInt((*ring)[k]), ends) ? 1 : 0;
        if (!on[k] && off == n)
            off = k;
    }
    if (off == n)
        return;
    // From a point off them, round the ring once: each run of points on a
    // dead end gives way to the chord across its mouth, where that stays
    // in the centre area.
    std::vector<P2> out;
    for (std::size_t t = 0; t < n;) {
        std::size_t k = (off + t) % n;
        if (!on[k]) {
            out.push_back((*ring)[k]);
            ++t;
            continue;
        }
        std::size_t u = t;
        while (u < n && on[(off + u) % n])
            ++u;
        P2 const& a = (*ring)[k];
        P2 const& b = (*ring)[(off + u - 1) % n];
        if (u - t >= 3 && inCentre(a, b)) {
            out.push_back(a);
            out.push_back(b);
        } else {
            for (std::size_t v = t; v < u; ++v)
                out.push_back((*ring)[(off + v) % n]);
        }
        t = u;
    }
    ring->swap(out);
}

void WallPass::walk(std::vector<P2> const& pts, bool skipAir, double step)
{
    step = std::max(m_set.h, step > 0 ? step : 0.5 * m_set.stepMin);
    // The wall in short steps; corner: a vertex of the wall itself (the
    // sections keep only those, so the writer fits them as before).
    std::vector<P2> w(1, pts[0]);
    std::vector<char> corner(1, 1);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        P2 a = pts[i - 1], b = pts[i];
        int n = std::max(1, boundedCount(dist(a, b) / step, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n;
            w.push_back(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])));
            corner.push_back(k == n);
        }
    }
    std::vector<P2> cur(1, w[0]);
    P2 p = w[0];
    double quiet = 0;
    auto flush = [&]() {
        if (dist(cur.back(), p) > 0)
            cur.push_back(p);
        if (cur.size() > 1)
            m_links->add(AdaptiveSection::Wall, cur);
    };
    double const idle = 2.5 * 2 * util::pi / m_removal->rim().size();
    std::size_t stockFrom = 0;  // no long stretch in air before this step
    // Whether the steps from i on meet no stock for longer than the tool's
    // width; *j: the first step after them that meets some.
    auto longAir = [&](std::size_t i, std::size_t* j) {
        double run = 0;
        for (*j = i; *j < w.size() && run <= 2 * m_set.r && m_removal->rimAngle(w[*j], w[*j - 1]) < idle; ++*j)
            run += dist(w[*j - 1], w[*j]);
        while (run > 2 * m_set.r && *j < w.size() && m_removal->rimAngle(w[*j], w[*j - 1]) < idle)
            ++*j;
        return run > 2 * m_set.r;
    };
    // The tool to step t of the wall (with partial stock by a way that
    // stays down, else over the top where that way runs far round); false
    // when it gets there by no way.
    auto reach = [&](std::size_t t) { return m_job->partialStock ? m_moves->goTo(w[t]) : m_moves->goToOrDrop(w[t]); };
    auto restartAt = [&](std::size_t t) {
        p = w[t];
        cur.assign(1, p);
    };
    // Over the air from step *i - 1 to step j - 1 (the last before
    // stock), the pass starting again there (*i the step reached); false
    // when the tool gets there by no way. Where the tool cannot go down at
    // j - 1 and no straight link reaches it, the way there would cut its
    // slivers all along: an air step up to a tool diameter before it where
    // the tool can go down is taken instead, from above.
    auto overAir = [&](std::size_t* i, std::size_t j) {
        std::size_t t = j - 1;
        if (!m_job->partialStock && m_links->hasPos() && !m_removal->dropClear(w[t]) && !m_links->sweepClear(m_links->pos(), w[t])) {
            double run = 0;
            for (std::size_t k = t; k >= *i && run < 2 * m_set.r; --k) {
                run += dist(w[k - 1], w[k]);
                if (m_removal->dropClear(w[k - 1])) {
                    t = k - 1;
                    break;
                }
            }
        }
        if (!reach(t))
            return false;
        restartAt(t);
        quiet = 0;
        *i = t;
        return true;
    };
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (skipAir && i >= stockFrom) {
            // A long stretch that meets no stock is linked over, not cut.
            std::size_t j = i;
            bool air = longAir(i, &j);
            stockFrom = j;
            if (air) {
                flush();
                // A dead end whose mouth the lap has just opened is slotted
                // before the tool leaves it.
                m_moves->slotPassedEnds();
                if (j == w.size())
                    return;
                // The way round a wall the stretch wraps may be far
                // longer than going over it.
                if (overAir(&i, j))
                    continue;
                cur.assign(1, p);
            }
        }
        P2 q = w[i];
        quiet -= dist(p, q);
        double e = m_removal->rimAngle(q, p);
        if (e > m_set.goal && quiet <= 0) {
            std::size_t before = m_links->sections().size();
            flush();
            std::size_t flushed = m_links->sections().size();
            // Only what keeps the pass from going on is taken: once the
            // next tool radius of it is back under the aim, the pass
            // takes the rest at its own pitch, where each further path
            // about here only nibbled a crescent and came back.
            auto passLight = [&]() {
                if (m_removal->rimAngle(q, p) > m_set.aim)
                    return false;
                double run = 0;
                for (std::size_t k = i + 1; k < w.size() && run < m_set.r; ++k) {
                    run += dist(w[k - 1], w[k]);
                    if (m_removal->rimAngle(w[k], w[k - 1]) > m_set.goal)
                        return false;
                }
                return true;
            };
            // Where nothing could be taken, the next tool radius
            // of the wall is not tried again. A lap meets such a step
            // where the paths' front rounded a corner of the walls: paths
            // sent from there took a crescent of it at every lap in turn,
            // fanning out and back, the tool going round every corner once
            // per lap. The wall pass, the last lap, meets the same along
            // the band's rim, where the paths' arcs left their cusps: a
            // fan of short hooks there, each back over air. Either takes
            // that stock itself, slotting the steps that stay heavy. Not
            // round an island (a ring band): there the paths' front runs
            // with the laps and the heavy stock is a ring's length, not a
            // corner's.
            bool const lapTakes = !m_job->lapPaths && !m_ringBand;
            m_lapsTook = m_lapsTook || lapTakes;
            if (lapTakes || !m_moves->clearNear(q, m_set.r + m_set.s, passLight))
                quiet = m_set.r;
            if (skipAir) {
                // The paths may have opened a dead end's mouth, and left
                // the lap ahead in air: it is rejoined past that stretch
                // rather than at p.
                m_moves->slotPassedEnds();
                std::size_t j = i;
                if (longAir(i, &j)) {
                    if (j == w.size())
                        return;
                    if (overAir(&i, j)) {
                        stockFrom = j;
                        continue;
                    }
                }
            }
            if (!m_moves->goTo(p)) {
                // No way back: the paths stopped beyond stock that lies
                // between (the tip of a narrowing end). A lap leaves the
                // rest to the laps after it. The wall pass is the last:
                // it comes in again a little behind p, over its own cut,
                // and meets this step without sending paths, so what
                // stays heavy is slotted below. Only where no place
                // within a tool diameter back is reached is the rest of
                // the wall left to the caller.
                if (skipAir)
                    return;
                std::size_t k = i - 1;
                double run = 0;
                bool back = false;
                while (!back && k > 0 && run < 2 * m_set.r) {
                    run += dist(w[k - 1], w[k]);
                    --k;
                    back = reach(k);
                }
                if (back) {
                    quiet = run + dist(p, q) + m_set.r;
                    restartAt(k);
                    i = k;
                    continue;
                }
                std::vector<P2> rest(1, p);
                rest.insert(rest.end(), w.begin() + i, w.end());
                m_left.push_back(rest);
                return;
            }
            if (m_links->sections().size() == flushed && flushed > before) {
                // Nothing came between: the pass goes on unbroken.
                m_links->popSection();
            } else {
                cur.assign(1, p);
            }
            e = m_removal->rimAngle(q, p);
        }
        if (e > m_set.skip) {
            // A passage narrowing to less than the tool: its stock is
            // only reached head-on. The steps that stay heavy are cut as
            // a slot, up to the first step the pass takes at its own
            // load again; the pass goes on from there. The wall band the
            // paths leave is stock all along, so a slot that ran until
            // the tool disc held none went round the whole wall.
            flush();
            std::vector<P2> slot(1, p);
            std::size_t j = i;
            for (;; ++j) {
                m_removal->stamp(j == i ? p : w[j - 1], w[j]);
                bool const last = j + 1 == w.size() || m_removal->rimAngle(w[j + 1], w[j]) <= m_set.goal;
                if (corner[j] || last)
                    slot.push_back(w[j]);
                if (last)
                    break;
            }
            m_links->add(AdaptiveSection::Slot, slot);
            // On the wall's offset itself, full width: arcs fitted to it
            // would stray their tolerance toward the wall.
            m_links->lastSection().lines = true;
            p = w[j];
            cur.assign(1, p);
            i = j;
            continue;
        }
        m_removal->stamp(p, q);
        p = q;
        if (corner[i])
            cur.push_back(q);
    }
    flush();
}
bool WallPass::inCentre(P2 const& a, P2 const& b) const
{
    return polylineInArea(std::vector<P2>{a, b}, m_job->centre, m_scale);
}

}  // namespace adaptive
}  // namespace engine2d
