// The set-up of a run from a project's operations and the scene it builds:
// which operations, the stock with its pre-drilled holes, the tools and
// holders, and the facet tolerance of the tools.
#include "Plugins/KRVerify/VerifySetup.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyHost.h"

#include "Client/MessageSink.h"
#include "Component/LayerComponent.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "GeomImpl/StockMeshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace krverify {
namespace {

using component::test::StructuredProject;
typedef geom::PointNd<3> P3;
constexpr double kPi = 3.14159265358979323846;

// The messages a set-up shows.
class CapturedMessages : public MessageSink {
public:
    void showMessage(Kind, std::string const& caption, std::string const& text) override
    {
        shown.push_back(caption + ": " + text);
    }
    std::vector<std::string> shown;
};

class VerifySetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousSink = setMessageSink(&sink);
        resetVerifyHostHooks();
        verifyHostHooks().message = [this](std::string const& caption, std::string const& text) {
            messages.push_back(caption + ": " + text);
        };
        verifyHostHooks().statusText = [](std::string const&, int, unsigned) {};
        verifyHostHooks().playStopImage = [](bool, bool) {};
        verifyHostHooks().enableCommands = [] {};
        verifyHostHooks().restoreViewRendering = [] {};
        clearVerifyCommands();
        state = getMWVerifyState();
    }
    void TearDown() override
    {
        state.reset();
        dropMWVerifyState();
        clearVerifyCommands();
        resetVerifyHostHooks();
        setMessageSink(previousSink);
    }

    // An operation of the active group with the parameters every set-up
    // reads.
    boost::shared_ptr<component::OperationComponent> addOperation(double diameter = 6)
    {
        auto op = p.addOperation();
        util::Parameterized& params = op->getParamsForWrite();
        params.setParam("Stepover", 2.0);
        params.setParam("Depth of Cut", 1.0);
        params.setParam("Top Material Z", 10.0);
        params.setParam("Tool Diameter", diameter);
        params.setParam("Tool Corner Radius", 0.0);
        // Selection marks the component's scene node.
        op->buildModelGNode();
        return op;
    }
    component::ComponentId addMesh(P3 lo, P3 hi, bool visible = true)
    {
        auto mesh = boost::make_shared<component::TriMeshComponent>();
        mesh->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
        topo::mesh::makeBoxMesh(lo, hi, *mesh->getMeshForWrite());
        p.project->addComponent(mesh);
        if (!visible) {
            auto layer = boost::make_shared<component::LayerComponent>();
            layer->setVisible(false);
            p.project->addComponent(layer);
            mesh->setLayerId(layer->getId());
        }
        return mesh->getId();
    }
    // The 40 x 40 x 10 box from z 0 as the geometry group's stock.
    void addStock() { p.geometry->getGeomIdsForWrite(2).push_back(addMesh(P3(0, 0, 0), P3(40, 40, 10))); }
    std::vector<component::ComponentId> selected()
    {
        std::vector<component::ComponentId> ids;
        component::getSelectedComponents(p.project, &ids);
        return ids;
    }

    StructuredProject p;
    boost::shared_ptr<MWVerifyState> state;
    std::vector<std::string> messages;
    CapturedMessages sink;
    MessageSink* previousSink = nullptr;
};

