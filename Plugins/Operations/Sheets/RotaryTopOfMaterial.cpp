/*
 * Measures how far the shroud surfaces of a rotary 5-axis operation lie from its floor and stores
 * the largest distance as the top of material. The floor comes from a replaceable source shared by
 * all calls, or from the operation's own boundaries while that source is empty. Shroud vertices
 * are moved into the operation's coordinates and go, with the floor, to the sphere tree search.
 * Each early return leaves "Top Material Z" as it was.
 */
#include "Plugins/Operations/Sheets/RotaryTopOfMaterial.h"

#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <algorithm>

namespace sheets {

namespace {

FloorMeshSource s_floorSource;

}  // namespace

void setFloorMeshSource(FloorMeshSource const& source)
{
    s_floorSource = source;
}

void updateRotaryTopMaterialZ(boost::shared_ptr<CorvaneOperation> const& operation, bool metric)
{
    if (!operation)
        return;
    int rotary = 0;
    operation->getParams().getParam("5X Rotary Mode", &rotary);
    if (rotary == 0)
        return;

    // The floor mapping is built coarser than the cut; the measurement
    // needs no more.
    double const coarse = metric ? 0.2 : 0.01;
    double tolerance = coarse;
    operation->getParams().getParam("Cut Tolerance", &tolerance);
    // In metric a tolerance of 0.05 is raised to 0.2 for this build, while 0.5 stays 0.5.
    operation->getParamsForWrite().setParam("Cut Tolerance", std::max(coarse, tolerance));
    FloorMesh floor;
    bool const haveFloor =
        s_floorSource ? s_floorSource(*operation, &floor) : operations::corvane5xFloorMesh(*operation, &floor);
    // Put back before haveFloor is tested, so that a failed build does not leave the coarse value
    // in the operation.
    operation->getParamsForWrite().setParam("Cut Tolerance", tolerance);
    if (!haveFloor)
        return;

    boost::shared_ptr<component::Project> project = operation->getProject();
    if (!project)
        return;
    geom::Transform inverse;
    if (operation->getAxesId() != -1) {
        if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(operation->getAxesId()))) {
            inverse = axes->getTransform();
            // A singular system is used as it is.
            if (!inverse.invert())
                inverse = axes->getTransform();
        }
    }
    std::vector<geom::PointNd<3>> shroud;
    for (component::ComponentId id : operation->getGeomIds(12)) {
        auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id));
        if (!mesh || !mesh->getMesh())
            continue;
        for (geom::PointNd<3> const& v : mesh->getMesh()->vertices)
            shroud.push_back(inverse.transformPoint(v));
    }
    double const measured = rotaryTopOfMaterial(floor, shroud);
    // A copy takes the new value first, so the operation's parameters are opened for writing only
    // when the value really changes.
    util::Parameterized params = operation->getParams();
    if (applyRotaryTopOfMaterial(params, measured))
        operation->getParamsForWrite().setParam("Top Material Z", params.getParam<double>("Top Material Z"));
}

}  // namespace sheets
