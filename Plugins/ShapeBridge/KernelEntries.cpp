// The entry points of the Open CASCADE module: the work of the plug-in's
// exports, called through the table the module hands out.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/KernelModule.h"
#include "Plugins/ShapeBridge/ModelingKernelOCC.h"
#include "Plugins/ShapeBridge/RevolvedFloor.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/ShapeOperations.h"
#include "Plugins/ShapeBridge/ShapeText.h"

#include <Standard_Failure.hxx>

#include <boost/make_shared.hpp>

namespace shapebridge {

namespace {

// Open CASCADE's Standard_Failure is no std::exception: it is caught here,
// where its type is known, and never reaches the plug-in.
int importReported(boost::shared_ptr<component::Project> const& project, std::string const& fileName, CadKind kind,
                   IgesImportDialog const& options)
{
    try {
        return importCadFile(project, fileName, kind, options);
    } catch (std::exception const& e) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, e.what());
    } catch (Standard_Failure const& e) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, e.GetMessageString());
    } catch (...) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, "The file could not be imported.");
    }
    return 1;
}

void facesOf(component::Project const& project, FaceIdsToFacesData& request)
{
    for (auto const& entry : findModelFaces(project, request.faceIds))
        request.faces.push_back(makeShapeHandle(entry.second));
}

void makeKernel(boost::shared_ptr<component::Project> const& project, ModelingKernelInterfaceOCCData& request)
{
    request.kernel = boost::make_shared<ModelingKernelInterfaceOCC>(project, request.transform);
}

int sweepToCache(component::Project const& project, SweepHelper const& request)
{
    return sweepFace(project, request, sweepFilePath());
}

void offsetsReported(component::Project& project, OffsetShellData const& request)
{
    createOffsetShell(project, request, [](std::string const& text) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, text);
    });
}

}  // namespace

KernelEntries const& kernelEntries()
{
    static KernelEntries const entries = {sizeof(KernelEntries), &importReported, &saveShapeToText,
                                          &loadShapeFromText,   &facesOf,        &makeKernel,
                                          &sweepToCache,        &offsetsReported, &createFloorMapping};
    return entries;
}

}  // namespace shapebridge

CORVANE_PLUGIN_EXPORT shapebridge::KernelEntries const* shapeBridgeKernelEntries()
{
    return &shapebridge::kernelEntries();
}
