/*
 * Puts the operations' commands into the host's menus and tool bar and carries out the create
 * commands, both the interactive ones and those that take their input from files. An interactive
 * create adds the operation inside a transaction that stays open when the command returns; the
 * property sheet, or the chain selection before it, ends it later. A create from files does
 * everything in one call, from reading the parameters to storing the toolpath. The dialogs and the
 * chain selection are reached through hooks, which installProgramHooks must set before an
 * interactive create can get as far as its sheet.
 */
#include "Plugins/Operations/OperationCommands.h"

#include "Common/Util/ParamNumbers.h"
#include "Common/Util/XmlArchiveInput.h"
#include "Component/OperationFunctions.h"
#include "Component/GeomGroupComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Exchange/CorvaneEngines.h"
#include "Common/Util/OperationChecks.h"
#include "Exchange/EngineResultMessages.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/StlReader.h"
#include "Plugins/Operations/OperationServices.h"
#include "Platform/Resources/ProgressDialogs.h"
#include "Plugins/Operations/Sheets/ViewPickers.h"
#include "Plugins/Operations/Sheets/WxOperationSheet.h"
#include "Client/Editor.h"
#include "Component/ProfileSettings.h"

#include <wx/app.h>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>

#include <dlfcn.h>

#include <fstream>
#include <functional>
#include <stdexcept>

namespace operations {

namespace {

class ToolBarHelper : public plugin::RegisterToolBarHelper {
public:
    ToolBarHelper()
    {
        m_bitmapId = 4002;
        m_disabledBitmapId = 4003;
        m_toolBarId = 1;
        m_visible = true;
    }
};

// One menu entry, its fields handed unchanged to addMenuCommand. A null update means the entry
// names no update function.
struct DebugCommand {
    char const* proc;
    char const* path;
    char const* help;
    char const* update;
};

const DebugCommand debugCommands[] = {
    {"loadCorvane2xXML", "Debug|1000|Load 2x XML job|200", "Load a 2-axis job saved in an XML file", nullptr},
    {"loadCorvane3xXML", "Debug|1000|Load 3x XML job|300", "Load a 3-axis job saved in an XML file", nullptr},
    {"loadCorvane5xXML", "Debug|1000|Load 5x XML job|301", "Load a 5-axis job saved in an XML file", nullptr},
    {"loadToolpathXML", "Debug|1000|Load XML Toolpath|302", "Load a toolpath saved in an XML file", nullptr},
    {"loadToolpathCLSF", "Debug|1000|Load CLSF Toolpath|303", "Load a toolpath saved in a CLSF file", nullptr},
    {"exportToXML", "Debug|1000|Export Toolpaths To XML|400", "Export selected toolpaths to XML in My Documents",
     "updateExportToXML"},
    {"exportToDXF", "Debug|1000|Export Toolpaths To DXF|400", "Export selected toolpaths to DXF in My Documents",
     "updateExportToXML"},
    {"loadStockCache", "Debug|1000|Load Stock Cache|500", "Load stock cache", nullptr},
    {"displayToolAxisVectors", "Debug|1000|Display Tool Axis Vectors|600", "Display tool axis vectors", nullptr},
};

// The menu entry and the tool bar button share proc, help and update, so both start the same
// command and follow the same enabling; the short tip goes to the button alone.
void addCreateCommand(plugin::CustomPluginInterface* rec, int toolBar, char const* proc, char const* path,
                      char const* tip, char const* help, char const* update)
{
    rec->addMenuCommand(rec, proc, path, help, update);
    rec->addToolBarCommand(rec, toolBar, proc, tip, help, update);
}

}  // namespace

int registerPluginCommands(plugin::CustomPluginInterface* rec)
{
    // Filled in by addToolBar, so the tool bar has to be added before the first command that names
    // it.
    int toolBar = -1;
    rec->addToolBar(rec, boost::make_shared<ToolBarHelper>(), &toolBar);
    addCreateCommand(rec, toolBar, "createCorvane2xDialog", "Toolpaths|400|Corvane 2-Axis|200", "Corvane 2-Axis",
                     "Create a Corvane 2-Axis high speed roughing toolpath", "updateCorvane2x");
    addCreateCommand(rec, toolBar, "createCorvane3xDialog", "Toolpaths|400|Corvane 3-Axis|210", "Corvane 3-Axis",
                     "Create a Corvane 3-Axis high speed roughing toolpath", "updateCorvane3x");
    addCreateCommand(rec, toolBar, "createCorvane5xDialog", "Toolpaths|400|Corvane 5-Axis|220", "Corvane 5-Axis",
                     "Create a Corvane 5-Axis high speed roughing toolpath", "updateCorvane5x");
    // The variables are looked at during registration, so defining one later has no effect until
    // the commands are registered again. The rotary command shares its update function with the
    // plain 5-axis one.
    if (isEnvironmentVariableDefined("CORVANE_5X_ROTARY"))
        addCreateCommand(rec, toolBar, "createCorvane5xRotaryDialog", "Toolpaths|400|Corvane 5-Axis Rotary|221",
                         "Corvane 5-Axis Rotary", "Create a Corvane 5-Axis Rotary high speed roughing toolpath",
                         "updateCorvane5x");
    // Debug commands go into the menu alone and get no tool bar button.
    if (isEnvironmentVariableDefined("CORVANE_DEBUG"))
        for (DebugCommand const& command : debugCommands)
            rec->addMenuCommand(rec, command.proc, command.path, command.help, command.update);
    return 0;
}

namespace {

// Null when the component with this id is of another type, which lets callers test for a group and
// fetch it in one step.
boost::shared_ptr<component::GeomGroupComponent> groupOf(plugin::ProjectPtr const& project, component::ComponentId id)
{
    return boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(id));
}

}  // namespace

