/*
 * Turns entries, passes and slots into tagged moves with their feeds, written through the
 * MoveWriter base. Cutting methods start from the position the writer holds, so the tool must
 * first be brought to the start, by reposition or otherwise; helix needs it at helixStart. The
 * ramp slope and the two travel heights are fixed at construction, while the new-region flag is
 * used up by the next reposition. Entries into stock switch the spindle speed before descending,
 * request the dwell at depth and switch back at the end.
 */
#include "Platform/Engines/PocketMoves.h"

#include "Platform/Engines/JobParamChecks.h"

#include "Common/Util/EventTags.h"
#include "Common/Util/MathConstants.h"
#include "Exchange/CustomRecordText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {
namespace pocket {

ToolMoves::ToolMoves(PocketParams const& p)
    : MoveWriter(p.tolerance(), p.linearizationTolerance > 0, p.maxSegmentLength, p.minimumFeedRate), m_p(p)
{
    // The clamp keeps the slope positive and finite, as later lengths are divided by it. At 3
    // degrees it is about 0.052, so a descent of 1 takes about 19 along the path.
    m_rampSlope = std::tan(std::max(0.1, std::min(89.0, p.rampAngleDeg)) * util::pi / 180.0);
    m_safeZ = p.topZ + std::max(0.0, p.repositionClearance);
    // The rapid plane is never below the safe height, even if set lower.
    m_rapidZ = std::max(p.rapidPlaneZ, m_safeZ);
}

void ToolMoves::endAtRapidPlane()
{
    if (hasPosition()) {
        tag(tags::rapid);
        rapid(P3(position()[0], position()[1], m_rapidZ));
        tag(tags::rapidEnd);
    }
}

// Counts the edge from the last point back to the first; an empty or single-point contour gives 0.
static double closedLength(std::vector<P2> const& pts)
{
    double perimeter = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        perimeter += dist(pts[i], pts[(i + 1) % pts.size()]);
    return perimeter;
}

void ToolMoves::reposition(P2 const& p, double zDown)
{
    // The flag starts out true and is cleared here, so the first travel of a region goes by the
    // rapid plane and later ones by the lower safe height, raised to zDown if that is higher.
    double safe = m_newRegion ? m_rapidZ : std::max(m_safeZ, zDown);
    m_newRegion = false;
    tag(tags::rapid);
    if (!hasPosition()) {
        rapid(P3(p[0], p[1], m_rapidZ));
    } else if (position()[2] < safe) {
        rapid(P3(position()[0], position()[1], safe));
    }
    // A tool already above the safe height crosses at its own height: with safe 5 and the tool at
    // 12 it crosses at 12.
    rapid(P3(p[0], p[1], std::max(safe, position()[2])));
    rapid(P3(p[0], p[1], zDown));
    tag(tags::rapidEnd);
}

// A depth of 2 at slope 0.05 needs 40 of path, which is 2.5 laps of a contour 16 round. A contour
// without length gives infinity, so it exceeds every finite lap limit.
double ToolMoves::rampLaps(std::vector<P2> const& pts, double zFrom, double zTo) const
{
    double perimeter = closedLength(pts);
    double need = (zFrom - zTo) / m_rampSlope;
    return perimeter > 0 ? need / perimeter : std::numeric_limits<double>::infinity();
}

// Without a ramp spindle speed neither call writes anything. Calls come in pairs, or the cut that
// follows would run at the entry speed.
void ToolMoves::entrySpindle(bool entering)
{
    if (m_p.rampSpindleSpeed > 0)
        spindle(entering ? m_p.rampSpindleSpeed : m_p.spindleSpeed);
}

void ToolMoves::entryAtDepth()
{
    if (m_p.dwellAfterPlunge > 0)
        tag(exchange::makeCustomRecordValue(util::eventTags::Dwell, m_p.dwellAfterPlunge));
}

double ToolMoves::entryArcFeed(double rh, bool adjust) const
{
    if (!adjust || !(rh > 0))
        return m_p.rampFeedrate;
    // With feed 300, helix radius 2 and tool radius 3 the centre moves at 120, while the outer
    // edge at radius 5 moves at 300.
    return m_p.rampFeedrate * rh / (rh + m_p.toolRadius());
}

// The rapid stops above zAbove rather than z, so the full step is fed; dropTo goes by rapid to
// just above z and needs neither spindle change nor dwell.
void ToolMoves::plungeInHole(P2 const& p, double zAbove, double z)
{
    reposition(p, zAbove + m_p.plungeClearance);
    entrySpindle(true);
    tag(tags::plunge);
    feed(m_p.rampFeedrate);
    line(P3(p[0], p[1], z));
    entryAtDepth();
    tag(tags::plungeEnd);
    entrySpindle(false);
}

void ToolMoves::dropTo(P2 const& p, double z)
{
    reposition(p, z + m_p.plungeClearance);
    tag(tags::plunge);
    feed(m_p.rampFeedrate);
    line(P3(p[0], p[1], z));
    tag(tags::plungeEnd);
}

std::vector<P2> ToolMoves::edgedMiddle(std::vector<P2> const& pts)
{
    if (pts.size() < 4)
        return {};
    return std::vector<P2>(pts.begin() + 1, pts.end() - 1);
}

// The tool must already stand at the first point, which is not written. Six points give a line to
// the second, a fit from the second to the fifth, and a line to the last. A given fit has to come
// from edgedMiddle of the same points.
void ToolMoves::edgedPolyline(std::vector<P2> const& pts, double z, std::vector<Piece> const* fit)
{
    std::size_t n = pts.size();
    std::vector<P2> inner = edgedMiddle(pts);
    if (inner.empty()) {
        for (std::size_t i = 1; i < n; ++i)
            line(P3(pts[i][0], pts[i][1], z));
        return;
    }
    line(P3(pts[1][0], pts[1][1], z));
    if (fit)
        fittedPolyline(inner, *fit, z);
    else
        polyline(inner, z, false);
    line(P3(pts[n - 1][0], pts[n - 1][1], z));
}

void ToolMoves::cutLoop(std::vector<P2> const& contour, double z, std::string const& open, std::string const& close,
                        double rate)
{
    tag(open);
    feed(rate);
    polyline(contour, z, true);
    tag(close);
}

// Flag k belongs to the edge from point k to the next, so there must be one flag per point. Flags
// 0 0 1 1 0 give a pass over points 0 to 2, a slot over 2 to 4 and a pass from 4 back to 0; equal
// runs on both sides of the start stay separate.
void ToolMoves::cutLoopRuns(std::vector<P2> const& contour, double z, std::vector<char> const& slot)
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
        tag(isSlot ? tags::slot : tags::pass);
        feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
        polyline(run, z, false);
        tag(isSlot ? tags::slotEnd : tags::passEnd);
        e = f;
    }
}

