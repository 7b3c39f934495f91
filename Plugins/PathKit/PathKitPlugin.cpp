// The PathKit plug-in's exports: registration with the host, the operation
// context commands, posting and the stock body dialogs. The work is done by PathKitCore; the
// exports only unpack the host's arguments and keep exceptions inside.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Common/Util/UserFolders.h"
#include "Plugins/PathKit/BackplotBar.h"
#include "Plugins/PathKit/VerifyBar.h"
#include "Plugins/PathKit/OperationCommands.h"
#include "Plugins/PathKit/PathKitPlugin.h"
#include "Plugins/PathKit/PostCommand.h"
#include "Plugins/PathKit/PostSettings.h"
#include "Plugins/PathKit/ToolpathDump.h"
#include "Plugins/PathKit/WxPluginServices.h"

#include <boost/make_shared.hpp>

#include <wx/app.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

namespace {

// Texts of the commands as the host shows them.
char const* const backplotPath = "Backplot Toolpath|203";
char const* const backplotHelp = "Backplot an existing operation";
char const* const backplotTip = "Backplot Operation";
char const* const postPath = "Post Process|205";
char const* const postHelp = "Post process operations to file";
char const* const postTip = "Post Process";
char const* const editPath = "Edit Toolpath|200";
char const* const editHelp = "Edit an existing operation";
char const* const regeneratePath = "Regenerate|201";
char const* const regenerateHelp = "Regenerate existing operations";
char const* const colorPath = "Change Color|101";
char const* const colorHelp = "Change the color of the selected objects";
char const* const translucencyPath = "Toggle Translucency|102";
char const* const translucencyHelp = "Toggle the selected objects between translucent and opaque";
char const* const boxPath = "Create|150|Rectangular Body...|1000";
char const* const boxHelp = "Create a mesh representing a rectangular box";
char const* const cylinderPath = "Create|150|Cylindrical Body...|1001";
char const* const cylinderHelp = "Create a mesh representing a cylinder";
char const* const sweepPath = "Create|150|Sweep Body...|1002";
char const* const sweepHelp = "Create a mesh representing a sweep of a face";
char const* const dumpPath = "Debug|1000|Dump Toolpath Information|500";
char const* const dumpHelp = "Dump information about this toolpath";

// The toolbar commands are not attached through the id set here but through the one addToolBar is
// given a pointer to fill.
class ToolBarDescription : public plugin::RegisterToolBarHelper {
public:
    ToolBarDescription()
    {
        m_bitmapId = 5003;
        m_disabledBitmapId = 5004;
        m_toolBarId = 2;
        m_visible = true;
    }
};

// One instance for the whole module, created on first use. getPluginServices hands out the same
// object, so hooks set from outside are the ones the exports see.
pathkit::PluginServices& services()
{
    static pathkit::PluginServices s;
    return s;
}

// Chosen anew on each call: a store installed in the services wins as soon as it is set, and the
// profile store serves until then.
pathkit::PostSettingsStore& settingsStore()
{
    static pathkit::ProfileSettingsStore profile;
    return services().settings ? *services().settings : profile;
}

// In the windowed program the module shows its own dialogs, parented to the
// program's window; batch and command-line runs have no wx application and
// keep the headless behaviour. Hooks installed by someone else are kept.
void installWindowServices()
{
    // The lambda asks for the store when it is called, not now, so it follows a settings store
    // installed later. Start-up calls this function, and so do the exports that use a dialog hook,
    // just before they test it.
    pathkit::installWxPluginServices(services(), [] { return settingsStore().definitionsFolder(); });
}

std::string documentPath()
{
    return services().documentPath ? services().documentPath() : std::string();
}

// Any non-empty value switches debugging on, even "0"; a variable that is set but empty counts as
// off.
bool debugMode()
{
    char const* value = std::getenv("CORVANE_DEBUG");
    return value && *value;
}

// A null argument becomes an empty project, so callers have one kind of "no project" to handle.
// The handle pointed to may itself be empty.
boost::shared_ptr<component::Project> projectOf(plugin::ProjectPtr* project)
{
    return project ? *project : boost::shared_ptr<component::Project>();
}

void reportFailure(char const* command, char const* what)
{
    getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                 std::string(command) + " failed: " + what);
}

