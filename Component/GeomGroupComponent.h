// A node of the geometry-group tree. Each group has a parent (-1 for the
// root) and thirteen member lists indexed by geometry type: 0 holds the
// coordinate system, 6 the child groups and operations in display order,
// the others the geometry that operations below the group machine. A group
// or operation without members of a type inherits the nearest ancestor's.
// The name is the parameter "Name".
//
// Walks over the tree stop at a group they have already visited, so a
// parent cycle from a damaged file cannot hang or overflow the stack.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <functional>
#include <vector>

namespace component {

class GeomGroupComponent : public Component {
public:
    static const int numGeomTypes = 13;
    static const int coordinateSystemType = 0;
    static const int childrenType = 6;

    GeomGroupComponent();
    GeomGroupComponent(GeomGroupComponent const&) = default;
    GeomGroupComponent& operator=(GeomGroupComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    // The parent and every member, children included.
    void getParents(std::set<ComponentId>* parents) const override;
    // 2 when the parent is deleted; drops deleted members (1); 1 when the
    // parent or a member outside the child list changed.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    // The copy becomes a sibling when this is the active group, else a
    // child of the active group. It owns copies of the sub-groups,
    // operations and curve chains and shares every other member.
    void deepCopy(boost::shared_ptr<Project> const& project, boost::shared_ptr<Component>& copy) const override;
    // An empty group node: groups draw nothing themselves.
    void buildModelGNode() override;
    // Attaches the group to the active group, or the root group.
    void postAddCallback() override;

    ComponentId getParentId() const { return m_parentId; }
    void setParentId(ComponentId id);
    // type must be 0 to 12 (std::out_of_range otherwise).
    std::vector<ComponentId> const& getGeomIds(int type) const;
    std::vector<ComponentId>& getGeomIdsForWrite(int type);
    // This group's list when not empty, else the nearest ancestor's that is
    // not; the walk stops (with an empty list) at a parent that is not a
    // group or was visited already.
    std::vector<ComponentId> const& getGeomIdsWithInheritance(int type) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    ComponentId m_parentId;
    std::vector<std::vector<ComponentId>> m_geomIds;
};

// The group, starting at groupId and going up through the parents, whose
// list of the type is not empty; -1 when the walk leaves the tree, meets a
// parent that is not a group or comes back to a group it has seen.
ComponentId getGeomGroupProviderId(boost::shared_ptr<Project> const& project, ComponentId groupId, int type);

// Appends the operations below group, depth first in list order; with
// selectedOnly only the selected ones, except below a selected group, which
// stands for all its descendants. A group reached twice is walked once.
void getDescendantOperationIds(boost::shared_ptr<GeomGroupComponent> const& group, bool selectedOnly,
                               std::vector<ComponentId>* out);

// Set while the geometry editing dialog is open; false at start.
void setGeomGroupEditingMode(bool editing);
bool getGeomGroupEditingMode();

// Operations and curve chains are defined by other modules. Each installs
// the test that recognises its components, so that groups can copy and walk
// them without depending on those modules; without a test no component is
// of that kind.
typedef std::function<bool(Component const&)> ComponentKindTest;
void setGeomGroupOperationTest(ComponentKindTest test);
void setGeomGroupCurveChainTest(ComponentKindTest test);
bool isGeomGroupOperation(Component const& component);
bool isGeomGroupCurveChain(Component const& component);

}  // namespace component

BOOST_CLASS_VERSION(component::GeomGroupComponent, 4)
BOOST_CLASS_EXPORT_KEY2(component::GeomGroupComponent, "component::GeomGroupComponent")
