#include "Platform/Engines/AdaptivePlanner.h"

#include "Common/Util/MathConstants.h"

namespace engine2d {
namespace adaptive {

bool StepSearch::walk(P2 start, double heading, double aim, std::vector<P2>* path, int* taking, bool dry)
{
    if (taking)
        *taking = 0;
    path->assign(1, start);
    double side = m_set.ccw ? -1.0 : 1.0;  // turning toward the stock
    double d = m_set.stepMin;
    P2 p = start;
    bool took = false;
    int approach = 0;
    double const idle = 2.5 * 2 * util::pi / m_removal->rim().size();
    // The smoothing radius bounds the turns under load. Until the path
    // first takes stock the tool cuts nothing and may turn as tightly as
    // unsmoothed: held to a wide radius from the start's heading, it runs
    // past stock it cannot turn to and the path ends having taken nothing.
    // Where every heading the radius allows overloads the tool, the step
    // turns tighter too: a path ended there leaves its stock to a new
    // start beside it, which has no more room to turn.
    double const approachRadius =
        m_set.approachRadius > 0 ? std::min(m_set.approachRadius, m_set.minRadius) : m_set.minRadius;
    bool tight = false;
    for (int k = 0; k < 1000000; ++k) {
        double phiMax = std::min(0.85 * util::pi, d / (took && !tight ? m_set.minRadius : approachRadius));
        auto eval = [&](double phi, P2* q) {
            double a = heading + side * phi;
            *q = P2(p[0] + d * std::cos(a), p[1] + d * std::sin(a));
            if (!m_removal->segmentInside(p, *q))
                return std::numeric_limits<double>::infinity();
            double front = 0, e = m_removal->rimAngle(*q, p, &front);
            // A long step can pass a heavier place on its way.
            if (d > 2 * m_removal->cell())
                e = std::max(e, m_removal->rimAngle(P2(0.5 * (p[0] + (*q)[0]), 0.5 * (p[1] + (*q)[1])), p));
            return e + 2 * front;
        };
        P2 q;
        double e0 = eval(0, &q);
        double phi = 0, e = e0;
        double const light = aim - 0.1 * m_set.goal, heavy = aim + 0.05 * m_set.goal;
        bool straight = e0 >= light && e0 <= heavy;
        if (!straight) {
            int const scan = 6;
            if (e0 < light) {
                // Too light: turn toward the stock up to the first
                // direction that reaches the aim.
                double lo = 0, elo = e0, hi = 0;
                bool bracket = false;
                double bestPhi = 0, bestE = std::isfinite(e0) ? e0 : -1;
                for (int i = 1; i <= scan && !bracket; ++i) {
                    double f = phiMax * i / scan;
                    double v = eval(f, &q);
                    if (v >= aim) {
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
                        if (v >= aim) {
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
                    if (v <= aim) {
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
                        if (v <= aim) {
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
                    if (!(e <= m_set.goal)) {
                        // Every way the smoothing radius allows
                        // overloads the tool: tighter, before ending.
                        if (!tight && approachRadius < m_set.minRadius) {
                            tight = true;
                            continue;
                        }
                        // Every way overloads the tool: stop here; the
                        // stock is taken from elsewhere.
                        if (d > m_set.stepMin) {
                            d = m_set.stepMin;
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
            if (dry)
                return true;
            took = true;
            if (taking)
                ++*taking;
        }
        tight = false;
        heading += side * phi;
        q = P2(p[0] + d * std::cos(heading), p[1] + d * std::sin(heading));
        if (!dry)
            m_removal->stamp(p, q);
        p = q;
        path->push_back(q);
        d = straight ? std::min(m_set.stepMax, d * 1.3) : std::max(m_set.stepMin, d * 0.75);
    }
    return took;
}

long Planner::nearestStockTo(P2 const& from, P2* u)
{
    long best = -1;
    double bestD = std::numeric_limits<double>::max();
    double const span = RemovalState::kTile * m_h;
    int bi = std::max(0, std::min(m_removal.tilesX() - 1, static_cast<int>(std::floor((from[0] - m_x0) / span))));
    int bj = std::max(0, std::min(m_removal.tilesY() - 1, static_cast<int>(std::floor((from[1] - m_y0) / span))));
    int rings = std::max(std::max(bi, m_removal.tilesX() - 1 - bi), std::max(bj, m_removal.tilesY() - 1 - bj));
    auto scan = [&](std::vector<std::uint32_t>& block) {
        std::size_t kept = 0;
        // The cells of a block come in raster order.
        RasterGrid::RowCentres centreOf(m_grid);
        for (std::uint32_t c : block) {
            if (!m_target[c] || !m_removal.uncut(c, 0.25 * m_h))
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
        for (int tj = std::max(0, bj - k); tj <= std::min(m_removal.tilesY() - 1, bj + k); ++tj) {
            bool edge = tj == bj - k || tj == bj + k;
            for (int ti = bi - k; ti <= bi + k; ti += edge ? 1 : 2 * k) {
                if (ti < 0 || ti >= m_removal.tilesX())
                    continue;
                if (best >= 0) {
                    // A block wholly farther than the best holds no nearer
                    // cell (its cut cells are dropped on a later scan).
                    double x0 = m_x0 + ti * span, y0 = m_y0 + tj * span;
                    double dx = std::max(0.0, std::max(x0 - from[0], from[0] - x0 - span));
                    double dy = std::max(0.0, std::max(y0 - from[1], from[1] - y0 - span));
                    if (dx * dx + dy * dy > bestD * (1 + 1e-9))
                        continue;
                }
                scan(m_todoBlocks[std::size_t(tj) * m_removal.tilesX() + ti]);
            }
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

void Planner::indexTodo()
{
    // Emptied, not made anew: the walls index a few cells many times.
    m_todoBlocks.resize(std::size_t(m_removal.tilesX()) * m_removal.tilesY());
    for (std::vector<std::uint32_t>& block : m_todoBlocks)
        block.clear();
    for (std::uint32_t c : m_todo)
        m_todoBlocks[(c / m_nx) / RemovalState::kTile * m_removal.tilesX() + (c % m_nx) / RemovalState::kTile].push_back(c);
    m_todoLeft = m_todo.size();
}

void Planner::giveUp(P2 const& u, double radius)
{
    m_grid.disc(u[0], u[1], radius, [&](std::size_t c) { m_target[c] = 0; });
}

void Planner::giveUpCrescent(P2 const& u, double radius, double thick)
{
    // Each cell's distance to the wall: the tool's radius beyond the
    // outline of the centre area, measured in a window about u from both
    // sides of the outline.
    int i0, i1, j0, j1;
    m_removal.cellsAbout(u, u, radius + m_r + 2 * m_h, &i0, &i1, &j0, &j1);
    int const w = i1 - i0 + 1, h = j1 - j0 + 1;
    std::vector<double> in(std::size_t(w) * h), out(std::size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            bool x = m_removal.inside()[index(i0 + i, j0 + j)] != 0;
            in[std::size_t(j) * w + i] = x ? 1e20 : 0.0;
            out[std::size_t(j) * w + i] = x ? 0.0 : 1e20;
        }
    m_removal.distanceTransform(&in, w, h);
    m_removal.distanceTransform(&out, w, h);
    m_grid.disc(u[0], u[1], radius, [&](std::size_t c) {
        std::size_t k = std::size_t(static_cast<int>(c / m_nx) - j0) * w + (static_cast<int>(c % m_nx) - i0);
        // Outside with no inside cell in the window: a narrow passage.
        if (!m_target[c] || (!m_removal.inside()[c] && out[k] >= 1e19))
            return;
        double wall = m_removal.inside()[c] ? m_r + m_h * std::sqrt(in[k]) : m_r - m_h * std::sqrt(out[k]);
        double cut = std::max(0.0, double(m_removal.distAt(c)) - m_r);
        if (wall + cut < thick)
            m_target[c] = 0;
    });
}

void Planner::giveUpThin(P2 const& u, double radius, double half)
{
    // The opening of the uncut stock by a disc of radius half, in a window
    // about u: the stock within half of the cut is the core's rim; what
    // lies within half of the core is thick.
    int i0, i1, j0, j1;
    m_removal.cellsAbout(u, u, radius + 2 * half + 2 * m_h, &i0, &i1, &j0, &j1);
    int const w = i1 - i0 + 1, h = j1 - j0 + 1;
    double const lim = (half / m_h) * (half / m_h);
    std::vector<double> f(std::size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            f[std::size_t(j) * w + i] = m_removal.uncut(index(i0 + i, j0 + j), 0.25 * m_h) ? 1e20 : 0.0;
    m_removal.distanceTransform(&f, w, h);
    for (double& v : f)
        v = v > lim ? 0.0 : 1e20;
    m_removal.distanceTransform(&f, w, h);
    m_grid.disc(u[0], u[1], radius, [&](std::size_t c) {
        int i = static_cast<int>(c % m_nx) - i0, j = static_cast<int>(c / m_nx) - j0;
        if (f[std::size_t(j) * w + i] > lim)
            m_target[c] = 0;
    });
}

bool Planner::startNear(P2 const& u, std::vector<std::uint8_t> const& mine, P2* start, double* heading,
               double range, bool strict)
{
    if (range < 0)
        range = m_r + m_s + 3 * m_h;
    // Stock at u lies in the tool disc of every place nearer to it
    // than the disc's radius: those are not tried.
    long uc = m_grid.cellAt(u[0], u[1]);
    bool blocks = uc >= 0 && (strict ? m_removal.stock()[uc] != 0 : m_removal.uncut(static_cast<std::size_t>(uc), m_linkSlack));
    double const discNear = (m_r + m_h) * (1 - 1e-6);
    auto within = [&](P2 const& x, P2 const& y) {
        double dx = x[0] - y[0], dy = x[1] - y[1];
        return dx * dx + dy * dy < discNear * discNear;
    };
    P2 const uCentre = blocks ? m_grid.centre(static_cast<std::size_t>(uc)) : u;
    // The disc comes row by row.
    RasterGrid::RowCentres centreOf(m_grid);
    std::vector<std::pair<double, std::size_t>> cand;
    m_grid.disc(u[0], u[1], range, [&](std::size_t c) {
        if (!mine[c] || !m_removal.inside()[c] || m_dead[c])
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
        long b = m_removal.discBlocker(q, m_linkSlack, strict);
        if (b >= 0) {
            blockers[nextBlocker] = m_grid.centre(static_cast<std::size_t>(b));
            nextBlocker = (nextBlocker + 1) % 16;
            nBlockers = std::min(nBlockers + 1, 16);
            continue;
        }
        *start = q;
        *heading = headingAlong(q, u);
        return true;
    }
    return false;
}

}  // namespace adaptive
}  // namespace engine2d
