/*
 * Builds the kernel simulation from the bodies and tools held in the state, and works out the
 * tolerances it runs at. A build drops the old simulation, chooses the settings, adds target,
 * fixture and tools to a local simulation, and installs that only when it is complete. The render
 * hook runs last, so it sees the finished scene.
 */
#include "Plugins/KRVerify/SimulationScene.h"

#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNumbers.h"
#include "Component/OperationComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include <algorithm>

namespace krverify {

std::atomic<bool> regressionGougeCheck{false};

// The function-local static is constructed on first use, and the reference lets the drawing side
// assign its callback through the call.
std::function<void(MWVerifyState&)>& sceneRenderHook()
{
    static std::function<void(MWVerifyState&)> hook;
    return hook;
}

void readOptions(util::Parameterized& options)
{
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
        settings->readParams(util::optionKeys::Options, options);
}

double toolFacetTolerance(MWVerifyState const& state, double toolTolerance, int position)
{
    if (position < 0 || position >= int(state.operationIds.size()) || !state.project)
        return toolTolerance;
    auto operation = boost::dynamic_pointer_cast<component::OperationComponent>(
        state.project->getComponent(state.operationIds[std::size_t(position)]));
    if (!operation)
        return toolTolerance;
    double diameter = util::readNumberParam(operation->getParams(), "Tool Diameter", 0);
    if (diameter == 0)
        return toolTolerance;
    // With tolerance 0.01, diameter 10 allows 0.0005 to 1.45 and keeps 0.01; diameter 0.05 caps it
    // at 0.00725.
    return std::min(std::max(toolTolerance, diameter * 0.00005), diameter * 0.145);
}

void buildSimulationScene(MWVerifyState& state, int mode, double toolTolerance, double cutTolerance)
{
    // The previous scene and the material it kept for stepping back go
    // first: two models of a large stock at once would double the memory.
    state.installSimulation(nullptr);
    // Entries stay -1 until their tool is added, also when the build stops below for want of a
    // stock.
    state.toolPrims.assign(state.tools.size(), -1);
    if (!state.stockModel && (state.stockSolid.faces.empty() || !(state.cellSize > 0)))
        return;

    if (state.project) {
        util::Parameterized options;
        readOptions(options);
        state.backgroundTop = unsigned(util::readNumberParam(options, util::optionKeys::BackgroundTopColor, 6632243));
        state.backgroundBottom = unsigned(util::readNumberParam(options, util::optionKeys::BackgroundBottomColor, 12889260));
    }

    simkit::SimulationSettings settings;
    // Only play can step back, so fast forward keeps no history.
    settings.historyCap = mode < 2 ? 1000 : 0;
    if (regressionGougeCheck && cutTolerance > 0)
        settings.gougeTolerance = 1.5 * cutTolerance;
    // One facet and step tolerance serves all the tools of the run: the
    // finest any of them asks for.
    double step = 0;
    // In play, tolerance 0.01 with diameters 10 and 0.05 gives 0.01 and 0.00725, so step becomes
    // 0.00725. Values not above 0 are skipped, and step stays 0 if none is left.
    for (int m = 0; m < int(state.tools.size()); ++m) {
        double t = mode < 2 ? toolFacetTolerance(state, toolTolerance, m) : toolTolerance;
        if (t > 0 && (step == 0 || t < step))
            step = t;
    }
    settings.stepTolerance = step;

    // The kernel gets its own copy of the stock model, leaving the shared one uncut for the next
    // rewind or loop.
    auto simulation = state.stockModel
                          ? std::make_unique<simkit::Simulation>(simkit::TriDexel(*state.stockModel), settings)
                          : std::make_unique<simkit::Simulation>(state.cellSize, state.stockSolid, nullptr, settings);
    if (!state.targetSolid.faces.empty())
        simulation->setTarget(state.targetSolid);
    if (!state.fixtureSolid.faces.empty())
        simulation->setFixture(state.fixtureSolid);
    // Tools are added in operation order, so toolPrims[m] belongs to operation m.
    for (std::size_t m = 0; m < state.tools.size(); ++m)
        state.toolPrims[m] = simulation->addTool(state.tools[m]);
    if (simulation->toolCount() > 0)
        simulation->selectTool(0);
    state.installSimulation(std::move(simulation));
    state.currentOperation = 0;
    if (sceneRenderHook())
        sceneRenderHook()(state);
}

void buildSimulationScene(int mode, double toolTolerance, double cutTolerance)
{
    buildSimulationScene(*getMWVerifyState(), mode, toolTolerance, cutTolerance);
}

}  // namespace krverify
