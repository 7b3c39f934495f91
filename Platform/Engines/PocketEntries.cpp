/*
 * Gets the tool down near a contour, in a cleared spot, a drilled hole or from outside the stock,
 * and then across to it. The EntryPlanner chooses holes and outside points, while LevelCuts writes
 * most of the moves and records what they cut. start makes the planner, so it must run before
 * anything that plans or reports an entry.
 */
#include "Platform/Engines/PocketEntries.h"

#include <algorithm>
#include <cmath>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

ContourEntries::ContourEntries(PocketParams const& p, IntScale const& scale, PocketRegion const& region,
                               CentreArea& area, LevelCuts& cuts)
    : m_p(p), m_scale(scale), m_region(region), m_area(area), m_out(cuts.out()), m_cleared(cuts.cleared()),
      m_raster(cuts.raster()), m_cuts(cuts), m_arcTol(cuts.arcTol()), m_r(cuts.toolRadius())
{
}

void ContourEntries::start(double lowestLevel)
{
    m_entries.reset(new EntryPlanner(m_p, m_scale, m_region, m_area.area(), lowestLevel));
}

bool ContourEntries::straightEntries() const
{
    return m_p.plungeType == PlungeType::PreDrilled || m_entries->canEnterFromOutside();
}

void ContourEntries::enterAt(Entry const& e, P2 const& target, double zAbove, double z)
{
    if (e.kind == Entry::Hole)
        m_cuts.plungeInHole(e.point, zAbove, z);
    else
        m_cuts.plungeAt(e.point, zAbove, z);
    m_entries->used(e, z);
    m_cuts.cutAcross(target, z);
}

// Coming from the level above, the tool may still stand at the target at zAbove. It then feeds
// across to the entry point at that height and goes down from there without lifting; from anywhere
// else the entry is made afresh by enterAt.
void ContourEntries::reenter(Entry const& e, P2 const& target, double zAbove, double z)
{
    bool atTarget = m_out.hasPosition() && std::fabs(m_out.position()[2] - zAbove) < 1e-9 &&
                    dist(m_out.xy(), target) < 1e-9;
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
        m_out.entrySpindle(true);
    m_out.tag(tags::plunge);
    m_out.feed(m_p.rampFeedrate);
    m_out.line(P3(e.point[0], e.point[1], z));
    if (hole)
        m_out.entryAtDepth();
    m_out.tag(tags::plungeEnd);
    if (hole)
        m_out.entrySpindle(false);
    m_entries->used(e, z);
    m_cuts.cutAcross(target, z);
}

bool ContourEntries::clearedSpotNear(P2 const& target, P2* spot) const
{
    if (m_cleared.area().empty())
        return false;
    // Centres in this shrunken area keep the whole tool within cleared ground, with two arc
    // tolerances to spare.
    IPaths inner = offsetPolygons(m_cleared.area(), -(m_r + 2 * m_arcTol), m_arcTol);
    std::vector<std::pair<double, P2>> cands;
    for (IPath const& path : inner)
        for (IntPoint const& ip : path) {
            P2 q = m_scale.toReal(ip);
            cands.emplace_back(dist(q, target), q);
        }
    // Stable, so spots at equal distance keep their path order and the choice is repeatable.
    std::stable_sort(cands.begin(), cands.end(),
                     [](std::pair<double, P2> const& a, std::pair<double, P2> const& b) { return a.first < b.first; });
    std::size_t tries = std::min<std::size_t>(cands.size(), 32);
    for (std::size_t k = 0; k < tries; ++k) {
        P2 const& q = cands[k].second;
        // The cleared polygons alone do not settle it: the raster must also show no stock on the
        // way or under the tool.
        if (pointInPolygons(m_scale.toInt(q), m_area.area()) && m_area.holdsSegment(q, target) &&
            !m_raster.stockAboveAlong(q, target) && !m_raster.anyStockAboveInDisc(q, m_p.toolRadius())) {
            *spot = q;
            return true;
        }
    }
    return false;
}

bool ContourEntries::enterNear(std::vector<P2>& contour, double zCut, double zTop)
{
    IPaths disc = discPolygon(m_scale.toInt(contour[0]), m_r, m_arcTol);
    // With a radius of 100 units, 1 square unit of stock still passes as cleared, so rounding
    // slivers force no entry.
    if (m_cleared.uncut(disc) <= 1e-4 * m_r * m_r)
        return false;
    P2 spot;
    if (clearedSpotNear(contour[0], &spot)) {
        m_cuts.plungeAt(spot, zTop, zCut);
        m_cuts.cutAcross(contour[0], zCut);
        return true;
    }
    EntryRequest req;
    req.piece = m_area.pieceAt(contour[0]);
    req.contour = contour;
    req.preferTarget = true;
    Entry e = m_entries->plan(req);
    if (e.kind == Entry::Hole || e.kind == Entry::Outside) {
        // The caller's contour is turned to begin at the entry's start, since enterAt cuts across
        // to its first point.
        contour = rotateTo(contour, e.start);
        enterAt(e, contour[0], zTop, zCut);
        return true;
    }
    m_entries->noteUnused(contour[0], e.reason);
    return false;
}

// Only a drilled hole counts; an entry from outside is refused as well. clear is the play around
// the tool: a drill of 12, a tool radius of 5 and a tolerance of 0.01 give 0.99, and a drill no
// wider than the tool gives 0.
bool ContourEntries::holeFor(IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id)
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
        m_entries->keepHelixReason(deepest, e.reason);
        return false;
    }
    *hole = e.point;
    *clear = std::max(0.0, 0.5 * m_p.drillDiameter - m_p.toolRadius() - m_p.tolerance());
    *id = m_entries->keepHoleEntry(e);
    return true;
}

}  // namespace pocket
}  // namespace engine2d
