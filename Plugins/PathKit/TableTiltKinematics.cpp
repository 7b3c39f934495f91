#include "Plugins/PathKit/TableTiltKinematics.h"

#include "Common/Util/MathConstants.h"

#include <cmath>

namespace pathkit {

namespace {

double radians(double degrees)
{
    return degrees * util::pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / util::pi;
}

// c moved by whole turns to within half a turn of near.
double unwound(double c, double near)
{
    return c + 360.0 * std::round((near - c) / 360.0);
}

// Turns about the X and Z axes through the origin.
geom::VecNd<3> turnX(geom::VecNd<3> const& v, double a)
{
    double const s = std::sin(a), k = std::cos(a);
    return geom::VecNd<3>(v[0], k * v[1] - s * v[2], s * v[1] + k * v[2]);
}

geom::VecNd<3> turnZ(geom::VecNd<3> const& v, double c)
{
    double const s = std::sin(c), k = std::cos(c);
    return geom::VecNd<3>(k * v[0] - s * v[1], s * v[0] + k * v[1], v[2]);
}

// Below this tilt (rad) the axis counts as vertical.
double const verticalTilt = 1e-4;

}  // namespace

bool tableTiltAngles(TableTiltMachine const& machine, geom::VecNd<3> const& axis, TableTiltAngles const& previous,
                     TableTiltAngles* angles)
{
    double const length = axis.length();
    if (!(length > 0) || !std::isfinite(length))
        return false;
    double const x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
    double const r = std::hypot(x, y);
    auto within = [&machine](double a) { return a >= machine.aMinimum - 1e-9 && a <= machine.aMaximum + 1e-9; };

    if (std::atan2(r, z) < verticalTilt) {
        if (!within(0.0))
            return false;
        angles->a = 0;
        angles->c = previous.c;
        return true;
    }
    // Turning by C about Z brings the axis into the YZ plane (x = 0, y =
    // +-r); A then tilts it up: sin A = y, cos A = z.
    double const c1 = degrees(std::atan2(x, y));
    double const a1 = degrees(std::atan2(r, z));
    TableTiltAngles const candidates[] = {{a1, unwound(c1, previous.c)}, {-a1, unwound(c1 + 180.0, previous.c)}};
    bool found = false;
    double best = 0;
    for (TableTiltAngles const& t : candidates) {
        if (!within(t.a))
            continue;
        double const cost = std::fabs(t.a - previous.a) + std::fabs(t.c - previous.c);
        if (!found || cost < best) {
            *angles = t;
            best = cost;
            found = true;
        }
    }
    return found;
}

geom::PointNd<3> tableTiltMachinePoint(TableTiltMachine const& m, geom::PointNd<3> const& p,
                                       TableTiltAngles const& angles)
{
    // C turns the part about its axis, then A tilts the table carrying C.
    geom::VecNd<3> const onC = turnZ(geom::VecNd<3>(p[0] - m.cAxisX, p[1] - m.cAxisY, p[2]), radians(angles.c));
    geom::VecNd<3> const fromA(onC[0] + m.cAxisX, onC[1] + m.cAxisY - m.aAxisY, onC[2] - m.aAxisZ);
    geom::VecNd<3> const tilted = turnX(fromA, radians(angles.a));
    return geom::PointNd<3>(tilted[0], tilted[1] + m.aAxisY, tilted[2] + m.aAxisZ);
}

geom::PointNd<3> tableTiltProgramPoint(TableTiltMachine const& m, geom::PointNd<3> const& q,
                                       TableTiltAngles const& angles)
{
    geom::VecNd<3> const untilted =
        turnX(geom::VecNd<3>(q[0], q[1] - m.aAxisY, q[2] - m.aAxisZ), -radians(angles.a));
    geom::VecNd<3> const offC(untilted[0] - m.cAxisX, untilted[1] + m.aAxisY - m.cAxisY, untilted[2] + m.aAxisZ);
    geom::VecNd<3> const unturned = turnZ(offC, -radians(angles.c));
    return geom::PointNd<3>(unturned[0] + m.cAxisX, unturned[1] + m.cAxisY, unturned[2]);
}

geom::VecNd<3> tableTiltProgramAxis(TableTiltAngles const& angles)
{
    return turnZ(turnX(geom::VecNd<3>(0, 0, 1), -radians(angles.a)), -radians(angles.c));
}

}  // namespace pathkit