bool ToolMoves::unitVec(double x, double y, P2* d)
{
    double len = std::hypot(x, y);
    // Written as a negation so that a length that is not a number fails too; d is then left alone.
    if (!(len > 1e-12))
        return false;
    *d = P2(x / len, y / len);
    return true;
}

bool ToolMoves::lastHeading(P2* d) const
{
    MoveList const& mv = moves();
    long last = -1, prev = -1;
    // Moves hold only their end points, so the motion before the last one supplies its start;
    // entries that are not motion are skipped.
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
    // The heading is the radius at the end point turned a quarter: with the end to the right of
    // the centre it is straight up for counter-clockwise and straight down for clockwise.
    return ccw ? unitVec(-ry, rx, d) : unitVec(ry, -rx, d);
}

// Needs at least two points, which roundedLink checks before calling.
bool ToolMoves::startHeading(std::vector<P2> const& pts, P2* d)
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
    // For points (0,0), (1,1) and (2,0) the centre is (1,0) and the heading (0,1), where the first
    // edge alone would give the diagonal.
    double tx = -uy, ty = ux;
    if (tx * bx + ty * by < 0) {
        tx = -tx;
        ty = -ty;
    }
    return unitVec(tx, ty, d);
}

void ToolMoves::cutSlot(std::vector<P2> const& pts, bool lines, double zTop, double z)
{
    int m = 1;
    // Taking off 1e-9 keeps rounding error in an exact quotient from adding a step.
    if (m_p.slotDepthOfCut > 0)
        m = std::max(1, boundedCount((zTop - z) / m_p.slotDepthOfCut - 1e-9, kMaxLevels, "slot steps", "increase the Slot Depth of Cut"));
    double step = (zTop - z) / m;
    for (int j = 1; j <= m; ++j) {
        // The last step uses z itself, so no rounding is left in the final depth: three steps from
        // 0 to -5 end at -1.667, -3.333 and -5.
        double zj = j == m ? z : zTop - step * j;
        // With several steps the tool first rises from the level's depth to the first step, as a
        // link at high feed; the later steps go down at the ramp feed.
        if (std::fabs(position()[2] - zj) > 1e-12) {
            bool down = position()[2] > zj;
            tag(down ? tags::plunge : tags::link);
            feed(down ? m_p.rampFeedrate : m_p.highFeedrate);
            line(P3(pts[0][0], pts[0][1], zj));
            tag(down ? tags::plungeEnd : tags::linkEnd);
        }
        tag(tags::slot);
        feed(m_p.slotFeedrate);
        auto along = [&](std::vector<P2> const& way) {
            if (lines) {
                for (std::size_t i = 1; i < way.size(); ++i)
                    line(P3(way[i][0], way[i][1], zj));
            } else {
                edgedPolyline(way, zj);
            }
        };
        along(pts);
        // A slot that ends away from its start comes back along itself to
        // go down again where the last step was cut to its depth.
        if (j < m && dist(pts.front(), pts.back()) > 0)
            along(std::vector<P2>(pts.rbegin(), pts.rend()));
        tag(tags::slotEnd);
    }
}

