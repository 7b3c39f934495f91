/*
 * Keeps a toolpath operation in step with the project: it finds geometry through the operation's
 * group, stores what a regeneration delivers and decides when that result is out of date. A
 * regeneration hands over its records with updateToolpathRecords and then its holes with
 * updatePreDrilledHoles, in that order and in one transaction. Later changes arrive in accept,
 * which compares the state before the transaction with the present one, moves the holes when the
 * coordinate system was exchanged and raises the regeneration flag. The graphics nodes are built
 * from that flag, so accept and postAddCallback clear them when they raise it.
 */
#include "Component/OperationComponent.h"

#include "Common/Util/Assert.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Transform.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace component {

namespace {

const double holeMatchTolerance = 1e-8;

std::vector<ComponentId> const& emptyIds()
{
    static const std::vector<ComponentId> empty;
    return empty;
}

// Null for an identifier without component and for a component that is not a group, so callers
// test the result, not the identifier.
boost::shared_ptr<GeomGroupComponent> groupOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<GeomGroupComponent>(project.getComponent(id));
}

// The transform of a coordinate system; the identity for an identifier that
// names none.
geom::Transform axesTransform(Project const& project, ComponentId id)
{
    boost::shared_ptr<AxesComponent> axes = boost::dynamic_pointer_cast<AxesComponent>(project.getComponent(id));
    return axes ? axes->getTransform() : geom::Transform();
}

// Takes the list from the providing group; it is empty when there is no provider. Sorting makes
// the comparison in accept a test of membership: {15, 12} and {12, 15} count as the same geometry.
std::vector<ComponentId> sortedProviderList(OperationComponent const& operation, Project const& project, int type)
{
    std::vector<ComponentId> ids;
    if (boost::shared_ptr<GeomGroupComponent> group = groupOf(project, operation.getIdOfGeomGroupProvider(type)))
        ids = group->getGeomIds(type);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool sharesAny(std::vector<ComponentId> const& sorted, std::set<ComponentId> const& ids)
{
    for (ComponentId id : sorted)
        if (ids.count(id))
            return true;
    return false;
}

bool isOperation(Component const& component) { return dynamic_cast<OperationComponent const*>(&component) != nullptr; }

// Geometry groups copy and walk operations without knowing their class.
struct OperationKindRegistration {
    OperationKindRegistration() { setGeomGroupOperationTest(isOperation); }
} g_operationKindRegistration;

}  // namespace

void registerOperationKindWithGeomGroups() { setGeomGroupOperationTest(isOperation); }

// Starts without a group and out of date, since there are no records yet; postAddCallback assigns
// the group.
OperationComponent::OperationComponent() : m_setupId(-1), m_needsRegen(true) {}

OperationComponent::OperationComponent(OperationComponent const& other)
    : Component(other),
      m_setupId(other.m_setupId),
      m_pRecords(other.m_pRecords),
      m_pPreDrilledHoles(other.m_pPreDrilledHoles),
      m_needsRegen(other.m_needsRegen)
{
}

OperationComponent& OperationComponent::operator=(OperationComponent const& other)
{
    Component::operator=(other);
    m_setupId = other.m_setupId;
    m_pRecords = other.m_pRecords;
    m_pPreDrilledHoles = other.m_pPreDrilledHoles;
    m_needsRegen = other.m_needsRegen;
    return *this;
}

OperationComponent::~OperationComponent() = default;

void OperationComponent::getParents(std::set<ComponentId>* parents) const { parents->insert(m_setupId); }

void OperationComponent::edit() {}

int OperationComponent::regenerate() { return 0; }

std::vector<ComponentId> const& OperationComponent::getGeomIds(int geomType) const
{
    boost::shared_ptr<Project> project = getProject();
    boost::shared_ptr<GeomGroupComponent> group = project ? groupOf(*project, m_setupId) : nullptr;
    return group ? group->getGeomIdsWithInheritance(geomType) : emptyIds();
}

ComponentId OperationComponent::getAxesId() const
{
    std::vector<ComponentId> const& ids = getGeomIds(AxesGeomType);
    return ids.empty() ? ComponentId(-1) : ids.front();
}

void OperationComponent::getGoverningGeomTypes(std::vector<int>* types) { types->push_back(AxesGeomType); }

ComponentId OperationComponent::getIdOfGeomGroupProvider(int geomType) const
{
    return getGeomGroupProviderId(getProject(), m_setupId, geomType);
}

boost::shared_ptr<exchange::ToolpathRecords>& OperationComponent::getToolpathRecordsForWrite()
{
    preTouch();
    return m_pRecords;
}

// The snapshot comes first, then the new pointer; the present nodes were built on the previous
// records and have to go. updatePreDrilledHoles relies on the flag being cleared here when it
// merges depths.
void OperationComponent::updateToolpathRecords(boost::shared_ptr<exchange::ToolpathRecords> const& records)
{
    preTouch();
    m_pRecords = records;
    clearGNodes();
    setNeedsRegen(false);
    // A regenerated operation is shown again.
    getParamsForWrite().removeParam("Hidden");
}

