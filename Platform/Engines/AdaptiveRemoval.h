// The removal state of the engagement-controlled planner: where the tool
// has been (each raster cell's distance to the nearest tool-centre
// position, and the cuts exactly), where stock and the centre area lie,
// the stock fields the start searches read, and the log of changes a
// pending link is judged without. Every read and write of them goes
// through here; not installed.
#pragma once

#include "Platform/Engines/CutIndex.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/RasterGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine2d {
namespace adaptive {

// From the nearest point of segment a-b to x.
inline P2 segOffset(P2 const& x, P2 const& a, P2 const& b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double l2 = dx * dx + dy * dy;
    double num = (x[0] - a[0]) * dx + (x[1] - a[1]) * dy;
    // Beyond either end the clamp decides without the division.
    double t = !(l2 > 0) || num <= 0 ? 0.0 : num >= l2 ? 1.0 : std::max(0.0, std::min(1.0, num / l2));
    return P2(x[0] - a[0] - t * dx, x[1] - a[1] - t * dy);
}

// Whether the length of o is below d (orEqual: at most d). The square
// decides unless it lies within rounding of d's; hypot decides those.
inline bool shorterThan(P2 const& o, double d, bool orEqual = false)
{
    double q = o[0] * o[0] + o[1] * o[1], d2 = d * d;
    if (q < d2 * (1 - 1e-12))
        return true;
    if (q > d2 * (1 + 1e-12))
        return false;
    double e = std::hypot(o[0], o[1]);
    return orEqual ? e <= d : e < d;
}

class RemovalState {
public:
    static constexpr std::uint32_t kNoCut = std::numeric_limits<std::uint32_t>::max();
    // The tiles the stock fields are refreshed by (and the start search
    // indexes its cells by), kTile cells square.
    static constexpr int kTile = 32;

    // Squared distances (in cells) to the nearest stock uncut beyond a slack.
    struct StockField {
        double slack = 0;
        int pad = 0;
        std::vector<float> dist;
        std::vector<std::uint8_t> dirty;  // per tile
    };

    // A raster of nx by ny cells of size h from (x0, y0) for a tool of
    // radius r; the distances start far, no stock, nothing inside.
    // arena: the job's threads, or null.
    RemovalState() = default;
    RemovalState(double r, double tolerance, bool ccw, double x0, double y0, double h, int nx, int ny,
                 tbb::task_arena* arena);

    // ---- set up once --------------------------------------------------------

    // The stock the job starts from.
    void fillStock(std::vector<std::vector<P2>> const& rings);
    // Field k (of three) of stock uncut beyond the slack, exact up to pad cells.
    void initField(int k, double slack, int pad);
    // The centre area the paths keep to, and only its cells where keep is set.
    void fillInside(std::vector<std::vector<P2>> const& rings);
    void keepInside(std::vector<std::uint8_t> const& keep);

    // The raster's geometry.
    RasterGrid const& grid() const { return m_grid; }
    double cell() const { return m_h; }
    double x0() const { return m_x0; }
    double y0() const { return m_y0; }
    int columns() const { return m_nx; }
    int rows() const { return m_ny; }

    std::vector<std::uint8_t> const& stock() const { return m_stock; }
    std::vector<std::uint8_t> const& inside() const { return m_inside; }
    // The distance of cell c to the nearest tool-centre position (far:
    // none within reach).
    float distAt(std::size_t c) const { return m_dist[c]; }
    float far() const { return m_far; }
    // Points round the tool's rim, about its centre.
    std::vector<P2> const& rim() const { return m_rim; }
    int tilesX() const { return m_tnx; }
    int tilesY() const { return m_tny; }
    // Rises whenever stock beyond the link slack (field 2) is cut: a
    // start search that found nothing may answer the same while it holds.
    std::uint64_t linkFieldCuts() const { return m_linkFieldCuts; }

    // ---- the log of a pending link ---------------------------------------------
    // A link is chosen before the path after it is planned: the raster's
    // changes meanwhile are logged, undone while the link is built, and
    // taken again after the link's own cuts.

    void startLog();
    // Stops logging and forgets the changes.
    void stopLog();
    // The raster as it was when the log started; checks see only the
    // cuts made before it.
    void undoLog();
    // Every cut seen again, nothing logged: the link's own cuts go next.
    void endUndo();
    // The logged changes taken again where they bring cells nearer; the
    // log emptied.
    void redoLog();

