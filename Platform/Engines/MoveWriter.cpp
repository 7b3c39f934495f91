/*
 * Collects a tool path as a list of moves, fitting polylines with lines and arcs within a
 * tolerance. A polyline goes through fitPolyline, which picks the pieces, and fittedPolyline,
 * which sends them to line or arc; these split what is too long. The writer remembers its
 * position, feed and spindle speed, and uses them to drop repeats and to measure the next move.
 * Moves therefore have to be given in cutting order, with a position set before the first arc.
 * Counts past the job's bounds throw JobTooLarge.
 */
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/JobParamChecks.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

namespace {

double dist2d(P2 const& a, P2 const& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }
P2 xy(P3 const& p) { return P2(p[0], p[1]); }

// Distance from p to the segment a-b.
double segDist(P2 const& p, P2 const& a, P2 const& b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0.0;
    // Clamping measures to the nearer end when p lies past the segment, so lineReach does not
    // accept a path that overshoots and doubles back.
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

bool circumcircle(P2 const& a, P2 const& b, P2 const& c, P2* centre, double* radius)
{
    double bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
    // Four times the signed area of the triangle, so close to zero when the points lie on a line
    // and no circle exists. For (0,0), (2,0) and (0,2) it is 8, and the centre comes out at (1,1).
    double d = 2 * (bx * cy - by * cx);
    if (std::fabs(d) < 1e-300)
        return false;
    double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
    *centre = P2(a[0] + ux, a[1] + uy);
    *radius = std::hypot(ux, uy);
    return true;
}

double cross(P2 const& o, P2 const& a, P2 const& b)
{
    // Positive when the way from o over a to b turns left.
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Longest run pts[i..j] that one line covers within tol.
std::size_t lineReach(std::vector<P2> const& pts, std::size_t i, std::size_t limit, double tol)
{
    // One segment fits by itself, so the result is past i and fitPolyline moves forward each time.
    // The search ends at the first j that fails, even if a later one would fit.
    std::size_t best = i + 1;
    for (std::size_t j = i + 2; j <= limit; ++j) {
        bool ok = true;
        for (std::size_t k = i + 1; k < j && ok; ++k)
            ok = segDist(pts[k], pts[i], pts[j]) <= tol;
        if (!ok)
            break;
        best = j;
    }
    return best;
}

// An end of 0 means no arc was found; it loses to any result of lineReach, which is at least 1.
struct ArcFit {
    std::size_t end = 0;
    P2 centre;
    double radius = 0;
    bool ccw = true;
};

// Longest run pts[i..j] (at least three segments) on one arc within tol,
// turning one way and at most half a turn.
ArcFit arcReach(std::vector<P2> const& pts, std::size_t i, std::size_t limit, double tol, double maxRadius)
{
    ArcFit best;
    for (std::size_t j = i + 3; j <= limit; ++j) {
        P2 c;
        double r;
        // The circle runs through the first, middle and last points, for i = 0 and j = 4 the
        // points 0, 2 and 4. An almost straight run has no circle or one past maxRadius, and is
        // left to the lines.
        if (!circumcircle(pts[i], pts[(i + j) / 2], pts[j], &c, &r) || r > maxRadius)
            break;
        bool ccw = cross(pts[i], pts[(i + j) / 2], pts[j]) > 0;
        bool ok = true;
        double sweep = 0;
        // The angle of the point before, carried over.
        double before = 0;
        for (std::size_t k = i; k <= j && ok; ++k) {
            ok = std::fabs(dist2d(pts[k], c) - r) <= tol;
            if (ok && k == i)
                before = std::atan2(pts[k][1] - c[1], pts[k][0] - c[0]);
            if (ok && k > i) {
                double a0 = before;
                double a1 = std::atan2(pts[k][1] - c[1], pts[k][0] - c[0]);
                before = a1;
                // Angles jump at half a turn: from 3.1 to -3.1 the difference is -6.2, which the
                // loops bring to about 0.083.
                double d = a1 - a0;
                while (d > util::pi) d -= 2 * util::pi;
                while (d < -util::pi) d += 2 * util::pi;
                // A repeated point or a step backwards ends the run, as an arc turns one way.
                ok = ccw ? d > 0 : d < 0;
                sweep += std::fabs(d);
                // Chords must hug the arc too, or the arc would cut corners.
                ok = ok && r - r * std::cos(0.5 * std::fabs(d)) <= tol;
            }
        }
        // Moves carry a radius and no centre, and arcCentre reads that as the shorter arc, so a
        // longer run must not become one piece.
        if (!ok || sweep > util::pi * (1 - 1e-9))
            break;
        best.end = j;
        best.centre = c;
        best.radius = r;
        best.ccw = ccw;
    }
    return best;
}

}  // namespace

P2 arcCentre(P2 const& from, P2 const& to, double radius, bool ccw)
{
    double dx = to[0] - from[0], dy = to[1] - from[1];
    double c = std::hypot(dx, dy);
    P2 mid(0.5 * (from[0] + to[0]), 0.5 * (from[1] + to[1]));
    // Coincident ends give no chord direction to build on.
    if (c <= 0)
        return mid;
    // From (0,0) to (6,0) with radius 5, half the chord is 3 and h is 4, so the centre is (3,4)
    // counter-clockwise and (3,-4) clockwise. A radius slightly under half the chord, as rounding
    // can give near half a turn, puts the centre on the midpoint.
    double h2 = radius * radius - 0.25 * c * c;
    double h = h2 > 0 ? std::sqrt(h2) : 0.0;
    // Left of the chord for a counter-clockwise arc of at most half a turn.
    double nx = -dy / c, ny = dx / c;
    if (!ccw) {
        nx = -nx;
        ny = -ny;
    }
    return P2(mid[0] + h * nx, mid[1] + h * ny);
}

double arcSweep(P2 const& from, P2 const& to, double radius, bool ccw)
{
    P2 c = arcCentre(from, to, radius, ccw);
    double a0 = std::atan2(from[1] - c[1], from[0] - c[0]);
    double a1 = std::atan2(to[1] - c[1], to[0] - c[0]);
    double d = a1 - a0;
    // The sweep is signed, positive for counter-clockwise. From angle 3 to -3 that way it is -6
    // plus a full turn, about 0.28. The clamps hold it to half a turn, in line with arcCentre.
    if (ccw) {
        while (d < 0) d += 2 * util::pi;
        if (d > util::pi + 1e-9) d = util::pi;
    } else {
        while (d > 0) d -= 2 * util::pi;
        if (d < -util::pi - 1e-9) d = -util::pi;
    }
    return d;
}

MoveWriter::MoveWriter(double tol, bool linearize, double maxSegment, double minFeed)
    : m_tol(tol), m_linearize(linearize), m_maxSegment(maxSegment), m_minFeed(minFeed)
{
}

void MoveWriter::spindle(double rpm)
{
    if (rpm == m_spindle)
        return;
    m_spindle = rpm;
    Move m;
    m.kind = Move::Spindle;
    m.value = rpm;
    m_moves.push_back(m);
}

void MoveWriter::feed(double rate)
{
    // Raised before the comparison, so with a minimum of 50 the rates 20 and then 30 write one
    // feed move of 50.
    rate = std::max(rate, m_minFeed);
    if (rate == m_feed)
        return;
    m_feed = rate;
    Move m;
    m.kind = Move::Feed;
    m.value = rate;
    m_moves.push_back(m);
}

void MoveWriter::tag(std::string const& text)
{
    Move m;
    m.kind = Move::Tag;
    m.text = text;
    m_moves.push_back(m);
}

void MoveWriter::rapid(P3 const& to)
{
    // Until a first move is written m_pos means nothing, so m_hasPos keeps the first target from
    // being dropped as a repeat.
    if (m_hasPos && to == m_pos)
        return;
    Move m;
    m.kind = Move::Rapid;
    m.end = to;
    m_moves.push_back(m);
    m_pos = to;
    m_hasPos = true;
}

void MoveWriter::line(P3 const& to)
{
    if (m_hasPos && to == m_pos)
        return;
    if (m_maxSegment > 0 && m_hasPos) {
        double len = std::sqrt(std::pow(to[0] - m_pos[0], 2) + std::pow(to[1] - m_pos[1], 2) + std::pow(to[2] - m_pos[2], 2));
        // The small deduction keeps rounding from adding a piece: length 30 with a maximum of 10
        // gives 3 pieces, and 31 gives 4 of 7.75.
        int n = boundedCount(len / m_maxSegment - 1e-9, kMaxMoves, "segments", "increase the Maximum segment length");
        if (n > 1) {
            // A copy, because lineSplit moves m_pos with each piece.
            P3 from = m_pos;
            for (int k = 1; k < n; ++k) {
                double t = double(k) / n;
                lineSplit(P3(from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), from[2] + t * (to[2] - from[2])));
            }
        }
    }
    lineSplit(to);
}

void MoveWriter::lineSplit(P3 const& to)
{
    // One more move would pass the bound, so boundedCount throws here; its result is not needed.
    if (m_moves.size() >= static_cast<std::size_t>(kMaxMoves))
        boundedCount(static_cast<double>(m_moves.size()) + 1, kMaxMoves, "moves", "increase the tolerances");
    Move m;
    m.kind = Move::Line;
    m.end = to;
    m_moves.push_back(m);
    m_pos = to;
    m_hasPos = true;
}

void MoveWriter::arc(P3 const& to, double radius, bool ccw)
{
    if (m_moves.size() >= static_cast<std::size_t>(kMaxMoves))
        boundedCount(static_cast<double>(m_moves.size()) + 1, kMaxMoves, "moves", "increase the tolerances");
    // Compares the longest arc allowed, half a turn, and not the real sweep. A short arc may come
    // in here and leave as a single piece.
    if (m_linearize || (m_maxSegment > 0 && radius * util::pi > m_maxSegment)) {
        // Chords within the tolerance (and the segment length when set).
        P2 from = xy(m_pos);
        P2 c = arcCentre(from, xy(to), radius, ccw);
        double sweep = arcSweep(from, xy(to), radius, ccw);
        // The angle at which a chord strays from the arc by m_tol: radius 10 and tolerance 0.05
        // give about 0.2 radians, so a quarter turn takes 8 chords.
        double step = m_linearize && m_tol < radius ? 2 * std::acos(1 - m_tol / radius) : util::pi / 4;
        // The angle whose chord is as long as the segment limit; the inner min keeps asin in range
        // when the limit exceeds the diameter.
        if (m_maxSegment > 0)
            step = std::min(step, 2 * std::asin(std::min(1.0, 0.5 * m_maxSegment / radius)));
        int n = std::max(1, boundedCount(std::fabs(sweep) / step, kMaxMoves, "arc segments", "increase the Maximum segment length or the Linearization Tolerance"));
        double a0 = std::atan2(from[1] - c[1], from[0] - c[0]);
        // Taken before the loops move m_pos. Height changes evenly with the sweep, so an arc
        // between two heights becomes a helix.
        double z0 = m_pos[2];
        if (!m_linearize) {
            // Arcs allowed, only too long: split into shorter arcs.
            for (int k = 1; k <= n; ++k) {
                double t = double(k) / n, a = a0 + t * sweep;
                // The last piece ends on the target itself, so rounding does not carry into the
                // next move.
                P3 p = k == n ? to : P3(c[0] + radius * std::cos(a), c[1] + radius * std::sin(a), z0 + t * (to[2] - z0));
                Move m;
                m.kind = ccw ? Move::ArcCCW : Move::ArcCW;
                m.end = p;
                m.radius = radius;
                m_moves.push_back(m);
                m_pos = p;
            }
            return;
        }
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n, a = a0 + t * sweep;
            // Goes to lineSplit directly, since step already accounts for the segment limit.
            lineSplit(k == n ? to : P3(c[0] + radius * std::cos(a), c[1] + radius * std::sin(a), z0 + t * (to[2] - z0)));
        }
        return;
    }
    Move m;
    m.kind = ccw ? Move::ArcCCW : Move::ArcCW;
    m.end = to;
    m.radius = radius;
    m_moves.push_back(m);
    m_pos = to;
    m_hasPos = true;
}

