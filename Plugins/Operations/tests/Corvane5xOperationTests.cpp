// The 5-axis operation: its defaults, how a rest operation follows the
// operations before it, editing, regeneration's messages, and the debug
// display of tool axes.
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/PluginCall.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/UnitSystem.h"
#include "Exchange/PluginRequests.h"
#include "Exchange/Corvane5xFloor.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/OperationMeshes.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/ToolAxisDisplay.h"
#include "Platform/Engines/tests/MeshFixtures.h"
#include "Platform/Engines/tests/fivex/Parts5x.h"

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using component::ComponentId;
using namespace operations;
using namespace operations::test;

namespace {

boost::shared_ptr<Corvane5xOperation> add5x(OperationsProject& p)
{
    boost::shared_ptr<Corvane5xOperation> op = boost::make_shared<Corvane5xOperation>();
    setDefaultCorvane5xParameters(op->getParamsForWrite());
    p.project->addComponent(op);
    return op;
}

// Meshes of a part and a stock box in the active group.
void addPartAndStock(OperationsProject& p)
{
    auto mesh = [&](engine3d::fixtures::Mesh const& m) {
        auto c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = m;
        return p.project->addComponent(c);
    };
    p.geometry->getGeomIdsForWrite(1) = {mesh(engine3d::fixtures::box(0, 0, 0, 1, 1, 1))};
    p.geometry->getGeomIdsForWrite(2) = {mesh(engine3d::fixtures::box(-1, -1, 0, 2, 2, 1.5))};
}

}  // namespace

TEST(Corvane5xOperation, Defaults)
{
    util::Parameterized p;
    setDefaultCorvane5xParameters(p);
    EXPECT_EQ(61u, p.getParams().size());
    EXPECT_DOUBLE_EQ(20.0, p.getParam<double>("Repositioning Tessellation Angle"));
    EXPECT_DOUBLE_EQ(-1.0, p.getParam<double>("Bottom Material Z"));
    EXPECT_EQ(10000, p.getParam<int>("Ramp Spindle Speed"));
    EXPECT_EQ(std::string("54"), p.getParam<std::string>("Work Offset"));
    EXPECT_EQ(0, Corvane5xOperation().getStockSetting());
}

TEST(Corvane5xOperation, RestMaterialFollowsTheOperationsBefore)
{
    OperationsProject p;
    // Previous operations are those in the group that provides the stock.
    addPartAndStock(p);
    boost::shared_ptr<Corvane5xOperation> first = add5x(p);
    boost::shared_ptr<Corvane5xOperation> rest = add5x(p);
    // Inherited stock: only the base class's parents, no following.
    std::set<ComponentId> parents;
    rest->getParents(&parents);
    EXPECT_EQ(0u, parents.count(first->getId()));
    EXPECT_EQ(0, rest->accept({}, {first->getId()}, 0));

    rest->setStockSetting(Corvane5xOperation::RestMaterialStock);
    parents.clear();
    rest->getParents(&parents);
    EXPECT_EQ(1u, parents.count(first->getId()));
    first->setNeedsRegen(false);
    rest->setNeedsRegen(false);
    // A modified previous operation that is still up to date changes nothing.
    EXPECT_EQ(0, rest->accept({first->getId()}, {}, 0));
    EXPECT_FALSE(rest->needsRegen());
    // One that now needs regeneration, or is deleted, marks the rest.
    first->setNeedsRegen(true);
    EXPECT_EQ(1, rest->accept({first->getId()}, {}, 0));
    EXPECT_TRUE(rest->needsRegen());
    rest->setNeedsRegen(false);
    EXPECT_EQ(1, rest->accept({}, {first->getId()}, 0));
    // A stock setting of 2 is a 3-axis rest setting, not a 5-axis one.
    rest->setStockSetting(2);
    rest->setNeedsRegen(false);
    EXPECT_EQ(0, rest->accept({}, {first->getId()}, 0));
}

namespace {

struct Listing5x : Corvane5xOperation {
    using Corvane5xOperation::previousOperationIds;
    using Corvane5xOperation::restMaterialOperationIds;
};

}  // namespace

