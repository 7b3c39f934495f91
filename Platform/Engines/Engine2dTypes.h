// Plain data of the 2-axis clearing core: input loops, the move list it
// produces and the engine result codes. The move list maps one to one onto
// the exchange toolpath records (rapid, line, cw/ccw arc, feed, spindle,
// custom text), so binding it to them is a loop over this vector.
#pragma once

#include "GeomImpl/Point.h"

#include <cmath>
#include <string>
#include <vector>

namespace engine2d {

typedef geom::PointNd<2> P2;

inline double dist(P2 const& a, P2 const& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Result codes the caller shows to the user.
enum ResultCode {
    kOk = 0,
    kNotClosedRegion = -1002,
    kInternalError = -1007,
    kCancelled = -1008,
    kToolTooSmall = -1012,
    kToolTooLarge = -1013,
};

// Keep-out loops bound, already grown, where the tool centre must never
// go (3-axis levels: the part above the level seen by a bull-nose tool).
enum LoopType { kPartLoop = 0, kMaterialLoop = 1, kCentreKeepOutLoop = 2 };

// One boundary loop in the machining plane. A loop whose last point repeats
// the first is accepted; `closed` false marks a chain that did not close.
struct BoundaryLoop {
    std::vector<geom::PointNd<2>> points;
    int type = kPartLoop;
    bool closed = true;
};

struct Move {
    enum Kind { Rapid, Line, ArcCW, ArcCCW, Feed, Spindle, Tag };
    Kind kind = Rapid;
    geom::PointNd<3> end;     // Rapid, Line, arcs
    double radius = 0.0;      // arcs: the centre lies on the side giving at most half a turn
    double value = 0.0;       // Feed, Spindle
    std::string text;         // Tag

    bool isMotion() const { return kind == Rapid || kind == Line || kind == ArcCW || kind == ArcCCW; }
    bool isFeedMotion() const { return kind == Line || kind == ArcCW || kind == ArcCCW; }
    bool operator==(Move const& o) const
    {
        return kind == o.kind && end == o.end && radius == o.radius && value == o.value && text == o.text;
    }
};

typedef std::vector<Move> MoveList;

}  // namespace engine2d
