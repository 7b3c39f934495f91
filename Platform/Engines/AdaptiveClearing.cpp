#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/JobParamChecks.h"

#include "Platform/Engines/LinkTurns.h"
#include "Platform/Engines/RasterGrid.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>

namespace engine2d {

using namespace ClipperLib;

namespace {
double dist(P2 const& a, P2 const& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The planner's raster cell for a centre area of w by hgt.
double rasterCell(double r, double s, double w, double hgt)
{
    double h = std::min(r / 16, s / 3);
    // Keep the raster to a few million cells on very large jobs.
    return std::max(h, std::sqrt((w + 2 * r) * (hgt + 2 * r) / 4e6));
}

// From the nearest point of segment a-b to x.
P2 segOffset(P2 const& x, P2 const& a, P2 const& b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((x[0] - a[0]) * dx + (x[1] - a[1]) * dy) / l2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return P2(x[0] - a[0] - t * dx, x[1] - a[1] - t * dy);
}

// Whether the length of o is below d (orEqual: at most d). The square
// decides unless it lies within rounding of d's; hypot decides those.
bool shorterThan(P2 const& o, double d, bool orEqual = false)
{
    double q = o[0] * o[0] + o[1] * o[1], d2 = d * d;
    if (q < d2 * (1 - 1e-12))
        return true;
    if (q > d2 * (1 + 1e-12))
        return false;
    double e = std::hypot(o[0], o[1]);
    return orEqual ? e <= d : e < d;
}

std::vector<std::vector<P2>> toRings(IPaths const& paths, IntScale const& scale)
{
    std::vector<std::vector<P2>> rings;
    for (IPath const& path : paths) {
        rings.emplace_back();
        for (IntPoint const& ip : path)
            rings.back().push_back(scale.toReal(ip));
    }
    return rings;
}

std::vector<P2> toReal(IPath const& path, IntScale const& scale)
{
    std::vector<P2> pts;
    for (IntPoint const& ip : path)
        pts.push_back(scale.toReal(ip));
    return pts;
}

class Planner {
public:
    Planner(AdaptiveJob const& job, IntScale const& scale) : m_job(job), m_scale(scale)
    {
        m_r = job.toolRadius;
        m_s = std::max(1e-6, std::min(job.stepover, 2 * m_r));
        m_goal = straightCutEngagement(m_r, m_s);
        // Just under the target: the step's own rise in engagement and the
        // rim sampling stay inside the margin.
        m_aim = 0.9 * m_goal;
        // A wall step loading the tool beyond this is cut as a slot.
        m_skip = 1.08 * m_goal;
        m_arcTol = std::max(1.0, scale.toIntLength(0.25 * job.tolerance));

        cInt minX = std::numeric_limits<cInt>::max(), minY = minX;
        cInt maxX = std::numeric_limits<cInt>::min(), maxY = maxX;
        for (IPath const& path : job.centre)
            for (IntPoint const& ip : path) {
                minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
                minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
            }
        double w = scale.toReal(maxX - minX), hgt = scale.toReal(maxY - minY);
        double h = rasterCell(m_r, m_s, w, hgt);
        m_h = h;
        double margin = m_r + 6 * h;
        m_x0 = scale.toReal(minX) - margin;
        m_y0 = scale.toReal(minY) - margin;
        m_nx = boundedCount((w + 2 * margin) / h, kMaxRasterCells, "raster columns", "the geometry is too large for the tool or the tolerance") + 1;
        m_ny = boundedCount((hgt + 2 * margin) / h, kMaxRasterCells, "raster rows", "the geometry is too large for the tool or the tolerance") + 1;
        boundedCount(double(m_nx) * m_ny, kMaxRasterCells, "raster cells", "the geometry is too large for the tool or the tolerance");
        m_grid = RasterGrid(m_x0, m_y0, h, m_nx, m_ny);
        m_far = static_cast<float>(m_r + 4 * h);
        m_dist.assign(m_grid.size(), m_far);

        // Parts of the centre area this far from its wide parts are narrow
        // passages (cut as slots); pieces of the area inset by it get their
        // own entries.
        m_delta = 0.5 * m_s;
        m_stepMax = std::max(0.5 * h, std::min(0.8 * m_s, m_r));
        m_stepMin = std::min(m_stepMax, std::max(0.5 * h, 0.25 * m_s));
        m_minRadius = std::max(job.smoothingRadius, 0.2 * m_s);
        // Slivers thinner than twice a cusp between passes do not stop a link.
        m_linkSlack = m_s * m_s / (4 * m_r) + 0.5 * h;
        // Links keep to the cusps between passes where they can.
        m_fineSlack = 1.3 * m_s * m_s / (8 * m_r) + 0.25 * h;
        m_slack = m_linkSlack;

        int const n = 256;
        for (int k = 0; k < n; ++k) {
            double a = 2 * util::pi * k / n;
            m_rim.push_back(P2(m_r * std::cos(a), m_r * std::sin(a)));
        }
    }

    AdaptivePlan run()
    {
        AdaptivePlan plan;
        IPaths allowed = offsetPolygons(m_job.centre, -m_scale.toIntLength(m_delta), m_arcTol);
        CleanPolygons(allowed, 0.5 * m_arcTol);
        if (totalArea(allowed) <= 0)
            return plan;
        m_grid.fill(toRings(m_job.stock, m_scale), &m_stock, 1);
        m_tnx = (m_nx + kTile - 1) / kTile;
        m_tny = (m_ny + kTile - 1) / kTile;
        double const slacks[3] = {0.0, m_fineSlack, m_linkSlack};
        for (int k = 0; k < 3; ++k) {
            StockField& f = m_fields[k];
            f.slack = slacks[k];
            f.pad = static_cast<int>(std::ceil((k == 2 ? startReach() : m_r + 2 * m_h) / m_h)) + 1;
            f.dirty.assign(std::size_t(m_tnx) * m_tny, 1);
            f.dist.assign(m_grid.size(), 0.0f);
        }
        m_grid.fill(toRings(offsetPolygons(m_job.centre, -m_scale.toIntLength(m_h), m_arcTol), m_scale), &m_inside, 1);

        std::vector<IPaths> pieces = splitComponents(allowed);
        std::vector<char> done(pieces.size(), 0);
        m_stockCells = 0;
        for (std::uint8_t v : m_stock)
            m_stockCells += v;
        for (std::size_t left = pieces.size(); left > 0; --left) {
            // Nearest piece first.
            std::size_t pick = 0;
            double best = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (done[i])
                    continue;
                double d = m_hasPos ? distanceTo(pieces[i]) : 0.0;
                if (d < best) {
                    best = d;
                    pick = i;
                }
            }
            done[pick] = 1;
            if (!clearPiece(pieces[pick]))
                return plan;
        }
        cutNarrowPassages(allowed);
        finishWalls();
        dropLink();

        double uncutArea = 0;
        std::vector<std::uint8_t> reach;
        IPaths reachable = clipPolygons(offsetPolygons(m_job.centre, m_scale.toIntLength(m_r), m_arcTol), m_job.stock, ctIntersection);
        m_grid.fill(toRings(reachable, m_scale), &reach, 1);
        // What is left, as row runs of cells grown by a cell, so that the
        // polygons cover the stock the raster only samples.
        IPaths runs;
        cInt const g = static_cast<cInt>(std::ceil(m_scale.toIntLength(m_h)));
        for (int j = 0; j < m_ny; ++j)
            for (int i = 0; i < m_nx;) {
                std::size_t c = index(i, j);
                // The paths count stock within a quarter cell of the tool as cut.
                auto left = [&](std::size_t x) { return reach[x] && uncut(x, 0.25 * m_h); };
                if (!left(c)) {
                    ++i;
                    continue;
                }
                int k = i;
                while (k < m_nx && left(index(k, j)))
                    ++k;
                uncutArea += (k - i) * m_h * m_h;
                IntPoint lo = m_scale.toInt(P2(m_x0 + i * m_h, m_y0 + j * m_h));
                IntPoint hi = m_scale.toInt(P2(m_x0 + k * m_h, m_y0 + (j + 1) * m_h));
                runs.push_back(IPath{IntPoint(lo.X - g, lo.Y - g), IntPoint(hi.X + g, lo.Y - g),
                                     IntPoint(hi.X + g, hi.Y + g), IntPoint(lo.X - g, hi.Y + g)});
                i = k;
            }
        if (!runs.empty())
            plan.left = clipPolygons(clipPolygons(runs, IPaths(), ctUnion), m_job.stock, ctIntersection);
        plan.uncutArea = uncutArea;
        plan.ok = true;
        plan.sections.swap(m_sections);
        return plan;
    }

private:
    // Squared distances (in cells) to the nearest stock uncut beyond a slack.
    struct StockField {
        double slack = 0;
        int pad = 0;
        std::vector<float> dist;
        std::vector<std::uint8_t> dirty;  // per tile
    };

    // ---- raster of the cut ------------------------------------------------

    std::size_t index(int i, int j) const { return std::size_t(j) * m_nx + i; }

    double fieldAt(double x, double y) const
    {
        double fx = (x - m_x0) / m_h - 0.5, fy = (y - m_y0) / m_h - 0.5;
        long i = static_cast<long>(std::floor(fx)), j = static_cast<long>(std::floor(fy));
        double tx = fx - i, ty = fy - j;
        auto v = [&](long a, long b) -> double {
            if (a < 0 || b < 0 || a >= m_nx || b >= m_ny)
                return m_far;
            return m_dist[index(static_cast<int>(a), static_cast<int>(b))];
        };
        return (1 - ty) * ((1 - tx) * v(i, j) + tx * v(i + 1, j)) + ty * ((1 - tx) * v(i, j + 1) + tx * v(i + 1, j + 1));
    }

    bool isStockAt(P2 const& x) const
    {
        long c = m_grid.cellAt(x[0], x[1]);
        return c >= 0 && m_stock[c];
    }

    bool uncut(std::size_t c, double slack = 0) const { return m_stock[c] && m_dist[c] > m_r + slack; }

    bool insideAt(P2 const& x) const
    {
        long c = m_grid.cellAt(x[0], x[1]);
        return c >= 0 && m_inside[c];
    }

    // Inside cells lie at least 0.29 cells within the centre area; samples
    // half a cell apart keep the whole segment in it.
    bool segmentInside(P2 const& a, P2 const& b) const
    {
        int n = std::max(1, boundedCount(dist(a, b) / (0.5 * m_h), kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n;
            if (!insideAt(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))))
                return false;
        }
        return true;
    }

