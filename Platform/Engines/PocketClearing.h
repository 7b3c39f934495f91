// 2-axis roughing of a pocket: levels by depth of cut, clearing of the
// tool-centre area at each level, helix or ramp entries, links that stay
// down in cleared material, a move list as the result.
// Deterministic: the same loops and parameters give the same moves.
#pragma once

#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/EntryPlanner.h"
#include "Platform/Engines/PocketParams.h"

#include <atomic>
#include <functional>

namespace engine2d {

struct JobControl {
    std::atomic<bool> const* cancel = nullptr;    // set by another thread
    std::function<void(double)> progress;         // percent, from the job's thread
};

struct PocketResult {
    int code = kOk;          // kOk, or a negative result code
    MoveList moves;          // empty for "no toolpath"
    std::vector<double> levels;  // the cutting levels, top down
    std::vector<PlannedHole> holes;      // the given holes (in order), else the ones chosen for entries
    std::vector<EntryNote> entryNotes;   // pre-drilled entries that used no hole, and why
};

PocketResult generatePocket2d(std::vector<BoundaryLoop> const& loops, PocketParams const& params,
                              JobControl const& control = JobControl());

}  // namespace engine2d
