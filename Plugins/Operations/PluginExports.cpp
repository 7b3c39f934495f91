// The exports of the operations plug-in, found by name by the host.
#include "Client/PluginInterface.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/StockCacheText.h"
#include "Plugins/Operations/GeomGroupMerge.h"
#include "Plugins/Operations/HolderProfile.h"
#include "Plugins/Operations/JobFiles.h"
#include "Plugins/Operations/OperationCommands.h"
#include "Plugins/Operations/RegressionRuns.h"
#include "Plugins/Operations/StockFromOperations.h"
#include "Plugins/Operations/ToolpathExport.h"
#include "Plugins/Operations/ToolpathImport.h"
#include "Plugins/Operations/XmlFileDialog.h"
#include "Plugins/Operations/RestChainMerge.h"
#include "Plugins/Operations/StockToleranceDialog.h"
#include "Plugins/Operations/StockVerify.h"
#include "Plugins/Operations/StockVerifyData.h"
#include "Plugins/Operations/ToolAxisDisplay.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/Sheets/RotaryTopOfMaterial.h"

#include <map>
#include <string>
#include <vector>

using plugin::ProjectPtr;

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    // Job inputs read from files keep their stock caches.
    exchange::setStockCacheTextReader(&exchange::fromStringToStockCache);
    operations::installStockDialogs();
    operations::installProgramHooks();
    operations::installXmlFileDialog();
    return operations::registerPluginCommands(rec);
}

CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface*)
{
    return 0;
}

CORVANE_PLUGIN_EXPORT int createCorvane2xDialog(ProjectPtr* project)
{
    return operations::createCorvane2x(*project, false);
}

CORVANE_PLUGIN_EXPORT int createCorvane2xRestDialog(ProjectPtr* project)
{
    return operations::createCorvane2x(*project, true);
}

CORVANE_PLUGIN_EXPORT int createCorvane3xDialog(ProjectPtr* project)
{
    return operations::createCorvane3x(*project, false);
}

CORVANE_PLUGIN_EXPORT int createCorvane3xRestDialog(ProjectPtr* project)
{
    return operations::createCorvane3x(*project, true);
}

CORVANE_PLUGIN_EXPORT int createCorvane5xDialog(ProjectPtr* project)
{
    return operations::createCorvane5x(*project, false);
}

CORVANE_PLUGIN_EXPORT int createCorvane5xRotaryDialog(ProjectPtr* project)
{
    return operations::createCorvane5x(*project, true);
}

