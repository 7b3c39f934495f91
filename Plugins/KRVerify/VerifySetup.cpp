/*
 * Turns a project's operations and the saved options into a filled simulation state and hands that
 * to the scene build. setUpVerification drives the helpers: it picks the operations, merges their
 * stock meshes, derives a lattice cell from the stock's bounds, cuts the pre-drilled holes and
 * makes a tool, with a holder outline where it has a shank, for each operation it finds. The order
 * is forced by the data: the cell needs the stock, the drilling needs the cell, and the scene
 * needs the finished state. Components that cannot be found come back as null pointers and are
 * skipped rather than reported.
 */
#include "Plugins/KRVerify/VerifySetup.h"

#include "Client/CorvaneUniversalClientDoc.h"
#include "Common/Util/Assert.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNumbers.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/LayerComponent.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/Operations/HolderProfile.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <set>

namespace krverify {

namespace {

namespace keys = util::optionKeys;
typedef topo::mesh::TriMesh3 Mesh;

constexpr double kPi = 3.14159265358979323846;
// Heights and radii of holder outlines closer than this are one.
constexpr double kOutlineTolerance = 0.00001;

// Geometry types of an operation's group.
enum { PartGeometry = 1, StockGeometry = 2, CheckGeometry = 3 };

// A component of another type gives null, just as a null one does, so callers test the result
// before using it.
template <class T>
boost::shared_ptr<T> componentAs(boost::shared_ptr<component::Project> const& project, component::ComponentId id)
{
    return boost::dynamic_pointer_cast<T>(project->getComponent(id));
}

// A parameter the operation must have: its absence is the parameter set's
// assertion failure, as for a typed read.
double requiredNumber(util::Parameterized const& params, std::string const& name)
{
    KRX_ASSERT(params.hasParam(name));
    return util::readNumberParam(params, name, 0);
}

// An absent key leaves the member as it was, so the value already in the state stands.
void copyFlag(util::Parameterized const& options, std::string const& key, int* member)
{
    if (options.hasParam(key))
        *member = static_cast<int>(util::readNumberParam(options, key, *member));
}

unsigned colour(util::Parameterized const& options, std::string const& key, unsigned fallback)
{
    return static_cast<unsigned>(util::readNumberParam(options, key, fallback));
}

// Facets index into their own mesh's vertices, so they are shifted by the vertices already in the
// target: with 8 vertices there, facet (0, 1, 2) becomes (8, 9, 10). The offset has to be taken
// before the vertices are added. The two meshes must be different objects, since a vector cannot
// insert a range of itself.
void appendMesh(Mesh const& from, Mesh& to)
{
    std::int32_t offset = static_cast<std::int32_t>(to.vertices.size());
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    for (topo::mesh::TriMeshFacet f : from.faces) {
        for (int k = 0; k < 3; ++k)
            f.idx[k] += offset;
        to.faces.push_back(f);
    }
}

// Null when the id is not a mesh component; a component may also hold a null mesh, so one test of
// the result covers both.
boost::shared_ptr<Mesh> meshOf(boost::shared_ptr<component::Project> const& project, component::ComponentId id)
{
    auto mesh = componentAs<component::TriMeshComponent>(project, id);
    return mesh ? mesh->getMesh() : boost::shared_ptr<Mesh>();
}

// A component whose layer cannot be found counts as visible.
bool onVisibleLayer(boost::shared_ptr<component::Project> const& project, component::Component const& c)
{
    auto layer = componentAs<component::LayerComponent>(project, c.getLayerId());
    return !layer || layer->isVisible();
}

// Refills colours and comparison bands from the options, with a fallback for each key. Both lists
// are cleared first, so repeated set-ups do not lengthen them.
void readLook(MWVerifyState& state, util::Parameterized const& options)
{
    state.toolMaterial = colour(options, keys::ToolColor, 4194303);
    state.holderMaterial = colour(options, keys::HolderColor, 255);
    state.collisionMaterial = colour(options, keys::CollisionColor, 255);
    state.stockMaterial = colour(options, keys::StockColor, 16711680);
    state.fixtureMaterial = colour(options, keys::CheckColor, 127);

    // Band limits are kept per unit system.
    int units = util::readNumberParam(options, keys::Units, 0) != 0 ? 1 : 0;
    struct Limit {
        std::string const* key;
        double inch, mm;
    };
    // Ordered from the lowest limit to the highest, and stored in that order. The unit system
    // picks both the fallback and the parameter name, so limits saved in inches are not read as
    // millimetres.
    Limit const limits[6] = {{&keys::ComparisonToleranceL3, -0.03, -0.7}, {&keys::ComparisonToleranceL2, -0.02, -0.5},
                             {&keys::ComparisonToleranceL1, -0.01, -0.2}, {&keys::ComparisonToleranceU1, 0.01, 0.2},
                             {&keys::ComparisonToleranceU2, 0.02, 0.5},   {&keys::ComparisonToleranceU3, 0.03, 0.7}};
    state.comparisonTolerances.clear();
    for (Limit const& l : limits)
        state.comparisonTolerances.push_back(
            util::readNumberParam(options, util::optionKeys::unitsParameterName(*l.key, units), units ? l.mm : l.inch));
    struct Band {
        std::string const* key;
        unsigned fallback;
    };
    // One colour more than there are limits, in the same low to high order, with ComparisonColor0
    // in the middle. The two tables have to change together.
    Band const bands[7] = {{&keys::ComparisonColorL3, 255},     {&keys::ComparisonColorL2, 33023},
                           {&keys::ComparisonColorL1, 49087},   {&keys::ComparisonColor0, 8355711},
                           {&keys::ComparisonColorU1, 5565298}, {&keys::ComparisonColorU2, 10392095},
                           {&keys::ComparisonColorU3, 16727871}};
    state.comparisonMaterials.clear();
    for (Band const& b : bands)
        state.comparisonMaterials.push_back(colour(options, *b.key, b.fallback));
}

// The operations of the run when none are given: the selected ones, else
// those of the active group, else all (made the selection).
std::vector<component::ComponentId> chooseOperations(boost::shared_ptr<component::Project> const& project)
{
    std::vector<component::ComponentId> ids;
    boost::shared_ptr<component::GeomGroupComponent> root;
    // Without a project component there is no root group, and only the active group is tried
    // below.
    if (auto pc = component::getProjectComponent(project))
        root = componentAs<component::GeomGroupComponent>(project, pc->getRootGeomGroupId());
    if (root)
        component::getDescendantOperationIds(root, true, &ids);
    if (ids.empty())
        if (auto active = componentAs<component::GeomGroupComponent>(project, project->getActiveGeomGroupId()))
            component::getDescendantOperationIds(active, false, &ids);
    // Reached only when neither the selection nor the active group gave an operation.
    if (ids.empty() && root) {
        component::getDescendantOperationIds(root, false, &ids);
        component::selectComponents(project, ids);
    }
    return ids;
}

// Merges the stock meshes of the operations into one. Operations often share a stock, so an id is
// taken once only; a second copy would double its surface. The result is empty when no operation
// has a stock mesh, which the caller reports.
Mesh gatherStock(boost::shared_ptr<component::Project> const& project, std::vector<component::ComponentId> const& ops)
{
    Mesh stock;
    std::set<component::ComponentId> taken;
    for (component::ComponentId opId : ops) {
        auto op = componentAs<component::OperationComponent>(project, opId);
        if (!op)
            continue;
        for (component::ComponentId id : op->getGeomIds(StockGeometry)) {
            if (!taken.insert(id).second)
                continue;
            if (auto mesh = meshOf(project, id))
                appendMesh(*mesh, stock);
        }
    }
    return stock;
}

// Each vertex counts, even one no facet uses. A mesh without vertices leaves the box as
// constructed.
simkit::Box3 boundsOf(Mesh const& mesh)
{
    simkit::Box3 box;
    for (geom::PointNd<3> const& p : mesh.vertices)
        box.add(simkit::V3(p[0], p[1], p[2]));
    return box;
}

// Cuts the operation's pre-drilled holes out of the stock.
void drillHoles(simkit::Simulation& stock, component::OperationComponent const& op,
                boost::shared_ptr<component::Project> const& project, double stockHeight, double cutTolerance)
{
    util::Parameterized const& params = op.getParams();
    // Read before the test for holes, so an operation needs this parameter even when it has none
    // to drill.
    double top = requiredNumber(params, "Top Material Z");
    auto holes = op.getPreDrilledHoles();
    double diameter = util::readNumberParam(params, "Drill Diameter", 0);
    double angle = util::readNumberParam(params, "Drill Angle", 180);
    // Written as a negated comparison so that a radius that is not a number is turned away along
    // with zero and negative ones.
    double r = diameter / 2;
    if (!holes || holes->Holes.empty() || !(r > 0))
        return;
    // Height of the drill's cone, from half the point angle: 118 degrees and radius 5 give tan(31)
    // * 5, about 3.0, less a quarter of the cut tolerance. The default angle of 180 has no cone.
    double point = std::tan((90 - angle / 2) * kPi / 180) * r - cutTolerance / 4;
    geom::Transform frame;
    if (auto axes = componentAs<component::AxesComponent>(project, op.getAxesId()))
        frame = axes->getTransform();
    // A direction, so it goes through transformVector, while the hole's top below is a point and
    // goes through transformPoint. It points out of the hole; the profile's negative heights lead
    // into the stock.
    geom::VecNd<3> dir = frame.transformVector(geom::VecNd<3>(0, 0, 1));
    for (exchange::CorvaneDrillHole const& hole : holes->Holes) {
        // A negative usable depth also means a through hole. Such holes get the whole stock height
        // plus a tolerance, so they break through the underside instead of ending exactly on it.
        bool through = hole.through || hole.usableDepth < 0;
        double depth = through ? stockHeight + cutTolerance : hole.usableDepth - cutTolerance / 4;
        geom::PointNd<3> at = frame.transformPoint(geom::PointNd<3>(hole.center[0], hole.center[1], top));
        stock.subtractRevolved(drilledHoleProfile(r, depth, through, point), simkit::V3(at[0], at[1], at[2]),
                               simkit::V3(dir[0], dir[1], dir[2]));
    }
}

// The holder file's outline through the operations plug-in; empty when the
// operation names none or the file cannot be read.
std::vector<std::pair<double, double>> readHolderFile(boost::shared_ptr<component::Project> const& project,
                                                      util::Parameterized const& params, double tolerance)
{
    std::vector<std::pair<double, double>> profile;
    std::string name;
    if (!params.getParam<std::string>("Holder Dxf Path", &name) || name.empty())
        return profile;
    auto request = boost::make_shared<HolderProfileHelper>();
    request->tolerance = tolerance;
    request->path = CCorvaneUniversalClientDoc::getHolderDxfFileName(name);
    boost::shared_ptr<component::Project> caller = project;
    // The call carries untyped data: the payload shares ownership of the request, and the outline
    // comes back in that same object. The other side must treat it as a HolderProfileHelper.
    boost::shared_ptr<void> payload = request;
    callPluginFunction2("Corvane3x.dll", "readHolderProfile", &caller, &payload);
    for (geom::PointNd<2> const& p : request->profile)
        profile.emplace_back(p[0], p[1]);
    return profile;
}

}  // namespace

// Starts from the cut tolerance and coarsens in steps of 5 percent until the three line grids fit
// the budget. A 200 x 100 x 50 stock at 0.05 needs about 14 million lines, and six steps bring the
// cell to about 0.067 with 7.8 million. The count never drops below 27, three by three in each
// direction, so maxLines must be greater than that or the loop would not end.
double simulationCell(simkit::Box3 const& b, double cutTolerance, double maxLines)
{
    if (b.empty())
        return cutTolerance > 0 ? cutTolerance : 1.0;
    double ex = b.hi.x - b.lo.x, ey = b.hi.y - b.lo.y, ez = b.hi.z - b.lo.z;
    // Without a tolerance the longest side is split into 500 cells; the floor of 1e-6 keeps the
    // cell above zero for a stock without extent.
    double cell = cutTolerance > 0 ? cutTolerance : std::max({ex, ey, ez, 1e-6}) / 500;
    // The model pads each axis by a cell either side.
    auto lines = [&](double c) {
        double nx = ex / c + 3, ny = ey / c + 3, nz = ez / c + 3;
        return nx * ny + ny * nz + nz * nx;
    };
    while (lines(cell) > maxLines)
        cell *= 1.05;
    return cell;
}

// The offset is applied to the diameter first, so the default lengths and the limit on the corner
// radius follow the enlarged tool. With diameter 10 and offset 1 the diameter is 12, and a missing
// length of cut becomes 30.
simkit::ToolSpec toolFromParams(util::Parameterized const& params, double toolOffset)
{
    simkit::ToolSpec tool;
    double d = requiredNumber(params, "Tool Diameter") + 2 * toolOffset;
    double r = requiredNumber(params, "Tool Corner Radius") + toolOffset;
    double l = util::readNumberParam(params, "Tool Length of Cut", 2.5 * d);
    double h = util::readNumberParam(params, "Tool Overall Length", 3 * d);
    // A corner radius of half the diameter is a ball end, the largest a tool can have.
    r = std::min(r, d / 2);
    // Flutes all the way up would leave nothing to hold the tool by.
    if (h - l <= kOutlineTolerance)
        l = std::max(h - kOutlineTolerance, 0.0);
    tool.diameter = d;
    tool.cornerRadius = r;
    tool.lengthOfCut = l;
    tool.overallLength = h;
    return tool;
}

// The threshold lies well below the sliver toolFromParams leaves above the flutes (0.00001), so a
// tool given as fluted over its full length still counts as having a shank and gets its holder.
bool hasShank(simkit::ToolSpec const& tool) { return tool.overallLength - tool.lengthOfCut > 1e-8; }

// For diameter 10, length of cut 20, overall length 50 and the profile (0,0), (15,0), (15,40) the
// result is (0,20), (5,20), (5,50), (15,50), (15,90), (0,90). The profile's first point is not
// used.
std::vector<std::pair<double, double>> holderOutline(simkit::ToolSpec const& tool,
                                                     std::vector<std::pair<double, double>> const& profile)
{
    std::vector<std::pair<double, double>> out;
    if (profile.size() < 2)
        return out;
    double const l = tool.lengthOfCut, h = tool.overallLength, r0 = tool.diameter / 2;
    std::vector<std::pair<double, double>> points;
    // The shank is left out when the profile's second point, once raised, does not lie above the
    // flutes; the outline then begins with the profile itself. At least one point follows in
    // either case, so front() below is valid.
    if (h + profile[1].second > l + kOutlineTolerance)
        points = {{0, l}, {r0, l}, {r0, h}};
    for (std::size_t i = 1; i < profile.size(); ++i)
        points.emplace_back(profile[i].first, profile[i].second + h);
    // From the axis, without repeated points, back to the axis.
    if (std::fabs(points.front().first) > kOutlineTolerance)
        out.emplace_back(0, points.front().second);
    out.push_back(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        if (std::fabs(points[i].first - out.back().first) > kOutlineTolerance ||
            std::fabs(points[i].second - out.back().second) > kOutlineTolerance)
            out.push_back(points[i]);
    if (std::fabs(out.back().first) > kOutlineTolerance)
        out.emplace_back(0, out.back().second);
    return out;
}

// With radius 5, depth 20 and point 3 the pointed outline is (0,0), (5,0), (5,-20), (0,-23); the
// flat one ends at (0,-20) and ignores the point.
std::vector<std::pair<double, double>> drilledHoleProfile(double radius, double depth, bool flatBottom, double point)
{
    return {{0, 0}, {radius, 0}, {radius, -depth}, {0, flatBottom ? -depth : -(depth + point)}};
}

int setUpVerification(MWVerifyState& state, boost::shared_ptr<component::Project> const& project, int mode,
                      double toolTolerance, double cutTolerance)
{
    state.project = project;
    state.mode = mode;
    state.compare = 0;
    state.stopRequested = false;
    try {
        util::Parameterized options;
        readOptions(options);
        copyFlag(options, keys::LoopSimulation, &state.loopSimulation);
        copyFlag(options, keys::StopOnCollision, &state.stopOnCollision);
        copyFlag(options, keys::StopOnOperationChange, &state.stopOnOperationChange);
        copyFlag(options, keys::CheckCollisionsAtHighSpeed, &state.checkCollisionsAtHighSpeed);
        copyFlag(options, keys::StopOnExceededMRR, &state.stopOnExceededMrr);
        state.volumeBefore = -1.0;
        state.moveMrr = 0.0;
        state.moveLength = 0.0;
        readLook(state, options);

        Mesh stock;
        // Remembered before the list is filled, because the selection is changed further down only
        // for operations chosen here.
        bool const choose = state.operationIds.empty();
        if (choose) {
            state.operationIds = chooseOperations(project);
            stock = gatherStock(project, state.operationIds);
        } else if (state.remainingStockMesh) {
            stock = *state.remainingStockMesh;
        }
        if (stock.faces.empty()) {
            showStockNotDefined();
            state.reset();
            return 1;
        }
        if (choose)
            component::unselectAllAndSelectComponents(project, state.operationIds);

        simkit::Box3 bounds = boundsOf(stock);
        double const height = bounds.hi.z - bounds.lo.z;
        state.cellSize = simulationCell(bounds, cutTolerance);

        // Parallel to operationIds: an id that is no operation keeps a null entry, so the index
        // still matches when tools and colours are assigned.
        std::vector<boost::shared_ptr<component::OperationComponent>> ops;
        for (component::ComponentId id : state.operationIds)
            ops.push_back(componentAs<component::OperationComponent>(project, id));

        // The stock as the scene takes it: repaired as the kernel reads it,
        // with the pre-drilled holes cut out.
        state.stepovers.clear();
        state.depthsOfCut.clear();
        std::unique_ptr<simkit::Simulation> drilled;
        try {
            // Built before the mesh is moved into the state, since the simulation is made from it.
            // The mesh kept there has no holes; only the dexel model does.
            drilled = std::make_unique<simkit::Simulation>(state.cellSize, stock);
        } catch (std::invalid_argument const&) {
            // Triangles that enclose nothing are no stock either.
            showStockNotDefined();
            state.reset();
            return 1;
        }
        for (auto const& op : ops) {
            if (!op)
                continue;
            state.stepovers.push_back(requiredNumber(op->getParams(), "Stepover"));
            state.depthsOfCut.push_back(requiredNumber(op->getParams(), "Depth of Cut"));
            drillHoles(*drilled, *op, project, height, cutTolerance);
        }
        // The drilled stock is stored as a constant model of its own, so the simulation that cut
        // it can be released before the scene is built.
        state.stockModel = std::make_shared<simkit::TriDexel const>(drilled->stock());
        drilled.reset();
        state.stockSolid = std::move(stock);

        readOptions(options);
        std::size_t const n = state.operationIds.size();
        // One entry per operation id. An id without an operation keeps a default tool but still
        // gets a colour.
        state.tools.assign(n, simkit::ToolSpec());
        state.toolMaterials.assign(n, 0);
        std::string const* cutKeys[4] = {&keys::CutColor1, &keys::CutColor2, &keys::CutColor3, &keys::CutColor4};
        unsigned const cutDefaults[4] = {8355711, 65280, 49087, 12566272};
        for (std::size_t j = 0; j < n; ++j) {
            auto const& op = ops[j];
            // Four cut colours are used in turn: the sixth operation (j = 5) gets CutColor2 again.
            state.toolMaterials[j] = colour(options, *cutKeys[j % 4], cutDefaults[j % 4]);
            if (!op)
                continue;
            // Added to the count already in the state, not assigned.
            if (auto records = op->getToolpathRecords())
                state.totalRecordCount += static_cast<int>(records->Records.size());
            simkit::ToolSpec tool = toolFromParams(op->getParams(), state.toolOffset);
            if (hasShank(tool))
                tool.holderOutline = holderOutline(tool, readHolderFile(project, op->getParams(), toolTolerance));
            state.tools[j] = tool;
        }

        // Check meshes on visible layers are the fixture; part meshes are the
        // target whatever their layer, unless already in the fixture.
        Mesh fixture, target;
        std::set<component::ComponentId> inFixture, inTarget;
        for (auto const& op : ops)
            if (op)
                for (component::ComponentId id : op->getGeomIds(CheckGeometry)) {
                    auto mc = componentAs<component::TriMeshComponent>(project, id);
                    // A hidden check mesh is not entered in inFixture, so it can still become part
                    // of the target if an operation also lists it as part geometry.
                    if (!mc || !mc->getMesh() || mc->getMesh()->faces.empty() || inFixture.count(id) ||
                        !onVisibleLayer(project, *mc))
                        continue;
                    inFixture.insert(id);
                    appendMesh(*mc->getMesh(), fixture);
                }
        // A second pass, because a mesh may be a check of one operation and a part of another; the
        // whole fixture must be known before the target is gathered.
        for (auto const& op : ops)
            if (op)
                for (component::ComponentId id : op->getGeomIds(PartGeometry)) {
                    if (inFixture.count(id) || !inTarget.insert(id).second)
                        continue;
                    if (auto mesh = meshOf(project, id))
                        if (!mesh->faces.empty())
                            appendMesh(*mesh, target);
                }
        state.fixtureSolid = std::move(fixture);
        state.targetSolid = std::move(target);

        // Comes last because the scene is built from the state filled above.
        buildSimulationScene(state, mode, toolTolerance, cutTolerance);
        return 0;
    } catch (FatalVerifyError const&) {
        // The result is 0 here too, so a caller cannot tell this from a started run by the return
        // value; 1 is kept for missing stock.
        fatalErrorHandled = true;
        endVerificationAfterFatalError();
        return 0;
    } catch (std::invalid_argument const&) {
        // The kernel refuses what it cannot simulate (a stock that encloses
        // nothing, a tool of no size): the run cannot start.
        fatalErrorHandled = true;
        endVerificationAfterFatalError();
        return 0;
    }
}

// The same set-up on the state the whole plug-in shares.
int setUpVerification(boost::shared_ptr<component::Project> const& project, int mode, double toolTolerance,
                      double cutTolerance)
{
    return setUpVerification(*getMWVerifyState(), project, mode, toolTolerance, cutTolerance);
}

}  // namespace krverify
