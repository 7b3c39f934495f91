#include "Platform/Engines/PocketPlanner.h"

namespace engine2d {
namespace pocket {

void ContourParallelPlanner::buildStock()
{
    m_stock = m_region.region;
    m_rest = m_p.prevToolDiameter > 0;
    if (!m_rest)
        return;
    double prevR = 0.5 * m_p.prevToolDiameter;
    double wall = m_scale.toIntLength(prevR + std::max(0.0, m_p.prevXyStock));
    IPaths centre = toolCentreArea(m_region, wall, wall, m_arcTol);
    CleanPolygons(centre, 0.5 * m_arcTol);
    double used = 0;
    centre = smoothCentreArea(centre, m_scale.toIntLength(std::max(0.0, m_p.prevSmoothingRadius)), m_arcTol, &used);
    IPaths swept = offsetPolygons(centre, m_scale.toIntLength(prevR), m_arcTol);
    m_prevCleared = clipPolygons(swept, m_region.region, ctIntersection);
    // Only what this tool reaches: the previous tool's stock to leave
    // along the walls may lie within this one's.
    IPaths reach = offsetPolygons(m_centre, m_r, m_arcTol);
    IPaths left = clipPolygons(clipPolygons(m_region.region, swept, ctDifference), reach, ctIntersection);
    double thin = 2 * m_arcTol;
    m_stock = offsetPolygons(offsetPolygons(left, -thin, m_arcTol), thin, m_arcTol);
}

void ContourParallelPlanner::buildCentreArea()
{
    double wall = m_scale.toIntLength(m_p.toolRadius() + m_p.xyStock);
    // Beyond a material boundary the outermost pass takes one stepover.
    m_centre = toolCentreArea(m_region, wall, std::max(0.0, m_r - m_s), m_arcTol);
    CleanPolygons(m_centre, 0.5 * m_arcTol);
    buildStock();
    double used = 0;
    m_rings.reset(smoothCentreArea(m_centre, m_scale.toIntLength(std::max(0.0, m_p.smoothingRadius)), m_arcTol, &used));
    // The engagement-controlled clearing needs the inner rings only
    // where it gives up on a root: they are made then.
    m_rings.buildUpTo(m_p.strategy == ClearingStrategy::EngagementControlled ? 1 : OffsetRings::kAll);
    buildRaster();
    // Connected regions of the stock: moves between them go by the rapid plane.
    std::vector<IPaths> regions = splitComponents(m_region.region);
    m_groupRoots.assign(regions.size() + 1, std::vector<int>());
    for (int root : m_rings.roots()) {
        std::size_t g = 0;
        while (m_p.regionsSeparately && g < regions.size() && !pointInPolygons(m_rings.node(root).contours[0][0], regions[g]))
            ++g;
        m_groupRoots[g].push_back(root);
    }
}

void ContourParallelPlanner::buildRaster()
{
    cInt minX = std::numeric_limits<cInt>::max(), minY = minX, maxX = std::numeric_limits<cInt>::min(), maxY = maxX;
    std::vector<std::vector<P2>> rings;
    for (IPath const& path : m_region.region) {
        rings.emplace_back();
        for (IntPoint const& ip : path) {
            minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
            minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
            rings.back().push_back(m_scale.toReal(ip));
        }
    }
    double r = m_p.toolRadius();
    double h = std::min(m_scale.toReal(static_cast<cInt>(m_s)) / 4, r / 10);
    if (m_p.strategy == ClearingStrategy::EngagementControlled)
        h = std::min(m_scale.toReal(static_cast<cInt>(m_s)) / 6, r / 10);
    // Keep the raster to a few million cells on very large jobs.
    double w = m_scale.toReal(maxX - minX) + 2 * r, hgt = m_scale.toReal(maxY - minY) + 2 * r;
    h = std::max(h, std::sqrt(w * hgt / 4e6));
    m_cell = h;
    m_grid = RasterGrid(m_scale.toReal(minX) - r, m_scale.toReal(minY) - r, h,
                        boundedCount(w / h, kMaxRasterCells, "raster columns", "the geometry is too large for the tool or the tolerance") + 1,
                        boundedCount(hgt / h, kMaxRasterCells, "raster rows", "the geometry is too large for the tool or the tolerance") + 1);
    std::vector<std::vector<P2>> stockRings;
    for (IPath const& path : m_stock) {
        stockRings.emplace_back();
        for (IntPoint const& ip : path)
            stockRings.back().push_back(m_scale.toReal(ip));
    }
    m_grid.fill(stockRings, &m_stockCells, kStock);
}

std::vector<char> ContourParallelPlanner::stampPath(std::vector<P2> const& pts, bool closed, std::vector<std::uint8_t>* cells)
{
    double r = m_p.toolRadius();
    auto stamp = [&](P2 const& c) {
        std::size_t n = 0;
        m_grid.disc(c[0], c[1], r, [&](std::size_t i) {
            if ((*cells)[i] == kStock) {
                (*cells)[i] = kCut;
                ++n;
            }
        });
        markSure(c, r);
        return n;
    };
    std::size_t edges = closed ? pts.size() : pts.size() - 1;
    std::vector<char> slot(edges, 0);
    if (pts.empty())
        return slot;
    stamp(pts[0]);
    struct S { double len, area; std::size_t edge; };
    std::vector<S> samples;
    for (std::size_t e = 0; e < edges; ++e) {
        P2 const& a = pts[e];
        P2 const& b = pts[(e + 1) % pts.size()];
        double len = dist(a, b);
        int n = std::max(1, boundedCount(len / m_cell, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n;
            std::size_t got = stamp(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])));
            samples.push_back(S{len / n, got * m_cell * m_cell, e});
        }
    }
    double window = 0.5 * r, threshold = 0.85 * m_p.toolDiameter;
    double len = 0, area = 0;
    std::size_t lo = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        len += samples[k].len;
        area += samples[k].area;
        while (lo < k && len - samples[lo].len >= window) {
            len -= samples[lo].len;
            area -= samples[lo].area;
            ++lo;
        }
        if (len >= window && area / len >= threshold)
            for (std::size_t j = lo; j <= k; ++j)
                slot[samples[j].edge] = 1;
    }
    return slot;
}

