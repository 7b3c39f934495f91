#include "Platform/Engines/AdaptiveChannels.h"
#include "Platform/Engines/AdaptiveRings.h"
#include "Platform/Engines/DeadEndSlots.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

// A channel whose centre area is narrower than a tool diameter is opened
// by a slot along its centre line and widened to its walls by laps, as a
// machinist would: the paths that follow the stock can only cross such a
// channel in loops that hit the far wall, each advancing a little and
// linked back, several times the length of the slot and laps.

namespace {

// Douglas-Peucker on pts[a..b], keeping the points farther than tol.
void keepFar(std::vector<P2> const& pts, std::size_t a, std::size_t b, double tol, std::vector<char>* keep)
{
    if (b <= a + 1)
        return;
    double worst = -1;
    std::size_t at = a;
    for (std::size_t k = a + 1; k < b; ++k) {
        P2 o = segOffset(pts[k], pts[a], pts[b]);
        double d = std::hypot(o[0], o[1]);
        if (d > worst) {
            worst = d;
            at = k;
        }
    }
    if (worst <= tol)
        return;
    (*keep)[at] = 1;
    keepFar(pts, a, at, tol, keep);
    keepFar(pts, at, b, tol, keep);
}

}  // namespace

std::vector<P2> ChannelCuts::centreLine(IPaths const& piece, double* halfWidth) const
{
    std::vector<std::uint8_t> in;
    m_grid.fill(toRings(piece, m_scale), &in, 1);
    int i0 = m_set.nx, i1 = -1, j0 = m_set.ny, j1 = -1;
    for (int j = 0; j < m_set.ny; ++j)
        for (int i = 0; i < m_set.nx; ++i)
            if (in[index(i, j)]) {
                i0 = std::min(i0, i); i1 = std::max(i1, i);
                j0 = std::min(j0, j); j1 = std::max(j1, j);
            }
    if (i1 < 0)
        return {};
    // A cell of border all round: the distances end at cells outside.
    i0 = std::max(0, i0 - 1); i1 = std::min(m_set.nx - 1, i1 + 1);
    j0 = std::max(0, j0 - 1); j1 = std::min(m_set.ny - 1, j1 + 1);
    int const W = i1 - i0 + 1, H = j1 - j0 + 1;
    std::vector<double> f(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            f[std::size_t(y) * W + x] = in[index(i0 + x, j0 + y)] ? 1e20 : 0.0;
    m_removal->distanceTransform(&f, W, H);
    double dmax = 0;
    int first = -1;
    for (std::size_t c = 0; c < f.size(); ++c) {
        f[c] = f[c] > 0 ? std::sqrt(f[c]) : 0.0;
        dmax = std::max(dmax, f[c]);
        if (first < 0 && f[c] > 0)
            first = static_cast<int>(c);
    }
    // Over the piece's cells in 8 directions; centred: each step costs
    // more the nearer it lies to the piece's edge, so the way keeps to
    // the ridge of the distances.
    std::vector<double> cost;
    std::vector<int> from;
    auto walk = [&](int start, bool centred) {
        cost.assign(f.size(), std::numeric_limits<double>::max());
        from.assign(f.size(), -1);
        typedef std::pair<double, int> Item;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        cost[start] = 0;
        open.push(Item(0.0, start));
        int far = start;
        while (!open.empty()) {
            Item it = open.top();
            open.pop();
            int c = it.second;
            if (it.first > cost[c])
                continue;
            if (cost[c] > cost[far] || (cost[c] == cost[far] && c < far))
                far = c;
            int x = c % W, y = c / W;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= W || ny >= H)
                        continue;
                    int n = ny * W + nx;
                    if (!(f[n] > 0))
                        continue;
                    double step = dx != 0 && dy != 0 ? std::sqrt(2.0) : 1.0;
                    if (centred) {
                        double q = dmax / std::max(0.5, 0.5 * (f[c] + f[n]));
                        step *= q * q;
                    }
                    if (cost[c] + step < cost[n]) {
                        cost[n] = cost[c] + step;
                        from[n] = c;
                        open.push(Item(cost[n], n));
                    }
                }
        }
        return far;
    };
    // The two cells farthest apart along the piece end the line.
    int e1 = walk(first, false);
    int e2 = walk(e1, false);
    walk(e1, true);
    std::vector<int> cells;
    for (int c = e2; c >= 0; c = from[c])
        cells.push_back(c);
    // From the ends (corners of the piece) up onto the ridge.
    std::size_t a = 0, b = cells.size();
    while (a + 1 < b && f[cells[a + 1]] > f[cells[a]])
        ++a;
    while (b > a + 2 && f[cells[b - 2]] > f[cells[b - 1]])
        --b;
    std::vector<P2> pts;
    std::vector<double> along;
    for (std::size_t k = a; k < b; ++k) {
        int c = cells[k];
        pts.push_back(m_grid.centre(index(i0 + c % W, j0 + c / W)));
        along.push_back(f[c]);
    }
    if (pts.size() < 2)
        return {};
    // The half width the laps have to take: the middle of the distances
    // along the line (cell centres lie about half a cell inside the edge).
    std::nth_element(along.begin(), along.begin() + along.size() / 2, along.end());
    *halfWidth = (along[along.size() / 2] - 0.5) * m_set.h + m_set.delta;
    std::vector<char> keep(pts.size(), 0);
    keep.front() = keep.back() = 1;
    keepFar(pts, 0, pts.size() - 1, m_set.h, &keep);
    std::vector<P2> line;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (keep[k])
            line.push_back(pts[k]);
    return line;
}

