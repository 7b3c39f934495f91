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

#include <map>
#include <string>
#include <vector>

using plugin::ProjectPtr;

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    // Job inputs read from files keep their stock caches.
    exchange::setStockCacheTextReader(&exchange::fromStringToStockCache);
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

CORVANE_PLUGIN_EXPORT int createCorvane3xDialog(ProjectPtr*)
{
    return operations::reportOperationKindNotAvailable("Corvane 3-Axis");
}

CORVANE_PLUGIN_EXPORT int createCorvane3xRestDialog(ProjectPtr*)
{
    return operations::reportOperationKindNotAvailable("Corvane 3-Axis Restmill");
}

CORVANE_PLUGIN_EXPORT int createCorvane5xDialog(ProjectPtr*)
{
    return operations::reportOperationKindNotAvailable("Corvane 5-Axis");
}

CORVANE_PLUGIN_EXPORT int createCorvane5xRotaryDialog(ProjectPtr*)
{
    return operations::reportOperationKindNotAvailable("Corvane 5-Axis Rotary");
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

// The stock the selected 3-axis operations leave, as a grid mesh. There is
// no tolerance dialog yet: the default stock tolerance is used.
CORVANE_PLUGIN_EXPORT int createStockFromOperation(ProjectPtr* project)
{
    operations::createStockFromOperations(*project, operations::selected3xOperations(*project), 0.01);
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateCreateStockFromOperation(ProjectPtr* project, plugin::CommandUI* ui)
{
    if (ui)
        ui->enable(operations::canCreateStockFromOperation(*project));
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