    // The cells of the box about segment a-b grown by `grow`, clipped to the raster.
    void cellsAbout(P2 const& a, P2 const& b, double grow, int* i0, int* i1, int* j0, int* j1) const
    {
        *i0 = std::max(0, static_cast<int>(std::floor((std::min(a[0], b[0]) - grow - m_x0) / m_h)));
        *i1 = std::min(m_nx - 1, static_cast<int>(std::ceil((std::max(a[0], b[0]) + grow - m_x0) / m_h)));
        *j0 = std::max(0, static_cast<int>(std::floor((std::min(a[1], b[1]) - grow - m_y0) / m_h)));
        *j1 = std::min(m_ny - 1, static_cast<int>(std::ceil((std::max(a[1], b[1]) + grow - m_y0) / m_h)));
    }

    // The tool centre moved along a-b: every cell keeps its distance to
    // the nearest centre position.
    void stamp(P2 const& a, P2 const& b)
    {
        double reach = m_far;
        int i0, i1, j0, j1;
        cellsAbout(a, b, reach, &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                P2 o = segOffset(P2(m_x0 + (i + 0.5) * m_h, m_y0 + (j + 0.5) * m_h), a, b);
                // Not nearer than the cell's distance now: nothing changes.
                if (!shorterThan(o, m_dist[index(i, j)]))
                    continue;
                lower(index(i, j), static_cast<float>(std::hypot(o[0], o[1])));
            }
    }

    // A cell comes nearer the cut: logged while a link is pending; stock
    // leaving the seeds of the start band marks its tile for a refresh.
    void lower(std::size_t idx, float d)
    {
        float& v = m_dist[idx];
        if (!(d < v))
            return;
        if (m_linkPending)
            m_log.push_back(Change{static_cast<std::uint32_t>(idx), v, d});
        if (m_stock[idx])
            for (StockField& f : m_fields) {
                double thr = m_r + f.slack;
                if (v > thr && d <= thr) {
                    f.dirty[(idx / m_nx) / kTile * m_tnx + (idx % m_nx) / kTile] = 1;
                    m_noStart = m_noStart && &f != &m_fields[2];
                }
            }
        v = d;
    }

    // Every centre position within rho of c is taken (a drilled hole).
    void stampDisc(P2 const& c, double rho)
    {
        int i0, i1, j0, j1;
        cellsAbout(c, c, rho + m_far, &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                P2 x(m_x0 + (i + 0.5) * m_h, m_y0 + (j + 0.5) * m_h);
                lower(index(i, j), static_cast<float>(std::max(0.0, dist(x, c) - rho)));
            }
    }

    void stampPolyline(std::vector<P2> const& pts)
    {
        if (pts.size() == 1)
            stamp(pts[0], pts[0]);
        for (std::size_t i = 1; i < pts.size(); ++i)
            stamp(pts[i - 1], pts[i]);
    }

    // f(offset) for each rim sample of the tool at q lying in stock whose
    // distance to the cut exceeds `edge`, leaving out what the sweep from
    // s0 to s1 covers; stops when f returns false.
    template <class F>
    void rimInStock(P2 const& q, double edge, P2 const& s0, P2 const& s1, F f) const
    {
        for (P2 const& o : m_rim) {
            P2 x(q[0] + o[0], q[1] + o[1]);
            if (!isStockAt(x) || fieldAt(x[0], x[1]) <= edge)
                continue;
            if (shorterThan(segOffset(x, s0, s1), m_r * (1 - 1e-6)))
                continue;
            if (!f(o))
                return;
        }
    }

    // The angle of the tool's rim in uncut stock with the tool at q, having
    // come from p. front: the part of it ahead of the tool on the side away
    // from the stock, where a cut along the stock finds none; stock there
    // means the tool is heading into it.
    double rimAngle(P2 const& q, P2 const& p, double* front = nullptr) const
    {
        int in = 0, ahead = 0;
        double dx = q[0] - p[0], dy = q[1] - p[1];
        double away = m_job.ccw ? 1.0 : -1.0;
        // The rim itself lies at r from q: only what the step swept before
        // reaching q counts as cut.
        rimInStock(q, m_r, p, q, [&](P2 const& o) {
            ++in;
            if (o[0] * dx + o[1] * dy >= 0 && away * (dx * o[1] - dy * o[0]) >= 0)
                ++ahead;
            return true;
        });
        if (front)
            *front = 2 * util::pi * ahead / m_rim.size();
        return 2 * util::pi * in / m_rim.size();
    }

    // noStock: none at all, cut or not (a plunge from above).
    bool discClear(P2 const& q, double slack, bool noStock = false) const
    {
        return !m_grid.discAny(q[0], q[1], m_r + m_h,
                               [&](std::size_t c) { return noStock ? m_stock[c] != 0 : uncut(c, slack); });
    }

    // The tool can go straight from a to b at the cutting level without
    // leaving the centre area and without cutting more than slivers.
    bool straightLinkClear(P2 const& a, P2 const& b) const
    {
        double len = dist(a, b);
        int n = std::max(1, boundedCount(len / (0.5 * m_h), kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        for (int k = 0; k <= n; ++k) {
            double t = double(k) / n;
            if (!insideAt(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))))
                return false;
        }
        double reach = m_r + 0.5 * m_h;
        int i0, i1, j0, j1;
        cellsAbout(a, b, reach, &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                std::size_t c = index(i, j);
                if (!uncut(c, m_slack))
                    continue;
                if (shorterThan(segOffset(P2(m_x0 + (i + 0.5) * m_h, m_y0 + (j + 0.5) * m_h), a, b), reach, true))
                    return false;
            }
        return true;
    }

    // ---- sections -----------------------------------------------------------

    void add(AdaptiveSection::Kind kind, std::vector<P2> const& pts, double radius = 0)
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
        if (kind == AdaptiveSection::Helix) {
            m_pos = P2(pts[0][0] + radius, pts[0][1]);
            int const n = 72;
            std::vector<P2> circle;
            for (int k = 0; k <= n; ++k)
                circle.push_back(P2(pts[0][0] + radius * std::cos(2 * util::pi * k / n),
                                    pts[0][1] + radius * std::sin(2 * util::pi * k / n)));
            stampPolyline(circle);
            // The helix comes back to its start turning the way it cut.
            m_hasHeading = true;
            m_heading = m_job.ccw ? P2(0, 1) : P2(0, -1);
        } else {
            stampPolyline(pts);
            m_hasHeading = false;
            bool down = kind == AdaptiveSection::Drop || kind == AdaptiveSection::Hole;
            for (std::size_t i = pts.size(); !down && i > 1 && !m_hasHeading; --i)
                m_hasHeading = unit(pts[i - 2], pts[i - 1], &m_heading);
        }
    }

