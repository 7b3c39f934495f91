// In rotary mode a 5-axis operation's top of material is measured, not
// typed: the largest distance of its shroud surfaces from the floor. The
// 5-axis sheet measures when it opens, the 5-axis regeneration before it
// submits.
#pragma once

#include "Plugins/Operations/Sheets/SphereTree.h"

#include <boost/shared_ptr.hpp>

#include <functional>

class CorvaneOperation;

namespace sheets {

// The floor mesh of the operation's boundaries (the floor mapping, in the
// operation's coordinate system) at the cut tolerance it holds now; false
// when there is no floor or no mesh. An empty source (the default) asks the
// 5-axis operation's boundaries for stock and floor.
typedef std::function<bool(CorvaneOperation& operation, FloorMesh* floor)> FloorMeshSource;
void setFloorMeshSource(FloorMeshSource const& source);

// Without "5X Rotary Mode" nothing happens. Otherwise the floor is built at
// a cut tolerance of at least 0.2 (metric) or 0.01 (inch), the tolerance
// is put back, and "Top Material Z" becomes the largest distance of the
// shroud meshes' vertices (geometry type 12, taken into the operation's
// coordinate system) from the floor, when that differs by more than
// 0.00001. Nothing measured leaves it alone.
void updateRotaryTopMaterialZ(boost::shared_ptr<CorvaneOperation> const& operation, bool metric);

}  // namespace sheets
