// The exports of the CAD plug-in, found by name by the host and by the other
// plug-ins. Registration and the import options need no Open CASCADE; the
// rest forwards to the Open CASCADE module, loaded by the first export that
// needs it (a missing module is reported and the export does nothing). No
// exception leaves an export except where the caller expects one (shape
// text, kernel requests): the host catches those.
#include "Client/PluginInterface.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/KernelModule.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/ShapeBridge/WxImportDialog.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace shapebridge {

// The records live in the plug-in, not in the Open CASCADE module: the
// options dialog must not load it.
IgesImportDialog& igesImportOptions()
{
    static IgesImportDialog record = [] {
        IgesImportDialog r;
        r.m_sewAfterImport = 1;
        return r;
    }();
    return record;
}

IgesImportDialog& stepImportOptions()
{
    static IgesImportDialog record;
    return record;
}

}  // namespace shapebridge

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
    KernelEntries const* kernel = loadedKernel(KernelReport::EveryTime);
    return kernel ? kernel->importCadFile(*project, (*request)->m_fileName, kind, options) : 1;
}

template <class Request>
Request* requestOf(boost::shared_ptr<void> const* request)
{
    return request ? static_cast<Request*>(request->get()) : nullptr;
}

// The readers of the next import start on a thread of their own: loading the
// Open CASCADE module and forking take longer than a dialog should wait to
// open. A missing module is said by the import, not here.
class ReadersAhead {
public:
    ~ReadersAhead()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_thread.joinable())
            m_thread.join();
    }
    void start()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_running)
            return;
        if (m_thread.joinable())
            m_thread.join();
        m_running = true;
        m_thread = std::thread([this] {
            try {
                if (KernelEntries const* kernel = loadedKernel(KernelReport::Never))
                    kernel->startReadersAhead();
            } catch (...) {
                // The import starts its own reader.
            }
            m_running = false;
        });
    }

private:
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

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

CORVANE_PLUGIN_EXPORT int onImportDialogOpening()
{
    static ReadersAhead ahead;
    ahead.start();
    return 0;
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
    if (!helper)
        return 1;
    KernelEntries const* kernel = loadedKernel(KernelReport::Once);
    return kernel ? kernel->saveShapeToText(*helper) : 1;
}

CORVANE_PLUGIN_EXPORT int loadShapeFromString(ProjectPtr const*, boost::shared_ptr<void> const* request)
{
    component::ShellComponent::SerializationHelper* helper = helperOf(request);
    if (!helper)
        return 1;
    KernelEntries const* kernel = loadedKernel(KernelReport::Once);
    return kernel ? kernel->loadShapeFromText(*helper) : 1;
}

CORVANE_PLUGIN_EXPORT int faceIdsToFaces(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    FaceIdsToFacesData* data = requestOf<FaceIdsToFacesData>(request);
    if (!data || !project || !*project)
        return 0;
    if (KernelEntries const* kernel = loadedKernel(KernelReport::Once))
        kernel->faceIdsToFaces(**project, *data);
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
    if (KernelEntries const* kernel = loadedKernel(KernelReport::Once))
        kernel->createModelingKernel(project ? *project : ProjectPtr(), *data);
    return 0;
}

// 0 when the solid was made and written; 1 otherwise. The file goes to the
// user's cache folder, never to a fixed path.
CORVANE_PLUGIN_EXPORT int createSweepFromFace(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    SweepHelper* data = requestOf<SweepHelper>(request);
    if (!data || !project || !*project)
        return 1;
    KernelEntries const* kernel = loadedKernel(KernelReport::Once);
    return kernel ? kernel->sweepFace(**project, *data) : 1;
}

CORVANE_PLUGIN_EXPORT int createOffsetShell(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    OffsetShellData* data = requestOf<OffsetShellData>(request);
    if (!data || !project || !*project)
        return 0;
    // A command of the user's: a missing module is said every time.
    if (KernelEntries const* kernel = loadedKernel(KernelReport::EveryTime))
        kernel->createOffsetShell(**project, *data);
    return 0;
}

CORVANE_PLUGIN_EXPORT int createCorvane5xFloorMapping(ProjectPtr const* project, boost::shared_ptr<void> const* request)
{
    Corvane5xFloorMappingData* data = requestOf<Corvane5xFloorMappingData>(request);
    if (!data || !project)
        return 0;
    if (KernelEntries const* kernel = loadedKernel(KernelReport::Once))
        kernel->createFloorMapping(*project, *data);
    return 0;
}
