// The 2-axis job: turns the job's boundary curves into region loops, its
// parameter set into clearing settings, runs the clearing core and hands its
// moves back as toolpath records, with the pre-drilled holes and helixes.
#pragma once

#include "Exchange/JobInputs.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/EngineJobs.h"

#include <vector>

namespace engine {

// One tessellated boundary curve before chaining.
struct CurvePiece {
    std::vector<geom::PointNd<2>> points;
    int type = engine2d::kPartLoop;
    int loopId = -1;  // -1: none
};

// Chains pieces into loops. With useLoopIds, pieces are chained only with
// pieces of the same type and loop id (pieces without an id form their own
// group per type); otherwise with every piece of the same type. Ends within
// tol join; a chain whose ends do not meet gives an open loop.
// Deterministic: the nearest fitting end wins, ties by input order.
std::vector<engine2d::BoundaryLoop> chainPieces(std::vector<CurvePiece> const& pieces, double tol, bool useLoopIds);

// Loops of a job's boundaries: curves tessellated within tessTol; the type
// is the curve's "Type" when it has one, else that of its list.
std::vector<engine2d::BoundaryLoop> boundaryLoops(exchange::Corvane2dBoundaries const& boundaries,
                                                  util::Parameterized const& params, double tessTol);

// The core's moves as records, one to one. A rapid to the first position (at
// the rapid plane at least) goes first when the moves do not begin with one:
// readers do not know where a toolpath starts. An arc whose radius is short of half its chord
// gets half the chord, so its centre is where the core meant it.
void appendMoveRecords(engine2d::MoveList const& moves, double rapidZ, exchange::ToolpathRecords* records);

// Runs a 2-axis job on ready loops: the worker's part of submitCorvane2dJob
// and of the file form.
void run2dJob(std::vector<engine2d::BoundaryLoop> const& loops, util::Parameterized const& params,
              exchange::CorvaneDrillHoles const& givenHoles, JobContext& context, JobResult& result);

}  // namespace engine
