#include "Platform/Engines/AdaptiveRemoval.h"

#include "Common/Util/MathConstants.h"

namespace engine2d {
namespace adaptive {

RemovalState::RemovalState(double r, double tolerance, bool ccw, double x0, double y0, double h, int nx, int ny,
                           tbb::task_arena* arena)
    : m_r(r), m_tolerance(tolerance), m_ccw(ccw), m_arena(arena), m_h(h), m_x0(x0), m_y0(y0), m_nx(nx), m_ny(ny),
      m_grid(x0, y0, h, nx, ny)
{
    m_far = static_cast<float>(m_r + 4 * h);
    m_dist.assign(m_grid.size(), m_far);
    m_xc.resize(m_nx);
    for (int i = 0; i < m_nx; ++i)
        m_xc[i] = m_x0 + (i + 0.5) * m_h;
    m_cuts.reset(m_x0, m_y0, m_nx * h, m_ny * h, std::max(m_r, 8 * h));
    m_nearCut.assign(m_grid.size(), kNoCut);
    m_logAt.assign(m_grid.size(), kNoCut);
    int const n = 256;
    for (int k = 0; k < n; ++k) {
        double a = 2 * util::pi * k / n;
        m_rim.push_back(P2(m_r * std::cos(a), m_r * std::sin(a)));
    }
}

void RemovalState::fillStock(std::vector<std::vector<P2>> const& rings)
{
    m_grid.fill(rings, &m_stock, 1);
    initHot();
    m_tnx = (m_nx + kTile - 1) / kTile;
    m_tny = (m_ny + kTile - 1) / kTile;
}

void RemovalState::initField(int k, double slack, int pad)
{
    StockField& f = m_fields[k];
    f.slack = slack;
    f.pad = pad;
    f.dirty.assign(std::size_t(m_tnx) * m_tny, 1);
    f.dist.assign(m_grid.size(), 0.0f);
}

void RemovalState::fillInside(std::vector<std::vector<P2>> const& rings) { m_grid.fill(rings, &m_inside, 1); }

void RemovalState::keepInside(std::vector<std::uint8_t> const& keep)
{
    for (std::size_t c = 0; c < keep.size(); ++c)
        m_inside[c] = m_inside[c] && keep[c];
}

double RemovalState::fieldAt(double x, double y) const { return fieldAtCells((x - m_x0) / m_h - 0.5, (y - m_y0) / m_h - 0.5); }

bool RemovalState::isStockAt(P2 const& x) const
{
    long c = m_grid.cellAt(x[0], x[1]);
    return c >= 0 && m_stock[c];
}

bool RemovalState::insideAt(P2 const& x) const
{
    long c = m_grid.cellAt(x[0], x[1]);
    return c >= 0 && m_inside[c];
}

bool RemovalState::segmentInside(P2 const& a, P2 const& b) const
{
    int n = std::max(1, boundedCount(dist(a, b) / (0.5 * m_h), kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
    for (int k = 1; k <= n; ++k) {
        double t = double(k) / n;
        if (!insideAt(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))))
            return false;
    }
    return true;
}

void RemovalState::cellsAbout(P2 const& a, P2 const& b, double grow, int* i0, int* i1, int* j0, int* j1) const
{
    *i0 = std::max(0, static_cast<int>(std::floor((std::min(a[0], b[0]) - grow - m_x0) / m_h)));
    *i1 = std::min(m_nx - 1, static_cast<int>(std::ceil((std::max(a[0], b[0]) + grow - m_x0) / m_h)));
    *j0 = std::max(0, static_cast<int>(std::floor((std::min(a[1], b[1]) - grow - m_y0) / m_h)));
    *j1 = std::min(m_ny - 1, static_cast<int>(std::ceil((std::max(a[1], b[1]) + grow - m_y0) / m_h)));
}

namespace {

// static_cast<float>(std::hypot(o[0], o[1])) without the library call:
// the square root is within a few units of the last place of hypot, so
// where both ends of that span round to one float, so does hypot.
inline float lengthAsFloat(P2 const& o)
{
    double s = std::sqrt(o[0] * o[0] + o[1] * o[1]);
    float lo = static_cast<float>(s * (1 - 1e-15)), hi = static_cast<float>(s * (1 + 1e-15));
    return lo == hi ? lo : static_cast<float>(std::hypot(o[0], o[1]));
}

}  // namespace

void RemovalState::stamp(P2 const& a, P2 const& b)
{
    double reach = m_far;
    m_stampCut = m_cuts.size();
    int i0, i1, j0, j1;
    cellsAbout(a, b, reach, &i0, &i1, &j0, &j1);
    double const xlo = std::min(a[0], b[0]), xhi = std::max(a[0], b[0]);
    double const ylo = std::min(a[1], b[1]), yhi = std::max(a[1], b[1]);
    double const ux = b[0] - a[0], uy = b[1] - a[1];
    // Going on from where the last stamp ended: every cell already lies
    // as near as a, so the cells whose nearest point of a-b is a keep
    // their distance. Only those ahead of a are visited.
    bool const onward = m_stampChain && m_stampEnd == a && (ux != 0 || uy != 0);
    for (int j = j0; j <= j1; ++j) {
        // Only the cells of the row within reach of the segment (and a
        // cell more) can come nearer: none is farther than reach now.
        double yc = m_y0 + (j + 0.5) * m_h;
        double dy = yc < ylo ? ylo - yc : yc > yhi ? yc - yhi : 0.0;
        if (dy > reach + m_h)
            continue;
        double w = std::sqrt(std::max(0.0, reach * reach - dy * dy)) + m_h;
        int ri0 = std::max(i0, static_cast<int>(floorToLong((xlo - w - m_x0) / m_h)));
        int ri1 = std::min(i1, static_cast<int>(floorToLong((xhi + w - m_x0) / m_h)) + 1);
        if (onward && ux != 0) {
            // Where the row crosses the line through a across the step,
            // give or take a cell; the exact test is per cell below.
            double cut = (a[0] - (yc - a[1]) * uy / ux - m_x0) / m_h - 0.5;
            cut = std::max(double(i0 - 2), std::min(double(i1 + 2), cut));
            if (ux > 0)
                ri0 = std::max(ri0, static_cast<int>(floorToLong(cut)) - 1);
            else
                ri1 = std::min(ri1, static_cast<int>(floorToLong(cut)) + 2);
        }
        float const* row = &m_dist[index(0, j)];
        double const* xcs = m_xc.data();
        double const dy2 = dy * dy;
        for (int i = ri0; i <= ri1; ++i) {
            // The distance to the segment's box bounds the distance to
            // it: a cell already nearer than that keeps its value.
            double xc = xcs[i];
            double dx = xc < xlo ? xlo - xc : xc > xhi ? xc - xhi : 0.0;
            double now = row[i] + 1e-9;
            if (dx * dx + dy2 > now * now)
                continue;
            if (onward && (xc - a[0]) * ux + (yc - a[1]) * uy <= 0)
                continue;
            P2 o = segOffset(P2(xc, yc), a, b);
            // Not nearer than the cell's distance now: nothing changes.
            if (!shorterThan(o, row[i]))
                continue;
            lower(index(i, j), lengthAsFloat(o));
        }
    }
    m_stampEnd = b;
    m_stampChain = true;
    m_cuts.add(a, b);
}

void RemovalState::lower(std::size_t idx, float d)
{
    float& v = m_dist[idx];
    if (!(d < v))
        return;
    if (m_logging) {
        // One change per cell: the undo needs its first value, the redo
        // its last (a cell only comes nearer meanwhile).
        std::uint32_t& at = m_logAt[idx];
        if (at == kNoCut) {
            at = static_cast<std::uint32_t>(m_log.size());
            m_log.push_back(Change{static_cast<std::uint32_t>(idx), v, d, m_nearCut[idx], m_stampCut});
        } else {
            m_log[at].after = d;
            m_log[at].cutAfter = m_stampCut;
        }
    }
    m_nearCut[idx] = m_stampCut;
    if (m_stock[idx])
        for (StockField& f : m_fields) {
            double thr = m_r + f.slack;
            if (v > thr && d <= thr) {
                f.dirty[(idx / m_nx) / kTile * m_tnx + (idx % m_nx) / kTile] = 1;
                if (&f == &m_fields[2])
                    ++m_linkFieldCuts;
            }
        }
    setDist(idx, d);
}

void RemovalState::setDist(std::size_t idx, float d)
{
    float& v = m_dist[idx];
    // A cell moving away from the cut (a change undone) breaks the chain.
    if (d > v)
        m_stampChain = false;
    if (m_nearStock[idx]) {
        bool was = v > m_hotEdge, is = d > m_hotEdge;
        if (was != is)
            m_hot[hotTileOf(idx)] += is ? 1 : -1;
    }
    v = d;
}

std::size_t RemovalState::hotTileOf(std::size_t idx) const { return (idx / m_nx) / kHotTile * m_hnx + (idx % m_nx) / kHotTile; }

void RemovalState::initHot()
{
    // Under the sweep's margin by what the field's interpolation may
    // read under the cuts (where the cuts decide), and a hair for its
    // rounding.
    m_hotEdge = m_r - m_tolerance - 0.05 * m_h - 0.75 * m_h - 1e-9;
    m_nearStock.assign(m_grid.size(), 0);
    for (int j = 0; j < m_ny; ++j)
        for (int i = 0; i < m_nx; ++i)
            if (m_stock[index(i, j)])
                for (int dj = -1; dj <= 1; ++dj)
                    for (int di = -1; di <= 1; ++di)
                        if (i + di >= 0 && j + dj >= 0 && i + di < m_nx && j + dj < m_ny)
                            m_nearStock[index(i + di, j + dj)] = 1;
    m_hnx = (m_nx + kHotTile - 1) / kHotTile;
    m_hot.assign(std::size_t(m_hnx) * ((m_ny + kHotTile - 1) / kHotTile), 0);
    for (std::size_t c = 0; c < m_dist.size(); ++c)
        if (m_nearStock[c] && m_dist[c] > m_hotEdge)
            ++m_hot[hotTileOf(c)];
}

bool RemovalState::hotNear(P2 const& q) const
{
    double reach = m_r + 2 * m_h;
    long i0 = floorToLong((q[0] - reach - m_x0) / m_h), i1 = floorToLong((q[0] + reach - m_x0) / m_h);
    long j0 = floorToLong((q[1] - reach - m_y0) / m_h), j1 = floorToLong((q[1] + reach - m_y0) / m_h);
    // At the raster's edge the field reads far: not ruled out.
    if (!(i0 > 0 && j0 > 0 && i1 < m_nx - 1 && j1 < m_ny - 1))
        return true;
    // A rim sample reads the field at cells whose centres lie within a
    // cell of it along each axis, so within r +- 1.5 cells of q: only hot
    // cells there decide.
    double const lo = std::max(0.0, m_r - 1.5 * m_h), hi = m_r + 1.5 * m_h;
    auto hotInRing = [&](long i, long j) {
        std::size_t c = index(static_cast<int>(i), static_cast<int>(j));
        if (!m_nearStock[c] || !(m_dist[c] > m_hotEdge))
            return false;
        double dx = m_x0 + (i + 0.5) * m_h - q[0], dy = m_y0 + (j + 0.5) * m_h - q[1];
        double d2 = dx * dx + dy * dy;
        return d2 >= lo * lo && d2 <= hi * hi;
    };
    // The hot cell that answered last on this thread often lies in the
    // ring of the next tool position too: tried first.
    thread_local long lastI = -1, lastJ = -1;
    if (lastI >= i0 && lastI <= i1 && lastJ >= j0 && lastJ <= j1 && hotInRing(lastI, lastJ))
        return true;
    for (long tj = j0 / kHotTile; tj <= j1 / kHotTile; ++tj)
        for (long ti = i0 / kHotTile; ti <= i1 / kHotTile; ++ti) {
            if (m_hot[std::size_t(tj) * m_hnx + ti] == 0)
                continue;
            long ci0 = std::max(i0, ti * kHotTile), ci1 = std::min(i1, ti * kHotTile + kHotTile - 1);
            long cj0 = std::max(j0, tj * kHotTile), cj1 = std::min(j1, tj * kHotTile + kHotTile - 1);
            for (long j = cj0; j <= cj1; ++j) {
                double dy = m_y0 + (j + 0.5) * m_h - q[1];
                if (dy * dy > hi * hi)
                    continue;
                // Only the row's cells in the ring, give or take a cell
                // (each is tested exactly): the two runs either side of
                // the inner disc.
                double wo = std::sqrt(hi * hi - dy * dy);
                double wi = lo * lo > dy * dy ? std::sqrt(lo * lo - dy * dy) : -1;
                double const u = (q[0] - m_x0) / m_h - 0.5;
                long const oi0 = std::max(ci0, floorToLong(u - wo / m_h) - 1);
                long const oi1 = std::min(ci1, floorToLong(u + wo / m_h) + 2);
                long ii0 = oi1 + 1, ii1 = oi1;
                if (wi > 0) {
                    ii0 = floorToLong(u - wi / m_h) + 2;
                    ii1 = floorToLong(u + wi / m_h) - 1;
                }
                for (long i = oi0; i <= oi1; ++i) {
                    if (i >= ii0 && i <= ii1) {
                        i = ii1;
                        continue;
                    }
                    if (hotInRing(i, j)) {
                        lastI = i;
                        lastJ = j;
                        return true;
                    }
                }
            }
        }
    return false;
}

void RemovalState::stampDisc(P2 const& c, double rho)
{
    m_stampCut = m_cuts.size();
    int i0, i1, j0, j1;
    cellsAbout(c, c, rho + m_far, &i0, &i1, &j0, &j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            P2 x(m_x0 + (i + 0.5) * m_h, m_y0 + (j + 0.5) * m_h);
            lower(index(i, j), static_cast<float>(std::max(0.0, dist(x, c) - rho)));
        }
    m_cuts.add(c, c, rho);
}

void RemovalState::stampPolyline(std::vector<P2> const& pts)
{
    if (pts.size() == 1)
        stamp(pts[0], pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i)
        stamp(pts[i - 1], pts[i]);
}

bool RemovalState::rimArcs(P2 const& q, P2 const& s0, P2 const& s1, int* k0, int* k1, int* k2, int* k3) const
{
    double ux = s1[0] - s0[0], uy = s1[1] - s0[1];
    double len = std::sqrt(ux * ux + uy * uy);
    if (!(len >= 1e-3 * m_r))
        return false;
    ux /= len;
    uy /= len;
    double wx = q[0] - s1[0], wy = q[1] - s1[1];
    double e = wx * ux + wy * uy;
    if (e < 0 || std::abs(wy * ux - wx * uy) > 1e-7 * m_r)
        return false;
    // A sample o with o.u at least 0.03 r lies beyond r of the sweep (its
    // nearest point is s1); one with o.u at most -(e + 0.03 r) within it,
    // at 0.03 r or more inside: far beyond any rounding. A sample more is
    // kept on either side of each bound.
    static double const kAhead = std::acos(0.03);
    // q at s1 (as rimAngle asks): the same bound as ahead.
    double const behind = e == 0 ? kAhead : e / m_r + 0.03 < 1 ? std::acos(e / m_r + 0.03) : -1;
    int const n = static_cast<int>(m_rim.size());
    double per = n / (2 * util::pi), dir = std::atan2(uy, ux);
    long f0 = static_cast<long>(std::ceil((dir - kAhead) * per)) + 1;
    long f1 = static_cast<long>(std::floor((dir + kAhead) * per)) - 1;
    long b0 = static_cast<long>(std::ceil((dir + util::pi - behind) * per)) + 1;
    long b1 = static_cast<long>(std::floor((dir + util::pi + behind) * per)) - 1;
    *k0 = static_cast<int>((f0 % n + n) % n);
    *k1 = *k0 + static_cast<int>(f1 - f0 + 1);
    *k2 = *k0 + static_cast<int>(b0 - f0);
    *k3 = *k2 + std::max(0, static_cast<int>(b1 - b0 + 1));
    return true;
}

double RemovalState::rimAngle(P2 const& q, P2 const& p, double* front) const
{
    int in = 0, ahead = 0;
    // No hot cell about the rim: no sample of it finds stock beyond r.
    if (!hotNear(q)) {
        if (front)
            *front = 0;
        return 0;
    }
    double dx = q[0] - p[0], dy = q[1] - p[1];
    double away = m_ccw ? 1.0 : -1.0;
    auto count = [&](P2 const& o) {
        ++in;
        if (o[0] * dx + o[1] * dy >= 0 && away * (dx * o[1] - dy * o[0]) >= 0)
            ++ahead;
        return true;
    };
    // The rim itself lies at r from q: only what the step swept before
    // reaching q counts as cut. Only the samples on the rim's sides are
    // tested against the sweep: those ahead lie out of it, those behind in it.
    int k0, k1, k2, k3;
    if (rimArcs(q, p, q, &k0, &k1, &k2, &k3)) {
        rimSamplesInStock(q, m_r, nullptr, nullptr, k0, k1, count);
        rimSamplesInStock(q, m_r, &p, &q, k1, k2, count);
        rimSamplesInStock(q, m_r, &p, &q, k3, k0 + static_cast<int>(m_rim.size()), count);
    } else {
        rimInStock(q, m_r, p, q, count);
    }
    if (front)
        *front = 2 * util::pi * ahead / m_rim.size();
    return 2 * util::pi * in / m_rim.size();
}

bool RemovalState::discClear(P2 const& q, double slack, bool noStock) const { return discBlocker(q, slack, noStock) < 0; }

long RemovalState::discBlocker(P2 const& q, double slack, bool noStock) const
{
    long found = -1;
    m_grid.discAny(q[0], q[1], m_r + m_h, [&](std::size_t c) {
        if (!(noStock ? m_stock[c] != 0 : uncut(c, slack)))
            return false;
        found = static_cast<long>(c);
        return true;
    });
    return found;
}

bool RemovalState::beyondCuts(P2 const& x, double fx, double fy, double d) const
{
    long i = floorToLong(fx), j = floorToLong(fy);
    for (long b = j; b <= j + 1; ++b)
        for (long a = i; a <= i + 1; ++a) {
            if (a < 0 || b < 0 || a >= m_nx || b >= m_ny)
                continue;
            std::uint32_t id = m_nearCut[index(static_cast<int>(a), static_cast<int>(b))];
            if (id == kNoCut)
                continue;
            for (std::uint32_t k = id == 0 ? 0 : id - 1; k <= id + 1; ++k)
                if (k < m_cutLimit && k < m_cuts.size() && m_cuts.reaches(k, x, d))
                    return false;
        }
    return !m_cuts.within(x, d, m_cutLimit);
}

bool RemovalState::dropClear(P2 const& q, bool offRidges) const
{
    if (!discClear(q, 0))
        return false;
    std::vector<std::uint32_t> ids;
    bool gap = false;
    m_grid.discAny(q[0], q[1], m_r + m_h, [&](std::size_t c) {
        gap = (offRidges && m_noDrop && (*m_noDrop)[c]) || ridgeIn(c, q, m_r, &ids);
        return gap;
    });
    return !gap;
}

bool RemovalState::ridgeIn(std::size_t c, P2 const& centre, double radius, std::vector<std::uint32_t>* ids) const
{
    // Only cells whose stock may reach past the cuts somewhere inside
    // them: a ridge left between two passes, thinner than a cell.
    if (!m_stock[c] || m_dist[c] <= m_r - 0.75 * m_h)
        return false;
    double const finest = std::min(0.125 * m_h, 0.5 * m_tolerance);
    P2 lo(m_x0 + (c % m_nx) * m_h, m_y0 + (c / m_nx) * m_h);
    m_cuts.near(lo[0], lo[1], m_h, m_r, m_cutLimit, ids);
    return m_cuts.gapIn(lo[0], lo[1], m_h, centre, radius, m_r, finest, *ids);
}

void RemovalState::startLog()
{
    m_logging = true;
    clearLog();
    m_logMark = m_cuts.size();
}

void RemovalState::stopLog()
{
    m_logging = false;
    clearLog();
}

void RemovalState::clearLog()
{
    for (Change const& c : m_log)
        m_logAt[c.cell] = kNoCut;
    m_log.clear();
}

void RemovalState::undoLog()
{
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        setDist(it->cell, it->before);
        m_nearCut[it->cell] = it->cutBefore;
    }
    m_cutLimit = m_logMark;
}

void RemovalState::endUndo()
{
    m_cutLimit = std::numeric_limits<std::uint32_t>::max();
    m_logging = false;
}

void RemovalState::redoLog()
{
    for (Change const& c : m_log)
        if (c.after < m_dist[c.cell]) {
            setDist(c.cell, c.after);
            m_nearCut[c.cell] = c.cutAfter;
        }
    clearLog();
}

}  // namespace adaptive
}  // namespace engine2d
