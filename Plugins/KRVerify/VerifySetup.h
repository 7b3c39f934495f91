// The set-up of every verification run: which operations are verified,
// their stock (with the pre-drilled holes cut out), fixture and target,
// one tool with its holder per operation, the stop rules and the look of
// the run from "Options", all stored in the simulation state; then the
// scene is built.
#pragma once

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Platform/SimKit/SimGeom.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace util {
class Parameterized;
}

namespace krverify {

// Sets up a run of `project` in the state. The state's operationIds, when
// empty, get the chosen operations: the selected ones, else those of the
// active geometry group, else all of the project (which then become
// selected); when given, they are used as they are and the stock is the
// state's remainingStockMesh. mode: 0 play and step, 2 fast forward. The
// tool tolerance is the facet tolerance of tools and holders and that of
// the holder outline; the cut tolerance sets the lattice of the simulation.
// 0 once the scene is built (also after a fatal error, which has ended the
// run); 1 when there is no stock ("Stock not defined" shown, state reset).
int setUpVerification(boost::shared_ptr<component::Project> const& project, int mode, double toolTolerance,
                      double cutTolerance);
int setUpVerification(MWVerifyState& state, boost::shared_ptr<component::Project> const& project, int mode,
                      double toolTolerance, double cutTolerance);

// The cell of the simulation's lattice for a stock of these bounds: the cut
// tolerance, made coarser where the stock would need more than `maxLines`
// dexel lines (about 1 GB for 8 million lines).
double simulationCell(simkit::Box3 const& stockBounds, double cutTolerance, double maxLines = 8e6);

// The tool of an operation's parameters, `toolOffset` larger all round
// (a remaining-stock run): "Tool Diameter" + 2 offset, "Tool Corner Radius"
// + offset (at most half the diameter), "Tool Length of Cut" (else 2.5
// diameters) kept below "Tool Overall Length" (else 3 diameters).
simkit::ToolSpec toolFromParams(util::Parameterized const& params, double toolOffset);
// Whether the tool reaches above its flutes (it has a shank and may have a
// holder).
bool hasShank(simkit::ToolSpec const& tool);
// The holder outline over a tool from the profile of its holder file
// (radius, height from the holder's own origin): the shank up to the
// overall length, then the profile from its second point raised by the
// overall length, closed to the axis. Empty for a profile of fewer than two
// points: the tool's shank stands for the holder then.
std::vector<std::pair<double, double>> holderOutline(simkit::ToolSpec const& tool,
                                                     std::vector<std::pair<double, double>> const& profile);

// The outline (radius, axial from the hole's top) of a pre-drilled hole of
// a drill of radius r with point height `point`: flat bottoms at -depth,
// pointed ones at -(depth + point) on the axis.
std::vector<std::pair<double, double>> drilledHoleProfile(double radius, double depth, bool flatBottom,
                                                          double point);

}  // namespace krverify
