#include "Plugins/Operations/OperationMeshes.h"

#include "Component/AxesComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"

#include <boost/make_shared.hpp>

namespace operations {

void appendMesh(OperationMesh const& from, boost::shared_ptr<OperationMesh>& to)
{
    if (!to)
        to = boost::make_shared<OperationMesh>();
    std::int32_t const offset = static_cast<std::int32_t>(to->vertices.size());
    to->vertices.insert(to->vertices.end(), from.vertices.begin(), from.vertices.end());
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

geom::Transform worldToOperationFrame(component::OperationComponent const& operation)
{
    geom::Transform toFrame;
    boost::shared_ptr<component::Project> project = operation.getProject();
    if (project && operation.getAxesId() != -1)
        if (boost::shared_ptr<component::AxesComponent> axes =
                boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(operation.getAxesId()))) {
            toFrame = axes->getTransform();
            toFrame.invert();
        }
    return toFrame;
}

void transformMesh(geom::Transform const& transform, boost::shared_ptr<OperationMesh> const& mesh)
{
    if (mesh)
        for (geom::PointNd<3>& p : mesh->vertices)
            p = transform.transformPoint(p);
}

}  // namespace operations
