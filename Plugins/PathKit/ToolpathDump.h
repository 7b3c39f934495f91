// The debug command that writes the selected operations' cycle times, path
// lengths, pre-drilled holes and every record's description into a text
// file in the user's documents folder and shows it.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace pathkit {

extern char const* const toolpathDumpFileName;  // "dumpToolpathInfo.txt"

// The selected operations in identifier order, those of a setup in the
// setup's order where the pass meets the setup; each once.
std::vector<component::ComponentId> toolpathDumpOperations(boost::shared_ptr<component::Project> const& project);
// At least one selected component is an operation.
bool canDumpToolpathInfo(boost::shared_ptr<component::Project> const& project);

// The text for those operations.
void writeToolpathDump(boost::shared_ptr<component::Project> const& project,
                       std::vector<component::ComponentId> const& operationIds, std::ostream& out);

// The command: writes <documents folder>/dumpToolpathInfo.txt and hands it
// to open. Nothing is written with nothing selected; a file that cannot be
// written is reported through error and not opened. Returns the path
// written, empty when none was.
std::string dumpToolpathInfo(boost::shared_ptr<component::Project> const& project, std::string const& folder,
                             std::function<void(std::string const&)> const& open,
                             std::function<void(std::string const&)> const& error);

}  // namespace pathkit