void ToolMoves::rampEntry(P2 const& c, double rh, double zFrom, double zTo)
{
    P2 a(c[0] + rh, c[1]), b(c[0] - rh, c[1]);
    // Each stroke crosses the diameter, so it can descend by 2 * rh * slope; rh must be above
    // zero.
    int n = std::max(1, boundedCount((zFrom - zTo) / (2 * rh * m_rampSlope) - 1e-9, kMaxLevels, "ramp or helix turns", "increase the Ramp Angle"));
    std::vector<P2> zigzag(1, a);
    for (int i = 1; i <= n; ++i)
        zigzag.push_back(i % 2 ? b : a);
    entrySpindle(true);
    feed(m_p.rampFeedrate);
    tag(tags::ramp);
    rampPolyline(zigzag, zFrom, zTo);
    entryAtDepth();
    // Half turns round the circle, back to a.
    feed(entryArcFeed(rh, m_p.adjustRampFeed));
    bool atB = n % 2 != 0;
    // An odd number of strokes ends at b, and three half turns then lead to a, b and a; an even
    // number ends at a, and two suffice. Either way the circle is closed and the tool finishes at
    // a.
    for (int i = 1; i <= (atB ? 3 : 2); ++i) {
        atB = !atB;
        P2 const& to = atB ? b : a;
        arc(P3(to[0], to[1], zTo), rh, m_p.ccw);
    }
    tag(tags::rampEnd);
    entrySpindle(false);
}

double ToolMoves::helixDescent(double rh, double zFrom, double zTo) const
{
    double perHalf = util::pi * rh * m_rampSlope;
    // Called only for its limit on the number of turns; the count is not used.
    boundedCount((zFrom - zTo) / perHalf - 1e-9, kMaxLevels, "ramp or helix turns", "increase the Ramp Angle");
    // Path length is radius times angle, so a depth of 1 at radius 2 and slope 0.05 takes 10
    // radians, about 1.6 turns. A target at or above the start gives 0.
    return std::max(0.0, (zFrom - zTo) / (rh * m_rampSlope));
}

P2 ToolMoves::helixStart(P2 const& c, double rh, double zFrom, double zTo, bool backToStart) const
{
    // Back at c + (rh, 0) after the descent and the turn at depth: the
    // descent starts that far before it.
    double descent = helixDescent(rh, zFrom, zTo);
    // The start is turned back against the cutting direction by the descent angle: 10 radians
    // counter-clockwise start at -10 and end at 0. The tolerance test must match the one in helix,
    // which skips the arcs for so short a descent.
    double a = backToStart && descent * rh > m_p.tolerance() ? -(m_p.ccw ? 1.0 : -1.0) * descent : 0.0;
    return P2(c[0] + rh * std::cos(a), c[1] + rh * std::sin(a));
}

