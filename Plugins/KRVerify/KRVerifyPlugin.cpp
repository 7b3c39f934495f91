// The KRVerify plug-in's exports. The work is done by KRVerifyCore; the
// exports only unpack the host's arguments and keep exceptions inside.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/RegressionVerify.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyRender.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool debugMode()
{
    char const* value = std::getenv("CORVANE_DEBUG");
    return value && *value;
}

void reportFailure(char const* what, std::exception const& e)
{
    getMessageSink().showMessage(MessageSink::Error, applicationCaption, std::string(what) + " failed: " + e.what());
}

}  // namespace

namespace krverify {

void installKernelWorkerHooks()
{
    VerifyWorkerHooks& p = verifyWorkerHooks();
    p.buildScene = [](MWVerifyState& state, int mode, double toolTolerance, double cutTolerance) {
        buildSimulationScene(state, mode, toolTolerance, cutTolerance);
    };
    p.makeVisicut = [] { return makeVisicutCutter(); };
    p.makeSamplecut = [] { return makeSamplecutCutter(); };
    installVerifyRendering();
}

}  // namespace krverify

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    try {
        krverify::installKernelWorkerHooks();
        // A new state (replacing any earlier one) starts the kernel.
        krverify::dropMWVerifyState();
        bool const started = krverify::getMWVerifyState()->kernelStarted;
        // A replaced project ends the run in progress.
        addProjectPtrChangedObserver([](boost::shared_ptr<component::Project> const&) { krverify::stopVerifyRun(); },
                                     nullptr);
        krverify::registerVerifyCommands(rec, started, debugMode());
    } catch (std::exception const& e) {
        reportFailure("Verification start-up", e);
    }
    return 0;
}

CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface*)
{
    try {
        krverify::stopVerifyRun();
        krverify::dropMWVerifyState();
    } catch (std::exception const& e) {
        reportFailure("Verification shut-down", e);
    }
    return 0;
}

// One frame of the simulation picture, or of the comparison, prepared for
// the view (the worker's RenderFrame calls them).
CORVANE_PLUGIN_EXPORT int renderMwViewport()
{
    try {
        return krverify::renderMwViewport();
    } catch (std::exception const& e) {
        reportFailure("Verification drawing", e);
        return 0;
    }
}

CORVANE_PLUGIN_EXPORT int renderMwViewportCompare()
{
    try {
        return krverify::renderMwViewportCompare();
    } catch (std::exception const& e) {
        reportFailure("Verification drawing", e);
        return 0;
    }
}

char const* embeddedCommandIcon(char const* name);

// The pictures are named after their commands, but for Delete Fragment's,
// which is named after what the button does.
CORVANE_PLUGIN_EXPORT char const* getCommandIcon(char const* name)
{
    if (name && std::strcmp(name, "verifyDeletePiece") == 0)
        name = "verifyDeleteFragment";
    return embeddedCommandIcon(name);
}

namespace {

int regressionExport(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request, int variant)
{
    try {
        std::string const* folder = request ? static_cast<std::string const*>(request->get()) : nullptr;
        return krverify::runRegressionVerify(project ? *project : plugin::ProjectPtr(),
                                             folder ? *folder : std::string("."), variant);
    } catch (std::exception const& e) {
        reportFailure("Regression verification", e);
        return 1;
    }
}

}  // namespace

// Called by name from a --regression_regen run with the regression folder
// (a std::string): 1 when the verification stopped on a collision or a
// gouge ("dump.txt" tells where), or could not run.
CORVANE_PLUGIN_EXPORT int runRegressionToolpathVerify1(plugin::ProjectPtr const* project,
                                                       boost::shared_ptr<void> const* request)
{
    return regressionExport(project, request, 0);
}

// As runRegressionToolpathVerify1, with gouges against the target checked.
CORVANE_PLUGIN_EXPORT int runRegressionToolpathVerify2(plugin::ProjectPtr const* project,
                                                       boost::shared_ptr<void> const* request)
{
    return regressionExport(project, request, 1);
}