// Picks the group for a new operation without asking: the active group if there is one, else the
// single group below the root, else the root when nothing is below it. With a root and one group 5
// the answer is 5; with groups 5 and 9 it is -1, because the choice would be arbitrary, and the
// user has to make a group active.
component::ComponentId creationGroup(plugin::ProjectPtr const& project)
{
    if (!project)
        return -1;
    component::ComponentId const active = project->getActiveGeomGroupId();
    if (active != -1 && groupOf(project, active))
        return active;
    component::ComponentId root = -1, only = -1;
    int below = 0;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        auto group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(it->second);
        if (!group)
            continue;
        // A group without a parent is the root. It is kept apart from the count, so that a lone
        // group below it is preferred to the root itself.
        if (group->getParentId() == component::ComponentId(-1)) {
            root = it->first;
        } else {
            only = it->first;
            ++below;
        }
    }
    return below == 0 ? root : below == 1 ? only : component::ComponentId(-1);
}

// One group of whatever kind is enough to enable the command. Where several groups leave the
// choice open it stays enabled, and createOperation then asks the user to choose one.
void updateCreateCommand(plugin::ProjectPtr const& project, plugin::CommandUI* ui)
{
    if (!ui)
        return;
    bool hasGroup = false;
    if (project)
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd() && !hasGroup; ++it)
            hasGroup = bool(boost::dynamic_pointer_cast<component::GeomGroupComponent>(it->second));
    ui->enable(hasGroup);
}