int ChannelCuts::slot(IPaths const& piece)
{
    if (!m_set.closedPocket || piece.size() != 1 || !m_moves->narrowerThanTool(piece))
        return 0;
    double half = 0;
    std::vector<P2> line = centreLine(piece, &half);
    double length = 0;
    for (std::size_t k = 1; k < line.size(); ++k)
        length += dist(line[k - 1], line[k]);
    // A nub rather than a channel: the paths take it.
    if (line.size() < 2 || length < 2 * m_set.r)
        return 0;
    for (std::size_t k = 1; k < line.size(); ++k)
        if (!inCentre(line[k - 1], line[k]))
            return 0;
    // The laps beside the slot, each at most a pitch from the one before,
    // the last being the wall pass: the areas whose outlines they follow,
    // about this channel only.
    double const pitch = m_set.pitch;
    int const laps = std::max(0, static_cast<int>(std::ceil(half / pitch - 1e-9)) - 1);
    // Where the band along the walls has laps of its own, they take it.
    if (laps > 0 && m_moves->wallBand())
        return 0;
    std::vector<IPaths> lapAreas(laps + 1);
    for (int k = 1; k <= laps; ++k)
        lapAreas[k] = m_moves->awayFromWallsAbout(piece, k * pitch);
    IPaths const& innermost = laps > 0 ? lapAreas[laps] : m_job->centre;
    // The corner of an outline farthest ahead of an end of the line within
    // reach of it, as (ring, vertex).
    auto ahead = [&](P2 const& end, P2 const& dir, P2 const& v) {
        return (v[0] - end[0]) * dir[0] + (v[1] - end[1]) * dir[1];
    };
    auto cornerAhead = [&](P2 const& end, P2 const& dir, IPaths const& rings, std::size_t* ri, std::size_t* vi) {
        double best = 0;
        bool found = false;
        for (std::size_t i = 0; i < rings.size(); ++i)
            for (std::size_t k = 0; k < rings[i].size(); ++k) {
                P2 v = m_scale.toReal(rings[i][k]);
                double a = ahead(end, dir, v);
                if (dist(v, end) > m_set.r + m_set.s || a <= best + 1e-9 || !inCentre(end, v))
                    continue;
                best = a;
                *ri = i;
                *vi = k;
                found = true;
            }
        return found;
    };
    // The channel's end face: the centre area's outline ahead of the end
    // of the line, from one side to the other. The slot runs along it, so
    // that the laps meet no corner of stock at the channel's ends; empty
    // where no such outline is in reach.
    auto endFace = [&](std::size_t e, std::size_t before) {
        std::vector<P2> face;
        P2 dir;
        std::size_t ri = 0, vi = 0;
        if (!LinkPlanner::unit(line[before], line[e], &dir) || !cornerAhead(line[e], dir, m_job->centre, &ri, &vi))
            return face;
        IPath const& ring = m_job->centre[ri];
        std::size_t const n = ring.size();
        auto at = [&](std::size_t k) { return m_scale.toReal(ring[k % n]); };
        auto onFace = [&](std::size_t k) { return ahead(line[e], dir, at(k)) >= 0 && dist(at(k), line[e]) <= m_set.r + m_set.s; };
        std::size_t lo = vi + n, hi = vi + n, count = 1;
        while (count < n && onFace(hi + 1)) {
            ++hi;
            ++count;
        }
        while (count < n && onFace(lo - 1)) {
            --lo;
            ++count;
        }
        for (std::size_t k = lo; k <= hi; ++k)
            face.push_back(at(k));
        if (!inCentre(line[e], face.front()))
            std::reverse(face.begin(), face.end());
        if (!inCentre(line[e], face.front()))
            face.assign(1, at(vi));
        // Back onto the line from its far end, or the way it came.
        if (face.size() > 1 && !inCentre(face.back(), line[e]))
            face.insert(face.end(), face.rbegin() + 1, face.rend());
        return face;
    };
    std::size_t const last = line.size() - 1;
    std::vector<P2> headFace = endFace(0, 1), tailFace = endFace(last, last - 1);
    // The last end goes on to a corner of the innermost lap, which starts
    // there (after a full-width slot few places beside it are clear enough
    // to come in from).
    auto toLap = [&](std::vector<P2> const& face, std::size_t e, std::size_t before, P2* q) {
        P2 from = face.empty() ? line[e] : face.back(), dir;
        std::size_t ri = 0, vi = 0;
        if (!LinkPlanner::unit(line[before], line[e], &dir) || !cornerAhead(line[e], dir, innermost, &ri, &vi))
            return false;
        *q = m_scale.toReal(innermost[ri][vi]);
        return inCentre(from, *q);
    };
    P2 headLap, tailLap;
    bool const headIn = toLap(headFace, 0, 1, &headLap);
    bool const tailIn = toLap(tailFace, last, last - 1, &tailLap);
    P2 start;
    double heading = 0;
    if (!m_entries->enter(piece, m_removal->inside(), &start, &heading))
        return -1;
    // From the entry to the nearest point of the line, to its nearer end,
    // then back along it to the other end.
    std::size_t seg = 1;
    double best = std::numeric_limits<double>::max();
    P2 foot;
    for (std::size_t k = 1; k < line.size(); ++k) {
        P2 o = segOffset(m_links->pos(), line[k - 1], line[k]);
        double d = std::hypot(o[0], o[1]);
        if (d < best) {
            best = d;
            seg = k;
            foot = P2(m_links->pos()[0] - o[0], m_links->pos()[1] - o[1]);
        }
    }
    if (!inCentre(m_links->pos(), foot))
        return 2;
    double toFront = dist(foot, line[seg - 1]), toBack = dist(foot, line[seg]);
    for (std::size_t k = 1; k < seg; ++k)
        toFront += dist(line[k - 1], line[k]);
    for (std::size_t k = seg + 1; k < line.size(); ++k)
        toBack += dist(line[k - 1], line[k]);
    // Where only one end reaches the innermost lap, it comes last.
    bool const headFirst = headIn == tailIn ? toFront <= toBack : tailIn;
    std::vector<P2> way{m_links->pos(), foot};
    if (headFirst) {
        for (std::size_t k = seg; k-- > 0;)
            way.push_back(line[k]);
        way.insert(way.end(), headFace.begin(), headFace.end());
        way.insert(way.end(), line.begin(), line.end());
        way.insert(way.end(), tailFace.begin(), tailFace.end());
        if (tailIn)
            way.push_back(tailLap);
    } else {
        way.insert(way.end(), line.begin() + seg, line.end());
        way.insert(way.end(), tailFace.begin(), tailFace.end());
        for (std::size_t k = line.size(); k-- > 0;)
            way.push_back(line[k]);
        way.insert(way.end(), headFace.begin(), headFace.end());
        if (headIn)
            way.push_back(headLap);
    }
    way.erase(std::unique(way.begin(), way.end(), [](P2 const& u, P2 const& v) { return dist(u, v) < 1e-9; }),
              way.end());
    // The narrow passages along the channel (dead ends and the rest) are
    // slotted from it on the way past: the slot leaves no place clear
    // enough beside them to come down in later.
    struct Branch {
        std::size_t seg;
        double t;
        P2 foot;
        std::size_t piece;
        std::vector<P2> pts;
    };
    auto distToWay = [&](P2 const& x, Branch* b) {
        double near = std::numeric_limits<double>::max();
        for (std::size_t k = 1; k < way.size(); ++k) {
            P2 o = segOffset(x, way[k - 1], way[k]);
            double d = std::hypot(o[0], o[1]);
            if (d < near) {
                near = d;
                if (b) {
                    b->seg = k;
                    b->foot = P2(x[0] - o[0], x[1] - o[1]);
                    b->t = dist(way[k - 1], b->foot);
                }
            }
        }
        return near;
    };
    std::vector<Branch> branches;
    NarrowPassages& np = *m_narrow;
    for (std::size_t i = 0; i < np.size(); ++i) {
        IPaths const& piece = np.piece(i);
        bool const deadEnd = np.deadEnd(i);
        if (np.done(i) || np.sliver(i))
            continue;
        Branch b{0, 0, P2(), i, {}};
        if (deadEnd) {
            b.pts = np.slot(i);
        } else {
            // Round the outline from its point nearest the channel.
            std::vector<P2> loop = toReal(piece[0], m_scale);
            if (loop.size() < 3)
                continue;
            std::size_t s0 = 0;
            double best = std::numeric_limits<double>::max();
            for (std::size_t k = 0; k < loop.size(); ++k) {
                double d = distToWay(loop[k], nullptr);
                if (d < best) {
                    best = d;
                    s0 = k;
                }
            }
            b.pts.assign(loop.begin() + s0, loop.end());
            b.pts.insert(b.pts.end(), loop.begin(), loop.begin() + s0 + 1);
            if (!m_job->ccw)
                std::reverse(b.pts.begin(), b.pts.end());
        }
        if (b.pts.empty())
            continue;
        double near = distToWay(b.pts[0], &b);
        // Passages the slot's own sweep covers are left as they were.
        double reach = 0;
        for (P2 const& x : b.pts)
            reach = std::max(reach, distToWay(x, nullptr));
        IPaths const& area = deadEnd ? m_job->full : m_job->centre;
        if (reach <= m_set.r || near > m_set.r + m_set.s || !polylineInArea(std::vector<P2>{b.foot, b.pts[0]}, area, m_scale) ||
            !polylineInArea(std::vector<P2>{b.pts.back(), b.foot}, area, m_scale) || !m_moves->stockInReach(piece))
            continue;
        branches.push_back(b);
    }
    std::sort(branches.begin(), branches.end(), [](Branch const& a, Branch const& b) {
        return a.seg != b.seg ? a.seg < b.seg : a.t != b.t ? a.t < b.t : a.piece < b.piece;
    });
    // The channel's stretches and the passages' slots as sections of
    // their own, in the order cut.
    std::vector<P2> stretch(1, way[0]);
    std::size_t bi = 0;
    for (std::size_t k = 1; k < way.size(); ++k) {
        for (; bi < branches.size() && branches[bi].seg == k; ++bi) {
            Branch const& b = branches[bi];
            stretch.push_back(b.foot);
            addLineSlot(stretch);
            stretch.assign(1, b.foot);
            std::vector<P2> side(1, b.foot);
            side.insert(side.end(), b.pts.begin(), b.pts.end());
            side.push_back(b.foot);
            addLineSlot(side);
            np.setDone(b.piece);
            if (np.deadEnd(b.piece))
                m_slottedEnds->insert(m_slottedEnds->end(), np.piece(b.piece).begin(), np.piece(b.piece).end());
        }
        stretch.push_back(way[k]);
    }
    addLineSlot(stretch);
    // From the inside out; the wall pass, after the clearing, is the last.
    for (int k = laps; k >= 1; --k)
        m_moves->finishWalls(k * pitch, &lapAreas[k]);
    return 1;
}

