// The exports of the core plug-in, found by name by the host. They unpack
// the host's arguments and keep exceptions inside; the work is done by the
// plug-in's sources.
#include "Client/PluginInterface.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/Core/ChainCache.h"
#include "Plugins/Core/ChainManagerDialog.h"
#include "Plugins/Core/ChainSelectionEditor.h"
#include "Plugins/Core/CoordinateSystems.h"
#include "Plugins/Core/CoordinateSystemsDialog.h"
#include "Plugins/Core/CoreMessages.h"
#include "Plugins/Core/DebugCommands.h"
#include "Plugins/Core/GeometryImport.h"
#include "Plugins/Core/MeasureWindow.h"
#include "Plugins/Core/MeshExport.h"
#include "Plugins/Core/OperationManagerPage.h"
#include "Plugins/Core/Registration.h"
#include "Plugins/Core/SelectionCommands.h"
#include "Plugins/Core/WxCommands.h"

#include <filesystem>
#include <string>

using plugin::ProjectPtr;

namespace {

// The filters read the host's selection through this const list; each tests the pointer before
// using it, so a null selection disables the command.
typedef plugin::ComponentList const Selected;

// Hands back a copy of the shared pointer, so the command holds its own reference to the project
// while it runs. A null argument becomes an empty pointer, which the called function or the export
// itself has to handle.
boost::shared_ptr<component::Project> projectOf(ProjectPtr* project)
{
    return project ? *project : boost::shared_ptr<component::Project>();
}

// Runs a command; a failure is reported, never thrown to the host.
template <class Body>
int guarded(char const* what, Body body)
{
    // Both handlers are needed: the first can quote what(), the second stops exceptions not
    // derived from std::exception at the plug-in boundary.
    try {
        body();
    } catch (std::exception const& e) {
        krxcore::showError(std::string(what) + " failed: " + e.what());
    } catch (...) {
        krxcore::showError(std::string(what) + " failed.");
    }
    // The result is 0 even after a failure that was reported. An export whose outcome matters to
    // the host must carry it out of the body in a captured variable, as importSTL does with id.
    return 0;
}

// Two levels can be null, the pointer to the shared pointer and the shared pointer itself; either
// gives an empty path, which is still passed on to the importer.
std::string importPath(boost::shared_ptr<plugin::ExchangeCustomData>* request)
{
    return request && *request ? (*request)->m_fileName : std::string();
}

}  // namespace

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    // All registrations share one guarded body, so an exception in an early step skips the later
    // ones; a failure while registering commands also leaves the pages unregistered. The host
    // still gets 0.
    return guarded("Loading the core plug-in", [&] {
        krxcore::registerCommands(rec, krxcore::coreRegistrations());
        // The debug commands are registered on top of the core ones, and only in a debug
        // environment; their exports below are compiled in either way.
        if (krxcore::isDebugEnvironment())
            krxcore::registerCommands(rec, krxcore::debugRegistrations());
        // No other plug-in adds pages: the operation manager is page 0, the
        // layer manager page 1.
        krxcore::registerOperationManagerPage();
        krxcore::registerLayerManagerPage(1);
    });
}

CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface*)
{
    return 0;
}

// The pictures of the commands: Plugins/Core/icons, compiled in; Delete is
// the desktop's own.
char const* findCoreIcon(char const* name);

CORVANE_PLUGIN_EXPORT char const* getCommandIcon(char const* procName)
{
    // The null test must come first, because building a std::string from a null pointer is
    // undefined. A null name is passed on to findCoreIcon.
    if (procName && std::string(procName) == "deleteObjects")
        return "wxART_DELETE";
    return findCoreIcon(procName);
}

// Importers.

// 0 when the file was imported; 1 when it was refused (and said why), so
// that Open keeps the open project.
CORVANE_PLUGIN_EXPORT int importSTL(ProjectPtr* project, boost::shared_ptr<plugin::ExchangeCustomData>* request)
{
    // Starts as a refusal, so an importer that throws leaves -1 and the host gets 1. Zero counts
    // as a valid id: id 0 returns 0, id -1 returns 1.
    int id = -1;
    guarded(krxcore::importStlName, [&] { id = krxcore::importStlFile(projectOf(project), importPath(request)); });
    return id >= 0 ? 0 : 1;
}

CORVANE_PLUGIN_EXPORT int importDXF(ProjectPtr* project, boost::shared_ptr<plugin::ExchangeCustomData>* request)
{
    // Counts what was added, unlike the id in importSTL, so zero is a refusal here: a file that
    // yields nothing returns 1, one that yields three curves returns 0.
    int added = 0;
    guarded(krxcore::importDxfName, [&] { added = krxcore::importDxfFile(projectOf(project), importPath(request)); });
    return added > 0 ? 0 : 1;
}

// Context commands and their filters.

CORVANE_PLUGIN_EXPORT bool deleteObjectsFilter(Selected* selected)
{
    return selected && krxcore::areProgramCommandsEnabled() && krxcore::canDelete(*selected);
}

