// Dead ends of the tool-centre area that the smoothing radius rounds off
// although the tool fits them: tooth gaps, channels about the tool's width,
// narrowing ends. The paths keep the smoothing; these are cut as slots to
// their end and back, so that roughing leaves nothing the tool could reach.
#pragma once

#include "Platform/Engines/ClipperUtil.h"

#include <vector>

namespace engine2d {

// The pieces of the full centre area (before smoothing) that hold some of
// the smoothed piece.
IPaths fullAreaAbout(IPaths const& full, IPaths const& smooth);

// The dead ends the smoothed piece leaves of the full area about it,
// opening onto it: those reaching farther than minDepth beyond it (a
// rounded right-angle corner does not), and any touching `ending` (the end
// of a narrow passage cut as a slot anyway).
std::vector<IPaths> findDeadEnds(IPaths const& fullAbout, IPaths const& smooth, IntScale const& scale,
                                 double tolerance, double minDepth, IPaths const& ending = IPaths());

// The slot round a narrow piece of the centre area: its outline, kept half
// the tolerance off the walls (the arcs fitted to it take the rest), from
// the middle of its mouth (where it comes within the tolerance of `open`,
// the area already cut) round to its end and back there; counter-clockwise
// when ccw. Checked exactly against `full`. Empty when the piece has no
// mouth or no such outline. mouth: slotMouthArea(open, ...), where the
// caller keeps it for many pieces.
std::vector<geom::PointNd<2>> slotRound(IPaths const& piece, IPaths const& open, IPaths const& full,
                                        IntScale const& scale, double tolerance, bool ccw,
                                        IPaths const* mouth = nullptr);

// Where a dead end's outline counts as its mouth: `open` grown by the
// tolerance. The same for every dead end of one open area.
IPaths slotMouthArea(IPaths const& open, IntScale const& scale, double tolerance);

// The point nearest to p lying `inset` inside the area (on the boundary
// of the area inset by that much); false when nothing is left of it.
bool nearestInside(geom::PointNd<2> const& p, IPaths const& area, double inset, IntScale const& scale,
                   double arcTol, geom::PointNd<2>* q);

// Exactly (not on a raster): the polyline stays in the area.
bool polylineInArea(std::vector<geom::PointNd<2>> const& pts, IPaths const& area, IntScale const& scale);

}  // namespace engine2d
