// One height grid in a project, with its placement: the simulated stock of
// operations. Its ForWrite getters take no undo snapshot: playback changes
// the grid many times a second and those changes are not undoable.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriGridMesh.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

namespace component {

class TriGridMeshComponent : public Component {
public:
    typedef topo::mesh::TriGridMesh<float, geom::PointNd<2>> Grid;

    TriGridMeshComponent() = default;
    // Copies share the grid object.
    TriGridMeshComponent(TriGridMeshComponent const&) = default;
    TriGridMeshComponent& operator=(TriGridMeshComponent const&) = default;
    ~TriGridMeshComponent() override;

    LOKI_DEFINE_VISITABLE()

    // A group carrying a copy of the placement around a grid node that
    // shares the grid. Without a grid no node is built: the view's bounding
    // box needs a grid in every grid node.
    void buildModelGNode() override;
    void postAddCallback() override;

    boost::shared_ptr<Grid> const& getMesh() const { return m_pMesh; }
    // No snapshot (see above).
    boost::shared_ptr<Grid>& getMeshForWrite() { return m_pMesh; }
    geom::Transform const& getTransform() const { return m_trf; }
    geom::Transform& getTransformForWrite() { return m_trf; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    boost::shared_ptr<Grid> m_pMesh;
    geom::Transform m_trf;
};

}  // namespace component

BOOST_CLASS_VERSION(component::TriGridMeshComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::TriGridMeshComponent, "component::TriGridMeshComponent")
