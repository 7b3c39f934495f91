#include "Platform/Engines/PocketClearing.h"

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/EntryPlanner.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/LinkTurns.h"
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/RasterGrid.h"

#include "Common/Util/EventTags.h"
#include "Common/Util/MathConstants.h"
#include "Exchange/CustomRecordText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace engine2d {

using namespace ClipperLib;

namespace {

struct Cancelled {};

// One connected piece of an offset ring: its outer contour and its holes.
struct RingNode {
    IPaths contours;
    int depth = 0;
    std::vector<int> children;
};

double dist(P2 const& a, P2 const& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Levels from the top down to the bottom plus the stock to leave, in equal
// steps no larger than the depth of cut (0: one level).
std::vector<double> cuttingLevels(PocketParams const& p)
{
    std::vector<double> levels;
    double bottom = p.bottomZ + p.zStock;
    double depth = p.topZ - bottom;
    if (!(depth > 1e-9))
        return levels;
    int n = 1;
    if (p.depthOfCut > 0)
        n = std::max(1, boundedCount(depth / p.depthOfCut - 1e-9, kMaxLevels, "levels", "increase the Depth of Cut"));
    for (int i = 1; i <= n; ++i)
        levels.push_back(i == n ? bottom : p.topZ - depth * i / n);
    return levels;
}

class ContourParallelPlanner {
public:
    ContourParallelPlanner(PocketParams const& p, JobControl const& control, IntScale const& scale,
                           PocketRegion const& region)
        : m_p(p), m_control(control), m_scale(scale), m_region(region),
          m_out(p.tolerance(), p.linearizationTolerance > 0, p.maxSegmentLength, p.minimumFeedRate)
    {
        m_arcTol = std::max(1.0, scale.toIntLength(0.5 * p.tolerance()));
        m_r = scale.toIntLength(p.toolRadius());
        m_s = scale.toIntLength(p.effectiveStepover());
        m_rampSlope = std::tan(std::max(0.1, std::min(89.0, p.rampAngleDeg)) * util::pi / 180.0);
        m_safeZ = p.topZ + std::max(0.0, p.repositionClearance);
        m_rapidZ = std::max(p.rapidPlaneZ, m_safeZ);
    }

    // kOk with moves (possibly none), or kToolTooLarge when the tool fits nowhere.
    int run(std::vector<double> const& levels, MoveList* moves)
    {
        buildCentreArea();
        if (m_nodes.empty())
            return kToolTooLarge;
        m_entries.reset(new EntryPlanner(m_p, m_scale, m_region, m_centre, levels.back()));
        m_gaveUp.assign(m_nodes.size(), 0);
        planRootsAhead();
        m_out.spindle(m_p.spindleSpeed);
        std::size_t groups = m_groupRoots.size();
        std::size_t filled = 0;
        for (std::vector<int> const& g : m_groupRoots)
            filled += !g.empty();
        std::size_t units = filled * levels.size(), done = 0;
        m_units = std::max<std::size_t>(1, units);
        m_unitsDone = 0;
        m_upperLeft.assign(groups, std::vector<std::uint8_t>());
        m_group = 0;
        int lastGroup = -1;
        auto runUnit = [&](std::size_t g, std::size_t l) {
            if (m_groupRoots[g].empty())
                return;
            m_z = levels[l];
            m_zTop = l == 0 ? m_p.topZ : levels[l - 1];
            m_cleared = m_prevCleared;
            m_cells = m_stockCells;
            m_sure = m_stockCells;
            m_group = g;
            m_newRegion = lastGroup != static_cast<int>(g);
            lastGroup = static_cast<int>(g);
            for (int root : orderedByDistance(m_groupRoots[g])) {
                // Every level of a region has the same outline: where the
                // engagement-controlled paths gave up once, they would again.
                if (m_p.strategy == ClearingStrategy::EngagementControlled && !m_gaveUp[root]) {
                    if (clearAdaptive(root))
                        continue;
                    m_gaveUp[root] = 1;
                }
                cutSubtree(root);
            }
            // Stock this level left (slivers the clearing gave up) stays in
            // the way of plunges and links on the levels below.
            std::vector<std::uint8_t>& left = m_upperLeft[g];
            if (left.empty())
                left.assign(m_cells.size(), 0);
            for (std::size_t i = 0; i < m_cells.size(); ++i)
                left[i] = left[i] || m_cells[i] == kStock;
            ++done;
            m_unitsDone = done;
            if (m_control.progress)
                m_control.progress(100.0 * done / units);
        };
        if (m_p.depthFirst) {
            for (std::size_t g = 0; g < groups; ++g)
                for (std::size_t l = 0; l < levels.size(); ++l)
                    runUnit(g, l);
        } else {
            for (std::size_t l = 0; l < levels.size(); ++l)
                for (std::size_t g = 0; g < groups; ++g)
                    runUnit(g, l);
        }
        if (m_out.hasPosition()) {
            m_out.tag(tags::rapid);
            m_out.rapid(P3(m_out.position()[0], m_out.position()[1], m_rapidZ));
            m_out.tag(tags::rapidEnd);
        }
        *moves = m_out.take();
        return kOk;
    }

    EntryPlanner const* entryPlanner() const { return m_entries.get(); }

private:
    std::unique_ptr<EntryPlanner> m_entries;
    std::vector<IPaths> m_centrePieces;  // components of the centre area, when asked for

    void checkCancel()
    {
        if (m_control.cancel && m_control.cancel->load())
            throw Cancelled();
    }

    // Rest machining: the stock is the region less what the previous tool
    // swept: its centre area (rounded by its smoothing radius) grown by
    // its radius.
    void buildStock()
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

    void buildCentreArea()
    {
        double wall = m_scale.toIntLength(m_p.toolRadius() + m_p.xyStock);
        // Beyond a material boundary the outermost pass takes one stepover.
        m_centre = toolCentreArea(m_region, wall, std::max(0.0, m_r - m_s), m_arcTol);
        CleanPolygons(m_centre, 0.5 * m_arcTol);
        buildStock();
        double used = 0;
        IPaths smooth = smoothCentreArea(m_centre, m_scale.toIntLength(std::max(0.0, m_p.smoothingRadius)), m_arcTol, &used);
        // Inner rings never shape a wall, so they are rounded as much as
        // coverage allows (what an opening drops must stay within reach of
        // the ring outside it): sharp turns there overload the tool.
        double innerRho = 0.9 * std::max(0.0, m_r - m_s);

        std::vector<std::vector<int>> byDepth;
        // The rings are independent of each other: a batch at a time side by side.
        std::vector<IPaths> batch;
        int batchStart = 0;
        for (int k = 0; k < 100000; ++k) {
            checkCancel();
            if (k == batchStart + static_cast<int>(batch.size())) {
                batchStart = k;
                batch.assign(k == 0 || m_p.threads == 1 ? 1 : 2 * m_p.threads, IPaths());
                runIndexed(batch.size(), m_p.threads, [&](std::size_t i) {
                    int d = batchStart + static_cast<int>(i);
                    IPaths area = d == 0 ? smooth : offsetPolygons(smooth, -d * m_s, m_arcTol);
                    if (d > 0 && innerRho > 2 * m_arcTol)
                        area = offsetPolygons(offsetPolygons(area, -innerRho, m_arcTol), innerRho, m_arcTol);
                    CleanPolygons(area, 0.5 * m_arcTol);
                    batch[i].swap(area);
                });
            }
            std::vector<IPaths> comps = splitComponents(batch[k - batchStart]);
            if (comps.empty())
                break;
            byDepth.emplace_back();
            for (IPaths& c : comps) {
                RingNode node;
                node.contours = c;
                node.depth = k;
                if (k > 0) {
                    // The piece lies inside exactly one piece of the ring outside it.
                    for (int parent : byDepth[k - 1])
                        if (pointInPolygons(c[0][0], m_nodes[parent].contours)) {
                            m_nodes[parent].children.push_back(static_cast<int>(m_nodes.size()));
                            break;
                        }
                }
                byDepth.back().push_back(static_cast<int>(m_nodes.size()));
                m_nodes.push_back(node);
            }
        }
        buildRaster();
        // Connected regions of the stock: moves between them go by the rapid plane.
        std::vector<IPaths> regions = splitComponents(m_region.region);
        m_groupRoots.assign(regions.size() + 1, std::vector<int>());
        if (!byDepth.empty())
            for (int root : byDepth[0]) {
                std::size_t g = 0;
                while (m_p.regionsSeparately && g < regions.size() && !pointInPolygons(m_nodes[root].contours[0][0], regions[g]))
                    ++g;
                m_groupRoots[g].push_back(root);
            }
    }

    // The raster that measures how much stock each pass takes, so that
    // fully engaged stretches are cut as slots.
    void buildRaster()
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

    // Cuts the tool disc along a polyline in `cells`; returns, per edge,
    // whether the stock taken per unit of travel (averaged over half the
    // tool radius) reaches a slot's.
    std::vector<char> stampPath(std::vector<P2> const& pts, bool closed, std::vector<std::uint8_t>* cells)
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

    bool isSlotStep(P2 const& a, P2 const& b)
    {
        std::vector<std::uint8_t> cells = m_cells, sure = m_sure;
        bool slot = stampPath(std::vector<P2>{a, b}, false, &cells)[0] != 0;
        m_sure.swap(sure);
        return slot;
    }

    // Cells wholly inside a cut disc: what plunges and links may rely on.
    void markSure(P2 const& c, double r)
    {
        m_grid.disc(c[0], c[1], r - 0.75 * m_cell, [&](std::size_t i) {
            if (m_sure[i] == kStock)
                m_sure[i] = kCut;
        });
    }

    void stampSegment(P2 const& a, P2 const& b, std::vector<std::uint8_t>* cells)
    {
        stampPath(std::vector<P2>{a, b}, false, cells);
    }

    std::vector<P2> toReal(IPath const& path) const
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

    P2 currentXY() const { return P2(m_out.position()[0], m_out.position()[1]); }

    double distanceTo(IPaths const& contours) const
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

    // Greedy nearest-first from the current position; ties keep list order.
    std::vector<int> orderedByDistance(std::vector<int> ids) const
    {
        std::vector<int> out;
        while (!ids.empty()) {
            std::size_t best = 0;
            double bestD = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < ids.size(); ++i) {
                double d = distanceTo(m_nodes[ids[i]].contours);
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

    static std::vector<P2> rotateTo(std::vector<P2> const& pts, std::size_t start)
    {
        std::vector<P2> r(pts.begin() + start, pts.end());
        r.insert(r.end(), pts.begin(), pts.begin() + start);
        return r;
    }

    std::size_t nearestVertex(std::vector<P2> const& pts) const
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

    void addCleared(IPaths const& swept)
    {
        IPaths in = m_cleared;
        in.insert(in.end(), swept.begin(), swept.end());
        m_cleared = clipPolygons(in, IPaths(), ctUnion);
    }

    // Area (integer units) of stock at this level that a disc sweep would cut.
    double uncutArea(IPaths const& swept) const
    {
        IPaths stock = clipPolygons(swept, m_region.region, ctIntersection);
        return totalArea(clipPolygons(stock, m_cleared, ctDifference));
    }

    bool segmentInCentreArea(P2 const& a, P2 const& b) const
    {
        IPaths seg(1);
        seg[0].push_back(m_scale.toInt(a));
        seg[0].push_back(m_scale.toInt(b));
        IPaths outside = clipOpenPaths(seg, m_centre, ctDifference);
        return openLength(outside) <= 2.0;
    }

    // Up to a safe height (the rapid plane between regions), across, and
    // down to zDown at p.
    void reposition(P2 const& p, double zDown)
    {
        double safe = m_newRegion ? m_rapidZ : std::max(m_safeZ, zDown);
        m_newRegion = false;
        m_out.tag(tags::rapid);
        if (!m_out.hasPosition()) {
            m_out.rapid(P3(p[0], p[1], m_rapidZ));
        } else if (m_out.position()[2] < safe) {
            m_out.rapid(P3(m_out.position()[0], m_out.position()[1], safe));
        }
        m_out.rapid(P3(p[0], p[1], std::max(safe, m_out.position()[2])));
        m_out.rapid(P3(p[0], p[1], zDown));
        m_out.tag(tags::rapidEnd);
    }

    // Descends along the closed contour (starting at pts[0]) from zFrom to
    // zTo at the ramp angle, wrapping as often as needed; returns the
    // contour rotated to start where the ramp ends.
    std::vector<P2> contourRamp(std::vector<P2> const& pts, double zFrom, double zTo)
    {
        double need = (zFrom - zTo) / m_rampSlope;
        double perimeter = 0;
        for (std::size_t i = 0; i < pts.size(); ++i)
            perimeter += dist(pts[i], pts[(i + 1) % pts.size()]);
        entrySpindle(true);
        m_out.feed(m_p.rampFeedrate);
        m_out.tag(tags::ramp);
        if (perimeter < 4 * m_p.tolerance()) {
            // A contour this small is a point: go straight down.
            m_out.line(P3(pts[0][0], pts[0][1], zTo));
            entryAtDepth();
            m_out.tag(tags::rampEnd);
            entrySpindle(false);
            return pts;
        }
        std::vector<P2> path(1, pts[0]);
        double run = 0;
        std::size_t i = 0;
        std::vector<P2> rest;
        while (true) {
            P2 const& a = pts[i % pts.size()];
            P2 const& b = pts[(i + 1) % pts.size()];
            double len = dist(a, b);
            if (run + len >= need) {
                double t = len > 0 ? (need - run) / len : 1.0;
                P2 q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
                path.push_back(q);
                std::size_t next = (i + 1) % pts.size();
                rest = rotateTo(pts, next);
                if (dist(q, rest[0]) > 1e-12)
                    rest.insert(rest.begin(), q);
                break;
            }
            run += len;
            path.push_back(b);
            ++i;
        }
        m_out.rampPolyline(path, zFrom, zTo);
        entryAtDepth();
        m_out.tag(tags::rampEnd);
        entrySpindle(false);
        IPaths open(1);
        for (P2 const& q : path)
            open[0].push_back(m_scale.toInt(q));
        addCleared(sweepOpenPaths(open, m_r, m_arcTol));
        return rest;
    }

    bool canStayDown(P2 const& target, double zCut) const
    {
        bool down = m_out.hasPosition() && std::fabs(m_out.position()[2] - zCut) < 1e-9;
        return down && m_p.freewayLinking && segmentInCentreArea(currentXY(), target) &&
               !segmentUnderStockAbove(currentXY(), target);
    }

    // Whether the tool along a-b would pass under stock a level above left.
    bool segmentUnderStockAbove(P2 const& a, P2 const& b) const
    {
        // Offset passes take all they reach at every level; only the
        // engagement-controlled paths give slivers up.
        if (m_p.strategy != ClearingStrategy::EngagementControlled || m_upperLeft.empty() ||
            m_upperLeft[m_group].empty())
            return false;
        int n = std::max(1, boundedCount(dist(a, b) / m_cell, kMaxSteps, "tool steps", "the region is too large for the tool or the stepover"));
        for (int k = 0; k <= n; ++k) {
            double t = double(k) / n;
            if (anyStockAboveInDisc(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])), m_p.toolRadius()))
                return true;
        }
        return false;
    }

    // Brings the tool down at the start of `contour` (rotated to begin near
    // the current position) at height zCut; zTop is the floor above. Stays
    // down when the straight way lies in the centre area, else lifts and
    // plunges (in cleared stock) or ramps along the contour.
    void linkTo(std::vector<P2>& contour, double zCut, double zTop)
    {
        P2 target = contour[0];
        bool there = m_out.hasPosition() && std::fabs(m_out.position()[2] - zCut) < 1e-9 &&
                     dist(currentXY(), target) < 1e-12;
        if (there)
            return;
        if (canStayDown(target, zCut)) {
            IPaths seg(1);
            seg[0].push_back(m_scale.toInt(currentXY()));
            seg[0].push_back(m_scale.toInt(target));
            IPaths swept = sweepOpenPaths(seg, m_r, m_arcTol);
            double len = m_scale.toIntLength(dist(currentXY(), target));
            double slack = 4 * len * m_arcTol + 1e-4 * m_r * m_r;
            if (uncutArea(swept) <= slack) {
                m_out.tag(tags::link);
                m_out.feed(m_p.highFeedrate);
                roundedLink(contour, zCut);
                m_out.tag(tags::linkEnd);
            } else {
                // A step into stock that takes the full tool width is a slot.
                std::vector<char> slot = stampPath(std::vector<P2>{currentXY(), target}, false, &m_cells);
                bool isSlot = slot[0] != 0;
                m_out.tag(isSlot ? tags::slot : tags::leadin);
                m_out.feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
                m_out.line(P3(target[0], target[1], zCut));
                m_out.tag(isSlot ? tags::slotEnd : tags::leadinEnd);
                addCleared(swept);
            }
            return;
        }
        if (straightEntries() && enterNear(contour, zCut, zTop))
            return;
        target = contour[0];
        reposition(target, zTop + m_p.plungeClearance);
        IPaths disc = discPolygon(m_scale.toInt(target), m_r, m_arcTol);
        if (uncutArea(disc) <= 1e-4 * m_r * m_r) {
            m_out.tag(tags::plunge);
            m_out.feed(m_p.rampFeedrate);
            m_out.line(P3(target[0], target[1], zCut));
            m_out.tag(tags::plungeEnd);
            return;
        }
        m_out.tag(tags::plunge);
        m_out.feed(m_p.rampFeedrate);
        m_out.line(P3(target[0], target[1], zTop));
        m_out.tag(tags::plungeEnd);
        contour = contourRamp(contour, zTop, zCut);
    }

    // ---- Entries without helix or ramp, rounded links --------------------

    // Entries go straight down: at pre-drilled holes, or beside stock open
    // to the outside.
    bool straightEntries() const
    {
        return m_p.plungeType == PlungeType::PreDrilled || m_entries->canEnterFromOutside();
    }

    // A straight cut from the current position to target at z; a slot where
    // it takes the full tool width.
    void cutAcross(P2 const& target, double z)
    {
        if (dist(currentXY(), target) < 1e-12)
            return;
        IPaths seg(1);
        seg[0].push_back(m_scale.toInt(currentXY()));
        seg[0].push_back(m_scale.toInt(target));
        bool isSlot = stampPath(std::vector<P2>{currentXY(), target}, false, &m_cells)[0] != 0;
        m_out.tag(isSlot ? tags::slot : tags::leadin);
        m_out.feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
        m_out.line(P3(target[0], target[1], z));
        m_out.tag(isSlot ? tags::slotEnd : tags::leadinEnd);
        addCleared(sweepOpenPaths(seg, m_r, m_arcTol));
    }

    // Straight down at p (in air, in a drilled hole or in cleared stock).
    void plungeAt(P2 const& p, double zAbove, double z)
    {
        reposition(p, zAbove + m_p.plungeClearance);
        m_out.tag(tags::plunge);
        m_out.feed(m_p.rampFeedrate);
        m_out.line(P3(p[0], p[1], z));
        m_out.tag(tags::plungeEnd);
        addCleared(discPolygon(m_scale.toInt(p), m_r, m_arcTol));
        stampPath(std::vector<P2>(1, p), false, &m_cells);
    }

    // Down at a straight entry and on to target at z.
    void enterAt(Entry const& e, P2 const& target, double zAbove, double z)
    {
        if (e.kind == Entry::Hole) {
            plungeInHole(e.point, zAbove, z);
            addCleared(discPolygon(m_scale.toInt(e.point), m_r, m_arcTol));
            stampPath(std::vector<P2>(1, e.point), false, &m_cells);
        } else {
            plungeAt(e.point, zAbove, z);
        }
        m_entries->used(e, z);
        cutAcross(target, z);
    }

    // The next step down of the same entry: back along the cut in (cleared
    // at zAbove), down at the entry point, and in again.
    void reenter(Entry const& e, P2 const& target, double zAbove, double z)
    {
        bool atTarget = m_out.hasPosition() && std::fabs(m_out.position()[2] - zAbove) < 1e-9 &&
                        dist(currentXY(), target) < 1e-9;
        if (!atTarget) {
            enterAt(e, target, zAbove, z);
            return;
        }
        m_out.tag(tags::link);
        m_out.feed(m_p.highFeedrate);
        m_out.line(P3(e.point[0], e.point[1], zAbove));
        m_out.tag(tags::linkEnd);
        bool hole = e.kind == Entry::Hole;
        if (hole)
            entrySpindle(true);
        m_out.tag(tags::plunge);
        m_out.feed(m_p.rampFeedrate);
        m_out.line(P3(e.point[0], e.point[1], z));
        if (hole)
            entryAtDepth();
        m_out.tag(tags::plungeEnd);
        if (hole)
            entrySpindle(false);
        m_entries->used(e, z);
        cutAcross(target, z);
    }

    IPaths const& centrePieceAt(P2 const& p)
    {
        if (m_centrePieces.empty())
            m_centrePieces = splitComponents(m_centre);
        IntPoint ip = m_scale.toInt(p);
        for (IPaths const& piece : m_centrePieces)
            if (pointInPolygons(ip, piece))
                return piece;
        return m_centre;
    }

    // A tool position near target whose disc lies in cleared stock and from
    // which a straight cut reaches target inside the centre area.
    bool clearedSpotNear(P2 const& target, P2* spot) const
    {
        if (m_cleared.empty())
            return false;
        IPaths inner = offsetPolygons(m_cleared, -(m_r + 2 * m_arcTol), m_arcTol);
        std::vector<std::pair<double, P2>> cands;
        for (IPath const& path : inner)
            for (IntPoint const& ip : path) {
                P2 q = m_scale.toReal(ip);
                cands.emplace_back(dist(q, target), q);
            }
        std::stable_sort(cands.begin(), cands.end(),
                         [](std::pair<double, P2> const& a, std::pair<double, P2> const& b) { return a.first < b.first; });
        std::size_t tries = std::min<std::size_t>(cands.size(), 32);
        for (std::size_t k = 0; k < tries; ++k) {
            P2 const& q = cands[k].second;
            if (pointInPolygons(m_scale.toInt(q), m_centre) && segmentInCentreArea(q, target) &&
                !segmentUnderStockAbove(q, target) && !anyStockAboveInDisc(q, m_p.toolRadius())) {
                *spot = q;
                return true;
            }
        }
        return false;
    }

    // Gets the tool down to contour[0] at zCut without a ramp: into cleared
    // stock nearby and across, or at an entry of the planner (the contour
    // may be rotated). False when a ramp is left (or the target's disc is
    // already clear, so a plain plunge does).
    bool enterNear(std::vector<P2>& contour, double zCut, double zTop)
    {
        IPaths disc = discPolygon(m_scale.toInt(contour[0]), m_r, m_arcTol);
        if (uncutArea(disc) <= 1e-4 * m_r * m_r)
            return false;
        P2 spot;
        if (clearedSpotNear(contour[0], &spot)) {
            plungeAt(spot, zTop, zCut);
            cutAcross(contour[0], zCut);
            return true;
        }
        EntryRequest req;
        req.piece = centrePieceAt(contour[0]);
        req.contour = contour;
        req.preferTarget = true;
        Entry e = m_entries->plan(req);
        if (e.kind == Entry::Hole || e.kind == Entry::Outside) {
            contour = rotateTo(contour, e.start);
            enterAt(e, contour[0], zTop, zCut);
            return true;
        }
        m_entries->noteUnused(contour[0], e.reason);
        return false;
    }

    static bool unitVec(double x, double y, P2* d)
    {
        double len = std::hypot(x, y);
        if (!(len > 1e-12))
            return false;
        *d = P2(x / len, y / len);
        return true;
    }

    // The heading at the end of the last move when it cut at constant height.
    bool lastHeading(P2* d) const
    {
        MoveList const& mv = m_out.moves();
        long last = -1, prev = -1;
        for (long i = static_cast<long>(mv.size()) - 1; i >= 0 && prev < 0; --i)
            if (mv[i].isMotion())
                (last < 0 ? last : prev) = i;
        if (prev < 0 || !mv[last].isFeedMotion() || std::fabs(mv[prev].end[2] - mv[last].end[2]) > 1e-9)
            return false;
        Move const& m = mv[last];
        P2 a(mv[prev].end[0], mv[prev].end[1]), b(m.end[0], m.end[1]);
        if (m.kind == Move::Line)
            return unitVec(b[0] - a[0], b[1] - a[1], d);
        bool ccw = m.kind == Move::ArcCCW;
        P2 c = arcCentre(a, b, m.radius, ccw);
        double rx = b[0] - c[0], ry = b[1] - c[1];
        return ccw ? unitVec(-ry, rx, d) : unitVec(ry, -rx, d);
    }

    // The heading at the start of a closed pass: the tangent of the circle
    // through its first three points (as the arcs fitted to it start), or
    // its first edge where they lie on a line.
    static bool startHeading(std::vector<P2> const& pts, P2* d)
    {
        P2 const& a = pts[0];
        P2 const& b = pts[1];
        if (pts.size() < 3)
            return unitVec(b[0] - a[0], b[1] - a[1], d);
        P2 const& c = pts[2];
        double bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
        double den = 2 * (bx * cy - by * cx);
        double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
        // Only evenly spaced points are taken for an arc: a corner after a
        // straight edge is not one.
        double ab = std::sqrt(b2), bc = std::hypot(c[0] - b[0], c[1] - b[1]);
        if (std::fabs(den) < 1e-12 * (b2 + c2) || bc > 1.3 * ab || ab > 1.3 * bc)
            return unitVec(bx, by, d);
        // Centre relative to a; the tangent at a turns towards b.
        double ux = (cy * b2 - by * c2) / den, uy = (bx * c2 - cx * b2) / den;
        double tx = -uy, ty = ux;
        if (tx * bx + ty * by < 0) {
            tx = -tx;
            ty = -ty;
        }
        return unitVec(tx, ty, d);
    }

    // A stayed-down link from the current position to contour[0] that
    // turns out of the last cut and into the next one on arcs of the
    // repositioning radius (or half, or a quarter of it, where the cleared
    // area is too tight), else straight.
    void roundedLink(std::vector<P2> const& contour, double z)
    {
        P2 a = currentXY(), b = contour[0];
        P2 din, dout;
        double rho = m_p.repositioningRadius;
        bool turns = rho > 4 * m_p.tolerance() && contour.size() > 1 && lastHeading(&din) &&
                     startHeading(contour, &dout);
        for (int tries = 0; turns && tries < 3 && rho > 4 * m_p.tolerance() &&
                            (tries == 0 || rho >= m_p.minRepositioningRadius);
             ++tries, rho *= 0.5) {
            for (RoundLink const& l : roundLinks(a, din, b, dout, rho)) {
                // Check a fine polyline of the way, emit the arcs.
                double fine = std::max(0.05, 2 * std::acos(std::max(0.0, 1 - m_p.tolerance() / rho)));
                std::vector<P2> way(1, a);
                for (P2 const& q : turnPoints(a, l.first, rho, fine))
                    way.push_back(q);
                way.push_back(l.t2);
                for (P2 const& q : turnPoints(l.t2, l.second, rho, fine))
                    way.push_back(q);
                if (!linkWayClear(way))
                    continue;
                if (l.first.sweep * rho > 1e-9)
                    for (P2 const& q : turnPoints(a, l.first, rho, 0.95 * util::pi))
                        m_out.arc(P3(q[0], q[1], z), rho, l.first.side > 0);
                m_out.line(P3(l.t2[0], l.t2[1], z));
                if (l.second.sweep * rho > 1e-9)
                    for (P2 const& q : turnPoints(l.t2, l.second, rho, 0.95 * util::pi))
                        m_out.arc(P3(q[0], q[1], z), rho, l.second.side > 0);
                if (dist(currentXY(), b) > 1e-12)
                    m_out.line(P3(b[0], b[1], z));
                return;
            }
        }
        m_out.line(P3(b[0], b[1], z));
    }

    // The way stays in the centre area and the tool along it cuts nothing.
    bool linkWayClear(std::vector<P2> const& way) const
    {
        IPaths open(1);
        double len = 0;
        for (std::size_t i = 0; i < way.size(); ++i) {
            open[0].push_back(m_scale.toInt(way[i]));
            if (i > 0) {
                len += dist(way[i - 1], way[i]);
                if (segmentUnderStockAbove(way[i - 1], way[i]))
                    return false;
            }
        }
        if (openLength(clipOpenPaths(open, m_centre, ctDifference)) > 2.0)
            return false;
        double li = m_scale.toIntLength(len);
        return uncutArea(sweepOpenPaths(open, m_r, m_arcTol)) <= 4 * li * m_arcTol + 1e-4 * m_r * m_r;
    }

    void cutLoop(std::vector<P2> const& contour, double z, std::string const& open, std::string const& close,
                 double feed)
    {
        m_out.tag(open);
        m_out.feed(feed);
        m_out.polyline(contour, z, true);
        m_out.tag(close);
    }

    // A closed pass whose fully engaged stretches (per edge) are slots.
    void cutLoopRuns(std::vector<P2> const& contour, double z, std::vector<char> const& slot)
    {
        std::size_t n = contour.size();
        std::size_t e = 0;
        while (e < n) {
            std::size_t f = e;
            while (f < n && slot[f] == slot[e])
                ++f;
            std::vector<P2> run;
            for (std::size_t k = e; k <= f; ++k)
                run.push_back(contour[k % n]);
            bool isSlot = slot[e] != 0;
            m_out.tag(isSlot ? tags::slot : tags::pass);
            m_out.feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
            m_out.polyline(run, z, false);
            m_out.tag(isSlot ? tags::slotEnd : tags::passEnd);
            e = f;
        }
    }

    // Vertex about `ahead` farther along the contour than vertex i.
    static std::size_t vertexAhead(std::vector<P2> const& pts, std::size_t i, double ahead)
    {
        double run = 0;
        std::size_t k = i;
        for (std::size_t step = 0; step + 1 < pts.size() && run < ahead; ++step) {
            std::size_t next = (k + 1) % pts.size();
            run += dist(pts[k], pts[next]);
            k = next;
        }
        return k;
    }

    void clearedByLoop(IPath const& contour)
    {
        addCleared(sweepClosedPaths(IPaths(1, contour), m_r, m_arcTol));
    }

    // The point deepest inside the node's area and its depth (real units),
    // found by insetting until nothing is left.
    bool deepestPoint(RingNode const& node, P2* centre, double* depth) const
    {
        double inset = 0;
        *centre = m_scale.toReal(deepestInteriorPoint(node.contours, m_arcTol, 24, &inset));
        *depth = m_scale.toReal(static_cast<cInt>(inset));
        return true;
    }

    void cutSubtree(int id)
    {
        checkCancel();
        RingNode const& node = m_nodes[id];
        if (node.children.empty()) {
            cutLeaf(node);
            return;
        }
        for (int child : orderedByDistance(node.children))
            cutSubtree(child);
        cutContours(node, m_z, m_zTop);
    }

    // Cuts every contour of a node at z, nearest first, linking between them.
    // Passes with fully engaged stretches are slots and, like them, taken in
    // steps of the slot depth of cut.
    void cutContours(RingNode const& node, double z, double zTop)
    {
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < node.contours.size(); ++i)
            left.push_back(i);
        while (!left.empty()) {
            checkCancel();
            std::size_t pick = 0;
            double bestD = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < left.size(); ++i) {
                double d = distanceTo(IPaths(1, node.contours[left[i]]));
                if (d < bestD) {
                    bestD = d;
                    pick = i;
                }
            }
            IPath const& c = node.contours[left[pick]];
            left.erase(left.begin() + pick);
            std::vector<P2> pts = toReal(c);
            std::size_t near = nearestVertex(pts);
            // Step out to the next pass on a slant rather than square to it:
            // a square step-out takes the full tool width.
            std::size_t ahead = vertexAhead(pts, near, m_p.toolDiameter);
            bool slanted = ahead != near && canStayDown(pts[ahead], z) && !isSlotStep(currentXY(), pts[ahead]);
            pts = rotateTo(pts, slanted ? ahead : near);

            std::vector<std::uint8_t> cells = m_cells;
            if (canStayDown(pts[0], z))
                stampSegment(currentXY(), pts[0], &cells);
            std::vector<char> slot = stampPath(pts, true, &cells);
            bool anySlot = std::find(slot.begin(), slot.end(), 1) != slot.end();
            int m = 1;
            if (anySlot && m_p.slotDepthOfCut > 0)
                m = std::max(1, boundedCount((zTop - z) / m_p.slotDepthOfCut - 1e-9, kMaxLevels, "slot steps", "increase the Slot Depth of Cut"));
            if (m == 1) {
                linkTo(pts, z, zTop);
                if (pts.size() != slot.size())
                    slot = std::vector<char>(pts.size(), anySlot);  // a ramp moved the start
                cutLoopRuns(pts, z, slot);
            } else {
                double step = (zTop - z) / m;
                // Without ramps every step goes down at the same straight entry.
                Entry e;
                if (straightEntries()) {
                    EntryRequest req;
                    req.piece = centrePieceAt(pts[0]);
                    req.contour = pts;
                    req.preferTarget = true;
                    e = m_entries->plan(req);
                    if (e.kind == Entry::Hole || e.kind == Entry::Outside)
                        pts = rotateTo(pts, e.start);
                    else
                        m_entries->noteUnused(pts[0], e.reason);
                }
                bool straight = e.kind == Entry::Hole || e.kind == Entry::Outside;
                if (straight)
                    enterAt(e, pts[0], zTop, zTop - step);
                else
                    linkTo(pts, zTop - step, zTop);
                for (int j = 1; j <= m; ++j) {
                    double zj = j == m ? z : zTop - step * j;
                    if (j > 1 && straight)
                        reenter(e, pts[0], zTop - step * (j - 1), zj);
                    else if (j > 1)
                        pts = contourRamp(pts, zTop - step * (j - 1), zj);
                    cutLoop(pts, zj, tags::slot, tags::slotEnd, m_p.slotFeedrate);
                }
            }
            m_cells.swap(cells);
            clearedByLoop(c);
        }
    }

    void cutSlotContours(RingNode const& node, double z, double zTop)
    {
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < node.contours.size(); ++i)
            left.push_back(i);
        while (!left.empty()) {
            std::size_t pick = 0;
            double bestD = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < left.size(); ++i) {
                double d = distanceTo(IPaths(1, node.contours[left[i]]));
                if (d < bestD) {
                    bestD = d;
                    pick = i;
                }
            }
            IPath const& c = node.contours[left[pick]];
            left.erase(left.begin() + pick);
            std::vector<P2> pts = toReal(c);
            pts = rotateTo(pts, nearestVertex(pts));
            linkTo(pts, z, zTop);
            cutLoop(pts, z, tags::slot, tags::slotEnd, m_p.slotFeedrate);
            stampPath(pts, true, &m_cells);
            clearedByLoop(c);
        }
    }

    // A leaf is cut from an entry in uncut stock: its passes are slots, taken
    // in steps of the slot depth of cut.
    void cutLeaf(RingNode const& node)
    {
        double step = m_zTop - m_z;
        int m = 1;
        if (m_p.slotDepthOfCut > 0)
            m = std::max(1, boundedCount(step / m_p.slotDepthOfCut - 1e-9, kMaxLevels, "slot steps", "increase the Slot Depth of Cut"));
        double z1 = m == 1 ? m_z : m_zTop - step / m;

        P2 c;
        double depth = 0;
        deepestPoint(node, &c, &depth);
        double clearance = depth + m_scale.toReal(static_cast<cInt>(node.depth * m_s));
        std::vector<P2> first = toReal(node.contours[0]);
        EntryRequest req;
        req.piece = node.contours;
        req.contour = first;
        req.hasDeepest = true;
        req.deepest = c;
        req.clearance = clearance;
        Entry entry = m_entries->plan(req);
        bool straight = entry.kind == Entry::Hole || entry.kind == Entry::Outside;
        double rh = entry.radius;

        if (straight) {
            first = rotateTo(first, entry.start);
            enterAt(entry, first[0], m_zTop, z1);
        } else if (entry.kind == Entry::Helix) {
            m_entries->noteUnused(c, entry.reason);
            P2 start(c[0] + rh, c[1]);
            reposition(start, m_zTop + m_p.plungeClearance);
            m_out.feed(m_p.rampFeedrate);
            m_out.tag(tags::plunge);
            m_out.line(P3(start[0], start[1], m_zTop));
            m_out.tag(tags::plungeEnd);
            cutHelix(c, rh, m_zTop, z1);
            first = rotateTo(first, nearestVertex(first));
            linkTo(first, z1, m_zTop);
        } else {
            first = rotateTo(first, nearestVertex(first));
            m_entries->noteUnused(first[0], entry.reason);
            reposition(first[0], m_zTop + m_p.plungeClearance);
            m_out.feed(m_p.rampFeedrate);
            m_out.tag(tags::plunge);
            m_out.line(P3(first[0][0], first[0][1], m_zTop));
            m_out.tag(tags::plungeEnd);
            first = contourRamp(first, m_zTop, z1);
        }
        for (int j = 1; j <= m; ++j) {
            checkCancel();
            double zj = j == m ? m_z : m_zTop - step * j / m;
            if (j > 1 && straight)
                reenter(entry, first[0], m_zTop - step * (j - 1) / m, zj);
            else if (j > 1)
                first = contourRamp(first, m_zTop - step * (j - 1) / m, zj);
            cutLoop(first, zj, tags::slot, tags::slotEnd, m_p.slotFeedrate);
            stampPath(first, true, &m_cells);
            clearedByLoop(node.contours[0]);
            if (node.contours.size() > 1) {
                RingNode holes;
                holes.contours.assign(node.contours.begin() + 1, node.contours.end());
                double zAbove = j == 1 ? m_zTop : m_zTop - step * (j - 1) / m;
                cutSlotContours(holes, zj, zAbove);
                // Back to the outer contour for the next step down.
                if (j < m) {
                    // A straight entry comes back to where it cut in.
                    if (!straight)
                        first = rotateTo(first, nearestVertex(first));
                    linkTo(first, zj, zAbove);
                }
            }
        }
    }


    // ---- Engagement-controlled clearing -------------------------------
    // Each root is planned once (AdaptiveClearing) and the plan is cut at
    // every level: a level is cleared completely before the next, so the
    // same plan fits them all.

    void fillMask(IPaths const& paths, std::vector<std::uint8_t>* mask) const
    {
        std::vector<std::vector<P2>> rings;
        for (IPath const& path : paths) {
            rings.emplace_back();
            for (IntPoint const& ip : path)
                rings.back().push_back(m_scale.toReal(ip));
        }
        m_grid.fill(rings, mask, 1);
    }

    bool anyStockAboveInDisc(P2 const& c, double radius) const
    {
        std::vector<std::uint8_t> const& above = m_upperLeft[m_group];
        if (above.empty())
            return false;
        bool any = false;
        m_grid.disc(c[0], c[1], radius, [&](std::size_t i) { any = any || above[i]; });
        return any;
    }

    void cutDisc(P2 const& c, double radius)
    {
        m_grid.disc(c[0], c[1], radius, [&](std::size_t i) {
            if (m_cells[i] == kStock)
                m_cells[i] = kCut;
        });
        markSure(c, radius);
    }

    // With open stock the tool may start beside the stock: the centre area
    // then reaches a tool radius (and a little) beyond it. Pieces of that
    // wider area are shared by roots; the first root of a piece plans it.
    int openPieceOf(RingNode const& root)
    {
        if (m_openPieces.empty()) {
            double wall = m_scale.toIntLength(m_p.toolRadius() + m_p.xyStock);
            // Small stepovers leave too thin a band beside the stock for
            // an entry there: the planner says how much it needs.
            cInt x0 = std::numeric_limits<cInt>::max(), y0 = x0, x1 = std::numeric_limits<cInt>::min(), y1 = x1;
            for (IPath const& path : m_region.material)
                for (IntPoint const& ip : path) {
                    x0 = std::min(x0, ip.X); x1 = std::max(x1, ip.X);
                    y0 = std::min(y0, ip.Y); y1 = std::max(y1, ip.Y);
                }
            double room = openStockRoom(m_p.toolRadius(), m_p.effectiveStepover(), m_scale.toReal(x1 - x0),
                                        m_scale.toReal(y1 - y0));
            double beyond = m_r + m_scale.toIntLength(room + 4 * m_p.tolerance());
            IPaths wide = toolCentreArea(m_region, wall, beyond, m_arcTol);
            CleanPolygons(wide, 0.5 * m_arcTol);
            m_openPieces = splitComponents(wide);
        }
        for (std::size_t i = 0; i < m_openPieces.size(); ++i)
            if (pointInPolygons(root.contours[0][0], m_openPieces[i]))
                return static_cast<int>(i);
        return -1;
    }

    // The plan of one root: the engagement-controlled paths over the stock,
    // then more of them, started beside it, for what those left. Not ok
    // when stock remains even so: the offset passes then cut the root.
    // report: progress from this thread (the job's).
    AdaptivePlan planRoot(IPaths const& centre, bool report = true)
    {
        AdaptiveJob job;
        job.stock = m_stock;
        job.centre = centre;
        job.part = m_region.part;
        job.openStock = m_region.hasMaterial || m_rest;
        job.partialStock = m_rest;
        job.toolRadius = m_p.toolRadius();
        job.stepover = m_p.effectiveStepover();
        job.smoothingRadius = std::max(0.0, m_p.smoothingRadius);
        job.tolerance = m_p.tolerance();
        job.wallOffset = m_p.toolRadius() + m_p.xyStock;
        job.ccw = m_p.ccw;
        job.linkRadius = std::max(0.0, m_p.repositioningRadius);
        job.minLinkRadius = std::max(0.0, m_p.minRepositioningRadius);
        job.checkCancel = [this]() { checkCancel(); };
        if (report)
            job.progress = [this](double f) { reportProgress(f); };
        if (m_p.plungeType == PlungeType::PreDrilled)
            job.holeFor = [this](IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear,
                                 int* id) { return holeFor(piece, deepest, depth, hole, clear, id); };
        // Stock this small is what the raster cannot tell from a cusp.
        double tiny = 4 * m_cell * m_cell;
        AdaptivePlan plan = planAdaptive(job, m_scale);
        for (int more = 0; plan.ok && more < 2 && plan.uncutArea > tiny; ++more) {
            AdaptiveJob rest = job;
            rest.stock = plan.left;
            rest.openStock = true;
            rest.partialStock = true;
            rest.holeFor = nullptr;
            // Corners the smoothing radius kept the paths out of.
            if (more == 1)
                rest.smoothingRadius = 0;
            rest.progress = nullptr;
            AdaptivePlan next = planAdaptive(rest, m_scale);
            if (!next.ok)
                break;
            plan.sections.insert(plan.sections.end(), next.sections.begin(), next.sections.end());
            plan.left = next.left;
            plan.uncutArea = next.uncutArea;
        }
        if (plan.uncutArea > tiny) {
            plan.ok = false;
            plan.sections.clear();
        }
        return plan;
    }

    // The plan a root is cut by: its key in m_plans and the area it covers;
    // false when the root has none.
    bool planKey(int rootId, int* key, IPaths* centre)
    {
        *key = rootId;
        *centre = m_nodes[rootId].contours;
        if (m_region.hasMaterial) {
            int piece = openPieceOf(m_nodes[rootId]);
            if (piece < 0)
                return false;
            *key = -1 - piece;
            *centre = m_openPieces[piece];
        }
        return true;
    }

    // The plans of the roots are independent: with more than one thread
    // they are made side by side before the first level. Holes for
    // pre-drilled entries are handed out in the order of the cut, so those
    // plans are made as the cut reaches them.
    void planRootsAhead()
    {
        if (m_p.strategy != ClearingStrategy::EngagementControlled || m_p.threads <= 1 ||
            m_p.plungeType == PlungeType::PreDrilled)
            return;
        std::vector<int> keys;
        std::vector<IPaths> centres;
        for (std::vector<int> const& g : m_groupRoots)
            for (int root : g) {
                int key;
                IPaths centre;
                if (planKey(root, &key, &centre) && std::find(keys.begin(), keys.end(), key) == keys.end()) {
                    keys.push_back(key);
                    centres.push_back(centre);
                }
            }
        if (keys.size() < 2)
            return;
        std::vector<AdaptivePlan> plans(keys.size());
        runIndexed(keys.size(), m_p.threads, [&](std::size_t i) { plans[i] = planRoot(centres[i], false); });
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_plans.emplace(keys[i], std::move(plans[i]));
    }

    bool clearAdaptive(int rootId)
    {
        int key;
        IPaths centre;
        if (!planKey(rootId, &key, &centre))
            return false;
        if (key < 0) {
            int piece = -1 - key;
            // Another root of the same piece cut it at this level already.
            auto done = m_openPieceLevel.find(piece);
            if (done != m_openPieceLevel.end() && done->second == m_z)
                return true;
        }
        auto it = m_plans.find(key);
        if (it == m_plans.end())
            it = m_plans.emplace(key, planRoot(centre)).first;
        AdaptivePlan const& plan = it->second;
        if (!plan.ok)
            return false;
        for (AdaptiveSection const& s : plan.sections)
            cutSection(s);
        if (key < 0)
            m_openPieceLevel[-1 - key] = m_z;

        // What the plan reached is cut, but for what it left: links and
        // plunges of other roots and levels rely on it.
        IPaths reach = clipPolygons(offsetPolygons(centre, m_r, m_arcTol), m_stock, ctIntersection);
        if (!plan.left.empty())
            reach = clipPolygons(reach, plan.left, ctDifference);
        std::vector<std::uint8_t> mask;
        fillMask(reach, &mask);
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i]) {
                if (m_cells[i] == kStock)
                    m_cells[i] = kCut;
                if (m_sure[i] == kStock)
                    m_sure[i] = kCut;
            }
        addCleared(reach);
        return true;
    }

    // A pre-drilled hole for the piece of an engagement-controlled plan.
    bool holeFor(IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id)
    {
        EntryRequest req;
        req.piece = piece;
        req.contour = std::vector<P2>(1, deepest);
        req.hasDeepest = true;
        req.deepest = deepest;
        req.clearance = depth;
        Entry e = m_entries->plan(req);
        if (e.kind != Entry::Hole) {
            // The helix there says why at every level it is cut.
            m_helixReasons[std::make_pair(deepest[0], deepest[1])] = e.reason;
            return false;
        }
        *hole = e.point;
        *clear = std::max(0.0, 0.5 * m_p.drillDiameter - m_p.toolRadius() - m_p.tolerance());
        *id = static_cast<int>(m_holeEntries.size());
        m_holeEntries.push_back(e);
        return true;
    }

    // Progress within the current unit of region and level, by the share
    // of its stock cut.
    void reportProgress(double fraction)
    {
        if (m_control.progress)
            m_control.progress(100.0 * (m_unitsDone + std::max(0.0, std::min(1.0, fraction))) / m_units);
    }

    // Entries into stock turn at the ramp spindle speed.
    void entrySpindle(bool entering)
    {
        if (m_p.rampSpindleSpeed > 0)
            m_out.spindle(entering ? m_p.rampSpindleSpeed : m_p.spindleSpeed);
    }

    // An entry reached its depth: the dwell the post turns into a pause.
    void entryAtDepth()
    {
        if (m_p.dwellAfterPlunge > 0)
            m_out.tag(exchange::makeCustomRecordValue(util::eventTags::Dwell, m_p.dwellAfterPlunge));
    }

    // The feed of the tool centre on an entry arc of radius rh: with the
    // adjustment, the tool's outer edge moves at the ramp feed.
    double entryArcFeed(double rh, bool adjust) const
    {
        if (!adjust || !(rh > 0))
            return m_p.rampFeedrate;
        return m_p.rampFeedrate * rh / (rh + m_p.toolRadius());
    }

    // Straight down at a hole from above the level, at the ramp feed.
    void plungeInHole(P2 const& p, double zAbove, double z)
    {
        reposition(p, zAbove + m_p.plungeClearance);
        entrySpindle(true);
        m_out.tag(tags::plunge);
        m_out.feed(m_p.rampFeedrate);
        m_out.line(P3(p[0], p[1], z));
        entryAtDepth();
        m_out.tag(tags::plungeEnd);
        entrySpindle(false);
    }

    // From above down to p at z, where the tool disc holds no stock: the
    // levels above are cleared and this one is there, so the tool comes
    // down at rapid to the plunge clearance above the level.
    void dropTo(P2 const& p, double z)
    {
        reposition(p, z + m_p.plungeClearance);
        m_out.tag(tags::plunge);
        m_out.feed(m_p.rampFeedrate);
        m_out.line(P3(p[0], p[1], z));
        m_out.tag(tags::plungeEnd);
    }

    void cutSection(AdaptiveSection const& s)
    {
        checkCancel();
        double z = m_z;
        switch (s.kind) {
        case AdaptiveSection::Helix: {
            P2 c = s.pts[0];
            if (m_p.plungeType == PlungeType::PreDrilled) {
                auto why = m_helixReasons.find(std::make_pair(c[0], c[1]));
                m_entries->noteUnused(c, why != m_helixReasons.end() ? why->second : 0);
            }
            P2 start(c[0] + s.radius, c[1]);
            reposition(start, m_zTop + m_p.plungeClearance);
            m_out.feed(m_p.rampFeedrate);
            m_out.tag(tags::plunge);
            m_out.line(P3(start[0], start[1], m_zTop));
            m_out.tag(tags::plungeEnd);
            if (m_p.plungeType == PlungeType::Ramp) {
                cutRampEntry(c, s.radius, m_zTop, z);
                break;
            }
            // The plan goes on from the helix's start.
            cutHelix(c, s.radius, m_zTop, z, true);
            break;
        }
        case AdaptiveSection::Hole: {
            int id = static_cast<int>(s.radius);
            plungeInHole(s.pts[0], m_zTop, z);
            if (id >= 0 && id < static_cast<int>(m_holeEntries.size()))
                m_entries->used(m_holeEntries[id], z);
            break;
        }
        case AdaptiveSection::Drop:
            dropTo(s.pts[0], z);
            break;
        case AdaptiveSection::Link:
            if (!m_p.freewayLinking) {
                // Up to the reposition clearance, across, and down into
                // the cut area at the end.
                dropTo(s.pts.back(), z);
                break;
            }
            m_out.tag(tags::link);
            m_out.feed(m_p.highFeedrate);
            for (std::size_t i = 1; i < s.pts.size(); ++i) {
                double rho = i < s.arcs.size() ? s.arcs[i] : 0.0;
                if (rho != 0)
                    m_out.arc(P3(s.pts[i][0], s.pts[i][1], z), std::fabs(rho), rho > 0);
                else
                    m_out.line(P3(s.pts[i][0], s.pts[i][1], z));
            }
            m_out.tag(tags::linkEnd);
            break;
        case AdaptiveSection::Cut:
        case AdaptiveSection::Wall:
            m_out.tag(tags::pass);
            m_out.feed(m_p.feedrate);
            edgedPolyline(s.pts, z);
            m_out.tag(tags::passEnd);
            break;
        case AdaptiveSection::Slot:
            cutSlot(s.pts);
            break;
        }
    }

    // A planned path whose first and last edges are lines: the links
    // before and after it turn into and out of those exact headings.
    void edgedPolyline(std::vector<P2> const& pts, double z)
    {
        std::size_t n = pts.size();
        if (n < 4) {
            for (std::size_t i = 1; i < n; ++i)
                m_out.line(P3(pts[i][0], pts[i][1], z));
            return;
        }
        m_out.line(P3(pts[1][0], pts[1][1], z));
        m_out.polyline(std::vector<P2>(pts.begin() + 1, pts.end() - 1), z, false);
        m_out.line(P3(pts[n - 1][0], pts[n - 1][1], z));
    }

    // A full-width cut, in steps of the slot depth of cut. The slot starts
    // where the tool stands at the level's depth and its ends coincide:
    // each step goes down in the tool's own hole there, so no step ramps
    // or plunges into stock (with open stock nothing may).
    void cutSlot(std::vector<P2> const& pts)
    {
        int m = 1;
        if (m_p.slotDepthOfCut > 0)
            m = std::max(1, boundedCount((m_zTop - m_z) / m_p.slotDepthOfCut - 1e-9, kMaxLevels, "slot steps", "increase the Slot Depth of Cut"));
        double step = (m_zTop - m_z) / m;
        for (int j = 1; j <= m; ++j) {
            double zj = j == m ? m_z : m_zTop - step * j;
            if (std::fabs(m_out.position()[2] - zj) > 1e-12) {
                bool down = m_out.position()[2] > zj;
                m_out.tag(down ? tags::plunge : tags::link);
                m_out.feed(down ? m_p.rampFeedrate : m_p.highFeedrate);
                m_out.line(P3(pts[0][0], pts[0][1], zj));
                m_out.tag(down ? tags::plungeEnd : tags::linkEnd);
            }
            m_out.tag(tags::slot);
            m_out.feed(m_p.slotFeedrate);
            edgedPolyline(pts, zj);
            m_out.tag(tags::slotEnd);
        }
    }

    // The ramp form of the plan's entry: a straight ramp back and forth
    // across the entry circle from its start (c + (rh, 0)), then the circle
    // once at depth, so that the whole disc the plan counts on is cut. Ends
    // where it started.
    void cutRampEntry(P2 const& c, double rh, double zFrom, double zTo)
    {
        P2 a(c[0] + rh, c[1]), b(c[0] - rh, c[1]);
        int n = std::max(1, boundedCount((zFrom - zTo) / (2 * rh * m_rampSlope) - 1e-9, kMaxLevels, "ramp or helix turns", "increase the Ramp Angle"));
        std::vector<P2> zigzag(1, a);
        for (int i = 1; i <= n; ++i)
            zigzag.push_back(i % 2 ? b : a);
        entrySpindle(true);
        m_out.feed(m_p.rampFeedrate);
        m_out.tag(tags::ramp);
        m_out.rampPolyline(zigzag, zFrom, zTo);
        entryAtDepth();
        // Half turns round the circle, back to a.
        m_out.feed(entryArcFeed(rh, m_p.adjustRampFeed));
        bool atB = n % 2 != 0;
        for (int i = 1; i <= (atB ? 3 : 2); ++i) {
            atB = !atB;
            P2 const& to = atB ? b : a;
            m_out.arc(P3(to[0], to[1], zTo), rh, m_p.ccw);
        }
        m_out.tag(tags::rampEnd);
        entrySpindle(false);
        addCleared(discPolygon(m_scale.toInt(c), m_scale.toIntLength(rh) + m_r, m_arcTol));
        cutDisc(c, rh + m_p.toolRadius());
    }

    // Helix of radius rh about c from zFrom to zTo, in half turns at most
    // the ramp angle steep, then one full turn at zTo to clear the floor.
    void cutHelix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart = false)
    {
        double perHalf = util::pi * rh * m_rampSlope;
        int n = std::max(1, boundedCount((zFrom - zTo) / perHalf - 1e-9, kMaxLevels, "ramp or helix turns", "increase the Ramp Angle"));
        bool ccw = m_p.ccw;
        entrySpindle(true);
        m_out.feed(entryArcFeed(rh, m_p.adjustHelixFeed));
        m_out.tag(tags::helix);
        for (int i = 1; i <= n + 2; ++i) {
            double sx = (i % 2) ? -1.0 : 1.0;
            double z = i >= n ? zTo : zFrom - (zFrom - zTo) * i / n;
            m_out.arc(P3(c[0] + sx * rh, c[1], z), rh, ccw);
            if (i == n)
                entryAtDepth();
        }
        if (backToStart && (n + 2) % 2 != 0)
            m_out.arc(P3(c[0] + rh, c[1], zTo), rh, ccw);
        m_out.tag(tags::helixEnd);
        entrySpindle(false);
        IPaths disc = discPolygon(m_scale.toInt(c), m_scale.toIntLength(rh) + m_r, m_arcTol);
        addCleared(disc);
        cutDisc(c, rh + m_p.toolRadius());
    }

    PocketParams m_p;
    JobControl const& m_control;
    IntScale m_scale;
    PocketRegion const& m_region;
    MoveWriter m_out;

    double m_arcTol = 1, m_r = 0, m_s = 0;
    double m_rampSlope = 0.05;
    double m_safeZ = 0, m_rapidZ = 0;
    IPaths m_centre;
    std::vector<RingNode> m_nodes;
    std::vector<std::vector<int>> m_groupRoots;
    std::vector<char> m_gaveUp;  // per node: engagement-controlled clearing failed there

    double m_z = 0, m_zTop = 0;
    bool m_newRegion = true;
    IPaths m_cleared;
    RasterGrid m_grid{0, 0, 1, 0, 0};
    std::vector<std::vector<std::uint8_t>> m_upperLeft;  // per region
    std::size_t m_group = 0;
    std::map<int, AdaptivePlan> m_plans;   // per root (or open piece)
    std::vector<IPaths> m_openPieces;
    std::map<int, double> m_openPieceLevel;  // open piece: the level it was last cut at
    double m_cell = 1;
    std::vector<std::uint8_t> m_stockCells, m_cells, m_sure;
    IPaths m_stock;         // the stock at every level: the region, or what a previous tool left
    bool m_rest = false;    // rest machining
    IPaths m_prevCleared;   // what the previous tool cut (rest machining)
    std::vector<Entry> m_holeEntries;  // the hole entries of the engagement-controlled plans
    std::map<std::pair<double, double>, int> m_helixReasons;  // their helixes: why no hole served
    std::size_t m_units = 1, m_unitsDone = 0;
};

}  // namespace

