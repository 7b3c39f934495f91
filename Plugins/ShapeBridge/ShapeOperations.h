// The plug-in's work on shells that other plug-ins ask for by name: faces
// of face components, offset faces, swept faces and the floor mapping.
#pragma once

#include "Component/Project.h"
#include "Exchange/PluginRequests.h"

#include <TopoDS_Face.hxx>

#include <string>
#include <utility>
#include <vector>

namespace shapebridge {

extern const char* const createOffsetsTransactionName;  // "Create offsets"

// The B-rep face of each face component that has one (its shell's model,
// position tag), in the order of the ids, in the model frame; ids that name
// no face, no shell or no such position give nothing.
std::vector<std::pair<component::ComponentId, TopoDS_Face>> findModelFaces(
    component::Project const& project, std::vector<component::ComponentId> const& faceIds);

// The file the swept solid is written to: sweep.step in the user's cache
// folder of the program ($XDG_CACHE_HOME, else ~/.cache).
std::string sweepFilePath();
// 0 when the solid was made and written to path, 1 otherwise (no face, a
// zero axis or angle, a failed revolution or write).
int sweepFace(component::Project const& project, SweepHelper const& request, std::string const& path);

// Runs the offset export; failures of one face are reported through
// report and do not stop the others.
void createOffsetShell(component::Project& project, OffsetShellData const& request,
                       std::function<void(std::string const&)> const& report);

}  // namespace shapebridge
