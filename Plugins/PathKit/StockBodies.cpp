/*
 * Makes cylinder and box stock meshes, reads their stored values back from a setup, and fits their
 * sizes to picked meshes. The values belong to the stock's own axes system: fitting brings world
 * vertices into it, the parameters are stored in it, and the finished mesh is moved from it to
 * world. Creation checks the values, opens a transaction, reuses or adds a component, stores the
 * parameters when there is a setup, replaces the mesh and announces the change. Fitting fills only
 * the caller's struct and leaves the project alone.
 */
#include "Plugins/PathKit/StockBodies.h"

#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/StockMeshes.h"
#include "GeomImpl/Transform.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace pathkit {

char const* const createCylindricalBodyTransaction = "Create Cylindrical Body";
char const* const createRectangularBodyTransaction = "Create Rectangular Body";
char const* const invalidStockDimensionsText = "Invalid stock dimensions";
char const* const selectMeshPrompt = "Select a mesh or hit ESC to cancel";

// An exclusive lower bound for the length, the diameter and each side of a box; a value equal to
// it is refused.
double const minStockExtent = 1e-5;

namespace pn = util::paramNames;
using component::ComponentId;
using component::OperationSetupComponent;
using component::TriMeshComponent;
using geom::PointNd;

namespace {

typedef PointNd<2> P2;

// The cosine of the angle at the first point between the directions to the other two. Larger
// values mean smaller angles, and a negative one an obtuse angle. When a side has no length the
// result is 1, an angle of 0, which avoids a division by zero.
double cosineAt(P2 const& at, P2 const& a, P2 const& b)
{
    geom::VecNd<2> u = a - at, v = b - at;
    double lengths = std::sqrt(geom::dot(u, u) * geom::dot(v, v));
    return lengths > 0 ? geom::dot(u, v) / lengths : 1.0;
}

// Null stands for no project, an invalid id or a component that is no setup. Callers take all
// three as working without a setup.
boost::shared_ptr<OperationSetupComponent> setupOf(boost::shared_ptr<component::Project> const& project,
                                                   ComponentId setupId)
{
    if (!project || !setupId.isValid())
        return boost::shared_ptr<OperationSetupComponent>();
    return boost::dynamic_pointer_cast<OperationSetupComponent>(project->getComponent(setupId));
}

boost::shared_ptr<TriMeshComponent> stockOfSetup(boost::shared_ptr<component::Project> const& project,
                                                 ComponentId setupId, int stockType)
{
    boost::shared_ptr<OperationSetupComponent> setup = setupOf(project, setupId);
    if (!setup)
        return boost::shared_ptr<TriMeshComponent>();
    std::vector<ComponentId> ids;
    component::getStockComponentIdsOfType(setup, stockType, &ids);
    // The first id that is a triangle mesh wins; others are passed over.
    for (ComponentId id : ids)
        if (auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(id)))
            return mesh;
    return boost::shared_ptr<TriMeshComponent>();
}

// A missing parameter leaves *value alone, so the read functions keep the defaults of the body
// struct for it.
void readReal(util::Parameterized const& params, std::string const& name, double* value)
{
    params.getParam<double>(name, value);
}

// The system's placement in world; false for none or the world system.
bool placementOf(boost::shared_ptr<component::Project> const& project, ComponentId setupId, geom::Transform* trf)
{
    // When this returns false *trf is not written, and the callers go on with the default
    // transform they declared.
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(
        project->getComponent(stockAxesId(project, setupId)));
    if (!axes || axes->isWorldCS())
        return false;
    *trf = axes->getTransform();
    return true;
}

// Vertices of the picked triangle meshes in the stock's system.
std::vector<PointNd<3>> pickedVertices(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                                       std::vector<ComponentId> const& ids)
{
    // The axes' transform leads from the stock's system to world, so its inverse takes world
    // vertices into the stock's system.
    geom::Transform toLocal;
    if (placementOf(project, setupId, &toLocal))
        toLocal.invert();
    // Sorting a copy by id makes the order of the points, and so how ties are settled in
    // smallestEnclosingCircle, independent of the order of picking.
    std::vector<ComponentId> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    std::vector<PointNd<3>> points;
    for (ComponentId id : sorted) {
        auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(id));
        // Ids that are no mesh, or hold none, are skipped; if nothing is left, the fits report
        // FitNothingPicked.
        if (!mesh || !mesh->getMesh())
            continue;
        for (PointNd<3> const& v : mesh->getMesh()->vertices)
            points.push_back(toLocal.transformPoint(v));
    }
    return points;
}

