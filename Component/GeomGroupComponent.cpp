/*
 * Maintains the tree of geometry groups: membership, inheritance of member lists, copying and the
 * search for operations. A group's place is recorded twice, as its own parent id and as an entry
 * in the parent's child list, and postAddCallback sets up both. Copying relies on that callback:
 * deepCopy makes the new group the project's active group, so that copied sub-groups and
 * operations attach themselves to it, and then restores the former active group. Walks resolve ids
 * through the project and remember visited groups. Operations and curve chains are recognised
 * through tests that have to be installed beforehand.
 */
#include "Component/GeomGroupComponent.h"

#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <string>

namespace component {

namespace {

// Atomic, so a read on one thread cannot race with a write on another.
std::atomic<bool> g_editingMode(false);

// A static inside a function is built at first use, so a module may install its test during its
// own static initialisation, whatever the link order.
ComponentKindTest& operationTest()
{
    static ComponentKindTest test;
    return test;
}

ComponentKindTest& curveChainTest()
{
    static ComponentKindTest test;
    return test;
}

// Gives null for a missing project, for -1 and for an id whose component is not a group, so the
// walks can treat all three as the end of the path.
boost::shared_ptr<GeomGroupComponent> findGroup(boost::shared_ptr<Project> const& project, ComponentId id)
{
    if (!project || id == -1)
        return boost::shared_ptr<GeomGroupComponent>();
    return boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(id));
}

// Guards the indexing of m_geomIds: 0 and 12 pass, -1 and 13 throw.
void checkType(int type)
{
    if (type < 0 || type >= GeomGroupComponent::numGeomTypes)
        throw std::out_of_range("geometry type " + std::to_string(type) + " is not 0 to 12");
}

// Sources of the group copies in progress: a group that lists one of its
// own ancestors among its children is not copied into itself again.
std::set<Component const*>& groupsBeingCopied()
{
    // One set for each thread, so copies running on different threads do not take each other for
    // ancestors.
    static thread_local std::set<Component const*> groups;
    return groups;
}

// Puts the active group back on every way out of deepCopy, exceptions included. The project must
// not be null, since the constructor reads from it.
class ActiveGroupRestorer {
public:
    explicit ActiveGroupRestorer(boost::shared_ptr<Project> project)
        : m_pProject(std::move(project)), m_saved(m_pProject->getActiveGeomGroupId())
    {
    }
    ~ActiveGroupRestorer() { m_pProject->setActiveGeomGroupId(m_saved); }
    ActiveGroupRestorer(ActiveGroupRestorer const&) = delete;
    ActiveGroupRestorer& operator=(ActiveGroupRestorer const&) = delete;

    ComponentId saved() const { return m_saved; }

private:
    // Must stay declared before m_saved, whose initialiser reads through this member after the
    // parameter has been moved from.
    boost::shared_ptr<Project> m_pProject;
    ComponentId m_saved;
};

}  // namespace

void setGeomGroupOperationTest(ComponentKindTest test) { operationTest() = std::move(test); }
void setGeomGroupCurveChainTest(ComponentKindTest test) { curveChainTest() = std::move(test); }

bool isGeomGroupOperation(Component const& component)
{
    // Calling an empty std::function throws, hence the check before the call.
    return operationTest() && operationTest()(component);
}

bool isGeomGroupCurveChain(Component const& component)
{
    return curveChainTest() && curveChainTest()(component);
}

void setGeomGroupEditingMode(bool editing) { g_editingMode = editing; }
bool getGeomGroupEditingMode() { return g_editingMode; }

// Creates the thirteen empty lists that checkType's range relies on.
GeomGroupComponent::GeomGroupComponent() : m_parentId(-1), m_geomIds(numGeomTypes) {}

void GeomGroupComponent::setParentId(ComponentId id)
{
    preTouch();
    m_parentId = id;
}

std::vector<ComponentId> const& GeomGroupComponent::getGeomIds(int type) const
{
    checkType(type);
    return m_geomIds[std::size_t(type)];
}

std::vector<ComponentId>& GeomGroupComponent::getGeomIdsForWrite(int type)
{
    checkType(type);
    // Called before the reference goes out, because later writes through it cannot be noticed
    // here. Use getGeomIds for mere reading.
    preTouch();
    return m_geomIds[std::size_t(type)];
}

