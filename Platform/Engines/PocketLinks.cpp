/*
 * Chooses and writes the moves that bring the tool from its last position to the first point of
 * the next pass. linkTo tries the cheapest way first: nothing if the tool is already there, then
 * staying at depth, then a straight entry, and last a lift followed by a plunge or ramp. The
 * position held by the move writer decides which ways are open, and the cleared area decides
 * whether a move counts as a link or a cut. The contour is passed by reference because entries and
 * ramps may change where it starts.
 */
#include "Platform/Engines/PocketLinks.h"

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/LinkTurns.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

ContourLinks::ContourLinks(PocketParams const& p, IntScale const& scale, CentreArea& area, LevelCuts& cuts,
                           ContourEntries& entries)
    : m_p(p), m_scale(scale), m_area(area), m_cuts(cuts), m_out(cuts.out()), m_cleared(cuts.cleared()),
      m_raster(cuts.raster()), m_entries(entries), m_arcTol(cuts.arcTol()), m_r(cuts.toolRadius())
{
}

// Tells nothing about stock at this level: linkTo still has to test the swept area before it may
// use the link feed.
bool ContourLinks::canStayDown(P2 const& target, double zCut) const
{
    bool down = m_out.hasPosition() && std::fabs(m_out.position()[2] - zCut) < 1e-9;
    return down && m_p.freewayLinking && m_area.holdsSegment(m_out.xy(), target) &&
           !m_raster.stockAboveAlong(m_out.xy(), target);
}

void ContourLinks::linkTo(std::vector<P2>& contour, double zCut, double zTop)
{
    P2 target = contour[0];
    bool there = m_out.hasPosition() && std::fabs(m_out.position()[2] - zCut) < 1e-9 &&
                 dist(m_out.xy(), target) < 1e-12;
    if (there)
        return;
    if (canStayDown(target, zCut)) {
        IPaths seg(1);
        seg[0].push_back(m_scale.toInt(m_out.xy()));
        seg[0].push_back(m_scale.toInt(target));
        IPaths swept = sweepOpenPaths(seg, m_r, m_arcTol);
        double len = m_scale.toIntLength(dist(m_out.xy(), target));
        // Area this small counts as no cut: the first term grows with the length for the flattened
        // outline, the second is a fixed ten-thousandth of the squared radius.
        double slack = 4 * len * m_arcTol + 1e-4 * m_r * m_r;
        if (m_cleared.uncut(swept) <= slack) {
            m_out.tag(tags::link);
            m_out.feed(m_p.highFeedrate);
            roundedLink(contour, zCut);
            m_out.tag(tags::linkEnd);
        } else {
            // A step into stock that takes the full tool width is a slot.
            std::vector<char> slot = m_raster.stamp(std::vector<P2>{m_out.xy(), target}, false);
            bool isSlot = slot[0] != 0;
            m_out.tag(isSlot ? tags::slot : tags::leadin);
            m_out.feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
            m_out.line(P3(target[0], target[1], zCut));
            m_out.tag(isSlot ? tags::slotEnd : tags::leadinEnd);
            // Only this branch adds to the cleared area, since the link above was found to remove
            // nothing.
            m_cleared.add(swept);
        }
        return;
    }
    if (m_entries.straightEntries() && m_entries.enterNear(contour, zCut, zTop))
        return;
    // Read again because enterNear may have rotated the contour.
    target = contour[0];
    m_out.reposition(target, zTop + m_p.plungeClearance);
    IPaths disc = discPolygon(m_scale.toInt(target), m_r, m_arcTol);
    if (m_cleared.uncut(disc) <= 1e-4 * m_r * m_r) {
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
    // The tool stands at the floor above, where the ramp begins. The contour is replaced by one
    // starting where the ramp ended, so the pass continues from the tool.
    contour = m_cuts.contourRamp(contour, zTop, zCut);
}

void ContourLinks::roundedLink(std::vector<P2> const& contour, double z)
{
    P2 a = m_out.xy(), b = contour[0];
    P2 din, dout;
    double rho = m_p.repositioningRadius;
    bool turns = rho > 4 * m_p.tolerance() && contour.size() > 1 && m_out.lastHeading(&din) &&
                 m_out.startHeading(contour, &dout);
    // The first radius is tried as set, the halved ones only down to the minimum: with 2 and a
    // minimum of 0.8 it tries 2 and 1, and stops before 0.5.
    for (int tries = 0; turns && tries < 3 && rho > 4 * m_p.tolerance() &&
                        (tries == 0 || rho >= m_p.minRepositioningRadius);
         ++tries, rho *= 0.5) {
        // The first candidate that is clear wins, so the order from roundLinks matters.
        for (RoundLink const& l : roundLinks(a, din, b, dout, rho)) {
            // Check a fine polyline of the way, emit the arcs.
            double fine = std::max(0.05, 2 * std::acos(std::max(0.0, 1 - m_p.tolerance() / rho)));
            std::vector<P2> way(1, a);
            for (P2 const& q : turnPoints(a, l.first, rho, fine))
                way.push_back(q);
            way.push_back(l.t2);
            for (P2 const& q : turnPoints(l.t2, l.second, rho, fine))
                way.push_back(q);
            // The whole way is checked before any move is written, so a rejected candidate leaves
            // no trace in the output.
            if (!linkWayClear(way))
                continue;
            // Steps of 0.95 pi keep each arc under a half turn, where end point, radius and
            // direction still fix one centre.
            if (l.first.sweep * rho > 1e-9)
                for (P2 const& q : turnPoints(a, l.first, rho, 0.95 * util::pi))
                    m_out.arc(P3(q[0], q[1], z), rho, l.first.side > 0);
            m_out.line(P3(l.t2[0], l.t2[1], z));
            if (l.second.sweep * rho > 1e-9)
                for (P2 const& q : turnPoints(l.t2, l.second, rho, 0.95 * util::pi))
                    m_out.arc(P3(q[0], q[1], z), rho, l.second.side > 0);
            if (dist(m_out.xy(), b) > 1e-12)
                m_out.line(P3(b[0], b[1], z));
            return;
        }
    }
    m_out.line(P3(b[0], b[1], z));
}

bool ContourLinks::linkWayClear(std::vector<P2> const& way) const
{
    IPaths open(1);
    double len = 0;
    for (std::size_t i = 0; i < way.size(); ++i) {
        open[0].push_back(m_scale.toInt(way[i]));
        if (i > 0) {
            len += dist(way[i - 1], way[i]);
            if (m_raster.stockAboveAlong(way[i - 1], way[i]))
                return false;
        }
    }
    // What lies outside the centre area may add up to two integer units, which absorbs the
    // rounding of the points.
    if (openLength(clipOpenPaths(open, m_area.area(), ctDifference)) > 2.0)
        return false;
    double li = m_scale.toIntLength(len);
    return m_cleared.uncut(sweepOpenPaths(open, m_r, m_arcTol)) <= 4 * li * m_arcTol + 1e-4 * m_r * m_r;
}

}  // namespace pocket
}  // namespace engine2d
