// Base of every element of a project. A component is always owned by a
// boost::shared_ptr held by its project; other components refer to it by
// ComponentId only.
#pragma once

#include "Common/Util/Params.h"
#include "Component/ComponentId.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <loki/Visitor.h>

#include <map>
#include <set>

namespace graphics {
class GNode;
}

namespace component {

class Project;

class Component : public Loki::BaseVisitable<void, Loki::DefaultCatchAll, false>,
                  public boost::enable_shared_from_this<Component> {
public:
    typedef std::map<ComponentId, boost::shared_ptr<graphics::GNode>> GNodeMap;

    Component();
    // Copies share the scene-graph nodes with their source.
    Component(Component const& other);
    Component& operator=(Component const& other);
    ~Component() override;

    LOKI_DEFINE_VISITABLE()

    // Adds the ids of the components this one depends on.
    virtual void getParents(std::set<ComponentId>* parents) const;
    // Called at commit when a component this one depends on changed: 0 not
    // affected, 1 affected (treat as modified), 2 delete me.
    virtual int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int);
    // Copies through the archive into a new, independent component that is
    // added to project (when copy is not empty afterwards).
    virtual void deepCopy(boost::shared_ptr<Project> const& project, boost::shared_ptr<Component>& copy) const;
    // Builds the model node when there is no node yet.
    virtual void buildGNode(ComponentId viewerId);
    virtual void buildModelGNode();
    virtual void postAddCallback();
    // Snapshots the component first.
    virtual util::Parameterized& getParamsForWrite();
    virtual util::Parameterized const& getParams() const;

    ComponentId getId() const { return m_id; }
    boost::shared_ptr<Project> getProject() const { return m_pProject.lock(); }
    ComponentId getLayerId() const { return m_layerId; }
    void setLayerId(ComponentId layerId);

    // The node for viewerId, else the node of the smallest key (the model
    // node when there is one), else empty.
    boost::shared_ptr<graphics::GNode> getGNode(ComponentId viewerId) const;
    boost::shared_ptr<graphics::GNode> getModelGNode() const { return getGNode(-1); }
    GNodeMap const& getGNodeMap() const { return m_gNodes; }
    // Drops every node so the next buildGNode rebuilds; the display flags,
    // selection included, go with the model node.
    void clearGNodes() { m_gNodes.clear(); }

    // Flags of the model node; 0 and no effect without one. Not archived,
    // not undone.
    int getDisplayFlags() const;
    void setDisplayFlags(int flags);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

protected:
    // Installs the model node; "Hidden" non-zero sets the hidden bit.
    void setModelGNode(boost::shared_ptr<graphics::GNode> const& node);
    // For hooks that run while the project adds the component.
    void setLayerIdWithoutSnapshot(ComponentId layerId) { m_layerId = layerId; }
    // Snapshots this component into the open transaction of its project
    // before it changes; does nothing outside a project.
    void preTouch();

private:
    // Reserved to the project.
    friend class Project;
    void setId(ComponentId id) { m_id = id; }
    void setProject(boost::shared_ptr<Project> const& project) { m_pProject = project; }

    ComponentId m_id;
    ComponentId m_layerId;
    util::Parameterized m_params;
    boost::weak_ptr<Project> m_pProject;
    GNodeMap m_gNodes;
};

typedef boost::shared_ptr<Component> ComponentPtr;

}  // namespace component

BOOST_CLASS_VERSION(component::Component, 0)
BOOST_CLASS_EXPORT_KEY2(component::Component, "component::Component")
