// Job files: one engine job exactly as the engine receives it (a 2-axis,
// 3-axis or 5-axis job-input record) as a boost XML archive whose one
// top-level element is "input". The debug commands load such a file into the
// project as a new geometry group with an operation, run the job and store
// its toolpath; the toolpath export writes them.
#pragma once

#include "Client/PluginInterface.h"
#include "Exchange/JobInputs.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace component {
class GeomGroupComponent;
}

namespace operations {

// A stream without an XML archive header throws the archive's own error; a
// damaged record (of another type, a class version newer than this
// program's, a count beyond its items) std::runtime_error saying what and
// near which byte.
void readInputXML(std::istream& in, exchange::Corvane2dInput& input);
void readInputXML(std::istream& in, exchange::Corvane3dInput& input);
void readInputXML(std::istream& in, exchange::Corvane5xInput& input);
void writeInputXML(std::ostream& out, exchange::Corvane2dInput const& input);
void writeInputXML(std::ostream& out, exchange::Corvane3dInput const& input);
void writeInputXML(std::ostream& out, exchange::Corvane5xInput const& input);

// Curve components for the part curves P and the material curves M
// (colour 0xFFFF) and closed boundary chains in the group's list of
// geometry type 4: part chains first, then material chains, one per
// distinct non-negative "Loop Id" of each list in increasing order. Curves
// without a usable "Loop Id" are added in no chain.
void addBoundaryChains(boost::shared_ptr<component::Project> const& project,
                       boost::shared_ptr<component::GeomGroupComponent> const& group,
                       exchange::Corvane2dBoundaries const& boundaries);

// Writes a holder profile of two points or more as lines into a new file of
// the profile's cache folder; the file's path, or an empty text when there
// is no profile to write or no cache folder.
std::string writeHolderProfileDXF(std::vector<geom::PointNd<2>> const& profile);

// Runs load inside the named transaction. An exception leaves the project
// as it was (the transaction is aborted) and is shown after failure and ": ".
void loadInTransaction(plugin::ProjectPtr const& project, char const* transaction, std::string const& failure,
                       std::function<void()> const& load);
// Asks for the file (askXmlFile) and, unless the user declines, loads it;
// then redraws. Always 0, the result of a command.
int loadChosenFile(plugin::ProjectPtr const& project, std::function<void(std::string const&)> const& load);

// The load commands with the file already chosen: one undo step holding a
// new active geometry group, the operation with the record's parameters and
// the components made from the record. A file that cannot be read leaves
// the project as it was and is reported; a failed job is reported as
// regeneration reports it.
void loadCorvane2xJobFile(plugin::ProjectPtr const& project, std::string const& path);
void loadCorvane3xJobFile(plugin::ProjectPtr const& project, std::string const& path);
void loadCorvane5xJobFile(plugin::ProjectPtr const& project, std::string const& path);

// The commands: ask for the file, load it, redraw.
int loadCorvane2xXML(plugin::ProjectPtr const& project);
int loadCorvane3xXML(plugin::ProjectPtr const& project);
int loadCorvane5xXML(plugin::ProjectPtr const& project);

}  // namespace operations