void ToolMoves::helix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart)
{
    // Down at the ramp angle itself, not rounded up to whole half turns,
    // in equal arcs of at most a half turn.
    double descent = helixDescent(rh, zFrom, zTo);
    bool ccw = m_p.ccw;
    double turn = ccw ? 1.0 : -1.0;
    P2 s = helixStart(c, rh, zFrom, zTo, backToStart);
    double a = std::atan2(s[1] - c[1], s[0] - c[0]);
    // A descent of 10 radians gives four arcs of 2.5 each.
    int n = std::max(1, static_cast<int>(std::ceil(descent / util::pi - 1e-9)));
    auto at = [&](double angle, double z) { return P3(c[0] + rh * std::cos(angle), c[1] + rh * std::sin(angle), z); };
    entrySpindle(true);
    feed(entryArcFeed(rh, m_p.adjustHelixFeed));
    tag(tags::helix);
    // A descent shorter than the tolerance goes straight down: an arc that
    // short would read as a whole circle once rounded.
    double end = a;
    if (descent * rh > m_p.tolerance()) {
        for (int i = 1; i <= n; ++i)
            arc(at(a + turn * descent * i / n, i == n ? zTo : zFrom - (zFrom - zTo) * i / n), rh, ccw);
        end = a + turn * descent;
    } else {
        line(P3(s[0], s[1], zTo));
    }
    entryAtDepth();
    // One full turn at depth clears the floor the descent sloped.
    for (int i = 1; i <= 2; ++i)
        arc(at(end + turn * util::pi * i, zTo), rh, ccw);
    // The closing turn is written as two halves because a single arc would end where it began.
    tag(tags::helixEnd);
    entrySpindle(false);
}

std::vector<P2> ToolMoves::contourRamp(std::vector<P2> const& pts, double zFrom, double zTo, double maxLaps,
                                       std::vector<P2>* swept)
{
    double need = (zFrom - zTo) / m_rampSlope;
    double perimeter = closedLength(pts);
    entrySpindle(true);
    feed(m_p.rampFeedrate);
    tag(tags::ramp);
    // This also guards the loop below, which would never end on a contour without length.
    if (perimeter < 4 * m_p.tolerance()) {
        // A contour this small is a point: go straight down.
        swept->clear();
        line(P3(pts[0][0], pts[0][1], zTo));
        entryAtDepth();
        tag(tags::rampEnd);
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
        // The ramp ends inside this edge. On a square of side 4 with 38 needed, nine edges make 36
        // and the end lies halfway along the tenth, from the second to the third corner.
        if (run + len >= need) {
            double t = len > 0 ? (need - run) / len : 1.0;
            P2 q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
            path.push_back(q);
            std::size_t next = (i + 1) % pts.size();
            rest = rotateTo(pts, next);
            // The end point becomes the new first vertex unless it falls on an existing one, which
            // would double that point.
            if (dist(q, rest[0]) > 1e-12)
                rest.insert(rest.begin(), q);
            break;
        }
        run += len;
        path.push_back(b);
        ++i;
    }
    rampPolyline(path, zFrom, zTo);
    entryAtDepth();
    tag(tags::rampEnd);
    entrySpindle(false);
    // A ramp winding many times round a small contour sweeps what one turn
    // does: swept as its turns, the offset meets every crossing of one turn
    // with the others, and on a contour a few tool widths round runs for
    // hours.
    if (need > maxLaps * perimeter) {
        *swept = pts;
        swept->push_back(pts[0]);
    } else {
        // Hands the path over without copying, so path must not be read after this.
        swept->swap(path);
    }
    return rest;
}

// Start must not exceed the number of points; a start of 2 turns points 0 1 2 3 into 2 3 0 1.
std::vector<P2> rotateTo(std::vector<P2> const& pts, std::size_t start)
{
    std::vector<P2> r(pts.begin() + start, pts.end());
    r.insert(r.end(), pts.begin(), pts.begin() + start);
    return r;
}

}  // namespace pocket
}  // namespace engine2d
