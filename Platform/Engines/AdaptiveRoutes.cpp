// The route search of the engagement-controlled planner.
#include "Platform/Engines/AdaptiveRouteSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {
namespace adaptive {

bool RouteSearch::find(P2 const& a, P2 const& b, double slack, bool strict, bool local, LinkCheck const& clear,
                       std::vector<P2>* route)
{
    double span = std::max(std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]));
    for (double grow = 2 * m_r; ; grow *= 3) {
        int i0, i1, j0, j1;
        m_removal->cellsAbout(a, b, grow, &i0, &i1, &j0, &j1);
        bool whole = i0 == 0 && j0 == 0 && i1 == m_removal->columns() - 1 && j1 == m_removal->rows() - 1;
        if (inWindow(a, b, i0, i1, j0, j1, slack, strict, clear, route))
            return true;
        if (local || whole || grow > 4 * (span + m_r) + m_removal->columns() * m_removal->cell() + m_removal->rows() * m_removal->cell())
            return false;
        // Ways that cut nothing are sought about the ends only: far
        // detours are dearer than lifting.
        if (strict && grow > 5 * m_r)
            return false;
    }
}

template <class Free>
bool RouteSearch::reachable(int start, int goal, int w, int hgt, Free freeCell)
{
    if (start == goal)
        return true;
    // Cells seen are marked with this call's numbers (one per end): no
    // clearing per call.
    if (m_seen.size() < std::size_t(w) * hgt)
        m_seen.resize(std::size_t(w) * hgt, 0);
    if (m_mark > std::numeric_limits<std::uint32_t>::max() - 2) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_mark = 0;
    }
    m_mark += 2;
    // Floods from both ends in turn: where no way exists the end in the
    // smaller patch of free cells runs out first, and the answer is no.
    std::uint32_t const marks[2] = {m_mark - 1, m_mark};
    std::vector<int>* todo[2] = {&m_todo, &m_todoBack};
    todo[0]->assign(1, start);
    todo[1]->assign(1, goal);
    m_seen[start] = marks[0];
    m_seen[goal] = marks[1];
    int const di[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dj[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    for (int side = 0;; side ^= 1) {
        std::vector<int>& mine = *todo[side];
        if (mine.empty())
            return false;
        std::uint32_t const me = marks[side], other = marks[side ^ 1];
        int c = mine.back();
        mine.pop_back();
        int ci = c % w, cj = c / w;
        for (int d = 0; d < 8; ++d) {
            int ni = ci + di[d], nj = cj + dj[d];
            if (ni < 0 || nj < 0 || ni >= w || nj >= hgt)
                continue;
            int n = nj * w + ni;
            std::uint32_t const seen = m_seen[n];
            // The other end or a free cell reached from it.
            if (seen == other)
                return true;
            if (seen == me || !freeCell(ni, nj))
                continue;
            m_seen[n] = me;
            mine.push_back(n);
        }
    }
}

bool RouteSearch::inWindow(P2 const& a, P2 const& b, int i0, int i1, int j0, int j1, double slack, bool strict,
                           LinkCheck const& clear, std::vector<P2>* route)
{
    int w = i1 - i0 + 1, hgt = j1 - j0 + 1;
    RemovalState::StockField& sf = m_removal->fieldFor(slack);
    double const inf = 1e20;
    double need = (m_r + 0.75 * m_removal->cell()) / m_removal->cell();
    need *= need;
    auto freeCell = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= w || j >= hgt)
            return false;
        std::size_t c = m_removal->index(i0 + i, j0 + j);
        return m_removal->inside()[c] && sf.dist[c] > need;
    };
    auto cellOf = [&](P2 const& p, int* i, int* j) {
        *i = static_cast<int>(std::floor((p[0] - m_removal->x0()) / m_removal->cell())) - i0;
        *j = static_cast<int>(std::floor((p[1] - m_removal->y0()) / m_removal->cell())) - j0;
    };
    int ai, aj, bi, bj;
    cellOf(a, &ai, &aj);
    cellOf(b, &bi, &bj);
    if (ai < 0 || aj < 0 || ai >= w || aj >= hgt || bi < 0 || bj < 0 || bi >= w || bj >= hgt)
        return false;
    int start = aj * w + ai, goal = bj * w + bi;
    int const di[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dj[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    // Most windows that fail hold no way at all: a plain flood tells that
    // far cheaper than the search below, which would visit every cell
    // the start reaches, in cost order.
    if (!reachable(start, goal, w, hgt, [&](int i, int j) { return freeCell(i, j); }))
        return false;
    // Dijkstra over 8 neighbours; ends may sit on cells that are not
    // free (the start beside a wall), the rest must be. The buffers are
    // kept across calls: links search many windows.
    std::size_t const area = std::size_t(w) * hgt;
    std::vector<double>& cost = m_cost;
    std::vector<int>& from = m_from;
    cost.assign(area, inf);
    from.assign(area, -1);
    typedef std::pair<double, int> Item;
    // The queue as buckets of unit cost: a step costs at least 1, so
    // nothing enters the bucket being taken, and each is taken in order
    // once sorted. Items are unique (a cell is queued again only at a
    // lower cost), so the pops come in the same order as from a heap.
    std::vector<std::vector<Item>>& buckets = m_buckets;
    for (std::vector<Item>& bucket : buckets)
        bucket.clear();
    auto push = [&](Item x) {
        std::size_t k = static_cast<std::size_t>(x.first);
        if (k >= buckets.size())
            buckets.resize(k + 1);
        buckets[k].push_back(x);
    };
    cost[start] = 0;
    push(Item(0, start));
    bool reached = false;
    std::vector<Item>& taking = m_taking;
    for (std::size_t k = 0; k < buckets.size() && !reached; ++k) {
        taking.swap(buckets[k]);
        std::sort(taking.begin(), taking.end());
        for (Item const& it : taking) {
            if (it.first > cost[it.second])
                continue;
            if (it.second == goal) {
                reached = true;
                break;
            }
            int ci = it.second % w, cj = it.second / w;
            for (int d = 0; d < 8; ++d) {
                int ni = ci + di[d], nj = cj + dj[d];
                int n = nj * w + ni;
                if (ni < 0 || nj < 0 || ni >= w || nj >= hgt)
                    continue;
                if (n != goal && !freeCell(ni, nj))
                    continue;
                double c = it.first + (d < 4 ? 1.0 : std::sqrt(2.0));
                if (c < cost[n]) {
                    cost[n] = c;
                    from[n] = it.second;
                    push(Item(c, n));
                }
            }
        }
        taking.clear();
        taking.swap(buckets[k]);
    }
    if (!reached)
        return false;
    if (start == goal) {
        // Both ends in one cell: the route is the straight way.
        if (strict && !clear(a, b))
            return false;
        route->assign(1, a);
        route->push_back(b);
        return true;
    }
    std::vector<P2> cells;
    for (int n = goal; n != start; n = from[n])
        cells.push_back(n == goal ? b : m_removal->grid().centre(m_removal->index(i0 + n % w, j0 + n / w)));
    cells.push_back(a);
    std::reverse(cells.begin(), cells.end());
    // Straight links between the farthest points that allow them.
    route->assign(1, a);
    std::size_t i = 0;
    while (i + 1 < cells.size()) {
        // The exact check is costly: the last link from cells[i] found
        // clear is not checked again.
        std::size_t known = i;
        auto clearTo = [&](std::size_t k) {
            if (k == known)
                return true;
            bool c = clear(cells[i], cells[k]);
            if (c)
                known = k;
            return c;
        };
        std::size_t j = cells.size() - 1;
        if (strict && !clearTo(j)) {
            // The farthest clear point by doubling, then bisection.
            std::size_t good = i + 1, bad = j;
            for (std::size_t step = 2; i + step < bad; step *= 2) {
                if (!clearTo(i + step)) {
                    bad = i + step;
                    break;
                }
                good = i + step;
            }
            while (bad - good > 1) {
                std::size_t mid = (good + bad) / 2;
                (clearTo(mid) ? good : bad) = mid;
            }
            j = good;
        }
        while (j > i + 1 && !clearTo(j))
            --j;
        if (j == i + 1 && !clearTo(j) && (strict || !(i == 0 || j == cells.size() - 1)))
            return false;
        route->push_back(cells[j]);
        i = j;
    }
    return true;
}

}  // namespace adaptive
}  // namespace engine2d
