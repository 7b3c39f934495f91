// The two importers of the plug-in: an STL file becomes one welded triangle
// mesh component, a DXF drawing one curve component per curve on layers
// named after the drawing's layers. Each import is one undo step; a file
// that cannot be read, or holds nothing to import, is reported and leaves
// the project as it was.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace component {
class Project;
}

namespace krxcore {

// Vertices closer than this are one vertex after an STL import.
const double stlWeldTolerance = 1e-8;

// The id of the new mesh component, -1 when nothing was added.
int importStlFile(boost::shared_ptr<component::Project> const& project, std::string const& path);
// The number of curve components added.
int importDxfFile(boost::shared_ptr<component::Project> const& project, std::string const& path);

}  // namespace krxcore
