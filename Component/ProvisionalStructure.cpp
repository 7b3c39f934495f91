// PROVISIONAL: bodies of the stand-in structure components; removed when
// the structure branch lands.
#include "Common/Util/ArchiveTypes.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>

namespace component {

using boost::serialization::base_object;
using boost::serialization::make_nvp;

namespace {
boost::shared_ptr<ProjectComponent> projectComponentOf(Project const& project)
{
    return boost::dynamic_pointer_cast<ProjectComponent>(project.getComponent(project.getProjectComponentId()));
}
}  // namespace

// A newly added setup takes the axes active in the project at that moment as its machining axes,
// replacing what it held; without a project or project component it keeps its own.
void OperationSetupComponent::postAddCallback()
{
    boost::shared_ptr<Project> project = getProject();
    boost::shared_ptr<ProjectComponent> pc = project ? projectComponentOf(*project) : nullptr;
    if (pc)
        setMachiningAxesId(pc->getActiveAxesId());
}

// List 6 is included, and postAddCallback() puts a new group into its parent's list 6, so a group
// and its child name each other as parents; code walking these ids must expect cycles.
void GeomGroupComponent::getParents(std::set<ComponentId>* parents) const
{
    parents->insert(m_parentId);
    for (std::vector<ComponentId> const& list : m_geomIds)
        parents->insert(list.begin(), list.end());
}

// Answers 2 when the parent group is deleted, before touching any list; 1 when the parent or a
// counted member was modified or a member was dropped; 0 otherwise.
int GeomGroupComponent::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int)
{
    if (deletedIds.count(m_parentId))
        return 2;
    int result = modifiedIds.count(m_parentId) ? 1 : 0;
    for (std::size_t t = 0; t < m_geomIds.size(); ++t) {
        // Runs from the back so that an erase shifts only entries already checked: with {4, 9, 9}
        // and 9 deleted, indexes 2 and 1 go and 4 stays.
        for (std::size_t i = m_geomIds[t].size(); i-- > 0;)
            if (deletedIds.count(m_geomIds[t][i])) {
                getGeomIdsForWrite(int(t)).erase(m_geomIds[t].begin() + i);
                result = 1;
            }
        // List 6 holds child groups and operations; a modified one there does not make this group
        // modified, while a deleted one still does through the loop above.
        if (t != 6)
            for (ComponentId id : m_geomIds[t])
                if (modifiedIds.count(id))
                    result = 1;
    }
    return result;
}

void GeomGroupComponent::postAddCallback()
{
    boost::shared_ptr<Project> project = getProject();
    boost::shared_ptr<ProjectComponent> pc = project ? projectComponentOf(*project) : nullptr;
    if (!pc)
        return;
    ComponentId target = project->getActiveGeomGroupId();
    if (target == -1)
        target = pc->getRootGeomGroupId();
    boost::shared_ptr<GeomGroupComponent> group =
        boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(target));
    if (group) {
        setParentId(target);
        group->getGeomIdsForWrite(6).push_back(getId());
        return;
    }
    // The target was not a group, so the parent id this group already carries is used; if that
    // names no group either, the group is listed nowhere.
    group = boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(m_parentId));
    if (group)
        group->getGeomIdsForWrite(6).push_back(getId());
}

// Walks depth first in list order, appending to out; the starting group's own selection is not
// looked at.
void getDescendantOperationIds(boost::shared_ptr<GeomGroupComponent> const& group, bool selectedOnly,
                               std::vector<ComponentId>* out)
{
    boost::shared_ptr<Project> project = group->getProject();
    if (!project)
        return;
    for (ComponentId id : group->getGeomIds(6)) {
        boost::shared_ptr<Component> c = project->getComponent(id);
        if (!c)
            continue;
        bool selected = (c->getDisplayFlags() & 1) != 0;
        if (boost::dynamic_pointer_cast<OperationComponent>(c)) {
            if (selected || !selectedOnly)
                out->push_back(id);
        } else if (boost::shared_ptr<GeomGroupComponent> g = boost::dynamic_pointer_cast<GeomGroupComponent>(c)) {
            // A selected group stands for all its contents: with selectedOnly true and this group
            // selected, false is passed down and every operation below is taken. An unselected
            // group passes true on.
            getDescendantOperationIds(g, selectedOnly && !selected, out);
        }
    }
}

template <class Archive>
void AxesComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("trf", m_trf);
    ar& make_nvp("isWorld", m_isWorld);
    // Saving writes the flag whatever the version; archives of version 0 lack it, and there the
    // world axes become the active ones.
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("isActive", m_isActive);
    else
        m_isActive = m_isWorld;
}

// Only loading depends on the version. An archive of version 1 has the setup id but no axes ids or
// root group, and those members keep the values they had before the load.
template <class Archive>
void ProjectComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("viewerIds", m_viewerIds);
    ar& make_nvp("layerIds", m_layerIds);
    ar& make_nvp("activeLayerId", m_activeLayerId);
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("activeOperationSetupId", m_activeOperationSetupId);
    if (Archive::is_saving::value || version >= 2) {
        ar& make_nvp("activeAxesId", m_activeAxesId);
        ar& make_nvp("worldAxesId", m_worldAxesId);
    }
    if (Archive::is_saving::value || version >= 3)
        ar& make_nvp("rootGeomGroupId", m_rootGeomGroupId);
}

template <class Archive>
void OperationSetupComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("opIds", m_opIds);
    if (Archive::is_saving::value || version >= 1) {
        ar& make_nvp("machiningAxesId", m_machiningAxesId);
        ar& make_nvp("stockIds", m_stockIds);
        ar& make_nvp("stockType", m_stockType);
    }
}

template <class Archive>
void GeomGroupComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("parentId", m_parentId);
    ar& make_nvp("geomIds", m_geomIds);
    // Archives with fewer lists get empty ones at the end, so indexes up to 12, list 6 among them,
    // can be used after a load.
    if (Archive::is_loading::value)
        m_geomIds.resize(13);
}

CORVANE_INSTANTIATE_SERIALIZE(AxesComponent)
CORVANE_INSTANTIATE_SERIALIZE(ProjectComponent)
CORVANE_INSTANTIATE_SERIALIZE(OperationSetupComponent)
CORVANE_INSTANTIATE_SERIALIZE(GeomGroupComponent)

}  // namespace component

BOOST_CLASS_EXPORT_IMPLEMENT(component::AxesComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::ProjectComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::OperationSetupComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::GeomGroupComponent)
