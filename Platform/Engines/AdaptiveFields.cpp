#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {
namespace adaptive {

Planner::StockField& Planner::fieldFor(double slack)
{
    StockField* sf = &m_fields[2];
    for (StockField& f : m_fields)
        if (f.slack == slack)
            sf = &f;
    refreshField(*sf);
    return *sf;
}

void Planner::refreshField(StockField& sf)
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

void Planner::distanceTransform(std::vector<double>* f, int w, int h)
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

}  // namespace adaptive
}  // namespace engine2d
