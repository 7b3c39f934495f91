// A posted table-tilting program read back: the machine poses rs274 reports,
// turned back by the machine's forward kinematics, against the tool tips and
// axes of the records.
#pragma once

#include "Exchange/ToolpathRecords.h"
#include "Plugins/PathKit/TableTiltKinematics.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace pathkit {
namespace test {

struct MachinePose {
    geom::PointNd<3> xyz;
    TableTiltAngles angles;
    bool feed = false;
};

// The STRAIGHT_TRAVERSE and STRAIGHT_FEED poses of a canon (x, y, z, a, b,
// c), without the post's own retracts to machine Z 0 (G53), which no record
// asks for.
inline std::vector<MachinePose> canonPoses(std::string const& canon)
{
    std::vector<MachinePose> poses;
    for (std::string const& line : splitLines(canon)) {
        std::size_t at = line.find("STRAIGHT_TRAVERSE(");
        if (at == std::string::npos)
            at = line.find("STRAIGHT_FEED(");
        if (at == std::string::npos)
            continue;
        double v[6];
        if (std::sscanf(line.c_str() + line.find('(', at) + 1, "%lf, %lf, %lf, %lf, %lf, %lf", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5]) != 6)
            continue;
        MachinePose p;
        p.feed = line.find("STRAIGHT_FEED(") != std::string::npos;
        p.xyz = geom::PointNd<3>(v[0], v[1], v[2]);
        p.angles.a = v[3];
        p.angles.c = v[5];
        if (!poses.empty() && v[2] == 0) {
            MachinePose const& b = poses.back();
            if (b.xyz[0] == v[0] && b.xyz[1] == v[1] && b.angles.a == v[3] && b.angles.c == v[5])
                continue;
        }
        poses.push_back(p);
    }
    return poses;
}

struct ProgramPose {
    geom::PointNd<3> tip;
    geom::VecNd<3> axis;
};

// Each move's tip and the axis of the tool-axis record before it (vertical
// before the first).
inline std::vector<ProgramPose> recordPoses(exchange::ToolpathRecords const& records)
{
    std::vector<ProgramPose> poses;
    geom::VecNd<3> axis(0, 0, 1);
    for (exchange::ToolpathRecord const& r : records.Records) {
        if (r.which() == exchange::kToolAxis) {
            axis = boost::get<exchange::ToolAxis>(r).axis;
            axis = axis * (1.0 / axis.length());
        }
        geom::PointNd<3> e;
        if (exchange::recordEndPoint(r, &e))
            poses.push_back({e, axis});
    }
    return poses;
}

struct PoseCheck {
    std::size_t matched = 0;
    // Poses between two records, on the move from one to the next.
    std::size_t between = 0;
    // Record poses that moved but met no machine pose, in order.
    std::size_t missed = 0;
    std::size_t firstMissed = 0;
    double worstTip = 0, worstAxis = 0;  // length; radians
    // Halfway between two feed poses, the machine moving each axis at an
    // even pace: how far the tip strays from the straight move.
    double worstMidway = 0;
    double largestCStep = 0;  // degrees between two poses
    double cMin = 0, cMax = 0;
};

inline double distanceToSegment(geom::PointNd<3> const& p, geom::PointNd<3> const& a, geom::PointNd<3> const& b)
{
    geom::VecNd<3> const d = b - a;
    double const l2 = geom::dot(d, d);
    double const t = l2 > 0 ? std::max(0.0, std::min(1.0, geom::dot(p - a, d) / l2)) : 0.0;
    return (p - (a + d * t)).length();
}

// Walks both in order: every machine pose is the next record pose that
// moves the tool, or its tip lies on the move to it; the records passed over stand
// where the last matched one did (a move of nothing writes no line).
inline PoseCheck checkPoses(TableTiltMachine const& machine, std::vector<MachinePose> const& canon,
                            std::vector<ProgramPose> const& records, double tipTolerance, double axisTolerance)
{
    PoseCheck check;
    auto angle = [](geom::VecNd<3> const& u, geom::VecNd<3> const& v) {
        return std::acos(std::max(-1.0, std::min(1.0, geom::dot(u, v))));
    };
    auto near = [&](ProgramPose const& p, ProgramPose const& q) {
        return (p.tip - q.tip).length() <= tipTolerance && angle(p.axis, q.axis) <= axisTolerance;
    };
    auto programPose = [&](MachinePose const& m) {
        return ProgramPose{tableTiltProgramPoint(machine, m.xyz, m.angles), tableTiltProgramAxis(m.angles)};
    };
    auto miss = [&](std::size_t j) {
        if (!check.missed)
            check.firstMissed = j;
        ++check.missed;
    };
    std::size_t j = 0;
    ProgramPose last{geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1)};
    bool placed = false;
    for (std::size_t k = 0; k < canon.size(); ++k) {
        MachinePose const& m = canon[k];
        ProgramPose const seen = programPose(m);
        if (k > 0) {
            MachinePose const& b = canon[k - 1];
            check.largestCStep = std::max(check.largestCStep, std::fabs(m.angles.c - b.angles.c));
            if (m.feed && b.feed) {
                MachinePose half;
                half.xyz = geom::PointNd<3>(0.5 * (m.xyz[0] + b.xyz[0]), 0.5 * (m.xyz[1] + b.xyz[1]),
                                            0.5 * (m.xyz[2] + b.xyz[2]));
                half.angles = {0.5 * (m.angles.a + b.angles.a), 0.5 * (m.angles.c + b.angles.c)};
                check.worstMidway = std::max(check.worstMidway,
                                             distanceToSegment(programPose(half).tip, programPose(b).tip, seen.tip));
            }
        }
        check.cMin = k ? std::min(check.cMin, m.angles.c) : m.angles.c;
        check.cMax = k ? std::max(check.cMax, m.angles.c) : m.angles.c;
        while (placed && j < records.size() && near(records[j], last) && !near(records[j], seen))
            ++j;
        // Between two records the axis is whatever the turning table gives;
        // the tip keeps to the move.
        if (placed && j < records.size() && !near(records[j], seen) &&
            distanceToSegment(seen.tip, last.tip, records[j].tip) <= tipTolerance) {
            ++check.between;
            continue;
        }
        while (j < records.size() && !near(records[j], seen))
            miss(j++);
        if (j == records.size())
            break;
        check.worstTip = std::max(check.worstTip, (records[j].tip - seen.tip).length());
        check.worstAxis = std::max(check.worstAxis, angle(records[j].axis, seen.axis));
        ++check.matched;
        last = seen;
        placed = true;
        ++j;
    }
    for (; j < records.size(); ++j)
        if (!placed || !near(records[j], last))
            miss(j);
    return check;
}

}  // namespace test
}  // namespace pathkit
