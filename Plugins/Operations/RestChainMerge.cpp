/*
 * Gathers each chain of rest operations into the geometry group of the chain's first operation. A
 * depth-first walk from the root group follows the previous ids of every 2x and 3x operation it
 * meets back to the start of the chain, then moves the operation and updates its setup id to
 * match. Groups left without children are only reported to the caller; a separate function takes a
 * list of group ids and removes them from their parents' child lists. Neither function opens a
 * transaction.
 */
#include "Plugins/Operations/RestChainMerge.h"

#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"

#include <algorithm>
#include <set>

namespace operations {

namespace {

using component::ComponentId;
using component::GeomGroupComponent;

const int childrenType = GeomGroupComponent::childrenType;

// Null when the id names something other than a geometry group; callers test for it.
boost::shared_ptr<GeomGroupComponent> groupOf(component::Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<GeomGroupComponent>(project.getComponent(id));
}

// The first operation of the rest chain, null when the chain is broken or
// comes back on itself.
template <class Operation>
boost::shared_ptr<Operation> firstOfChain(component::Project const& project, boost::shared_ptr<Operation> op)
{
    std::set<ComponentId> seen;
    // A previous id of -1 marks the start of a chain, so an operation without a predecessor is
    // returned itself. With A and B naming each other, the third step meets A again, its insertion
    // fails, and the result is null.
    while (op->getPreviousOperationId() != -1) {
        if (!seen.insert(op->getId()).second)
            return boost::shared_ptr<Operation>();
        op = boost::dynamic_pointer_cast<Operation>(project.getComponent(op->getPreviousOperationId()));
        if (!op)
            return op;
    }
    return op;
}

// The child list of a group and the setup id of the operation describe the same membership, so
// both change together. Both groups must be found before either is touched.
void moveOperationToGroupOf(component::Project const& project, component::OperationComponent& op,
                            component::OperationComponent const& target, std::vector<ComponentId>* emptied)
{
    boost::shared_ptr<GeomGroupComponent> source = groupOf(project, op.getSetupId());
    boost::shared_ptr<GeomGroupComponent> destination = groupOf(project, target.getSetupId());
    if (!source || !destination)
        return;
    std::vector<ComponentId>& from = source->getGeomIdsForWrite(childrenType);
    std::vector<ComponentId>::iterator at = std::find(from.begin(), from.end(), op.getId());
    if (at != from.end())
        from.erase(at);
    // Appending comes before the test for an empty source. When source and destination are the
    // same group, the operation just moves to the end of its list and the group is not reported.
    destination->getGeomIdsForWrite(childrenType).push_back(op.getId());
    op.setSetupId(destination->getId());
    if (source->getGeomIds(childrenType).empty() &&
        std::find(emptied->begin(), emptied->end(), source->getId()) == emptied->end())
        emptied->push_back(source->getId());
}

// A chain links operations of one kind only: a previous id naming another
// kind breaks it.
template <class Operation>
void mergeIntoFirstOfChain(component::Project const& project, boost::shared_ptr<Operation> const& op,
                           std::vector<ComponentId>* emptied)
{
    boost::shared_ptr<Operation> first = firstOfChain(project, op);
    // An operation that starts its own chain stays where it is, as does one whose chain is broken
    // or circular.
    if (first && first != op)
        moveOperationToGroupOf(project, *op, *first, emptied);
}

void walk(component::Project const& project, boost::shared_ptr<GeomGroupComponent> const& group,
          std::set<ComponentId>* visited, std::vector<ComponentId>* emptied)
{
    // Each group is walked once, which also ends the recursion if groups contain one another.
    if (!visited->insert(group->getId()).second)
        return;
    // Going backwards keeps the unread entries in place when the current one is removed. In A, B,
    // C with B following A, step 1 turns the list into A, C, B; step 0 still finds A, and C was
    // handled before.
    for (int i = int(group->getGeomIds(childrenType).size()) - 1; i >= 0; --i) {
        // The list changes as operations move: read it again every step.
        std::vector<ComponentId> const& children = group->getGeomIds(childrenType);
        if (i >= int(children.size()))
            continue;
        boost::shared_ptr<component::Component> child = project.getComponent(children[i]);
        if (!child)
            continue;
        if (boost::shared_ptr<GeomGroupComponent> sub = boost::dynamic_pointer_cast<GeomGroupComponent>(child)) {
            walk(project, sub, visited, emptied);
        } else if (boost::shared_ptr<Corvane2xOperation> op = boost::dynamic_pointer_cast<Corvane2xOperation>(child)) {
            mergeIntoFirstOfChain(project, op, emptied);
        } else if (boost::shared_ptr<Corvane3xOperation> op3x = boost::dynamic_pointer_cast<Corvane3xOperation>(child)) {
            mergeIntoFirstOfChain(project, op3x, emptied);
        }
    }
}

}  // namespace

// Adds to the list in emptied without clearing it, and lists no group twice. The emptied groups
// stay in the project and in their parents' lists.
void mergeRestChainsIntoFirstGroup(boost::shared_ptr<component::Project> const& project,
                                   std::vector<ComponentId>* emptied)
{
    if (!project)
        return;
    boost::shared_ptr<component::ProjectComponent> projectComponent =
        boost::dynamic_pointer_cast<component::ProjectComponent>(project->getComponent(project->getProjectComponentId()));
    if (!projectComponent)
        return;
    boost::shared_ptr<GeomGroupComponent> root = groupOf(*project, projectComponent->getRootGeomGroupId());
    if (!root)
        return;
    std::set<ComponentId> visited;
    walk(*project, root, &visited, emptied);
}

// Removes only the parent's entry for each group; the group component and its own parent id are
// left as they are. Ids that name no group, or a group without a parent group, are skipped.
void unlinkGroupsFromParents(boost::shared_ptr<component::Project> const& project,
                             std::vector<ComponentId> const& groups)
{
    if (!project)
        return;
    for (ComponentId id : groups) {
        boost::shared_ptr<GeomGroupComponent> group = groupOf(*project, id);
        if (!group)
            continue;
        boost::shared_ptr<GeomGroupComponent> parent = groupOf(*project, group->getParentId());
        if (!parent)
            continue;
        std::vector<ComponentId>& children = parent->getGeomIdsForWrite(childrenType);
        std::vector<ComponentId>::iterator at = std::find(children.begin(), children.end(), id);
        if (at != children.end())
            children.erase(at);
    }
}

}  // namespace operations
