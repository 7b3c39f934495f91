// The settings of a 2-axis clearing job, read tolerantly from the
// operation's parameter set: a missing name takes the operation's default,
// an integer stands for a real and vice versa.
#pragma once

#include "Common/Util/ParamNames.h"
#include "Common/Util/Params.h"
#include "GeomImpl/Point.h"

#include <string>
#include <vector>

namespace engine2d {

namespace names {
extern const std::string toolDiameter;
extern const std::string sideMillStepover;
extern const std::string depthOfCut;
extern const std::string slotDepthOfCut;
extern const std::string topMaterialZ;
extern const std::string bottomMaterialZ;
extern const std::string rapidPlaneZ;
extern const std::string xyStockToLeave;
extern const std::string zStockToLeave;
extern const std::string smoothingRadius;
extern const std::string rampAngle;
extern const std::string plungeType;
extern const std::string plungeClearance;
extern const std::string repositionClearance;
extern const std::string linearizationTolerance;
extern const std::string maximumSegmentLength;
extern const std::string cutTolerance;
extern const std::string feedrate;
extern const std::string highFeedrate;
extern const std::string slotFeedrate;
extern const std::string rampFeedrate;
extern const std::string minimumFeedRate;
extern const std::string spindleSpeed;
extern const std::string toolpathCCW;
extern const std::string depthFirst;
extern const std::string useFreewayLinking;
extern const std::string drillDiameter;
extern const std::string drillPointRange;
extern const std::string repositioningRadius;
extern const std::string processRegionsSeparately;
}  // namespace names

namespace tags {
extern const std::string rapid, rapidEnd, plunge, plungeEnd, ramp, rampEnd, helix, helixEnd;
extern const std::string slot, slotEnd, link, linkEnd, pass, passEnd, leadin, leadinEnd;
}  // namespace tags

enum class PlungeType { Helix = 0, Ramp = 1, PreDrilled = 2 };

// Clearing strategies; kept selectable so they can be compared on the same
// jobs. EngagementControlled falls back to ContourParallel for a region
// where it cannot finish.
enum class ClearingStrategy { ContourParallel, EngagementControlled };

struct PocketParams {
    double toolDiameter = 0.5;
    double stepover = 0.15;
    double depthOfCut = 0.0;
    double slotDepthOfCut = 0.25;
    double topZ = 0.0;
    double bottomZ = 0.0;
    double rapidPlaneZ = 1.0;
    double xyStock = 0.01;
    double zStock = 0.01;
    double smoothingRadius = 0.225;
    double rampAngleDeg = 3.0;
    PlungeType plungeType = PlungeType::Helix;
    double plungeClearance = 0.1;
    double repositionClearance = 0.01;
    double linearizationTolerance = 0.0;
    double maxSegmentLength = 0.0;
    double cutTolerance = 0.01;
    double feedrate = 100.0;
    double highFeedrate = 500.0;
    double slotFeedrate = 50.0;
    double rampFeedrate = 50.0;
    double minimumFeedRate = 0.0;
    double spindleSpeed = 10000.0;
    bool ccw = true;
    bool depthFirst = true;
    bool freewayLinking = true;
    double drillDiameter = 0.0;
    double drillPointRange = 500.0;   // percent of the tool diameter
    double repositioningRadius = 0.1; // stayed-down links turn no tighter
    bool regionsSeparately = true;    // connected regions apart, joined by the rapid plane
    // Rest machining: the previous tool's diameter (0: none), stock to
    // leave and smoothing radius; only what it left is cut.
    double prevToolDiameter = 0.0;
    double prevXyStock = 0.0;
    double prevSmoothingRadius = 0.0;
    double dwellAfterPlunge = 0.0;       // seconds at the bottom of each entry
    double rampSpindleSpeed = 10000.0;   // on ramps, helixes and plunges
    bool adjustHelixFeed = true;         // helix feed is the feed of the tool's edge
    bool adjustRampFeed = true;          // the same on the ramp entry's turn at depth
    double minRepositioningRadius = 0.001;  // stayed-down link turns no tighter
    // Pre-drilled holes the job brings (not from the parameter set).
    std::vector<geom::PointNd<2>> givenHoles;
    ClearingStrategy strategy = ClearingStrategy::EngagementControlled;
    int threads = 1;  // independent pieces planned side by side

    double toolRadius() const { return 0.5 * toolDiameter; }
    // Offset passes farther apart than the tool radius would leave ridges;
    // a stepover that is not positive takes 30 % of the diameter.
    double effectiveStepover() const;
    // The geometric tolerance of offsets, fitting and linearisation.
    double tolerance() const;
};

PocketParams readPocketParams(util::Parameterized const& params);

}  // namespace engine2d
