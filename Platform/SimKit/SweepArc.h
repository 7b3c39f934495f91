// A tool whose axis is a coordinate axis swept along a flat arc about that
// same axis: the 3-axis arc (G2/G3 in the tool's plane). Every line of the
// dexel grids runs along the axis or across it, and either way meets the
// swept solid in closed form: along it, the heights where the tool's
// radius reaches the line's distance from the arc; across it, at one
// height, a line against the disc of that height swept along the arc (an
// annular sector and two end discs). No chords, so no chord error.
#pragma once

#include "Platform/SimKit/RayShape.h"
#include "Platform/SimKit/ToolShape.h"

#include <vector>

namespace simkit {

class ArcSweepSolid : public RayShape {
public:
    // True when the move suits: the tool axis along a coordinate axis, the
    // arc about a parallel axis, no rise.
    static bool suits(Pose const& start, V3 const& arcAxis, double heightChange);
    // `sweepDegrees` right-handed about `arcAxis`, as sweepArc takes it.
    ArcSweepSolid(RevolvedShape const& shape, Pose const& start, V3 const& centre, V3 const& arcAxis,
                  double sweepDegrees);

    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;

private:
    // In the plane across the tool axis k, (X, Y) are the coordinates of
    // axes k+1 and k+2, which turn counter-clockwise about +k.
    double distanceToArc(double x, double y) const;
    // Appends where the line {(x, y) = p + s d}, d a unit axis of the plane,
    // lies within `radius` of the arc.
    void lineAgainstArc(double px, double py, double dx, double dy, double radius, std::vector<Range>& out) const;
    bool inSweep(double vx, double vy) const;

    int m_k = 2;
    double m_sign = 1;  // the tool axis is m_sign * e_k
    double m_tipK = 0;  // the tip's coordinate along k
    double m_cx = 0, m_cy = 0, m_radius = 0;
    double m_u0x = 1, m_u0y = 0;  // from the centre to the start, unit
    double m_sweep = 0;           // radians, counter-clockwise in (X, Y)
    double m_sx = 0, m_sy = 0, m_ex = 0, m_ey = 0;  // start and end of the tip's path
    RevolvedShape m_shape;
    double m_maxRadius = 0;
    Box3 m_bounds;
};

}  // namespace simkit
