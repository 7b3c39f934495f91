/*
 * Turns an operation's loosely typed parameter set into a PocketParams and derives the tolerance
 * and stepover the planner works with. readPocketParams looks up each key through readReal or
 * readInt, which fall back to a default instead of failing, so a bad or missing entry goes
 * unreported. The raw values are stored nearly as read, and limits that depend on several settings
 * are applied in tolerance and effectiveStepover at each call. Code that needs a usable stepover
 * should therefore ask effectiveStepover and not read the field.
 */
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/Parallel.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

namespace names {
// Lookups compare these texts exactly, including case and spaces. Changing one makes stored
// operations lose that setting silently, because the lookup then yields the default. Static
// initialisers in other files must not use them, as those may run before these strings are built.
const std::string toolDiameter = "Tool Diameter";
const std::string sideMillStepover = "Side-mill Stepover";
const std::string depthOfCut = "Depth of Cut";
const std::string slotDepthOfCut = "Slot Depth of Cut";
const std::string topMaterialZ = "Top Material Z";
const std::string bottomMaterialZ = "Bottom Material Z";
const std::string rapidPlaneZ = "Rapid Plane Z";
const std::string xyStockToLeave = "XY Stock to Leave";
const std::string zStockToLeave = "Z Stock to Leave";
const std::string smoothingRadius = "Smoothing Radius";
const std::string rampAngle = "Ramp Angle";
const std::string plungeType = "Plunge Type";
const std::string plungeClearance = "Plunge Clearance";
const std::string repositionClearance = "Reposition Clearance";
const std::string linearizationTolerance = "Linearization Tolerance";
const std::string maximumSegmentLength = "Maximum segment length";
const std::string cutTolerance = "Cut Tolerance";
const std::string feedrate = "Feedrate";
const std::string highFeedrate = "High Feedrate";
const std::string slotFeedrate = "Slot Feedrate";
const std::string rampFeedrate = "Ramp Feedrate";
const std::string minimumFeedRate = "Minimum Feed Rate";
const std::string spindleSpeed = "Spindle Speed";
const std::string toolpathCCW = "Toolpath CCW";
const std::string depthFirst = "Depth First";
const std::string useFreewayLinking = "Use Freeway Linking";
const std::string drillDiameter = "Drill Diameter";
const std::string drillPointRange = "Drill Point Range";
const std::string repositioningRadius = "Repositioning Radius";
const std::string processRegionsSeparately = "Process Regions Separately";
}  // namespace names

namespace tags {
// Each opening tag has its closing partner beside it, and the two are put out around the moves
// they mark.
const std::string rapid = "<rapid>", rapidEnd = "</rapid>";
const std::string plunge = "<plunge>", plungeEnd = "</plunge>";
const std::string ramp = "<ramp>", rampEnd = "</ramp>";
const std::string helix = "<helix>", helixEnd = "</helix>";
const std::string slot = "<slot>", slotEnd = "</slot>";
const std::string link = "<link>", linkEnd = "</link>";
const std::string pass = "<pass>", passEnd = "</pass>";
const std::string leadin = "<leadin>", leadinEnd = "</leadin>";
}  // namespace tags

namespace {

// Integers and reals are both accepted: older operations stored some reals
// as integers. Texts that are not numbers fall back to the default.
double readReal(util::Parameterized const& p, std::string const& name, double def)
{
    util::Parameterized::ParamMap const& m = p.getParams();
    util::Parameterized::ParamMap::const_iterator it = m.find(name);
    if (it == m.end())
        return def;
    // The pointer form of boost::get gives null when another type is held, so the types can be
    // tried in turn without exceptions.
    if (double const* d = boost::get<double>(&it->second))
        return std::isfinite(*d) ? *d : def;
    if (int const* i = boost::get<int>(&it->second))
        return *i;
    if (std::string const* s = boost::get<std::string>(&it->second)) {
        try {
            std::size_t used = 0;
            // The whole text must be used up: "0.5" gives 0.5, but in "0.5mm" only three of five
            // characters are read and the default applies. std::stod throws on text without a
            // number and on overflow, and it accepts "nan" and "inf", which the finite test turns
            // away.
            double v = std::stod(*s, &used);
            if (used == s->size() && std::isfinite(v))
                return v;
        } catch (...) {
        }
    }
    return def;
}

int readInt(util::Parameterized const& p, std::string const& name, int def)
{
    // Reading through readReal lets reals and texts stand for integers too. They are rounded to
    // the nearest, halves away from zero, so 1.6 gives 2 and 2.5 gives 3.
    double v = readReal(p, name, def);
    // Beyond int the value names no setting of ours.
    return std::fabs(v) < 2e9 ? static_cast<int>(std::lround(v)) : def;
}

}  // namespace

double PocketParams::tolerance() const
{
    // With the default settings a quarter of the cut tolerance of 0.01 gives 0.0025, below the
    // tool's limit of 0.005. A tool of diameter 0.1 lowers the result to 0.001. A linearization
    // tolerance can only tighten it.
    double t = cutTolerance > 0 ? 0.25 * cutTolerance : 0.0025;
    if (linearizationTolerance > 0)
        t = std::min(t, linearizationTolerance);
    // Never coarser than a small share of the tool: fitting would bend passes.
    return std::min(t, 0.01 * toolDiameter);
}

