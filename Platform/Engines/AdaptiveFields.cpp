#include "Platform/Engines/AdaptiveRemoval.h"

namespace engine2d {
namespace adaptive {

RemovalState::StockField& RemovalState::fieldFor(double slack)
{
    StockField* sf = &m_fields[2];
    for (StockField& f : m_fields)
        if (f.slack == slack)
            sf = &f;
    refreshField(*sf);
    return *sf;
}

void RemovalState::refreshField(StockField& sf)
{
    int const pad = sf.pad;
    // Kept across calls: a fresh buffer of this size costs its pages
    // again on every refresh.
    std::vector<double>& f = m_fieldScratch;
    // uncut(c, slack), a row of cells at a time.
    double const thr = m_r + sf.slack;
    auto sources = [&](std::size_t c, std::size_t n, double* out) {
        std::uint8_t const* st = &m_stock[c];
        float const* d = &m_dist[c];
        for (std::size_t k = 0; k < n; ++k)
            out[k] = st[k] && d[k] > thr ? 0.0 : 1e20;
    };
    // Most tiles changed (the first use): one transform of the whole raster.
    if (4 * std::count(sf.dirty.begin(), sf.dirty.end(), 1) >= static_cast<long>(sf.dirty.size())) {
        f.resize(m_grid.size());
        sources(0, f.size(), f.data());
        distanceTransform(&f, m_nx, m_ny);
        for (std::size_t c = 0; c < f.size(); ++c)
            sf.dist[c] = static_cast<float>(std::min(1e9, f[c]));
        std::fill(sf.dirty.begin(), sf.dirty.end(), 0);
        return;
    }
    // The cells within reach of tiles [ti0, ti1) x [tj0, tj1), from the
    // stock within reach of those. Beyond the pad a window sees less
    // than the whole raster, but no reader compares values that far.
    auto window = [&](int ti0, int ti1, int tj0, int tj1) {
        int i0 = std::max(0, ti0 * kTile - pad), i1 = std::min(m_nx, ti1 * kTile + pad);
        int j0 = std::max(0, tj0 * kTile - pad), j1 = std::min(m_ny, tj1 * kTile + pad);
        int si0 = std::max(0, i0 - pad), si1 = std::min(m_nx, i1 + pad);
        int sj0 = std::max(0, j0 - pad), sj1 = std::min(m_ny, j1 + pad);
        int W = si1 - si0, H = sj1 - sj0;
        f.resize(std::size_t(W) * H);
        for (int j = 0; j < H; ++j)
            sources(index(si0, sj0 + j), W, &f[std::size_t(j) * W]);
        // Only the rows written back need the pass along the rows.
        distanceTransform(&f, W, H, j0 - sj0, j1 - sj0);
        for (int j = j0; j < j1; ++j) {
            double const* from = &f[std::size_t(j - sj0) * W + (i0 - si0)];
            float* to = &sf.dist[index(i0, j)];
            for (int i = 0; i < i1 - i0; ++i)
                to[i] = static_cast<float>(std::min(1e9, from[i]));
        }
    };
    auto cost = [&](int tw, int th) { return double(tw * kTile + 4 * pad) * (th * kTile + 4 * pad); };
    // Dirty tiles in groups that touch: a group is refreshed in one
    // window where that is cheaper than a window per run of tiles.
    std::vector<int> group(sf.dirty.size(), -1);
    std::vector<std::size_t> queue;
    for (std::size_t t0 = 0; t0 < sf.dirty.size(); ++t0) {
        if (!sf.dirty[t0] || group[t0] >= 0)
            continue;
        int g = static_cast<int>(t0);
        queue.assign(1, t0);
        group[t0] = g;
        int bx0 = m_tnx, bx1 = -1, by0 = m_tny, by1 = -1;
        for (std::size_t k = 0; k < queue.size(); ++k) {
            int ti = static_cast<int>(queue[k] % m_tnx), tj = static_cast<int>(queue[k] / m_tnx);
            bx0 = std::min(bx0, ti); bx1 = std::max(bx1, ti);
            by0 = std::min(by0, tj); by1 = std::max(by1, tj);
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    int ni = ti + di, nj = tj + dj;
                    if (ni < 0 || nj < 0 || ni >= m_tnx || nj >= m_tny)
                        continue;
                    std::size_t n = std::size_t(nj) * m_tnx + ni;
                    if (sf.dirty[n] && group[n] < 0) {
                        group[n] = g;
                        queue.push_back(n);
                    }
                }
        }
        // f(ti, tk, tj) for each run [ti, tk) of the group's tiles in row tj.
        auto eachRun = [&](auto f) {
            for (int tj = by0; tj <= by1; ++tj)
                for (int ti = bx0; ti <= bx1;) {
                    if (group[std::size_t(tj) * m_tnx + ti] != g) {
                        ++ti;
                        continue;
                    }
                    int tk = ti;
                    while (tk <= bx1 && group[std::size_t(tj) * m_tnx + tk] == g)
                        ++tk;
                    f(ti, tk, tj);
                    ti = tk;
                }
        };
        double runs = 0;
        eachRun([&](int ti, int tk, int) { runs += cost(tk - ti, 1); });
        if (cost(bx1 - bx0 + 1, by1 - by0 + 1) <= runs)
            window(bx0, bx1 + 1, by0, by1 + 1);
        else
            eachRun([&](int ti, int tk, int tj) { window(ti, tk, tj, tj + 1); });
    }
    std::fill(sf.dirty.begin(), sf.dirty.end(), 0);
}

void RemovalState::distanceTransform(std::vector<double>* f, int w, int h, int r0, int r1) const
{
    if (r1 < 0)
        r1 = h;
    // Below about 512 x 512 cells waking the threads costs more than the
    // transform itself.
    tbb::task_arena* arena = std::size_t(w) * h >= (1u << 18) ? m_arena : nullptr;
    // The input only marks stock (0) and the rest (1e20): down each
    // column the squared distance is that to the nearest stock of the
    // column, found in a sweep down and one up the rows (a band of
    // columns at a time). Without stock a column stays far.
    int const band = 64;
    forEachIndex(arena, static_cast<std::size_t>((w + band - 1) / band), 1, [&](std::size_t b) {
        int const i0 = static_cast<int>(b) * band, n = std::min(band, w - i0);
        int last[band];
        std::fill(last, last + n, -1);
        for (int q = 0; q < h; ++q) {
            double* row = f->data() + std::size_t(q) * w + i0;
            for (int i = 0; i < n; ++i) {
                if (row[i] == 0)
                    last[i] = q;
                else if (last[i] >= 0)
                    row[i] = double(q - last[i]) * (q - last[i]);
            }
        }
        std::fill(last, last + n, -1);
        for (int q = h - 1; q >= 0; --q) {
            double* row = f->data() + std::size_t(q) * w + i0;
            for (int i = 0; i < n; ++i) {
                if (row[i] == 0) {
                    last[i] = q;
                } else if (last[i] >= 0) {
                    double d = double(last[i] - q) * (last[i] - q);
                    if (d < row[i])
                        row[i] = d;
                }
            }
        }
    });
    // Along the rows the lower envelope of the columns' parabolas; rows
    // without stock in reach of any column stay far.
    forEachIndex(arena, static_cast<std::size_t>(r1 - r0), 8, [&](std::size_t k) {
        thread_local std::vector<double> line, z;
        thread_local std::vector<int> v;
        double* at = f->data() + std::size_t(w) * (r0 + k);
        if (std::all_of(at, at + w, [](double x) { return x >= 1e20; }))
            return;
        line.assign(at, at + w);
        envelopePass(line.data(), w, at, v, z);
    });
}

void RemovalState::envelopePass(double const* g, int n, double* out, std::vector<int>& v, std::vector<double>& z)
{
    // Every entry read below is written first.
    if (v.size() < std::size_t(n))
        v.resize(n);
    if (z.size() < std::size_t(n) + 1)
        z.resize(n + 1);
    // Columns without stock (far) are lowest nowhere a column with stock
    // reaches: the envelope of the others gives every cell the same
    // exact squared distance. Callers skip lines without stock.
    int first = 0;
    while (first + 1 < n && !(g[first] < 1e20))
        ++first;
    int k = 0;
    v[0] = first;
    z[0] = -1e30;
    z[1] = 1e30;
    for (int q = first + 1; q < n; ++q) {
        if (!(g[q] < 1e20))
            continue;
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
}

}  // namespace adaptive
}  // namespace engine2d
