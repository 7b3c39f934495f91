// The request records that plug-ins hand each other by name
// (callPluginFunction2): the caller makes the record, holds it by a
// boost::shared_ptr, passes that as the request and reads back what the
// export filled in. Declared here so that neither side includes the other
// plug-in's headers. Free of Open CASCADE and of wx.
#pragma once

#include "Common/Util/Params.h"
#include "Component/ComponentId.h"
#include "Exchange/Corvane5xFloor.h"
#include "Exchange/ModelingKernelInterface.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace component {
class ShellComponent;
}

// Exports of the CAD plug-in ("ShapeBridge.dll").

// faceIdsToFaces: one face handle (model frame) per id, in the order of the
// ids, empty for an id that names no face of a shell; faces is appended to.
struct FaceIdsToFacesData {
    std::vector<component::ComponentId> faceIds;
    std::vector<boost::shared_ptr<void>> faces;
};

// shellIdToShell: the shell component, which serves as the kernel's shell
// handle; left as it is when the id names no shell.
struct ShellIdToShellData {
    std::int32_t shellId = -1;
    boost::shared_ptr<component::ShellComponent> shell;
};

// createModelingKernelInterfaceOCC: a kernel whose frame is transform.
struct ModelingKernelInterfaceOCCData {
    boost::shared_ptr<exchange::ModelingKernelInterface> kernel;
    geom::Transform transform;
};

// createCorvane5xFloorMapping: ids = the floor (a face's mesh or a profile
// curve) first and the rotary axes last; the floor is made in the frame of
// transform^-1 and covers mesh.
struct Corvane5xFloorMappingData {
    std::vector<component::ComponentId> ids;
    boost::shared_ptr<exchange::Corvane5xFloor> result;
    boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> mesh;
    geom::Transform transform;
    util::Parameterized* parameters = nullptr;
};

// createSweepFromFace: revolves the face by angle (radians) about the axis
// and writes the solid as a STEP file (see sweepFilePath).
struct SweepHelper {
    component::ComponentId faceId = -1;
    double angle = 0;
    double axisPoint[3] = {0, 0, 0};
    double axisDirection[3] = {0, 0, 1};
};

// createOffsetShell: offsets each face by distance (project units) into new
// meshed faces of no shell, in one transaction "Create offsets".
struct OffsetShellData {
    std::vector<component::ComponentId> faceIds;
    double distance = 0;
};

// Export of the verification plug-in ("KRVerify.dll").

// getMWRemainingStockData: the stock before the earlier operations goes in,
// the stock they leave comes back.
struct MWRemainingStockData {
    // In: the stock (world coordinates); out: the remaining stock, empty
    // after a cancel.
    boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> mesh;
    // The earlier operations, in the order they are machined.
    std::vector<component::ComponentId> operationIds;
    // Every tool grows by it on each side; the simulation runs at half of it.
    double tolerance = 0;
};