bool ContourParallelPlanner::isSlotStep(P2 const& a, P2 const& b)
{
    std::vector<std::uint8_t> cells = m_cells, sure = m_sure;
    bool slot = stampPath(std::vector<P2>{a, b}, false, &cells)[0] != 0;
    m_sure.swap(sure);
    return slot;
}

void ContourParallelPlanner::markSure(P2 const& c, double r)
{
    m_grid.disc(c[0], c[1], r - 0.75 * m_cell, [&](std::size_t i) {
        if (m_sure[i] == kStock)
            m_sure[i] = kCut;
    });
}

void ContourParallelPlanner::stampSegment(P2 const& a, P2 const& b, std::vector<std::uint8_t>* cells)
{
    stampPath(std::vector<P2>{a, b}, false, cells);
}

std::vector<P2> ContourParallelPlanner::toReal(IPath const& path) const
{
    std::vector<P2> pts;
    pts.reserve(path.size());
    for (IntPoint const& ip : path)
        pts.push_back(m_scale.toReal(ip));
    // Clipper's outer contours run counter-clockwise.
    if (!m_p.ccw)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

double ContourParallelPlanner::distanceTo(IPaths const& contours) const
{
    if (!m_out.hasPosition())
        return 0;
    P2 cur = currentXY();
    double best = std::numeric_limits<double>::max();
    for (IPath const& c : contours)
        for (IntPoint const& ip : c)
            best = std::min(best, dist(cur, m_scale.toReal(ip)));
    return best;
}

std::vector<int> ContourParallelPlanner::orderedByDistance(std::vector<int> ids) const
{
    std::vector<int> out;
    while (!ids.empty()) {
        std::size_t best = 0;
        double bestD = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            double d = distanceTo(m_rings.node(ids[i]).contours);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        out.push_back(ids[best]);
        ids.erase(ids.begin() + best);
    }
    return out;
}

std::vector<P2> ContourParallelPlanner::rotateTo(std::vector<P2> const& pts, std::size_t start)
{
    std::vector<P2> r(pts.begin() + start, pts.end());
    r.insert(r.end(), pts.begin(), pts.begin() + start);
    return r;
}

std::size_t ContourParallelPlanner::nearestVertex(std::vector<P2> const& pts) const
{
    if (!m_out.hasPosition())
        return 0;
    P2 cur = currentXY();
    std::size_t best = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (dist(cur, pts[i]) < dist(cur, pts[best]))
            best = i;
    return best;
}

void ContourParallelPlanner::addCleared(IPaths const& swept)
{
    IPaths in = m_cleared;
    in.insert(in.end(), swept.begin(), swept.end());
    m_cleared = clipPolygons(in, IPaths(), ctUnion);
}

double ContourParallelPlanner::uncutArea(IPaths const& swept) const
{
    IPaths stock = clipPolygons(swept, m_region.region, ctIntersection);
    return totalArea(clipPolygons(stock, m_cleared, ctDifference));
}

bool ContourParallelPlanner::segmentInCentreArea(P2 const& a, P2 const& b) const
{
    IPaths seg(1);
    seg[0].push_back(m_scale.toInt(a));
    seg[0].push_back(m_scale.toInt(b));
    IPaths outside = clipOpenPaths(seg, m_centre, ctDifference);
    return openLength(outside) <= 2.0;
}

}  // namespace pocket
}  // namespace engine2d