// The dialogs need the program's window; without it the user hears why
// nothing opens.
bool haveWindow(bool installed, char const* command)
{
    if (!installed)
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     std::string(command) + " needs the program's window.");
    // Handed back unchanged, so a caller can test and report in a single condition.
    return installed;
}

// The setup a call by name hands over (its request's object), -1 for none.
component::ComponentId setupOfRequest(boost::shared_ptr<void> const* request)
{
    // The void pointer carries no type, so the cast holds only if the request was made from an
    // OperationSetupComponent pointer. A null request and an empty one both end as a null setup.
    auto* setup = request ? static_cast<component::OperationSetupComponent*>(request->get()) : nullptr;
    return setup ? setup->getId() : component::ComponentId();
}

// The member pointer selects which dialog hook to run, so box and cylinder share one path for both
// creating and editing.
void openStockDialog(pathkit::PluginServices::StockDialog pathkit::PluginServices::*dialog, char const* command,
                     boost::shared_ptr<component::Project> const& project, component::ComponentId setupId)
{
    // Has to come before the hook is tested, since this call is what may fill it.
    installWindowServices();
    pathkit::PluginServices::StockDialog const& show = services().*dialog;
    // The project is tested first: without one nothing opens and no message about a missing window
    // appears.
    if (project && haveWindow(bool(show), command))
        show(project, setupId);
}

}  // namespace

namespace pathkit {

PluginServices& getPluginServices()
{
    return services();
}

// The quoted command, filter and update names are those of the exports below, so renaming an
// export means changing its string here too.
bool registerPathKitCommands(plugin::CustomPluginInterface* rec, bool debug)
{
    int toolBarId = -1;
    // Must precede the addToolBarCommand calls, which need the id it delivers.
    rec->addToolBar(rec, boost::make_shared<ToolBarDescription>(), &toolBarId);
    rec->addContextMenuCommand(rec, "backplotOperation", backplotPath, backplotHelp, "backplotOperationFilter");
    rec->addToolBarCommand(rec, toolBarId, "backplotOperation", backplotTip, backplotHelp, "updateBackplotOperation");
    rec->addContextMenuCommand(rec, "postOperation", postPath, postHelp, "postOperationFilter");
    rec->addToolBarCommand(rec, toolBarId, "postOperation", postTip, postHelp, "updatePostOperation");
    // Shares the backplot filter because both commands want exactly one operation; regenerate
    // shares the post filter, which takes one or more.
    rec->addContextMenuCommand(rec, "editOperation", editPath, editHelp, "backplotOperationFilter");
    rec->addContextMenuCommand(rec, "regenerateOperation", regeneratePath, regenerateHelp, "postOperationFilter");
    rec->addContextMenuCommand(rec, "changeColor", colorPath, colorHelp, "changeColorFilter");
    rec->addContextMenuCommand(rec, "toggleTranslucency", translucencyPath, translucencyHelp,
                               "toggleTranslucencyFilter");
    // No update function is named for the body commands, unlike the dump command below.
    rec->addMenuCommand(rec, "createRectangularBox", boxPath, boxHelp, nullptr);
    rec->addMenuCommand(rec, "createCylinder", cylinderPath, cylinderHelp, nullptr);
    // Without debug these two get no menu entry, though their exports exist all the same.
    if (debug) {
        rec->addMenuCommand(rec, "createSweep", sweepPath, sweepHelp, nullptr);
        rec->addMenuCommand(rec, "dumpToolpathInfo", dumpPath, dumpHelp, "updateDumpToolpathInfo");
    }
    return true;
}

}  // namespace pathkit

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    try {
        installWindowServices();
        pathkit::registerPathKitCommands(rec, debugMode());
    } catch (std::exception const& e) {
        // The failure is shown to the user and 0 is still returned, so the host is not told of it
        // through the result.
        reportFailure("PathKit start-up", e.what());
    }
    return 0;
}

