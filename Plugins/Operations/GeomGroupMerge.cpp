/*
 * Takes a redundant middle level out of a project's geometry-group tree in two phases. The checks
 * come first and return before anything is changed, so a tree of another shape stays exactly as it
 * was. Only then are the middle group's children re-parented, given the lists they relied on it
 * for, and linked to the root in its place.
 */
#include "Plugins/Operations/GeomGroupMerge.h"

#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <algorithm>

namespace operations {

using component::ComponentId;
using component::GeomGroupComponent;

namespace {

const int geomTypeCount = 13;
const int childrenType = component::OperationComponent::ChildrenGeomType;

boost::shared_ptr<GeomGroupComponent> groupOf(component::Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<GeomGroupComponent>(project.getComponent(id));
}

}  // namespace

void combineGeomGroupsForVersion5(boost::shared_ptr<component::Project> const& project,
                                  std::vector<ComponentId>* discarded)
{
    if (!project)
        return;
    boost::shared_ptr<component::ProjectComponent> projectComponent =
        boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
    if (!projectComponent)
        return;
    boost::shared_ptr<GeomGroupComponent> root = groupOf(*project, projectComponent->getRootGeomGroupId());
    if (!root || root->getGeomIds(childrenType).size() != 1)
        return;
    boost::shared_ptr<GeomGroupComponent> middle = groupOf(*project, root->getGeomIds(childrenType).front());
    // A group without children is not a level of groups: flattening would
    // lose it and its geometry.
    if (!middle || middle->getGeomIds(childrenType).empty())
        return;
    std::vector<boost::shared_ptr<GeomGroupComponent>> children;
    for (ComponentId id : middle->getGeomIds(childrenType)) {
        // One id that is missing or names another kind of component ends the merge here, which is
        // why the children are collected before the first one is changed.
        boost::shared_ptr<GeomGroupComponent> child = groupOf(*project, id);
        if (!child)
            return;
        children.push_back(child);
    }

    for (boost::shared_ptr<GeomGroupComponent> const& child : children) {
        child->setParentId(root->getId());
        // A child's own list wins: with {7} in the middle group, a child with an empty list gets
        // {7} and a child with {9} keeps {9}. The children type is skipped, or a childless group
        // would list itself and its siblings as its children.
        for (int type = 0; type < geomTypeCount; ++type)
            if (type != childrenType && child->getGeomIds(type).empty() && !middle->getGeomIds(type).empty())
                child->getGeomIdsForWrite(type) = middle->getGeomIds(type);
    }

    ComponentId middleId = middle->getId();
    std::vector<ComponentId>& rootChildren = root->getGeomIdsForWrite(childrenType);
    // The root had this one child, so its list is now empty and takes the others in their old
    // order.
    rootChildren.erase(std::remove(rootChildren.begin(), rootChildren.end(), middleId), rootChildren.end());
    for (boost::shared_ptr<GeomGroupComponent> const& child : children)
        rootChildren.push_back(child->getId());
    if (project->getActiveGeomGroupId() == middleId)
        project->setActiveGeomGroupId(root->getId());
    discarded->push_back(middleId);
}

}  // namespace operations