    // ---- the raster --------------------------------------------------------------

    std::size_t index(int i, int j) const { return std::size_t(j) * m_nx + i; }

    double fieldAt(double x, double y) const;

    // The same at (fx, fy) in cells from the first cell's centre. Here, so
    // that the rim checks of every part of the planner inline it.
    double fieldAtCells(double fx, double fy) const
    {
        long i = floorToLong(fx), j = floorToLong(fy);
        return fieldAtCell(i, j, fx - i, fy - j);
    }

    // Between cell (i, j) and the three after it, at (tx, ty) from it.
    double fieldAtCell(long i, long j, double tx, double ty) const
    {
        auto v = [&](long a, long b) -> double {
            if (a < 0 || b < 0 || a >= m_nx || b >= m_ny)
                return m_far;
            return m_dist[index(static_cast<int>(a), static_cast<int>(b))];
        };
        return bilinear(v(i, j), v(i + 1, j), v(i, j + 1), v(i + 1, j + 1), tx, ty);
    }

    // The four corners' values at (tx, ty) between them.
    static double bilinear(double v00, double v10, double v01, double v11, double tx, double ty)
    {
        return (1 - ty) * ((1 - tx) * v00 + tx * v10) + ty * ((1 - tx) * v01 + tx * v11);
    }

    bool isStockAt(P2 const& x) const;

    bool uncut(std::size_t c, double slack = 0) const { return m_stock[c] && m_dist[c] > m_r + slack; }

    bool insideAt(P2 const& x) const;

    // Inside cells lie at least 0.29 cells within the centre area; samples
    // half a cell apart keep the whole segment in it.
    bool segmentInside(P2 const& a, P2 const& b) const;

    // The cells of the box about segment a-b grown by `grow`, clipped to the raster.
    void cellsAbout(P2 const& a, P2 const& b, double grow, int* i0, int* i1, int* j0, int* j1) const;

    // The tool centre moved along a-b: every cell keeps its distance to
    // the nearest centre position.
    void stamp(P2 const& a, P2 const& b);

    // Whether a rim sample of the tool at q may find stock beyond the
    // sweep's margin (false: surely none): hot cells about its rim.
    bool hotNear(P2 const& q) const;

    // Every centre position within rho of c is taken (a drilled hole).
    void stampDisc(P2 const& c, double rho);

    void stampPolyline(std::vector<P2> const& pts);

    // With q on the line from s0 through s1, at s1 or beyond: the rim
    // samples k0 .. k1 - 1 (counted round the rim) lie ahead of q, out of
    // the sweep from s0 to s1, and k2 .. k3 - 1 behind it, in the sweep;
    // k0 <= k1 <= k2 <= k3 <= k0 + n. False when q lies elsewhere or the
    // sweep is too short to tell.
    bool rimArcs(P2 const& q, P2 const& s0, P2 const& s1, int* k0, int* k1, int* k2, int* k3) const;

    // f(offset) for each rim sample of the tool at q lying in stock whose
    // distance to the cut exceeds `edge`, leaving out what the sweep from
    // s0 to s1 covers; stops when f returns false. exact: where the raster
    // reads within a cell of the edge, the cuts themselves decide.
    template <class F>
    void rimInStock(P2 const& q, double edge, P2 const& s0, P2 const& s1, F f, bool exact = false) const
    {
        rimSamplesInStock(q, edge, &s0, &s1, 0, static_cast<int>(m_rim.size()), f, exact);
    }

