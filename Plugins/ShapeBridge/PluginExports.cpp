// The exports of the CAD plug-in, found by name by the host and by the other
// plug-ins. No exception leaves an export except where the caller expects
// one (shape text, kernel requests): the host catches those.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Plugins/ShapeBridge/ShapeBridgeExports.h"
#include "Plugins/ShapeBridge/ModelingKernelOCC.h"
#include "Plugins/ShapeBridge/RevolvedFloor.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/ShapeOperations.h"
#include "Plugins/ShapeBridge/ShapeText.h"
#include "Plugins/ShapeBridge/WxImportDialog.h"

#include <Standard_Failure.hxx>

using plugin::ProjectPtr;
using namespace shapebridge;

namespace {

const char* const igesFilter = "IGES files (*.IGS;*.IGES)|*.IGS;*.IGES|";
const char* const stepFilter = "STEP files (*.STP, *.STEP)|*.STP;*.STEP|";

int runImport(ProjectPtr* project, boost::shared_ptr<plugin::ExchangeCustomData>* request, CadKind kind,
              IgesImportDialog const& options)
{
    if (!project || !request || !*request)
        return 1;
    try {
        return importCadFile(*project, (*request)->m_fileName, kind, options);
    } catch (std::exception const& e) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, e.what());
    } catch (Standard_Failure const& e) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, e.GetMessageString());
    } catch (...) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, "The file could not be imported.");
    }
    return 1;
}

template <class Request>
Request* requestOf(boost::shared_ptr<void> const* request)
{
    return request ? static_cast<Request*>(request->get()) : nullptr;
}

component::ShellComponent::SerializationHelper* helperOf(boost::shared_ptr<void> const* request)
{
    return request ? static_cast<component::ShellComponent::SerializationHelper*>(request->get()) : nullptr;
}

}  // namespace

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    igesImportOptions().m_sewAfterImport = 1;
    stepImportOptions().m_sewAfterImport = 0;
    int const flags = plugin::importerFlagImport | plugin::importerFlagHasOptions;
    rec->addImporter(rec, "importIGES", "importIGES_Options", flags, igesFilter);
    rec->addImporter(rec, "importSTEP", "importSTEP_Options", flags, stepFilter);
    return 0;
}

CORVANE_PLUGIN_EXPORT int importSTEP(ProjectPtr* project, boost::shared_ptr<plugin::ExchangeCustomData>* request)
{
    return runImport(project, request, CadKind::Step, stepImportOptions());
}

CORVANE_PLUGIN_EXPORT int importIGES(ProjectPtr* project, boost::shared_ptr<plugin::ExchangeCustomData>* request)
{
    return runImport(project, request, CadKind::Iges, igesImportOptions());
}

CORVANE_PLUGIN_EXPORT int importIGES_Options()
{
    IgesImportDialog& options = igesImportOptions();
    options.m_sewAfterImport = 1;
    options.followUnitSystem(component::isMetricUnits());
    showImportOptionsDialog(options);
    return 0;
}

CORVANE_PLUGIN_EXPORT int importSTEP_Options()
{
    IgesImportDialog& options = stepImportOptions();
    options.followUnitSystem(component::isMetricUnits());
    showImportOptionsDialog(options);
    return 0;
}

CORVANE_PLUGIN_EXPORT int saveShapeToString(ProjectPtr const*, boost::shared_ptr<void> const* request)
{
    component::ShellComponent::SerializationHelper* helper = helperOf(request);
    return helper ? saveShapeToText(*helper) : 1;
}

CORVANE_PLUGIN_EXPORT int loadShapeFromString(ProjectPtr const*, boost::shared_ptr<void> const* request)
{
    component::ShellComponent::SerializationHelper* helper = helperOf(request);
    return helper ? loadShapeFromText(*helper) : 1;
}

CORVANE_PLUGIN_EXPORT int faceIdsToFaces(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    FaceIdsToFacesData* data = requestOf<FaceIdsToFacesData>(request);
    if (!data || !project || !*project)
        return 0;
    for (auto const& entry : findModelFaces(**project, data->faceIds))
        data->faces.push_back(makeShapeHandle(entry.second));
    return 0;
}

CORVANE_PLUGIN_EXPORT int shellIdToShell(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    ShellIdToShellData* data = requestOf<ShellIdToShellData>(request);
    if (!data || !project || !*project)
        return 0;
    auto shell = boost::dynamic_pointer_cast<component::ShellComponent>((*project)->getComponent(data->shellId));
    if (shell)
        data->shell = shell;
    return 0;
}

CORVANE_PLUGIN_EXPORT int createModelingKernelInterfaceOCC(ProjectPtr const* project,
                                                           boost::shared_ptr<void> const* request)
{
    ModelingKernelInterfaceOCCData* data = requestOf<ModelingKernelInterfaceOCCData>(request);
    if (!data)
        return 0;
    data->kernel = boost::make_shared<ModelingKernelInterfaceOCC>(project ? *project : ProjectPtr(), data->transform);
    return 0;
}

// 0 when the solid was made and written; 1 otherwise. The file goes to the
// user's cache folder, never to a fixed path.
CORVANE_PLUGIN_EXPORT int createSweepFromFace(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    SweepHelper* data = requestOf<SweepHelper>(request);
    if (!data || !project || !*project)
        return 1;
    return sweepFace(**project, *data, sweepFilePath());
}

CORVANE_PLUGIN_EXPORT int createOffsetShell(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    OffsetShellData* data = requestOf<OffsetShellData>(request);
    if (!data || !project || !*project)
        return 0;
    shapebridge::createOffsetShell(**project, *data, [](std::string const& text) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, text);
    });
    return 0;
}

CORVANE_PLUGIN_EXPORT int createCorvane5xFloorMapping(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    Corvane5xFloorMappingData* data = requestOf<Corvane5xFloorMappingData>(request);
    if (data && project)
        shapebridge::createFloorMapping(*project, *data);
    return 0;
}