// The services and the profile store are function-local statics, so there is nothing to release by
// hand.
CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface*)
{
    return 0;
}

CORVANE_PLUGIN_EXPORT int editOperation(plugin::ProjectPtr* project)
{
    // The result is dropped: when the first selected component is no operation, nothing happens
    // and nothing is said.
    pathkit::editFirstSelectedOperation(projectOf(project));
    return 0;
}

CORVANE_PLUGIN_EXPORT int regenerateOperation(plugin::ProjectPtr* project)
{
    pathkit::regenerateFirstSelectedOperation(projectOf(project));
    return 0;
}

CORVANE_PLUGIN_EXPORT int changeColor(plugin::ProjectPtr* project)
{
    installWindowServices();
    int red = 0, green = 0, blue = 0;
    // Leaves before any transaction begins when there is no chooser or it returns false, so a
    // cancelled choice adds no undo step and keeps the selection.
    if (!services().chooseColor || !services().chooseColor(&red, &green, &blue))
        return 0;
    pathkit::applyColorToSelection(projectOf(project), red, green, blue);
    return 0;
}

CORVANE_PLUGIN_EXPORT int toggleTranslucency(plugin::ProjectPtr* project)
{
    pathkit::toggleTranslucencyOfSelection(projectOf(project));
    return 0;
}

CORVANE_PLUGIN_EXPORT bool changeColorFilter(plugin::ComponentList const* selected)
{
    // The list is dereferenced directly, here and in the other filters, so the host has to pass
    // one even when nothing is selected.
    return pathkit::acceptsChangeColor(*selected);
}

CORVANE_PLUGIN_EXPORT bool toggleTranslucencyFilter(plugin::ComponentList const* selected)
{
    return pathkit::acceptsToggleTranslucency(*selected);
}

CORVANE_PLUGIN_EXPORT bool postOperationFilter(plugin::ComponentList const* selected)
{
    return pathkit::acceptsPostOperation(*selected);
}

CORVANE_PLUGIN_EXPORT bool backplotOperationFilter(plugin::ComponentList const* selected)
{
    // Stricter than the command itself, which also accepts several selected operations or none and
    // then plays the first.
    return pathkit::acceptsSingleOperation(*selected);
}

// The backplot and post buttons are always available.
CORVANE_PLUGIN_EXPORT int updateBackplotOperation(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    // Needs no look at the selection, because findBackplotTarget falls back to the project's first
    // operation.
    ui->enable(true);
    return 0;
}

CORVANE_PLUGIN_EXPORT int updatePostOperation(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(true);
    return 0;
}

// Plays the selected operation (else the first) back in the view.
CORVANE_PLUGIN_EXPORT int backplotOperation(plugin::ProjectPtr* project)
{
    try {
        // The bar is a wx window and cannot exist without a wx application, so this is tested
        // before anything is created.
        if (!wxTheApp) {
            getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                         "Backplot needs the program's window.");
            return 0;
        }
        // The returned bar is ignored because its window owns it; null, when there is nothing to
        // play, passes without a message.
        pathkit::openBackplotBar(projectOf(project));
    } catch (std::exception const& e) {
        reportFailure("Backplot", e.what());
    }
    return 0;
}

// Cuts the stock of the selected operations (else the first) through the
// operations plug-in's stock cache; reached by its name only.
CORVANE_PLUGIN_EXPORT int verifyOperations(plugin::ProjectPtr* project)
{
    try {
        // The same guard as for the backplot bar: a run without a wx application gets a message
        // instead of a window.
        if (!wxTheApp) {
            getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                         "The verify bar needs the program's window.");
            return 0;
        }
        pathkit::openVerifyBar(projectOf(project));
    } catch (std::exception const& e) {
        reportFailure("Verify", e.what());
    }
    return 0;
}