namespace {

// The distance from x to the nearest edge of the rings.
double edgeDistance(P2 const& x, std::vector<std::vector<P2>> const& rings)
{
    double best = std::numeric_limits<double>::max();
    for (std::vector<P2> const& ring : rings)
        for (std::size_t k = 0; k < ring.size(); ++k) {
            P2 o = segOffset(x, ring[k], ring[(k + 1) % ring.size()]);
            best = std::min(best, std::hypot(o[0], o[1]));
        }
    return best;
}

}  // namespace

std::vector<P2> ChannelCuts::onRidge(std::vector<P2> const& line, double depth) const
{
    if (line.size() < 2 || !(depth > 0))
        return {};
    std::vector<std::vector<P2>> rings = toRings(m_job->centre, m_scale);
    // The first point from the start, in steps of a cell, at least depth
    // from the walls; its index in the line before it.
    auto firstDeep = [&](std::vector<P2> const& pts, P2* at, std::size_t* seg) {
        for (std::size_t k = 1; k < pts.size(); ++k) {
            double l = dist(pts[k - 1], pts[k]);
            int n = std::max(1, static_cast<int>(std::ceil(l / m_set.h)));
            for (int i = 0; i <= n; ++i) {
                double t = double(i) / n;
                P2 x(pts[k - 1][0] + t * (pts[k][0] - pts[k - 1][0]), pts[k - 1][1] + t * (pts[k][1] - pts[k - 1][1]));
                if (edgeDistance(x, rings) >= depth) {
                    *at = x;
                    *seg = k;
                    return true;
                }
            }
        }
        return false;
    };
    P2 a, b;
    std::size_t sa = 0, sb = 0;
    std::vector<P2> rev(line.rbegin(), line.rend());
    if (!firstDeep(line, &a, &sa) || !firstDeep(rev, &b, &sb))
        return {};
    std::size_t const eb = line.size() - sb;  // b lies on segment eb-1 .. eb
    if (sa > eb || (sa == eb && dist(line[sa - 1], a) > dist(line[sa - 1], b)))
        return {};
    std::vector<P2> out(1, a);
    for (std::size_t k = sa; k < eb; ++k)
        out.push_back(line[k]);
    out.push_back(b);
    out.erase(std::unique(out.begin(), out.end(), [](P2 const& u, P2 const& v) { return dist(u, v) < 1e-9; }),
              out.end());
    return out;
}