// The stock a rest operation starts from is cut by the operations before it
// below the stock's group, or by all of them when it is not below it; its
// previous operations (what it follows) stay those before it.
TEST(Corvane5xOperation, RemainingStockTakesEveryOperationWhenOutsideTheStockGroup)
{
    OperationsProject p;
    addPartAndStock(p);
    auto add = [&] {
        auto op = boost::make_shared<Listing5x>();
        setDefaultCorvane5xParameters(op->getParamsForWrite());
        p.project->addComponent(op);
        return op;
    };
    auto const first = add(), second = add(), outside = add();
    std::vector<ComponentId>& members = p.geometry->getGeomIdsForWrite(6);
    members.erase(std::find(members.begin(), members.end(), outside->getId()));
    ASSERT_EQ(p.geometry->getId(), outside->getIdOfGeomGroupProvider(2));
    struct Case {
        boost::shared_ptr<Listing5x> op;
        std::vector<ComponentId> previous, rest;
    } const cases[] = {
        {first, {}, {}},
        {second, {first->getId()}, {first->getId()}},
        {outside, {}, {first->getId(), second->getId()}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.op->getId());
        EXPECT_EQ(c.previous, c.op->previousOperationIds());
        EXPECT_EQ(c.rest, c.op->restMaterialOperationIds());
    }
}

TEST(Corvane5xOperation, EditFillsMissingDefaultsAndOpensTheSheet)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane5xOperation> op = add5x(p);
    op->getParamsForWrite().removeParam("Ramp Angle");
    op->getParamsForWrite().setParam("Stepover", 0.07);
    boost::shared_ptr<component::Component> opened;
    setPropertySheetOpener([&](boost::shared_ptr<component::Component> const& c, bool isNew, bool) {
        opened = c;
        EXPECT_FALSE(isNew);
        return true;
    });
    op->edit();
    setPropertySheetOpener(PropertySheetOpener());
    EXPECT_EQ(op, opened);
    EXPECT_TRUE(p.project->isTransactionOpen());
    EXPECT_DOUBLE_EQ(3.0, op->getParams().getParam<double>("Ramp Angle"));
    EXPECT_DOUBLE_EQ(0.07, op->getParams().getParam<double>("Stepover"));
    p.project->abortTransaction();

    // Without a sheet the edit is given up: nothing stays open.
    op = boost::dynamic_pointer_cast<Corvane5xOperation>(p.project->getComponent(op->getId()));
    op->edit();
    EXPECT_FALSE(p.project->isTransactionOpen());
    ASSERT_EQ(1u, sink.messages.size());
    op = boost::dynamic_pointer_cast<Corvane5xOperation>(p.project->getComponent(op->getId()));
    EXPECT_FALSE(op->getParams().hasParam("Ramp Angle"));
}

// A job that cannot run (here: no floor to cut levels from) is reported
// with the job's own reason, and a new operation is kept or dropped as the
// user answers.
TEST(Corvane5xOperation, FailedJobIsReportedAndANewOperationMayGo)
{
    RecordingSink sink;
    OperationsProject p;
    addPartAndStock(p);
    boost::shared_ptr<Corvane5xOperation> existing = add5x(p);
    EXPECT_LT(existing->regenerate(), 0);
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_FALSE(sink.messages[0].question);
    EXPECT_NE(std::string::npos, sink.messages[0].text.find("no floor")) << sink.messages[0].text;
    EXPECT_EQ(std::string::npos, sink.messages[0].text.find("internal error")) << sink.messages[0].text;
    EXPECT_FALSE(existing->getToolpathRecords());

    sink.messages.clear();
    sink.answer = false;
    p.project->beginTransaction("Corvane 5-Axis");
    boost::shared_ptr<Corvane5xOperation> fresh = add5x(p);
    EXPECT_LT(fresh->regenerate(), 0);
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_TRUE(sink.messages[0].question);
    EXPECT_NE(std::string::npos, sink.messages[0].text.find("levels from. Would you like to keep this operation?"))
        << sink.messages[0].text;
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_FALSE(p.project->getComponent(fresh->getId()));

    // Rest material without stock surfaces says so, and the job still runs.
    sink.messages.clear();
    // The abort put the group's snapshot back: fetch it again.
    boost::dynamic_pointer_cast<component::GeomGroupComponent>(p.project->getComponent(p.geometry->getId()))
        ->getGeomIdsForWrite(2)
        .clear();
    existing->setStockSetting(Corvane5xOperation::RestMaterialStock);
    EXPECT_LT(existing->regenerate(), 0);
    ASSERT_EQ(2u, sink.messages.size()) << sink.messages[0].text;
    EXPECT_EQ("No stock is defined in the operation's setup folder", sink.messages[0].text);
}