// The body of OK: the setup's stock of the kind, else a new mesh (given to
// the setup when there is one, so that its stock is what was made).
boost::shared_ptr<TriMeshComponent> bodyFor(boost::shared_ptr<component::Project> const& project,
                                            ComponentId setupId, int stockType)
{
    // Reusing the component keeps its id, so a second OK for the same setup and kind rebuilds that
    // body instead of adding another.
    if (boost::shared_ptr<TriMeshComponent> existing = stockOfSetup(project, setupId, stockType))
        return existing;
    auto body = boost::make_shared<TriMeshComponent>();
    ComponentId id = project->addComponent(body);
    if (boost::shared_ptr<OperationSetupComponent> setup = setupOf(project, setupId)) {
        // The type is what stockOfSetup searches by, so together with the id in the setup's list
        // it lets the next call find this body.
        body->getParamsForWrite().setParam(pn::StockType, stockType);
        setup->getStockIdsForWrite().push_back(id);
    }
    return body;
}

// The end of OK: placed in the stock's system, shown translucent, drawn
// anew, one undo step.
void finishBody(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                boost::shared_ptr<TriMeshComponent> const& body, geom::Transform const& placement)
{
    geom::Transform trf = placement;
    // The placement is relative to the stock's system, so the axes are applied on top of it to
    // reach world.
    geom::Transform axes;
    if (placementOf(project, setupId, &axes))
        trf = axes * placement;
    // Moves the vertices in place, so it must run once on a newly made mesh; a second run would
    // move them again.
    for (PointNd<3>& v : body->getMeshForWrite()->vertices)
        v = trf.transformPoint(v);
    // Set before the model node is built, so that the build can take it into account.
    body->getParamsForWrite().setParam(pn::Translucent, 1);
    body->buildModelGNode();
    component::ProjectModificationData data;
    data.project = project;
    data.type = component::ProjectModificationData::External;
    data.modifiedIds.push_back(body->getId());
    // Sent while the transaction is still open, so an exception that escapes from here also aborts
    // it.
    project->getProjectModificationSignal()(data);
}

// Runs body between begin and end, so that its changes form one undo step. An exception aborts the
// transaction and is passed on to the caller, which then gets no id.
template <class Body>
ComponentId inTransaction(boost::shared_ptr<component::Project> const& project, char const* name, Body body)
{
    project->beginTransaction(name);
    ComponentId id;
    try {
        id = body();
    } catch (...) {
        project->abortTransaction();
        throw;
    }
    project->endTransaction(true);
    return id;
}

std::string invalid(std::string const& reason)
{
    return std::string(invalidStockDimensionsText) + ": " + reason;
}

bool finite(PointNd<3> const& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

}  // namespace

// Weights each corner by the squared side lengths; a, b and c are the squares of the sides
// opposite p1, p2 and p3. For (0,0), (4,0), (0,3) they are 25, 9 and 16, the weights 0, 288 and
// 288, and the centre (2, 1.5). The corners must not lie on one line, because the sum w is then 0.
geom::PointNd<2> circumcenter(P2 const& p1, P2 const& p2, P2 const& p3)
{
    double const a = geom::dot(p3 - p2, p3 - p2);
    double const b = geom::dot(p1 - p3, p1 - p3);
    double const c = geom::dot(p2 - p1, p2 - p1);
    double const w1 = a * (b + c - a), w2 = b * (c + a - b), w3 = c * (a + b - c);
    double const w = w1 + w2 + w3;
    return P2((w1 * p1.x() + w2 * p2.x() + w3 * p3.x()) / w, (w1 * p1.y() + w2 * p2.y() + w3 * p3.y()) / w);
}