std::vector<std::vector<P2>> ChannelCuts::narrowStretches() const
{
    // What a disc a cell wider than the tool cannot reach: the channels,
    // and the corners, which the length test below leaves out.
    double const rho = m_scale.toIntLength(m_set.r + m_set.h);
    IPaths opened = offsetPolygons(offsetPolygons(m_job->centre, -rho, m_set.arcTol), rho, m_set.arcTol);
    IPaths narrow;
    double const small = m_scale.toIntLength(m_set.r) * m_scale.toIntLength(m_set.r);
    for (IPaths const& piece : splitComponents(clipPolygons(m_job->centre, opened, ctDifference)))
        if (totalArea(piece) >= small)
            narrow.insert(narrow.end(), piece.begin(), piece.end());
    // Grown into the wide area about them, the stretches meet across the
    // corners that are barely wider and reach into the mouths the laps
    // opened: the slot starts from there.
    narrow = clipPolygons(offsetPolygons(narrow, m_scale.toIntLength(m_set.r), m_set.arcTol), m_job->centre, ctIntersection);
    std::vector<std::vector<P2>> stretches;
    for (IPaths const& piece : splitComponents(narrow)) {
        double half = 0;
        std::vector<P2> line = centreLine(piece, &half);
        // The farthest cells lie in the corners where the channel meets
        // the wide area: its ends are where the line is on the ridge.
        line = onRidge(line, 0.8 * (half - m_set.delta));
        double length = 0;
        for (std::size_t k = 1; k < line.size(); ++k)
            length += dist(line[k - 1], line[k]);
        if (line.size() < 2 || length < 2 * m_set.r)
            continue;
        bool inside = true;
        for (std::size_t k = 1; k < line.size() && inside; ++k)
            inside = inCentre(line[k - 1], line[k]);
        if (inside)
            stretches.push_back(std::move(line));
    }
    return stretches;
}

