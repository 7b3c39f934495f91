/*
 * Checks the loops and the tool, builds the region and the levels, and lets the planner write the
 * moves, turning most failures into result codes. Moves are returned only with kOk, so a caller
 * never gets part of a toolpath.
 */
#include "Platform/Engines/PocketPlanner.h"

namespace engine2d {

using namespace ClipperLib;

PocketResult generatePocket2d(std::vector<BoundaryLoop> const& loops, PocketParams const& params,
                              JobControl const& control)
{
    PocketResult result;
    try {
        if (loops.empty()) {
            result.code = kNotClosedRegion;
            return result;
        }
        // Written as a negation so that NaN is turned down along with zero and negative diameters.
        if (!(params.toolDiameter > 0)) {
            result.code = kToolTooSmall;
            return result;
        }
        IntScale scale = chooseScale(loops, params.tolerance());
        PocketRegion region;
        result.code = buildPocketRegion(loops, scale, &region);
        if (result.code != kOk)
            return result;
        result.levels = pocket::cuttingLevels(params);
        // Having no levels is no error: the code stays kOk and the moves stay empty.
        if (result.levels.empty())
            return result;
        pocket::ContourParallelPlanner planner(params, control, scale, region);
        result.code = planner.run(result.levels, &result.moves);
        if (result.code != kOk)
            result.moves.clear();
        if (result.code == kOk && planner.entryPlanner()) {
            result.holes = planner.entryPlanner()->holes();
            result.entryNotes = planner.entryPlanner()->notes();
        }
    } catch (pocket::Cancelled const&) {
        // Levels already found stay in the result; only the moves are dropped.
        result.code = kCancelled;
        result.moves.clear();
    } catch (JobTooLarge const&) {
        throw;  // the job fails with its message
    } catch (std::exception const&) {
        result.code = kInternalError;
        result.moves.clear();
    }
    return result;
}

}  // namespace engine2d