namespace {

// What the create commands of one kind differ in.
struct CreateCommand {
    // The texts are held as plain pointers, and the chain selection copies this struct into a
    // callback that runs later, so they must be constants that outlive the command.
    char const* transaction;
    // The geometry type of which the operation needs at least one id; type 4, the boundary chains,
    // also offers the chain selection when there is none.
    int checkedGeometry;  // -1: no check
    char const* missingGeometry;
    void (*setDefaults)(util::Parameterized&);
    char const* templateName;
    // Heights from the geometry and what else the kind sets before the name.
    std::function<void(plugin::ProjectPtr const&, component::ComponentId)> fillHeights;
    std::string name;
    int stockSetting;
    bool pickPrevious;
};

// One chooser for the whole program, made on first use, so it exists whenever another part sets
// it. It is empty until then, and createOperation tests for that.
BoundaryChainChooser& boundaryChainChooser()
{
    static BoundaryChainChooser chooser;
    return chooser;
}

// The rest of a create command once the operation has its geometry: the
// kind's defaults, the template, the heights, and the sheet, which ends
// the transaction.
void finishCreate(plugin::ProjectPtr const& project, boost::shared_ptr<CorvaneOperation> const& operation,
                  CreateCommand const& command)
{
    component::ComponentId const id = operation->getId();
    // The order decides which value wins: the template is merged over the defaults, the heights
    // from the geometry replace the template's, and the name and stock setting come last.
    command.setDefaults(operation->getParamsForWrite());
    operation->mergeOperationWithCache(command.templateName);
    // Taken before fillHeights overwrites both heights. Missing heights read as 0, which gives a
    // depth of 0 and switches the correction below off.
    double const templateDepth = util::readNumberParam(operation->getParams(), "Top Material Z", 0.0) -
                                 util::readNumberParam(operation->getParams(), "Bottom Material Z", 0.0);
    if (command.fillHeights)
        command.fillHeights(project, id);
    // Flat boundaries give a top but no depth: the template's depth below
    // that top is what the machinist cut last time.
    util::Parameterized& params = operation->getParamsForWrite();
    double const top = util::readNumberParam(params, "Top Material Z", 0.0);
    // With a template from 0 down to -20 the depth is 20; flat chains at Z 5 set top and bottom to
    // 5, and the bottom becomes -15. Heights that already differ are left alone.
    if (command.checkedGeometry == 4 && templateDepth > 0 && top == util::readNumberParam(params, "Bottom Material Z", 0.0))
        params.setParam("Bottom Material Z", top - templateDepth);
    operation->getParamsForWrite().setParam("Name", command.name);
    operation->setStockSetting(command.stockSetting);
    // A copy, so that what synchronizing writes into the operation cannot change the values it is
    // told were there before.
    util::Parameterized const previous = operation->getParams();
    operation->synchronizeParameters(previous, 1.0);
    // On success the transaction is still open when this returns, and the sheet must end it.
    if (!openPropertySheet(operation, true, command.pickPrevious)) {
        // Without its sheet the operation cannot be finished: as if the
        // user cancelled it.
        showResourceMessage(MessageKind::Error, texts::editorNotAvailable);
        project->abortTransaction();
    }
}

// The operation in a transaction its property sheet ends.
int createOperation(plugin::ProjectPtr const& project, boost::shared_ptr<CorvaneOperation> const& operation,
                    CreateCommand const& command)
{
    // The result is 0 on every path, whether the operation was made, given up or left waiting for
    // its chains; failures are told to the user by message.
    if (!project)
        return 0;
    component::ComponentId const groupId = creationGroup(project);
    if (groupId == -1) {
        showResourceMessage(MessageKind::Warning, texts::chooseGeometryGroup);
        return 0;
    }
    // The new operation attaches to the active group.
    project->setActiveGeomGroupId(groupId);
    project->beginTransaction(command.transaction);
    component::ComponentId const id = project->addComponent(operation);
    // Kinds that check no geometry, such as the rest operations, go straight to the sheet, and so
    // do those whose geometry is already in the group.
    if (command.checkedGeometry < 0 || !operation->getGeomIds(command.checkedGeometry).empty()) {
        finishCreate(project, operation, command);
        return 0;
    }
    // Boundaries are chains of the drawing's curves: the next step is to
    // chain them, inside this transaction, and go on with what was chosen.
    BoundaryChainChooser const chooser = boundaryChainChooser();
    // The question is put only when chains are what is missing and a chooser is set. In the other
    // cases, or when the user declines, the command ends with the warning and the transaction is
    // aborted.
    if (command.checkedGeometry == 4 && chooser &&
        askResourceQuestion(std::string(command.missingGeometry) + ".\n\n" + texts::chooseBoundaryChains)) {
        // Runs after createOperation has returned, so it holds ids and looks the components up
        // again: the user may have removed them or closed the transaction meanwhile.
        auto go = [project, id, groupId, command](std::vector<component::ComponentId> const& chains) {
            auto made = boost::dynamic_pointer_cast<CorvaneOperation>(project->getComponent(id));
            auto group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(groupId));
            // An empty choice counts as a cancel. The warning is left out when the operation is
            // already gone, and the abort when no transaction is open, since then there is nothing
            // left to explain or undo.
            if (!made || !group || chains.empty()) {
                if (made)
                    showResourceMessage(MessageKind::Warning, command.missingGeometry);
                if (project->isTransactionOpen())
                    project->abortTransaction();
                return;
            }
            // The chains go into the group rather than the operation and replace the whole list,
            // before finishCreate derives the heights from them.
            group->getGeomIdsForWrite(4) = chains;
            finishCreate(project, made, command);
        };
        // The chaining hands its chains over while its editor closes: the
        // sheet's editor goes on the stack after that.
        auto done = [go](std::vector<component::ComponentId> const& chains) {
            // The chains are captured by value because the reference is no longer valid when the
            // event loop gets to the call. Without an application object there is no such loop, so
            // the work is done at once.
            if (wxTheApp)
                wxTheApp->CallAfter([go, chains] { go(chains); });
            else
                go(chains);
        };
        // True means that the selection is running: the transaction stays open and the callback
        // finishes or aborts it. False falls through to the warning and the abort here.
        if (chooser(project, done))
            return 0;
    }
    showResourceMessage(MessageKind::Warning, command.missingGeometry);
    project->abortTransaction();
    return 0;
}

}  // namespace