CORVANE_PLUGIN_EXPORT int updateCorvane2x(ProjectPtr* project, plugin::CommandUI* ui)
{
    operations::updateCreateCommand(*project, ui);
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateCorvane3x(ProjectPtr* project, plugin::CommandUI* ui)
{
    operations::updateCreateCommand(*project, ui);
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateCorvane5x(ProjectPtr* project, plugin::CommandUI* ui)
{
    operations::updateCreateCommand(*project, ui);
    return 0;
}

// Called by name with a std::map of option name to value.
CORVANE_PLUGIN_EXPORT int createCorvane2xXMLDXF(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    std::map<std::string, std::string>* options = static_cast<std::map<std::string, std::string>*>(request->get());
    std::map<std::string, std::string> none;
    return operations::createCorvane2xFromFiles(*project, options ? *options : none);
}

// Called by name with a std::map of option name to value.
CORVANE_PLUGIN_EXPORT int createCorvane3xXMLSTL(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    std::map<std::string, std::string>* options = static_cast<std::map<std::string, std::string>*>(request->get());
    std::map<std::string, std::string> none;
    return operations::createCorvane3xFromFiles(*project, options ? *options : none);
}

// Called by name with a HolderProfileHelper; always 0.
CORVANE_PLUGIN_EXPORT int readHolderProfile(ProjectPtr const*, boost::shared_ptr<void> const* request)
{
    if (HolderProfileHelper* helper = static_cast<HolderProfileHelper*>(request->get()))
        operations::readHolderProfileInto(*helper);
    return 0;
}

// Called by name by the load upgrade with an empty vector of ids, which
// receives the geometry groups to erase: rest operations join the group of
// their chain's first operation, a root holding a single group of groups
// loses that level, and the groups left over are detached; always 0.
CORVANE_PLUGIN_EXPORT int maybeCombineGeomGroupsForVersion5(ProjectPtr const* project,
                                                            boost::shared_ptr<void> const* request)
{
    std::vector<component::ComponentId>* discarded =
        static_cast<std::vector<component::ComponentId>*>(request->get());
    std::vector<component::ComponentId> ignored;
    std::vector<component::ComponentId>* groups = discarded ? discarded : &ignored;
    operations::mergeRestChainsIntoFirstGroup(*project, groups);
    operations::combineGeomGroupsForVersion5(*project, groups);
    operations::unlinkGroupsFromParents(*project, *groups);
    return 0;
}

// Called by name with the folder for the report (a std::string): 1 when a
// regenerated toolpath differs from the stored one.
CORVANE_PLUGIN_EXPORT int runRegressionRegen(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    std::string const* folder = static_cast<std::string const*>(request->get());
    return operations::runRegressionRegen(*project, folder ? *folder : std::string("."));
}

CORVANE_PLUGIN_EXPORT int runRegressionRemake(ProjectPtr* project)
{
    return operations::runRegressionRemake(*project);
}

// The stock the selected 3-axis operations leave, as a grid mesh, after
// the stock tolerance was asked for.
CORVANE_PLUGIN_EXPORT int createStockFromOperation(ProjectPtr* project)
{
    std::vector<component::ComponentId> const ids = operations::selected3xOperations(*project);
    double tolerance = 0.01;
    if (!ids.empty() && operations::askStockTolerance(&tolerance))
        operations::createStockFromOperations(*project, ids, tolerance);
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateCreateStockFromOperation(ProjectPtr* project, plugin::CommandUI* ui)
{
    if (ui)
        ui->enable(operations::canCreateStockFromOperation(*project));
    return 0;
}

// Called by name by the verify bar with its StockVerifyData: a new stock
// cache for the current operation; 0 when one was made, else 1.
CORVANE_PLUGIN_EXPORT int createInitialStockFromOperations(ProjectPtr const* project,
                                                           boost::shared_ptr<void> const* request)
{
    StockVerifyData* data = static_cast<StockVerifyData*>(request->get());
    return data ? operations::createInitialStock(*project, *data) : 1;
}

// Called by name by the verify bar: cuts its next records into the cache;
// 0 after a step, 1 when the current toolpath has no records.
CORVANE_PLUGIN_EXPORT int updateStockCacheFromOperation(ProjectPtr const*, boost::shared_ptr<void> const* request)
{
    StockVerifyData* data = static_cast<StockVerifyData*>(request->get());
    return data ? operations::updateStockCache(*data) : 1;
}

// Debug: shows a stock cache file as a grid mesh. It asks with the same
// "Import XML File" dialog as the pre-drilled holes.
CORVANE_PLUGIN_EXPORT int loadStockCache(ProjectPtr* project)
{
    std::string path;
    if (operations::askXmlFile(&path))
        operations::loadStockCacheFile(*project, path);
    return 0;
}

// Debug: the tool axes of the last 5-axis job's mesh files as lines.
CORVANE_PLUGIN_EXPORT int displayToolAxisVectors(ProjectPtr* project)
{
    operations::displayToolAxisVectors(*project, operations::toolAxisMeshPath("floorAxisMesh.stl"),
                                       operations::toolAxisMeshPath("toolAxisMesh.stl"));
    return 0;
}

// Debug commands: job files, toolpath export and import.
CORVANE_PLUGIN_EXPORT int loadCorvane2xXML(ProjectPtr* project)
{
    return operations::loadCorvane2xXML(*project);
}

CORVANE_PLUGIN_EXPORT int loadCorvane3xXML(ProjectPtr* project)
{
    return operations::loadCorvane3xXML(*project);
}

CORVANE_PLUGIN_EXPORT int loadCorvane5xXML(ProjectPtr* project)
{
    return operations::loadCorvane5xXML(*project);
}

CORVANE_PLUGIN_EXPORT int loadToolpathXML(ProjectPtr* project)
{
    return operations::loadToolpathXML(*project);
}

CORVANE_PLUGIN_EXPORT int loadToolpathCLSF(ProjectPtr* project)
{
    return operations::loadToolpathCLSF(*project);
}

CORVANE_PLUGIN_EXPORT int exportToXML(ProjectPtr* project)
{
    return operations::exportToXML(*project);
}

CORVANE_PLUGIN_EXPORT int exportToDXF(ProjectPtr* project)
{
    return operations::exportToDXF(*project);
}

CORVANE_PLUGIN_EXPORT int updateExportToXML(ProjectPtr* project, plugin::CommandUI* ui)
{
    if (ui)
        ui->enable(operations::canExportOperations(*project));
    return 0;
}
