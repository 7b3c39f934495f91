/*
 * Turns the project's nested geometry groups into a flat list of nodes linked by index, and
 * decides from it what the toolbar allows, which item to highlight after a change and where a move
 * lands. The list is a snapshot: node indices fit only the build they came from, so a changed
 * project needs a new build. The move searches only name a reference node and a side of it;
 * moveComponent and dropComponent change the project, each in one transaction. Both must keep two
 * records in step, the ordered id list of the group and the holder id stored in the item.
 */
#include "Plugins/Core/OperationTreeModel.h"

#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/TransactionScope.h"

#include <algorithm>

namespace krxcore {

using component::ComponentId;
using component::GeomGroupComponent;
using component::OperationComponent;
using component::Project;

char const* const dragAndDropEditName = "Drag and drop edit";

namespace {

// Selects the id list of a group that holds its subgroups and operations together, in display
// order.
int const childrenKind = GeomGroupComponent::childrenType;

// Null also when the component is of another type, so callers use it as a type test as well as a
// lookup.
boost::shared_ptr<GeomGroupComponent> groupOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<GeomGroupComponent>(project.getComponent(id));
}

boost::shared_ptr<OperationComponent> operationOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<OperationComponent>(project.getComponent(id));
}

// Appends depth first, so a group's whole subtree directly follows it and index order is display
// order from top to bottom. The parent is passed as an index because push_back may reallocate
// nodes and would leave a reference dangling.
void fillGroup(Project const& project, GeomGroupComponent const& group, int node, OperationTree& tree)
{
    for (ComponentId id : group.getGeomIds(childrenKind)) {
        auto child = project.getComponent(id);
        // An id without a component gets no node, so a position among a node's children can differ
        // from the position in the stored list. Moves therefore refer to neighbours by id, not by
        // position.
        if (!child)
            continue;
        OperationTreeNode item;
        item.id = id;
        item.text = operationItemText(*child, false);
        item.image = operationItemImage(*child);
        item.parent = node;
        int index = int(tree.nodes.size());
        tree.nodes.push_back(item);
        tree.nodes[std::size_t(node)].children.push_back(index);
        if (auto sub = boost::dynamic_pointer_cast<GeomGroupComponent>(child))
            fillGroup(project, *sub, index, tree);
    }
}

// The holder's id: an operation's setup, a group's parent; -1 otherwise.
ComponentId holderOf(component::Component const& c)
{
    if (auto op = dynamic_cast<OperationComponent const*>(&c))
        return op->getSetupId();
    if (auto group = dynamic_cast<GeomGroupComponent const*>(&c))
        return group->getParentId();
    return -1;
}

// Changes only the item's own record; the caller must also move the id between the groups' lists.
// Other component types are left untouched.
void setHolder(component::Component& c, ComponentId holder)
{
    if (auto op = dynamic_cast<OperationComponent*>(&c))
        op->setSetupId(holder);
    else if (auto group = dynamic_cast<GeomGroupComponent*>(&c))
        group->setParentId(holder);
}

bool isMovable(component::Component const& c)
{
    return dynamic_cast<OperationComponent const*>(&c) || dynamic_cast<GeomGroupComponent const*>(&c);
}

void removeFirst(std::vector<ComponentId>& list, ComponentId id)
{
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end())
        list.erase(it);
}

// Returns the node step places away under the same parent, or -1 past either end and for the root.
// With children 4, 7, 9, node 7 and step 1 give 9, while node 9 and step 1 give -1.
int sibling(OperationTree const& tree, int node, int step)
{
    int parent = tree.nodes[std::size_t(node)].parent;
    if (parent < 0)
        return -1;
    std::vector<int> const& children = tree.nodes[std::size_t(parent)].children;
    auto it = std::find(children.begin(), children.end(), node);
    std::ptrdiff_t k = (it - children.begin()) + step;
    return k >= 0 && k < std::ptrdiff_t(children.size()) ? children[std::size_t(k)] : -1;
}

}  // namespace

// The root group becomes node 0, on which collectHighlight relies. Without a project component or
// root group the tree stays empty.
OperationTree OperationTree::build(Project const& project)
{
    OperationTree tree;
    auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        project.getComponent(project.getProjectComponentId()));
    if (!pc)
        return tree;
    auto root = groupOf(project, pc->getRootGeomGroupId());
    if (!root)
        return tree;
    OperationTreeNode item;
    item.id = root->getId();
    item.text = operationItemText(*root, true);
    item.image = ImageFolder;
    tree.nodes.push_back(item);
    fillGroup(project, *root, 0, tree);
    return tree;
}

