#include "Platform/Engines/RemovalSim.h"

#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/RasterGrid.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace engine2d {

namespace {

typedef geom::PointNd<2> Pt;


struct Sample {
    double length;
    double area;
    int run;
    std::size_t move;
};

// The largest average of area per length over windows of at least `window`
// travel inside one run (a run shorter than the window counts whole).
double maxWindowed(std::vector<Sample> const& s, double window, std::size_t* where = nullptr)
{
    double best = 0;
    auto take = [&](double v, std::size_t k) {
        if (v > best) {
            best = v;
            if (where)
                *where = s[k].move;
        }
    };
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t end = i;
        while (end < s.size() && s[end].run == s[i].run)
            ++end;
        double len = 0, area = 0;
        std::size_t lo = i;
        double runLen = 0, runArea = 0;
        for (std::size_t k = i; k < end; ++k) {
            runLen += s[k].length;
            runArea += s[k].area;
        }
        if (runLen < window) {
            if (runLen > 0)
                take(runArea / runLen, end - 1);
        } else {
            for (std::size_t k = i; k < end; ++k) {
                len += s[k].length;
                area += s[k].area;
                while (lo < k && len - s[lo].length >= window) {
                    len -= s[lo].length;
                    area -= s[lo].area;
                    ++lo;
                }
                if (len >= window)
                    take(area / len, k);
            }
        }
        i = end;
    }
    return best;
}

bool isPlannedOpen(std::string const& t)
{
    return t == tags::slot || t == tags::helix || t == tags::ramp || t == tags::plunge;
}
bool isPlannedClose(std::string const& t)
{
    return t == tags::slotEnd || t == tags::helixEnd || t == tags::rampEnd || t == tags::plungeEnd;
}

Polygons toReal(IPaths const& paths, IntScale const& scale)
{
    Polygons out;
    for (IPath const& p : paths) {
        std::vector<Pt> ring;
        for (ClipperLib::IntPoint const& ip : p)
            ring.push_back(scale.toReal(ip));
        out.push_back(ring);
    }
    return out;
}

}  // namespace

double polygonArea(Polygons const& polys)
{
    double a = 0;
    for (auto const& ring : polys)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            Pt const& p = ring[i];
            Pt const& q = ring[(i + 1) % ring.size()];
            a += p[0] * q[1] - q[0] * p[1];
        }
    return 0.5 * a;
}

SimReport simulateRemoval(MoveList const& moves, Polygons const& stock, Polygons const& reachable,
                          SimSettings const& st)
{
    SimReport rep;
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (auto const& ring : stock)
        for (Pt const& p : ring) {
            minX = std::min(minX, p[0]); maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]); maxY = std::max(maxY, p[1]);
        }
    if (stock.empty() || st.levels.empty())
        return rep;
    double h = st.cellSize;
    double x0 = minX - h, y0 = minY - h;
    int nx = static_cast<int>(std::ceil((maxX - minX) / h)) + 3;
    int ny = static_cast<int>(std::ceil((maxY - minY) / h)) + 3;
    RasterGrid raster(x0, y0, h, nx, ny);
    std::vector<std::uint8_t> stockMask, reachMask;
    raster.fill(stock, &stockMask, kStock);
    raster.fill(reachable, &reachMask, 1);
    std::vector<std::vector<std::uint8_t>> bands(st.levels.size(), stockMask);

    double const eps = 1e-7;
    auto bandTop = [&](std::size_t l) { return l == 0 ? st.topZ : st.levels[l - 1]; };
    auto bandOf = [&](double z) {
        std::size_t l = 0;
        while (l + 1 < st.levels.size() && st.levels[l] > z + eps)
            ++l;
        return l;
    };

    // Which moves lie inside planned full-engagement sections.
    std::vector<char> planned(moves.size(), 0);
    int depth = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Move const& m = moves[i];
        if (m.kind == Move::Tag) {
            if (isPlannedOpen(m.text))
                ++depth;
            else if (isPlannedClose(m.text))
                depth = std::max(0, depth - 1);
        }
        planned[i] = depth > 0;
        if (m.isMotion())
            ++rep.motionCount;
    }

    // Arcs whose chord exceeds the diameter cannot be at most half a turn.
    {
        bool has = false;
        geom::PointNd<3> pos;
        for (Move const& m : moves) {
            if (!m.isMotion())
                continue;
            if (has && (m.kind == Move::ArcCW || m.kind == Move::ArcCCW)) {
                double chord = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
                if (chord > 2 * m.radius * (1 + 1e-6) + 1e-9)
                    ++rep.arcsOverHalfTurn;
            }
            has = true;
            pos = m.end;
        }
    }

    std::vector<Sample> all, outside;
    std::vector<double> moveArea(moves.size(), 0.0), moveLen(moves.size(), 0.0);
    int run = 0;
    std::size_t lastIndex = std::size_t(-1);
    std::size_t lastBand = std::size_t(-1);
    double cellArea = h * h;
    double r = st.toolRadius;
    walkMoves(moves, 0.5 * h, [&](geom::PointNd<3> const& a, geom::PointNd<3> const& b, std::size_t index) {
        Move const& m = moves[index];
        double zmin = std::min(a[2], b[2]);
        if (zmin >= st.topZ - eps) {
            ++run;
            return;
        }
        std::size_t band = bandOf(zmin);
        if (m.kind == Move::Rapid) {
            ++run;
            for (std::size_t l = 0; l < bands.size(); ++l) {
                if (bandTop(l) <= zmin + eps)
                    continue;
                std::vector<std::uint8_t>& g = bands[l];
                raster.disc(b[0], b[1], r, [&](std::size_t c) {
                    if (g[c] == kStock) {
                        rep.rapidCutArea += cellArea;
                        if (rep.firstFaultMove < 0)
                            rep.firstFaultMove = static_cast<long>(index);
                    }
                });
            }
            return;
        }
        double stepXY = std::hypot(b[0] - a[0], b[1] - a[1]);
        rep.cuttingLength += std::sqrt(stepXY * stepXY + (b[2] - a[2]) * (b[2] - a[2]));
        for (std::size_t l = 0; l < band; ++l) {
            std::vector<std::uint8_t>& g = bands[l];
            raster.disc(b[0], b[1], r, [&](std::size_t c) {
                if (g[c] == kStock) {
                    g[c] = kCut;
                    rep.deepCutArea += cellArea;
                    if (rep.firstFaultMove < 0)
                        rep.firstFaultMove = static_cast<long>(index);
                }
            });
        }
        std::size_t removed = 0;
        std::vector<std::uint8_t>& g = bands[band];
        raster.disc(b[0], b[1], r, [&](std::size_t c) {
            if (g[c] == kStock) {
                g[c] = kCut;
                ++removed;
            }
        });
        if (band != lastBand || (lastIndex != std::size_t(-1) && planned[index] != planned[lastIndex]))
            ++run;
        lastBand = band;
        lastIndex = index;
        if (stepXY <= 1e-12) {
            if (b[2] < a[2] && removed > 0) {
                rep.plungeCutArea += removed * cellArea;
                if (rep.firstFaultMove < 0)
                    rep.firstFaultMove = static_cast<long>(index);
            }
            return;
        }
        moveArea[index] += removed * cellArea;
        moveLen[index] += stepXY;
        Sample s{stepXY, removed * cellArea, run, index};
        all.push_back(s);
        if (!planned[index])
            outside.push_back(s);
    });
    rep.moveEngagement.assign(moves.size(), 0.0);
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moveLen[i] > 0)
            rep.moveEngagement[i] = moveArea[i] / moveLen[i];
    rep.maxEngagement = maxWindowed(all, st.window);
    rep.maxEngagementOutsideSlots = maxWindowed(outside, st.window, &rep.worstMove);

    double reachCells = 0, leftCells = 0;
    for (std::vector<std::uint8_t> const& g : bands) {
        double levelReach = 0, levelLeft = 0;
        for (std::size_t c = 0; c < g.size(); ++c)
            if (reachMask[c]) {
                ++levelReach;
                if (g[c] == kStock)
                    ++levelLeft;
            }
        reachCells += levelReach;
        leftCells += levelLeft;
        if (levelReach > 0)
            rep.worstLevelUncleared = std::max(rep.worstLevelUncleared, levelLeft / levelReach);
    }
    rep.unclearedFraction = reachCells > 0 ? leftCells / reachCells : 0.0;
    return rep;
}

