// The table-tilting machine's inverse kinematics: the solution nearest the
// last, C unwound, A within its travel, and the way back.
#include "Plugins/PathKit/TableTiltKinematics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pathkit;

namespace {

// Scales a direction to length 1. The input must not be zero, since the division by the length
// would then give no usable direction; the test of a zero axis therefore builds its vector
// directly.
geom::VecNd<3> unit(double x, double y, double z)
{
    geom::VecNd<3> v(x, y, z);
    return v * (1.0 / v.length());
}

// Each row gives the axis, the last angles and the lower limit of A, then the expected pair. A
// direction off the vertical has two solutions, (A, C) and (-A, C + 180), each with C free by
// whole turns. With (1, 0, 1) these are 45/90 and -45/270, so the last angles 45/440 lead to
// 45/450, ten degrees away.
TEST(TableTiltKinematics, AnglesBringTheAxisToTheSpindleNearestThePreviousOnes)
{
    TableTiltMachine machine;
    struct Case {
        char const* what;
        geom::VecNd<3> axis;
        TableTiltAngles previous;
        double aMinimum;
        double a, c;
    } const cases[] = {
        {"leaning toward +Y: A alone", unit(0, 1, 1), {0, 0}, -120, 45, 0},
        {"leaning toward +X: C turns it into YZ", unit(1, 0, 1), {0, 0}, -120, 45, 90},
        {"near the last C and A", unit(1, 0, 1), {40, 100}, -120, 45, 90},
        {"the flipped solution when A was negative", unit(1, 0, 1), {-40, 260}, -120, -45, 270},
        {"C unwound past a whole turn", unit(1, 0, 1), {45, 440}, -120, 45, 450},
        {"C unwound below zero", unit(-1, 0, 1), {45, -80}, -120, 45, -90},
        {"vertical keeps the last C", unit(0, 0, 1), {30, 725}, -120, 0, 725},
        {"within 1e-4 rad of vertical too", unit(5e-5, -5e-5, 1), {0, 12}, -120, 0, 12},
        {"A's travel forces the positive solution", unit(1, 0, 1), {-40, 260}, 0, 45, 90},
        {"a horizontal axis", unit(0, -1, 0), {0, 0}, -120, -90, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        machine.aMinimum = c.aMinimum;
        TableTiltAngles got;
        // The axis goes in at three times unit length, so the angles must depend on its direction
        // alone.
        ASSERT_TRUE(tableTiltAngles(machine, c.axis * 3.0, c.previous, &got));
        EXPECT_NEAR(got.a, c.a, 1e-9);
        EXPECT_NEAR(got.c, c.c, 1e-9);
        geom::VecNd<3> const back = tableTiltProgramAxis(got);
        // The way back is looser than the angles because a nearly vertical axis comes back as
        // exactly vertical: (5e-5, -5e-5, 1) is off by about 7.1e-5.
        EXPECT_LT((back - c.axis).length(), 2e-4);
    }
}

TEST(TableTiltKinematics, AnAxisBeyondTheTravelHasNoAngles)
{
    TableTiltMachine machine;
    machine.aMinimum = -30;
    machine.aMaximum = 100;
    TableTiltAngles got;
    EXPECT_FALSE(tableTiltAngles(machine, unit(0, 0, -1), {}, &got));       // 180
    EXPECT_FALSE(tableTiltAngles(machine, unit(0, 1, -0.5), {}, &got));    // 116.6 or -116.6
    EXPECT_FALSE(tableTiltAngles(machine, geom::VecNd<3>(0, 0, 0), {}, &got));
    // The tilt is 90 + atan(0.2) = 101.3, just past the upper limit of 100, while -101.3 is far
    // below -30. The next axis, at 95.71, fits.
    EXPECT_FALSE(tableTiltAngles(machine, unit(0, 1, -0.2), {}, &got));    // 101.3 or -101.3
    ASSERT_TRUE(tableTiltAngles(machine, unit(0, 1, -0.1), {}, &got));
    EXPECT_NEAR(got.a, 95.71, 0.01);
}

TEST(TableTiltKinematics, TheMachinePointTurnsBackToTheProgramPoint)
{
    // Both axes are set off the origin, and by different amounts, so a shift left out or applied
    // to the wrong axis would show in the round trip.
    TableTiltMachine machine;
    machine.aAxisY = 12.5;
    machine.aAxisZ = -80;
    machine.cAxisX = 3;
    machine.cAxisY = -4;
    geom::PointNd<3> const p(25, -10, 6);
    TableTiltAngles const angles{37.5, -212};
    geom::PointNd<3> const m = tableTiltMachinePoint(machine, p, angles);
    EXPECT_LT((tableTiltProgramPoint(machine, m, angles) - p).length(), 1e-12);
    // A point on both axes stays where it is.
    geom::PointNd<3> const pivot(machine.cAxisX, machine.aAxisY, machine.aAxisZ);
    // Here the C axis is moved to the Y of the A axis, so the two lines meet at (3, 12.5, -80).
    // Neither rotation can then move that point.
    TableTiltMachine crossing = machine;
    crossing.cAxisY = machine.aAxisY;
    EXPECT_LT((tableTiltMachinePoint(crossing, pivot, angles) - pivot).length(), 1e-12);
    // Level table: nothing moves.
    EXPECT_LT((tableTiltMachinePoint(machine, p, {0, 0}) - p).length(), 1e-12);
    // A alone turns about the A axis: the distance to it holds.
    geom::PointNd<3> const t = tableTiltMachinePoint(machine, p, {90, 0});
    // With C at zero, the distance is measured in YZ from the line y = 12.5, z = -80, and X must
    // stay as it was.
    EXPECT_NEAR(std::hypot(t[1] - 12.5, t[2] + 80), std::hypot(p[1] - 12.5, p[2] + 80), 1e-12);
    EXPECT_NEAR(t[0], p[0], 1e-12);
}

}  // namespace