// A rotary operation on six blades round a hub: each blade's mesh swept
// through one pitch is the stock, the CAD plug-in maps the hub profile, and
// the real job cuts the passage with its tool axes. Its records are stored.
TEST(Corvane5xOperation, RotaryRegenerationRunsTheJob)
{
    plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
    RecordingSink sink;
    OperationsProject p;
    auto op = add5x(p);
    setRotorRoughingParams(op->getParamsForWrite());
    p.geometry->getGeomIdsForWrite(0).insert(p.geometry->getGeomIdsForWrite(0).begin(),
                                             p.addAxes(geom::Transform())->getId());
    addBladedRotor(*p.project, *p.geometry);
    // A shroud at radius 40: the top of material is measured 20 off the hub.
    auto shroud = boost::make_shared<component::TriMeshComponent>();
    shroud->getMeshForWrite() = engine3d::fixtures::box(39.9, -0.1, 5, 40, 0.1, 6);
    p.geometry->getGeomIdsForWrite(12) = {p.project->addComponent(shroud)};

    int const r = op->regenerate();
    plugin::setPluginFolder(std::string());
    ASSERT_GT(r, 0) << (sink.messages.empty() ? std::string() : sink.messages[0].text);
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_EQ(static_cast<std::size_t>(r), op->getToolpathRecords()->Records.size());
    // The tool axis turns with the cut round the hub.
    int axes = 0;
    for (exchange::ToolpathRecord const& record : op->getToolpathRecords()->Records)
        axes += record.which() == exchange::kToolAxis;
    EXPECT_GT(axes, 1);
    EXPECT_NEAR(20.0, op->getParams().getParam<double>("Top Material Z"), 0.2);
    EXPECT_TRUE(sink.messages.empty()) << sink.messages[0].text;
}

// A pocket with a sloped wall, its floor a face of the imported shell: the
// floor is mapped by projection through the modelling kernel, and the job
// cuts the pocket with its tool axes.
TEST(Corvane5xOperation, FloorFaceRegenerationRunsTheJob)
{
    plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
    // The part is drawn in mm; the kernel reads the shell in the project's units.
    component::setMetricUnits(true);
    RecordingSink sink;
    OperationsProject p;
    parts5x::Part5x part = parts5x::slopedWall();
    auto op = add5x(p);
    for (auto const& name : part.params.getParams())
        op->getParamsForWrite().setParam(name.first, name.second);
    auto shell = boost::make_shared<component::ShellComponent>();
    shell->getModelForWrite() = boost::make_shared<TopoDS_Shape>(part.target);
    ComponentId const shellId = p.project->addComponent(shell);
    // The floor face: the one the fixture maps, found by its height.
    int tag = 0, floorTag = -1;
    for (TopExp_Explorer ex(part.target, TopAbs_FACE); ex.More(); ex.Next(), ++tag) {
        BRepAdaptor_Surface s(TopoDS::Face(ex.Current()));
        if (s.GetType() == GeomAbs_Plane && std::fabs(s.Plane().Location().Z() - 8) < 1e-9 &&
            std::fabs(std::fabs(s.Plane().Axis().Direction().Z()) - 1) < 1e-9)
            floorTag = tag;
    }
    ASSERT_GE(floorTag, 0);
    auto face = boost::make_shared<component::FaceComponent>();
    ComponentId const faceId = p.project->addComponent(face);
    face->setShellId(shellId);
    face->setTag(floorTag);
    auto floorMesh = boost::make_shared<component::TriMeshComponent>();
    ComponentId const floorId = p.project->addComponent(floorMesh);
    floorMesh->setOwningFaceId(faceId);
    auto mesh = [&](parts5x::MeshPtr const& m) {
        auto c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = m;
        return p.project->addComponent(c);
    };
    p.geometry->getGeomIdsForWrite(1) = {mesh(part.part)};
    p.geometry->getGeomIdsForWrite(2) = {mesh(part.stock)};
    p.geometry->getGeomIdsForWrite(7) = {floorId};

    int const r = op->regenerate();
    plugin::setPluginFolder(std::string());
    component::setMetricUnits(false);
    ASSERT_GT(r, 0) << (sink.messages.empty() ? std::string() : sink.messages[0].text);
    ASSERT_TRUE(op->getToolpathRecords());
    // Every move keeps above the floor (z 8) by the stock to leave.
    double lowest = 1e30;
    for (exchange::ToolpathRecord const& record : op->getToolpathRecords()->Records) {
        geom::PointNd<3> end;
        if (record.which() == exchange::kLinearMove && exchange::recordEndPoint(record, &end))
            lowest = std::min(lowest, end[2]);
    }
    EXPECT_GT(lowest, 8.0);
    EXPECT_LT(lowest, 9.0);
}