void ChannelCuts::slotNarrowStretches(std::vector<std::vector<P2>>* stretches)
{
    std::vector<char> used(stretches->size(), 0);
    std::vector<std::vector<P2>> waiting;
    for (std::size_t left = stretches->size(); left > 0; --left) {
        // The nearest end first.
        std::size_t pick = 0;
        bool back = false;
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < stretches->size(); ++i) {
            if (used[i])
                continue;
            for (int e = 0; e < 2; ++e) {
                double d = dist(m_links->pos(), e ? (*stretches)[i].back() : (*stretches)[i].front());
                if (d < best) {
                    best = d;
                    pick = i;
                    back = e != 0;
                }
            }
        }
        used[pick] = 1;
        std::vector<P2> line = (*stretches)[pick];
        if (back)
            std::reverse(line.begin(), line.end());
        // From a clear place beside either end, straight onto the line.
        P2 q;
        bool found = m_moves->clearBeside(line.front(), &q, true);
        if (!found) {
            std::reverse(line.begin(), line.end());
            found = m_moves->clearBeside(line.front(), &q, true);
        }
        // No lap has opened a mouth yet: the next one may.
        if (!found) {
            waiting.push_back((*stretches)[pick]);
            continue;
        }
        if (!m_moves->goToOrDrop(q))
            continue;
        line.insert(line.begin(), q);
        addLineSlot(std::move(line));
    }
    stretches->swap(waiting);
}

namespace {

// How far a loop reaches along the channel, as a share of its half width.
int const kLoopShapes = 4;
double const kLoopFlat[kLoopShapes] = {1.0, 0.7, 0.5, 0.35};

// The point at arc length t along the polyline (clamped to it), and the
// unit direction of its segment there.
P2 alongLine(std::vector<P2> const& line, double t, P2* dir)
{
    for (std::size_t k = 1; k < line.size(); ++k) {
        double const l = dist(line[k - 1], line[k]);
        if (t <= l || k + 1 == line.size()) {
            double const u = l > 0 ? std::min(1.0, std::max(0.0, t / l)) : 0.0;
            LinkPlanner::unit(line[k - 1], line[k], dir);
            return P2(line[k - 1][0] + u * (line[k][0] - line[k - 1][0]),
                      line[k - 1][1] + u * (line[k][1] - line[k - 1][1]));
        }
        t -= l;
    }
    return line.back();
}

double lineLength(std::vector<P2> const& line)
{
    double length = 0;
    for (std::size_t k = 1; k < line.size(); ++k)
        length += dist(line[k - 1], line[k]);
    return length;
}

}  // namespace