int OperationTree::find(ComponentId id) const
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].id == id)
            return int(i);
    }
    return -1;
}

// A stored name wins even for the root; the fixed words are only fallbacks.
std::string operationItemText(component::Component const& component, bool isRoot)
{
    std::string name;
    if (component.getParams().getParam<std::string>("Name", &name))
        return name;
    if (isRoot)
        return "Operations";
    return dynamic_cast<OperationComponent const*>(&component) ? "Operation" : "Geometry";
}

int operationItemImage(component::Component const& component)
{
    auto op = dynamic_cast<OperationComponent const*>(&component);
    if (!op)
        return ImageFolder;
    int hidden = 0;
    // The result of the lookup is ignored, so hidden needs its starting value of 0.
    op->getParams().getParam<int>("Hidden", &hidden);
    // The hidden variant of each status image lies ImageHiddenOffset places after the plain one,
    // which lets the two states be added.
    return (op->needsRegen() ? ImageNeedsRegen : ImageCurrent) + (hidden != 0 ? ImageHiddenOffset : 0);
}

// Finds the place one step up. A previous sibling with children is entered at its end; a childless
// one, be it an operation or an empty group, is stepped over. A first child leaves its group and
// lands just above it. With the root holding A and B, and A holding 1 and 2, B goes after 2 inside
// A, and 1 goes before A.
MoveTarget findMoveUpTarget(OperationTree const& tree, int node)
{
    MoveTarget target;
    if (node < 0 || node >= int(tree.nodes.size()))
        return target;
    int previous = sibling(tree, node, -1);
    if (previous >= 0) {
        std::vector<int> const& children = tree.nodes[std::size_t(previous)].children;
        if (!children.empty()) {
            target.reference = children.back();
            target.after = true;
        } else {
            target.reference = previous;
        }
        return target;
    }
    int parent = tree.nodes[std::size_t(node)].parent;
    if (parent < 0)
        return target;
    int above = sibling(tree, parent, -1);
    if (above >= 0) {
        target.reference = above;
        // After the sibling above the parent is the same spot as directly before the parent.
        target.after = true;
    } else if (tree.nodes[std::size_t(parent)].parent >= 0) {
        // Only a parent below the root can be left, so the root's first child has no target here.
        target.reference = parent;
    }
    return target;
}

// Mirror of findMoveUpTarget: a next sibling with children is entered at its front, a childless
// one is stepped over, and a last child lands just below its group.
MoveTarget findMoveDownTarget(OperationTree const& tree, int node)
{
    MoveTarget target;
    if (node < 0 || node >= int(tree.nodes.size()))
        return target;
    int next = sibling(tree, node, 1);
    if (next >= 0) {
        std::vector<int> const& children = tree.nodes[std::size_t(next)].children;
        if (!children.empty()) {
            target.reference = children.front();
        } else {
            target.reference = next;
            target.after = true;
        }
        return target;
    }
    int parent = tree.nodes[std::size_t(node)].parent;
    if (parent < 0)
        return target;
    int below = sibling(tree, parent, 1);
    if (below >= 0) {
        target.reference = below;
    } else if (tree.nodes[std::size_t(parent)].parent >= 0) {
        target.reference = parent;
        target.after = true;
    }
    return target;
}

OperationHighlight collectHighlight(Project const& project, OperationTree const& tree, std::vector<int> const& highlighted)
{
    OperationHighlight h;
    for (int node : highlighted) {
        if (node < 0 || node >= int(tree.nodes.size()) || tree.nodes[std::size_t(node)].id == -1)
            continue;
        ComponentId id = tree.nodes[std::size_t(node)].id;
        h.items.push_back(node);
        if (operationOf(project, id))
            h.operations.push_back(id);
        else if (groupOf(project, id))
            h.groups.push_back(id);
    }
    // Comparing only the first group is enough when highlighted is in tree order, since the root
    // is node 0.
    h.rootSelected = !h.groups.empty() && !tree.nodes.empty() && h.groups.front() == tree.nodes.front().id;
    return h;
}