namespace {

// The sloped-wall pocket as the CAD import leaves it: a shell, a face
// component per face (its tag the face's place in the shell) and a mesh
// component of each face, with the face's own triangles when withMeshes.
// Its faces are the part, the pocket's walls the walls, the pocket's
// bottom the floor; a mesh of the block is the stock.
struct SlopedWallProject {
    OperationsProject p;
    parts5x::Part5x part = parts5x::slopedWall();
    boost::shared_ptr<Corvane5xOperation> op;
    std::vector<ComponentId> faceMeshes, walls;
    ComponentId floor = -1, stock = -1;

    // placed: where the shell and its meshes lie in the world.
    explicit SlopedWallProject(bool withMeshes = false, geom::Transform const& placed = geom::Transform())
    {
        plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
        // The part is drawn in mm; the kernel reads the shell in the project's units.
        component::setMetricUnits(true);
        op = add5x(p);
        for (auto const& name : part.params.getParams())
            op->getParamsForWrite().setParam(name.first, name.second);
        auto shell = boost::make_shared<component::ShellComponent>();
        shell->getModelForWrite() = boost::make_shared<TopoDS_Shape>(part.target);
        shell->getTransformForWrite() = placed;
        ComponentId const shellId = p.project->addComponent(shell);
        int tag = 0;
        for (TopExp_Explorer ex(part.target, TopAbs_FACE); ex.More(); ex.Next(), ++tag) {
            TopoDS_Face const f = TopoDS::Face(ex.Current());
            auto face = boost::make_shared<component::FaceComponent>();
            ComponentId const faceId = p.project->addComponent(face);
            face->setShellId(shellId);
            face->setTag(tag);
            auto mesh = boost::make_shared<component::TriMeshComponent>();
            if (withMeshes) {
                mesh->getMeshForWrite() = parts5x::meshOf(f, 0.01);
                operations::transformMesh(placed, mesh->getMeshForWrite());
            }
            ComponentId const meshId = p.project->addComponent(mesh);
            mesh->setOwningFaceId(faceId);
            faceMeshes.push_back(meshId);
            for (TopoDS_Face const& w : part.walls)
                if (w.IsSame(f))
                    walls.push_back(meshId);
            BRepAdaptor_Surface s(f);
            if (s.GetType() == GeomAbs_Plane && std::fabs(s.Plane().Location().Z() - 8) < 1e-9 &&
                std::fabs(std::fabs(s.Plane().Axis().Direction().Z()) - 1) < 1e-9)
                floor = meshId;
        }
        auto block = boost::make_shared<component::TriMeshComponent>();
        block->getMeshForWrite() = boost::make_shared<operations::OperationMesh>(*part.stock);
        operations::transformMesh(placed, block->getMeshForWrite());
        stock = p.project->addComponent(block);
        p.geometry->getGeomIdsForWrite(1) = faceMeshes;
        p.geometry->getGeomIdsForWrite(2) = {stock};
        p.geometry->getGeomIdsForWrite(5) = walls;
        p.geometry->getGeomIdsForWrite(7) = {floor};
    }
    ~SlopedWallProject()
    {
        plugin::setPluginFolder(std::string());
        component::setMetricUnits(false);
    }
};

std::pair<geom::PointNd<3>, geom::PointNd<3>> boundsOf(exchange::JobMeshPtr const& mesh)
{
    geom::PointNd<3> lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
    if (mesh)
        for (geom::PointNd<3> const& v : mesh->vertices)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
    return {lo, hi};
}

// The largest angle of the tool axis from Z, in degrees.
double largestLean(exchange::ToolpathRecords const& records)
{
    double lean = 0;
    for (exchange::ToolpathRecord const& r : records.Records)
        if (r.which() == exchange::kToolAxis)
            lean = std::max(lean, std::acos(std::min(1.0, boost::get<exchange::ToolAxis>(r).axis[2])) * 180 /
                                      parts5x::kPi);
    return lean;
}

}  // namespace

