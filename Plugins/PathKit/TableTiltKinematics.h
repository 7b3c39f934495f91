// A table-tilting XYZAC machine: the spindle stays vertical, the table tilts
// about A (parallel to X) and turns about C (on the tilting table, parallel
// to Z when A is 0). Both turn the part by the right-hand rule about their
// positive axis. Program coordinates are fixed to the part; machine
// coordinates are those of the tool tip with the table turned.
#pragma once

#include "GeomImpl/Point.h"

namespace pathkit {

struct TableTiltMachine {
    // Where the axes lie in program coordinates with A and C at 0: the A
    // axis through (y, z) = (aAxisY, aAxisZ), the C axis through
    // (x, y) = (cAxisX, cAxisY). All 0: program zero where C meets A.
    double aAxisY = 0, aAxisZ = 0, cAxisX = 0, cAxisY = 0;
    // The travel of A, degrees; C turns without limit.
    double aMinimum = -120, aMaximum = 120;
};

// Rotary positions, degrees; C unwound (it may pass 360).
struct TableTiltAngles {
    double a = 0, c = 0;
};

// The A and C that bring the program tool axis (any length but zero) to
// the spindle: of the two solutions within A's travel the one nearest
// previous, C taken within 180 degrees of the previous C. An axis within
// 1e-4 rad of vertical keeps the previous C (C is free there). False when
// neither solution lies within A's travel (or the axis has no length).
bool tableTiltAngles(TableTiltMachine const& machine, geom::VecNd<3> const& axis, TableTiltAngles const& previous,
                     TableTiltAngles* angles);

// The machine position of a program point with the table at angles.
geom::PointNd<3> tableTiltMachinePoint(TableTiltMachine const& machine, geom::PointNd<3> const& program,
                                       TableTiltAngles const& angles);

// Forward: the program point under the machine position and the program
// tool axis at angles.
geom::PointNd<3> tableTiltProgramPoint(TableTiltMachine const& machine, geom::PointNd<3> const& machinePoint,
                                       TableTiltAngles const& angles);
geom::VecNd<3> tableTiltProgramAxis(TableTiltAngles const& angles);

}  // namespace pathkit