double PocketParams::effectiveStepover() const
{
    // For a 0.5 tool the cap is 0.2375: a stepover of 0.3 is cut down to that, and 0 becomes 0.15.
    // Staying below the full radius also keeps neighbouring passes overlapping.
    double s = stepover > 0 ? stepover : 0.3 * toolDiameter;
    return std::min(s, 0.95 * toolRadius());
}

PocketParams readPocketParams(util::Parameterized const& p)
{
    // The fresh object supplies the defaults: each real is read with its own initial value as the
    // fallback, so those defaults are set in the struct alone.
    PocketParams r;
    r.toolDiameter = readReal(p, names::toolDiameter, r.toolDiameter);
    r.stepover = readReal(p, names::sideMillStepover, r.stepover);
    r.depthOfCut = readReal(p, names::depthOfCut, r.depthOfCut);
    r.slotDepthOfCut = readReal(p, names::slotDepthOfCut, r.slotDepthOfCut);
    r.topZ = readReal(p, names::topMaterialZ, r.topZ);
    r.bottomZ = readReal(p, names::bottomMaterialZ, r.bottomZ);
    r.rapidPlaneZ = readReal(p, names::rapidPlaneZ, r.rapidPlaneZ);
    r.xyStock = readReal(p, names::xyStockToLeave, r.xyStock);
    r.zStock = readReal(p, names::zStockToLeave, r.zStock);
    r.smoothingRadius = readReal(p, names::smoothingRadius, r.smoothingRadius);
    r.rampAngleDeg = readReal(p, names::rampAngle, r.rampAngleDeg);
    int plunge = readInt(p, names::plungeType, 0);
    // Every number other than 1 and 2 means a helix, so an unknown value such as 7 is accepted as
    // one.
    r.plungeType = plunge == 1 ? PlungeType::Ramp : plunge == 2 ? PlungeType::PreDrilled : PlungeType::Helix;
    r.plungeClearance = readReal(p, names::plungeClearance, r.plungeClearance);
    r.repositionClearance = readReal(p, names::repositionClearance, r.repositionClearance);
    r.linearizationTolerance = readReal(p, names::linearizationTolerance, r.linearizationTolerance);
    r.maxSegmentLength = readReal(p, names::maximumSegmentLength, r.maxSegmentLength);
    r.cutTolerance = readReal(p, names::cutTolerance, r.cutTolerance);
    r.feedrate = readReal(p, names::feedrate, r.feedrate);
    r.highFeedrate = readReal(p, names::highFeedrate, r.highFeedrate);
    r.slotFeedrate = readReal(p, names::slotFeedrate, r.slotFeedrate);
    r.rampFeedrate = readReal(p, names::rampFeedrate, r.rampFeedrate);
    r.minimumFeedRate = readReal(p, names::minimumFeedRate, r.minimumFeedRate);
    r.spindleSpeed = readReal(p, names::spindleSpeed, r.spindleSpeed);
    // For the flags the fallback is written out here as 1, matching the true in the struct, so a
    // changed default must be changed in both places. Any value that rounds to something other
    // than 0 switches a flag on.
    r.ccw = readInt(p, names::toolpathCCW, 1) != 0;
    r.depthFirst = readInt(p, names::depthFirst, 1) != 0;
    r.freewayLinking = readInt(p, names::useFreewayLinking, 1) != 0;
    r.drillDiameter = readReal(p, names::drillDiameter, r.drillDiameter);
    r.drillPointRange = readReal(p, names::drillPointRange, r.drillPointRange);
    // A negative radius is raised to 0 here, as it has no meaning for a turn.
    r.repositioningRadius = std::max(0.0, readReal(p, names::repositioningRadius, r.repositioningRadius));
    r.regionsSeparately = readInt(p, names::processRegionsSeparately, 1) != 0;
    namespace pn = util::paramNames;
    // Without this key the diameter stays 0, which stands for no previous tool.
    r.prevToolDiameter = readReal(p, pn::PreviousToolDiameter, r.prevToolDiameter);
    r.prevXyStock = readReal(p, pn::PreviousXYStockToLeave, r.prevXyStock);
    r.prevSmoothingRadius = readReal(p, pn::PreviousSmoothingRadius, r.prevSmoothingRadius);
    r.dwellAfterPlunge = readReal(p, pn::DwellAfterPlunge, r.dwellAfterPlunge);
    r.rampSpindleSpeed = readReal(p, pn::RampSpindleSpeed, r.rampSpindleSpeed);
    r.adjustHelixFeed = readInt(p, pn::AdjustFeedRateForHelixPlungeType, 1) != 0;
    r.adjustRampFeed = readInt(p, pn::AdjustFeedRateForRampPlungeType, 1) != 0;
    r.minRepositioningRadius = readReal(p, pn::MinimumRepositioningRadius, r.minRepositioningRadius);
    // The lower limit is applied last, so 0 or a negative number still gives one thread.
    r.threads = std::max(1, std::min(readInt(p, pn::NumberOfConcurrentThreads, 1), kMaxThreads));
    // The strategy and the given holes are not read above. They leave here as
    // engagement-controlled and empty, and a caller that wants otherwise sets them afterwards.
    return r;
}

}  // namespace engine2d
