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

// One handle per id, in order: an empty one where no face was found, so
// that the caller's i-th face stays the i-th id.
void facesOf(component::Project const& project, FaceIdsToFacesData& request)
{
    std::vector<std::pair<component::ComponentId, TopoDS_Face>> const found =
        findModelFaces(project, request.faceIds);
    std::size_t k = 0;
    for (component::ComponentId id : request.faceIds) {
        if (k < found.size() && found[k].first == id)
            request.faces.push_back(makeShapeHandle(found[k++].second));
        else
            request.faces.push_back(nullptr);
    }
}

void makeKernel(boost::shared_ptr<component::Project> const& project, ModelingKernelInterfaceOCCData& request)
{
    request.kernel = boost::make_shared<ModelingKernelInterfaceOCC>(project, request.transform);
}

int sweepToCache(component::Project const& project, SweepHelper const& request)
{
    return sweepFace(project, request, sweepFilePath());
}

void startReadersAhead()
{
    startReaderAhead(CadKind::Step);
    startReaderAhead(CadKind::Iges);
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
                                          &sweepToCache,        &offsetsReported, &createFloorMapping,
                                          &startReadersAhead};
    return entries;
}

}  // namespace shapebridge

CORVANE_PLUGIN_EXPORT shapebridge::KernelEntries const* shapeBridgeKernelEntries()
{
    return &shapebridge::kernelEntries();
}