    static bool unit(P2 const& a, P2 const& b, P2* d)
    {
        double l = dist(a, b);
        if (!(l > 1e-12))
            return false;
        *d = P2((b[0] - a[0]) / l, (b[1] - a[1]) / l);
        return true;
    }

    // ---- links ------------------------------------------------------------------
    // A link cuts nothing, so the next path is planned before it: the link
    // is kept pending (the raster changes meanwhile are logged) and built
    // when the next cut is added, with the headings at both ends known.

    void startLink(std::vector<P2> const& route)
    {
        if (m_linkPending) {
            m_linkRoute.insert(m_linkRoute.end(), route.begin() + 1, route.end());
        } else {
            m_linkPending = true;
            m_linkRoute = route;
            m_linkHasHeading = m_hasHeading;
            m_linkHeading = m_heading;
            m_log.clear();
        }
        m_pos = route.back();
        m_hasPos = true;
    }

    void dropLink()
    {
        m_linkPending = false;
        m_log.clear();
    }

    // Builds the pending link into a cut starting along next[0]-next[1],
    // judged on the raster as it was when the link was chosen.
    void flushLink(std::vector<P2> const& next)
    {
        for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
            m_dist[it->cell] = it->before;
        std::vector<AdaptiveSection> out;
        P2 dout;
        bool turns = m_job.linkRadius > 4 * m_job.tolerance && m_linkHasHeading && next.size() > 1 &&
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
        for (AdaptiveSection const& x : out)
            if (x.kind == AdaptiveSection::Cut)
                stampPolyline(x.pts);
        for (Change const& c : m_log)
            m_dist[c.cell] = std::min(m_dist[c.cell], c.after);
        m_linkPending = false;
        m_log.clear();
        m_sections.insert(m_sections.end(), out.begin(), out.end());
    }

    // A candidate link: the turn out of the start, the straight part
    // (through the route's inner points), the turn into the end.
    struct Way {
        LinkTurn first, second;
        P2 t1, t2;
        double length;
    };

    std::vector<Way> candidateWays(std::vector<P2> const& route, P2 const& din, P2 const& dout, double rho) const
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