int ChannelCuts::loop(IPaths const& piece)
{
    if (!m_job->loopChannels || !m_set.closedPocket || piece.size() != 1)
        return 0;
    double half = 0;
    std::vector<P2> line = centreLine(piece, &half);
    double const length = lineLength(line);
    // Wider, a loop's front bites far more than a straight cut at the
    // same advance and the paths do better; shorter, it is a room.
    if (line.size() < 2 || half > 1.5 * m_set.r || length < 4 * half)
        return 0;
    std::vector<std::vector<P2>> const rings = toRings(m_job->centre, m_scale);
    for (std::size_t k = 1; k < line.size(); ++k)
        if (!inCentre(line[k - 1], line[k]))
            return 0;
    // About as wide all along (away from its ends): where it widens or
    // tapers, the loops sized to the narrow places cut the wide ones in
    // many more turns than the paths would.
    double narrowest = std::numeric_limits<double>::max(), widest = 0;
    for (double t = half; t <= length - half; t += std::max(m_set.h, 0.25 * half)) {
        P2 d;
        double const e = edgeDistance(alongLine(line, t, &d), rings);
        narrowest = std::min(narrowest, e);
        widest = std::max(widest, e);
    }
    if (widest > 1.6 * m_set.r || widest > 1.2 * narrowest)
        return 0;
    if (!loopRow(piece, line, length))
        return -1;
    m_looped = true;
    return 2;
}

bool ChannelCuts::loopRow(IPaths const& piece, std::vector<P2> const& line, double length)
{
    P2 start;
    double heading = 0;
    if (!m_entries->enter(piece, m_removal->inside(), &start, &heading))
        return false;
    // From the entry onto the line (under the entry's centre, where the
    // loops widen about it), the loops to the nearer end, back and to the
    // other end.
    P2 centre;
    m_entries->deepestPoint(piece, &centre);
    double tf = 0, best = std::numeric_limits<double>::max(), run = 0;
    P2 foot;
    for (std::size_t k = 1; k < line.size(); ++k) {
        P2 o = segOffset(centre, line[k - 1], line[k]);
        double d = std::hypot(o[0], o[1]);
        if (d < best) {
            best = d;
            foot = P2(centre[0] - o[0], centre[1] - o[1]);
            tf = run + dist(line[k - 1], foot);
        }
        run += dist(line[k - 1], line[k]);
    }
    if (!inCentre(m_links->pos(), foot) || !m_moves->goTo(foot))
        return true;
    bool const headFirst = tf <= length - tf;
    loopAlong(line, tf, headFirst ? 0.0 : length);
    P2 d;
    if (!m_moves->goTo(alongLine(line, tf, &d)))
        return true;
    loopAlong(line, tf, headFirst ? length : 0.0);
    return true;
}

