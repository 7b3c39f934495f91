#include "Platform/Engines/PocketPlanner.h"

#include <limits>

namespace engine2d {
namespace pocket {

void ContourParallelPlanner::reposition(P2 const& p, double zDown)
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

static double closedLength(std::vector<P2> const& pts)
{
    double perimeter = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        perimeter += dist(pts[i], pts[(i + 1) % pts.size()]);
    return perimeter;
}

double ContourParallelPlanner::rampLaps(std::vector<P2> const& pts, double zFrom, double zTo) const
{
    double perimeter = closedLength(pts);
    double need = (zFrom - zTo) / m_rampSlope;
    return perimeter > 0 ? need / perimeter : std::numeric_limits<double>::infinity();
}

std::vector<P2> ContourParallelPlanner::contourRamp(std::vector<P2> const& pts, double zFrom, double zTo)
{
    double need = (zFrom - zTo) / m_rampSlope;
    double perimeter = closedLength(pts);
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
    // A ramp winding many times round a small contour sweeps what one turn
    // does: swept as its turns, the offset meets every crossing of one turn
    // with the others, and on a contour a few tool widths round runs for
    // hours.
    if (need > kMaxRampLaps * perimeter) {
        for (P2 const& q : pts)
            open[0].push_back(m_scale.toInt(q));
        open[0].push_back(m_scale.toInt(pts[0]));
    } else {
        for (P2 const& q : path)
            open[0].push_back(m_scale.toInt(q));
    }
    addCleared(sweepOpenPaths(open, m_r, m_arcTol));
    return rest;
}

bool ContourParallelPlanner::canStayDown(P2 const& target, double zCut) const
{
    bool down = m_out.hasPosition() && std::fabs(m_out.position()[2] - zCut) < 1e-9;
    return down && m_p.freewayLinking && segmentInCentreArea(currentXY(), target) &&
           !segmentUnderStockAbove(currentXY(), target);
}

bool ContourParallelPlanner::segmentUnderStockAbove(P2 const& a, P2 const& b) const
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

void ContourParallelPlanner::linkTo(std::vector<P2>& contour, double zCut, double zTop)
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

void ContourParallelPlanner::roundedLink(std::vector<P2> const& contour, double z)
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

bool ContourParallelPlanner::linkWayClear(std::vector<P2> const& way) const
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

}  // namespace pocket
}  // namespace engine2d
