// A debug view of 5-axis tool axes: two meshes written during 5-axis work
// give, vertex for vertex, a point on the machined floor and a point along
// the tool axis there; each pair becomes a line of unit length from the
// floor point along the axis.
#pragma once

#include "Client/PluginInterface.h"

#include <string>

namespace operations {

// The two files the command reads: "floorAxisMesh.stl" and
// "toolAxisMesh.stl" in the folder "corvane" of the user's home.
std::string toolAxisMeshPath(char const* name);

// One curve component per vertex pair, as the undo step "Display Tool Axis
// Vectors"; a missing or unreadable file gives no curves, and a second mesh
// with fewer vertices ends the lines at its last one. Returns the number of
// lines made (0 when an error aborted the step).
int displayToolAxisVectors(plugin::ProjectPtr const& project, std::string const& floorMeshPath,
                           std::string const& axisMeshPath);

}  // namespace operations