// Faces come meshed by the modelling kernel, plain meshes are carried, and
// both land in the operation's coordinate system; without the CAD plug-in
// a face's own stored mesh stands in. Bits not asked for leave their
// members alone.
TEST(Corvane5xOperation, BoundariesMeshFacesInTheOperationsFrame)
{
    RecordingSink sink;
    // The operation's coordinate system, and the part in it, 100 along x.
    geom::Transform placed;
    placed.setTranslation(geom::VecNd<3>(100, 0, 0));
    SlopedWallProject w(true, placed);
    w.p.geometry->getGeomIdsForWrite(0).insert(w.p.geometry->getGeomIdsForWrite(0).begin(),
                                               w.p.addAxes(placed)->getId());
    // Splitters and hubs count only in rotary mode.
    auto far = boost::make_shared<component::TriMeshComponent>();
    far->getMeshForWrite() = engine3d::fixtures::box(300, 0, 0, 301, 1, 1);
    ComponentId const farId = w.p.project->addComponent(far);
    w.p.geometry->getGeomIdsForWrite(10) = {farId};
    w.p.geometry->getGeomIdsForWrite(11) = {farId};

    exchange::Corvane5xBoundaries b;
    w.op->getBoundaries(&b, Corvane5xOperation::AllBoundaries);
    // The block is -30..30 x -20..20 x 0..20 in the operation's frame.
    for (exchange::JobMeshPtr const& mesh : {b.pPartMesh, b.pMaterialMesh}) {
        ASSERT_TRUE(mesh);
        ASSERT_FALSE(mesh->faces.empty());
        auto const box = boundsOf(mesh);
        EXPECT_NEAR(-30, box.first[0], 1e-6);
        EXPECT_NEAR(30, box.second[0], 1e-6);
        EXPECT_NEAR(20, box.second[2], 1e-6);
    }
    ASSERT_TRUE(b.pFloor);
    EXPECT_EQ(4u, b.flankConstraintChains.size());
    for (auto const& chain : b.flankConstraintChains)
        for (exchange::Corvane5xFlankConstraint const& c : chain) {
            EXPECT_NEAR(8, c.startPt[2], 1e-6) << "chains start at the floor";
            EXPECT_LT(std::fabs(c.startPt[0]), 25);
        }
    // The floor face (z 8) is no part of the part mesh.
    std::size_t const partFacets = b.pPartMesh->faces.size();
    for (topo::mesh::TriMeshFacet const& f : b.pPartMesh->faces) {
        bool onFloor = true;
        for (int k = 0; k < 3; ++k) {
            geom::PointNd<3> const& v = b.pPartMesh->vertices[f.idx[k]];
            onFloor = onFloor && std::fabs(v[2] - 8) < 1e-9 && std::fabs(v[1]) < 12 - 1e-6;
        }
        EXPECT_FALSE(onFloor);
    }

    // Stock and floor only: the part mesh and the chains stay as they were.
    exchange::JobMeshPtr const part = b.pPartMesh;
    b.flankConstraintChains.resize(1);
    w.op->getBoundaries(&b, Corvane5xOperation::MaterialMeshBoundary | Corvane5xOperation::FloorBoundary);
    EXPECT_EQ(part, b.pPartMesh);
    EXPECT_EQ(partFacets, b.pPartMesh->faces.size());
    EXPECT_EQ(1u, b.flankConstraintChains.size());
    EXPECT_NEAR(-30, boundsOf(b.pMaterialMesh).first[0], 1e-6);
    // The floor alone: the stock already in the frame is not carried again.
    w.op->getBoundaries(&b, Corvane5xOperation::FloorBoundary);
    EXPECT_TRUE(b.pFloor);
    EXPECT_NEAR(-30, boundsOf(b.pMaterialMesh).first[0], 1e-6);

    // No CAD plug-in: the faces' stored meshes, still in the frame; no
    // chains and no floor without the kernel.
    plugin::setPluginFolder(testing::TempDir());
    exchange::Corvane5xBoundaries without;
    w.op->getBoundaries(&without, Corvane5xOperation::AllBoundaries);
    ASSERT_TRUE(without.pPartMesh);
    EXPECT_FALSE(without.pPartMesh->faces.empty());
    EXPECT_NEAR(-30, boundsOf(without.pPartMesh).first[0], 1e-6);
    EXPECT_NEAR(30, boundsOf(without.pPartMesh).second[0], 1e-6);
    EXPECT_TRUE(without.flankConstraintChains.empty());
    EXPECT_FALSE(without.pFloor);
}

