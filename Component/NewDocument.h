// The content of a new document's project.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

namespace component {

class Project;

const int newDocumentLayerCount = 256;

// Initialises project (Project::init), then adds one viewer and 256
// visible unnamed layers, the first of them active, recorded in the project
// component and committed without an undo step. Returns the viewer's
// identifier, which the document's view takes.
ComponentId initNewDocumentProject(boost::shared_ptr<Project> const& project);

}  // namespace component