// Returns a reference into this group or an ancestor. The local pointers hold the ancestor just
// until the return, so the list must not be used after that group is gone.
std::vector<ComponentId> const& GeomGroupComponent::getGeomIdsWithInheritance(int type) const
{
    checkType(type);
    boost::shared_ptr<Project> project = getProject();
    GeomGroupComponent const* group = this;
    boost::shared_ptr<GeomGroupComponent> holder;
    std::set<ComponentId> visited;
    visited.insert(getId());
    // With type 0 empty in group 9 and in its parent 4, but holding 20 in their parent 1, the walk
    // goes 9, 4, 1 and returns the list with 20.
    while (group->m_parentId != -1 && group->m_geomIds[std::size_t(type)].empty()) {
        boost::shared_ptr<GeomGroupComponent> parent = findGroup(project, group->m_parentId);
        // Leaving here keeps group at the last one reached, whose list the loop condition has just
        // found empty.
        if (!parent || !visited.insert(parent->getId()).second)
            break;
        holder = parent;
        group = parent.get();
    }
    return group->m_geomIds[std::size_t(type)];
}

ComponentId getGeomGroupProviderId(boost::shared_ptr<Project> const& project, ComponentId groupId, int type)
{
    checkType(type);
    std::set<ComponentId> visited;
    boost::shared_ptr<GeomGroupComponent> group = findGroup(project, groupId);
    // The insert fails on a group seen before, so a cycle 4, 7, 4 without members of the type ends
    // with -1.
    while (group && visited.insert(group->getId()).second) {
        if (!group->getGeomIds(type).empty())
            return group->getId();
        group = findGroup(project, group->getParentId());
    }
    return -1;
}

void GeomGroupComponent::getParents(std::set<ComponentId>* parents) const
{
    // Inserted unchecked, so the root contributes -1.
    parents->insert(m_parentId);
    for (std::vector<ComponentId> const& list : m_geomIds)
        parents->insert(list.begin(), list.end());
}

int GeomGroupComponent::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds,
                               int)
{
    if (deletedIds.count(m_parentId))
        return 2;
    int result = modifiedIds.count(m_parentId) ? 1 : 0;
    for (std::size_t type = 0; type < m_geomIds.size(); ++type) {
        std::vector<ComponentId> const& list = m_geomIds[type];
        // Looked up first so that preTouch is called for a list that will really change.
        bool anyDeleted = std::any_of(list.begin(), list.end(),
                                      [&](ComponentId id) { return deletedIds.count(id) != 0; });
        if (anyDeleted) {
            preTouch();
            std::vector<ComponentId>& members = m_geomIds[type];
            // Members 3, 5, 8 with 5 deleted become 3, 8. The reference list names the same
            // vector, so the test for modified members below sees just the survivors.
            members.erase(std::remove_if(members.begin(), members.end(),
                                         [&](ComponentId id) { return deletedIds.count(id) != 0; }),
                          members.end());
            result = 1;
        }
        // A change among the children alone does not change what the group
        // provides.
        if (int(type) != childrenType &&
            std::any_of(list.begin(), list.end(), [&](ComponentId id) { return modifiedIds.count(id) != 0; }))
            result = 1;
    }
    return result;
}

