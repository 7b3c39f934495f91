/*
 * Works out an operation's Z levels from its geometry, lists the operations that come before it,
 * and hides or shows it. Geometry is reached through the operation's own group walk, so inherited
 * lists count too, and points are measured in the operation's coordinate system. The levels go
 * into the operation's named parameters. Hiding is such a parameter as well, and
 * updateToolpathRecords also removes it.
 */
#include "Component/OperationFunctions.h"

#include "Component/AxesComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Component/UnitSystem.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Transform.h"

#include <algorithm>
#include <cmath>

namespace component {

namespace {

const double inchRapidMargin = 0.5;
const double metricRapidMargin = 5.0;

// Each point is transformed before it enters the box, which makes min[2] and max[2] levels along
// the operation's own Z axis. Left at the identity, toOperation measures in world coordinates.
struct ZBox {
    geom::Transform toOperation;
    geom::BoundingBox<geom::PointNd<3>> box;

    void grow(geom::PointNd<3> const& p) { box.grow(toOperation.transformPoint(p)); }
};

// Metric: the inch rule scaled by ten, 10 ceil(top / 10 + 0.5), which
// clears the top by at least 5 and gives 10 for a top at 0.
double newRapidPlane(double top, bool metric)
{
    // Inches: a top at 2.3 gives ceil(2.8) = 3, a top at 2.6 gives 4. Metric: 12 gives 10
    // ceil(1.7) = 20, and 16 gives 10 ceil(2.1) = 30.
    return metric ? 10.0 * std::ceil(top / 10.0 + 0.5) : std::ceil(top + inchRapidMargin);
}

}  // namespace

bool setParamsFromGeometry(boost::shared_ptr<Project> const& project, ComponentId operationId, int geometryFlags)
{
    boost::shared_ptr<OperationComponent> operation =
        boost::dynamic_pointer_cast<OperationComponent>(project->getComponent(operationId));
    if (!operation)
        return false;

    ZBox z;
    if (boost::shared_ptr<AxesComponent> axes =
            boost::dynamic_pointer_cast<AxesComponent>(project->getComponent(operation->getAxesId()))) {
        geom::Transform inverse = axes->getTransform();
        // A singular system cannot be undone; measure in world coordinates.
        if (inverse.invert())
            z.toOperation = inverse;
    }

    if (geometryFlags & BoundaryChainFlag) {
        for (ComponentId chainId : operation->getGeomIds(4)) {
            boost::shared_ptr<CurveChainComponent> chain =
                boost::dynamic_pointer_cast<CurveChainComponent>(project->getComponent(chainId));
            if (!chain)
                continue;
            for (ComponentId curveId : chain->getCurveIds()) {
                boost::shared_ptr<CurveComponent> curve =
                    boost::dynamic_pointer_cast<CurveComponent>(project->getComponent(curveId));
                if (!curve || !curve->getCurve())
                    continue;
                geom::PointNd<3> start;
                curve->getCurve()->evaluate(0.0, start, 0, nullptr);
                z.grow(start);
            }
        }
    }

    // Pairs each mesh type with its flag bit; flags of 6 measure part and stock. Type 4 is absent
    // because its chains hold curves and are handled above.
    static const int meshTypes[][2] = {{1, PartGeometryFlag}, {2, StockGeometryFlag}, {3, CheckGeometryFlag},
                                       {5, SurfaceGeometryFlag}};
    for (auto const& typeAndFlag : meshTypes) {
        if (!(geometryFlags & typeAndFlag[1]))
            continue;
        for (ComponentId meshId : operation->getGeomIds(typeAndFlag[0])) {
            boost::shared_ptr<TriMeshComponent> mesh =
                boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(meshId));
            if (!mesh || !mesh->getMesh())
                continue;
            for (geom::PointNd<3> const& vertex : mesh->getMesh()->vertices)
                z.grow(vertex);
        }
    }

    // Leaves before a parameter is written, so the old levels survive when nothing was found.
    if (z.box.isEmpty())
        return false;

    double top = z.box.max[2];
    util::Parameterized& params = operation->getParamsForWrite();
    params.setParam("Bottom Material Z", z.box.min[2]);
    params.setParam("Top Material Z", top);

    // The start value lies far below a real top, so a missing rapid plane gets set. An existing
    // one is raised, not lowered: with a metric top at 12 the limit is 17, so 16 becomes 20 and 18
    // stays.
    double rapid = -1e30;
    params.getParam("Rapid Plane Z", &rapid);
    bool metric = isMetricUnits();
    if (rapid < top + (metric ? metricRapidMargin : inchRapidMargin))
        params.setParam("Rapid Plane Z", newRapidPlane(top, metric));
    return true;
}

// Copies identifiers up to the operation itself and stops. For descendants 7, 9 and 12, operation
// 9 yields 7. Operation 20 is not among them, so all three are copied, their count equals the
// whole list and they are taken off again; entries the caller already had stay.
void getPreviousOperationIds(boost::shared_ptr<OperationComponent> const& operation,
                             std::vector<ComponentId>* previousIds)
{
    boost::shared_ptr<Project> project = operation->getProject();
    if (!project)
        return;
    boost::shared_ptr<GeomGroupComponent> provider =
        boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(operation->getIdOfGeomGroupProvider(2)));
    if (!provider)
        return;
    std::vector<ComponentId> all;
    getDescendantOperationIds(provider, false, &all);
    std::size_t before = previousIds->size();
    for (ComponentId id : all) {
        if (id == operation->getId())
            break;
        previousIds->push_back(id);
    }
    // The operation is not below the provider group.
    if (!all.empty() && previousIds->size() - before == all.size())
        previousIds->resize(before);
}

bool operationIsHidden(boost::shared_ptr<OperationComponent> operation)
{
    int hidden = 0;
    return operation->getParams().getParam("Hidden", &hidden) && hidden != 0;
}

// An operation already hidden is left alone and not recorded in modifiedIds. The parameter is set
// before the nodes are rebuilt, so the build runs on the new state.
void hideOperation(ProjectModificationData* data, boost::shared_ptr<OperationComponent> operation)
{
    if (operationIsHidden(operation))
        return;
    operation->getParamsForWrite().setParam("Hidden", 1);
    operation->clearGNodes();
    operation->buildModelGNode();
    operation->setDisplayFlags(operation->getDisplayFlags() | 1);
    data->modifiedIds.push_back(operation->getId());
}

void unhideOperation(ProjectModificationData* data, boost::shared_ptr<OperationComponent> operation)
{
    if (!operationIsHidden(operation))
        return;
    // Removed, not set to 0, which matches what a regeneration does.
    operation->getParamsForWrite().removeParam("Hidden");
    operation->clearGNodes();
    operation->buildModelGNode();
    operation->setDisplayFlags(operation->getDisplayFlags() | 1);
    data->modifiedIds.push_back(operation->getId());
}

}  // namespace component