CORVANE_PLUGIN_EXPORT int deleteObjects(ProjectPtr* project)
{
    return guarded(krxcore::deleteObjectsName, [&] { krxcore::deleteSelectedComponents(projectOf(project)); });
}

CORVANE_PLUGIN_EXPORT bool componentPropertiesDialogFilter(Selected* selected)
{
    return selected && krxcore::isSingleSelection(*selected);
}

CORVANE_PLUGIN_EXPORT int componentPropertiesDialog(ProjectPtr* project)
{
    // The window is modeless, so this returns as soon as it is shown. The guard covers opening it,
    // not the events it handles later.
    return guarded("Properties", [&] { krxcore::showPropertiesWindow(projectOf(project)); });
}

// Offered for one selected chain only.
CORVANE_PLUGIN_EXPORT bool removeChainFilter(Selected* selected)
{
    return selected && krxcore::isSingleChainSelection(*selected);
}

CORVANE_PLUGIN_EXPORT int removeChain(ProjectPtr* project)
{
    guarded("Remove chain", [&] { krxcore::removeSelectedChains(projectOf(project)); });
    return 0;
}

// Bound by name only: the left panel holds the program's own page.
CORVANE_PLUGIN_EXPORT int createOperationManagerDialog(ProjectPtr* project)
{
    return guarded("Toolpath Manager", [&] { krxcore::createOperationManagerDialog(projectOf(project)); });
}

// Bound by name only: no menu entry opens it.
CORVANE_PLUGIN_EXPORT int createChainManagerDialog(ProjectPtr* project)
{
    return guarded("Chain Manager", [&] { krxcore::createChainManagerDialog(projectOf(project)); });
}

// Other plug-ins start a chain selection through this (bound by name), with
// their transaction open; the callback receives the chains at the end.
CORVANE_PLUGIN_EXPORT int selectCurveChains(ProjectPtr const* project,
                                            std::vector<component::ComponentId> const* initialIds, wxWindow* caller,
                                            krxcore::ChainsSelectedCallback const* callback)
{
    // A null project, id list or callback makes this do nothing and still return 0. The caller
    // window is the one pointer passed on unchecked.
    return guarded("Chaining", [&] {
        if (project && initialIds && callback)
            krxcore::selectCurveChains(*project, *initialIds, caller, *callback);
    });
}

CORVANE_PLUGIN_EXPORT bool exportAsMeshFilter(Selected* selected)
{
    return selected && krxcore::isExportableMeshSelection(*selected);
}

CORVANE_PLUGIN_EXPORT int exportAsMesh(ProjectPtr* project)
{
    return guarded("Export as STL file", [&] {
        plugin::ComponentList selected;
        // The command receives only the project, so it reads the selection again and repeats the
        // filter's test. That test has to stay ahead of the write below, which takes the first
        // element and dereferences its mesh without checking either.
        component::getSelectedComponents(projectOf(project), &selected);
        if (!krxcore::isExportableMeshSelection(selected))
            return;
        std::string path;
        // Without a chosen path the command ends quietly, with no message and nothing written.
        if (!krxcore::chooseStlExportPath(&path))
            return;
        std::string error;
        // The writer reports an expected failure through its return value and the error text;
        // exceptions go to the guard instead.
        if (!krxcore::writeMeshFile(*krxcore::exportableMesh(selected.front()), path, &error))
            krxcore::showError(error);
    });
}

CORVANE_PLUGIN_EXPORT bool moveToLayerFilter(Selected* selected)
{
    return selected && krxcore::canMoveToLayer(*selected);
}

CORVANE_PLUGIN_EXPORT int moveToLayer(ProjectPtr* project)
{
    return guarded("Move to Layer", [&] {
        plugin::ComponentList selected;
        component::getSelectedComponents(projectOf(project), &selected);
        // Same test as the filter, repeated on the selection as it is now, since the export can be
        // called by name without the filter.
        if (krxcore::canMoveToLayer(selected))
            krxcore::beginMoveToLayer(projectOf(project));
    });
}

CORVANE_PLUGIN_EXPORT bool curveFilter(Selected* selected)
{
    return selected && krxcore::isCurveSelection(*selected);
}

CORVANE_PLUGIN_EXPORT int togglePartMaterial(ProjectPtr* project)
{
    return guarded(krxcore::togglePartMaterialName,
                   [&] { krxcore::toggleSelectedPartMaterial(projectOf(project)); });
}

// Main menu.

CORVANE_PLUGIN_EXPORT int createOptionsDialog(ProjectPtr*)
{
    // The project argument is ignored; the sheet is opened without reference to any project.
    return guarded("Options", [] { krxcore::showOptionsSheet(); });
}

// The host's coordinate-system box; the host reports what these throw.
CORVANE_PLUGIN_EXPORT int switchActiveCoordinateSystem(ProjectPtr* project,
                                                       boost::shared_ptr<component::Component>* axes)
{
    auto p = projectOf(project);
    // Runs outside guarded, so exceptions reach the host and the core function's own result is
    // returned. A missing project or axes pointer gives -1.
    return p && axes ? krxcore::switchActiveCoordinateSystem(p, *axes) : -1;
}

