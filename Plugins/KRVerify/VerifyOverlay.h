// The toolpath overlay of the simulation picture without GL: which records
// it draws (the last 200 before the run's position), from where, in which
// colours, and the matrix inverse its host scene pass needs. The drawing
// itself is drawToolpathOverlay (VerifyRender.h).
#pragma once

#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Point.h"

namespace util {
class Parameterized;
}

namespace krverify {

// At most this many records before the cursor are drawn.
const int kOverlayRecords = 200;

struct OverlayRange {
    int first = 0;  // first record drawn
    int end = 0;    // one past the last
    // The end of the last motion record at or before `first`, or
    // (-1e30, -1e30, -1e30) when there is none.
    geom::PointNd<3> start{-1e30, -1e30, -1e30};
};
OverlayRange overlayRange(exchange::ToolpathRecords const* records, int cursor);

// The overlay's colours from "Options": rapid and feed moves as (r, g, b)
// in 0..1, red -1 for a kind hidden by "Show Rapid Moves" / "Show Feed
// Moves".
struct OverlayColours {
    double rapid[3];
    double feed[3];
};
OverlayColours overlayColours(util::Parameterized const& options);

// B := the inverse of the 4x4 matrix A (the adjugate over the determinant
// by the first row); false, B unchanged, when |det A| < 1e-12.
bool invertMatrix4(double const a[16], double b[16]);

}  // namespace krverify
