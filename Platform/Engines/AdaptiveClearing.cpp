#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {

using namespace ClipperLib;

double straightCutEngagement(double toolRadius, double stepover)
{
    if (!(toolRadius > 0))
        return 0;
    double c = 1.0 - std::max(0.0, std::min(2 * toolRadius, stepover)) / toolRadius;
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

bool pathsMayTurnTight(AdaptiveJob const& job)
{
    // Under a smoothing radius of half the tool's radius or more.
    double const r = job.toolRadius, s = std::max(1e-6, std::min(job.stepover, 2 * r));
    return job.tightApproach && std::max(job.smoothingRadius, 0.2 * s) >= 0.5 * r;
}

double openStockRoom(double toolRadius, double stepover, double width, double height)
{
    double s = std::max(1e-6, std::min(stepover, 2 * toolRadius));
    // A place counts as beside the stock a cell and a half clear of it
    // and a cell inside the area.
    double reach = toolRadius + s;
    return std::max(0.5 * s, 3 * adaptive::rasterCell(toolRadius, s, width + 2 * reach, height + 2 * reach));
}

AdaptivePlan planAdaptive(AdaptiveJob const& job, IntScale const& scale)
{
    if (job.centre.empty() || !(job.toolRadius > 0))
        return AdaptivePlan();
    if (!job.watch) {
        adaptive::Planner planner(job, scale);
        return planner.run();
    }
    AdaptiveJob watched = job;
    adaptive::Planner planner(watched, scale);
    watched.checkCancel = [&] {
        if (job.checkCancel)
            job.checkCancel();
        job.watch(planner.sectionsSoFar());
    };
    return planner.run();
}

}  // namespace engine2d