// A face the kernel cannot mesh (an unbounded plane) stops the regeneration
// before any job with the face named; the operation keeps its toolpath.
TEST(Corvane5xOperation, AFaceThatCannotBeMeshedIsReportedAndNothingChanges)
{
    RecordingSink sink;
    SlopedWallProject w;
    ASSERT_GT(w.op->regenerate(), 0);
    auto shell = boost::make_shared<component::ShellComponent>();
    shell->getModelForWrite() = boost::make_shared<TopoDS_Shape>(BRepBuilderAPI_MakeFace(gp_Pln()).Face());
    ComponentId const shellId = w.p.project->addComponent(shell);
    auto face = boost::make_shared<component::FaceComponent>();
    ComponentId const faceId = w.p.project->addComponent(face);
    face->setShellId(shellId);
    face->setTag(0);
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    ComponentId const meshId = w.p.project->addComponent(mesh);
    mesh->setOwningFaceId(faceId);
    w.p.geometry->getGeomIdsForWrite(3) = {meshId};
    boost::shared_ptr<exchange::ToolpathRecords const> const before = w.op->getToolpathRecords();
    ASSERT_TRUE(before);
    std::size_t const steps = w.p.project->getUndoStack().size();
    EXPECT_EQ(-1007, w.op->regenerate());
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ("Failed to create mesh on face id " + std::to_string(faceId), sink.messages[0].text);
    EXPECT_EQ(before, w.op->getToolpathRecords());
    EXPECT_EQ(steps, w.p.project->getUndoStack().size());
}

// The walls' flank constraints come from the operation's wall faces: under
// the overhang the tool leans with the 15 degree wall, and the program, cut
// by the simulation kernel, gouges nothing and hits nothing.
TEST(Corvane5xOperation, FlankChainedWallIsCutWithTheToolAlongIt)
{
    RecordingSink sink;
    SlopedWallProject w;
    int const r = w.op->regenerate();
    ASSERT_GT(r, 0) << (sink.messages.empty() ? std::string() : sink.messages[0].text);
    exchange::ToolpathRecords const& records = *w.op->getToolpathRecords();
    double const lean = largestLean(records);
    EXPECT_GT(lean, 14.0);
    EXPECT_LT(lean, 16.0);
    parts5x::SimReport const rep = parts5x::simulate(w.part, records, 0.25, 0.1);
    std::printf("sloped wall through the operation: %zu records, largest lean %.2f deg, material left %.2f %%\n",
                records.Records.size(), lean, 100 * rep.shareLeft);
    EXPECT_EQ(0u, rep.gouges) << "deepest " << rep.deepestGouge;
    EXPECT_EQ(0u, rep.collisions);
    EXPECT_LT(rep.shareLeft, 0.09);
    EXPECT_TRUE(sink.messages.empty()) << sink.messages[0].text;
}

// A containment boundary keeps the tool's tip inside it, seen along Z.
TEST(Corvane5xOperation, ContainmentKeepsTheToolInside)
{
    RecordingSink sink;
    SlopedWallProject w;
    double const x0 = -18, x1 = 0, y0 = -10, y1 = 4;
    w.p.geometry->getGeomIdsForWrite(4) = {w.p.addRectangle(x0, y0, x1, y1, 20)};
    ASSERT_GT(w.op->regenerate(), 0) << (sink.messages.empty() ? std::string() : sink.messages[0].text);
    std::size_t feeds = 0;
    double const slack = 1e-6;
    for (exchange::ToolpathRecord const& record : w.op->getToolpathRecords()->Records) {
        geom::PointNd<3> end;
        if (record.which() != exchange::kLinearMove || !exchange::recordEndPoint(record, &end) || end[2] > 19)
            continue;
        ++feeds;
        EXPECT_TRUE(end[0] > x0 - slack && end[0] < x1 + slack && end[1] > y0 - slack && end[1] < y1 + slack)
            << end[0] << " " << end[1] << " " << end[2];
    }
    EXPECT_GT(feeds, 50u);
}

