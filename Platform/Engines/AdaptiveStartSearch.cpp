// The start search of the engagement-controlled planner.
#include "Platform/Engines/AdaptiveStartSearch.h"
#include "Platform/Engines/AdaptiveRings.h"
#include "Platform/Engines/AdaptiveStepSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

std::size_t StartSearch::aim(std::vector<std::uint8_t>& target)
{
    m_todo.clear();
    for (std::size_t c = 0; c < target.size(); ++c)
        if (target[c] && m_removal->stock()[c])
            m_todo.push_back(static_cast<std::uint32_t>(c));
    m_target.swap(target);
    m_targetSparse = false;
    if (!m_todo.empty())
        indexTodo();
    return m_todo.size();
}

bool StartSearch::aimNear(P2 const& q, double radius)
{
    // Called at every heavy step of the walls: the target is reset at the
    // last call's cells rather than made anew over the whole raster.
    if (m_targetSparse)
        for (std::uint32_t c : m_todo)
            m_target[c] = 0;
    else
        m_target.assign(m_grid.size(), 0);
    m_targetSparse = true;
    m_todo.clear();
    // Stock the tool takes from the centre area, less the band at the
    // walls that only the wall pass itself reaches.
    if (m_reach.empty())
        m_grid.fill(toRings(offsetPolygons(m_job->centre, m_scale.toIntLength(m_set.r - 2 * m_set.h), m_set.arcTol), m_scale), &m_reach, 1);
    m_grid.disc(q[0], q[1], radius, [&](std::size_t c) {
        if (m_reach[c] && m_removal->uncut(c, 0.25 * m_set.h)) {
            m_target[c] = 1;
            m_todo.push_back(static_cast<std::uint32_t>(c));
        }
    });
    if (m_todo.empty())
        return false;
    indexTodo();
    return true;
}

void StartSearch::fresh()
{
    m_dead.assign(m_grid.size(), 0);
    m_noStart = false;
}

long StartSearch::nearestTargetWithin(P2 const& q, double reach) const
{
    long best = -1;
    double bestD = std::numeric_limits<double>::max();
    m_grid.disc(q[0], q[1], reach, [&](std::size_t c) {
        if (m_target[c] && m_removal->uncut(c, 0.25 * m_set.h)) {
            double d = dist(m_grid.centre(c), q);
            if (d < bestD) {
                bestD = d;
                best = static_cast<long>(c);
            }
        }
    });
    return best;
}

void StartSearch::upstream(std::vector<std::uint8_t> const& mine, P2* start, double* heading)
{
    double const step = 0.5 * m_set.s;
    double const reach = m_set.r + m_set.s + 3 * m_set.h;
    P2 q = *start;
    double hd = *heading;
    for (int k = 0; k < 40; ++k) {
        P2 c(q[0] - step * std::cos(hd), q[1] - step * std::sin(hd));
        long cell = m_grid.cellAt(c[0], c[1]);
        if (cell < 0 || !mine[cell] || !m_removal->inside()[cell] || m_dead[cell] || !m_removal->segmentInside(q, c) ||
            !m_removal->discClear(c, m_set.linkSlack))
            break;
        long best = nearestTargetWithin(c, reach);
        if (best < 0)
            break;
        double next = headingAlong(c, m_grid.centre(best), m_job->ccw);
        // The band turns away sharply: its end.
        if (std::cos(next - hd) < 0.5)
            break;
        q = c;
        hd = next;
    }
    *start = q;
    *heading = hd;
}

bool StartSearch::nextStart(std::vector<std::uint8_t> const& mine, P2* start, double* heading)
{
    // Nothing changed since no place anywhere served: none does.
    if (m_noStart && m_noStartAt == m_removal->linkFieldCuts())
        return false;
    RemovalState::StockField& sf = m_removal->fieldFor(m_set.linkSlack);
    double reach = startReach();
    for (double grow = 3 * (m_set.r + m_set.s);; grow *= 2) {
        int i0, i1, j0, j1;
        m_removal->cellsAbout(m_links->pos(), m_links->pos(), grow, &i0, &i1, &j0, &j1);
        bool whole = i0 == 0 && j0 == 0 && i1 == m_set.nx - 1 && j1 == m_set.ny - 1;
        double lo = (m_set.r + m_set.h) / m_set.h, hi = reach / m_set.h;
        std::vector<std::pair<double, std::size_t>> cand;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                std::size_t c = index(i, j);
                double v = sf.dist[c];
                if (v <= lo * lo || v > hi * hi || !m_removal->inside()[c] || !mine[c] || m_dead[c])
                    continue;
                cand.emplace_back(dist(m_grid.centre(c), m_links->pos()), c);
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
            *heading = headingAlong(q, m_grid.centre(best), m_job->ccw);
            return true;
        }
        if (whole) {
            m_noStart = true;
            m_noStartAt = m_removal->linkFieldCuts();
            return false;
        }
    }
}

