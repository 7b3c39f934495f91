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

double const minCylinderTolerance = 1e-6;
int const maxCylinderSegments = 10000;

namespace {

double readDouble(component::Component const& c, std::string const& name, double fallback = 0.0)
{
    double value = fallback;
    c.getParams().getParam<double>(name, &value);
    return value;
}

void addFacet(TriMeshComponent::Mesh& mesh, int a, int b, int c)
{
    topo::mesh::TriMeshFacet f;
    f.idx[0] = a;
    f.idx[1] = b;
    f.idx[2] = c;
    mesh.faces.push_back(f);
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
    mesh->getMeshForWrite() = boost::make_shared<TriMeshComponent::Mesh>();
    component::ProjectModificationData data;
    data.project = project;
    data.type = component::ProjectModificationData::External;
    data.modifiedIds.push_back(meshId);
    project->getProjectModificationSignal()(data);
    return mesh;
}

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
    setup->getStockIdsForWrite().push_back(id);
    return id;
}

ComponentId firstOfType(boost::shared_ptr<component::OperationSetupComponent> const& setup, int stockType)
{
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
    auto stock = emptyStock(project, meshId);
    if (!stock)
        return;
    if (build) {
        geom::PointNd<3> low(readDouble(*stock, pn::StockXMin), readDouble(*stock, pn::StockYMin),
                             readDouble(*stock, pn::StockZMin));
        geom::PointNd<3> high(readDouble(*stock, pn::StockXMax), readDouble(*stock, pn::StockYMax),
                              readDouble(*stock, pn::StockZMax));
        if ((high - low).length() > 1e-5) {
            TriMeshComponent::Mesh& mesh = *stock->getMeshForWrite();
            makeBoxMesh(low, high, mesh);
            geom::Transform trf;
            if (machiningTransform(*project, axesId, &trf)) {
                for (geom::PointNd<3>& v : mesh.vertices)
                    v = trf.transformPoint(v);
            }
        }
    }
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
        makeCylinderMesh(readDouble(*stock, pn::CylinderDiameter) / 2, length,
                         readDouble(*stock, pn::ApproximationTolerance, 0.001), mesh);
        // Only whether an axis value is zero matters: X wins over Y, else Z.
        geom::Transform rotation;
        if (readDouble(*stock, pn::AxisX) != 0)
            rotation.setRotation(geom::VecNd<3>(0, 1, 0), util::pi / 2);
        else if (readDouble(*stock, pn::AxisY) != 0)
            rotation.setRotation(geom::VecNd<3>(1, 0, 0), -util::pi / 2);
        geom::Transform placement;
        placement.setTranslation(geom::VecNd<3>(readDouble(*stock, pn::StockXMin), readDouble(*stock, pn::StockYMin),
                                                readDouble(*stock, pn::StockZMin)));
        placement = placement * rotation;
        geom::Transform trf;
        if (machiningTransform(*project, axesId, &trf))
            placement = trf * placement;
        for (geom::PointNd<3>& v : mesh.vertices)
            v = placement.transformPoint(v);
    }
    stock->buildModelGNode();
}

void makeBoxMesh(geom::PointNd<3> const& low, geom::PointNd<3> const& high, TriMeshComponent::Mesh& mesh)
{
    mesh = TriMeshComponent::Mesh();
    double const x[2] = {low.x(), high.x()}, y[2] = {low.y(), high.y()}, z[2] = {low.z(), high.z()};
    static int const corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (auto const& c : corner)
        mesh.vertices.emplace_back(x[c[0]], y[c[1]], z[c[2]]);
    static int const facets[12][3] = {{0, 1, 4}, {1, 5, 4}, {1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6},
                                      {3, 0, 7}, {0, 4, 7}, {4, 5, 7}, {5, 6, 7}, {3, 1, 0}, {3, 2, 1}};
    for (auto const& f : facets)
        addFacet(mesh, f[0], f[1], f[2]);
}

int cylinderSegmentCount(double radius, double tolerance)
{
    if (!(tolerance > 0) || tolerance < minCylinderTolerance)
        tolerance = minCylinderTolerance;
    double a = std::acos(std::max(1.0 - tolerance / radius, -1.0));
    double half = -2 * util::pi / (2 * a);
    if (!(a > 0) || !(half > -maxCylinderSegments))
        return maxCylinderSegments;
    return std::min(maxCylinderSegments, 1 - int(std::trunc(half)));
}

void makeCylinderMesh(double radius, double length, double tolerance, TriMeshComponent::Mesh& mesh)
{
    mesh = TriMeshComponent::Mesh();
    int n = cylinderSegmentCount(radius, tolerance);
    for (int level = 0; level < 2; ++level) {
        for (int k = 0; k < n; ++k) {
            double angle = 2 * util::pi * k / n;
            mesh.vertices.emplace_back(radius * std::cos(angle), radius * std::sin(angle), level ? length : 0.0);
        }
    }
    mesh.vertices.emplace_back(0.0, 0.0, 0.0);
    mesh.vertices.emplace_back(0.0, 0.0, length);
    for (int j = 1; j <= n; ++j) {
        int m = j % n;
        addFacet(mesh, j - 1, m, n + j - 1);
        addFacet(mesh, m, n + m, n + j - 1);
    }
    for (int j = 1; j <= n; ++j) {
        int m = j % n;
        addFacet(mesh, m, j - 1, 2 * n);
        addFacet(mesh, n + j - 1, n + m, 2 * n + 1);
    }
}

}  // namespace krxcore
