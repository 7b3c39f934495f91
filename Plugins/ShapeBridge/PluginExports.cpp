// The exports of the CAD plug-in, found by name by the host and by the other
// plug-ins. No exception leaves an export except where the caller expects
// one (shape text, kernel requests): the host catches those.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Plugins/ShapeBridge/ShapeBridgeExports.h"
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
    }
    return 1;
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
