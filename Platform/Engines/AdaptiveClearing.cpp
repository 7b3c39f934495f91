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

namespace {

// The share of the stock a plan may leave before the laps' other rule is
// tried, and how much less that must leave to be kept.
constexpr double kLapLeftShare = 0.1;
constexpr double kLapLeftBetter = 0.5;

}  // namespace

AdaptivePlan planAdaptive(AdaptiveJob const& job, IntScale const& scale)
{
    if (job.centre.empty() || !(job.toolRadius > 0))
        return AdaptivePlan();
    AdaptivePlan plan;
    if (!job.watch) {
        plan = adaptive::Planner(job, scale).run();
    } else {
        AdaptiveJob watched = job;
        adaptive::Planner planner(watched, scale);
        watched.checkCancel = [&] {
            if (job.checkCancel)
                job.checkCancel();
            job.watch(planner.sectionsSoFar());
        };
        plan = planner.run();
    }
    // Laps that take the heavy stock they meet themselves can leave much
    // of a band to the rest plans, where the paths sent from them opened
    // it (a band reaching into acute corners the inner pieces' paths
    // never came near): there the laps send paths, if that leaves less.
    // Made unwatched: the watch judges a plan by its own sections, and the
    // first one is kept when this one is not better.
    double const stockArea = totalArea(job.stock) * scale.toReal(1) * scale.toReal(1);
    if (plan.ok && plan.lapsTook && !job.lapPaths && plan.uncutArea > kLapLeftShare * std::fabs(stockArea)) {
        AdaptiveJob other = job;
        other.lapPaths = true;
        other.watch = nullptr;
        AdaptivePlan sent = adaptive::Planner(other, scale).run();
        if (sent.ok && sent.uncutArea < kLapLeftBetter * plan.uncutArea)
            return sent;
    }
    return plan;
}

}  // namespace engine2d
