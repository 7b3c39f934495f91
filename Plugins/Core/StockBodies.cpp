/*
 * Keeps an operation setup's box and cylinder bodies in line with its stock type. applyStockType
 * finds the first body of each kind, empties the one not wanted, and creates the chosen one if the
 * setup has none. The two rebuild functions do the mesh work: each empties the body, builds it
 * again from its own parameters when asked to, and moves the vertices from machining coordinates
 * into the world. The parameters survive emptying, so switching back to a kind restores its former
 * shape.
 */
#include "Plugins/Core/StockBodies.h"

#include "Common/Util/MathConstants.h"
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "GeomImpl/Transform.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace krxcore {

namespace pn = util::paramNames;
using component::ComponentId;
using component::TriMeshComponent;

namespace {

double readDouble(component::Component const& c, std::string const& name, double fallback = 0.0)
{
    double value = fallback;
    c.getParams().getParam<double>(name, &value);
    return value;
}

// The machining system's placement; none for the world system or an id
// that names no coordinate system.
bool machiningTransform(component::Project const& project, ComponentId axesId, geom::Transform* trf)
{
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project.getComponent(axesId));
    if (!axes || axes->isWorldCS())
        return false;
    *trf = axes->getTransform();
    return true;
}

// Empties the mesh and tells the views; null when meshId is no mesh.
boost::shared_ptr<TriMeshComponent> emptyStock(boost::shared_ptr<component::Project> const& project, ComponentId meshId)
{
    auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(meshId));
    if (!mesh)
        return mesh;
    // Puts a new mesh in place instead of clearing the old one, so the rebuild functions can fill
    // it straight away. The signal goes out while the mesh is still empty, before any rebuilding.
    mesh->getMeshForWrite() = boost::make_shared<TriMeshComponent::Mesh>();
    component::ProjectModificationData data;
    data.project = project;
    data.type = component::ProjectModificationData::External;
    data.modifiedIds.push_back(meshId);
    project->getProjectModificationSignal()(data);
    return mesh;
}

// A new body starts with all its sizes at zero, so the rebuild that follows leaves its mesh empty
// until real dimensions are stored. Any type other than the box gets the cylinder's parameters, so
// call it for those two kinds only.
ComponentId addStockBody(boost::shared_ptr<component::OperationSetupComponent> const& setup, int stockType)
{
    boost::shared_ptr<component::Project> project = setup->getProject();
    auto body = boost::make_shared<TriMeshComponent>();
    ComponentId id = project->addComponent(body);
    util::Parameterized& params = body->getParamsForWrite();
    params.setParam(pn::StockType, stockType);
    params.setParam(pn::StockXMin, 0.0);
    params.setParam(pn::StockYMin, 0.0);
    params.setParam(pn::StockZMin, 0.0);
    if (stockType == component::OperationSetupComponent::BoxStock) {
        params.setParam(pn::StockXMax, 0.0);
        params.setParam(pn::StockYMax, 0.0);
        params.setParam(pn::StockZMax, 0.0);
    } else {
        params.setParam(pn::AxisX, 0.0);
        params.setParam(pn::AxisY, 0.0);
        params.setParam(pn::AxisZ, 1.0);
        params.setParam(pn::CylinderLength, 0.0);
        params.setParam(pn::CylinderDiameter, 0.0);
        params.setParam(pn::ApproximationTolerance, 0.001);
    }
    params.setParam(pn::Translucent, 1);
    // Entering the id in the setup's list is what lets a later firstOfType find this body instead
    // of adding a second one.
    setup->getStockIdsForWrite().push_back(id);
    return id;
}

ComponentId firstOfType(boost::shared_ptr<component::OperationSetupComponent> const& setup, int stockType)
{
    // Without a body of this type the result is a default id, which callers must test with
    // isValid() before use.
    std::vector<ComponentId> ids;
    component::getStockComponentIdsOfType(setup, stockType, &ids);
    return ids.empty() ? ComponentId() : ids.front();
}

}  // namespace

