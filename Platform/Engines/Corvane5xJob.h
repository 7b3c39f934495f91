// The 5-axis job: roughing between walls over a floor that need not be flat.
// Stock and part are carried into floor coordinates (u, v across the floor,
// w along its normal); the levels are offsets of the floor, each cleared as
// a 2-axis pocket by the clearing the 2-axis job uses, on coordinates scaled
// so that its stepover holds on the offset surface, and mapped back. The
// tool axis is the floor's normal, leaned toward the walls' rulings as the
// tool nears them and turned by at most a bounded angle per unit of travel;
// every position is checked against the part, the floor and the check mesh
// and dropped (the tool lifted round it) when it is not clear. In rotary mode
// one passage is planned and repeated about the rotary axis (the operation's
// Z) for each blade to cut.
#pragma once

#include "Exchange/Corvane5xFloor.h"
#include "Exchange/JobInputs.h"
#include "Exchange/ToolpathRecords.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/EngineJobs.h"
#include "Platform/Engines/PocketClearing.h"

#include <string>
#include <vector>

namespace engine5x {

typedef exchange::JobMeshPtr MeshPtr;

struct Roughing5xInput {
    MeshPtr part, stock, check;
    // The tool tip stays inside these (even-odd) seen along Z; none: no limit.
    std::vector<engine2d::BoundaryLoop> containment;
    std::vector<std::vector<exchange::Corvane5xFlankConstraint>> chains;
    boost::shared_ptr<exchange::Corvane5xFloor const> floor;
    util::Parameterized params;
};

struct Roughing5xResult {
    int code = engine2d::kOk;
    std::string message;  // why the job failed, or why there is nothing to cut
    exchange::ToolpathRecords records;
    std::size_t levels = 0;
    std::size_t dropped = 0;  // positions left out because no axis kept them clear
    std::vector<geom::PointNd<3>> droppedAt;  // the first thousand of them
    double largestTurn = 0;   // largest axis change between neighbouring positions, degrees
    double largestTurnRate = 0;  // and per unit of travel
    std::size_t unmergedRecords = 0;  // before collinear steps were merged
};

// The fastest the tool axis turns, in degrees per unit of length: a fixed
// angle per tool diameter of travel, so it holds in either unit system.
double axisTurnLimit(double toolDiameter);
constexpr double kAxisTurnPerToolDiameter = 12.0;

Roughing5xResult generateRoughing5x(Roughing5xInput const& input, engine2d::JobControl const& control);

// The worker's part of submitCorvane5xJob.
void run5xJob(Roughing5xInput const& input, engine::JobContext& context, engine::JobResult& result);

}  // namespace engine5x
