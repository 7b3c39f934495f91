#include "Platform/Engines/AdaptiveLinkPlanner.h"

#include "Common/Util/MathConstants.h"

namespace engine2d {
namespace adaptive {

void stampSection(RemovalState& removal, AdaptiveSection const& s)
{
    if (s.kind == AdaptiveSection::Link || s.pts.empty())
        return;
    if (s.kind != AdaptiveSection::Helix) {
        removal.stampPolyline(s.pts);
        return;
    }
    int const n = 72;
    std::vector<P2> circle;
    for (int k = 0; k <= n; ++k)
        circle.push_back(P2(s.pts[0][0] + s.radius * std::cos(2 * util::pi * k / n),
                            s.pts[0][1] + s.radius * std::sin(2 * util::pi * k / n)));
    removal.stampPolyline(circle);
}

void LinkPlanner::startLink(std::vector<P2> const& route)
{
    // The tool has only just come down from above: where it can come
    // down at the end as well, it does so there rather than link.
    if (!m_linkPending && !m_sections.empty() && m_sections.back().kind == AdaptiveSection::Drop &&
        m_removal->dropClear(route.back())) {
        m_sections.pop_back();
        add(AdaptiveSection::Drop, std::vector<P2>{route.back()});
        return;
    }
    if (m_linkPending) {
        m_linkRoute.insert(m_linkRoute.end(), route.begin() + 1, route.end());
    } else {
        m_linkPending = true;
        m_linkRoute = route;
        m_linkHasHeading = m_hasHeading;
        m_linkHeading = m_heading;
        m_removal->startLog();
    }
    m_pos = route.back();
    m_hasPos = true;
}

void LinkPlanner::dropLink()
{
    m_linkPending = false;
    m_removal->stopLog();
}

void LinkPlanner::flushLink(std::vector<P2> const& next)
{
    m_removal->undoLog();
    std::vector<AdaptiveSection> out;
    P2 dout;
    bool turns = m_set.linkRadius > 4 * m_set.tolerance && m_linkHasHeading && next.size() > 1 &&
                 unit(next[0], next[1], &dout);
    if (!(turns && (roundLink(m_linkRoute, m_linkHeading, dout, &out, 0) ||
                    roundLink(m_linkRoute, m_linkHeading, dout, &out, 1)))) {
        out.assign(1, AdaptiveSection());
        out[0].kind = AdaptiveSection::Link;
        out[0].pts = m_linkRoute;
        // No smooth way cuts nothing: a smooth one that cuts lightly, or
        // the route, is taken at the cutting feed.
        if (turns) {
            if (!roundLink(m_linkRoute, m_linkHeading, dout, &out, 2))
                out[0].kind = AdaptiveSection::Cut;
        }
    }
    // The link's own cuts are not logged: the changes after them, taken
    // again, only come nearer.
    m_removal->endUndo();
    m_linkPending = false;
    for (AdaptiveSection const& x : out)
        if (x.kind == AdaptiveSection::Cut)
            m_removal->stampPolyline(x.pts);
    m_removal->redoLog();
    m_sections.insert(m_sections.end(), out.begin(), out.end());
}

std::vector<LinkPlanner::Way> LinkPlanner::candidateWays(std::vector<P2> const& route, P2 const& din, P2 const& dout, double rho) const
{
    P2 const a = route.front(), b = route.back();
    std::size_t n = route.size();
    std::vector<Way> ways;
    if (n == 2) {
        for (RoundLink const& l : roundLinks(a, din, b, dout, rho))
            ways.push_back(Way{l.first, l.second, l.t1, l.t2, l.length});
        return ways;
    }
    P2 back(-dout[0], -dout[1]);
    for (int s1 : {1, -1})
        for (int s2 : {1, -1}) {
            Way w;
            if (!turnToward(a, din, route[1], rho, s1, &w.first, &w.t1) ||
                !turnToward(b, back, route[n - 2], rho, s2, &w.second, &w.t2))
                continue;
            // Driven forward, the turn into b runs the other way.
            w.second.side = -s2;
            w.length = rho * (w.first.sweep + w.second.sweep) + dist(w.t1, route[1]) + dist(route[n - 2], w.t2);
            ways.push_back(w);
        }
    std::stable_sort(ways.begin(), ways.end(), [](Way const& x, Way const& y) { return x.length < y.length; });
    return ways;
}

void LinkPlanner::fineWay(std::vector<P2> const& route, Way const& w, double rho, double fine, std::vector<P2>* pts,
                      std::vector<int>* turn) const
{
    pts->assign(1, route.front());
    turn->assign(1, 0);
    auto arcTo = [&](P2 const& from, LinkTurn const& t, int id) {
        if (t.sweep * rho <= 1e-9)
            return;
        for (P2 const& q : turnPoints(from, t, rho, fine)) {
            pts->push_back(q);
            turn->push_back(id);
        }
    };
    auto lineTo = [&](P2 const& q) {
        if (dist(pts->back(), q) > 1e-12) {
            pts->push_back(q);
            turn->push_back(0);
        }
    };
    arcTo(route.front(), w.first, 1);
    for (std::size_t i = 1; i + 1 < route.size(); ++i)
        lineTo(route[i]);
    lineTo(w.t2);
    arcTo(w.t2, w.second, 2);
    // The turn ends on the route's end up to rounding.
    if (pts->size() < 2)
        lineTo(route.back());
    pts->back() = route.back();
}

bool LinkPlanner::roundLink(std::vector<P2> const& route, P2 const& din, P2 const& dout, std::vector<AdaptiveSection>* out,
                        int mode) const
{
    double rho = m_set.linkRadius;
    for (int tries = 0; tries < 3; ++tries, rho *= 0.5) {
        // Where the full radius does not fit, halved down to the minimum.
        if (rho <= 4 * m_set.tolerance || (tries > 0 && rho < m_set.minLinkRadius))
            break;
        // Chords checked this close to the arcs leave them no room to
        // touch; where a cut takes over on a turn, its first edge keeps
        // within the smooth-join angle of the turn.
        double fine = 2 * std::acos(std::max(0.0, 1 - 0.02 * m_removal->cell() / rho));
        if (mode == 1)
            fine = std::min(fine, 0.08);
        std::vector<Way> ways = candidateWays(route, din, dout, rho);
        // Splitting is costly: only the shortest ways at the full radius.
        if (mode == 1) {
            if (tries > 0)
                break;
            ways.resize(std::min<std::size_t>(ways.size(), 2));
        }
        // One way tried: false (res untouched) when it does not serve.
        auto attempt = [&](Way const& w, std::vector<AdaptiveSection>* res) {
            std::vector<P2> pts;
            std::vector<int> turn;
            fineWay(route, w, rho, fine, &pts, &turn);
            std::size_t m = pts.size() - 1, lo = 0, hi = m;
            if (mode == 0) {
                if (!wayClear(pts))
                    return false;
            } else if (mode == 1) {
                // Cuts at the ends up to the first edge from each end
                // that cuts nothing; all between must cut nothing.
                while (lo < m && !sweepClear(pts[lo], pts[lo + 1]))
                    ++lo;
                while (hi > lo + 1 && !sweepClear(pts[hi - 1], pts[hi]))
                    --hi;
                if (lo >= hi || !wayClear(std::vector<P2>(pts.begin() + lo, pts.begin() + hi + 1)))
                    return false;
                std::vector<P2> head(pts.begin(), pts.begin() + lo + 1), tail(pts.begin() + hi, pts.end());
                if ((lo > 0 && !(segmentsInside(head) && cutWayLight(head))) ||
                    (hi < m && !(segmentsInside(tail) && cutWayLight(tail))))
                    return false;
            } else {
                if (!(segmentsInside(pts) && cutWayLight(pts)))
                    return false;
                AdaptiveSection c;
                c.kind = AdaptiveSection::Cut;
                c.pts = pts;
                res->assign(1, c);
                return true;
            }
            res->clear();
            if (lo > 0) {
                AdaptiveSection c;
                c.kind = AdaptiveSection::Cut;
                c.pts.assign(pts.begin(), pts.begin() + lo + 1);
                res->push_back(c);
            }
            // The link: arcs of at most 0.95 of a half turn.
            AdaptiveSection l;
            l.kind = AdaptiveSection::Link;
            l.pts.assign(1, pts[lo]);
            l.arcs.assign(1, 0.0);
            double step = 0;
            for (std::size_t i = lo + 1; i <= hi; ++i) {
                if (turn[i] == 0) {
                    l.pts.push_back(pts[i]);
                    l.arcs.push_back(0.0);
                    continue;
                }
                LinkTurn const& t = turn[i] == 1 ? w.first : w.second;
                double piece = std::acos(std::max(-1.0, std::min(1.0, 1 - 0.5 * dist(pts[i - 1], pts[i]) * dist(pts[i - 1], pts[i]) / (rho * rho))));
                step += piece;
                bool last = i == hi || turn[i + 1] != turn[i];
                if (last || step + piece > 0.95 * util::pi) {
                    l.pts.push_back(pts[i]);
                    l.arcs.push_back(t.side * rho);
                    step = 0;
                }
            }
            res->push_back(l);
            if (hi < m) {
                AdaptiveSection c;
                c.kind = AdaptiveSection::Cut;
                c.pts.assign(pts.begin() + hi, pts.end());
                res->push_back(c);
            }
            return true;
        };
        // The ways that split cost far more than handing them to threads:
        // on more threads they are tried side by side, and the first in
        // order that serves is taken.
        if (mode == 1 && m_set.arena && ways.size() > 1) {
            std::vector<std::vector<AdaptiveSection>> res(ways.size());
            std::size_t k = firstFalse(m_set.arena, ways.size(), 1,
                                       [&](std::size_t i) { return !attempt(ways[i], &res[i]); });
            if (k < ways.size()) {
                out->swap(res[k]);
                return true;
            }
            continue;
        }
        for (Way const& w : ways)
            if (attempt(w, out))
                return true;
    }
    return false;
}

bool LinkPlanner::segmentsInside(std::vector<P2> const& way) const
{
    for (std::size_t i = 1; i < way.size(); ++i)
        if (!m_removal->segmentInside(way[i - 1], way[i]))
            return false;
    return true;
}

bool LinkPlanner::wayClear(std::vector<P2> const& way) const
{
    if (worthSplitting(way))
        return waySweepsClear(way);
    for (std::size_t i = 1; i < way.size(); ++i)
        if (!sweepClear(way[i - 1], way[i]))
            return false;
    return true;
}

bool LinkPlanner::sweepClear(P2 const& a, P2 const& b) const
{
    if (worthSplitting(std::vector<P2>{a, b}))
        return waySweepsClear(std::vector<P2>{a, b});
    if (!m_removal->segmentInside(a, b) || !offKeptCells(a, b))
        return false;
    int n = std::max(1, boundedCount(dist(a, b) / (0.5 * m_removal->cell()), kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
    for (int k = 1; k <= n; ++k)
        if (!sweepSampleClear(a, b, n, k))
            return false;
    return true;
}

bool LinkPlanner::sweepSampleClear(P2 const& a, P2 const& b, int n, int k) const
{
    // The cuts come out as arcs within the tolerance of their points; the
    // removal measure's own raster finds a sliver a few hundredths of a
    // cell past that, which a link then grazes.
    double const edge = m_set.r - m_set.tolerance - 0.2 * m_removal->cell();
    double t = double(k) / n, t0 = double(k - 1) / n;
    P2 q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
    if (!m_removal->hotNear(q))
        return true;
    P2 p = k == 1 ? a : P2(a[0] + t0 * (b[0] - a[0]), a[1] + t0 * (b[1] - a[1]));
    // Stock between rim samples reaching past the margin is seen at a
    // sample: the margin is far deeper than the rim's sag between them.
    auto touch = [](P2 const&) { return false; };
    // As in rimAngle: the samples ahead lie out of the sweep, those
    // behind in it; only the sides are tested against it.
    int k0, k1, k2, k3;
    if (m_removal->rimArcs(q, a, p, &k0, &k1, &k2, &k3))
        return m_removal->rimSamplesInStock(q, edge, nullptr, nullptr, k0, k1, touch, true) &&
               m_removal->rimSamplesInStock(q, edge, &a, &p, k1, k2, touch, true) &&
               m_removal->rimSamplesInStock(q, edge, &a, &p, k3, k0 + static_cast<int>(m_removal->rim().size()), touch, true);
    return m_removal->rimSamplesInStock(q, edge, &a, &p, 0, static_cast<int>(m_removal->rim().size()), touch, true);
}

bool LinkPlanner::worthSplitting(std::vector<P2> const& way) const
{
    if (!m_set.arena)
        return false;
    double length = 0;
    for (std::size_t i = 1; i < way.size(); ++i)
        length += dist(way[i - 1], way[i]);
    return length > 256 * (0.5 * m_removal->cell());
}

bool LinkPlanner::waySweepsClear(std::vector<P2> const& way) const
{
    struct Unit {
        std::size_t seg;
        int n, k0, k1;  // samples k0..k1 of n; k0 == 0: the centre area check
    };
    // Most samples end at the cheap hot-cell check: a task of a few
    // costs less than handing it to another thread.
    int const chunk = 16;
    std::vector<Unit> units;
    for (std::size_t i = 1; i < way.size(); ++i) {
        units.push_back(Unit{i, 0, 0, 0});
        // Too many samples: the area check refuses the job, as in order.
        double c = std::ceil(dist(way[i - 1], way[i]) / (0.5 * m_removal->cell()));
        if (!(std::isfinite(c) && c <= static_cast<double>(kMaxSteps)))
            continue;
        int n = std::max(1, static_cast<int>(c));
        units.back().n = n;
        for (int k = 1; k <= n; k += chunk)
            units.push_back(Unit{i, n, k, std::min(n, k + chunk - 1)});
    }
    return firstFalse(m_set.arena, units.size(), 1, [&](std::size_t u) {
               Unit const& x = units[u];
               P2 const &a = way[x.seg - 1], &b = way[x.seg];
               if (x.k0 == 0)
                   return m_removal->segmentInside(a, b) && offKeptCells(a, b);
               for (int k = x.k0; k <= x.k1; ++k)
                   if (!sweepSampleClear(a, b, x.n, k))
                       return false;
               return true;
           }) == units.size();
}

bool LinkPlanner::cutWayLight(std::vector<P2> const& way) const
{
    for (std::size_t i = 1; i < way.size(); ++i) {
        P2 a = way[i - 1], b = way[i];
        int n = std::max(1, boundedCount(dist(a, b) / m_set.stepMin, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        P2 p = a;
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n;
            P2 q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
            if (m_removal->rimAngle(q, p) > m_set.aim)
                return false;
            p = q;
        }
    }
    return true;
}

bool LinkPlanner::offKeptCells(P2 const& a, P2 const& b) const
{
    if (!m_keepOff)
        return true;
    // As the sweep's samples: stock within the cuts' tolerance of the rim
    // is not met.
    double const edge = m_set.r - m_set.tolerance - 0.2 * m_removal->cell();
    int i0, i1, j0, j1;
    m_removal->cellsAbout(a, b, edge, &i0, &i1, &j0, &j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            if (!(*m_keepOff)[m_removal->index(i, j)])
                continue;
            P2 const c(m_removal->x0() + (i + 0.5) * m_removal->cell(), m_removal->y0() + (j + 0.5) * m_removal->cell());
            if (shorterThan(segOffset(c, a, b), edge, true))
                return false;
        }
    return true;
}

bool LinkPlanner::straightLinkClear(P2 const& a, P2 const& b) const
{
    if (!offKeptCells(a, b))
        return false;
    double len = dist(a, b);
    int n = std::max(1, boundedCount(len / (0.5 * m_removal->cell()), kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
    for (int k = 0; k <= n; ++k) {
        double t = double(k) / n;
        if (!m_removal->insideAt(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))))
            return false;
    }
    double reach = m_set.r + 0.5 * m_removal->cell();
    int i0, i1, j0, j1;
    m_removal->cellsAbout(a, b, reach, &i0, &i1, &j0, &j1);
    double const dy = b[1] - a[1];
    for (int j = j0; j <= j1; ++j) {
        // Only the row's cells beside the part of a-b within reach of
        // the row (a cell more each way) can lie within reach of it.
        double yc = m_removal->y0() + (j + 0.5) * m_removal->cell();
        double t0 = 0, t1 = 1;
        if (dy != 0) {
            double u0 = (yc - reach - m_removal->cell() - a[1]) / dy, u1 = (yc + reach + m_removal->cell() - a[1]) / dy;
            t0 = std::max(0.0, std::min(u0, u1));
            t1 = std::min(1.0, std::max(u0, u1));
            if (t0 > t1)
                continue;
        }
        double x0 = a[0] + t0 * (b[0] - a[0]), x1 = a[0] + t1 * (b[0] - a[0]);
        int ri0 = std::max(i0, static_cast<int>(floorToLong((std::min(x0, x1) - reach - m_removal->cell() - m_removal->x0()) / m_removal->cell())) - 1);
        int ri1 = std::min(i1, static_cast<int>(floorToLong((std::max(x0, x1) + reach + m_removal->cell() - m_removal->x0()) / m_removal->cell())) + 1);
        for (int i = ri0; i <= ri1; ++i) {
            std::size_t c = m_removal->index(i, j);
            if (!m_removal->uncut(c, m_slack))
                continue;
            if (shorterThan(segOffset(P2(m_removal->x0() + (i + 0.5) * m_removal->cell(), yc), a, b), reach, true))
                return false;
        }
    }
    return true;
}

void LinkPlanner::add(AdaptiveSection::Kind kind, std::vector<P2> const& pts, double radius)
{
    if (m_linkPending) {
        if (kind == AdaptiveSection::Helix || kind == AdaptiveSection::Drop || kind == AdaptiveSection::Hole)
            dropLink();
        else
            flushLink(pts);
    }
    AdaptiveSection s;
    s.kind = kind;
    s.pts = pts;
    s.radius = radius;
    m_sections.push_back(s);
    m_pos = pts.back();
    m_hasPos = true;
    stampSection(*m_removal, s);
    if (kind == AdaptiveSection::Helix) {
        m_pos = P2(pts[0][0] + radius, pts[0][1]);
        // The helix comes back to its start turning the way it cut.
        m_hasHeading = true;
        m_heading = m_set.ccw ? P2(0, 1) : P2(0, -1);
    } else {
        m_hasHeading = false;
        bool down = kind == AdaptiveSection::Drop || kind == AdaptiveSection::Hole;
        for (std::size_t i = pts.size(); !down && i > 1 && !m_hasHeading; --i)
            m_hasHeading = unit(pts[i - 2], pts[i - 1], &m_heading);
    }
}

bool LinkPlanner::unit(P2 const& a, P2 const& b, P2* d)
{
    double l = dist(a, b);
    if (!(l > 1e-12))
        return false;
    *d = P2((b[0] - a[0]) / l, (b[1] - a[1]) / l);
    return true;
}

}  // namespace adaptive
}  // namespace engine2d