void applyStockType(boost::shared_ptr<component::OperationSetupComponent> const& setup, int stockType)
{
    using component::OperationSetupComponent;
    boost::shared_ptr<component::Project> project = setup->getProject();
    ComponentId axes = setup->getMachiningAxesId();
    ComponentId box = firstOfType(setup, OperationSetupComponent::BoxStock);
    ComponentId cylinder = firstOfType(setup, OperationSetupComponent::CylinderStock);
    switch (stockType) {
    case OperationSetupComponent::BoxStock:
        // A body of the other kind is emptied with build false but stays in the project and in the
        // setup's list.
        if (cylinder.isValid())
            rebuildCylinderStock(project, cylinder, axes, false);
        if (!box.isValid())
            box = addStockBody(setup, stockType);
        rebuildBoxStock(project, box, axes, true);
        break;
    case OperationSetupComponent::CylinderStock:
        if (box.isValid())
            rebuildBoxStock(project, box, axes, false);
        if (!cylinder.isValid())
            cylinder = addStockBody(setup, stockType);
        rebuildCylinderStock(project, cylinder, axes, true);
        break;
    // Geometry stock has no body to build here, so both generated ones are just emptied. An
    // unknown type changes nothing.
    case OperationSetupComponent::GeometryStock:
        if (box.isValid())
            rebuildBoxStock(project, box, axes, false);
        if (cylinder.isValid())
            rebuildCylinderStock(project, cylinder, axes, false);
        break;
    default:
        break;
    }
}

void rebuildBoxStock(boost::shared_ptr<component::Project> const& project, ComponentId meshId, ComponentId axesId,
                     bool build)
{
    // Emptying comes first in every case, so with build false, or with dimensions too small, the
    // body ends up with no facets.
    auto stock = emptyStock(project, meshId);
    if (!stock)
        return;
    if (build) {
        geom::PointNd<3> low(readDouble(*stock, pn::StockXMin), readDouble(*stock, pn::StockYMin),
                             readDouble(*stock, pn::StockZMin));
        geom::PointNd<3> high(readDouble(*stock, pn::StockXMax), readDouble(*stock, pn::StockYMax),
                              readDouble(*stock, pn::StockZMax));
        // Tests the diagonal, not each side: corners (0,0,0) and (10,20,0) are about 22.4 apart,
        // so a flat box is still built.
        if ((high - low).length() > 1e-5) {
            TriMeshComponent::Mesh& mesh = *stock->getMeshForWrite();
            makeBoxMesh(low, high, mesh);
            // The corners are given in the machining system, so the finished vertices are moved by
            // its placement.
            geom::Transform trf;
            if (machiningTransform(*project, axesId, &trf)) {
                for (geom::PointNd<3>& v : mesh.vertices)
                    v = trf.transformPoint(v);
            }
        }
    }
    // Needed for an emptied mesh as well; otherwise the model node would not be renewed after the
    // change.
    stock->buildModelGNode();
}

void rebuildCylinderStock(boost::shared_ptr<component::Project> const& project, ComponentId meshId,
                          ComponentId axesId, bool build)
{
    auto stock = emptyStock(project, meshId);
    if (!stock)
        return;
    double length = readDouble(*stock, pn::CylinderLength);
    if (build && length > 1e-5) {
        TriMeshComponent::Mesh& mesh = *stock->getMeshForWrite();
        // The mesh function takes a radius, so a diameter of 50 is passed as 25. The mesh is made
        // in a standard position and moved into place afterwards.
        makeCylinderMesh(readDouble(*stock, pn::CylinderDiameter) / 2, length,
                         readDouble(*stock, pn::ApproximationTolerance, 0.001), mesh);
        // Only whether an axis value is zero matters: X wins over Y, else Z.
        int axis = readDouble(*stock, pn::AxisX) != 0 ? 0 : readDouble(*stock, pn::AxisY) != 0 ? 1 : 2;
        // Turns the cylinder to the chosen axis and puts it at the stored minimum point, still in
        // machining coordinates.
        geom::Transform placement = topo::mesh::cylinderPlacement(
            axis, geom::PointNd<3>(readDouble(*stock, pn::StockXMin), readDouble(*stock, pn::StockYMin),
                                   readDouble(*stock, pn::StockZMin)));
        geom::Transform trf;
        // Merging the machining placement into the cylinder's own means each vertex is transformed
        // only once.
        if (machiningTransform(*project, axesId, &trf))
            placement = trf * placement;
        for (geom::PointNd<3>& v : mesh.vertices)
            v = placement.transformPoint(v);
    }
    stock->buildModelGNode();
}

}  // namespace krxcore