void MoveWriter::polyline(std::vector<P2> const& in, double z, bool closed)
{
    std::vector<P2> pts = in;
    // Repeating the first point makes the last piece close the loop.
    if (closed && !pts.empty())
        pts.push_back(pts.front());
    fittedPolyline(pts, fitPolyline(pts), z);
}

std::vector<MoveWriter::Piece> MoveWriter::fitPolyline(std::vector<P2> const& pts) const
{
    std::vector<Piece> fit;
    if (pts.size() < 2 || m_linearize)
        return fit;
    // With a tolerance of 0.01, arcs go up to radius 100.
    double maxRadius = 1e4 * m_tol;
    std::size_t i = 0, n = pts.size() - 1;
    while (i < n) {
        // Both searches test a run's points again for each longer run, so the cap of 400 segments
        // bounds their cost on long polylines.
        std::size_t limit = std::min(n, i + 400);
        std::size_t lj = lineReach(pts, i, limit, m_tol);
        ArcFit af = arcReach(pts, i, limit, m_tol, maxRadius);
        // An arc has to reach further than the line; on a tie the line is taken.
        if (af.end > lj) {
            P2 const& a = pts[i];
            P2 const& b = pts[af.end];
            double r = 0.5 * (dist2d(a, af.centre) + dist2d(b, af.centre));
            fit.push_back(Piece{af.end, true, af.ccw, r});
            i = af.end;
        } else {
            fit.push_back(Piece{lj, false, false, 0.0});
            i = lj;
        }
    }
    return fit;
}