long StartSearch::nearestStockTo(P2 const& from, P2* u)
{
    long best = -1;
    double bestD = std::numeric_limits<double>::max();
    double const span = RemovalState::kTile * m_set.h;
    int bi = std::max(0, std::min(m_removal->tilesX() - 1, static_cast<int>(std::floor((from[0] - m_set.x0) / span))));
    int bj = std::max(0, std::min(m_removal->tilesY() - 1, static_cast<int>(std::floor((from[1] - m_set.y0) / span))));
    int rings = std::max(std::max(bi, m_removal->tilesX() - 1 - bi), std::max(bj, m_removal->tilesY() - 1 - bj));
    auto scan = [&](std::vector<std::uint32_t>& block) {
        std::size_t kept = 0;
        // The cells of a block come in raster order.
        RasterGrid::RowCentres centreOf(m_grid);
        for (std::uint32_t c : block) {
            if (!m_target[c] || !m_removal->uncut(c, 0.25 * m_set.h))
                continue;
            block[kept++] = c;
            P2 q = centreOf(c);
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
        for (int tj = std::max(0, bj - k); tj <= std::min(m_removal->tilesY() - 1, bj + k); ++tj) {
            bool edge = tj == bj - k || tj == bj + k;
            for (int ti = bi - k; ti <= bi + k; ti += edge ? 1 : 2 * k) {
                if (ti < 0 || ti >= m_removal->tilesX())
                    continue;
                if (best >= 0) {
                    // A block wholly farther than the best holds no nearer
                    // cell (its cut cells are dropped on a later scan).
                    double x0 = m_set.x0 + ti * span, y0 = m_set.y0 + tj * span;
                    double dx = std::max(0.0, std::max(x0 - from[0], from[0] - x0 - span));
                    double dy = std::max(0.0, std::max(y0 - from[1], from[1] - y0 - span));
                    if (dx * dx + dy * dy > bestD * (1 + 1e-9))
                        continue;
                }
                scan(m_todoBlocks[std::size_t(tj) * m_removal->tilesX() + ti]);
            }
        }
        if (best >= 0) {
            double side = std::min(std::min(from[0] - (m_set.x0 + (bi - k) * span), m_set.x0 + (bi + k + 1) * span - from[0]),
                                   std::min(from[1] - (m_set.y0 + (bj - k) * span), m_set.y0 + (bj + k + 1) * span - from[1]));
            if (side > 0 && side * side > bestD * (1 + 1e-9))
                break;
        }
    }
    if (best >= 0)
        *u = m_grid.centre(best);
    return best;
}

void StartSearch::indexTodo()
{
    // Emptied, not made anew: the walls index a few cells many times.
    m_todoBlocks.resize(std::size_t(m_removal->tilesX()) * m_removal->tilesY());
    for (std::vector<std::uint32_t>& block : m_todoBlocks)
        block.clear();
    for (std::uint32_t c : m_todo)
        m_todoBlocks[(c / m_set.nx) / RemovalState::kTile * m_removal->tilesX() + (c % m_set.nx) / RemovalState::kTile].push_back(c);
    m_todoLeft = m_todo.size();
}

void StartSearch::giveUp(P2 const& u, double radius)
{
    m_grid.disc(u[0], u[1], radius, [&](std::size_t c) { m_target[c] = 0; });
}

void StartSearch::giveUpCrescent(P2 const& u, double radius, double thick)
{
    // Each cell's distance to the wall: the tool's radius beyond the
    // outline of the centre area, measured in a window about u from both
    // sides of the outline.
    double const r = m_set.r, hc = m_set.h;
    int i0, i1, j0, j1;
    m_removal->cellsAbout(u, u, radius + r + 2 * hc, &i0, &i1, &j0, &j1);
    int const w = i1 - i0 + 1, h = j1 - j0 + 1;
    std::vector<double> in(std::size_t(w) * h), out(std::size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            bool x = m_removal->inside()[index(i0 + i, j0 + j)] != 0;
            in[std::size_t(j) * w + i] = x ? 1e20 : 0.0;
            out[std::size_t(j) * w + i] = x ? 0.0 : 1e20;
        }
    m_removal->distanceTransform(&in, w, h);
    m_removal->distanceTransform(&out, w, h);
    m_grid.disc(u[0], u[1], radius, [&](std::size_t c) {
        std::size_t k = std::size_t(static_cast<int>(c / m_set.nx) - j0) * w + (static_cast<int>(c % m_set.nx) - i0);
        // Outside with no inside cell in the window: a narrow passage.
        if (!m_target[c] || (!m_removal->inside()[c] && out[k] >= 1e19))
            return;
        double wall = m_removal->inside()[c] ? r + hc * std::sqrt(in[k]) : r - hc * std::sqrt(out[k]);
        double cut = std::max(0.0, double(m_removal->distAt(c)) - r);
        if (wall + cut < thick)
            m_target[c] = 0;
    });
}

void StartSearch::giveUpThin(P2 const& u, double radius, double half)
{
    // The opening of the uncut stock by a disc of radius half, in a window
    // about u: the stock within half of the cut is the core's rim; what
    // lies within half of the core is thick.
    int i0, i1, j0, j1;
    m_removal->cellsAbout(u, u, radius + 2 * half + 2 * m_set.h, &i0, &i1, &j0, &j1);
    int const w = i1 - i0 + 1, h = j1 - j0 + 1;
    double const lim = (half / m_set.h) * (half / m_set.h);
    std::vector<double> f(std::size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            f[std::size_t(j) * w + i] = m_removal->uncut(index(i0 + i, j0 + j), 0.25 * m_set.h) ? 1e20 : 0.0;
    m_removal->distanceTransform(&f, w, h);
    for (double& v : f)
        v = v > lim ? 0.0 : 1e20;
    m_removal->distanceTransform(&f, w, h);
    m_grid.disc(u[0], u[1], radius, [&](std::size_t c) {
        int i = static_cast<int>(c % m_set.nx) - i0, j = static_cast<int>(c / m_set.nx) - j0;
        if (f[std::size_t(j) * w + i] > lim)
            m_target[c] = 0;
    });
}

bool StartSearch::startNear(P2 const& u, std::vector<std::uint8_t> const& mine, P2* start, double* heading,
               double range, bool strict)
{
    if (range < 0)
        range = m_set.r + m_set.s + 3 * m_set.h;
    // Stock at u lies in the tool disc of every place nearer to it
    // than the disc's radius: those are not tried.
    long uc = m_grid.cellAt(u[0], u[1]);
    bool blocks = uc >= 0 && (strict ? m_removal->stock()[uc] != 0 : m_removal->uncut(static_cast<std::size_t>(uc), m_set.linkSlack));
    double const discNear = (m_set.r + m_set.h) * (1 - 1e-6);
    auto within = [&](P2 const& x, P2 const& y) {
        double dx = x[0] - y[0], dy = x[1] - y[1];
        return dx * dx + dy * dy < discNear * discNear;
    };
    P2 const uCentre = blocks ? m_grid.centre(static_cast<std::size_t>(uc)) : u;
    // The disc comes row by row.
    RasterGrid::RowCentres centreOf(m_grid);
    std::vector<std::pair<double, std::size_t>> cand;
    m_grid.disc(u[0], u[1], range, [&](std::size_t c) {
        if (!mine[c] || !m_removal->inside()[c] || m_dead[c])
            return;
        P2 const x = centreOf(c);
        if (!(blocks && within(x, uCentre)))
            cand.emplace_back(dist(x, u), c);
    });
    // Nearest first: often the first few serve, so the order is made
    // a batch at a time (each batch twice the last) rather than whole.
    std::size_t sorted = 0, batch = 32;
    // Stock found in the way of earlier places rules out the places
    // it lies within the tool disc of, without another scan.
    P2 blockers[16];
    int nBlockers = 0, nextBlocker = 0;
    for (std::size_t at = 0; at < cand.size(); ++at) {
        if (at == sorted) {
            sorted = std::min(cand.size(), sorted + batch);
            batch *= 2;
            if (sorted < cand.size())
                std::nth_element(cand.begin() + at, cand.begin() + sorted, cand.end());
            std::sort(cand.begin() + at, cand.begin() + sorted);
        }
        std::size_t c = cand[at].second;
        P2 q = centreOf(c);
        bool blocked = false;
        for (int b = 0; b < nBlockers && !blocked; ++b)
            blocked = within(q, blockers[b]);
        if (blocked)
            continue;
        long b = m_removal->discBlocker(q, m_set.linkSlack, strict);
        if (b >= 0) {
            blockers[nextBlocker] = m_grid.centre(static_cast<std::size_t>(b));
            nextBlocker = (nextBlocker + 1) % 16;
            nBlockers = std::min(nBlockers + 1, 16);
            continue;
        }
        *start = q;
        *heading = headingAlong(q, u, m_job->ccw);
        return true;
    }
    return false;
}

}  // namespace adaptive
}  // namespace engine2d
