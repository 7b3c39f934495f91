// The area a 2-axis job clears, built from its boundary loops.
// Without material loops the region is the even-odd interior of the part
// loops (outer wall, islands, pockets in islands). With material loops it is
// the even-odd interior of the material loops minus that of the part loops:
// material loops only bound the stock, part loops are walls.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"

namespace engine2d {

struct PocketRegion {
    IPaths region;     // the stock to clear at every level
    IPaths part;       // even-odd interior of the part loops
    IPaths material;   // even-odd interior of the material loops (empty without)
    bool hasMaterial = false;
    IPaths keepOut;    // even-odd interior of the keep-out loops: no tool centre there
};

// A resolution fine against the tolerance yet keeping coordinates in
// Clipper's fast range.
IntScale chooseScale(std::vector<BoundaryLoop> const& loops, double tolerance);

// kOk, or kNotClosedRegion for open, degenerate or empty geometry.
int buildPocketRegion(std::vector<BoundaryLoop> const& loops, IntScale const& scale, PocketRegion* out);

// Where the tool centre may go: away from the part walls by the tool radius
// plus the stock to leave. With material loops the centre may also leave
// the stock, up to `outside` beyond the material boundary.
IPaths toolCentreArea(PocketRegion const& r, double wallOffset, double outside, double arcTol);

// Rounds the convex corners of the centre area to the smoothing radius,
// using a smaller radius where the full one would drop narrow parts.
IPaths smoothCentreArea(IPaths const& centre, double radius, double arcTol, double* used);

// The part of the stock a tool of this radius reaches from the centre area.
IPaths reachableArea(PocketRegion const& r, IPaths const& centre, double toolRadius, double arcTol);

}  // namespace engine2d