void ChannelCuts::loopAlong(std::vector<P2> const& line, double t0, double t1)
{
    std::vector<std::vector<P2>> const rings = toRings(m_job->centre, m_scale);
    double const sign = t1 >= t0 ? 1.0 : -1.0, span = std::fabs(t1 - t0);
    double const turn = m_job->ccw ? 1.0 : -1.0;
    // Fitted arcs may stray their tolerance toward the walls.
    double const margin = m_job->tolerance;
    // Loop about the line's point at t, from the tool's place: over to its
    // side, then once round (the milling way), back to that side. Its
    // radius across the channel: the room there, at most *rho; *rho the
    // radius taken. Along the channel it reaches flat times that: a
    // flatter front bites less at the same advance, and the way round is
    // shorter.
    auto makeLoop = [&](double t, double* rho, std::vector<P2>* pts, double flat) {
        P2 d;
        P2 c = alongLine(line, t0 + sign * t, &d);
        d = P2(sign * d[0], sign * d[1]);
        P2 n(-d[1], d[0]);
        double const r = std::min(*rho, edgeDistance(c, rings) - margin);
        if (!(r > std::max(2 * m_set.h, 0.1 * m_set.r)))
            return false;
        double const da = std::acos(std::max(-1.0, 1 - 0.25 * m_job->tolerance / r));
        int const steps = std::min(360, std::max(16, static_cast<int>(std::ceil(2 * util::pi / da))));
        pts->assign(1, m_links->pos());
        for (int k = 0; k <= steps; ++k) {
            double const phi = -turn * 0.5 * util::pi + turn * 2 * util::pi * k / steps;
            double const along = flat * r * std::cos(phi), across = r * std::sin(phi);
            pts->push_back(P2(c[0] + along * d[0] + across * n[0], c[1] + along * d[1] + across * n[1]));
        }
        *rho = r;
        return true;
    };
    // The loop at t within the load and inside the area (checked exactly,
    // the costlier test, last), its radius at most cap: 0 none fits there,
    // 1 too heavy, 2 placed (*rho its radius).
    auto placeLoop = [&](double t, double cap, double flat, std::vector<P2>* pts, double* rho) {
        double r = cap;
        for (int tries = 0; tries < 4; ++tries, r *= 0.9) {
            if (!makeLoop(t, &r, pts, flat))
                return 0;
            if (loopLoad(*pts, m_set.goal) > m_set.goal)
                return 1;
            if (polylineInArea(*pts, m_job->centre, m_scale)) {
                *rho = r;
                return 2;
            }
        }
        return 0;
    };
    double const big = std::numeric_limits<double>::max();
    double done = 0, width = 0;
    double advance[kLoopShapes];
    std::fill(advance, advance + kLoopShapes, m_set.s);
    std::vector<P2> loop;
    while (done < span - 1e-9) {
        if (m_job->checkCancel)
            m_job->checkCancel();
        P2 d;
        double const room = edgeDistance(alongLine(line, t0 + sign * done, &d), rings) - margin;
        if (width < room - 0.5 * m_set.h) {
            // Narrower than the channel here (from the entry): widened in
            // place first, as a spiral would; a loop taking nothing is
            // left out.
            bool placed = false;
            for (double grow = 2 * m_set.s; grow >= 0.1 * m_set.s; grow *= 0.8) {
                double rho = 0;
                int const got = placeLoop(done, std::min(room, width + grow), 1.0, &loop, &rho);
                if (got == 0)
                    return;
                if (got == 2) {
                    if (loopLoad(loop, 0.05 * m_set.goal) > 0.05 * m_set.goal)
                        m_links->add(AdaptiveSection::Cut, loop);
                    width = rho;
                    placed = true;
                    break;
                }
            }
            if (!placed)
                return;
            if (width < room - 0.5 * m_set.h)
                continue;
            width = room;
        }
        // Of the shapes the smoothing radius allows (the ends of the
        // flattened loop turn tightest), the one that advances most for
        // its length, each at the largest advance within the load.
        double a = 0, bestRate = 0;
        bool placed = false;
        std::vector<P2> best;
        for (int f = 0; f < kLoopShapes; ++f) {
            double const flat = kLoopFlat[f];
            if (flat * flat * width < m_set.minRadius && f > 0)
                break;
            double step = std::min(2 * m_set.s, 1.3 * advance[f]);
            for (; step >= 0.1 * m_set.s; step *= 0.8) {
                double const t = std::min(span, done + step);
                double rho = 0;
                int const got = placeLoop(t, big, flat, &loop, &rho);
                if (got == 0)
                    break;
                if (got == 2) {
                    double const taken = t - done, rate = taken / lineLength(loop);
                    advance[f] = std::max(taken, 0.1 * m_set.s);
                    if (rate > bestRate) {
                        bestRate = rate;
                        a = taken;
                        best.swap(loop);
                        width = rho;
                        placed = true;
                    }
                    break;
                }
            }
        }
        loop.swap(best);
        // No loop on within the load: the paths take the rest.
        if (!placed)
            return;
        m_links->add(AdaptiveSection::Cut, loop);
        done += a;
    }
}

