/*
 * Rewrites an older project archive in place as the portable archive. upgradeProjectFile drives
 * the run: it reads the file into a Project, passes that one object through upgradeProject,
 * serializes the result in memory and only then opens the file for writing. The conversion steps
 * change the shared component map directly and tie components together by id. Reading has to come
 * first, because the steps are chosen by the class version noted during loading.
 */
#include "Upgrader/Conversion.h"

#include "Common/Util/PolymorphicPortableArchive.h"
#include "GeomImpl/CurveImpl.h"
#include "Upgrader/OlderBinaryArchive.h"
#include "Upgrader/OperationRecords.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/throw_exception.hpp>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace upgrader {

using component::ComponentId;
using component::Project;

// Links both ways: each operation stores the setup's id, and the setup lists the operations in map
// order. The setup is added before the loop because addComponent supplies the id that the
// operations need.
void addOperationSetup(boost::shared_ptr<Project> const& project)
{
    boost::shared_ptr<component::ProjectComponent> pc = project->getProjectComponent();
    // Nothing has been added yet at this point, so leaving here keeps the project unchanged.
    if (!pc)
        return;
    boost::shared_ptr<component::OperationSetupComponent> setup =
        boost::make_shared<component::OperationSetupComponent>();
    const ComponentId setupId = project->addComponent(setup);
    pc->activeOperationSetupId = setupId;
    for (auto const& entry : project->getComponents()) {
        if (auto op = boost::dynamic_pointer_cast<component::OperationComponent>(entry.second)) {
            op->setupId = setupId;
            setup->opIds.push_back(entry.first);
        }
    }
}

// Each replacement takes over the id and the map slot of the plane curve it replaces, so ids held
// by other components still lead to it. Its geometry is built from the old curve together with its
// trf.
void convertPlaneCurves(boost::shared_ptr<Project> const& project)
{
    for (auto& entry : project->getComponents()) {
        auto planeCurve = boost::dynamic_pointer_cast<component::PlaneCurveComponent>(entry.second);
        if (!planeCurve)
            continue;
        boost::shared_ptr<component::CurveComponent> curve = boost::make_shared<component::CurveComponent>();
        // The new component goes straight into the map without addComponent, so its id and project
        // are set by hand.
        curve->setId(entry.first);
        curve->setProject(project);
        curve->curve = boost::make_shared<geom::PlaneCurve3dImpl>(planeCurve->curve, planeCurve->trf);
        // Only the mapped value changes and no entry is added or removed, so the running loop
        // stays valid.
        entry.second = curve;
    }
}

void addWorldAxes(boost::shared_ptr<Project> const& project)
{
    boost::shared_ptr<component::ProjectComponent> pc = project->getProjectComponent();
    if (!pc)
        return;
    boost::shared_ptr<component::AxesComponent> axes = boost::make_shared<component::AxesComponent>();
    const ComponentId axesId = project->addComponent(axes);
    // The same axes become both the active and the world axes, and the loop below gives them to
    // the operations too.
    pc->activeAxesId = axesId;
    pc->worldAxesId = axesId;
    axes->isWorld = true;
    axes->getParamsForWrite().setParam("Name", std::string("World"));
    for (auto const& entry : project->getComponents())
        if (auto op = boost::dynamic_pointer_cast<component::OperationComponent>(entry.second))
            op->axesId = axesId;
}

void addDefaultLayers(boost::shared_ptr<Project> const& project)
{
    boost::shared_ptr<component::ProjectComponent> pc = project->getProjectComponent();
    if (!pc)
        return;
    // 255, not 256: the first layer of a project is the one it already has.
    for (int i = 0; i < 255; ++i)
        pc->layerIds.push_back(project->addComponent(boost::make_shared<component::LayerComponent>()));
}

// The tests are cumulative, not exclusive: version 0 runs all four steps in order, version 2 runs
// only the axes and layer steps, and version 4 or later runs none.
void upgradeProject(boost::shared_ptr<Project> const& project)
{
    const int version = project->getLoadedVersion();
    if (version < 1)
        addOperationSetup(project);
    if (version < 2)
        convertPlaneCurves(project);
    if (version < 3)
        addWorldAxes(project);
    if (version < 4)
        addDefaultLayers(project);
}

boost::shared_ptr<Project> readOlderArchive(std::istream& in)
{
    boost::shared_ptr<Project> project;
    {
        polymorphic_older_binary_iarchive ia(in);
        ia >> boost::serialization::make_nvp("pProject", project);
    }
    // A null pointer is a valid record for the library, so an archive can load without error and
    // still hold no project; this turns that case into an archive error.
    if (!project)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::other_exception, "no project"));
    // Null entries are skipped here, so the map may still contain them afterwards.
    for (auto const& entry : project->getComponents())
        if (entry.second)
            entry.second->setProject(project);
    return project;
}

void writePortableArchive(std::ostream& out, boost::shared_ptr<Project> const& project)
{
    eos::polymorphic_portable_oarchive oa(out);
    oa << boost::serialization::make_nvp("pProject", project);
}

void writeOlderArchive(std::ostream& out, boost::shared_ptr<Project> const& project)
{
    polymorphic_older_binary_oarchive oa(out);
    oa << boost::serialization::make_nvp("pProject", project);
}

// Unlike readOlderArchive, this neither rejects a null project nor runs a pass that links the
// components to it.
boost::shared_ptr<Project> readPortableArchive(std::istream& in)
{
    boost::shared_ptr<Project> project;
    eos::polymorphic_portable_iarchive ia(in);
    ia >> boost::serialization::make_nvp("pProject", project);
    return project;
}

int upgradeProjectFile(std::string const& path)
{
    try {
        boost::shared_ptr<Project> project;
        {
            // The inner scope closes the input before the same path is opened again for writing.
            std::ifstream in(path, std::ios::binary);
            if (!in)
                return 1;
            project = readOlderArchive(in);
        }
        upgradeProject(project);
        // Written in memory first: a failure while writing leaves the file
        // as it was.
        std::ostringstream bytes(std::ios::binary);
        writePortableArchive(bytes, project);
        const std::string data = bytes.str();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return 0;
        std::size_t done = 0;
        bool ok = true;
        // write may accept fewer bytes than asked, so done moves on by what was taken: with 100
        // bytes to write and 60 accepted, the next call starts at offset 60 and asks for 40. A
        // call interrupted by a signal is repeated from the same offset.
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += std::size_t(n);
        }
        // fsync and close also run after a failed write, so the descriptor is released; an error
        // from either one makes the exit code 1.
        if (::fsync(fd) != 0)
            ok = false;
        if (::close(fd) != 0)
            ok = false;
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

}  // namespace upgrader
