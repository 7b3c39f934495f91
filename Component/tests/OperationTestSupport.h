// Shared set-up of the operation and project-archive tests: a project laid
// out as a new document (project component, root group, "World" axes and a
// "Geometry" group) and the archive helpers for whole projects.
#pragma once

#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "GeomImpl/Transform.h"
#include "Common/Util/PolymorphicPortableArchive.h"
#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/make_shared.hpp>

#include <sstream>
#include <string>

namespace component {
namespace test {

template <class T>
boost::shared_ptr<T> as(boost::shared_ptr<Project> const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<T>(project->getComponent(id));
}

inline geom::Transform translation(double x, double y, double z)
{
    geom::Transform t;
    t.setTranslation(geom::VecNd<3>(x, y, z));
    return t;
}

struct StructuredProject {
    // A new document's project: 0 project component, 1 root, 2 "World",
    // 3 "Geometry" (active).
    StructuredProject() : project(boost::make_shared<Project>())
    {
        // Other tests may have replaced the test by which groups know
        // operations.
        registerOperationKindWithGeomGroups();
        project->init();
        projectComponent = getProjectComponent(project);
        root = as<GeomGroupComponent>(project, projectComponent->getRootGeomGroupId());
        world = as<AxesComponent>(project, projectComponent->getWorldAxesId());
        geometry = as<GeomGroupComponent>(project, project->getActiveGeomGroupId());
    }

    // Attached to the active group (or the root).
    boost::shared_ptr<GeomGroupComponent> addGroup()
    {
        boost::shared_ptr<GeomGroupComponent> group = boost::make_shared<GeomGroupComponent>();
        project->addComponent(group);
        return group;
    }

    boost::shared_ptr<AxesComponent> addAxes(geom::Transform const& trf)
    {
        boost::shared_ptr<AxesComponent> axes = boost::make_shared<AxesComponent>();
        axes->getTransformForWrite() = trf;
        project->addComponent(axes);
        return axes;
    }

    template <class T = OperationComponent>
    boost::shared_ptr<T> addOperation()
    {
        boost::shared_ptr<T> operation = boost::make_shared<T>();
        project->addComponent(operation);
        return operation;
    }

    boost::shared_ptr<Project> project;
    boost::shared_ptr<ProjectComponent> projectComponent;
    boost::shared_ptr<GeomGroupComponent> root;
    boost::shared_ptr<AxesComponent> world;
    boost::shared_ptr<GeomGroupComponent> geometry;
};

// The project file's body: the project through its shared pointer.
inline std::string saveProject(archivetest::Kind kind, boost::shared_ptr<Project> const& project)
{
    return archivetest::saveAs(kind, project, "m_pProject");
}

inline boost::shared_ptr<Project> loadProject(archivetest::Kind kind, std::string const& data)
{
    boost::shared_ptr<Project> project;
    archivetest::loadAs(kind, data, project, "m_pProject");
    if (project)
        project->makeProjectPointersConsistent();
    return project;
}

// The project file's own form: the portable archive behind the polymorphic
// interface.
inline std::string saveProjectPortable(boost::shared_ptr<Project> const& project)
{
    std::ostringstream os;
    {
        eos::polymorphic_portable_oarchive pa(os);
        boost::archive::polymorphic_oarchive& ar = pa;
        ar << boost::serialization::make_nvp("m_pProject", project);
    }
    return os.str();
}

inline boost::shared_ptr<Project> loadProjectPortable(std::string const& data)
{
    std::istringstream is(data);
    boost::shared_ptr<Project> project;
    {
        eos::polymorphic_portable_iarchive pa(is);
        boost::archive::polymorphic_iarchive& ar = pa;
        ar >> boost::serialization::make_nvp("m_pProject", project);
    }
    if (project)
        project->makeProjectPointersConsistent();
    return project;
}

// Replaces the first occurrence of from (which must exist) by to.
inline std::string replaceOnce(std::string text, std::string const& from, std::string const& to)
{
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("no \"" + from + "\" in the archive");
    return text.replace(at, from.size(), to);
}

}  // namespace test
}  // namespace component
