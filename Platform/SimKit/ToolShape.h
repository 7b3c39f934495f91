// Tools, holders and drills as solids of revolution, and the solids they
// sweep. A shape of revolution is a union of convex pieces in its own
// frame (axis +Z up from the tip at 0): frusta (cylinders and cones, each
// a disc stack whose radius runs linearly from r0 at h0 to r1 at h1) and
// balls on the axis. A convex piece swept along a straight move stays
// convex, so a line meets it in one range that is found in closed form;
// moves that turn the axis, arcs and helices are cut in straight steps fine
// enough for the tolerance, but for the 3-axis arc (see sweepArc).
// Every shape here answers ranges() from any number of threads at once and
// allocates nothing but what it appends.
#pragma once

#include "Platform/SimKit/RayShape.h"

#include <memory>
#include <utility>
#include <vector>

namespace simkit {

struct Frustum {
    double h0, h1, r0, r1;
};
struct Ball {
    double h, r;
};

struct RevolvedShape {
    std::vector<Frustum> frusta;
    std::vector<Ball> balls;
    double maxRadius() const;
    double top() const;     // highest h of any piece
    double bottom() const;  // lowest h
    bool empty() const { return frusta.empty() && balls.empty(); }
};

// Flat (R 0), bull-nose and ball (R = D/2) end mills: diameter D, corner
// radius R, from the tip up to `length` (the cutting part; the shank above
// is a holder-like piece of its own). The bull-nose corner is faceted within
// `facetTolerance`.
RevolvedShape makeEndMill(double diameter, double cornerRadius, double length, double facetTolerance);
// A solid bounded by an outline of (radius, height) points in order, closed
// along the axis: holders, shanks, drills. Steps where the height does not
// change add no volume; an outline that runs back down is taken by its
// largest radius at each height (never smaller than the solid).
RevolvedShape makeOutlineSolid(std::vector<std::pair<double, double>> const& radiusHeight);

// Where a shape stands: the tip and the unit axis (pointing from the tip
// into the shank).
struct Pose {
    V3 tip;
    V3 axis{0, 0, 1};
};

// The shape standing still.
std::unique_ptr<RayShape> placeShape(RevolvedShape const& shape, Pose const& pose);
// The solid swept from a to b, the tip on the straight line between; exact
// when the axis is the same. A turning axis (in the plane of both, evenly
// by angle) is cut in steps, each with the axis of its middle, so no point
// is further than `tolerance` from the true swept solid; the steps grow
// with the angle and the shape's reach (at most 20000).
// `tolerance` must be positive when the axis turns.
std::unique_ptr<RayShape> sweepLinear(RevolvedShape const& shape, Pose const& a, Pose const& b, double tolerance);
// That sweep's bounds, exactly, without making it.
Box3 sweepLinearBounds(RevolvedShape const& shape, Pose const& a, Pose const& b, double tolerance);
// An arc or helix: the tip turns by `sweepDegrees` (positive right-handed
// about `arcAxis`: counter-clockwise seen from its tip, so G3 in XY for +Z)
// about the line through `centre` along `arcAxis`, rising `heightChange`
// along it; the tool axis turns with nothing (it keeps `start.axis`).
// With the tool axis along a coordinate axis and the arc about a parallel
// one (G2/G3 in the tool's plane) the sweep is exact: flat arcs for every
// piece, helices for cylinders. The rest are chords of the tip's path,
// whose sagitta stays within `tolerance` (positive).
// Bounds are those of the tool round the path.
std::unique_ptr<RayShape> sweepArc(RevolvedShape const& shape, Pose const& start, V3 const& centre, V3 const& arcAxis,
                                   double sweepDegrees, double heightChange, double tolerance);

// The union of shapes (ranges merged).
class UnionShape : public RayShape {
public:
    void addShape(std::unique_ptr<RayShape> s);
    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;
    bool empty() const { return m_parts.empty(); }

private:
    std::vector<std::unique_ptr<RayShape>> m_parts;
    std::vector<Box3> m_boxes;  // the parts' bounds, to pass lines by without a call
    Box3 m_bounds;
};

}  // namespace simkit