    // The same over the rim samples k0 .. k1 - 1, counted round the rim;
    // without a sweep (s0 null) when the caller knows none of them in it.
    // False when f stopped it.
    template <class F>
    bool rimSamplesInStock(P2 const& q, double edge, P2 const* s0, P2 const* s1, int k0, int k1, F f,
                           bool exact = false) const
    {
        // Interpolated, the raster reads at most 0.71 cells under the
        // distance to the cuts.
        double const doubt = edge - 0.75 * m_h;
        double const swept = m_r * (1 - 1e-6);
        // Cells at most the hot edge from the cut mix to a field below any
        // edge above it: samples amid tiles without hot cells are out.
        bool const cold = edge > m_hotEdge;
        int const n = static_cast<int>(m_rim.size());
        // The rim well inside the raster: its samples read the field
        // without the raster-edge tests.
        double const qx = (q[0] - m_x0) / m_h, qy = (q[1] - m_y0) / m_h;
        double const R = m_r / m_h;
        bool const interior = qx - R > 3 && qy - R > 3 && qx + R < m_nx - 4 && qy + R < m_ny - 4;
        for (int k = k0; k < k1; ++k) {
            P2 const& o = m_rim[k < n ? k : k - n];
            P2 x(q[0] + o[0], q[1] + o[1]);
            // The sweep test first: it is plain arithmetic and rules out
            // about half the rim without touching the raster.
            if (s0 && shorterThan(segOffset(x, *s0, *s1), swept))
                continue;
            // isStockAt and fieldAt sharing one division.
            double ux = (x[0] - m_x0) / m_h, uy = (x[1] - m_y0) / m_h;
            double fx = ux - 0.5, fy = uy - 0.5;
            double v;
            if (interior) {
                // Every cell read lies two or more cells inside the
                // raster: the tests below without the edge checks, and
                // (all positive) floors as truncations.
                // Cold cells first: they rule out most samples here.
                long fi = static_cast<long>(fx), fj = static_cast<long>(fy);
                if (cold) {
                    std::size_t ti = std::size_t(fi) / kHotTile, tj = std::size_t(fj) / kHotTile;
                    std::size_t ti1 = std::size_t(fi + 1) / kHotTile, tj1 = std::size_t(fj + 1) / kHotTile;
                    int const* row = &m_hot[tj * m_hnx], *row1 = &m_hot[tj1 * m_hnx];
                    if (!row[ti] && !row[ti1] && !row1[ti] && !row1[ti1])
                        continue;
                }
                long ci = static_cast<long>(ux), cj = static_cast<long>(uy);
                if (!m_stock[std::size_t(cj) * m_nx + ci])
                    continue;
                float const* d = &m_dist[std::size_t(fj) * m_nx + fi];
                v = bilinear(d[0], d[1], d[m_nx], d[m_nx + 1], fx - fi, fy - fj);
            } else {
                long ci = floorToLong(ux), cj = floorToLong(uy);
                if (ci < 0 || cj < 0 || ci >= m_nx || cj >= m_ny || !m_stock[std::size_t(cj) * m_nx + ci])
                    continue;
                long fi = floorToLong(fx), fj = floorToLong(fy);
                if (cold && coldCells(fi, fj))
                    continue;
                v = fieldAtCell(fi, fj, fx - fi, fy - fj);
            }
            if (v <= edge && !(exact && v > doubt && beyondCuts(x, fx, fy, edge)))
                continue;
            if (!f(o))
                return false;
        }
        return true;
    }

    // Cells (i, j) to (i + 1, j + 1) lie in the raster, in tiles without
    // hot cells.
    bool coldCells(long i, long j) const
    {
        if (i < 0 || j < 0 || i + 1 >= m_nx || j + 1 >= m_ny)
            return false;
        std::size_t ti = std::size_t(i) / kHotTile, tj = std::size_t(j) / kHotTile;
        std::size_t ti1 = std::size_t(i + 1) / kHotTile, tj1 = std::size_t(j + 1) / kHotTile;
        return !m_hot[tj * m_hnx + ti] && !m_hot[tj * m_hnx + ti1] && !m_hot[tj1 * m_hnx + ti] &&
               !m_hot[tj1 * m_hnx + ti1];
    }

    // The angle of the tool's rim in uncut stock with the tool at q, having
    // come from p. front: the part of it ahead of the tool on the side away
    // from the stock, where a cut along the stock finds none; stock there
    // means the tool is heading into it.
    double rimAngle(P2 const& q, P2 const& p, double* front = nullptr) const;

    // noStock: none at all, cut or not (a plunge from above).
    bool discClear(P2 const& q, double slack, bool noStock = false) const;

    // The first cell that keeps discClear false, or -1.
    long discBlocker(P2 const& q, double slack, bool noStock = false) const;

    // Whether x, at (fx, fy) in cells, lies farther than d from every cut:
    // the cuts nearest the four cells about it (and their neighbours
    // along the path) nearly always decide; all cuts about it confirm.
    bool beyondCuts(P2 const& x, double fx, double fy, double d) const;