double ChannelCuts::loopLoad(std::vector<P2> const& loop, double limit) const
{
    // Measured as the removal simulation judges a path: the distance of
    // each cell to the nearest tool position so far (the cuts made, then
    // the loop's own, walked at half a cell), read between cell centres
    // along the whole rim. The largest rim angle at a single point bounds
    // both the simulation's average over any window and its rim ahead.
    double x0 = loop[0][0], y0 = loop[0][1], x1 = x0, y1 = y0;
    for (P2 const& q : loop) {
        x0 = std::min(x0, q[0]); x1 = std::max(x1, q[0]);
        y0 = std::min(y0, q[1]); y1 = std::max(y1, q[1]);
    }
    double const grow = m_set.r + 3 * m_set.h;
    int const i0 = std::max(0, static_cast<int>(std::floor((x0 - grow - m_set.x0) / m_set.h)));
    int const j0 = std::max(0, static_cast<int>(std::floor((y0 - grow - m_set.y0) / m_set.h)));
    int const i1 = std::min(m_set.nx - 1, static_cast<int>(std::ceil((x1 + grow - m_set.x0) / m_set.h)));
    int const j1 = std::min(m_set.ny - 1, static_cast<int>(std::ceil((y1 + grow - m_set.y0) / m_set.h)));
    if (i1 < i0 || j1 < j0)
        return 0;
    int const w = i1 - i0 + 1, hgt = j1 - j0 + 1;
    float const far = m_removal->far();
    std::vector<float> field(std::size_t(w) * hgt);
    std::vector<std::uint8_t> stock(field.size());
    for (int j = 0; j < hgt; ++j)
        for (int i = 0; i < w; ++i) {
            std::size_t const c = index(i0 + i, j0 + j);
            field[std::size_t(j) * w + i] = std::min(m_removal->distAt(c), far);
            stock[std::size_t(j) * w + i] = m_removal->stock()[c] ? 1 : 0;
        }
    // Cell centres sit half a cell in from the raster's origin.
    double const ox = m_set.x0 + 0.5 * m_set.h, oy = m_set.y0 + 0.5 * m_set.h;
    auto distance = [&](double x, double y) {
        double const fx = (x - ox) / m_set.h - i0, fy = (y - oy) / m_set.h - j0;
        long const i = static_cast<long>(std::floor(fx)), j = static_cast<long>(std::floor(fy));
        auto v = [&](long a, long b) -> double {
            return a < 0 || b < 0 || a >= w || b >= hgt ? far : field[std::size_t(b) * w + a];
        };
        return RemovalState::bilinear(v(i, j), v(i + 1, j), v(i, j + 1), v(i + 1, j + 1), fx - i, fy - j);
    };
    // Only cells near the rim are ever read: deeper ones stay as they are.
    double const outer = m_set.r + 2 * m_set.h, inner = std::max(0.0, m_set.r - 2 * m_set.h);
    int const reach = static_cast<int>(std::ceil(outer / m_set.h)) + 1;
    auto take = [&](P2 const& q) {
        int const ci = static_cast<int>(std::floor((q[0] - m_set.x0) / m_set.h)) - i0;
        int const cj = static_cast<int>(std::floor((q[1] - m_set.y0) / m_set.h)) - j0;
        for (int j = std::max(0, cj - reach); j <= std::min(hgt - 1, cj + reach); ++j) {
            double const dy = oy + (j0 + j) * m_set.h - q[1];
            for (int i = std::max(0, ci - reach); i <= std::min(w - 1, ci + reach); ++i) {
                float& f = field[std::size_t(j) * w + i];
                if (f < inner)
                    continue;
                double const dx = ox + (i0 + i) * m_set.h - q[0], d2 = dx * dx + dy * dy;
                if (d2 < double(f) * f)
                    f = static_cast<float>(std::sqrt(d2));
            }
        }
    };
    int const n = 360;
    static std::vector<P2> const rim = [] {
        std::vector<P2> u;
        for (int k = 0; k < n; ++k)
            u.push_back(P2(std::cos(2 * util::pi * k / n), std::sin(2 * util::pi * k / n)));
        return u;
    }();
    auto rimAngle = [&](P2 const& q) {
        int in = 0;
        for (P2 const& u : rim) {
            double const x = q[0] + m_set.r * u[0], y = q[1] + m_set.r * u[1];
            int const i = static_cast<int>(std::floor((x - m_set.x0) / m_set.h)) - i0;
            int const j = static_cast<int>(std::floor((y - m_set.y0) / m_set.h)) - j0;
            if (i < 0 || j < 0 || i >= w || j >= hgt || !stock[std::size_t(j) * w + i])
                continue;
            in += distance(x, y) > m_set.r ? 1 : 0;
        }
        return 2 * util::pi * in / n;
    };
    double worst = 0;
    take(loop[0]);
    double const pitch = 0.5 * m_set.h;
    for (std::size_t k = 1; k < loop.size(); ++k) {
        P2 const& p = loop[k - 1];
        P2 const& q = loop[k];
        double const len = dist(p, q);
        int const parts = std::max(1, static_cast<int>(std::ceil(len / pitch)));
        for (int m = 1; m <= parts && len > 1e-12; ++m) {
            double const u = double(m) / parts;
            P2 const x(p[0] + u * (q[0] - p[0]), p[1] + u * (q[1] - p[1]));
            worst = std::max(worst, rimAngle(x));
            if (worst > limit)
                return worst;
            take(x);
        }
    }
    return worst;
}

void ChannelCuts::addLineSlot(std::vector<P2> pts)
{
    pts.erase(std::unique(pts.begin(), pts.end(), [](P2 const& u, P2 const& v) { return dist(u, v) < 1e-9; }),
              pts.end());
    if (pts.size() < 2)
        return;
    m_links->add(AdaptiveSection::Slot, pts);
    m_links->lastSection().lines = true;
}

bool ChannelCuts::inCentre(P2 const& a, P2 const& b) const
{
    return polylineInArea(std::vector<P2>{a, b}, m_job->centre, m_scale);
}

}  // namespace adaptive
}  // namespace engine2d
