// A 2-D material-removal simulation of a move list, our own yardstick for
// the clearing: a raster of the stock at every cutting level, cut by the
// tool disc along the moves. It reports the engagement along the path (the
// angle of the tool's rim in uncut stock, in radians, averaged over a short
// window of travel; and point by point on the half facing the motion), how
// much of the reachable area is left uncut, and faults such as rapids
// through stock. Used by the tests and the benchmarks; the engine itself
// does not depend on it.
#pragma once

#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketParams.h"

#include <vector>

namespace engine2d {

typedef std::vector<std::vector<geom::PointNd<2>>> Polygons;  // even-odd filled

struct SimSettings {
    double toolRadius = 0.25;
    double cellSize = 0.01;       // raster pitch
    double window = 0.125;        // engagement is averaged over this much travel
    double topZ = 0;
    std::vector<double> levels;   // cutting levels, top down
    bool engagement = true;       // measure the engagement (the costly part)
    // Above 0: the rim angle in stock on the half of the tool facing its
    // motion, taken at every point (no window), that counts as overloaded.
    double pointLimit = 0;
    bool keepLeft = false;        // list the reachable cells left uncut (for plots)
    // Above 0: feed moves at this feed or faster are high-feed moves, which
    // must take no stock.
    double highFeed = 0;
};

struct SimReport {
    double cuttingLength = 0;            // feed moves below the stock top
    std::size_t motionCount = 0;
    double maxEngagement = 0;            // rim angle in stock (radians), all feed moves
    double maxEngagementOutsideSlots = 0;  // without slot, helix, ramp and plunge sections
    std::size_t worstMove = 0;           // index of the move where that maximum ends
    double unclearedFraction = 0;        // of the reachable area, all levels together
    double worstLevelUncleared = 0;
    double rapidCutArea = 0;             // stock that rapid moves would cut (a fault)
    double deepCutArea = 0;              // stock above a move's level still uncut (a fault)
    double plungeCutArea = 0;            // stock cut by straight-down feed moves (a fault)
    int arcsOverHalfTurn = 0;
    long firstFaultMove = -1;            // index of the first move with a fault above
    std::vector<double> moveEngagement;  // per move: mean rim angle in stock
    double lengthOutsideSlots = 0;       // cutting length without slot and entry sections
    double overLimitOutsideSlots = 0;    // of it, where the rim ahead exceeds pointLimit
    double maxAheadOutsideSlots = 0;     // the largest rim angle ahead there, at a point
    std::vector<geom::PointNd<2>> leftCells;  // with keepLeft: centres of the cells left uncut
    double highFeedLength = 0;           // feed moves at highFeed or faster, below the stock top
    double highFeedCutLength = 0;        // of them, the length that took stock
    double highFeedCutArea = 0;          // the stock they took
    double highFeedMaxEngagement = 0;    // the largest rim angle in stock on them
};

// stock: the stock at every level; reachable: what the tool can reach there.
SimReport simulateRemoval(MoveList const& moves, Polygons const& stock, Polygons const& reachable,
                          SimSettings const& settings);

// The stock and the reachable area of a job as the engine defines them, in
// real coordinates; smoothed: with the smoothing radius applied.
bool referenceAreas(std::vector<BoundaryLoop> const& loops, PocketParams const& params, bool smoothed,
                    Polygons* stock, Polygons* reachable);

// The smallest distance from the tool centre along feed moves to a part
// wall, negative when the centre lies inside the part.
double minimumWallClearance(MoveList const& moves, std::vector<BoundaryLoop> const& loops, double step);

// Calls f(from, to, index) for every motion, in pieces of at most `step`
// length (arcs as chords); index is the move's position in the list.
template <class F>
void walkMoves(MoveList const& moves, double step, F f);

double polygonArea(Polygons const& polys);

// The rim angle in stock of a straight cut taking `stepover` of radial
// width: what the engagement is measured against.
double stepoverEngagement(double toolRadius, double stepover);

}  // namespace engine2d

#include "Platform/Engines/MoveWriter.h"

#include <cmath>

namespace engine2d {

template <class F>
void walkMoves(MoveList const& moves, double step, F f)
{
    bool has = false;
    geom::PointNd<3> pos;
    for (std::size_t index = 0; index < moves.size(); ++index) {
        Move const& m = moves[index];
        if (!m.isMotion())
            continue;
        if (!has) {
            has = true;
            pos = m.end;
            continue;
        }
        if (m.kind == Move::ArcCW || m.kind == Move::ArcCCW) {
            bool ccw = m.kind == Move::ArcCCW;
            geom::PointNd<2> a(pos[0], pos[1]), b(m.end[0], m.end[1]);
            geom::PointNd<2> c = arcCentre(a, b, m.radius, ccw);
            double sweep = arcSweep(a, b, m.radius, ccw);
            double a0 = std::atan2(a[1] - c[1], a[0] - c[0]);
            int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) * m.radius / step)));
            geom::PointNd<3> prev = pos;
            for (int k = 1; k <= n; ++k) {
                double t = double(k) / n, ang = a0 + t * sweep;
                geom::PointNd<3> p = k == n ? m.end
                    : geom::PointNd<3>(c[0] + m.radius * std::cos(ang), c[1] + m.radius * std::sin(ang),
                                       pos[2] + t * (m.end[2] - pos[2]));
                f(prev, p, index);
                prev = p;
            }
        } else {
            double len = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
            int n = std::max(1, static_cast<int>(std::ceil(len / step)));
            geom::PointNd<3> prev = pos;
            for (int k = 1; k <= n; ++k) {
                double t = double(k) / n;
                geom::PointNd<3> p = k == n ? m.end
                    : geom::PointNd<3>(pos[0] + t * (m.end[0] - pos[0]), pos[1] + t * (m.end[1] - pos[1]),
                                       pos[2] + t * (m.end[2] - pos[2]));
                f(prev, p, index);
                prev = p;
            }
        }
        pos = m.end;
    }
}

}  // namespace engine2d
