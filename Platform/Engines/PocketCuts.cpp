/*
 * Pairs the tool's moves with a record of the stock they take: each cut is written through
 * ToolMoves and its sweep is added to the cleared polygons, while entries, plunges and straight
 * cuts mark the raster too. Later cuts rely on that record, so a cut written without its sweep
 * would still count as standing stock.
 */
#include "Platform/Engines/PocketCuts.h"

#include <algorithm>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

LevelCuts::LevelCuts(PocketParams const& p, IntScale const& scale, PocketRegion const& region)
    : m_p(p), m_scale(scale), m_cleared(region.region)
{
    // At least one integer unit, since a finer tolerance means nothing on the integer grid.
    m_arcTol = std::max(1.0, scale.toIntLength(0.5 * p.tolerance()));
    m_r = scale.toIntLength(p.toolRadius());
}

// A path of radius 3 and a tool radius of 5 clear a full disc of radius 8. That holds while rh is
// at most the tool radius; a wider circle would leave a core in the middle.
void LevelCuts::clearedDisc(P2 const& c, double rh)
{
    m_cleared.add(discPolygon(m_scale.toInt(c), m_scale.toIntLength(rh) + m_r, m_arcTol));
    m_raster.cutDisc(c, rh + m_p.toolRadius());
}

void LevelCuts::cutRampEntry(P2 const& c, double rh, double zFrom, double zTo)
{
    m_out.rampEntry(c, rh, zFrom, zTo);
    clearedDisc(c, rh);
}

void LevelCuts::cutHelix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart)
{
    m_out.helix(c, rh, zFrom, zTo, backToStart);
    clearedDisc(c, rh);
}

void LevelCuts::cutAcross(P2 const& target, double z)
{
    if (dist(m_out.xy(), target) < 1e-12)
        return;
    IPaths seg(1);
    seg[0].push_back(m_scale.toInt(m_out.xy()));
    seg[0].push_back(m_scale.toInt(target));
    // Has to precede the feed and the move, as the stamp's answer picks the tag and the feedrate.
    bool isSlot = m_raster.stamp(std::vector<P2>{m_out.xy(), target}, false)[0] != 0;
    m_out.tag(isSlot ? tags::slot : tags::leadin);
    m_out.feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
    m_out.line(P3(target[0], target[1], z));
    m_out.tag(isSlot ? tags::slotEnd : tags::leadinEnd);
    m_cleared.add(sweepOpenPaths(seg, m_r, m_arcTol));
}

void LevelCuts::plungeAt(P2 const& p, double zAbove, double z)
{
    // The descent at ramp feed begins plungeClearance above zAbove, so the tool is already slowed
    // down at that height.
    m_out.reposition(p, zAbove + m_p.plungeClearance);
    m_out.tag(tags::plunge);
    m_out.feed(m_p.rampFeedrate);
    m_out.line(P3(p[0], p[1], z));
    m_out.tag(tags::plungeEnd);
    m_cleared.add(discPolygon(m_scale.toInt(p), m_r, m_arcTol));
    m_raster.stamp(std::vector<P2>(1, p), false);
}

void LevelCuts::plungeInHole(P2 const& p, double zAbove, double z)
{
    m_out.plungeInHole(p, zAbove, z);
    m_cleared.add(discPolygon(m_scale.toInt(p), m_r, m_arcTol));
    m_raster.stamp(std::vector<P2>(1, p), false);
}

std::vector<P2> LevelCuts::contourRamp(std::vector<P2> const& pts, double zFrom, double zTo)
{
    std::vector<P2> swept;
    std::vector<P2> rest = m_out.contourRamp(pts, zFrom, zTo, kMaxRampLaps, &swept);
    if (swept.empty())
        return rest;
    IPaths open(1);
    for (P2 const& q : swept)
        open[0].push_back(m_scale.toInt(q));
    m_cleared.add(sweepOpenPaths(open, m_r, m_arcTol));
    return rest;
}

}  // namespace pocket
}  // namespace engine2d