// An empty chooser takes the offer to pick chains away, and a create command without boundaries
// then ends with its warning.
void setBoundaryChainChooser(BoundaryChainChooser const& chooser)
{
    boundaryChainChooser() = chooser;
}

namespace {

// The core plug-in's chain selection, by name: the host's calls by name
// take two pointers, this export four.
bool chooseChainsInCorePlugin(plugin::ProjectPtr const& project, ChainsChosen const& done)
{
    // These types must match the plug-in's export exactly, since the function is reached through a
    // cast that the compiler cannot check.
    typedef boost::function<void(std::vector<component::ComponentId> const&)> Callback;
    typedef int (*SelectCurveChains)(plugin::ProjectPtr const*, std::vector<component::ComponentId> const*, wxWindow*,
                                     Callback const*);
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    std::string const path = plugin::getPluginModulePath("KRXCore.dll");
    // RTLD_NODELETE keeps the plug-in's code mapped after the dlclose below, which the chaining
    // needs because its editor goes on running after this function returns. A missing path,
    // manager or module gives false, and the caller falls back to its warning.
    void* module = path.empty() || !manager ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        return false;
    auto select = reinterpret_cast<SelectCurveChains>(dlsym(module, "selectCurveChains"));
    bool started = false;
    if (select) {
        std::vector<component::ComponentId> const none;
        Callback const callback = done;
        // Holding the old editor by shared pointer keeps it alive through the call, so a new
        // editor cannot turn up at the same address and pass for the old one.
        boost::shared_ptr<editor::Editor> const before = manager->getActiveEditor();
        // The export answers 0 also when it could not start: the chaining
        // runs when its editor is on top.
        started = select(&project, &none, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, &callback) == 0 &&
                  manager->getActiveEditor() != before;
    }
    dlclose(module);
    return started;
}

}  // namespace

// A rest operation checks no geometry, takes stock setting 1 and has its sheet ask for the
// previous operation; its fillHeights stays empty, which finishCreate skips. The initializers are
// matched to the fields of CreateCommand by position, so the two orders must agree.
int createCorvane2x(plugin::ProjectPtr const& project, bool rest)
{
    CreateCommand command{texts::createCorvane2x, rest ? -1 : 4, texts::noBoundaryGeometry, &setDefault2xParameters,
                          "Corvane2x", nullptr, rest ? "Corvane 2-Axis Restmill" : "Corvane 2-Axis", rest ? 1 : 0,
                          rest};
    // Heights from the boundary chains, else from parts and stock; a rest
    // operation takes none.
    if (!rest)
        command.fillHeights = [](plugin::ProjectPtr const& p, component::ComponentId id) {
            if (!component::setParamsFromGeometry(p, id, component::BoundaryChainFlag))
                component::setParamsFromGeometry(p, id, component::PartGeometryFlag | component::StockGeometryFlag);
        };
    return createOperation(project, boost::make_shared<Corvane2xOperation>(), command);
}

// In contrast to the 2-axis command, a rest operation gets its heights from parts and stock here
// too, and its stock setting is 2.
int createCorvane3x(plugin::ProjectPtr const& project, bool rest)
{
    CreateCommand command{texts::createCorvane3x, rest ? -1 : 1, texts::noPartGeometry, &setDefault3xParameters,
                          "Corvane3x",
                          [](plugin::ProjectPtr const& p, component::ComponentId id) {
                              component::setParamsFromGeometry(
                                  p, id, component::PartGeometryFlag | component::StockGeometryFlag);
                          },
                          rest ? "Corvane 3-Axis Restmill" : "Corvane 3-Axis", rest ? 2 : 0, rest};
    return createOperation(project, boost::make_shared<Corvane3xOperation>(), command);
}

