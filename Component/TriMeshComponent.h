// One triangle mesh in a project: an STL mesh, a meshed face of an imported
// solid, or a stock body. Meshes with one normal per vertex are drawn
// smooth, others flat with a normal per facet. A meshed face names its face
// component; deleting the face deletes the mesh.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {

class TriMeshComponent : public Component {
public:
    typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> Mesh;

    TriMeshComponent();
    // Copies share the mesh object.
    TriMeshComponent(TriMeshComponent const& other);
    TriMeshComponent& operator=(TriMeshComponent const& other);
    ~TriMeshComponent() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<ComponentId>* parents) const override;
    // 2 when the owning face was deleted, else 0.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    // A mesh node sharing the mesh; no node without a mesh.
    void buildModelGNode() override;
    void postAddCallback() override;

    boost::shared_ptr<Mesh> const& getMesh() const { return m_pMesh; }
    boost::shared_ptr<Mesh>& getMeshForWrite();
    // Used only when there are exactly as many normals as vertices.
    std::vector<geom::VecNd<3>> const& getNormals() const { return m_normals; }
    std::vector<geom::VecNd<3>>& getNormalsForWrite();
    ComponentId getOwningFaceId() const { return m_owningFaceId; }
    void setOwningFaceId(ComponentId id);
    // The shell of the owning face; -1 for every missing link.
    ComponentId getShellId() const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    boost::shared_ptr<Mesh> m_pMesh;
    std::vector<geom::VecNd<3>> m_normals;
    ComponentId m_owningFaceId;
};

}  // namespace component

BOOST_CLASS_VERSION(component::TriMeshComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::TriMeshComponent, "component::TriMeshComponent")
