/*
 * Writes a root's ready-made clearing plan as tool moves at one level, then books the area it cut.
 * clearAdaptive fetches the plan, walks its sections in order through cutSection, and marks the
 * reached area as cut only once the moves are written. The level's heights and the fit of the
 * current pass travel between the methods as members, so an object works on one root at a time. A
 * false result comes before any move is written, which leaves the root free to be cut another way.
 */
#include "Platform/Engines/PocketSections.h"

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Parallel.h"

#include <algorithm>
#include <cmath>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

PlanSections::PlanSections(PocketParams const& p, CentreArea& area, RootPlans& plans, LevelCuts& cuts,
                           ContourEntries& entries, std::function<void()> checkCancel)
    : m_p(p), m_area(area), m_plans(plans), m_cuts(cuts), m_out(cuts.out()),
      m_cleared(cuts.cleared()), m_raster(cuts.raster()), m_entries(entries), m_checkCancel(std::move(checkCancel)),
      m_arcTol(cuts.arcTol()), m_r(cuts.toolRadius())
{
}

bool PlanSections::clearAdaptive(int rootId, double z, double zTop)
{
    m_z = z;
    m_zTop = zTop;
    int key;
    IPaths centre;
    if (!m_plans.planKey(rootId, &key, &centre))
        return false;
    // Roots can share a key, and the shared plan covers them all, so a second root at the same
    // level counts as done without writing any moves.
    if (m_plans.pieceCutAt(key, m_z))
        return true;
    AdaptivePlan const& plan = m_plans.plan(key, centre);
    if (!plan.ok)
        return false;
    // The passes' arc fits are geometry alone: on more threads they are
    // made side by side first.
    std::size_t const n = plan.sections.size();
    std::vector<std::vector<MoveWriter::Piece>> fits;
    // Plain char rather than bool: vector<bool> packs its flags into shared words, where threads
    // writing neighbouring flags would race.
    std::vector<char> fitted;
    if (m_p.threads > 1 && n > 1) {
        fits.resize(n);
        fitted.assign(n, 0);
        // Each task writes only its own slot of the two presized vectors, so no lock is needed.
        // Passes with air are left out because airPolyline splits them at the changes of feed.
        runIndexed(n, m_p.threads, [&](std::size_t i) {
            AdaptiveSection const& s = plan.sections[i];
            if ((s.kind != AdaptiveSection::Cut && s.kind != AdaptiveSection::Wall) || !s.air.empty())
                return;
            std::vector<P2> middle = ToolMoves::edgedMiddle(s.pts);
            if (!middle.empty()) {
                fits[i] = m_out.fitPolyline(middle);
                fitted[i] = 1;
            }
        });
    }
    for (std::size_t i = 0; i < n; ++i) {
        m_passFit = !fitted.empty() && fitted[i] ? &fits[i] : nullptr;
        cutSection(plan.sections[i]);
    }
    // The pointer leads into the local fits, so it must not outlive this call.
    m_passFit = nullptr;
    m_plans.pieceCut(key, m_z);

    // What the plan reached is cut, but for what it left: links and
    // plunges of other roots and levels rely on it.
    IPaths reach = clipPolygons(offsetPolygons(centre, m_r, m_arcTol), m_area.stock(), ctIntersection);
    if (!plan.left.empty())
        reach = clipPolygons(reach, plan.left, ctDifference);
    m_raster.cutArea(reach);
    m_cleared.add(reach);
    return true;
}

void PlanSections::cutSection(AdaptiveSection const& s)
{
    m_checkCancel();
    double z = m_z;
    switch (s.kind) {
    case AdaptiveSection::Helix: {
        P2 c = s.pts[0];
        if (m_p.plungeType == PlungeType::PreDrilled)
            m_entries.helixCut(c);
        bool ramp = m_p.plungeType == PlungeType::Ramp;
        // The plan goes on from c + (radius, 0), where either entry ends.
        P2 start = ramp ? P2(c[0] + s.radius, c[1]) : m_out.helixStart(c, s.radius, m_zTop, z, true);
        m_out.reposition(start, m_zTop + m_p.plungeClearance);
        m_out.feed(m_p.rampFeedrate);
        m_out.tag(tags::plunge);
        m_out.line(P3(start[0], start[1], m_zTop));
        m_out.tag(tags::plungeEnd);
        if (ramp) {
            m_cuts.cutRampEntry(c, s.radius, m_zTop, z);
            break;
        }
        m_cuts.cutHelix(c, s.radius, m_zTop, z, true);
        break;
    }
    case AdaptiveSection::Hole: {
        m_out.plungeInHole(s.pts[0], m_zTop, z);
        m_entries.usedKept(s.hole, z);
        break;
    }
    case AdaptiveSection::Drop:
        m_out.dropTo(s.pts[0], z);
        break;
    case AdaptiveSection::Link:
        if (!m_p.freewayLinking) {
            // Up to the reposition clearance, across, and down into
            // the cut area at the end.
            m_out.dropTo(s.pts.back(), z);
            break;
        }
        m_out.tag(tags::link);
        m_out.feed(m_p.highFeedrate);
        // The tool already stands at point 0. arcs[i] belongs to the move that ends at point i:
        // its size is the radius and its sign the direction, while zero or an index past the end
        // of arcs means a straight line.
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
        if (s.air.empty())
            m_out.edgedPolyline(s.pts, z, m_passFit);
        else
            airPolyline(s, z);
        m_out.tag(tags::passEnd);
        break;
    case AdaptiveSection::Slot:
        m_out.cutSlot(s.pts, s.lines, m_zTop, m_z);
        break;
    }
}

void PlanSections::airPolyline(AdaptiveSection const& s, double z)
{
    // As an edged polyline (the first and last edges lines: the links
    // turn into them), fitted in pieces between the changes of feed.
    std::vector<P2> const& pts = s.pts;
    std::size_t const n = pts.size() - 1;
    // Writes points a to b, with the tool already at a. With six points (n = 5) and air from 2 to
    // 3, the first call draws the line to 1 and fits 1 to 2, the second fits 2 to 3 at the high
    // feed, and the last fits 3 to 4 and draws the line to 5.
    auto piece = [&](std::size_t a, std::size_t b) {
        if (a == 0) {
            m_out.line(P3(pts[1][0], pts[1][1], z));
            a = 1;
        }
        bool const last = b == n;
        if (last)
            --b;
        if (b > a)
            m_out.polyline(std::vector<P2>(pts.begin() + a, pts.begin() + b + 1), z, false);
        if (last)
            m_out.line(P3(pts[n][0], pts[n][1], z));
    };
    std::size_t at = 0;
    // The ranges must rise and not overlap, since each cutting stretch runs from the end of the
    // last range to the start of the next.
    for (std::pair<std::size_t, std::size_t> const& x : s.air) {
        m_out.feed(m_p.feedrate);
        piece(at, x.first);
        m_out.feed(m_p.highFeedrate);
        piece(x.first, x.second);
        at = x.second;
    }
    m_out.feed(m_p.feedrate);
    piece(at, n);
}

}  // namespace pocket
}  // namespace engine2d
