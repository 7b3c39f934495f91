// The simulation scene of a verification run: the stock as set up,
// fixture, target and one tool per operation, as the set-up stored them in
// the state, turned into one simulation of the kernel. The set-up builds
// the scene last; the worker builds it again to start over (rewind, loop)
// from the same bodies.
#pragma once

#include "Plugins/KRVerify/MWVerifyState.h"

#include <atomic>
#include <functional>

namespace util {
class Parameterized;
}

namespace krverify {

// The "Options" set as the settings hold it; left as it is without them.
void readOptions(util::Parameterized& options);

// Set by the regression run: the scene then checks gouges deeper than 1.5
// cut tolerances.
extern std::atomic<bool> regressionGougeCheck;

// Run at the end of every scene build by the drawing side: installs the
// view's render callback for the new scene (one callback however often the
// scene is rebuilt). Empty by default: a headless run draws nothing.
std::function<void(MWVerifyState&)>& sceneRenderHook();

// Facet tolerance of the tool and holder of the operation at `position`
// of the run: the tool tolerance kept between 0.00005 and 0.145 times its
// "Tool Diameter"; the tolerance as it is without an operation or a
// diameter there.
double toolFacetTolerance(MWVerifyState const& state, double toolTolerance, int position);

// Replaces the state's simulation by a new one made from its bodies and
// tools: mode below 2 keeps the step-back history (play), 2 or more keeps
// none (fast forward). Reads the background anew, selects the first tool
// and sets currentOperation to 0, then runs the render hook. Nothing is
// made without a stock.
void buildSimulationScene(MWVerifyState& state, int mode, double toolTolerance, double cutTolerance);

}  // namespace krverify
