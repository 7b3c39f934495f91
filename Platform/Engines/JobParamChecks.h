// What the 2-axis job checks of its parameters before it plans anything,
// and the bounds on the counts it plans (levels, steps, segments, raster
// cells), so that a value no sheet would accept fails with a clear message
// instead of cutting the part, hanging or exhausting memory.
#pragma once

#include "Common/Util/Params.h"
#include "GeomImpl/Point.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace engine2d {

struct PocketParams;

// A job whose counts would pass the engine's bounds.
class JobTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds on what one job may plan.
const long long kMaxLevels = 100000;
const long long kMaxSteps = 10000000;
const long long kMaxMoves = 2000000;
const long long kMaxRasterCells = 50000000;
// The 3-axis job's integer grid holds about 1e9 steps across.
const long long kMaxGridSteps = 250000000;

// ceil(x) for a count of `what`; JobTooLarge naming it and the parameter to
// change (hint) when x is not finite or ceil(x) passes limit.
int boundedCount(double x, long long limit, const char* what, const char* hint);

// Refuses (JobTooLarge) a job whose clearing of `area` would take more
// levels, tool steps or segments than the bounds allow.
void checkJobSize(double area, PocketParams const& p);

// The refusal of a job's parameters: wrongly typed values, then the
// operation sheet's checks (those of pre-drilled holes and the drill only
// with preDrilledChecks) and the checks for values from files, one message
// each; empty when the job may run. *toolTooSmall tells the sheet's tool
// check apart, which has a result code of its own.
std::vector<std::string> refusedParameters(util::Parameterized const& params, bool hasGivenHoles,
                                           bool preDrilledChecks, bool* toolTooSmall);

// A holder profile (radius over height) from a file: empty when every point
// is finite and within kMaxHolderSize of the tool's axis and tip, else a
// message naming the first point that is not.
const double kMaxHolderSize = 1e6;
std::string refusedHolderProfile(std::vector<geom::PointNd<2>> const& profile);

// The names the 2-axis job reads that params lacks, each with the default
// the job takes instead, as warnings.
std::vector<std::string> missingParameterWarnings(util::Parameterized const& params);

}  // namespace engine2d