// Plain and rotary operations share one template, so the step that fills the heights, which runs
// after the template is merged, also settles the rotary parameters.
int createCorvane5x(plugin::ProjectPtr const& project, bool rotary)
{
    CreateCommand command{texts::createCorvane5x, 1, texts::noPartGeometry, &setDefaultCorvane5xParameters,
                          "Corvane5x", nullptr, texts::createCorvane5x, Corvane5xOperation::InheritedStock, false};
    command.fillHeights = [rotary](plugin::ProjectPtr const& p, component::ComponentId id) {
        // Heights from part and stock, else from the wall surfaces.
        if (!component::setParamsFromGeometry(p, id, component::PartGeometryFlag | component::StockGeometryFlag))
            component::setParamsFromGeometry(p, id, component::SurfaceGeometryFlag);
        util::Parameterized& params = p->getComponent(id)->getParamsForWrite();
        // Set after the geometry's heights, so the bottom of 0 replaces what the geometry gave.
        if (rotary) {
            params.setParam("5X Rotary Mode", 1);
            params.setParam("Bottom Material Z", 0.0);
            params.setParam("5X Constrain Wall Isoparametric", 1);
        } else {
            // The merged template may come from a rotary operation, and its setting must not carry
            // over into a plain one.
            params.removeParam("5X Rotary Mode");
        }
    };
    return createOperation(project, boost::make_shared<Corvane5xOperation>(), command);
}

// Call this once the application object exists: without one, or without a GUI, no hook is set, and
// a create command that lacks its boundaries cannot offer to chain them.
void installProgramHooks()
{
    if (!wxTheApp || !wxTheApp->IsGUI())
        return;
    setPropertySheetOpener(&sheets::openOperationSheet);
    setBoundaryChainChooser(&chooseChainsInCorePlugin);
    sheets::installViewPickers();
    // Without profile settings the answer is false, the same as when the settings do not have the
    // template.
    setOperationTemplateReader([](std::string const& name, boost::shared_ptr<component::Component>& component) {
        boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
        return settings && settings->readComponent(name, component);
    });
    // The editor is looked up at each redraw and not kept, because the active one changes; with no
    // manager or no active editor nothing is drawn.
    setRedrawHook([] {
        if (boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance())
            if (boost::shared_ptr<editor::Editor> active = manager->getActiveEditor())
                active->redraw();
    });
}