// A rest operation after a roughing one with a larger tool cuts only what
// the first left: fewer records than the same tool on the whole stock, and
// about what that full job removes from the leftover, as the verification
// kernel measures it.
TEST(Corvane5xOperation, RestMaterialCutsOnlyWhatTheEarlierOperationLeft)
{
    RecordingSink sink;
    SlopedWallProject w;
    auto setTool = [](Corvane5xOperation& op, double diameter) {
        util::Parameterized& q = op.getParamsForWrite();
        q.setParam("Tool Diameter", diameter);
        q.setParam("Stepover", 0.3 * diameter);
        q.setParam("Side-mill Stepover", 0.3 * diameter);
        // The remaining stock is simulated at this tolerance.
        q.setParam("Cut Tolerance", 0.25);
    };
    setTool(*w.op, 12.0);
    auto add = [&](double diameter) {
        auto op = add5x(w.p);
        op->getParamsForWrite() = w.op->getParams();
        setTool(*op, diameter);
        return op;
    };
    boost::shared_ptr<Corvane5xOperation> rest = add(4.0);
    rest->setStockSetting(Corvane5xOperation::RestMaterialStock);
    ASSERT_GT(w.op->regenerate(), 0) << (sink.messages.empty() ? std::string() : sink.messages[0].text);
    ASSERT_GT(rest->regenerate(), 0) << (sink.messages.empty() ? std::string() : sink.messages[0].text);
    boost::shared_ptr<Corvane5xOperation> full = add(4.0);
    ASSERT_GT(full->regenerate(), 0);
    std::size_t const restCount = rest->getToolpathRecords()->Records.size();
    // About half: the full job's levels lost their restarts for slivers
    // (12,789 records to 11,385) more than the rest job's (6,182 to 5,845).
    EXPECT_LT(restCount, 0.55 * full->getToolpathRecords()->Records.size());

    auto remaining = [&](std::vector<ComponentId> const& ids) {
        auto request = boost::make_shared<MWRemainingStockData>();
        request->mesh = boost::make_shared<operations::OperationMesh>(*w.part.stock);
        request->operationIds = ids;
        request->tolerance = 0.5;
        boost::shared_ptr<void> call = request;
        EXPECT_EQ(0, callPluginFunction2("KRVerify.dll", "getMWRemainingStockData", &w.p.project, &call));
        return request->mesh && !request->mesh->faces.empty() ? simkit::Simulation(0.25, *request->mesh).volume()
                                                                : 0.0;
    };
    double const left = remaining({w.op->getId()});
    double const byRest = left - remaining({w.op->getId(), rest->getId()});
    double const reachable = left - remaining({w.op->getId(), full->getId()});
    std::printf("rest after a 12 mm rough: %zu records (full 4 mm job %zu), removes %.1f mm3 of the %.1f left "
                "(the full job %.1f)\n",
                restCount, full->getToolpathRecords()->Records.size(), byRest, left, reachable);
    EXPECT_GT(reachable, 100.0);
    EXPECT_GT(byRest, 0.8 * reachable) << "left " << left;
    EXPECT_LT(byRest, 1.05 * reachable) << "left " << left;
    EXPECT_TRUE(sink.messages.empty()) << sink.messages[0].text;
}

TEST(ToolAxisDisplay, OneUnitLinePerVertexPair)
{
    RecordingSink sink;
    OperationsProject p;
    std::string const floorPath = testing::TempDir() + "ops_floorAxisMesh.stl";
    std::string const axisPath = testing::TempDir() + "ops_toolAxisMesh.stl";
    exchange::StockTriMesh floor, axis;
    floor.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    axis.vertices = {{0, 0, 5}, {4, 0, 0}, {0, 1, 0}};
    topo::mesh::TriMeshFacet f;
    f.idx[0] = 0; f.idx[1] = 1; f.idx[2] = 2;
    floor.faces = axis.faces = {f};
    engine3d::fixtures::writeBinaryStl(floorPath, floor);
    engine3d::fixtures::writeBinaryStl(axisPath, axis);
    std::size_t const steps = p.project->getUndoStack().size();
    ASSERT_EQ(3, displayToolAxisVectors(p.project, floorPath, axisPath));
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> lines;
    for (auto it = p.project->getComponentBegin(); it != p.project->getComponentEnd(); ++it)
        if (auto curve = boost::dynamic_pointer_cast<component::CurveComponent>(it->second))
            lines.push_back(curve->getCurve());
    ASSERT_EQ(3u, lines.size());
    geom::PointNd<3> const ends[] = {{0, 0, 1}, {2, 0, 0}, {0, 1, 0}};  // the last pair coincides: zero length
    for (std::size_t i = 0; i < 3; ++i) {
        geom::PointNd<3> a, b;
        lines[i]->evaluate(0.0, a, 0, nullptr);
        lines[i]->evaluate(1.0, b, 0, nullptr);
        EXPECT_EQ(floor.vertices[i], a);
        EXPECT_NEAR(0.0, geom::distance(ends[i], b), 1e-12) << i;
    }
    // Missing files: no lines, an empty undo step.
    EXPECT_EQ(0, displayToolAxisVectors(p.project, floorPath + ".none", axisPath));
    EXPECT_FALSE(p.project->isTransactionOpen());
    std::remove(floorPath.c_str());
    std::remove(axisPath.c_str());
}

