// The conversion of an older project archive, in place, into the portable
// archive that the main program reads.
#pragma once

#include "Upgrader/OlderModel.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <string>

namespace upgrader {

// The four steps, each a no-op without a project component (except the
// plane curves, converted regardless).
void addOperationSetup(boost::shared_ptr<component::Project> const& project);
void convertPlaneCurves(boost::shared_ptr<component::Project> const& project);
void addWorldAxes(boost::shared_ptr<component::Project> const& project);
void addDefaultLayers(boost::shared_ptr<component::Project> const& project);

// Runs the steps that the project's loaded class version calls for.
void upgradeProject(boost::shared_ptr<component::Project> const& project);

// The older binary archive holding the project under "pProject"; the
// library's archive error when it is not one or holds no project. Each
// component of the map is linked to the project.
boost::shared_ptr<component::Project> readOlderArchive(std::istream& in);
// The portable archive of the main program, header included.
void writePortableArchive(std::ostream& out, boost::shared_ptr<component::Project> const& project);
// Both the other way round: test fixtures and checks of what was written.
void writeOlderArchive(std::ostream& out, boost::shared_ptr<component::Project> const& project);
boost::shared_ptr<component::Project> readPortableArchive(std::istream& in);

// The whole run on one file: read, convert, rewrite. The exit code of the
// program: 1 when a failure escaped reading, converting or writing; 0 when
// the file was rewritten or could not be opened for writing (then it keeps
// its content).
int upgradeProjectFile(std::string const& path);

}  // namespace upgrader