CORVANE_PLUGIN_EXPORT int dumpToolpathInfo(plugin::ProjectPtr* project)
{
    // The qualifier picks the function in pathkit over this export of the same name. Opening a
    // file and showing an error are passed in as callbacks, which keeps the desktop and the
    // message box out of the dump code.
    pathkit::dumpToolpathInfo(
        projectOf(project), util::getUserDocumentsFolder(),
        [](std::string const& path) { pathkit::openWithDesktop(path); },
        [](std::string const& text) { getMessageSink().showMessage(MessageSink::Error, applicationCaption, text); });
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateDumpToolpathInfo(plugin::ProjectPtr* project, plugin::CommandUI* ui)
{
    // Asked on each update, so the menu entry follows the state of the project.
    ui->enable(pathkit::canDumpToolpathInfo(projectOf(project)));
    return 0;
}

CORVANE_PLUGIN_EXPORT int postOperation(plugin::ProjectPtr* project)
{
    installWindowServices();
    // Still unset after the install attempt means there is no window to ask in, so the user is
    // pointed to the command-line options.
    if (!services().postUI) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     "Post Process needs the program's window; use --post_template and "
                                     "--post_output to post from the command line.");
        return 0;
    }
    // The store and the document path are looked up at this moment, so hooks changed since
    // start-up take effect.
    pathkit::runPostCommand(projectOf(project), *services().postUI, settingsStore(), documentPath());
    return 0;
}

// The host's command-line post job: request is a shared pointer to the map
// of options ("post_template", "post_output").
CORVANE_PLUGIN_EXPORT int postProcessWithTemplateAndOutput(boost::shared_ptr<component::Project> const* project,
                                                           boost::shared_ptr<void> const* request)
{
    // Stands in when no request is given, so the post job sees an empty set of options instead of
    // a null.
    std::map<std::string, std::string> empty;
    // Binds to the caller's own map without copying it. The pointer made by the cast is gone after
    // this statement, but *request keeps the map alive. The cast is unchecked, so the request must
    // hold exactly this map type.
    std::map<std::string, std::string>& options =
        request && *request ? *boost::static_pointer_cast<std::map<std::string, std::string>>(*request) : empty;
    // Messages go to the error stream as there may be no window, and the job's result is returned
    // to the host rather than a fixed 0.
    return pathkit::runPostWithTemplateAndOutput(project ? *project : boost::shared_ptr<component::Project>(),
                                                 options, settingsStore(), std::cerr, documentPath());
}

CORVANE_PLUGIN_EXPORT int createCylinder(plugin::ProjectPtr* project)
{
    // -1 says that no setup is being edited, so the dialog is opened for a new body.
    openStockDialog(&pathkit::PluginServices::showCylinderDialog, "Cylindrical Body", projectOf(project), -1);
    return 0;
}

CORVANE_PLUGIN_EXPORT int createRectangularBox(plugin::ProjectPtr* project)
{
    openStockDialog(&pathkit::PluginServices::showBoxDialog, "Rectangular Body", projectOf(project), -1);
    return 0;
}

// The setup editor's "Edit...": request is a shared pointer to the setup
// being edited.
CORVANE_PLUGIN_EXPORT int updateCylindricalStock(boost::shared_ptr<component::Project> const* project,
                                                 boost::shared_ptr<void> const* request)
{
    // Same dialog as createCylinder, but with the id of the setup from the request.
    openStockDialog(&pathkit::PluginServices::showCylinderDialog, "Cylindrical Body", project ? *project : nullptr,
                    setupOfRequest(request));
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateRectangularStock(boost::shared_ptr<component::Project> const* project,
                                                 boost::shared_ptr<void> const* request)
{
    // The box counterpart of updateCylindricalStock; only the hook and the name used in the
    // message differ.
    openStockDialog(&pathkit::PluginServices::showBoxDialog, "Rectangular Body", project ? *project : nullptr,
                    setupOfRequest(request));
    return 0;
}

CORVANE_PLUGIN_EXPORT int createSweep(plugin::ProjectPtr* project)
{
    installWindowServices();
    boost::shared_ptr<component::Project> p = projectOf(project);
    // Repeats the checks of openStockDialog because this hook takes only a project and no setup
    // id, so it cannot go through that function.
    if (p && haveWindow(bool(services().showSweepDialog), "Sweep Body"))
        services().showSweepDialog(p);
    return 0;
}