// The meshes go where the program keeps its other per-user files: under the
// XDG cache folder, or the settings root of a test or portable run.
TEST(ToolAxisDisplay, MeshesLiveInTheProgramsCacheFolder)
{
    auto saved = [](char const* name) {
        char const* v = std::getenv(name);
        return v ? boost::optional<std::string>(v) : boost::none;
    };
    boost::optional<std::string> const root = saved("CORVANE_SETTINGS_ROOT"), cache = saved("XDG_CACHE_HOME");
    struct Case {
        char const *root, *cache, *expected;
    } const cases[] = {
        {nullptr, "/x/cache", "/x/cache/Tarquell Technologies/Corvane Quarix/toolAxisMesh.stl"},
        {"/r", "/x/cache", "/r/cache/Tarquell Technologies/Corvane Quarix/toolAxisMesh.stl"},
    };
    for (Case const& c : cases) {
        c.root ? ::setenv("CORVANE_SETTINGS_ROOT", c.root, 1) : ::unsetenv("CORVANE_SETTINGS_ROOT");
        ::setenv("XDG_CACHE_HOME", c.cache, 1);
        EXPECT_EQ(c.expected, toolAxisMeshPath("toolAxisMesh.stl"));
    }
    root ? ::setenv("CORVANE_SETTINGS_ROOT", root->c_str(), 1) : ::unsetenv("CORVANE_SETTINGS_ROOT");
    cache ? ::setenv("XDG_CACHE_HOME", cache->c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
}

// A toolpath's tool axes as the two meshes, read back by the display: one
// unit line at each tip that follows an axis record, in world coordinates;
// too many are thinned.
TEST(ToolAxisDisplay, ToolpathAxesWrittenAsTheMeshesTheDisplayReads)
{
    RecordingSink sink;
    exchange::ToolpathRecords records;
    records.Records.push_back(exchange::RapidMove{{0, 0, 10}});  // no axis record before: no line
    for (int i = 0; i < 9; ++i) {
        records.Records.push_back(exchange::ToolAxis{geom::VecNd<3>(0, 3.0 * i, 3.0)});
        records.Records.push_back(exchange::LinearMove{{double(i), 0, 0}});
        records.Records.push_back(exchange::LinearMove{{double(i), 1, 0}});  // same axis, no new line
    }
    // The toolpath's frame: turned a quarter about Z and lifted by 5.
    double const m[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
    geom::Transform const fromFrame(m);
    std::string const floorPath = testing::TempDir() + "ops_axes/floorAxisMesh.stl";
    std::string const axisPath = testing::TempDir() + "ops_axes/toolAxisMesh.stl";
    struct Case {
        std::size_t maxPairs, lines, every;
    } const cases[] = {{100, 9, 1}, {4, 3, 3}, {2, 0, 5}};  // every 5th: 2 pairs, short of a whole facet
    for (Case const& c : cases) {
        SCOPED_TRACE(c.maxPairs);
        std::size_t const written = writeToolAxisMeshes(records, fromFrame, floorPath, axisPath, c.maxPairs);
        OperationsProject p;
        int const shown = displayToolAxisVectors(p.project, floorPath, axisPath);
        EXPECT_EQ(written, static_cast<std::size_t>(shown));
        std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> lines;
        for (auto it = p.project->getComponentBegin(); it != p.project->getComponentEnd(); ++it)
            if (auto curve = boost::dynamic_pointer_cast<component::CurveComponent>(it->second))
                lines.push_back(curve->getCurve());
        ASSERT_EQ(c.lines, lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            int const i = int(k * c.every);
            geom::PointNd<3> a, b;
            lines[k]->evaluate(0.0, a, 0, nullptr);
            lines[k]->evaluate(1.0, b, 0, nullptr);
            // Tip (i, 0, 0) turned to (0, i, 0) and lifted; axis (0, i, 1) turned to (-i, 0, 1).
            EXPECT_NEAR(0.0, geom::distance(a, geom::PointNd<3>(0, i, 5)), 1e-5) << k;
            double const n = std::sqrt(double(i * i + 1));
            EXPECT_NEAR(0.0, geom::distance(b, geom::PointNd<3>(-i / n, i, 5 + 1 / n)), 1e-5) << k;
        }
    }
}
