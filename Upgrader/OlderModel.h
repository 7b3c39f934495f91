// The upgrader's own reduced component model: the component classes at the
// class versions of the older build, a project that holds them in a map, and
// nothing else (no transactions, undo, signals or scene graph). The records
// read every older version of a class and write that build's version, which
// the main program reads as an older version and brings up to date itself.
#pragma once

#include "Common/Util/Params.h"
#include "Upgrader/ClassVersions.h"
#include "Component/ComponentId.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriGridMesh.h"
#include "GeomImpl/TriMesh.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace exchange {
struct ToolpathRecords;
}

namespace graphics {

// The stored part of a viewer's drawing state.
class Drawer {
public:
    Drawer();
    virtual ~Drawer() = default;

    component::ComponentId viewerId;
    double modelMatrix[16];
    geom::BoundingBox<geom::PointNd<3>> boundingBox;
    int drawingFlags = 2;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

}  // namespace graphics

namespace component {

class Project;
class ProjectComponent;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;

    // Runs when the project adds the component; most kinds do nothing.
    virtual void postAddCallback() {}
    virtual util::Parameterized& getParamsForWrite() { return m_params; }
    virtual util::Parameterized const& getParams() const { return m_params; }

    ComponentId getId() const { return m_id; }
    void setId(ComponentId id) { m_id = id; }
    ComponentId getLayerId() const { return m_layerId; }
    void setLayerId(ComponentId id) { m_layerId = id; }
    void setProject(boost::shared_ptr<Project> const& project) { m_project = project; }
    boost::shared_ptr<Project> getProject() const { return m_project.lock(); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

protected:
    util::Parameterized m_params;
    ComponentId m_id = -1;
    ComponentId m_layerId = -1;

private:
    boost::weak_ptr<Project> m_project;
};

class AxesComponent : public Component {
public:
    geom::Transform trf;
    bool isWorld = false;
    bool isActive = true;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class CurveChainComponent : public Component {
public:
    std::vector<ComponentId> curveIds;
    std::vector<int> flags;
    bool isClosed = true;
    std::string name;
    double chainTol = 0.001;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class CurveComponent : public Component {
public:
    boost::shared_ptr<geom::ParametricCurve<3>> curve;
    ComponentId owningEdgeId = -1;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class FaceComponent : public Component {
public:
    ComponentId surfaceId = -1;
    ComponentId shellId = -1;
    int tag = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class LayerComponent : public Component {
public:
    std::string name;
    bool isVisible = true;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class OperationComponent : public Component {
public:
    void postAddCallback() override;

    boost::shared_ptr<exchange::ToolpathRecords> records;
    bool needsRegen = true;
    ComponentId setupId = -1;
    ComponentId axesId = -1;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class OperationSetupComponent : public Component {
public:
    void postAddCallback() override;

    std::vector<ComponentId> opIds;
    ComponentId machiningAxesId = -1;
    std::vector<ComponentId> stockIds;
    int stockType = 2;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class ProjectComponent : public Component {
public:
    std::vector<ComponentId> viewerIds;
    // Not part of the record: the layers added while upgrading land here
    // and reach the file as components of the map.
    std::vector<ComponentId> layerIds;
    ComponentId activeLayerId = -1;
    ComponentId activeOperationSetupId = -1;
    ComponentId activeAxesId = -1;
    ComponentId worldAxesId = -1;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class PlaneCurveComponent : public Component {
public:
    boost::shared_ptr<geom::ParametricCurve<2>> curve;
    geom::Transform trf;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class ShellComponent : public Component {
public:
    std::vector<ComponentId> faceIds;
    std::vector<ComponentId> edgeIds;
    geom::Transform trf;
    // The shell's model as text, kept as it was read.
    std::string model;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class TriGridMeshComponent : public Component {
public:
    boost::shared_ptr<topo::mesh::TriGridMesh<float, geom::PointNd<2>>> mesh;
    geom::Transform trf;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class TriMeshComponent : public Component {
public:
    boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> mesh;
    std::vector<geom::VecNd<3>> normals;
    ComponentId owningFaceId = -1;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class ViewerComponent : public Component {
public:
    boost::shared_ptr<graphics::Drawer> drawer;
    geom::Transform trf;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

// The project's component map; an entry that cannot be read is dropped and
// reading goes on with the next one.
class SafeSerializableComponentMap : public std::map<ComponentId, boost::shared_ptr<Component>> {
public:
    std::size_t numDroppedEntries() const { return m_numDroppedEntries; }

    template <class Archive>
    void save(Archive& ar, const unsigned int version) const;
    template <class Archive>
    void load(Archive& ar, const unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    std::size_t m_numDroppedEntries = 0;
};

class Project : public boost::enable_shared_from_this<Project> {
public:
    virtual ~Project() = default;

    // The component with that id, or none.
    boost::shared_ptr<Component> getComponent(ComponentId id) const;
    // Stores the component under the next id, links it to the project, puts
    // it on the active layer when there is a project component and runs its
    // postAddCallback; returns the id.
    ComponentId addComponent(boost::shared_ptr<Component> const& component);
    // The component named by projectComponentId when it is a project
    // component; else none.
    boost::shared_ptr<ProjectComponent> getProjectComponent() const;

    SafeSerializableComponentMap& getComponents() { return m_components; }
    SafeSerializableComponentMap const& getComponents() const { return m_components; }
    ComponentId getNextId() const { return m_nextId; }
    ComponentId getProjectComponentId() const { return m_projectComponentId; }
    void setNextId(ComponentId id) { m_nextId = id; }
    void setProjectComponentId(ComponentId id) { m_projectComponentId = id; }
    // The class version of the record this project was read from; the
    // written version otherwise.
    int getLoadedVersion() const { return m_loadedVersion; }

    template <class Archive>
    void save(Archive& ar, const unsigned int version) const;
    template <class Archive>
    void load(Archive& ar, const unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    SafeSerializableComponentMap m_components;
    ComponentId m_nextId = 0;
    ComponentId m_projectComponentId = -1;
    int m_loadedVersion = 4;
};

}  // namespace component

BOOST_CLASS_VERSION(graphics::Drawer, UPGRADER_VERSION_Drawer)
BOOST_CLASS_VERSION(component::Component, UPGRADER_VERSION_Component)
BOOST_CLASS_VERSION(component::AxesComponent, UPGRADER_VERSION_AxesComponent)
BOOST_CLASS_VERSION(component::CurveChainComponent, UPGRADER_VERSION_CurveChainComponent)
BOOST_CLASS_VERSION(component::CurveComponent, UPGRADER_VERSION_CurveComponent)
BOOST_CLASS_VERSION(component::FaceComponent, UPGRADER_VERSION_FaceComponent)
BOOST_CLASS_VERSION(component::LayerComponent, UPGRADER_VERSION_LayerComponent)
BOOST_CLASS_VERSION(component::OperationComponent, UPGRADER_VERSION_OperationComponent)
BOOST_CLASS_TRACKING(component::OperationComponent, boost::serialization::track_always)
BOOST_CLASS_VERSION(component::OperationSetupComponent, UPGRADER_VERSION_OperationSetupComponent)
BOOST_CLASS_VERSION(component::ProjectComponent, UPGRADER_VERSION_ProjectComponent)
BOOST_CLASS_VERSION(component::PlaneCurveComponent, UPGRADER_VERSION_PlaneCurveComponent)
BOOST_CLASS_VERSION(component::ShellComponent, UPGRADER_VERSION_ShellComponent)
BOOST_CLASS_VERSION(component::TriGridMeshComponent, UPGRADER_VERSION_TriGridMeshComponent)
BOOST_CLASS_VERSION(component::TriMeshComponent, UPGRADER_VERSION_TriMeshComponent)
BOOST_CLASS_VERSION(component::ViewerComponent, UPGRADER_VERSION_ViewerComponent)
BOOST_CLASS_VERSION(component::SafeSerializableComponentMap, UPGRADER_VERSION_SafeSerializableComponentMap)
BOOST_CLASS_VERSION(component::Project, UPGRADER_VERSION_Project)

BOOST_CLASS_EXPORT_KEY2(component::Component, "component::Component")
BOOST_CLASS_EXPORT_KEY2(component::AxesComponent, "component::AxesComponent")
BOOST_CLASS_EXPORT_KEY2(component::CurveChainComponent, "component::CurveChainComponent")
BOOST_CLASS_EXPORT_KEY2(component::CurveComponent, "component::CurveComponent")
BOOST_CLASS_EXPORT_KEY2(component::FaceComponent, "component::FaceComponent")
BOOST_CLASS_EXPORT_KEY2(component::LayerComponent, "component::LayerComponent")
BOOST_CLASS_EXPORT_KEY2(component::OperationComponent, "component::OperationComponent")
BOOST_CLASS_EXPORT_KEY2(component::OperationSetupComponent, "component::OperationSetupComponent")
BOOST_CLASS_EXPORT_KEY2(component::ProjectComponent, "component::ProjectComponent")
BOOST_CLASS_EXPORT_KEY2(component::PlaneCurveComponent, "component::PlaneCurveComponent")
BOOST_CLASS_EXPORT_KEY2(component::ShellComponent, "component::ShellComponent")
BOOST_CLASS_EXPORT_KEY2(component::TriGridMeshComponent, "component::TriGridMeshComponent")
BOOST_CLASS_EXPORT_KEY2(component::TriMeshComponent, "component::TriMeshComponent")
BOOST_CLASS_EXPORT_KEY2(component::ViewerComponent, "component::ViewerComponent")