// Copies the group component first, then rebuilds its lists one by one, replacing the source's ids
// by those of the copies. The result is null when this group is already being copied further up
// the call chain.
void GeomGroupComponent::deepCopy(boost::shared_ptr<Project> const& project,
                                  boost::shared_ptr<Component>& copy) const
{
    if (!project) {
        Component::deepCopy(project, copy);  // nowhere to copy the members to
        return;
    }
    std::set<Component const*>& inProgress = groupsBeingCopied();
    if (inProgress.count(this)) {
        copy.reset();
        return;
    }
    inProgress.insert(this);
    // Takes this group out of the set on every exit, also when a member's copy throws; otherwise
    // later copies of the group would come back null.
    struct Leave {
        std::set<Component const*>& groups;
        Component const* self;
        ~Leave() { groups.erase(self); }
    } leave{inProgress, this};

    ActiveGroupRestorer restorer(project);
    // postAddCallback attaches a group to the active one, so with this group still active its copy
    // would end up among its own children.
    if (restorer.saved() == getId())
        project->setActiveGeomGroupId(m_parentId);  // the copy becomes a sibling

    Component::deepCopy(project, copy);
    boost::shared_ptr<GeomGroupComponent> group = boost::dynamic_pointer_cast<GeomGroupComponent>(copy);
    if (!group)
        return;
    // Sub-groups and operations copied below attach themselves here.
    project->setActiveGeomGroupId(group->getId());

    // Maps source ids to copies across all types. If chain 12 is listed under types 7 and 3, type
    // 7 copies it, say to 40, and type 3 then reuses 40 instead of copying again.
    std::map<ComponentId, ComponentId> copiedIds;
    for (int type = numGeomTypes - 1; type >= 0; --type) {
        std::vector<ComponentId> ids;
        // Empties the copy's list before it is refilled, so no source id stays behind and
        // sub-groups can append themselves to a clean child list.
        ids.swap(group->getGeomIdsForWrite(type));
        for (ComponentId id : ids) {
            if (id == -1)
                continue;
            std::map<ComponentId, ComponentId>::const_iterator known = copiedIds.find(id);
            if (known != copiedIds.end()) {
                group->getGeomIdsForWrite(type).push_back(known->second);
                continue;
            }
            boost::shared_ptr<Component> member = project->getComponent(id);
            if (!member)
                continue;
            // The new id is not pushed here: the copy enters the child list by attaching itself to
            // the active group, and a push would list it twice.
            if (dynamic_cast<GeomGroupComponent const*>(member.get()) || isGeomGroupOperation(*member)) {
                boost::shared_ptr<Component> memberCopy;
                member->deepCopy(project, memberCopy);
                if (memberCopy)
                    copiedIds[id] = memberCopy->getId();
            } else if (isGeomGroupCurveChain(*member)) {
                // Unlike a sub-group, a chain is entered in the list by hand, under the type being
                // rebuilt.
                boost::shared_ptr<Component> memberCopy;
                member->deepCopy(project, memberCopy);
                if (memberCopy) {
                    copiedIds[id] = memberCopy->getId();
                    group->getGeomIdsForWrite(type).push_back(memberCopy->getId());
                }
            } else {
                // Shared members map to themselves, so a repeat takes the short path above.
                copiedIds[id] = id;
                group->getGeomIdsForWrite(type).push_back(id);
            }
        }
    }
}

void GeomGroupComponent::buildModelGNode() { setModelGNode(boost::make_shared<graphics::GNodeVec>()); }

void GeomGroupComponent::postAddCallback()
{
    boost::shared_ptr<Project> project = getProject();
    boost::shared_ptr<ProjectComponent> projectComponent = getProjectComponent(project);
    if (!projectComponent)
        return;
    ComponentId targetId = project->getActiveGeomGroupId();
    if (targetId == -1)
        targetId = projectComponent->getRootGeomGroupId();
    // A group that is itself the target, such as the root while it is being added, must not become
    // its own child. It then falls back to the parent id it already holds.
    boost::shared_ptr<GeomGroupComponent> target = targetId == getId() ? nullptr : findGroup(project, targetId);
    if (target) {
        setParentId(targetId);
        target->getGeomIdsForWrite(childrenType).push_back(getId());
    } else if (boost::shared_ptr<GeomGroupComponent> parent =
                   m_parentId == getId() ? nullptr : findGroup(project, m_parentId)) {
        parent->getGeomIdsForWrite(childrenType).push_back(getId());
    }
}

void getDescendantOperationIds(boost::shared_ptr<GeomGroupComponent> const& group, bool selectedOnly,
                               std::vector<ComponentId>* out)
{
    if (!group)
        return;
    boost::shared_ptr<Project> project = group->getProject();
    if (!project)
        return;

    // Depth first without recursion: a damaged file may nest deeply.
    struct Frame {
        boost::shared_ptr<GeomGroupComponent> group;
        bool selectedOnly;
        // Index of the next child to visit, which lets the walk resume in this group after a
        // sub-group is finished.
        std::size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{group, selectedOnly, 0});
    std::set<ComponentId> visited;
    visited.insert(group->getId());
    while (!stack.empty()) {
        Frame& top = stack.back();
        std::vector<ComponentId> const& children = top.group->getGeomIds(GeomGroupComponent::childrenType);
        if (top.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        ComponentId id = children[top.next++];
        // Everything needed from top is read before the push_back below, which may reallocate the
        // stack and leave top dangling.
        bool onlySelected = top.selectedOnly;
        boost::shared_ptr<Component> child = project->getComponent(id);
        if (!child)
            continue;
        bool selected = (child->getDisplayFlags() & graphics::Selected) != 0;
        if (boost::shared_ptr<GeomGroupComponent> sub = boost::dynamic_pointer_cast<GeomGroupComponent>(child)) {
            // Below a selected group the flag turns false, so all its operations are taken. The
            // visited check covers groups alone: an operation listed twice is appended twice.
            if (visited.insert(id).second)
                stack.push_back(Frame{sub, onlySelected && !selected, 0});
        } else if (isGeomGroupOperation(*child)) {
            if (selected || !onlySelected)
                out->push_back(id);
        }
    }
}

}  // namespace component