PocketResult generatePocket2d(std::vector<BoundaryLoop> const& loops, PocketParams const& params,
                              JobControl const& control)
{
    PocketResult result;
    try {
        if (loops.empty()) {
            result.code = kNotClosedRegion;
            return result;
        }
        if (!(params.toolDiameter > 0)) {
            result.code = kToolTooSmall;
            return result;
        }
        IntScale scale = chooseScale(loops, params.tolerance());
        PocketRegion region;
        result.code = buildPocketRegion(loops, scale, &region);
        if (result.code != kOk)
            return result;
        result.levels = cuttingLevels(params);
        if (result.levels.empty())
            return result;
        ContourParallelPlanner planner(params, control, scale, region);
        result.code = planner.run(result.levels, &result.moves);
        if (result.code != kOk)
            result.moves.clear();
        if (result.code == kOk && planner.entryPlanner()) {
            result.holes = planner.entryPlanner()->holes();
            result.entryNotes = planner.entryPlanner()->notes();
        }
    } catch (Cancelled const&) {
        result.code = kCancelled;
        result.moves.clear();
    } catch (JobTooLarge const&) {
        throw;  // the job fails with its message
    } catch (std::exception const&) {
        result.code = kInternalError;
        result.moves.clear();
    }
    return result;
}

}  // namespace engine2d
