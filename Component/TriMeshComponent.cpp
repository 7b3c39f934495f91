/*
 * Keeps a triangle mesh with optional vertex normals as a project component and turns it into a
 * display node. The functions that give write access call preTouch() before a field can change,
 * while buildModelGNode only reads the fields and passes the finished node to the base class. The
 * owning face's identifier drives the parent link, the deletion rule and the shell lookup; -1
 * means that there is no face.
 */
#include "Component/TriMeshComponent.h"

#include "Common/Util/ParamNames.h"
#include "Component/ActiveLayer.h"
#include "Component/FaceComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <cmath>

namespace component {

TriMeshComponent::TriMeshComponent() : m_owningFaceId(-1) {}

TriMeshComponent::TriMeshComponent(TriMeshComponent const& other)
    : Component(other), m_pMesh(other.m_pMesh), m_normals(other.m_normals), m_owningFaceId(other.m_owningFaceId)
{
}

TriMeshComponent& TriMeshComponent::operator=(TriMeshComponent const& other)
{
    Component::operator=(other);
    m_pMesh = other.m_pMesh;
    m_normals = other.m_normals;
    m_owningFaceId = other.m_owningFaceId;
    return *this;
}

TriMeshComponent::~TriMeshComponent() = default;

boost::shared_ptr<TriMeshComponent::Mesh>& TriMeshComponent::getMeshForWrite()
{
    // The caller gets the pointer itself. Copies share the mesh it points to, so a change made
    // inside that mesh shows in them too; putting in a new mesh object leaves them as they were.
    preTouch();
    return m_pMesh;
}

std::vector<geom::VecNd<3>>& TriMeshComponent::getNormalsForWrite()
{
    preTouch();
    return m_normals;
}

void TriMeshComponent::setOwningFaceId(ComponentId id)
{
    preTouch();
    m_owningFaceId = id;
}

ComponentId TriMeshComponent::getShellId() const
{
    if (m_owningFaceId == -1)
        return -1;
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        return -1;
    boost::shared_ptr<FaceComponent> face = boost::dynamic_pointer_cast<FaceComponent>(project->getComponent(m_owningFaceId));
    return face ? face->getShellId() : ComponentId(-1);
}

void TriMeshComponent::getParents(std::set<ComponentId>* parents) const
{
    if (m_owningFaceId != -1)
        parents->insert(m_owningFaceId);
}

int TriMeshComponent::accept(std::set<ComponentId> const&, std::set<ComponentId> const& deletedIds, int)
{
    // Modified identifiers are ignored, and the -1 check keeps a mesh without a face out of the
    // deletion test.
    return m_owningFaceId != -1 && deletedIds.count(m_owningFaceId) ? 2 : 0;
}

void TriMeshComponent::buildModelGNode()
{
    if (!m_pMesh)
        return;
    boost::shared_ptr<graphics::GMesh> node = boost::make_shared<graphics::GMesh>();
    node->m_mesh = m_pMesh;
    node->m_id = getId();

    Mesh const& mesh = *m_pMesh;
    // An empty mesh without normals passes this test too, as 0 equals 0, and is not marked flat.
    if (m_normals.size() == mesh.vertices.size()) {
        node->m_normals = m_normals;
    } else {
        // Flat: one unit normal per facet, zero for a degenerate facet or one
        // that names a vertex the mesh does not have.
        node->m_normals.resize(mesh.faces.size());
        const std::size_t vertexCount = mesh.vertices.size();
        for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
            std::int32_t const* idx = mesh.faces[i].idx;
            bool inRange = true;
            for (int k = 0; k < 3; ++k)
                inRange = inRange && idx[k] >= 0 && std::size_t(idx[k]) < vertexCount;
            if (!inRange)
                continue;
            geom::PointNd<3> const& a = mesh.vertices[std::size_t(idx[0])];
            geom::VecNd<3> n = geom::cross(mesh.vertices[std::size_t(idx[1])] - a, mesh.vertices[std::size_t(idx[2])] - a);
            double s = geom::dot(n, n);
            // Edges (2,0,0) and (0,2,0) give n = (0,0,4) and s = 16, so the factor 1/4 yields
            // (0,0,1). The check on s keeps a zero length out of the division.
            if (s > 0)
                node->m_normals[i] = n * (1.0 / std::sqrt(s));
        }
        // The assignment replaces the node's whole parameter set, so it has to come before
        // FlatShaded is set.
        node->m_params = getParams();
        node->m_params.setParam(util::paramNames::FlatShaded, 1);
    }

    // A smooth mesh takes over the colour alone; a flat one already has it from the copy above.
    int color = 0;
    if (getParams().getParam<int>(util::paramNames::DisplayColor, &color))
        node->m_params.setParam(util::paramNames::DisplayColor, color);
    setModelGNode(node);
}

void TriMeshComponent::postAddCallback() { moveToActiveLayer(*this); }

}  // namespace component