// Starts from a side AB of the convex hull and finds the point C that sees it under the smallest
// angle. If that angle is 90 degrees or more, the circle with AB as diameter holds all points.
// Otherwise, an obtuse angle at A or B moves the side to the longest edge of the triangle and the
// search repeats; if neither is obtuse, the circle through A, B and C is the answer. False, with
// the outputs unchanged, when no circle is found.
bool smallestEnclosingCircle(std::vector<P2> const& points, P2* centre, double* radius)
{
    std::size_t const n = points.size();
    if (n <= 2)
        return false;
    std::size_t a = 0;
    // Finds the lowest point, which lies on the hull; the first one wins a tie.
    for (std::size_t i = 1; i < n; ++i)
        if (points[i].y() < points[a].y())
            a = i;
    std::size_t b = n;
    double bestAngle = 0;
    for (std::size_t i = 0; i < n; ++i) {
        geom::VecNd<2> d = points[i] - points[a];
        // The limit is on the squared distance, so points within 1e-5 of A are left out; their
        // direction would mean little.
        if (geom::dot(d, d) <= 1e-10)
            continue;
        double angle = std::atan2(d.y(), d.x());
        // No point lies below A, so the angles run from 0 to half a turn. The smallest one gives a
        // side with all the points on it or to its left, as the search for C needs.
        if (b == n || angle < bestAngle) {
            b = i;
            bestAngle = angle;
        }
    }
    if (b == n)
        return false;
    // Each pass ends the search or replaces one end of the side. The limit of n passes keeps
    // rounding from making it run forever.
    for (std::size_t pass = 0; pass < n; ++pass) {
        P2 const& A = points[a];
        P2 const& B = points[b];
        std::size_t c = n;
        double best = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Points at A or B span no usable angle, and their cosine could wrongly win the
            // search.
            if (geom::distance(points[i], A) <= 1e-5 || geom::distance(points[i], B) <= 1e-5)
                continue;
            double cosine = cosineAt(points[i], A, B);
            if (c == n || cosine > best) {
                c = i;
                best = cosine;
            }
        }
        // Every point coincides with A or B, so there are only two distinct places and no third
        // point to use.
        if (c == n)
            return false;
        P2 const& C = points[c];
        // With the smallest angle at least a right angle, every other point lies inside the circle
        // on AB or on its edge.
        if (best < 1e-8) {
            *centre = geom::combine(A, 0.5, B, 0.5);
            *radius = geom::distance(A, B) / 2;
            return true;
        }
        // Obtuse at A means CB is the longest edge, so C takes the place of A. For (0,0), (4,0),
        // (0,3) the angle at A is exactly right, its cosine 0 fails this test, and the
        // circumcircle of radius 2.5 is returned.
        if (cosineAt(A, C, B) < -1e-8) {
            a = c;
        } else if (cosineAt(B, A, C) < -1e-8) {
            b = c;
        } else {
            *centre = circumcenter(A, B, C);
            *radius = geom::distance(*centre, A);
            return true;
        }
    }
    return false;
}

// The setup's machining axes come first; without a setup the project's active axes are used, and
// without a project component the id is a default one.
ComponentId stockAxesId(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    if (boost::shared_ptr<OperationSetupComponent> setup = setupOf(project, setupId))
        return setup->getMachiningAxesId();
    boost::shared_ptr<component::ProjectComponent> root = component::getProjectComponent(project);
    return root ? root->getActiveAxesId() : ComponentId();
}

CylinderBody readCylinderStock(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    CylinderBody body;
    boost::shared_ptr<TriMeshComponent> stock = stockOfSetup(project, setupId, OperationSetupComponent::CylinderStock);
    if (!stock)
        return body;
    util::Parameterized const& params = stock->getParams();
    readReal(params, pn::StockXMin, &body.base[0]);
    readReal(params, pn::StockYMin, &body.base[1]);
    readReal(params, pn::StockZMin, &body.base[2]);
    double axis[3] = {0, 0, 0};
    readReal(params, pn::AxisX, &axis[0]);
    readReal(params, pn::AxisY, &axis[1]);
    readReal(params, pn::AxisZ, &axis[2]);
    // The first component that is not zero decides, so (0, 1, 0) gives 1. With none set the axis
    // is Z.
    body.axis = axis[0] != 0 ? 0 : axis[1] != 0 ? 1 : 2;
    readReal(params, pn::CylinderLength, &body.length);
    readReal(params, pn::CylinderDiameter, &body.diameter);
    readReal(params, pn::ApproximationTolerance, &body.accuracy);
    return body;
}

