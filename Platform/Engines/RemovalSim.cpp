/*
 * Replays a finished move list against a raster of the stock and measures what the tool does: how
 * much of its rim is engaged, what rapids and plunges hit, and what stays uncut. Each level has
 * its own distance field, and the moves are walked in small steps that first read the field and
 * then stamp the tool into it, so the order of the moves decides every figure. The steps also
 * leave samples, which are averaged over a window of travel at the end. Separate helpers derive
 * the stock and reachable areas to compare with, and the smallest distance from the tool's centre
 * to the part.
 */
#include "Platform/Engines/RemovalSim.h"

#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/RasterGrid.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>

namespace engine2d {

namespace {

typedef geom::PointNd<2> Pt;


// One step of horizontal travel. area is the engagement angle times the length, so a sum of areas
// divided by a sum of lengths is a mean angle weighted by travel. Samples with the same run number
// follow each other without a break, and move is the index in the move list.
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
        // A run too short to fill the window is judged by its mean over its whole length, and
        // reported at its last move.
        if (runLen < window) {
            if (runLen > 0)
                take(runArea / runLen, end - 1);
        } else {
            for (std::size_t k = i; k < end; ++k) {
                len += s[k].length;
                area += s[k].area;
                // Drops the oldest samples while the rest still fills the window, so the window
                // stays as short as the samples allow. With a window of 3 and samples of length 2,
                // two samples (4) are kept, since dropping one would leave 2; a third makes 6, and
                // the first then goes.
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

// Tags that start a section where full engagement is expected. Each needs its partner in
// isPlannedClose, or the nesting depth counted in simulateRemoval would not come back to zero.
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

// The shoelace sum over all rings. It is signed: counterclockwise rings add and clockwise ones
// subtract, so holes come off only when they run against their outer ring.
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

// The angle of the rim in stock for a straight cut with this stepover, in radians. With radius 5,
// a stepover of 5 gives acos(0), a quarter turn, and one of 10 gives acos(-1), half a turn;
// anything wider is clamped to the diameter.
double stepoverEngagement(double toolRadius, double stepover)
{
    // Written as a negated comparison so that NaN is turned away as well as zero and negative
    // radii.
    if (!(toolRadius > 0))
        return 0;
    double c = 1.0 - std::max(0.0, std::min(2 * toolRadius, stepover)) / toolRadius;
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

namespace {

// Per level, the distance from each cell centre to the nearest tool
// position so far: a cell is cut when it is within the tool radius, and the
// field interpolates between centres, so the rim of the tool is judged far
// finer than the raster.
class CutField {
public:
    // Every cell starts at a distance just beyond what a stamp can reach, which reads as uncut.
    // The raster and the stock mask are held by reference and must outlive the field.
    CutField(RasterGrid const& raster, std::vector<std::uint8_t> const& stock, double toolRadius, int nx, int ny)
        : m_raster(raster), m_stock(stock), m_r(toolRadius), m_nx(nx), m_ny(ny),
          m_far(static_cast<float>(toolRadius + 4 * raster.cell())), m_dist(stock.size(), m_far)
    {
    }

    bool isStock(std::size_t c) const { return m_stock[c] == kStock && m_dist[c] > m_r; }
    // Stock beyond the tool's rim by more than `margin`.
    bool isLeft(std::size_t c, double margin) const { return m_stock[c] == kStock && m_dist[c] > m_r + margin; }

    // Puts the tool at (x, y); f(cell) for each stock cell it cuts.
    template <class F>
    void stamp(double x, double y, F f)
    {
        // Two cells more than the radius, so that the cells around the rim also hold true
        // distances for distanceAt to interpolate between.
        double reach = m_r + 2 * m_raster.cell();
        // Cells this deep in the cut only ever neighbour rim points that are
        // cut too: their exact distance no longer matters.
        float deep = static_cast<float>(m_r - 2 * m_raster.cell());
        m_raster.disc(x, y, reach, [&](std::size_t c) {
            if (m_dist[c] < deep)
                return;
            geom::PointNd<2> q = m_raster.centre(c);
            float d = static_cast<float>(std::hypot(q[0] - x, q[1] - y));
            if (d < m_dist[c]) {
                // Only the step that brings the distance from above the radius to within it
                // reports the cell, so stock is counted once per level however often the tool
                // passes over it.
                if (m_stock[c] == kStock && m_dist[c] > m_r && d <= m_r)
                    f(c);
                m_dist[c] = d;
            }
        });
    }

    // The angle of the tool's rim at (x, y) that lies in uncut stock and,
    // in `ahead`, the part of it on the half facing the motion (dx, dy).
    double engagement(double x, double y, double dx, double dy, double* ahead) const
    {
        // Rim samples half a degree apart, so the angles come in steps of that size.
        int const n = 720;
        double margin = 0;  // the rim beside the tool lies just outside its last position
        int in = 0, front = 0;
        for (int k = 0; k < n; ++k) {
            double a = 2 * 3.141592653589793 * k / n;
            double ux = std::cos(a), uy = std::sin(a);
            double px = x + m_r * ux, py = y + m_r * uy;
            long c = m_raster.cellAt(px, py);
            // The mask decides on the cell that holds the rim point. The distance field alone
            // would not do, as it also reads as uncut over air.
            if (c < 0 || m_stock[c] != kStock)
                continue;
            if (distanceAt(px, py) > m_r + margin) {
                ++in;
                if (ux * dx + uy * dy >= 0)
                    ++front;
            }
        }
        *ahead = 2 * 3.141592653589793 * front / n;
        return 2 * 3.141592653589793 * in / n;
    }

private:
    // Outside the raster reads as uncut, so interpolation at the border needs no special case.
    double value(long i, long j) const
    {
        if (i < 0 || j < 0 || i >= m_nx || j >= m_ny)
            return m_far;
        return std::min(m_dist[std::size_t(j) * m_nx + i], m_far);
    }

    double distanceAt(double x, double y) const
    {
        // Distances belong to cell centres, so the interpolation grid starts at the centre of cell
        // 0 and not at the raster's corner.
        geom::PointNd<2> o = m_raster.centre(0);
        double h = m_raster.cell();
        double fx = (x - o[0]) / h, fy = (y - o[1]) / h;
        long i = static_cast<long>(std::floor(fx)), j = static_cast<long>(std::floor(fy));
        double tx = fx - i, ty = fy - j;
        return (1 - ty) * ((1 - tx) * value(i, j) + tx * value(i + 1, j)) +
               ty * ((1 - tx) * value(i, j + 1) + tx * value(i + 1, j + 1));
    }

    RasterGrid const& m_raster;
    std::vector<std::uint8_t> const& m_stock;
    double m_r;
    long m_nx, m_ny;
    // Must stay declared before m_dist, which is filled with it: members are initialised in the
    // order of declaration.
    float m_far;
    std::vector<float> m_dist;
};

}  // namespace

// Bands are the slices between levels, one field each. The moves are scanned first for planned
// sections and high feeds, as both depend on earlier entries of the list, and then walked step by
// step. Without stock or levels the report comes back with its default values.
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
    double r = st.toolRadius;
    // Room for the tool's rim beyond the stock.
    double x0 = minX - r - 3 * h, y0 = minY - r - 3 * h;
    int nx = boundedCount((maxX - minX + 2 * r) / h, kMaxRasterCells, "raster columns", "the geometry is too large for the tool or the tolerance") + 7;
    int ny = boundedCount((maxY - minY + 2 * r) / h, kMaxRasterCells, "raster rows", "the geometry is too large for the tool or the tolerance") + 7;
    // The product is formed in double, so it cannot overflow int before it is checked against the
    // limit.
    boundedCount(double(nx) * ny, kMaxRasterCells, "raster cells", "the geometry is too large for the tool or the tolerance");
    RasterGrid raster(x0, y0, h, nx, ny);
    std::vector<std::uint8_t> stockMask, reachMask;
    raster.fill(stock, &stockMask, kStock);
    raster.fill(reachable, &reachMask, 1);
    std::vector<CutField> bands;
    bands.reserve(st.levels.size());
    for (std::size_t l = 0; l < st.levels.size(); ++l)
        bands.emplace_back(raster, stockMask, r, nx, ny);

    double const eps = 1e-7;
    auto bandTop = [&](std::size_t l) { return l == 0 ? st.topZ : st.levels[l - 1]; };
    // The first level at or below z, which needs the levels sorted downwards. With levels -2, -4
    // and -6, z = -3 gives band 1 and z = -2 gives band 0, where eps absorbs rounding. Anything
    // below the last level stays in the last band.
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
                // With radius 5 a chord of 10 is exactly half a turn and passes, while 10.1 is
                // counted. The small tolerances keep rounding from flagging true half turns.
                double chord = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
                if (chord > 2 * m.radius * (1 + 1e-6) + 1e-9)
                    ++rep.arcsOverHalfTurn;
            }
            has = true;
            pos = m.end;
        }
    }

