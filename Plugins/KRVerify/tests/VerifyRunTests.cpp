// A whole run on the kernel, headless: the set-up from a project, the scene,
// the cutters and the worker, as a start command drives them.
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyCutters.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifySetup.h"
#include "Plugins/KRVerify/VerifyWorker.h"
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/StockMeshes.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

using namespace krverify;

namespace {

exchange::ToolpathRecord rapid(double x, double y, double z)
{
    return exchange::RapidMove{geom::PointNd<3>(x, y, z)};
}

exchange::ToolpathRecord linear(double x, double y, double z)
{
    return exchange::LinearMove{geom::PointNd<3>(x, y, z)};
}

}  // namespace

// A slot is cut, then a rapid runs into the stock: the run pauses on that
// record with the stock-and-tool message, and the next record is not cut.
TEST(VerifyRun, PlayCutsAndPausesOnARapidIntoTheStock)
{
    std::vector<std::string> status, messages;
    resetVerifyHostHooks();
    // Only pane 0 is kept, so that the first entry can be compared with the collision text
    // whatever goes to the other panes.
    verifyHostHooks().statusText = [&](std::string const& text, int pane, unsigned) {
        if (pane == 0)
            status.push_back(text);
    };
    verifyHostHooks().message = [&](std::string const& c, std::string const& t) { messages.push_back(c + ": " + t); };
    verifyHostHooks().playStopImage = [](bool, bool) {};
    verifyHostHooks().enableCommands = [] {};
    verifyHostHooks().restoreViewRendering = [] {};
    test::useKernelCutters();
    // Commands or a state left by an earlier test would otherwise be picked up by this run.
    clearVerifyCommands();
    dropMWVerifyState();

    component::test::StructuredProject p;
    auto stock = boost::make_shared<component::TriMeshComponent>();
    stock->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
    topo::mesh::makeBoxMesh(geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(40, 40, 10), *stock->getMeshForWrite());
    p.project->addComponent(stock);
    p.geometry->getGeomIdsForWrite(2).push_back(stock->getId());
    auto op = p.addOperation();
    util::Parameterized& params = op->getParamsForWrite();
    params.setParam("Stepover", 2.0);
    params.setParam("Depth of Cut", 1.0);
    params.setParam("Top Material Z", 10.0);
    // A flat end 6 mm wide. With no lengths given, the set-up takes 2.5 and 3 diameters: 15 mm of
    // flutes, 18 mm overall.
    params.setParam("Tool Diameter", 6.0);
    params.setParam("Tool Corner Radius", 0.0);
    params.setParam("Feedrate", 100.0);
    // Selecting an operation marks its scene node, so the node is built before the set-up can
    // select it.
    op->buildModelGNode();
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    exchange::FeedRate feed;
    feed.feedrate = 100;
    // Records count from 0. Records 2 and 3 plunge to z 8 and cut the slot, 2 deep in stock whose
    // top is at z 10. Record 5 is the rapid that ends inside the stock at z 5, and record 6 the
    // cut that must not happen.
    records->Records = {rapid(5, 20, 20), feed,         linear(5, 20, 8),  linear(35, 20, 8),
                        rapid(35, 20, 20), rapid(5, 5, 5), linear(10, 5, 5)};
    p.project->beginTransaction("records");
    op->updateToolpathRecords(records);
    p.project->endTransaction(true);

    ASSERT_EQ(setUpVerification(p.project, kModePlay, 0.1, 0.5), 0);
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    ASSERT_TRUE(state->simulation);
    state->stopOnCollision = 1;
    // Taken after the set-up, so the difference is what the run itself removed.
    double const before = state->simulation->volume();

    double removed = 0;
    int applied = -1;
    simkit::V3 tip;
    // Called once the worker has nothing left to do, here after the pause. The results are read
    // before Stop is posted, which ends the run and lets runVerifyWorker return.
    verifyWorkerHooks().idle = [&] {
        // The colliding rapid must remove nothing: the tool sunk 5 mm at (5, 5) would take about
        // 141 cubic mm, far beyond the tolerance of 25 below.
        removed = before - state->simulation->volume();
        applied = state->recordNumber;
        tip = state->simulation->pose().tip;
        postVerifyCommand(Stop);
    };
    verificationActive = true;
    // Both commands are queued before the worker starts, on this same thread, and are taken in
    // this order.
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    runVerifyWorker();

    // The slot: 30 mm long, 6 wide, 2 deep, with round ends.
    EXPECT_NEAR(removed, 30 * 6 * 2 + 3.14159 * 9 * 2, 25);
    // One past record 5: the rapid was carried out to its end, tip at (5, 5, 5), while record 6
    // would have moved x to 10.
    EXPECT_EQ(applied, 6);
    EXPECT_EQ(tip.x, 5.0);
    EXPECT_EQ(tip.z, 5.0);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Stock and tool collision detected! Toolpath record #5");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(verificationActive.load());

    dropMWVerifyState();
    // The hooks refer to locals of this test and must not outlive it.
    resetVerifyHostHooks();
    resetVerifyWorkerHooks();
}
