// The KRVerify plug-in's exports. The work is done by KRVerifyCore; the
// exports only unpack the host's arguments and keep exceptions inside.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/RegressionVerify.h"
#include "Plugins/KRVerify/RemainingStock.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyCommands.h"
#include "Plugins/KRVerify/VerifyEditors.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyRender.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Component/PluginCall.h"

#include <boost/make_shared.hpp>

#include <wx/app.h>
#include <wx/filedlg.h>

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
        addProjectPtrChangedObserver(
            [](boost::shared_ptr<component::Project> const& project) {
                // The run's editors go too; the worker is waited for.
                plugin::ProjectPtr p = project;
                krverify::verifyStop(&p);
                krverify::stopVerifyRun();
            },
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

namespace {

// The commands keep their exceptions in: a failing command reports and
// changes nothing more.
template <class F>
int guarded(char const* what, F&& f)
{
    try {
        return f();
    } catch (std::exception const& e) {
        reportFailure(what, e);
        return 1;
    }
}

}  // namespace

#define KRVERIFY_COMMAND(name)                                                               \
    CORVANE_PLUGIN_EXPORT int name(plugin::ProjectPtr* project)                              \
    {                                                                                        \
        return guarded(#name, [project] { return krverify::name(project); });                \
    }
#define KRVERIFY_UPDATE(name)                                                                \
    CORVANE_PLUGIN_EXPORT int name(plugin::ProjectPtr* project, plugin::CommandUI* ui)       \
    {                                                                                        \
        if (!ui)                                                                             \
            return 0;                                                                        \
        return guarded(#name, [project, ui] { return krverify::name(project, ui); });        \
    }

KRVERIFY_COMMAND(verifyPlay)
KRVERIFY_COMMAND(verifyFastForward)
KRVERIFY_COMMAND(verifyStepForward)
KRVERIFY_COMMAND(verifyStepBack)
KRVERIFY_COMMAND(verifyRewind)
KRVERIFY_COMMAND(verifyStop)
KRVERIFY_COMMAND(verifyExport)
KRVERIFY_COMMAND(verifyCompare)
KRVERIFY_COMMAND(verifyDeletePiece)

KRVERIFY_UPDATE(updateVerifyPlay)
KRVERIFY_UPDATE(updateVerifyFastForward)
KRVERIFY_UPDATE(updateVerifyStepBack)
KRVERIFY_UPDATE(updateVerifyRewind)
KRVERIFY_UPDATE(updateVerifyStop)
KRVERIFY_UPDATE(updateVerifyCompare)
KRVERIFY_UPDATE(updateVerifyDeletePiece)
KRVERIFY_UPDATE(updateVerifySpeed)
KRVERIFY_UPDATE(updateVerifyDisplayMode)

// Step Forward is enabled as Play is, Export as Stop, the unregistered
// Operations command as Speed.
CORVANE_PLUGIN_EXPORT int updateVerifyStepForward(plugin::ProjectPtr* project, plugin::CommandUI* ui)
{
    return updateVerifyPlay(project, ui);
}

CORVANE_PLUGIN_EXPORT int updateVerifyExport(plugin::ProjectPtr* project, plugin::CommandUI* ui)
{
    return updateVerifyStop(project, ui);
}

CORVANE_PLUGIN_EXPORT int updateVerifyOperations(plugin::ProjectPtr* project, plugin::CommandUI* ui)
{
    return updateVerifySpeed(project, ui);
}

// The slider and the display-mode menu button do the work of these.
CORVANE_PLUGIN_EXPORT int verifySpeed(plugin::ProjectPtr*)
{
    return 0;
}

CORVANE_PLUGIN_EXPORT int verifyDisplayMode(plugin::ProjectPtr*)
{
    return 0;
}

CORVANE_PLUGIN_EXPORT int verifyDisplayModeShadedWithEdges(plugin::ProjectPtr* project)
{
    return verifyDisplayMode(project);
}

CORVANE_PLUGIN_EXPORT int verifyDisplayModeShaded(plugin::ProjectPtr* project)
{
    return verifyDisplayMode(project);
}

CORVANE_PLUGIN_EXPORT int verifyDisplayModeWireframe(plugin::ProjectPtr* project)
{
    return verifyDisplayMode(project);
}

// Registered nowhere.
CORVANE_PLUGIN_EXPORT int verifyOperations(plugin::ProjectPtr*)
{
    krverify::showVerifyMessage(applicationCaption, "Something will happen here");
    return 0;
}

CORVANE_PLUGIN_EXPORT bool verifyPlayFilter(plugin::ComponentList const* selected)
{
    try {
        return krverify::verifyPlayFilter(selected);
    } catch (std::exception const&) {
        return false;
    }
}

// Called by name by the operations plug-in with an MWRemainingStockData:
// the stock its earlier operations leave replaces the request's mesh.
CORVANE_PLUGIN_EXPORT int getMWRemainingStockData(plugin::ProjectPtr const* project,
                                                  boost::shared_ptr<void> const* request)
{
    auto* data = request ? static_cast<MWRemainingStockData*>(request->get()) : nullptr;
    if (!data)
        return 1;
    try {
        // Called by name also where the host never started the plug-in.
        if (!krverify::verifyWorkerHooks().makeVisicut)
            krverify::installKernelWorkerHooks();
        return krverify::getMWRemainingStockData(project ? *project : plugin::ProjectPtr(), *data);
    } catch (std::exception const& e) {
        reportFailure("Remaining stock", e);
        return 1;
    }
}

CORVANE_PLUGIN_EXPORT int getMWRemainingStockCLSF(std::string const* stockPath, std::string const* clPath,
                                                  std::string const* outputPath, double first, double second)
{
    if (!stockPath)
        return 1;
    return krverify::getMWRemainingStockCLSF(*stockPath, clPath ? *clPath : std::string(),
                                             outputPath ? *outputPath : std::string(), first, second);
}

CORVANE_PLUGIN_EXPORT int _getMWRemainingStockCLSF(plugin::ProjectPtr const*, boost::shared_ptr<void> const* request)
{
    auto* data = request ? static_cast<krverify::MWRemainingStockDataCLSF*>(request->get()) : nullptr;
    if (!data)
        return 1;
    return krverify::getMWRemainingStockCLSF(data->stockPath, data->clPath, data->outputPath, data->first,
                                             data->second);
}

namespace {

// One file dialog over the program's window; false when cancelled.
bool askPath(char const* message, char const* name, char const* filter, long style, std::string* path)
{
    wxFileDialog dialog(wxTheApp->GetTopWindow(), message, "", name, filter, style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *path = dialog.GetPath().ToStdString();
    return true;
}

}  // namespace

// Debug: remaining stock from a stock STL, a CL file and an output path.
CORVANE_PLUGIN_EXPORT int verifyMWRemainingStock(plugin::ProjectPtr* project)
{
    if (!wxTheApp)
        return 0;
    auto request = boost::make_shared<krverify::MWRemainingStockDataCLSF>();
    char const* const stl = "STL Files (*.stl)|*.stl|All Files (*.*)|*.*";
    if (!askPath("Stock", "in.stl", stl, wxFD_OPEN, &request->stockPath) ||
        !askPath("CL file", "in.cls", "CLS Files (*.cls)|*.cls|All Files (*.*)|*.*", wxFD_OPEN, &request->clPath) ||
        !askPath("Remaining stock", "out.stl", stl, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, &request->outputPath))
        return 0;
    request->first = request->second = 0.001;
    boost::shared_ptr<void> call = request;
    return callPluginFunction2("KRVerify.dll", "_getMWRemainingStockCLSF", project, &call);
}
