/*
 * Gathers triangle meshes for an operation into one target mesh that each collector appends to,
 * and supplies the transforms between world and operation coordinates. appendMesh is the single
 * place where meshes are joined, so facet indices are shifted there and nowhere else.
 * collectSurfaceMeshes takes two routes: stored meshes are copied and mapped by toFrame, while
 * meshes of faces are triangulated again through the kernel, which needs the face handles and then
 * each face's shell from the shape plug-in first.
 */
#include "Plugins/Operations/OperationMeshes.h"

#include "Common/Util/Assert.h"
#include "Component/AxesComponent.h"
#include "Component/FaceComponent.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/ModelingKernelInterface.h"
#include "Exchange/PluginRequests.h"

#include <boost/make_shared.hpp>

#include <string>

namespace operations {

void appendMesh(OperationMesh const& from, boost::shared_ptr<OperationMesh>& to)
{
    if (!to)
        to = boost::make_shared<OperationMesh>();
    // Must be read before the insert below: with 4 vertices already in the target, a facet 0, 1, 2
    // becomes 4, 5, 6.
    std::int32_t const offset = static_cast<std::int32_t>(to->vertices.size());
    to->vertices.insert(to->vertices.end(), from.vertices.begin(), from.vertices.end());
    // Each facet is taken by value, so shifting its indices leaves the source mesh unchanged.
    for (topo::mesh::TriMeshFacet f : from.faces) {
        for (int k = 0; k < 3; ++k)
            f.idx[k] += offset;
        to->faces.push_back(f);
    }
}

void appendComponentMeshes(boost::shared_ptr<component::Project> const& project,
                           std::vector<component::ComponentId> const& ids, boost::shared_ptr<OperationMesh>& to)
{
    if (!project)
        return;
    for (component::ComponentId id : ids)
        if (boost::shared_ptr<component::TriMeshComponent> mesh =
                boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id)))
            if (mesh->getMesh())
                appendMesh(*mesh->getMesh(), to);
}

geom::Transform operationFrameToWorld(component::OperationComponent const& operation)
{
    boost::shared_ptr<component::Project> project = operation.getProject();
    // An id of -1 means no axes; an id that does not lead to an axes component falls through to
    // the identity as well.
    if (project && operation.getAxesId() != -1)
        if (boost::shared_ptr<component::AxesComponent> axes =
                boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(operation.getAxesId())))
            return axes->getTransform();
    return geom::Transform();
}

geom::Transform worldToOperationFrame(component::OperationComponent const& operation)
{
    geom::Transform toFrame = operationFrameToWorld(operation);
    toFrame.invert();
    return toFrame;
}

void collectSurfaceMeshes(boost::shared_ptr<exchange::ModelingKernelInterface> const& kernel,
                          boost::shared_ptr<component::Project> const& project, geom::Transform const& toFrame,
                          std::vector<component::ComponentId> const& ids, double tolerance,
                          boost::shared_ptr<OperationMesh>& to)
{
    if (!project)
        return;
    auto appendMapped = [&](component::TriMeshComponent const& mesh) {
        if (!mesh.getMesh())
            return;
        // Works on a copy because the component's own mesh has to stay in world coordinates.
        OperationMesh copy = *mesh.getMesh();
        for (geom::PointNd<3>& p : copy.vertices)
            p = toFrame.transformPoint(p);
        appendMesh(copy, to);
    };
    // faceMeshes and faces->faceIds grow together, so index i means the same entry in both. Plain
    // meshes are appended at once and faces later: ids of plain A, face F, plain B give the order
    // A, B, F.
    std::vector<boost::shared_ptr<component::TriMeshComponent>> faceMeshes;
    auto faces = boost::make_shared<FaceIdsToFacesData>();
    for (component::ComponentId id : ids) {
        auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id));
        if (!mesh)
            continue;
        if (mesh->getOwningFaceId() == -1) {
            appendMapped(*mesh);
        } else {
            faceMeshes.push_back(mesh);
            faces->faceIds.push_back(mesh->getOwningFaceId());
        }
    }
    if (faceMeshes.empty())
        return;
    boost::shared_ptr<component::Project> caller = project;
    if (kernel) {
        // call shares ownership of the object faces points to, so the plug-in's answer is read
        // back through faces.
        boost::shared_ptr<void> call = faces;
        callPluginFunction2(component::ShellComponent::shapeModuleName, "faceIdsToFaces", &caller, &call);
    }
    for (std::size_t i = 0; i < faceMeshes.size(); ++i) {
        component::ComponentId const faceId = faces->faceIds[i];
        auto face = boost::dynamic_pointer_cast<component::FaceComponent>(project->getComponent(faceId));
        // Without a kernel no handles were asked for, and an answer may be shorter than the
        // request; a missing handle counts as null and leads to the stored mesh.
        boost::shared_ptr<void> const handle = i < faces->faces.size() ? faces->faces[i] : nullptr;
        // A new request for each face, so that a failed lookup cannot pick up the shell of the
        // face before it.
        auto shell = boost::make_shared<ShellIdToShellData>();
        if (kernel && face && face->getShellId() != -1 && handle) {
            shell->shellId = face->getShellId();
            boost::shared_ptr<void> call = shell;
            callPluginFunction2(component::ShellComponent::shapeModuleName, "shellIdToShell", &caller, &call);
        }
        if (!shell->shell) {
            appendMapped(*faceMeshes[i]);
            continue;
        }
        exchange::ModelingKernelInterface::MeshPtr mesh;
        std::vector<geom::PointNd<2>> uvs;
        // Reached only with a shell, which is requested only when kernel is not null, so kernel
        // needs no second test.
        kernel->triangulateFace(shell->shell, handle, tolerance, 5.0, &mesh, &uvs);
        bool const meshed = mesh && !mesh->faces.empty();
        // Has to leave the function before mesh is dereferenced below; meshes appended up to then
        // remain in the target.
        if (!meshed)
            util::assertionFailed("Failed to create mesh on face id " + std::to_string(faceId),
                                  CORVANE_ASSERTION_TEXT(meshed), __LINE__);
        appendMesh(*mesh, to);
    }
}

// Changes the vertices in place, so every holder of the shared mesh sees the result, and a second
// call maps them again.
void transformMesh(geom::Transform const& transform, boost::shared_ptr<OperationMesh> const& mesh)
{
    if (mesh)
        for (geom::PointNd<3>& p : mesh->vertices)
            p = transform.transformPoint(p);
}

}  // namespace operations