boost::shared_ptr<exchange::CorvaneDrillHoles>& OperationComponent::getPreDrilledHolesForWrite()
{
    preTouch();
    if (!m_pPreDrilledHoles)
        m_pPreDrilledHoles = boost::make_shared<exchange::CorvaneDrillHoles>();
    return m_pPreDrilledHoles;
}

// Compares each stored hole with each given one, so duplicates among the given holes compete and
// the deepest wins: for a stored hole at (10, 5), given holes there with depths 12 and 20 leave
// 20. The stored centres do not change.
void mergePreDrilledHoleDepths(exchange::CorvaneDrillHoles& stored, exchange::CorvaneDrillHoles const& given)
{
    // Depths of the previous regeneration must go first; otherwise an old 30 would beat a new 20,
    // and a hole without a match would keep its old depth.
    for (exchange::CorvaneDrillHole& s : stored.Holes)
        s.usableDepth = -1;
    for (exchange::CorvaneDrillHole& s : stored.Holes)
        for (exchange::CorvaneDrillHole const& h : given.Holes) {
            double dx = s.center[0] - h.center[0];
            double dy = s.center[1] - h.center[1];
            if (std::sqrt(dx * dx + dy * dy) < holeMatchTolerance && (s.usableDepth < 0 || h.usableDepth > s.usableDepth))
                s.usableDepth = h.usableDepth;
        }
}

// The parameter decides where the hole positions come from. When it is not 0, the regeneration
// supplies them and the whole list is replaced; when it is 0, the stored positions stay and just
// take depths from the given holes. The argument must not be null.
void OperationComponent::updatePreDrilledHoles(boost::shared_ptr<exchange::CorvaneDrillHoles> const& holes)
{
    KRX_ASSERT(holes);
    if (!m_pPreDrilledHoles)
        m_pPreDrilledHoles = boost::make_shared<exchange::CorvaneDrillHoles>();
    int detect = 0;
    getParams().getParam("Detect Optimal Pre-Drill Points", &detect);
    if (detect != 0) {
        preTouch();
        // The stored object stays: nodes and copies that share it see the
        // new holes.
        m_pPreDrilledHoles->Holes = holes->Holes;
        setNeedsRegen(false);
        return;
    }
    // Runs right after updateToolpathRecords in the same transaction, which
    // took the snapshot and cleared the flag.
    mergePreDrilledHoleDepths(*m_pPreDrilledHoles, *holes);
}

int OperationComponent::getNumberOfPreDrilledHoles() const
{
    return m_pPreDrilledHoles ? int(m_pPreDrilledHoles->Holes.size()) : 0;
}

// A hole stores no height of its own, so each output line repeats the operation's top level as Z.
void OperationComponent::dumpPreDrilledHoles(std::ostream& out) const
{
    if (!m_pPreDrilledHoles || m_pPreDrilledHoles->Holes.empty())
        return;
    double diameter = 0, angle = 0, top = 0;
    getParams().getParam("Drill Diameter", &diameter);
    getParams().getParam("Drill Angle", &angle);
    getParams().getParam("Top Material Z", &top);
    out << "Number of pre-drilled holes: " << m_pPreDrilledHoles->Holes.size() << "\n";
    for (exchange::CorvaneDrillHole const& hole : m_pPreDrilledHoles->Holes)
        out << "X: " << hole.center[0] << " Y: " << hole.center[1] << " Z: " << top
            << " Usable depth: " << hole.usableDepth << " Drill Diameter: " << diameter
            << " Drill Angle: " << angle << "\n";
}

void OperationComponent::setNeedsRegen(bool needsRegen)
{
    preTouch();
    m_needsRegen = needsRegen;
}

void OperationComponent::setSetupId(ComponentId id)
{
    preTouch();
    m_setupId = id;
}

// The flag and the transform are fixed into the nodes at build time, so a later change to either
// needs clearGNodes and a new build. Without a coordinate system the group node is given no
// transform.
void OperationComponent::buildModelGNode()
{
    boost::shared_ptr<graphics::GToolpath> toolpath = boost::make_shared<graphics::GToolpath>(m_pRecords);
    toolpath->m_id = getId();
    if (m_needsRegen)
        toolpath->m_flags |= graphics::Dashed;

    // The records are in the operation's coordinate system.
    boost::shared_ptr<graphics::GNodeVec> group = boost::make_shared<graphics::GNodeVec>();
    group->m_id = getId();
    if (boost::shared_ptr<Project> project = getProject())
        if (boost::shared_ptr<AxesComponent> axes =
                boost::dynamic_pointer_cast<AxesComponent>(project->getComponent(getAxesId())))
            group->m_transform = boost::make_shared<geom::Transform>(axes->getTransform());

    group->m_children.push_back(toolpath);
    toolpath->m_flags |= graphics::Annotation;
    setModelGNode(group);
}