namespace {

// The shared road of the command-line jobs: one transaction holding the new
// operation (and what addInputs adds), the parameters of the file, the
// engine job, the toolpath stored or the failure reported.
int createFromFiles(plugin::ProjectPtr const& project, std::map<std::string, std::string>& request,
                    char const* kind, char const* transaction, char const* storeTransaction,
                    boost::shared_ptr<component::OperationComponent> const& operation,
                    std::function<void()> const& addInputs, std::function<int()> const& submit)
{
    // Returns -2 without a project or after an exception. A job that yields no toolpath gives 1 in
    // batch mode and 0 otherwise, since an interactive user has already seen the report.
    if (!project) {
        showResourceMessage(MessageKind::Error, std::string("Cannot create the ") + kind + " operation: there is no project");
        return -2;
    }
    std::map<std::string, std::string>::const_iterator batchEntry = request.find("batch");
    // Every non-empty value except "0" turns batch mode on, so "false" does too.
    bool const batch = batchEntry != request.end() && !batchEntry->second.empty() && batchEntry->second != "0";
    // The operator[] adds an empty entry when the key is missing, which is why the request cannot
    // be const.
    std::string const paramsXml = request["params_xml"];

    // Remembered so that the end of the function can tell its own level from one a caller had open
    // already.
    int const levelBefore = project->getTransactionLevel();
    project->beginTransaction(transaction);
    std::string failure;
    try {
        project->addComponent(operation);
        addInputs();

        util::Parameterized const params = exchange::readParamsXml(paramsXml);
        operation->getParamsForWrite() = params;
        // The file has passed no sheet: the engine's own refusal is shown
        // here before any work, and names the settings taken by default.
        bool toolTooSmall = false;
        // A refusal stops the job and undoes the operation through the exception, while the
        // missing settings found next are just a warning and the job goes on.
        std::vector<std::string> const refused = exchange::refusedParameters(params, false, true, &toolTooSmall);
        if (!refused.empty())
            throw std::runtime_error("the parameter file \"" + paramsXml + "\" is refused:\n" +
                                     util::joinCheckMessages(refused));
        std::vector<std::string> const missing = exchange::missingParameterWarnings(params);
        if (!missing.empty())
            showResourceMessage(MessageKind::Warning, "The parameter file \"" + paramsXml + "\" lacks settings:\n" +
                                                          util::joinCheckMessages(missing));

        boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
        // The job starts here, inside the try block, so an exception from submit is reported like
        // a bad parameter file.
        progress->setJobId(submit());
        CorvaneResources::displayProgressDialog(progress);
        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        int const r = exchange::getToolpathRecords(progress->getJobId(), *records, false);

        if (r > 0) {
            // The toolpath is stored in a nested transaction with a name of its own, and it closes
            // before the display is built from the stored records.
            project->beginTransaction(storeTransaction);
            operation->updateToolpathRecords(records);
            project->endTransaction(true);
            operation->buildModelGNode();
            component::selectComponent(project, operation->getId());
            redrawActiveEditor();
        } else {
            // A failed job is no exception: the operation stays in the project with its
            // parameters, and the outer transaction is still completed.
            reportFailedRegeneration(*operation, r, exchange::jobFailureMessage(progress->getJobId()));
        }
        if (project->getTransactionLevel() > levelBefore)
            project->endTransaction(true);
        return batch && r <= 0 ? 1 : 0;
    } catch (std::exception const& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (project->getTransactionLevel() > levelBefore) {
        // Nothing half-made stays behind; inside a caller's transaction
        // only our level is closed and the caller decides.
        if (levelBefore == 0)
            project->abortTransaction();
        else
            project->endTransaction(true);
    }
    showResourceMessage(MessageKind::Error, std::string("Cannot create the ") + kind + " operation: " + failure);
    return -2;
}

}  // namespace

// The drawing goes to the engine by its path and adds nothing to the project, hence the empty
// addInputs. The local strings outlive the call, so the pointers handed to the engine stay valid
// while the job is submitted.
int createCorvane2xFromFiles(plugin::ProjectPtr const& project, std::map<std::string, std::string>& request)
{
    std::string const paramsXml = request["params_xml"];
    std::string const geomDxf = request["geom_dxf"];
    return createFromFiles(project, request, "2-axis", texts::createCorvane2xJob, texts::regenerateCorvane2x,
                           boost::make_shared<Corvane2xOperation>(), [] {},
                           [&] { return submitCorvane2dJobXMLDXF(paramsXml.c_str(), geomDxf.c_str()); });
}

int createCorvane3xFromFiles(plugin::ProjectPtr const& project, std::map<std::string, std::string>& request)
{
    std::string const paramsXml = request["params_xml"];
    // The order part, stock, check is the order of the arguments at submission, where the entries
    // are taken by index.
    std::string const paths[3] = {request["part_stl"], request["stock_stl"], request["check_stl"]};
    auto addMeshes = [&] {
        // Each mesh given becomes a mesh component beside the operation.
        for (std::string const& path : paths) {
            if (path.empty())
                continue;
            // A file that cannot be read whole fails the job before anything is added.
            exchange::StlMeshPtr read = exchange::readStlFile(path);
            boost::shared_ptr<component::TriMeshComponent> mesh = boost::make_shared<component::TriMeshComponent>();
            project->addComponent(mesh);
            mesh->getMeshForWrite() = read;
        }
    };
    // The engine gets a null pointer for a mesh that was not given, in place of an empty path. The
    // result points into the string passed in, so that string must outlive its use.
    auto text = [](std::string const& s) { return s.empty() ? nullptr : s.c_str(); };
    return createFromFiles(project, request, "3-axis", texts::createCorvane3xJob, texts::regenerateCorvane3x,
                           boost::make_shared<Corvane3xOperation>(), addMeshes, [&] {
                               return submitCorvane3dJobXMLSTL(paramsXml.c_str(), text(paths[0]), text(paths[1]),
                                                               text(paths[2]));
                           });
}

}  // namespace operations
