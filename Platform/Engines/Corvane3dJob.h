// The 3-axis job: z-level roughing of a part mesh out of a stock mesh (or
// of the part's own cavities when there is no stock). At each level the
// part's shadow from above, grown by the tool and the stock to leave, is
// where the tool may not go, so nothing under an overhang is cut; the stock
// present in the level's band bounds the area; check meshes, containment
// loops and the holder shrink it. Each level is cleared by the 2-axis
// clearing; levels run in parallel and are merged in level order, so the
// output does not depend on the thread count.
#pragma once

#include "Exchange/JobInputs.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/EngineJobs.h"
#include "Platform/Engines/HeightField.h"
#include "Platform/Engines/PocketClearing.h"

#include <string>
#include <vector>

namespace engine3d {

typedef exchange::JobMeshPtr MeshPtr;

struct Roughing3dInput {
    MeshPtr part, stock, check;
    // Rest machining from a stock cache: the stock when there is no stock mesh.
    std::shared_ptr<engine::HeightField const> stockField;
    // The tool centre stays inside these (even-odd); none: no limit.
    std::vector<engine2d::BoundaryLoop> containment;
    // The holder's outline: radius over height above its bottom.
    std::vector<geom::PointNd<2>> holderProfile;
    exchange::CorvaneDrillHoles holes;
    util::Parameterized params;
};

struct Roughing3dResult {
    int code = engine2d::kOk;
    engine2d::MoveList moves;
    std::vector<double> levels;  // top down
    double minimumToolLength = -1.0;
    bool limitedByHolder = false;
    // Why there is nothing to cut, when the heights tell.
    std::string nothingToCut;
    // Wall seconds, to tell what bounds the job on more threads: before the
    // levels (slicing, shadows), each level's own planning, after them.
    struct Times {
        double before = 0, after = 0;
        std::vector<double> levels;
    } times;
};

// Levels from top down to bottom in equal steps no larger than the depth of
// cut (0: one level); a final step smaller than the depth of cut puts the
// last level above the bottom at that height. Extra heights (flats) inside
// the range are added unless a level lies within tol.
std::vector<double> roughingLevels(double top, double bottom, double depthOfCut, double finalStep,
                                   std::vector<double> const& extra, double tol);

// A flat at f keeps every level from f - tol up to f + zStock off its
// area, so such a level would leave the flat a whole step high: the flat
// gets its own level at f + zStock (a level within tol below it is moved up
// there) unless a level already lies within tol above that height. Levels
// and flats top down; none is added at or above top nor at or below the
// lowest level.
std::vector<double> levelsOverFlats(std::vector<double> levels, double top, std::vector<double> const& flats,
                                    double zStock, double tol);

Roughing3dResult generateRoughing3d(Roughing3dInput const& input, engine2d::JobControl const& control);

// The worker's part of submitCorvane3dJob and of its file form.
void run3dJob(Roughing3dInput const& input, engine::JobContext& context, engine::JobResult& result);

// What the mesh jobs share round their planning. Values from files, which
// no sheet has seen, are refused before anything is planned (with the job's
// own refusals in `more`): true, and result holds the message.
bool refuseUncheckedParameters(util::Parameterized const& params, std::vector<std::string> more,
                               engine::JobResult& result);
// The job's cancel flag and a progress that reports "Creating toolpath";
// levels planned on several threads report through one lock.
engine2d::JobControl jobControl(engine::JobContext& context);

}  // namespace engine3d
