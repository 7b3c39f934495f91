/*
 * Turns a job's parameters into refusals or warnings before any planning is done. Counts go
 * through boundedCount, which throws JobTooLarge, and checkJobSize chains several such counts,
 * each built on the one before. The other checks throw nothing of their own: they hand back
 * message text, where an empty result means no objection, and leave the decision to the caller. No
 * state is kept between calls.
 */
#include "Platform/Engines/JobParamChecks.h"

#include "Common/Util/OperationChecks.h"
#include "Common/Util/ParamNumbers.h"
#include "Platform/Engines/PocketParams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

namespace engine2d {

// A negative count becomes 0, and NaN or either infinity is refused whatever the limit. A limit
// may exceed the int range: with a limit of 1e10, x = 5e9 passes and comes back as INT_MAX, so
// such a result serves as a check and not as a count.
int boundedCount(double x, long long limit, const char* what, const char* hint)
{
    double const c = std::ceil(x);
    if (std::isfinite(c) && c <= static_cast<double>(limit))
        return c < 0 ? 0 : c > INT_MAX ? INT_MAX : static_cast<int>(c);
    std::ostringstream text;
    text << "The job would need ";
    if (std::isfinite(x))
        text << "about " << std::ceil(x) << " ";
    else
        text << "unboundedly many ";
    text << what << " (at most " << limit << " are made); " << hint;
    throw JobTooLarge(text.str());
}

void checkJobSize(double area, PocketParams const& p)
{
    double const depth = p.topZ - p.bottomZ - p.zStock;
    double n = 1;
    // A depth of 10 cut 3 at a time gives 3.33, so 4 levels. Without a positive depth of cut the
    // whole depth counts as one level.
    if (p.depthOfCut > 0 && depth > 0)
        n = std::max(1, boundedCount(depth / p.depthOfCut, kMaxLevels, "levels", "increase the Depth of Cut"));
    if (p.slotDepthOfCut > 0 && depth > 0) {
        // Slot steps divide a single level, not the whole depth: with a depth of 10, a depth of
        // cut of 3 and slot steps of 1, the count is 3. The last argument of min keeps a depth of
        // cut larger than the job from inflating it.
        double const level = p.depthOfCut > 0 ? std::min(p.depthOfCut, depth) : depth;
        boundedCount(level / p.slotDepthOfCut, kMaxLevels, "slot steps", "increase the Slot Depth of Cut");
    }
    // The cut runs about area / stepover per level, in steps of a small
    // share of the tool.
    double const length = n * area / std::max(p.effectiveStepover(), 1e-300);
    // Called for its exception alone. An area of 10000 at stepover 5 over 4 levels gives a length
    // of 8000, and a tool of 10 steps 0.5 at a time, so 16000 steps. The 1e-300 floors turn a zero
    // stepover or diameter into a huge quotient that is refused, instead of a division by zero.
    boundedCount(length / (0.05 * std::max(p.toolDiameter, 1e-300)), 1000 * kMaxSteps, "tool steps",
                 "the region is too large for the Tool Diameter and the Side-mill Stepover");
    // Zero or less means no segment limit, so there is nothing to count.
    if (p.maxSegmentLength > 0)
        boundedCount(length / p.maxSegmentLength, kMaxMoves, "segments", "increase the Maximum segment length");
}

std::vector<std::string> refusedParameters(util::Parameterized const& params, bool hasGivenHoles,
                                           bool preDrilledChecks, bool* toolTooSmall)
{
    std::vector<std::string> messages = util::checkParameterTypes(params);
    util::OperationCheckContext context;
    context.hasPreDrilledHoles = hasGivenHoles;
    context.holesOnlyForPreDrilledPlunge = true;
    context.preDrilledChecks = preDrilledChecks;
    // Each check runs even when an earlier one has found something, so the user sees the
    // complaints together. The caller must pass a valid toolTooSmall, since it is written on every
    // call.
    std::vector<std::string> sheet = util::checkOperationParameters(params, util::OperationKind::TwoAxis, context);
    std::vector<std::string> files = util::checkFileParameters(params);
    *toolTooSmall = util::readNumberParam(params, names::toolDiameter, 1.0) < 0.0001;
    messages.insert(messages.end(), sheet.begin(), sheet.end());
    messages.insert(messages.end(), files.begin(), files.end());
    return messages;
}

std::string refusedHolderProfile(std::vector<geom::PointNd<2>> const& profile)
{
    for (std::size_t i = 0; i < profile.size(); ++i) {
        geom::PointNd<2> const& q = profile[i];
        if (std::isfinite(q[0]) && std::isfinite(q[1]) && std::fabs(q[0]) <= kMaxHolderSize &&
            std::fabs(q[1]) <= kMaxHolderSize)
            continue;
        std::ostringstream text;
        // Points are numbered from 1 in the text: i = 2 with radius 2e6 and height 5 reads "point
        // 3 (radius 2e+06, height 5) lies beyond 1e+06".
        text << "The holder profile's point " << i + 1 << " (radius " << q[0] << ", height " << q[1] << ") "
             << (std::isfinite(q[0]) && std::isfinite(q[1]) ? "lies beyond " : "is not finite; points lie within ")
             << kMaxHolderSize << " of the tool's axis and tip";
        return text.str();
    }
    // An empty profile also ends up here and is accepted.
    return std::string();
}

std::vector<std::string> missingParameterWarnings(util::Parameterized const& params)
{
    // The defaults are read from a freshly built PocketParams, so the warnings follow that struct
    // when its initial values change.
    PocketParams const d;
    struct Default {
        std::string const& name;
        double value;
    };
    // Flags are listed as 1 or 0 and the plunge type as its number, so that one table of doubles
    // serves every entry. A new parameter needs a row here to be warned about.
    Default const defaults[] = {
        {names::toolDiameter, d.toolDiameter},
        {names::sideMillStepover, d.stepover},
        {names::depthOfCut, d.depthOfCut},
        {names::slotDepthOfCut, d.slotDepthOfCut},
        {names::topMaterialZ, d.topZ},
        {names::bottomMaterialZ, d.bottomZ},
        {names::rapidPlaneZ, d.rapidPlaneZ},
        {names::xyStockToLeave, d.xyStock},
        {names::zStockToLeave, d.zStock},
        {names::smoothingRadius, d.smoothingRadius},
        {names::rampAngle, d.rampAngleDeg},
        {names::plungeType, static_cast<double>(d.plungeType)},
        {names::plungeClearance, d.plungeClearance},
        {names::repositionClearance, d.repositionClearance},
        {names::linearizationTolerance, d.linearizationTolerance},
        {names::maximumSegmentLength, d.maxSegmentLength},
        {names::cutTolerance, d.cutTolerance},
        {names::feedrate, d.feedrate},
        {names::highFeedrate, d.highFeedrate},
        {names::slotFeedrate, d.slotFeedrate},
        {names::rampFeedrate, d.rampFeedrate},
        {names::minimumFeedRate, d.minimumFeedRate},
        {names::spindleSpeed, d.spindleSpeed},
        {names::toolpathCCW, d.ccw ? 1.0 : 0.0},
        {names::depthFirst, d.depthFirst ? 1.0 : 0.0},
        {names::useFreewayLinking, d.freewayLinking ? 1.0 : 0.0},
        {names::drillPointRange, d.drillPointRange},
        {names::repositioningRadius, d.repositioningRadius},
        {names::processRegionsSeparately, d.regionsSeparately ? 1.0 : 0.0},
    };
    std::vector<std::string> warnings;
    for (Default const& entry : defaults)
        if (!params.hasParam(entry.name)) {
            std::ostringstream text;
            text << "Parameter \"" << entry.name << "\" is missing: the default " << entry.value << " is used";
            warnings.push_back(text.str());
        }
    return warnings;
}

}  // namespace engine2d
