// The developers' commands of the Debug menu that need no window: marking
// operations clean, saving all curves to a DXF file, and the process-wide
// switches other modules read.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace component {
class Project;
}

namespace krxcore {

extern char const* const markOperationsCleanName;  // "Mark Operations Clean"

// Clears the regeneration flag of every operation that has it, in one undo
// step; the number of operations changed (no step when none).
int markOperationsClean(boost::shared_ptr<component::Project> const& project);

// Writes every curve component's curve, as line segments, to a DXF file.
// False and nothing written when the project has no curve; false with
// *error set when the file cannot be written.
bool writeCurvesDxf(boost::shared_ptr<component::Project> const& project, std::string const& path,
                    std::string* error);

// Sets name=1 in the environment of the whole process, for good.
void setDebugSwitch(char const* name);

}  // namespace krxcore