BoxBody readBoxStock(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    BoxBody body;
    boost::shared_ptr<TriMeshComponent> stock = stockOfSetup(project, setupId, OperationSetupComponent::BoxStock);
    if (!stock)
        return body;
    util::Parameterized const& params = stock->getParams();
    readReal(params, pn::StockXMin, &body.first[0]);
    readReal(params, pn::StockYMin, &body.first[1]);
    readReal(params, pn::StockZMin, &body.first[2]);
    readReal(params, pn::StockXMax, &body.second[0]);
    readReal(params, pn::StockYMax, &body.second[1]);
    readReal(params, pn::StockZMax, &body.second[2]);
    return body;
}

FitResult fitCylinder(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                      std::vector<ComponentId> const& ids, CylinderBody* body)
{
    std::vector<PointNd<3>> const points = pickedVertices(project, setupId, ids);
    if (points.empty())
        return FitNothingPicked;
    // u, v across the axis; w along it.
    int const u = body->axis == 0 ? 1 : 0;
    // Axis X gives Y and Z for u and v, axis Y gives X and Z, and axis Z gives X and Y.
    int const v = body->axis == 2 ? 1 : 2;
    int const w = body->axis;
    geom::BoundingBox<PointNd<3>> bounds;
    std::vector<P2> across;
    for (PointNd<3> const& p : points) {
        bounds.grow(p);
        across.emplace_back(p[u], p[v]);
    }
    P2 centre;
    double radius = 0;
    // The body is written only after this succeeds, so a failed fit leaves the caller's values as
    // they were. It fails, for instance, when all points project onto two places.
    if (!smallestEnclosingCircle(across, &centre, &radius))
        return FitNoCircle;
    body->diameter = 2 * radius;
    body->base[u] = centre.x();
    body->base[v] = centre.y();
    // The base sits at the low end of the axis. Points that all lie in one plane across it give a
    // length of 0, which cylinderProblem refuses later.
    body->base[w] = bounds.min[w];
    body->length = bounds.max[w] - bounds.min[w];
    return FitDone;
}

FitResult fitBox(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                 std::vector<ComponentId> const& ids, BoxBody* body)
{
    std::vector<PointNd<3>> const points = pickedVertices(project, setupId, ids);
    if (points.empty())
        return FitNothingPicked;
    geom::BoundingBox<PointNd<3>> bounds;
    for (PointNd<3> const& p : points)
        bounds.grow(p);
    // The corners come out sorted here, unlike typed ones. A flat mesh gives two equal
    // coordinates, which boxProblem refuses.
    body->first = bounds.min;
    body->second = bounds.max;
    return FitDone;
}

// Returns the first failing check as text, or an empty string when the values can be built;
// createCylinderBody relies on the empty string.
std::string cylinderProblem(CylinderBody const& body)
{
    if (!finite(body.base))
        return invalid("the base point must be a number.");
    std::ostringstream least;
    least << minStockExtent;
    if (!std::isfinite(body.length) || !(body.length > minStockExtent))
        return invalid("the length must be more than " + least.str() + ".");
    if (!std::isfinite(body.diameter) || !(body.diameter > minStockExtent))
        return invalid("the diameter must be more than " + least.str() + ".");
    if (!std::isfinite(body.accuracy) || !(body.accuracy > 0))
        return invalid("the accuracy must be more than 0.");
    if (body.axis < 0 || body.axis > 2)
        return invalid("the axis must be X, Y or Z.");
    return std::string();
}