// Besides computing the button states, this writes the active group to the project: the single
// highlighted group, or -1 when operations or several groups are highlighted.
OperationToolbarState updateToolbarState(Project& project, OperationTree const& tree,
                                         std::vector<int> const& highlighted)
{
    OperationToolbarState state;
    OperationHighlight h = collectHighlight(project, tree, highlighted);
    std::vector<int> const& items = h.items;
    state.activeGroup = h.groups.size() == 1 && h.operations.empty() ? h.groups.front() : ComponentId(-1);
    project.setActiveGeomGroupId(state.activeGroup);
    bool rootSelected = h.rootSelected;
    std::size_t n = h.count();

    state.addGeometry = state.activeGroup != -1;
    state.edit = n == 1;
    state.regenerate = state.post = state.hide = state.unhide = n >= 1;
    // The root group cannot be deleted, so highlighting it along with other items disables the
    // command for all of them.
    state.remove = n >= 1 && !rootSelected;
    state.moveUp = items.size() == 1 && findMoveUpTarget(tree, items.front()).exists();
    state.moveDown = items.size() == 1 && findMoveDownTarget(tree, items.front()).exists();
    return state;
}

// Picks the item to highlight after a change, or -1 for none. A single modified operation comes
// first, even if items were added; next, with nothing added, the only modified operation whose
// display flag bit 1 is set; last, an added item.
ComponentId highlightChangedItem(Project& project, component::ProjectModificationData const& r)
{
    ComponentId chosen = -1;
    if (r.modifiedIds.size() == 1 && operationOf(project, r.modifiedIds.front())) {
        chosen = r.modifiedIds.front();
    } else {
        if (r.addedIds.empty() && r.modifiedIds.size() >= 2) {
            std::vector<ComponentId> selectedOps;
            for (ComponentId id : r.modifiedIds) {
                auto op = operationOf(project, id);
                if (op && (op->getDisplayFlags() & 1))
                    selectedOps.push_back(id);
            }
            if (selectedOps.size() == 1)
                chosen = selectedOps.front();
        }
        if (chosen == -1) {
            // The loop does not stop at a match, so the last assignment wins: if 5, 6 and 7 were
            // added and all are operations, 5 is chosen.
            for (auto it = r.addedIds.rbegin(); it != r.addedIds.rend(); ++it) {
                if (operationOf(project, *it) || groupOf(project, *it))
                    chosen = *it;
            }
        }
    }
    if (chosen != -1)
        project.setActiveGeomGroupId(-1);
    return chosen;
}

// Puts x directly before or after r in the group holding r, which may differ from the group x came
// from. The checks come before the transaction, so a refused move opens none.
bool moveComponent(boost::shared_ptr<Project> const& project, ComponentId x, ComponentId r, bool after)
{
    auto moved = project->getComponent(x);
    auto reference = project->getComponent(r);
    if (!moved || !reference || !isMovable(*moved))
        return false;
    auto source = groupOf(*project, holderOf(*moved));
    auto destination = groupOf(*project, holderOf(*reference));
    if (!source || !destination)
        return false;
    TransactionScope transaction(project, dragAndDropEditName);
    // Removal must precede the search below, because both groups may be the same and erasing
    // shifts positions and invalidates iterators. Moving 1 after 3 in 1, 2, 3 leaves 2, 3 and then
    // gives 2, 3, 1.
    removeFirst(source->getGeomIdsForWrite(childrenKind), x);
    std::vector<ComponentId>& list = destination->getGeomIdsForWrite(childrenKind);
    auto at = std::find(list.begin(), list.end(), r);
    // If r is not in the list, at is already the end and must not be advanced; x is then appended.
    if (at != list.end() && after)
        ++at;
    list.insert(at, x);
    setHolder(*moved, destination->getId());
    transaction.commit();
    return true;
}

// Dropping on an operation places x right after it in the same group; dropping on a group appends
// x to that group's children.
void dropComponent(boost::shared_ptr<Project> const& project, ComponentId x, ComponentId t)
{
    auto moved = project->getComponent(x);
    auto target = project->getComponent(t);
    if (!moved || !target)
        return;
    TransactionScope transaction(project, dragAndDropEditName);
    auto targetOp = operationOf(*project, t);
    auto destination = targetOp ? groupOf(*project, targetOp->getSetupId()) : groupOf(*project, t);
    auto source = groupOf(*project, holderOf(*moved));
    if (isMovable(*moved) && source && destination) {
        removeFirst(source->getGeomIdsForWrite(childrenKind), x);
        std::vector<ComponentId>& list = destination->getGeomIdsForWrite(childrenKind);
        // Taken after the removal, since erasing from the same list would invalidate an earlier
        // end iterator.
        auto at = list.end();
        if (targetOp) {
            at = std::find(list.begin(), list.end(), t);
            if (at != list.end())
                ++at;
        }
        list.insert(at, x);
        setHolder(*moved, destination->getId());
    }
    transaction.commit();
}

}  // namespace krxcore
