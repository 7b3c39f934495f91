#include "Platform/Engines/PocketPlanner.h"

namespace engine2d {
namespace pocket {

void ContourParallelPlanner::reportProgress(double fraction)
{
    if (m_control.progress)
        m_control.progress(100.0 * (m_unitsDone + std::max(0.0, std::min(1.0, fraction))) / m_units);
}

void ContourParallelPlanner::entrySpindle(bool entering)
{
    if (m_p.rampSpindleSpeed > 0)
        m_out.spindle(entering ? m_p.rampSpindleSpeed : m_p.spindleSpeed);
}

void ContourParallelPlanner::entryAtDepth()
{
    if (m_p.dwellAfterPlunge > 0)
        m_out.tag(exchange::makeCustomRecordValue(util::eventTags::Dwell, m_p.dwellAfterPlunge));
}

double ContourParallelPlanner::entryArcFeed(double rh, bool adjust) const
{
    if (!adjust || !(rh > 0))
        return m_p.rampFeedrate;
    return m_p.rampFeedrate * rh / (rh + m_p.toolRadius());
}

void ContourParallelPlanner::plungeInHole(P2 const& p, double zAbove, double z)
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

void ContourParallelPlanner::dropTo(P2 const& p, double z)
{
    reposition(p, z + m_p.plungeClearance);
    m_out.tag(tags::plunge);
    m_out.feed(m_p.rampFeedrate);
    m_out.line(P3(p[0], p[1], z));
    m_out.tag(tags::plungeEnd);
}

void ContourParallelPlanner::cutSection(AdaptiveSection const& s)
{
    checkCancel();
    double z = m_z;
    switch (s.kind) {
    case AdaptiveSection::Helix: {
        P2 c = s.pts[0];
        if (m_p.plungeType == PlungeType::PreDrilled)
            m_entries->helixCut(c);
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
        m_entries->usedKept(id, z);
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
        edgedPolyline(s.pts, z, m_passFit);
        m_out.tag(tags::passEnd);
        break;
    case AdaptiveSection::Slot:
        cutSlot(s.pts, s.lines);
        break;
    }
}

std::vector<P2> ContourParallelPlanner::edgedMiddle(std::vector<P2> const& pts)
{
    if (pts.size() < 4)
        return {};
    return std::vector<P2>(pts.begin() + 1, pts.end() - 1);
}

void ContourParallelPlanner::edgedPolyline(std::vector<P2> const& pts, double z,
                                           std::vector<MoveWriter::Piece> const* fit)
{
    std::size_t n = pts.size();
    std::vector<P2> inner = edgedMiddle(pts);
    if (inner.empty()) {
        for (std::size_t i = 1; i < n; ++i)
            m_out.line(P3(pts[i][0], pts[i][1], z));
        return;
    }
    m_out.line(P3(pts[1][0], pts[1][1], z));
    if (fit)
        m_out.fittedPolyline(inner, *fit, z);
    else
        m_out.polyline(inner, z, false);
    m_out.line(P3(pts[n - 1][0], pts[n - 1][1], z));
}

void ContourParallelPlanner::cutSlot(std::vector<P2> const& pts, bool lines)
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
        auto along = [&](std::vector<P2> const& way) {
            if (lines) {
                for (std::size_t i = 1; i < way.size(); ++i)
                    m_out.line(P3(way[i][0], way[i][1], zj));
            } else {
                edgedPolyline(way, zj);
            }
        };
        along(pts);
        // A slot that ends away from its start comes back along itself to
        // go down again where the last step was cut to its depth.
        if (j < m && dist(pts.front(), pts.back()) > 0)
            along(std::vector<P2>(pts.rbegin(), pts.rend()));
        m_out.tag(tags::slotEnd);
    }
}

void ContourParallelPlanner::cutRampEntry(P2 const& c, double rh, double zFrom, double zTo)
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

void ContourParallelPlanner::cutHelix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart)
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

}  // namespace pocket
}  // namespace engine2d
