// A debug view of 5-axis tool axes: two meshes written during 5-axis work
// give, vertex for vertex, a point on the machined floor and a point along
// the tool axis there; each pair becomes a line of unit length from the
// floor point along the axis.
#pragma once

#include "Client/PluginInterface.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Transform.h"

#include <cstddef>
#include <string>

namespace operations {

// The two files the command reads: "floorAxisMesh.stl" and
// "toolAxisMesh.stl" in the program's per-user cache folder
// (ProfileSettings::getProductCacheFolder).
std::string toolAxisMeshPath(char const* name);

// One curve component per vertex pair, as the undo step "Display Tool Axis
// Vectors"; a missing or unreadable file gives no curves, and a second mesh
// with fewer vertices ends the lines at its last one. Returns the number of
// lines made (0 when an error aborted the step).
int displayToolAxisVectors(plugin::ProjectPtr const& project, std::string const& floorMeshPath,
                           std::string const& axisMeshPath);

// The two meshes from a 5-axis toolpath, as 5-axis regeneration writes them
// when CORVANE_LOG_LEVEL is set: vertex i of the floor mesh the tip of a
// move after a tool-axis record, vertex i of the axis mesh a unit along
// that axis, in world coordinates (fromFrame maps the toolpath's frame).
// More than maxPairs such moves are thinned to every k-th; a pair count
// short of a whole facet drops the last one or two. Returns the pairs
// written; throws exchange::StlWriteError when a file cannot be written.
std::size_t writeToolAxisMeshes(exchange::ToolpathRecords const& records, geom::Transform const& fromFrame,
                                std::string const& floorMeshPath, std::string const& axisMeshPath,
                                std::size_t maxPairs = 3000);

}  // namespace operations