bool referenceAreas(std::vector<BoundaryLoop> const& loops, PocketParams const& p, bool smoothed,
                    Polygons* stock, Polygons* reachable)
{
    IntScale scale = chooseScale(loops, p.tolerance());
    PocketRegion region;
    if (buildPocketRegion(loops, scale, &region) != kOk)
        return false;
    double arcTol = std::max(1.0, scale.toIntLength(0.1 * p.tolerance()));
    double r = scale.toIntLength(p.toolRadius());
    double s = scale.toIntLength(p.effectiveStepover());
    IPaths centre = toolCentreArea(region, scale.toIntLength(p.toolRadius() + p.xyStock), std::max(0.0, r - s), arcTol);
    if (smoothed)
        centre = smoothCentreArea(centre, scale.toIntLength(std::max(0.0, p.smoothingRadius)), arcTol, nullptr);
    *stock = toReal(region.region, scale);
    *reachable = toReal(reachableArea(region, centre, r, arcTol), scale);
    return true;
}

double minimumWallClearance(MoveList const& moves, std::vector<BoundaryLoop> const& loops, double step)
{
    bool hasMaterial = false;
    for (BoundaryLoop const& l : loops)
        hasMaterial = hasMaterial || l.type == kMaterialLoop;
    double best = std::numeric_limits<double>::max();
    auto check = [&](Pt const& p) {
        double d = std::numeric_limits<double>::max();
        bool inside = false;
        for (BoundaryLoop const& l : loops) {
            if (l.type != kPartLoop)
                continue;
            std::size_t n = l.points.size();
            for (std::size_t i = 0; i < n; ++i) {
                Pt const& a = l.points[i];
                Pt const& b = l.points[(i + 1) % n];
                if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < a[0] + (p[1] - a[1]) / (b[1] - a[1]) * (b[0] - a[0]))
                    inside = !inside;
                double dx = b[0] - a[0], dy = b[1] - a[1];
                double l2 = dx * dx + dy * dy;
                double t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0.0;
                t = std::max(0.0, std::min(1.0, t));
                d = std::min(d, std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
            }
        }
        // Without material loops the stock is inside the part loops.
        bool inPart = hasMaterial ? inside : !inside;
        best = std::min(best, inPart ? -d : d);
    };
    walkMoves(moves, step, [&](geom::PointNd<3> const&, geom::PointNd<3> const& b, std::size_t index) {
        if (moves[index].isFeedMotion())
            check(Pt(b[0], b[1]));
    });
    return best;
}

}  // namespace engine2d