void MoveWriter::fittedPolyline(std::vector<P2> const& pts, std::vector<Piece> const& fit, double z)
{
    // The first point is not written: the writer must already stand there. fit must come from
    // these same points, because its pieces hold indices into them.
    if (pts.size() < 2)
        return;
    if (m_linearize) {
        // The polyline already keeps within the tolerance.
        for (std::size_t i = 1; i < pts.size(); ++i)
            line(P3(pts[i][0], pts[i][1], z));
        return;
    }
    for (Piece const& p : fit) {
        P2 const& b = pts[p.end];
        if (p.arc)
            arc(P3(b[0], b[1], z), p.radius, p.ccw);
        else
            line(P3(b[0], b[1], z));
    }
}

void MoveWriter::rampPolyline(std::vector<P2> const& pts, double zFrom, double zTo)
{
    double total = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        total += dist2d(pts[i - 1], pts[i]);
    double run = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        run += dist2d(pts[i - 1], pts[i]);
        // Height follows the distance run in plan: segments of 3 and 1 going from 10 to 6 pass
        // through 7. When all points coincide there is no run, and the move goes straight to zTo.
        double t = total > 0 ? run / total : 1.0;
        line(P3(pts[i][0], pts[i][1], zFrom + t * (zTo - zFrom)));
    }
}

}  // namespace engine2d