CORVANE_PLUGIN_EXPORT int editActiveCoordinateSystem(ProjectPtr* project)
{
    // The last argument is what separates this entry from createActiveCoordinateSystem, which
    // opens the same dialog with true.
    return guarded("Coordinate Systems", [&] { krxcore::openCoordinateSystemsDialog(projectOf(project), false); });
}

CORVANE_PLUGIN_EXPORT int coordinateSystemsManager(ProjectPtr* project)
{
    return editActiveCoordinateSystem(project);
}

CORVANE_PLUGIN_EXPORT int createActiveCoordinateSystem(ProjectPtr* project)
{
    auto p = projectOf(project);
    // Refuses with -1 before any dialog opens when there is no project or its project component
    // cannot be found. Once past this point the result is 0, even if opening the dialog fails.
    if (!p || !p->getComponent(p->getProjectComponentId()))
        return -1;
    return guarded("Coordinate Systems", [&] { krxcore::openCoordinateSystemsDialog(p, true); });
}

CORVANE_PLUGIN_EXPORT int deleteActiveCoordinateSystem(ProjectPtr* project)
{
    auto p = projectOf(project);
    // Unguarded like switchActiveCoordinateSystem: the core function's result goes straight back,
    // and -1 stands for no project.
    return p ? krxcore::deleteActiveCoordinateSystem(p) : -1;
}

CORVANE_PLUGIN_EXPORT int measureDistances(ProjectPtr* project)
{
    return guarded("Measure", [&] { krxcore::measureDistances(projectOf(project)); });
}

// Debug menu.

CORVANE_PLUGIN_EXPORT int startJournaling(ProjectPtr*)
{
    return guarded("Start Journaling", [] {
        // The file name is fixed, so successive journals go to the same path as long as the
        // documents folder does not change.
        krxcore::startJournal((std::filesystem::path(krxcore::documentsFolder()) / "krxJournal.txt").string());
    });
}

CORVANE_PLUGIN_EXPORT int stopJournaling(ProjectPtr*)
{
    return guarded("Stop Journaling", [] { krxcore::stopJournal(); });
}

// Registered for the menu; there is nothing to play a journal back yet.
CORVANE_PLUGIN_EXPORT int playbackJournal(ProjectPtr*)
{
    return 0;
}

CORVANE_PLUGIN_EXPORT int resizeWindow(ProjectPtr*)
{
    return guarded("Resize Window", [] { krxcore::resizeMainWindow(); });
}

CORVANE_PLUGIN_EXPORT int markOpsClean(ProjectPtr* project)
{
    return guarded(krxcore::markOperationsCleanName, [&] { krxcore::markOperationsClean(projectOf(project)); });
}

CORVANE_PLUGIN_EXPORT int writeDxf(ProjectPtr* project)
{
    return guarded("Save curves to DXF", [&] {
        std::string error;
        const std::string path = (std::filesystem::path(krxcore::documentsFolder()) / "curves.dxf").string();
        // A false result with an empty error text ends silently; a message appears only when the
        // writer supplied one. exportAsMesh differs in showing whatever text it gets.
        if (!krxcore::writeCurvesDxf(projectOf(project), path, &error) && !error.empty())
            krxcore::showError(error);
    });
}

// The host finds exports by name and passes no switch name, so each switch needs a function of its
// own. For example, displayStatistics becomes an export that calls setDebugSwitch with
// "CORVANE_DISPLAY_STATISTICS" and returns 0.
#define KRXCORE_DEBUG_SWITCH(exportName, variable)              \
    CORVANE_PLUGIN_EXPORT int exportName(ProjectPtr*)           \
    {                                                           \
        krxcore::setDebugSwitch(variable);                      \
        return 0;                                               \
    }

// The first argument becomes the exported symbol, so renaming it breaks any lookup by the old
// name.
KRXCORE_DEBUG_SWITCH(displayJustPreDrilledHoles, "CORVANE_DISPLAY_JUST_PREDRILLED_HOLES")
KRXCORE_DEBUG_SWITCH(dontDisplayPreDrilledHoles, "CORVANE_DONT_DISPLAY_PREDRILLED_HOLES")
KRXCORE_DEBUG_SWITCH(loadPreDrilledHoles, "CORVANE_LOAD_PREDRILLED_HOLES")
KRXCORE_DEBUG_SWITCH(dumpPreDrilledHoles, "CORVANE_DUMP_PREDRILLED_HOLES")
KRXCORE_DEBUG_SWITCH(useOldVersionPreDrilledHoles, "CORVANE_USE_OLD_VERSION_PREDRILLED_HOLES")
KRXCORE_DEBUG_SWITCH(displayStatistics, "CORVANE_DISPLAY_STATISTICS")
KRXCORE_DEBUG_SWITCH(turnDebugLogOn, "CORVANE_LOG_LEVEL")

#undef KRXCORE_DEBUG_SWITCH