TEST_F(VerifySetupTest, OperationsAreTheSelectedOnesElseTheActiveGroupsElseAllWhichBecomeSelected)
{
    addStock();
    auto a = addOperation(), b = addOperation(), c = addOperation();
    // A check mesh on a hidden layer is no fixture; a part mesh on one is
    // still the target.
    p.geometry->getGeomIdsForWrite(3).push_back(addMesh(P3(-5, -5, -5), P3(45, 45, 0), false));
    p.geometry->getGeomIdsForWrite(1).push_back(addMesh(P3(5, 5, 0), P3(35, 35, 5), false));

    component::selectComponent(p.project, b->getId());
    ASSERT_EQ(0, setUpVerification(*state, p.project, kModePlay, 0.1, 0.5));
    EXPECT_EQ(std::vector<component::ComponentId>{b->getId()}, state->operationIds);
    EXPECT_TRUE(state->fixtureSolid.faces.empty());
    EXPECT_FALSE(state->targetSolid.faces.empty());
    ASSERT_TRUE(state->simulation);
    EXPECT_TRUE(state->simulation->hasTarget());
    EXPECT_FALSE(state->simulation->hasFixture());
    EXPECT_NEAR(40 * 40 * 10, state->simulation->volume(), 1e-6);

    state->reset();
    component::unselectAllComponents(p.project);
    ASSERT_EQ(0, setUpVerification(*state, p.project, kModePlay, 0.1, 0.5));
    std::vector<component::ComponentId> all{a->getId(), b->getId(), c->getId()};
    EXPECT_EQ(all, state->operationIds);
    EXPECT_EQ(3u, state->tools.size());
    EXPECT_EQ(3, state->simulation->toolCount());
    // Each operation cuts in the next of the four cut colours.
    EXPECT_EQ((std::vector<unsigned>{8355711, 65280, 49087}), state->toolMaterials);

    // No active group: every operation of the project, now selected.
    state->reset();
    component::unselectAllComponents(p.project);
    p.project->setActiveGeomGroupId(-1);
    ASSERT_EQ(0, setUpVerification(*state, p.project, kModeFastForward, 0.1, 0.5));
    EXPECT_EQ(all, state->operationIds);
    EXPECT_EQ(all, selected());
    EXPECT_EQ(0u, state->simulation->settings().historyCap);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(VerifySetupTest, WithoutStockNothingIsSetUp)
{
    auto op = addOperation();
    EXPECT_EQ(1, setUpVerification(*state, p.project, kModePlay, 0.1, 0.5));
    EXPECT_EQ(std::vector<std::string>{"Corvane: Stock not defined"}, sink.shown);
    EXPECT_TRUE(state->operationIds.empty());
    EXPECT_FALSE(state->simulation);
    EXPECT_FALSE(state->project);
    // The selection stays as it was.
    EXPECT_TRUE(selected().empty());

    // A stock "mesh" of one flat triangle encloses nothing.
    auto flat = boost::make_shared<component::TriMeshComponent>();
    flat->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
    flat->getMeshForWrite()->vertices = {P3(0, 0, 0), P3(10, 0, 0), P3(0, 10, 0)};
    flat->getMeshForWrite()->faces.resize(1);
    flat->getMeshForWrite()->faces[0].idx[1] = 1;
    flat->getMeshForWrite()->faces[0].idx[2] = 2;
    p.project->addComponent(flat);
    p.geometry->getGeomIdsForWrite(2).push_back(flat->getId());
    EXPECT_EQ(1, setUpVerification(*state, p.project, kModePlay, 0.1, 0.5));
    EXPECT_EQ(2u, sink.shown.size());
    EXPECT_FALSE(state->simulation);
    EXPECT_TRUE(state->operationIds.empty());
}

TEST_F(VerifySetupTest, AGivenListCutsTheGivenStockWithTheEnlargedTools)
{
    // The project's own stock is not the one a remaining-stock run cuts.
    addStock();
    auto a = addOperation(), b = addOperation();
    state->operationIds = {b->getId()};
    state->remainingStockMesh = boost::make_shared<topo::mesh::TriMesh3>();
    topo::mesh::makeBoxMesh(P3(0, 0, 0), P3(20, 20, 5), *state->remainingStockMesh);
    state->toolOffset = 0.05;
    ASSERT_EQ(0, setUpVerification(*state, p.project, kModePlay, 0.1, 0.5));
    EXPECT_EQ(std::vector<component::ComponentId>{b->getId()}, state->operationIds);
    EXPECT_NEAR(20 * 20 * 5, state->simulation->volume(), 1e-6);
    ASSERT_EQ(1u, state->tools.size());
    EXPECT_NEAR(6.1, state->tools[0].diameter, 1e-12);
    EXPECT_NEAR(0.05, state->tools[0].cornerRadius, 1e-12);
    EXPECT_TRUE(selected().empty());
}

TEST_F(VerifySetupTest, PreDrilledHolesAreCutFromTheStockAsSetUp)
{
    addStock();
    auto op = addOperation();
    op->getParamsForWrite().setParam("Drill Diameter", 8.0);
    op->getParamsForWrite().setParam("Drill Angle", 118.0);
    exchange::CorvaneDrillHoles& holes = *op->getPreDrilledHolesForWrite();
    exchange::CorvaneDrillHole through, blind, unknownDepth;
    through.center = geom::PointNd<2>(10, 10);
    through.usableDepth = 3;
    through.through = true;
    blind.center = geom::PointNd<2>(30, 30);
    blind.usableDepth = 5;
    unknownDepth.center = geom::PointNd<2>(10, 30);
    unknownDepth.usableDepth = -1;
    holes.Holes = {through, blind, unknownDepth};

    double const tol = 0.1;
    ASSERT_EQ(0, setUpVerification(*state, p.project, kModePlay, 0.1, tol));
    // Through and unknown depths go through the whole stock, flat; the
    // blind hole stops a quarter tolerance short, with the drill's point.
    double const area = kPi * 16;
    double const point = std::tan((90 - 59) * kPi / 180) * 4 - tol / 4;
    double const expected = 40 * 40 * 10 - 2 * area * 10 - area * (5 - tol / 4) - area * point / 3;
    EXPECT_NEAR(expected, state->simulation->volume(), 0.01 * 3 * area * 10);
    EXPECT_EQ(std::vector<double>{2.0}, state->stepovers);
    EXPECT_EQ(std::vector<double>{1.0}, state->depthsOfCut);

    // Rebuilding the scene starts again from the drilled stock.
    double drilled = state->simulation->volume();
    buildSimulationScene(*state, kModePlay, 0.1, tol);
    buildSimulationScene(*state, kModePlay, 0.1, tol);
    EXPECT_NEAR(drilled, state->simulation->volume(), 1e-6 * drilled);
    EXPECT_EQ(0, state->currentOperation);
}

TEST_F(VerifySetupTest, HolesStandInTheOperationsCoordinateSystem)
{
    addStock();
    auto op = addOperation();
    op->getParamsForWrite().setParam("Drill Diameter", 8.0);
    // The operation's frame: 5 along x, its top of material 4 below the
    // stock's top.
    p.geometry->getGeomIdsForWrite(0) = {p.addAxes(component::test::translation(5, 0, 4))->getId()};
    op->getParamsForWrite().setParam("Top Material Z", 6.0);
    exchange::CorvaneDrillHole hole;
    hole.center = geom::PointNd<2>(10, 10);
    hole.through = true;
    op->getPreDrilledHolesForWrite()->Holes = {hole};
    ASSERT_EQ(0, setUpVerification(*state, p.project, kModePlay, 0.1, 0.25));
    simkit::Simulation const& sim = *state->simulation;
    simkit::V3 down(0, 0, -1);
    // Through the whole stock at (15, 10); the record's (10, 10) lies 5 off
    // the hole's axis, on the stock.
    EXPECT_FALSE(sim.pick(simkit::V3(15, 10, 20), down).hit);
    simkit::PickHit top = sim.pick(simkit::V3(10, 10, 20), down);
    ASSERT_TRUE(top.hit);
    EXPECT_NEAR(10, top.point.z, 0.3);
}

TEST(VerifySetupTools, ToolsFromTheOperationsParameters)
{
    struct Case {
        double d, r;
        double l, h;  // < 0: absent
        double offset;
        double wantD, wantR, wantL, wantH;
    };
    Case const cases[] = {
        {6, 1, 20, 40, 0, 6, 1, 20, 40},
        // Overall length equal to the length of cut: the flutes stop just
        // short, leaving a shank (and so a holder).
        {6, 0, 30, 30, 0, 6, 0, 30 - 0.00001, 30},
        {6, 0, 35, 30, 0, 6, 0, 30 - 0.00001, 30},
        // A corner radius beyond half the diameter is a ball end.
        {6, 4, 20, 40, 0, 6, 3, 20, 40},
        // Lengths absent: 2.5 and 3 diameters.
        {4, 0, -1, -1, 0, 4, 0, 10, 12},
        // A remaining-stock run's larger tool.
        {6, 1, 20, 40, 0.05, 6.1, 1.05, 20, 40},
    };
    for (Case const& c : cases) {
        util::Parameterized params;
        params.setParam("Tool Diameter", c.d);
        params.setParam("Tool Corner Radius", c.r);
        if (c.l >= 0)
            params.setParam("Tool Length of Cut", c.l);
        if (c.h >= 0)
            params.setParam("Tool Overall Length", c.h);
        simkit::ToolSpec t = toolFromParams(params, c.offset);
        EXPECT_NEAR(c.wantD, t.diameter, 1e-12);
        EXPECT_NEAR(c.wantR, t.cornerRadius, 1e-12);
        EXPECT_NEAR(c.wantL, t.lengthOfCut, 1e-12);
        EXPECT_NEAR(c.wantH, t.overallLength, 1e-12);
        EXPECT_TRUE(hasShank(t));
    }
    util::Parameterized none;
    EXPECT_THROW(toolFromParams(none, 0), std::runtime_error);
}

TEST(VerifySetupTools, HolderOutlineRaisesTheProfileOverTheShank)
{
    simkit::ToolSpec tool;
    tool.diameter = 6;
    tool.lengthOfCut = 30 - 0.00001;
    tool.overallLength = 30;
    typedef std::vector<std::pair<double, double>> Outline;
    // The profile's first point is its origin; the rest rises by the
    // overall length, after the shank from the top of the flutes; points
    // within 0.00001 of the last one go.
    EXPECT_EQ((Outline{{0, 30 - 0.00001}, {3, 30 - 0.00001}, {10, 35}, {10, 60}, {0, 60}}),
              holderOutline(tool, {{0, 0}, {10, 5}, {10, 30}}));
    // A profile that starts below the flutes' top needs no shank.
    tool.lengthOfCut = 20;
    EXPECT_EQ((Outline{{0, 18}, {8, 18}, {8, 50}, {0, 50}}),
              holderOutline(tool, {{0, 0}, {8, -12}, {8, -12}, {8, 20}}));
    EXPECT_TRUE(holderOutline(tool, {{0, 0}}).empty());
}

TEST_F(VerifySetupTest, ToolFacetToleranceFollowsTheToolsDiameter)
{
    auto op = addOperation(10);
    auto noDiameter = addOperation();
    noDiameter->getParamsForWrite().removeParam("Tool Diameter");
    state->project = p.project;
    state->operationIds = {op->getId(), noDiameter->getId(), 9999};
    EXPECT_NEAR(0.0005, toolFacetTolerance(*state, 0.0001, 0), 1e-15);
    EXPECT_NEAR(1.45, toolFacetTolerance(*state, 5, 0), 1e-12);
    EXPECT_NEAR(0.1, toolFacetTolerance(*state, 0.1, 0), 1e-15);
    EXPECT_EQ(5, toolFacetTolerance(*state, 5, 1));
    EXPECT_EQ(5, toolFacetTolerance(*state, 5, 2));
    EXPECT_EQ(5, toolFacetTolerance(*state, 5, 3));
}

TEST(VerifySetupCell, TheLatticeKeepsALargeStockWithinItsLines)
{
    simkit::Box3 small;
    small.add(simkit::V3(0, 0, 0));
    small.add(simkit::V3(100, 100, 20));
    EXPECT_EQ(0.1, simulationCell(small, 0.1));
    simkit::Box3 large;
    large.add(simkit::V3(0, 0, 0));
    large.add(simkit::V3(1000, 1000, 100));
    double cell = simulationCell(large, 0.1);
    EXPECT_GT(cell, 0.3);
    double n = 1000 / cell + 3, z = 100 / cell + 3;
    EXPECT_LE(n * n + 2 * n * z, 8e6);
}

}  // namespace
}  // namespace krverify