    // The tool can go down at q from above: no uncut stock under it, on
    // the raster nor, where that is in doubt, between the cuts.
    // Cells set by keepDropsOff take no drop within the tool's reach
    // either (unless offRidges is false): ridges an earlier plan left, cut
    // here as far as the raster knows.
    bool dropClear(P2 const& q, bool offRidges = true) const;
    void keepDropsOff(std::vector<std::uint8_t> const* cells) { m_noDrop = cells; }
    std::vector<std::uint8_t> const* dropsKeptOff() const { return m_noDrop; }

    // Whether cell c holds stock beyond the cuts within `radius` of
    // `centre` that its centre's distance misses (a ridge thinner than a
    // cell); ids: scratch.
    bool ridgeIn(std::size_t c, P2 const& centre, double radius, std::vector<std::uint32_t>* ids) const;

    // The squared distance (in cells) from each cell to the nearest stock
    // uncut beyond the slack, exact up to the field's pad: recomputed only
    // about the tiles where such stock was cut since.
    StockField& fieldFor(double slack);

    // Exact squared Euclidean distance transform (lower envelope of
    // parabolas), in cells, in place, of 0 (stock) and 1e20 (the rest);
    // far cells come out at least 1e20. Columns, then rows, each on its own:
    // large rasters split them over the job's threads. Only rows r0 ..
    // r1 - 1 (all when r1 < 0) are wanted: the others keep their distance
    // within the column.
    void distanceTransform(std::vector<double>* f, int w, int h, int r0 = 0, int r1 = -1) const;

private:
    // A cell comes nearer the cut: logged while a link is pending; stock
    // leaving the seeds of the start band marks its tile for a refresh.
    void lower(std::size_t idx, float d);

    // Every write of the distances goes here: the hot counts follow.
    void setDist(std::size_t idx, float d);

    std::size_t hotTileOf(std::size_t idx) const;

    // Counts per small tile of the cells beside stock that lie farther
    // from the cut than a sweep's margin: where none lie about a tool
    // position, no rim sample there can meet stock beyond the margin.
    void initHot();

    void refreshField(StockField& sf);

    // One line of the distance transform, from g to out, with scratch space.
    static void envelopePass(double const* g, int n, double* out, std::vector<int>& v, std::vector<double>& z);

    void clearLog();

    double m_r = 0, m_tolerance = 0;
    bool m_ccw = true;
    tbb::task_arena* m_arena = nullptr;
    double m_h = 1, m_x0 = 0, m_y0 = 0;
    int m_nx = 0, m_ny = 0;
    RasterGrid m_grid{0, 0, 1, 0, 0};
    float m_far = 0;
    std::vector<P2> m_rim;
    std::vector<float> m_dist;
    std::vector<double> m_xc;  // the columns' centres: m_x0 + (i + 0.5) m_h
    // Where the last stamp ended, while no distance has grown since.
    P2 m_stampEnd;
    bool m_stampChain = false;
    // Cells beside stock farther from the cut than m_hotEdge, per tile of
    // kHotTile cells square (see hotNear).
    static constexpr int kHotTile = 8;
    std::vector<std::uint8_t> m_nearStock;
    std::vector<int> m_hot;
    int m_hnx = 0;
    double m_hotEdge = 0;
    std::vector<std::uint8_t> m_stock, m_inside;
    int m_tnx = 0, m_tny = 0;
    std::vector<double> m_fieldScratch;  // refreshField's transform
    StockField m_fields[3];  // slack 0, fine, link: see fieldFor
    std::uint64_t m_linkFieldCuts = 0;
    std::vector<std::uint8_t> const* m_noDrop = nullptr;  // keepDropsOff
    // The cuts exactly; checks see the first m_cutLimit of them (a link
    // is judged without the cuts of the path after it, from m_logMark).
    CutIndex m_cuts;
    std::vector<std::uint32_t> m_nearCut;  // per cell: the cut its distance is to
    std::uint32_t m_stampCut = kNoCut;     // the cut being stamped
    std::uint32_t m_cutLimit = std::numeric_limits<std::uint32_t>::max();
    // The changes since the log started.
    struct Change {
        std::uint32_t cell;
        float before, after;
        std::uint32_t cutBefore, cutAfter;
    };
    bool m_logging = false;
    std::uint32_t m_logMark = 0;
    std::vector<Change> m_log;
    std::vector<std::uint32_t> m_logAt;  // per cell: its change in the log, or kNoCut
};

}  // namespace adaptive
}  // namespace engine2d