std::string boxProblem(BoxBody const& body)
{
    if (!finite(body.first) || !finite(body.second))
        return invalid("the corners must be numbers.");
    char const* const names[3] = {"X", "Y", "Z"};
    // The corners may be given in either order: 5 and 2 differ by 3 and pass. Writing the test as
    // a negated comparison also refuses a result that is not a number.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(body.second[i] - body.first[i]) > minStockExtent)) {
            std::ostringstream text;
            text << "the corners must differ by more than " << minStockExtent << " in " << names[i] << ".";
            return invalid(text.str());
        }
    return std::string();
}

ComponentId createCylinderBody(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                               CylinderBody const& values)
{
    // Checked before the transaction opens, so refused values leave no undo step; the caller gets
    // an invalid id.
    if (!project || !cylinderProblem(values).empty())
        return ComponentId();
    return inTransaction(project, createCylindricalBodyTransaction, [&]() {
        boost::shared_ptr<TriMeshComponent> body = bodyFor(project, setupId, OperationSetupComponent::CylinderStock);
        // The values are stored only with a setup, because readCylinderStock finds a stock through
        // its setup alone.
        if (setupOf(project, setupId)) {
            util::Parameterized& params = body->getParamsForWrite();
            params.setParam(pn::StockXMin, values.base.x());
            params.setParam(pn::StockYMin, values.base.y());
            params.setParam(pn::StockZMin, values.base.z());
            // The axis index is stored as a unit vector, which readCylinderStock turns back into
            // an index.
            params.setParam(pn::AxisX, values.axis == 0 ? 1.0 : 0.0);
            params.setParam(pn::AxisY, values.axis == 1 ? 1.0 : 0.0);
            params.setParam(pn::AxisZ, values.axis == 2 ? 1.0 : 0.0);
            params.setParam(pn::CylinderLength, values.length);
            params.setParam(pn::CylinderDiameter, values.diameter);
            params.setParam(pn::ApproximationTolerance, values.accuracy);
        }
        auto mesh = boost::make_shared<TriMeshComponent::Mesh>();
        topo::mesh::makeCylinderMesh(values.diameter / 2, values.length, values.accuracy, *mesh);
        // Must come before finishBody, which moves the vertices of whichever mesh the body holds.
        // A reused body gives up its old mesh here.
        body->getMeshForWrite() = mesh;
        // The mesh is built from its sizes alone; the placement brings it to the chosen axis and
        // base point.
        finishBody(project, setupId, body, topo::mesh::cylinderPlacement(values.axis, values.base));
        return body->getId();
    });
}

ComponentId createBoxBody(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                          BoxBody const& values)
{
    if (!project || !boxProblem(values).empty())
        return ComponentId();
    // The mesh is built from sorted corners: first (5, 0, 0) and second (2, 1, 1) give low (2, 0,
    // 0) and high (5, 1, 1).
    PointNd<3> low, high;
    for (int i = 0; i < 3; ++i) {
        low[i] = std::min(values.first[i], values.second[i]);
        high[i] = std::max(values.first[i], values.second[i]);
    }
    return inTransaction(project, createRectangularBodyTransaction, [&]() {
        boost::shared_ptr<TriMeshComponent> body = bodyFor(project, setupId, OperationSetupComponent::BoxStock);
        if (setupOf(project, setupId)) {
            // As entered, not sorted: the dialog reads them back the same.
            util::Parameterized& params = body->getParamsForWrite();
            params.setParam(pn::StockXMin, values.first.x());
            params.setParam(pn::StockYMin, values.first.y());
            params.setParam(pn::StockZMin, values.first.z());
            params.setParam(pn::StockXMax, values.second.x());
            params.setParam(pn::StockYMax, values.second.y());
            params.setParam(pn::StockZMax, values.second.z());
        }
        auto mesh = boost::make_shared<TriMeshComponent::Mesh>();
        topo::mesh::makeBoxMesh(low, high, *mesh);
        body->getMeshForWrite() = mesh;
        // The corners already lie in the stock's system, so the default transform adds no
        // placement of its own.
        finishBody(project, setupId, body, geom::Transform());
        return body->getId();
    });
}

}  // namespace pathkit
