/*
 * Stores straight cuts, each a segment with its own half-width rho, in a uniform grid of buckets,
 * and tests points and squares against them. The grid has to be laid by reset before add can file
 * a cut under its buckets. Ids count up in order of adding, so a query's limit asks about the
 * state before a given cut. For area tests, near collects candidate ids for a square and gapIn
 * splits that square in search of a spot they leave uncovered.
 */
#include "Platform/Engines/CutIndex.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

void CutIndex::reset(double x0, double y0, double w, double h, double bucket)
{
    m_x0 = x0;
    m_y0 = y0;
    m_b = bucket;
    // At least one bucket each way, even for zero extent; a width of 10 with buckets of 4 gives 3.
    m_bx = std::max(1, static_cast<int>(std::ceil(w / bucket)));
    m_by = std::max(1, static_cast<int>(std::ceil(h / bucket)));
    m_cuts.clear();
    m_buckets.assign(std::size_t(m_bx) * m_by, std::vector<std::uint32_t>());
}

// Values outside the grid fall into its edge buckets. Cuts and queries are clamped alike, so they
// still meet there: with origin 0, bucket 2 and n 5, 13 gives 6, held to 4. Clamping comes before
// the cast, which could overflow on a far value.
long CutIndex::bucketOf(double v, double origin, int n) const
{
    double t = std::floor((v - origin) / m_b);
    return static_cast<long>(std::max(0.0, std::min(double(n - 1), t)));
}

void CutIndex::add(P2 const& a, P2 const& b, double rho)
{
    std::uint32_t id = size();
    m_cuts.push_back(Cut{a, b, rho});
    // The box already includes rho, so queries widen only by their own d.
    long i0 = bucketOf(std::min(a[0], b[0]) - rho, m_x0, m_bx), i1 = bucketOf(std::max(a[0], b[0]) + rho, m_x0, m_bx);
    long j0 = bucketOf(std::min(a[1], b[1]) - rho, m_y0, m_by), j1 = bucketOf(std::max(a[1], b[1]) + rho, m_y0, m_by);
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i)
            m_buckets[std::size_t(j) * m_bx + i].push_back(id);
}

bool CutIndex::cutWithin(Cut const& c, P2 const& x, double d) const
{
    double reach = d + c.rho;
    // Squaring below would turn a negative reach into a positive one.
    if (reach < 0)
        return false;
    double dx = c.b[0] - c.a[0], dy = c.b[1] - c.a[1];
    double l2 = dx * dx + dy * dy;
    double num = (x[0] - c.a[0]) * dx + (x[1] - c.a[1]) * dy;
    // The nearest point is held to the segment, and a zero-length cut counts as its start point.
    // From (0,0) to (4,0) with x at (6,1), num 24 exceeds l2 16, so t is 1 and the squared
    // distance 5.
    double t = !(l2 > 0) || num <= 0 ? 0.0 : num >= l2 ? 1.0 : num / l2;
    double ox = x[0] - c.a[0] - t * dx, oy = x[1] - c.a[1] - t * dy;
    return ox * ox + oy * oy <= reach * reach;
}

bool CutIndex::within(P2 const& x, double d, std::uint32_t limit) const
{
    if (m_buckets.empty())
        return false;
    long i0 = bucketOf(x[0] - d, m_x0, m_bx), i1 = bucketOf(x[0] + d, m_x0, m_bx);
    long j0 = bucketOf(x[1] - d, m_y0, m_by), j1 = bucketOf(x[1] + d, m_y0, m_by);
    // The latest cuts first: they border the stock.
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i) {
            std::vector<std::uint32_t> const& ids = m_buckets[std::size_t(j) * m_bx + i];
            for (auto it = ids.rbegin(); it != ids.rend(); ++it)
                if (*it < limit && cutWithin(m_cuts[*it], x, d))
                    return true;
        }
    return false;
}

void CutIndex::near(double x0, double y0, double s, double d, std::uint32_t limit, std::vector<std::uint32_t>* out) const
{
    out->clear();
    if (m_buckets.empty())
        return;
    // Within d of the square: within d and half its diagonal of its middle.
    P2 mid(x0 + 0.5 * s, y0 + 0.5 * s);
    double reach = d + 0.5 * std::sqrt(2.0) * s;
    long i0 = bucketOf(x0 - d, m_x0, m_bx), i1 = bucketOf(x0 + s + d, m_x0, m_bx);
    long j0 = bucketOf(y0 - d, m_y0, m_by), j1 = bucketOf(y0 + s + d, m_y0, m_by);
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i)
            for (std::uint32_t id : m_buckets[std::size_t(j) * m_bx + i]) {
                // Each bucket's ids ascend, so the rest are past the limit too.
                if (id >= limit)
                    break;
                if (cutWithin(m_cuts[id], mid, reach))
                    out->push_back(id);
            }
    // A cut lies in several buckets, and unique drops only adjacent repeats.
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

// True once a square's middle inside the disc is reached by no cut. False means none was found
// down to finest, so a smaller gap can go unseen.
bool CutIndex::gapIn(double x0, double y0, double s, P2 const& centre, double radius, double d, double finest,
                     std::vector<std::uint32_t> const& ids) const
{
    struct Square {
        double x, y, s;
    };
    std::vector<Square> todo(1, Square{x0, y0, s});
    while (!todo.empty()) {
        Square q = todo.back();
        todo.pop_back();
        // Squares beside the disc hold none of its points.
        double ox = std::max({q.x - centre[0], 0.0, centre[0] - q.x - q.s});
        double oy = std::max({q.y - centre[1], 0.0, centre[1] - q.y - q.s});
        if (ox * ox + oy * oy > radius * radius)
            continue;
        P2 const corners[4] = {P2(q.x, q.y), P2(q.x + q.s, q.y), P2(q.x, q.y + q.s), P2(q.x + q.s, q.y + q.s)};
        bool whole = false;
        for (std::uint32_t id : ids) {
            Cut const& c = m_cuts[id];
            // A cut's reach is convex: holding the corners it holds the square.
            if (cutWithin(c, corners[0], d) && cutWithin(c, corners[1], d) && cutWithin(c, corners[2], d) &&
                cutWithin(c, corners[3], d)) {
                whole = true;
                break;
            }
        }
        if (whole)
            continue;
        P2 mid(q.x + 0.5 * q.s, q.y + 0.5 * q.s);
        if (dist(mid, centre) <= radius) {
            bool reached = false;
            for (std::uint32_t id : ids)
                if (cutWithin(m_cuts[id], mid, d)) {
                    reached = true;
                    break;
                }
            if (!reached)
                return true;
        }
        // Undecided squares end here: from 8 with finest 1, sizes 8, 4, 2 and 1 are tested.
        if (q.s <= finest)
            continue;
        double h = 0.5 * q.s;
        for (int k = 0; k < 4; ++k)
            todo.push_back(Square{q.x + (k & 1) * h, q.y + (k >> 1) * h, h});
    }
    return false;
}

}  // namespace engine2d
