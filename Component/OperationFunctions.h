// Free functions on any operation: Z levels from the machined geometry, the
// operations before one (rest machining), hiding and showing.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {

class OperationComponent;
class Project;
struct ProjectModificationData;

// Bits of the geometry flags: which geometry types count.
enum GeometryFlag {
    PartGeometryFlag = 2,       // type 1 meshes
    StockGeometryFlag = 4,      // type 2 meshes
    CheckGeometryFlag = 8,      // type 3 meshes
    BoundaryChainFlag = 16,     // type 4 chains: the start of each member curve
    SurfaceGeometryFlag = 32    // type 5 meshes
};

// Sets "Bottom Material Z" and "Top Material Z" from the box of the chosen
// geometry in the operation's coordinate system, and raises "Rapid Plane Z"
// to clear the top by the unit system's margin; false (nothing set) when no
// geometry was found.
bool setParamsFromGeometry(boost::shared_ptr<Project> const& project, ComponentId operationId, int geometryFlags);

// The operations before this one below the group that supplies its part
// geometry, in tree order; none when it is not below that group.
void getPreviousOperationIds(boost::shared_ptr<OperationComponent> const& operation,
                             std::vector<ComponentId>* previousIds);

bool operationIsHidden(boost::shared_ptr<OperationComponent> operation);
// Both record the operation in data->modifiedIds; the caller reports.
void hideOperation(ProjectModificationData* data, boost::shared_ptr<OperationComponent> operation);
void unhideOperation(ProjectModificationData* data, boost::shared_ptr<OperationComponent> operation);

}  // namespace component