    // The way as fine points; turn[i]: which turn the edge ending at
    // point i follows (0 straight, 1 the first, 2 the second).
    void fineWay(std::vector<P2> const& route, Way const& w, double rho, double fine, std::vector<P2>* pts,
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

    // The route with its ends turned on arcs of the link radius (or half,
    // or a quarter of it where the cut area is tight). mode 0: a link
    // cutting nothing; 1: a link between short cuts where the turns touch
    // stock (the cuts light); 2: one light cut. False when none fits.
    bool roundLink(std::vector<P2> const& route, P2 const& din, P2 const& dout, std::vector<AdaptiveSection>* out,
                   int mode) const
    {
        double rho = m_job.linkRadius;
        for (int tries = 0; tries < 3; ++tries, rho *= 0.5) {
            // Where the full radius does not fit, halved down to the minimum.
            if (rho <= 4 * m_job.tolerance || (tries > 0 && rho < m_job.minLinkRadius))
                break;
            // Chords checked this close to the arcs leave them no room to
            // touch; where a cut takes over on a turn, its first edge keeps
            // within the smooth-join angle of the turn.
            double fine = 2 * std::acos(std::max(0.0, 1 - 0.02 * m_h / rho));
            if (mode == 1)
                fine = std::min(fine, 0.08);
            std::vector<Way> ways = candidateWays(route, din, dout, rho);
            // Splitting is costly: only the shortest ways at the full radius.
            if (mode == 1) {
                if (tries > 0)
                    break;
                ways.resize(std::min<std::size_t>(ways.size(), 2));
            }
            for (Way const& w : ways) {
                std::vector<P2> pts;
                std::vector<int> turn;
                fineWay(route, w, rho, fine, &pts, &turn);
                std::size_t m = pts.size() - 1, lo = 0, hi = m;
                if (mode == 0) {
                    if (!wayClear(pts))
                        continue;
                } else if (mode == 1) {
                    // Cuts at the ends up to the first edge from each end
                    // that cuts nothing; all between must cut nothing.
                    while (lo < m && !sweepClear(pts[lo], pts[lo + 1]))
                        ++lo;
                    while (hi > lo + 1 && !sweepClear(pts[hi - 1], pts[hi]))
                        --hi;
                    if (lo >= hi || !wayClear(std::vector<P2>(pts.begin() + lo, pts.begin() + hi + 1)))
                        continue;
                    std::vector<P2> head(pts.begin(), pts.begin() + lo + 1), tail(pts.begin() + hi, pts.end());
                    if ((lo > 0 && !(segmentsInside(head) && cutWayLight(head))) ||
                        (hi < m && !(segmentsInside(tail) && cutWayLight(tail))))
                        continue;
                } else {
                    if (!(segmentsInside(pts) && cutWayLight(pts)))
                        continue;
                    AdaptiveSection c;
                    c.kind = AdaptiveSection::Cut;
                    c.pts = pts;
                    out->assign(1, c);
                    return true;
                }
                out->clear();
                if (lo > 0) {
                    AdaptiveSection c;
                    c.kind = AdaptiveSection::Cut;
                    c.pts.assign(pts.begin(), pts.begin() + lo + 1);
                    out->push_back(c);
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
                out->push_back(l);
                if (hi < m) {
                    AdaptiveSection c;
                    c.kind = AdaptiveSection::Cut;
                    c.pts.assign(pts.begin() + hi, pts.end());
                    out->push_back(c);
                }
                return true;
            }
        }
        return false;
    }

    bool segmentsInside(std::vector<P2> const& way) const
    {
        for (std::size_t i = 1; i < way.size(); ++i)
            if (!segmentInside(way[i - 1], way[i]))
                return false;
        return true;
    }

    // The tool along the polyline at the cutting level stays in the centre
    // area and its rim meets no uncut stock (with a small margin, so the
    // removal measure, on its own raster, sees none either).
    bool wayClear(std::vector<P2> const& way) const
    {
        for (std::size_t i = 1; i < way.size(); ++i)
            if (!sweepClear(way[i - 1], way[i]))
                return false;
        return true;
    }

    bool sweepClear(P2 const& a, P2 const& b) const
    {
        if (!segmentInside(a, b))
            return false;
        // The cuts come out as arcs within the tolerance of their points.
        double const edge = m_r - m_job.tolerance - 0.05 * m_h;
        int n = std::max(1, boundedCount(dist(a, b) / (0.5 * m_h), kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        P2 p = a;
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n;
            P2 q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
            // Stock between rim samples reaching past the margin is seen
            // at a sample: the margin is far deeper than the rim's sag
            // between them.
            bool touches = false;
            rimInStock(q, edge, a, p, [&](P2 const&) {
                touches = true;
                return false;
            });
            if (touches)
                return false;
            p = q;
        }
        return true;
    }

    // A way that cuts, taken as a cut: the rim in stock stays under the
    // aim all along, judged in steps as the paths' own.
    bool cutWayLight(std::vector<P2> const& way) const
    {
        for (std::size_t i = 1; i < way.size(); ++i) {
            P2 a = way[i - 1], b = way[i];
            int n = std::max(1, boundedCount(dist(a, b) / m_stepMin, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
            P2 p = a;
            for (int k = 1; k <= n; ++k) {
                double t = double(k) / n;
                P2 q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
                if (rimAngle(q, p) > m_aim)
                    return false;
                p = q;
            }
        }
        return true;
    }

    double distanceTo(IPaths const& paths) const
    {
        double best = std::numeric_limits<double>::max();
        for (IPath const& path : paths)
            for (IntPoint const& ip : path)
                best = std::min(best, dist(m_pos, m_scale.toReal(ip)));
        return best;
    }

    // ---- one piece of the area the paths may use ------------------------------

    bool clearPiece(IPaths const& piece)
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
            if (target[c] && m_stock[c])
                m_todo.push_back(static_cast<std::uint32_t>(c));
        m_target.swap(target);
        if (m_todo.empty())
            return true;
        indexTodo();
        std::size_t todo0 = m_todo.size();

        P2 start;
        double heading = 0;
        if (!enter(piece, mine, &start, &heading))
            return false;
        m_dead.assign(m_grid.size(), 0);
        m_noStart = false;
        long pending = -1;
        std::vector<P2> lastPath;
        int repeats = 0;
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
            bool took = runPath(start, heading, &path);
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
                add(AdaptiveSection::Cut, lastPath);
            // Stock a path was started for and did not take is given up,
            // a start that took nothing is not used again: every start
            // makes progress.
            if (!took)
                m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
            if (pending >= 0 && uncut(static_cast<std::size_t>(pending), 0.25 * m_h))
                giveUp(m_grid.centre(pending), 0.5 * m_s);
            bool found = false;
            while (!found) {
                P2 u;
                pending = nearestStock(&u);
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
                if (!found)
                    giveUp(u, 0.5 * m_s);
            }
            upstream(mine, &start, &heading);
            if (linkTo(start))
                continue;
            // A path from here that just took nothing is not run again.
            bool stuck = !took && dist(ranFrom, m_pos) < 0.5 * m_h;
            if (dist(m_pos, start) <= m_r + m_s && !stuck) {
                // The stock is in reach from here: the path starts here.
                P2 u;
                if (nearestStockTo(m_pos, &u) >= 0) {
                    double side = m_job.ccw ? 1.0 : -1.0;
                    heading = std::atan2(u[1] - m_pos[1], u[0] - m_pos[0]) + side * (0.5 * util::pi - 0.3);
                }
                start = m_pos;
                continue;
            }
            // From above, where the tool disc holds no uncut stock.
            P2 q;
            if (!discClear(start, 0)) {
                if (!clearBeside(start, &q)) {
                    // Nowhere to go down beside this stock: it is left to
                    // the caller, and the path runs from where the tool is.
                    P2 u;
                    if (nearestStockTo(start, &u) >= 0)
                        giveUp(u, 0.5 * m_s);
                    m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
                    pending = -1;
                    start = m_pos;
                    continue;
                }
                start = q;
            }
            add(AdaptiveSection::Drop, std::vector<P2>{start});
        }
        return true;
    }

    // The nearest stock often lies at the downstream end of a band the
    // paths can only take in their cutting direction: started there, each
    // path takes a sliver. Backing up along the band's edge while the
    // places stay clear and beside stock lets one path take the band.
    void upstream(std::vector<std::uint8_t> const& mine, P2* start, double* heading)
    {
        double const step = 0.5 * m_s;
        double const reach = m_r + m_s + 3 * m_h;
        double side = m_job.ccw ? 1.0 : -1.0;
        P2 q = *start;
        double hd = *heading;
        for (int k = 0; k < 40; ++k) {
            P2 c(q[0] - step * std::cos(hd), q[1] - step * std::sin(hd));
            long cell = m_grid.cellAt(c[0], c[1]);
            if (cell < 0 || !mine[cell] || !m_inside[cell] || m_dead[cell] || !segmentInside(q, c) ||
                !discClear(c, m_linkSlack))
                break;
            long best = -1;
            double bestD = std::numeric_limits<double>::max();
            m_grid.disc(c[0], c[1], reach, [&](std::size_t t) {
                if (m_target[t] && uncut(t, 0.25 * m_h)) {
                    double d = dist(m_grid.centre(t), c);
                    if (d < bestD) {
                        bestD = d;
                        best = static_cast<long>(t);
                    }
                }
            });
            if (best < 0)
                break;
            P2 u = m_grid.centre(best);
            double next = std::atan2(u[1] - c[1], u[0] - c[0]) + side * (0.5 * util::pi - 0.3);
            // The band turns away sharply: its end.
            if (std::cos(next - hd) < 0.5)
                break;
            q = c;
            hd = next;
        }
        *start = q;
        *heading = hd;
    }

    // The nearest place to the tool (in a window growing about it) whose
    // tool disc is clear and that has stock of the piece within a step:
    // where the next path begins, heading along that stock.
    bool nextStart(std::vector<std::uint8_t> const& mine, P2* start, double* heading)
    {
        // Nothing changed since no place anywhere served: none does.
        if (m_noStart)
            return false;
        StockField& sf = fieldFor(m_linkSlack);
        double reach = startReach();
        for (double grow = 3 * (m_r + m_s);; grow *= 2) {
            int i0, i1, j0, j1;
            cellsAbout(m_pos, m_pos, grow, &i0, &i1, &j0, &j1);
            bool whole = i0 == 0 && j0 == 0 && i1 == m_nx - 1 && j1 == m_ny - 1;
            double lo = (m_r + m_h) / m_h, hi = reach / m_h;
            std::vector<std::pair<double, std::size_t>> cand;
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    std::size_t c = index(i, j);
                    double v = sf.dist[c];
                    if (v <= lo * lo || v > hi * hi || !m_inside[c] || !mine[c] || m_dead[c])
                        continue;
                    cand.emplace_back(dist(m_grid.centre(c), m_pos), c);
                }
            std::sort(cand.begin(), cand.end());
            for (auto const& cd : cand) {
                P2 q = m_grid.centre(cd.second);
                // The nearest stock of the piece in reach.
                long best = -1;
                double bestD = std::numeric_limits<double>::max();
                m_grid.disc(q[0], q[1], reach, [&](std::size_t c) {
                    if (m_target[c] && uncut(c, 0.25 * m_h)) {
                        double d = dist(m_grid.centre(c), q);
                        if (d < bestD) {
                            bestD = d;
                            best = static_cast<long>(c);
                        }
                    }
                });
                if (best < 0) {
                    m_dead[cd.second] = 1;
                    continue;
                }
                P2 u = m_grid.centre(best);
                *start = q;
                double side = m_job.ccw ? 1.0 : -1.0;
                *heading = std::atan2(u[1] - q[1], u[0] - q[0]) + side * (0.5 * util::pi - 0.3);
                return true;
            }
            if (whole) {
                m_noStart = true;
                return false;
            }
        }
    }

    double startReach() const { return m_r + m_s + 2 * m_h; }

    // The squared distance (in cells) from each cell to the nearest stock
    // uncut beyond the slack, exact up to the field's pad: recomputed only
    // about the tiles where such stock was cut since.
    StockField& fieldFor(double slack)
    {
        StockField* sf = &m_fields[2];
        for (StockField& f : m_fields)
            if (f.slack == slack)
                sf = &f;
        refreshField(*sf);
        return *sf;
    }

    void refreshField(StockField& sf)
    {
        int const pad = sf.pad;
        std::vector<double> f;
        // Most tiles changed (the first use): one transform of the whole raster.
        if (4 * std::count(sf.dirty.begin(), sf.dirty.end(), 1) >= static_cast<long>(sf.dirty.size())) {
            f.resize(m_grid.size());
            for (std::size_t c = 0; c < f.size(); ++c)
                f[c] = uncut(c, sf.slack) ? 0.0 : 1e20;
            distanceTransform(&f, m_nx, m_ny);
            for (std::size_t c = 0; c < f.size(); ++c)
                sf.dist[c] = static_cast<float>(std::min(1e9, f[c]));
            std::fill(sf.dirty.begin(), sf.dirty.end(), 0);
            return;
        }
        for (int tj = 0; tj < m_tny; ++tj)
            for (int ti = 0; ti < m_tnx;) {
                if (!sf.dirty[std::size_t(tj) * m_tnx + ti]) {
                    ++ti;
                    continue;
                }
                int tk = ti;
                while (tk < m_tnx && sf.dirty[std::size_t(tj) * m_tnx + tk])
                    sf.dirty[std::size_t(tj) * m_tnx + tk++] = 0;
                // The cells within reach of the run's tiles, and the stock
                // within reach of those.
                int i0 = std::max(0, ti * kTile - pad), i1 = std::min(m_nx, tk * kTile + pad);
                int j0 = std::max(0, tj * kTile - pad), j1 = std::min(m_ny, (tj + 1) * kTile + pad);
                int si0 = std::max(0, i0 - pad), si1 = std::min(m_nx, i1 + pad);
                int sj0 = std::max(0, j0 - pad), sj1 = std::min(m_ny, j1 + pad);
                int W = si1 - si0, H = sj1 - sj0;
                f.assign(std::size_t(W) * H, 0.0);
                for (int j = 0; j < H; ++j)
                    for (int i = 0; i < W; ++i)
                        f[std::size_t(j) * W + i] = uncut(index(si0 + i, sj0 + j), sf.slack) ? 0.0 : 1e20;
                distanceTransform(&f, W, H);
                for (int j = j0; j < j1; ++j)
                    for (int i = i0; i < i1; ++i)
                        sf.dist[index(i, j)] = static_cast<float>(std::min(1e9, f[std::size_t(j - sj0) * W + (i - si0)]));
                ti = tk;
            }
    }

    // The first cut of a piece: outside the stock when some place of the
    // piece holds none, else a helix at its deepest point.
    bool enter(IPaths const& piece, std::vector<std::uint8_t> const& mine, P2* start, double* heading)
    {
        P2 c;
        double depth = deepestPoint(piece, &c) + m_delta;
        if (m_job.openStock) {
            // The place of the piece nearest its deepest point whose tool
            // disc holds no stock at all.
            std::vector<double> f(m_grid.size());
            for (std::size_t i = 0; i < f.size(); ++i)
                f[i] = m_stock[i] ? 0.0 : 1e20;
            distanceTransform(&f, m_nx, m_ny);
            double need = (m_r + 1.5 * m_h) / m_h;
            long best = -1;
            double bestD = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < f.size(); ++i) {
                if (!mine[i] || !m_inside[i] || f[i] <= need * need)
                    continue;
                double d = dist(m_grid.centre(i), c);
                if (d < bestD) {
                    bestD = d;
                    best = static_cast<long>(i);
                }
            }
            if (best >= 0) {
                P2 s = m_grid.centre(best), u;
                if (nearestStockTo(s, &u) < 0)
                    return true;
                double side = m_job.ccw ? 1.0 : -1.0;
                *heading = std::atan2(u[1] - s[1], u[0] - s[0]) + side * (0.5 * util::pi - 0.3);
                goTo(s);
                *start = s;
                return true;
            }
        }
        P2 hole;
        double clear = 0;
        int id = -1;
        double rh = std::min(m_r, depth - 2 * m_job.tolerance);
        if (m_job.holeFor && m_job.holeFor(piece, c, depth, &hole, &clear, &id) && insideAt(hole)) {
            // The drill took the stock about the hole. A drill hardly
            // larger than the tool leaves the paths no room to start: a
            // ring at the level, full width like a helix's last turn,
            // opens the disc a helix would have cut.
            add(AdaptiveSection::Hole, std::vector<P2>{hole}, id);
            stampDisc(hole, clear);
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
                if (segmentsInside(slot))
                    break;
            }
            if (ring > clear + m_h) {
                add(AdaptiveSection::Slot, slot);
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
        add(AdaptiveSection::Helix, std::vector<P2>{c}, rh);
        *start = m_pos;
        *heading = m_job.ccw ? util::pi / 2 : -util::pi / 2;
        return true;
    }

    // The point deepest inside the polygons and its depth, by insetting.
    double deepestPoint(IPaths const& polys, P2* centre) const
    {
        double inset = 0;
        *centre = m_scale.toReal(deepestInteriorPoint(polys, m_arcTol, 30, &inset));
        return m_scale.toReal(static_cast<cInt>(inset));
    }

    // ---- stepping -----------------------------------------------------------

    // Steps from `start` while stock is in reach; returns whether any step
    // took stock. path gets the start and every step's end.
    bool runPath(P2 start, double heading, std::vector<P2>* path)
    {
        path->assign(1, start);
        double side = m_job.ccw ? -1.0 : 1.0;  // turning toward the stock
        double d = m_stepMin;
        P2 p = start;
        bool took = false;
        int approach = 0;
        double const idle = 2.5 * 2 * util::pi / m_rim.size();
        for (int k = 0; k < 1000000; ++k) {
            double phiMax = std::min(0.85 * util::pi, d / m_minRadius);
            auto eval = [&](double phi, P2* q) {
                double a = heading + side * phi;
                *q = P2(p[0] + d * std::cos(a), p[1] + d * std::sin(a));
                if (!segmentInside(p, *q))
                    return std::numeric_limits<double>::infinity();
                double front = 0, e = rimAngle(*q, p, &front);
                // A long step can pass a heavier place on its way.
                if (d > 2 * m_h)
                    e = std::max(e, rimAngle(P2(0.5 * (p[0] + (*q)[0]), 0.5 * (p[1] + (*q)[1])), p));
                return e + 2 * front;
            };
            P2 q;
            double e0 = eval(0, &q);
            double phi = 0, e = e0;
            bool straight = e0 >= 0.8 * m_goal && e0 <= 0.95 * m_goal;
            if (!straight) {
                int const scan = 6;
                if (e0 < 0.8 * m_goal) {
                    // Too light: turn toward the stock up to the first
                    // direction that reaches the aim.
                    double lo = 0, elo = e0, hi = 0;
                    bool bracket = false;
                    double bestPhi = 0, bestE = std::isfinite(e0) ? e0 : -1;
                    for (int i = 1; i <= scan && !bracket; ++i) {
                        double f = phiMax * i / scan;
                        double v = eval(f, &q);
                        if (v >= m_aim) {
                            hi = f;
                            bracket = std::isfinite(elo);
                        } else {
                            lo = f;
                            elo = v;
                            if (v > bestE) {
                                bestE = v;
                                bestPhi = f;
                            }
                        }
                    }
                    if (bracket) {
                        for (int it = 0; it < 6; ++it) {
                            double mid = 0.5 * (lo + hi);
                            double v = eval(mid, &q);
                            if (v >= m_aim) {
                                hi = mid;
                            } else {
                                lo = mid;
                                elo = v;
                            }
                        }
                        phi = lo;
                        e = elo;
                    } else {
                        phi = bestPhi;
                        e = bestE;
                    }
                } else {
                    // Too heavy (or off the area): turn away from the stock.
                    double hi = 0, lo = 0, elo = 0;
                    bool bracket = false;
                    double minPhi = 0, minE = e0;
                    for (int i = 1; i <= scan && !bracket; ++i) {
                        double f = -phiMax * i / scan;
                        double v = eval(f, &q);
                        if (v < minE) {
                            minE = v;
                            minPhi = f;
                        }
                        if (v <= m_aim) {
                            lo = f;
                            elo = v;
                            bracket = true;
                        } else {
                            hi = f;
                        }
                    }
                    if (bracket) {
                        for (int it = 0; it < 6; ++it) {
                            double mid = 0.5 * (lo + hi);
                            double v = eval(mid, &q);
                            if (v <= m_aim) {
                                lo = mid;
                                elo = v;
                            } else {
                                hi = mid;
                            }
                        }
                        phi = lo;
                        e = elo;
                    } else {
                        phi = minPhi;
                        e = minE;
                        if (!(e <= m_goal)) {
                            // Every way overloads the tool: stop here; the
                            // stock is taken from elsewhere.
                            if (d > m_stepMin) {
                                d = m_stepMin;
                                continue;
                            }
                            break;
                        }
                    }
                }
            }
            if (!std::isfinite(e) || e < 0)
                break;
            if (e < idle) {
                // Nothing in reach: a few steps toward the stock at a
                // path's start, else the path ends.
                if (took || ++approach > 3)
                    break;
            } else {
                took = true;
            }
            heading += side * phi;
            q = P2(p[0] + d * std::cos(heading), p[1] + d * std::sin(heading));
            stamp(p, q);
            p = q;
            path->push_back(q);
            d = straight ? std::min(m_stepMax, d * 1.3) : std::max(m_stepMin, d * 0.75);
        }
        return took;
    }

    // ---- restarts and links ---------------------------------------------------

    long nearestStock(P2* u) { return nearestStockTo(m_pos, u); }

    // The nearest stock the current piece still has to take (its cell, or -1).
    // Ties go to the lowest cell.
    long nearestStockTo(P2 const& from, P2* u)
    {
        long best = -1;
        double bestD = std::numeric_limits<double>::max();
        double const span = kTile * m_h;
        int bi = std::max(0, std::min(m_tnx - 1, static_cast<int>(std::floor((from[0] - m_x0) / span))));
        int bj = std::max(0, std::min(m_tny - 1, static_cast<int>(std::floor((from[1] - m_y0) / span))));
        int rings = std::max(std::max(bi, m_tnx - 1 - bi), std::max(bj, m_tny - 1 - bj));
        auto scan = [&](std::vector<std::uint32_t>& block) {
            std::size_t kept = 0;
            for (std::uint32_t c : block) {
                if (!m_target[c] || !uncut(c, 0.25 * m_h))
                    continue;
                block[kept++] = c;
                P2 q = m_grid.centre(c);
                double d = (q[0] - from[0]) * (q[0] - from[0]) + (q[1] - from[1]) * (q[1] - from[1]);
                if (d < bestD || (d == bestD && static_cast<long>(c) < best)) {
                    bestD = d;
                    best = static_cast<long>(c);
                }
            }
            m_todoLeft -= block.size() - kept;
            block.resize(kept);
        };
        // Rings of blocks about the one holding `from`, until the nearest
        // side of the square searched lies beyond the best found.
        for (int k = 0; k <= rings; ++k) {
            for (int tj = std::max(0, bj - k); tj <= std::min(m_tny - 1, bj + k); ++tj) {
                bool edge = tj == bj - k || tj == bj + k;
                for (int ti = bi - k; ti <= bi + k; ti += edge ? 1 : 2 * k)
                    if (ti >= 0 && ti < m_tnx)
                        scan(m_todoBlocks[std::size_t(tj) * m_tnx + ti]);
            }
            if (best >= 0) {
                double side = std::min(std::min(from[0] - (m_x0 + (bi - k) * span), m_x0 + (bi + k + 1) * span - from[0]),
                                       std::min(from[1] - (m_y0 + (bj - k) * span), m_y0 + (bj + k + 1) * span - from[1]));
                if (side > 0 && side * side > bestD * (1 + 1e-9))
                    break;
            }
        }
        if (best >= 0)
            *u = m_grid.centre(best);
        return best;
    }

    // The stock cells to take, by tile, for the search above.
    void indexTodo()
    {
        m_todoBlocks.assign(std::size_t(m_tnx) * m_tny, std::vector<std::uint32_t>());
        for (std::uint32_t c : m_todo)
            m_todoBlocks[(c / m_nx) / kTile * m_tnx + (c % m_nx) / kTile].push_back(c);
        m_todoLeft = m_todo.size();
    }

    void giveUp(P2 const& u, double radius)
    {
        m_grid.disc(u[0], u[1], radius, [&](std::size_t c) { m_target[c] = 0; });
    }

    // A start beside stock u: the nearest place of the piece whose tool
    // disc holds no stock, heading along the stock with it on the cutting
    // side. strict: no stock at all (a drop from above).
    bool startNear(P2 const& u, std::vector<std::uint8_t> const& mine, P2* start, double* heading,
                   double range = -1, bool strict = false)
    {
        if (range < 0)
            range = m_r + m_s + 3 * m_h;
        std::vector<std::pair<double, std::size_t>> cand;
        m_grid.disc(u[0], u[1], range, [&](std::size_t c) {
            if (mine[c] && m_inside[c])
                cand.emplace_back(dist(m_grid.centre(c), u), c);
        });
        std::sort(cand.begin(), cand.end());
        for (auto const& cd : cand) {
            P2 q = m_grid.centre(cd.second);
            if (m_dead[cd.second] || !discClear(q, m_linkSlack, strict))
                continue;
            *start = q;
            double side = m_job.ccw ? 1.0 : -1.0;
            *heading = std::atan2(u[1] - q[1], u[0] - q[0]) + side * (0.5 * util::pi - 0.3);
            return true;
        }
        return false;
    }

    // To q at the cutting level: straight or along a route through cut
    // area; else from above when q's tool disc holds no uncut stock.
    // False (nothing added) when neither is possible.
    bool goTo(P2 const& q)
    {
        if (linkTo(q))
            return true;
        if (!discClear(q, 0))
            return false;
        add(AdaptiveSection::Drop, std::vector<P2>{q});
        return true;
    }

    // To q through cut area only; false (and nothing added) without a way.
    // local: routes are searched only about the two ends.
    bool linkTo(P2 const& q, bool local = false)
    {
        if (m_hasPos && dist(m_pos, q) < 1e-12)
            return true;
        if (!m_hasPos)
            return false;
        std::vector<P2> route;
        bool found = sweepClear(m_pos, q);
        if (found) {
            route = {m_pos, q};
        } else {
            m_slack = 0;
            m_strict = true;
            found = findRoute(m_pos, q, &route, local) && wayClear(route);
            m_strict = false;
            m_slack = m_linkSlack;
        }
        if (found) {
            startLink(route);
            return true;
        }
        // Every way cuts: a short one whose cut stays light is taken as a cut.
        for (double slack : {m_fineSlack, m_linkSlack}) {
            m_slack = slack;
            route.clear();
            if (straightLinkClear(m_pos, q))
                route = {m_pos, q};
            else if (!findRoute(m_pos, q, &route, local))
                continue;
            m_slack = m_linkSlack;
            if (!cutWayLight(route))
                return false;
            add(AdaptiveSection::Cut, route);
            return true;
        }
        m_slack = m_linkSlack;
        return false;
    }

    // A route of free cells (tool disc without stock, centre inside the
    // area) from a to b, shortened to straight links. Searched in a window
    // about both ends first, then wider.
    bool findRoute(P2 const& a, P2 const& b, std::vector<P2>* route, bool local = false)
    {
        double span = std::max(std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]));
        for (double grow = 2 * m_r; ; grow *= 3) {
            int i0, i1, j0, j1;
            cellsAbout(a, b, grow, &i0, &i1, &j0, &j1);
            bool whole = i0 == 0 && j0 == 0 && i1 == m_nx - 1 && j1 == m_ny - 1;
            if (routeInWindow(a, b, i0, i1, j0, j1, route))
                return true;
            if (local || whole || grow > 4 * (span + m_r) + m_nx * m_h + m_ny * m_h)
                return false;
            // Ways that cut nothing are sought about the ends only: far
            // detours are dearer than lifting.
            if (m_strict && grow > 5 * m_r)
                return false;
        }
    }