// Chooses the owning group: the active group wins, then the one the operation already names, then
// the root. With active group 8 and m_setupId 5 the operation goes to 8. The link is written in
// both directions, here and in the group's list of children.
void OperationComponent::postAddCallback()
{
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        return;
    boost::shared_ptr<ProjectComponent> projectComponent = getProjectComponent(project);
    if (!projectComponent)
        return;

    ComponentId active = project->getActiveGeomGroupId();
    if (boost::shared_ptr<GeomGroupComponent> group = groupOf(*project, active)) {
        // Has to be tested before setSetupId overwrites the old value: another group may supply
        // other geometry, so records made under the first one cannot be taken as current.
        if (active != m_setupId) {
            setNeedsRegen(true);
            clearGNodes();
        }
        setSetupId(active);
        group->getGeomIdsForWrite(ChildrenGeomType).push_back(getId());
        return;
    }
    ComponentId target = m_setupId != -1 ? m_setupId : projectComponent->getRootGeomGroupId();
    setSetupId(target);
    if (boost::shared_ptr<GeomGroupComponent> group = groupOf(*project, target))
        group->getGeomIdsForWrite(ChildrenGeomType).push_back(getId());
}

// The project and the holes object are used without a test; accept calls this after it has made
// sure of both.
bool OperationComponent::reexpressHoles(ComponentId earlierAxesId, ComponentId currentAxesId)
{
    boost::shared_ptr<Project> project = getProject();
    geom::Transform earlier = axesTransform(*project, earlierAxesId);
    geom::Transform currentInverse = axesTransform(*project, currentAxesId);
    // A singular system has no inverse: moving the holes through it would
    // put them anywhere.
    if (!currentInverse.invert())
        return false;
    // Applied right to left: from the earlier system to world, then into the current one. With
    // unrotated systems at x = 100 and x = 40, a hole at 5 lies at world 105 and becomes 65.
    geom::Transform map = currentInverse * earlier;
    // Holes store just X and Y. The top level stands in for Z, which affects the result when the
    // two systems are tilted against each other; the transformed Z is dropped.
    double z = 0;
    getParams().getParam("Top Material Z", &z);

    // Comes after the failure return, so an attempt that cannot succeed takes no snapshot.
    preTouch();
    // A new object: copies of this operation share the old one.
    boost::shared_ptr<exchange::CorvaneDrillHoles> moved =
        boost::make_shared<exchange::CorvaneDrillHoles>(*m_pPreDrilledHoles);
    for (exchange::CorvaneDrillHole& hole : moved->Holes) {
        geom::PointNd<3> p = map.transformPoint(geom::PointNd<3>(hole.center[0], hole.center[1], z));
        hole.center[0] = p[0];
        hole.center[1] = p[1];
    }
    m_pPreDrilledHoles = moved;
    return true;
}

// Returns 2 when the operation's own group is deleted, 1 when the toolpath is marked out of date
// and 0 otherwise.
int OperationComponent::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int)
{
    if (deletedIds.count(m_setupId))
        return 2;
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        return 0;

    std::vector<int> types;
    getGoverningGeomTypes(&types);
    std::set<ComponentId> changed(modifiedIds);
    changed.insert(deletedIds.begin(), deletedIds.end());

    boost::shared_ptr<OperationComponent> earlier;
    ComponentId earlierAxesId = -1;
    {
        // The scope ends with this block, so the code after it reads the present state again. The
        // earlier operation is kept and reused for each type.
        PreTransactionStateScope scope(project);
        earlier = boost::dynamic_pointer_cast<OperationComponent>(project->getComponent(getId()));
        // Added in this transaction: nothing to compare with.
        if (!earlier)
            return 0;
        earlierAxesId = earlier->getAxesId();
    }

    bool triggered = false;
    for (int type : types) {
        std::vector<ComponentId> now = sortedProviderList(*this, *project, type);
        std::vector<ComponentId> before;
        {
            // The earlier operation alone is not enough: its groups must also be looked up as they
            // were, or a list edited in this transaction would be compared with itself.
            PreTransactionStateScope scope(project);
            before = sortedProviderList(*earlier, *project, type);
        }
        // For coordinate systems, an edit of a listed one is enough. For the other types an edit
        // in place does not trigger here: the list has to differ or a listed component has to be
        // deleted.
        if (now != before)
            triggered = true;
        else if (type == AxesGeomType)
            triggered = sharesAny(now, changed);
        else
            triggered = sharesAny(now, deletedIds);
        if (triggered)
            break;
    }

    // Compares which system is first, not whether it moved: an edited system keeps its identifier,
    // and the holes keep their coordinates relative to it.
    ComponentId currentAxesId = getAxesId();
    if (currentAxesId != earlierAxesId && getNumberOfPreDrilledHoles() > 0) {
        // Holes that cannot follow their coordinate system stay put, and the
        // toolpath is marked out of date all the same.
        if (!reexpressHoles(earlierAxesId, currentAxesId))
            triggered = true;
    }

    if (!triggered)
        return 0;
    setNeedsRegen(true);
    clearGNodes();
    return 1;
}

}  // namespace component