    // The feed is modal: a Feed entry holds for the motions after it until the next one. With no
    // high feed set, all flags stay zero.
    std::vector<char> highFeed(moves.size(), 0);
    if (st.highFeed > 0) {
        double feed = 0;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (moves[i].kind == Move::Feed)
                feed = moves[i].value;
            highFeed[i] = moves[i].isFeedMotion() && feed >= st.highFeed * (1 - 1e-9);
        }
    }

    std::vector<Sample> all, outside;
    std::vector<double> moveAngle(moves.size(), 0.0), moveLen(moves.size(), 0.0);
    int run = 0;
    std::size_t lastIndex = std::size_t(-1);
    std::size_t lastBand = std::size_t(-1);
    double cellArea = h * h;
    walkMoves(moves, 0.5 * h, [&](geom::PointNd<3> const& a, geom::PointNd<3> const& b, std::size_t index) {
        Move const& m = moves[index];
        double zmin = std::min(a[2], b[2]);
        // Travel above the stock cuts nothing, but it ends the run, so that no averaging window
        // spans two separate cuts.
        if (zmin >= st.topZ - eps) {
            ++run;
            return;
        }
        std::size_t band = bandOf(zmin);
        if (m.kind == Move::Rapid) {
            ++run;
            // A rapid is held against every level whose top lies above it, as it passes through
            // all of those slices. It only reads the fields and stamps nothing, so the stock it
            // crosses is still there for later cuts.
            for (std::size_t l = 0; l < bands.size(); ++l) {
                if (bandTop(l) <= zmin + eps)
                    continue;
                CutField const& g = bands[l];
                raster.disc(b[0], b[1], r, [&](std::size_t c) {
                    if (g.isStock(c)) {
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
        // A tool this deep also passes through the levels above its own. Stock it still meets
        // there has not been cleared beforehand and counts as cut too deep.
        for (std::size_t l = 0; l < band; ++l)
            bands[l].stamp(b[0], b[1], [&](std::size_t) {
                rep.deepCutArea += cellArea;
                if (rep.firstFaultMove < 0)
                    rep.firstFaultMove = static_cast<long>(index);
            });
        CutField& g = bands[band];
        // The rim in stock before the tool takes this step's material.
        double ahead = 0;
        // Measured at the step's end, with the tool's earlier positions already in the field. A
        // vertical step has no direction to split the rim by, so its angle is zero.
        double angle =
            st.engagement && stepXY > 1e-12 ? g.engagement(b[0], b[1], b[0] - a[0], b[1] - a[1], &ahead) : 0.0;
        std::size_t removed = 0;
        g.stamp(b[0], b[1], [&](std::size_t) { ++removed; });
        if (highFeed[index]) {
            rep.highFeedLength += stepXY;
            rep.highFeedMaxEngagement = std::max(rep.highFeedMaxEngagement, angle);
            if (removed > 0) {
                rep.highFeedCutLength += stepXY;
                rep.highFeedCutArea += removed * cellArea;
            }
        }
        // Entering or leaving a planned section starts a new run, as does a change of band.
        // Otherwise a window could mix a slot's full engagement with the ordinary pass after it.
        if (band != lastBand || (lastIndex != std::size_t(-1) && planned[index] != planned[lastIndex]))
            ++run;
        lastBand = band;
        lastIndex = index;
        // Vertical steps have no travel to average over, so they leave no sample; going down into
        // stock is booked as plunging instead.
        if (stepXY <= 1e-12) {
            if (b[2] < a[2] && removed > 0) {
                rep.plungeCutArea += removed * cellArea;
                if (rep.firstFaultMove < 0)
                    rep.firstFaultMove = static_cast<long>(index);
            }
            return;
        }
        // Weighted by length, so that uneven steps still give the move's true mean when divided by
        // moveLen below.
        moveAngle[index] += angle * stepXY;
        moveLen[index] += stepXY;
        Sample s{stepXY, angle * stepXY, run, index};
        all.push_back(s);
        if (!planned[index]) {
            outside.push_back(s);
            rep.lengthOutsideSlots += stepXY;
            rep.maxAheadOutsideSlots = std::max(rep.maxAheadOutsideSlots, ahead);
            // The limit is held against the rim ahead of the motion at this single step, not
            // against a windowed mean, and what adds up is the travel spent above it.
            if (st.pointLimit > 0 && ahead > st.pointLimit)
                rep.overLimitOutsideSlots += stepXY;
        }
    });
    rep.moveEngagement.assign(moves.size(), 0.0);
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moveLen[i] > 0)
            rep.moveEngagement[i] = moveAngle[i] / moveLen[i];
    // Both figures are mean angles in radians over the window. Only the second names a move, so
    // worstMove refers to cutting outside planned sections.
    rep.maxEngagement = maxWindowed(all, st.window);
    rep.maxEngagementOutsideSlots = maxWindowed(outside, st.window, &rep.worstMove);

    // A cell centre on the edge of the reach, which the tool's rim just
    // touches, is cut: the tool stands at points half a cell apart, so
    // between two of them the rim passes up to step^2 / 8r short of it, and
    // float distances and the polygons' integer grid add their rounding.
    double const rimMargin = 0.25 * h * h / (8 * r) + 1e-3 * h;
    double reachCells = 0, leftCells = 0;
    for (CutField const& g : bands) {
        double levelReach = 0, levelLeft = 0;
        for (std::size_t c = 0; c < stockMask.size(); ++c)
            if (reachMask[c]) {
                // Every reachable cell counts here, even one that is not stock, while only stock
                // can be left uncut.
                ++levelReach;
                // With h = 0.5 and r = 5 the margin is about 0.0016 + 0.0005, some 0.002, far
                // below a cell, so stock that is really missed still shows.
                if (g.isLeft(c, rimMargin)) {
                    ++levelLeft;
                    if (st.keepLeft)
                        rep.leftCells.push_back(raster.centre(c));
                }
            }
        reachCells += levelReach;
        leftCells += levelLeft;
        // Kept beside the overall fraction because one badly cleared level among many would hardly
        // show in the mean.
        if (levelReach > 0)
            rep.worstLevelUncleared = std::max(rep.worstLevelUncleared, levelLeft / levelReach);
    }
    rep.unclearedFraction = reachCells > 0 ? leftCells / reachCells : 0.0;
    return rep;
}

// Works in the integer units of the chosen scale and converts only the results back. When the
// region cannot be built it returns false and leaves both outputs untouched.
bool referenceAreas(std::vector<BoundaryLoop> const& loops, PocketParams const& p, bool smoothed,
                    Polygons* stock, Polygons* reachable)
{
    IntScale scale = chooseScale(loops, p.tolerance());
    PocketRegion region;
    if (buildPocketRegion(loops, scale, &region) != kOk)
        return false;
    // At least one integer unit, since a finer tolerance could not be represented on the grid.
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

// The smallest distance from the tool's centre, not its rim, to the part's edges over all feed
// moves, negative once the centre is in the part. Without any feed motion the largest double comes
// back. The moves are checked at the ends of steps, so step sets how finely they are sampled.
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
                // Even-odd crossing test taken over all part loops together, so a loop inside
                // another turns the side back. An edge passes the first condition only when its
                // ends lie on different sides of p, so the division is never by zero.
                if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < a[0] + (p[1] - a[1]) / (b[1] - a[1]) * (b[0] - a[0]))
                    inside = !inside;
                double dx = b[0] - a[0], dy = b[1] - a[1];
                double l2 = dx * dx + dy * dy;
                // Where p projects onto the edge, as a fraction of it, then clamped so that beyond
                // an end the distance is to that corner. A zero-length edge, from a repeated
                // point, is treated as its first point.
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