    bool routeInWindow(P2 const& a, P2 const& b, int i0, int i1, int j0, int j1, std::vector<P2>* route)
    {
        int w = i1 - i0 + 1, hgt = j1 - j0 + 1;
        StockField& sf = fieldFor(m_slack);
        double const inf = 1e20;
        double need = (m_r + 0.75 * m_h) / m_h;
        need *= need;
        auto freeCell = [&](int i, int j) {
            if (i < 0 || j < 0 || i >= w || j >= hgt)
                return false;
            std::size_t c = index(i0 + i, j0 + j);
            return m_inside[c] && sf.dist[c] > need;
        };
        auto cellOf = [&](P2 const& p, int* i, int* j) {
            *i = static_cast<int>(std::floor((p[0] - m_x0) / m_h)) - i0;
            *j = static_cast<int>(std::floor((p[1] - m_y0) / m_h)) - j0;
        };
        int ai, aj, bi, bj;
        cellOf(a, &ai, &aj);
        cellOf(b, &bi, &bj);
        if (ai < 0 || aj < 0 || ai >= w || aj >= hgt || bi < 0 || bj < 0 || bi >= w || bj >= hgt)
            return false;
        // Dijkstra over 8 neighbours; ends may sit on cells that are not
        // free (the start beside a wall), the rest must be.
        std::vector<double> cost(std::size_t(w) * hgt, inf);
        std::vector<int> from(std::size_t(w) * hgt, -1);
        typedef std::pair<double, int> Item;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        int start = aj * w + ai, goal = bj * w + bi;
        cost[start] = 0;
        open.push(Item(0, start));
        int const di[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dj[8] = {0, 0, 1, -1, 1, -1, 1, -1};
        bool reached = false;
        while (!open.empty()) {
            Item it = open.top();
            open.pop();
            if (it.first > cost[it.second])
                continue;
            if (it.second == goal) {
                reached = true;
                break;
            }
            int ci = it.second % w, cj = it.second / w;
            for (int k = 0; k < 8; ++k) {
                int ni = ci + di[k], nj = cj + dj[k];
                int n = nj * w + ni;
                if (ni < 0 || nj < 0 || ni >= w || nj >= hgt)
                    continue;
                if (n != goal && !freeCell(ni, nj))
                    continue;
                double c = it.first + (k < 4 ? 1.0 : std::sqrt(2.0));
                if (c < cost[n]) {
                    cost[n] = c;
                    from[n] = it.second;
                    open.push(Item(c, n));
                }
            }
        }
        if (!reached)
            return false;
        auto clear = [&](P2 const& x, P2 const& y) { return m_strict ? sweepClear(x, y) : straightLinkClear(x, y); };
        if (start == goal) {
            // Both ends in one cell: the route is the straight way.
            if (m_strict && !clear(a, b))
                return false;
            route->assign(1, a);
            route->push_back(b);
            return true;
        }
        std::vector<P2> cells;
        for (int n = goal; n != start; n = from[n])
            cells.push_back(n == goal ? b : m_grid.centre(index(i0 + n % w, j0 + n / w)));
        cells.push_back(a);
        std::reverse(cells.begin(), cells.end());
        // Straight links between the farthest points that allow them.
        route->assign(1, a);
        std::size_t i = 0;
        while (i + 1 < cells.size()) {
            std::size_t j = cells.size() - 1;
            if (m_strict && !clear(cells[i], cells[j])) {
                // The exact check is costly: the farthest clear point by
                // doubling, then bisection.
                std::size_t good = i + 1, bad = j;
                for (std::size_t step = 2; i + step < bad; step *= 2) {
                    if (!clear(cells[i], cells[i + step])) {
                        bad = i + step;
                        break;
                    }
                    good = i + step;
                }
                while (bad - good > 1) {
                    std::size_t mid = (good + bad) / 2;
                    (clear(cells[i], cells[mid]) ? good : bad) = mid;
                }
                j = good;
            }
            while (j > i + 1 && !clear(cells[i], cells[j]))
                --j;
            if (j == i + 1 && !clear(cells[i], cells[j]) && (m_strict || !(i == 0 || j == cells.size() - 1)))
                return false;
            route->push_back(cells[j]);
            i = j;
        }
        return true;
    }

    // Exact squared Euclidean distance transform (lower envelope of
    // parabolas), in cells, in place.
    static void distanceTransform(std::vector<double>* f, int w, int h)
    {
        std::vector<double> line, out;
        auto pass = [&](std::vector<double>& g, int n) {
            out.assign(n, 0);
            std::vector<int> v(n);
            std::vector<double> z(n + 1);
            int k = 0;
            v[0] = 0;
            z[0] = -1e30;
            z[1] = 1e30;
            for (int q = 1; q < n; ++q) {
                double s;
                while (true) {
                    s = ((g[q] + double(q) * q) - (g[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
                    if (s <= z[k] && k > 0)
                        --k;
                    else
                        break;
                }
                if (s <= z[k]) {
                    // k == 0 and the new parabola is lower everywhere.
                    v[0] = q;
                    z[0] = -1e30;
                    z[1] = 1e30;
                    continue;
                }
                ++k;
                v[k] = q;
                z[k] = s;
                z[k + 1] = 1e30;
            }
            k = 0;
            for (int q = 0; q < n; ++q) {
                while (z[k + 1] < q)
                    ++k;
                out[q] = double(q - v[k]) * (q - v[k]) + g[v[k]];
            }
            g.swap(out);
        };
        for (int i = 0; i < w; ++i) {
            line.resize(h);
            for (int j = 0; j < h; ++j)
                line[j] = (*f)[std::size_t(j) * w + i];
            pass(line, h);
            for (int j = 0; j < h; ++j)
                (*f)[std::size_t(j) * w + i] = line[j];
        }
        for (int j = 0; j < h; ++j) {
            line.assign(f->begin() + std::size_t(j) * w, f->begin() + std::size_t(j + 1) * w);
            pass(line, w);
            std::copy(line.begin(), line.end(), f->begin() + std::size_t(j) * w);
        }
    }

    // ---- narrow passages and walls -------------------------------------------

    // Parts of the centre area narrower than a stepover: the tool can only
    // enter them full width. Each is cut along its outline as a slot, from
    // the nearest place of the cleared area.
    void cutNarrowPassages(IPaths const& allowed)
    {
        IPaths wide = offsetPolygons(allowed, m_scale.toIntLength(m_delta), m_arcTol);
        IPaths narrow = clipPolygons(m_job.centre, wide, ctDifference);
        double rho = m_scale.toIntLength(m_delta);
        std::vector<IPaths> pieces = splitComponents(narrow);
        std::vector<char> done(pieces.size(), 0);
        for (std::size_t left = pieces.size(); left > 0; --left) {
            std::size_t pick = 0;
            double best = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < pieces.size(); ++i)
                if (!done[i] && distanceTo(pieces[i]) < best) {
                    best = distanceTo(pieces[i]);
                    pick = i;
                }
            done[pick] = 1;
            IPaths const& piece = pieces[pick];
            // Corner slivers the opening drops are left to the wall pass.
            if (totalArea(piece) < 2 * rho * rho)
                continue;
            // With open stock the centre area runs round part walls outside
            // the stock: a passage there reaches none.
            if (!stockInReach(piece))
                continue;
            std::vector<P2> loop = toReal(piece[0], m_scale);
            if (loop.size() < 3)
                continue;
            // Start at the outline's point nearest to the cleared area.
            std::size_t s0 = 0;
            double bestD = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < loop.size(); ++i) {
                long c = m_grid.cellAt(loop[i][0], loop[i][1]);
                double d = c >= 0 ? m_dist[c] : m_far;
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
            goTo(q);
            path.insert(path.begin(), q);
            path.push_back(q);
            add(AdaptiveSection::Slot, path);
        }
    }

    // Whether the tool anywhere in the area reaches stock not yet cut.
    bool stockInReach(IPaths const& area) const
    {
        IPaths reach = clipPolygons(offsetPolygons(area, m_scale.toIntLength(m_r), m_arcTol), m_job.stock, ctIntersection);
        if (reach.empty())
            return false;
        std::vector<std::uint8_t> mask;
        m_grid.fill(toRings(reach, m_scale), &mask, 1);
        for (std::size_t c = 0; c < mask.size(); ++c)
            if (mask[c] && uncut(c, 0.25 * m_h))
                return true;
        return false;
    }

    // The place nearest to p (within reach of it) where the tool disc holds
    // no stock and the centre is in the area.
    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool segmentInCentre(P2 const& a, P2 const& b) const
    {
        IPaths seg(1, IPath{m_scale.toInt(a), m_scale.toInt(b)});
        return openLength(clipOpenPaths(seg, m_job.centre, ctDifference)) <= 2.0;
    }

    // inLine: a straight cut from there to p stays in the area.
    bool clearBeside(P2 const& p, P2* q, bool inLine = false) const
    {
        std::vector<std::pair<double, std::size_t>> cand;
        m_grid.disc(p[0], p[1], m_r + m_s, [&](std::size_t c) {
            if (m_inside[c])
                cand.emplace_back(dist(m_grid.centre(c), p), c);
        });
        std::sort(cand.begin(), cand.end());
        for (auto const& cd : cand)
            if (discClear(m_grid.centre(cd.second), 0) && straightLinkClear(m_grid.centre(cd.second), m_grid.centre(cd.second)) &&
                (!inLine || segmentInCentre(m_grid.centre(cd.second), p))) {
                *q = m_grid.centre(cd.second);
                return true;
            }
        return false;
    }

    // The pass along the walls: the outline of the centre area (with open
    // stock only where it follows a part wall), entered on a slant from
    // the nearest clear place.
    void finishWalls()
    {
        m_dead.assign(m_grid.size(), 0);
        m_noStart = false;
        // Stock the tool takes from the centre area, less the band at the
        // walls that only the wall pass itself reaches.
        m_grid.fill(toRings(offsetPolygons(m_job.centre, m_scale.toIntLength(m_r - 2 * m_h), m_arcTol), m_scale), &m_reach, 1);
        std::vector<std::vector<P2>> pieces;
        std::vector<char> closed;
        if (m_job.partialStock) {
            // Only the stretches of the wall from which the tool reaches stock.
            IPaths open;
            for (IPath c : m_job.centre) {
                c.push_back(c.front());
                open.push_back(c);
            }
            IPaths band = offsetPolygons(m_job.stock, m_scale.toIntLength(m_r + 2 * m_h), m_arcTol);
            if (m_job.openStock)
                band = clipPolygons(band, sweepClosedPaths(m_job.part, m_scale.toIntLength(m_job.wallOffset + m_delta + 2 * m_h), m_arcTol), ctIntersection);
            for (IPath const& piece : clipOpenPaths(open, band, ctIntersection)) {
                pieces.push_back(toReal(piece, m_scale));
                closed.push_back(0);
            }
        } else if (!m_job.openStock) {
            for (IPath const& c : m_job.centre) {
                pieces.push_back(toReal(c, m_scale));
                closed.push_back(1);
            }
        } else {
            IPaths open;
            for (IPath c : m_job.centre) {
                c.push_back(c.front());
                open.push_back(c);
            }
            IPaths band = sweepClosedPaths(m_job.part, m_scale.toIntLength(m_job.wallOffset + m_delta + 2 * m_h), m_arcTol);
            for (IPath const& piece : clipOpenPaths(open, band, ctIntersection)) {
                pieces.push_back(toReal(piece, m_scale));
                closed.push_back(0);
            }
        }
        std::vector<char> done(pieces.size(), 0);
        for (std::size_t left = pieces.size(); left > 0; --left) {
            if (m_job.checkCancel)
                m_job.checkCancel();
            std::size_t pick = 0, at = 0;
            double best = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (done[i])
                    continue;
                for (std::size_t k = 0; k < pieces[i].size(); ++k) {
                    if (!closed[i] && k != 0 && k + 1 != pieces[i].size())
                        continue;
                    double d = m_hasPos ? dist(m_pos, pieces[i][k]) : 0.0;
                    if (d < best) {
                        best = d;
                        pick = i;
                        at = k;
                    }
                }
            }
            done[pick] = 1;
            std::vector<P2> pts = pieces[pick];
            if (pts.size() < 2)
                continue;
            if (closed[pick]) {
                // Clipper's outer contours run counter-clockwise, holes clockwise.
                std::vector<P2> r(pts.begin() + at, pts.end());
                r.insert(r.end(), pts.begin(), pts.begin() + at + 1);
                pts.swap(r);
                if (!m_job.ccw)
                    std::reverse(pts.begin(), pts.end());
            } else if (at != 0) {
                std::reverse(pts.begin(), pts.end());
            }
            if (!discClear(pts[0], 0)) {
                // Come in on a slant: from a clear place beside the start
                // to a point a tool diameter on along the wall.
                P2 q;
                bool found = clearBeside(pts[0], &q);
                std::size_t k = 0;
                if (found) {
                    double run = 0;
                    while (k + 1 < pts.size() && run < 2 * m_r) {
                        double d = dist(pts[k], pts[k + 1]);
                        if (!closed[pick] && run + d > 2 * m_r + m_h) {
                            // An open stretch is walked back to its start:
                            // come in no farther than a tool diameter on.
                            double t = (2 * m_r - run) / d;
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
                    while (k > 0 && !segmentInCentre(q, pts[k]))
                        --k;
                }
                // Not even the start in a straight line: a clear place
                // that has it.
                if (found && k == 0 && !segmentInCentre(q, pts[0]))
                    found = clearBeside(pts[0], &q, true);
                if (found) {
                    goTo(q);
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
                    walkWall(pass);
                    continue;
                }
            }
            if (goTo(pts[0]))
                walkWall(pts);
        }
    }

    // Engagement-controlled paths for the stock about q, started beside it
    // in the centre area; what they cannot take is left to the caller.
    bool clearNear(P2 const& q, double radius)
    {
        bool any = false;
        std::vector<std::uint8_t> target(m_grid.size(), 0);
        m_todo.clear();
        m_grid.disc(q[0], q[1], radius, [&](std::size_t c) {
            if (m_reach[c] && uncut(c, 0.25 * m_h)) {
                target[c] = 1;
                m_todo.push_back(static_cast<std::uint32_t>(c));
            }
        });
        if (m_todo.empty())
            return false;
        indexTodo();
        m_target.swap(target);
        for (int tries = 0; tries < 20; ++tries) {
            P2 u, start;
            double heading = 0;
            long pending = nearestStock(&u);
            if (pending < 0)
                break;
            if (!startNear(u, m_inside, &start, &heading)) {
                giveUp(u, 0.5 * m_s);
                continue;
            }
            if (!linkTo(start, true)) {
                giveUp(u, 0.5 * m_s);
                continue;
            }
            std::vector<P2> path;
            bool took = runPath(start, heading, &path);
            if (path.size() > 1)
                add(AdaptiveSection::Cut, path);
            any = any || took;
            if (!took)
                m_grid.disc(start[0], start[1], 0.5 * m_s, [&](std::size_t c) { m_dead[c] = 1; });
            if (uncut(static_cast<std::size_t>(pending), 0.25 * m_h))
                giveUp(u, 0.5 * m_s);
        }
        return any;
    }

    // The wall pass from the current position, checked in short steps:
    // where a step would load the tool beyond a straight cut at the
    // stepover (a corner, stock the paths gave up), the excess is first
    // taken by an engagement-controlled path from there, and the pass goes
    // on from where it stopped. Where the load stays too high even so (the
    // tip of a passage narrowing to less than the tool, whose stock is only
    // reached head-on), that stretch is cut as a slot.
    void walkWall(std::vector<P2> const& pts)
    {
        double const step = std::max(m_h, 0.5 * m_stepMin);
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
                add(AdaptiveSection::Wall, cur);
        };
        for (std::size_t i = 1; i < w.size(); ++i) {
            P2 q = w[i];
            quiet -= dist(p, q);
            double e = rimAngle(q, p);
            if (e > m_goal && quiet <= 0) {
                std::size_t before = m_sections.size();
                flush();
                std::size_t flushed = m_sections.size();
                // Where nothing could be taken, the next tool radius
                // of the wall is not tried again.
                if (!clearNear(q, m_r + m_s))
                    quiet = m_r;
                if (!goTo(p))
                    return;  // no way back: the rest of the wall is left to the caller
                if (m_sections.size() == flushed && flushed > before) {
                    // Nothing came between: the pass goes on unbroken.
                    m_sections.pop_back();
                } else {
                    cur.assign(1, p);
                }
                e = rimAngle(q, p);
            }
            if (e > m_skip) {
                // A passage narrowing to less than the tool: its stock is
                // only reached head-on. That stretch of the wall (up to
                // where the tool disc holds no more than slivers) is cut
                // as a slot, out and back; the pass then goes on over it.
                std::size_t j = i + 1;
                while (j + 1 < w.size() && !(discClear(w[j], m_linkSlack) && rimAngle(w[j], w[j]) <= m_aim))
                    ++j;
                j = std::min(j, w.size() - 1);
                flush();
                std::vector<P2> slot(1, p);
                for (std::size_t k = i; k <= j; ++k)
                    if (corner[k] || k == j)
                        slot.push_back(w[k]);
                slot.insert(slot.end(), slot.rbegin() + 1, slot.rend());
                add(AdaptiveSection::Slot, slot);
                cur.assign(1, p);
                stamp(p, q);
                p = q;
                if (corner[i])
                    cur.push_back(q);
                continue;
            }
            stamp(p, q);
            p = q;
            if (corner[i])
                cur.push_back(q);
        }
        flush();
    }

    AdaptiveJob const& m_job;
    IntScale m_scale;
    double m_r = 0, m_s = 0, m_goal = 0, m_aim = 0, m_skip = 0, m_arcTol = 1;
    double m_h = 1, m_x0 = 0, m_y0 = 0;
    int m_nx = 0, m_ny = 0;
    RasterGrid m_grid{0, 0, 1, 0, 0};
    float m_far = 0;
    std::vector<float> m_dist;
    std::vector<std::uint8_t> m_stock, m_inside, m_target, m_reach;
    std::vector<std::uint32_t> m_todo;
    std::vector<std::vector<std::uint32_t>> m_todoBlocks;
    std::size_t m_todoLeft = 0;
    std::size_t m_stockCells = 0, m_cellsDone = 0;  // for the progress
    std::vector<std::uint8_t> m_dead;  // starts that took nothing
    static constexpr int kTile = 32;
    int m_tnx = 0, m_tny = 0;
    StockField m_fields[3];  // slack 0, m_fineSlack, m_linkSlack: see fieldFor
    bool m_noStart = false;                  // the last search for a start found none anywhere
    double m_delta = 0, m_stepMax = 0, m_stepMin = 0, m_minRadius = 0, m_linkSlack = 0, m_fineSlack = 0, m_slack = 0;
    std::vector<P2> m_rim;
    std::vector<AdaptiveSection> m_sections;
    P2 m_pos;
    bool m_hasPos = false;
    P2 m_heading;  // of the last cut at its end
    bool m_hasHeading = false;
    bool m_strict = false;  // routes cut nothing
    // The link chosen and not yet built, and the raster changes since.
    struct Change {
        std::uint32_t cell;
        float before, after;
    };
    bool m_linkPending = false;
    std::vector<P2> m_linkRoute;
    P2 m_linkHeading;
    bool m_linkHasHeading = false;
    std::vector<Change> m_log;
};

}  // namespace

double straightCutEngagement(double toolRadius, double stepover)
{
    if (!(toolRadius > 0))
        return 0;
    double c = 1.0 - std::max(0.0, std::min(2 * toolRadius, stepover)) / toolRadius;
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

double openStockRoom(double toolRadius, double stepover, double width, double height)
{
    double s = std::max(1e-6, std::min(stepover, 2 * toolRadius));
    // A place counts as beside the stock a cell and a half clear of it
    // and a cell inside the area.
    double reach = toolRadius + s;
    return std::max(0.5 * s, 3 * rasterCell(toolRadius, s, width + 2 * reach, height + 2 * reach));
}

AdaptivePlan planAdaptive(AdaptiveJob const& job, IntScale const& scale)
{
    if (job.centre.empty() || !(job.toolRadius > 0))
        return AdaptivePlan();
    Planner planner(job, scale);
    return planner.run();
}

}  // namespace engine2d
