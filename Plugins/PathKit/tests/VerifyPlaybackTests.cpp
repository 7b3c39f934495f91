// The verify bar without a window: which operations it opens on, how play,
// step, pause and stop walk the cut through one operation after another,
// what it shows, and what closing leaves. The operations plug-in's stock
// calls are replaced by a cut that takes the records it is asked for.
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/NewDocument.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Transform.h"
#include "Plugins/PathKit/VerifyPlayback.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

using namespace pathkit;
using component::ComponentId;

namespace {

// Runs a VerifyPlayback over small made-up projects and reads the outcome from its data and from
// the display it fills in. VerifiedProject supplies operations with known record counts, FakeCache
// stands in for the stock engine, and Bar joins the two and opens the playback. A tick or step
// goes from Bar to the playback, which calls the fake's update; that moves the current toolpath
// node's end record, and the tests compare that number, the slider and the text. The operations
// have to be in the project before a Bar is made, because its constructor opens the playback on
// them.
geom::PointNd<3> p(double x, double y, double z) { return geom::PointNd<3>(x, y, z); }

// Remembers the geometry group that is active in a new document, so that operations can be put
// back under it after others have been given groups of their own.
struct VerifiedProject {
    VerifiedProject() : project(boost::make_shared<component::Project>())
    {
        component::initNewDocumentProject(project);
        geometry = project->getActiveGeomGroupId();
        auto pc = component::getProjectComponent(project);
        // The playback hangs its scene under the project's node, and the tests search that node's
        // children, so it has to exist before a Bar opens.
        if (!pc->getModelGNode())
            pc->buildModelGNode();
    }
    // An operation of n moves along X; the first is a rapid. With axes it
    // sits in a group of its own in that coordinate system.
    boost::shared_ptr<component::OperationComponent> addOperation(int n, ComponentId axes = -1)
    {
        project->beginTransaction("operation");
        // An earlier call with axes leaves its own group active. Without this reset the next
        // operation would land in that group and share its coordinate system.
        project->setActiveGeomGroupId(geometry);
        if (axes != -1) {
            auto group = boost::make_shared<component::GeomGroupComponent>();
            project->addComponent(group);
            group->getGeomIdsForWrite(0) = {axes};
            project->setActiveGeomGroupId(group->getId());
        }
        auto op = boost::make_shared<component::OperationComponent>();
        project->addComponent(op);
        util::Parameterized& params = op->getParamsForWrite();
        // The playback works with the radius, so a diameter of 6 is checked later as 3.
        params.setParam(util::paramNames::ToolDiameter, 6.0);
        params.setParam(util::paramNames::ToolCornerRadius, 1.0);
        params.setParam("Feedrate", 500.0);
        // Differs from the feed by 1e-5, less than the 1e-4 within which the playback is expected
        // to report a high feed of 0.
        params.setParam("High Feedrate", 500.00001);
        auto r = boost::make_shared<exchange::ToolpathRecords>();
        // Record i ends at x = i, so after k records (k above 1) the tip belongs at x = k - 1: 60
        // records cut put it at 59. Only record 0 is at z = 10, which marks the starting position.
        for (int i = 0; i < n; ++i)
            if (i == 0)
                r->Records.push_back(exchange::RapidMove{p(0, 0, 10)});
            else
                r->Records.push_back(exchange::LinearMove{p(i, 0, 0)});
        op->updateToolpathRecords(r);
        project->endTransaction(true);
        // Builds the node whose first and end record the playback moves. The bare operation of the
        // last test skips this, and the playback drops it.
        op->buildModelGNode();
        return op;
    }
    ComponentId addAxes(double dx)
    {
        project->beginTransaction("axes");
        auto axes = boost::make_shared<component::AxesComponent>();
        geom::Transform t;
        // Row 0, column 3 is the X translation, so the origin of these axes lies at (dx, 0, 0) and
        // nothing is rotated.
        t(0, 3) = dx;
        axes->getTransformForWrite() = t;
        ComponentId id = project->addComponent(axes);
        project->endTransaction(true);
        return id;
    }
    // Gives null if the project's node is missing or of another kind; callers dereference the
    // result at once.
    boost::shared_ptr<graphics::GNodeVec> projectNode() const
    {
        return boost::dynamic_pointer_cast<graphics::GNodeVec>(component::getProjectComponent(project)->getModelGNode());
    }

    boost::shared_ptr<component::Project> project;
    ComponentId geometry = -1;
};

// The engine's side: each update takes the records asked for, up to the
// end, and reports a collision at record `collideAt`.
struct FakeCache {
    // Goes up with each stock created, so a test can tell one stock kept for a whole run (1) from
    // a restart (2).
    int made = 0;
    int updates = 0;
    // At -1 no collision is reported, since end records start at 0 and the test in update needs
    // collideAt to be at or past them.
    int collideAt = -1;
    // Both functions capture this, so the cache must stay at its address for as long as the
    // playback may call them.
    StockVerifyCalls calls()
    {
        StockVerifyCalls c;
        // The data arrives as a pointer to void. The cast holds only because the playback passes
        // its StockVerifyData here, as it does to update.
        c.createInitial = [this](boost::shared_ptr<component::Project> const&, boost::shared_ptr<void> const& r) {
            auto* d = static_cast<StockVerifyData*>(r.get());
            d->m_pStockCache = boost::make_shared<int>(++made);
            return 0;
        };
        c.update = [this](boost::shared_ptr<component::Project> const&, boost::shared_ptr<void> const& r) {
            auto* d = static_cast<StockVerifyData*>(r.get());
            ++updates;
            auto const& node = d->m_toolpathNodes[d->m_currentOperation];
            int const n = static_cast<int>(node->m_records->Records.size());
            // Clamped to the record count: with 60 of 100 records cut and a step of 60, the end
            // becomes 100 and not 120.
            int const to = std::min(n, node->m_endRecord + d->m_stepCount);
            // Tests the records from the old end up to but not including the new one, so it has to
            // run before m_endRecord moves. With collideAt 3 and steps of one, it fires on the
            // update that takes the end from 3 to 4. The flag is only set here, never cleared.
            if (collideAt >= node->m_endRecord && collideAt < to)
                d->m_collision = 1;
            node->m_endRecord = to;
            return 0;
        };
        return c;
    }
};

struct Bar {
    // The ids are taken as given, without collectVerifyOperations or verifyRefusal, so a test can
    // open on any list it likes.
    Bar(VerifiedProject& vp, std::vector<ComponentId> ids) : playback(vp.project, ids, cache.calls())
    {
        playback.open();
        // Fills shown before any tick, so tests can check what the bar displays as it opens.
        shown = playback.updateDisplay(controls);
    }
    bool tick() { return playback.tick(controls, &shown); }
    void step() { playback.stepForward(controls, &shown); }
    boost::shared_ptr<graphics::GToolpath> node(int i) const { return playback.data()->m_toolpathNodes[i]; }
    // Where the tool node's own transform puts the origin. The parent node's coordinate system is
    // not applied, so results compare directly with record end points even when the operation's
    // axes are shifted.
    geom::PointNd<3> toolTip() const
    {
        return playback.data()->m_pToolNode->m_transform->transformPoint(p(0, 0, 0));
    }

    // Must stay declared before playback: members are initialized in this order and playback is
    // built from cache.calls(). It is also destroyed after playback, which keeps the captured
    // pointer valid.
    FakeCache cache;
    VerifyPlayback playback;
    VerifyControls controls;
    VerifyDisplay shown;
};

}  // namespace

TEST(VerifyPlayback, OpensOnTheSelectedOperationsOrTheFirst)
{
    VerifiedProject vp;
    EXPECT_TRUE(collectVerifyOperations(vp.project).empty());
    auto a = vp.addOperation(3);
    auto b = vp.addOperation(4);
    // With nothing selected the first operation is taken, and the call selects it too, as the next
    // check shows.
    EXPECT_EQ(std::vector<ComponentId>{a->getId()}, collectVerifyOperations(vp.project));
    std::vector<ComponentId> selected;
    component::getSelectedComponents(vp.project, &selected);
    EXPECT_EQ(std::vector<ComponentId>{a->getId()}, selected);
    // Selected as b, a but returned as a, b: the cut follows the order of the operations in the
    // project, not that of the selection.
    component::unselectAllAndSelectComponents(vp.project, std::vector<ComponentId>{b->getId(), a->getId()});
    EXPECT_EQ((std::vector<ComponentId>{a->getId(), b->getId()}), collectVerifyOperations(vp.project));
}

TEST(VerifyPlayback, RefusesMixedCoordinateSystemsAndToolAxisToolpaths)
{
    VerifiedProject vp;
    ComponentId const four = vp.addAxes(4), nine = vp.addAxes(9);
    auto a = vp.addOperation(5, four);
    auto b = vp.addOperation(5, nine);
    auto alsoFour = vp.addOperation(5, four);
    EXPECT_NE(std::string::npos,
              verifyRefusal(vp.project, {a->getId(), b->getId()}).find("different coordinate systems"));
    EXPECT_EQ("", verifyRefusal(vp.project, {a->getId(), alsoFour->getId()}));

    // Edits a copy of the records, so the list the operation already shares stays unchanged, and
    // hands it back inside a transaction.
    auto withAxis = [&](int at) {
        auto op = vp.addOperation(30);
        auto r = boost::make_shared<exchange::ToolpathRecords>(*op->getToolpathRecords());
        r->Records.insert(r->Records.begin() + at, exchange::ToolAxis{geom::VecNd<3>(0, 0, 1)});
        vp.project->beginTransaction("axis");
        op->updateToolpathRecords(r);
        vp.project->endTransaction(true);
        return op->getId();
    };
    // An axis record at index 3 is refused and one at 25 is accepted, so only the early part of a
    // toolpath decides. The exact limit is left open between the two.
    EXPECT_EQ("Verification for this type of operation is not yet supported.", verifyRefusal(vp.project, {withAxis(3)}));
    EXPECT_EQ("", verifyRefusal(vp.project, {withAxis(25)}));
}

// A (100 records) then B (50): the cut runs through A, says where A ends
// and moves on to B in the same tick, with A's toolpath hidden again.
TEST(VerifyPlayback, PlayCutsOneOperationAfterAnother)
{
    VerifiedProject vp;
    ComponentId const axes = vp.addAxes(7);
    auto a = vp.addOperation(100, axes);
    auto b = vp.addOperation(50);
    Bar bar(vp, {a->getId(), b->getId()});
    StockVerifyData const& d = *bar.playback.data();
    // The slider spans all operations together: 100 + 50 records.
    EXPECT_EQ(150, bar.shown.sliderRange);
    EXPECT_EQ(0, bar.shown.sliderPosition);
    EXPECT_EQ(1, bar.cache.made);
    // The scene hangs under the project, in A's coordinate system.
    auto const& children = vp.projectNode()->m_children;
    EXPECT_NE(children.end(), std::find(children.begin(), children.end(), d.m_pParentNode));
    EXPECT_EQ(7.0, d.m_pParentNode->m_transform->transformPoint(p(0, 0, 0))[0]);
    EXPECT_EQ(3.0, d.m_toolRadius);
    EXPECT_EQ(1.0, d.m_cornerRadius);
    EXPECT_EQ(0.0, d.m_highFeedRate);  // within 1e-4 of the feed
    EXPECT_EQ(p(0, 0, 10), d.m_toolPosition);
    EXPECT_FALSE(bar.tick());  // paused as it opens

    bar.playback.playPause();
    bar.playback.setSpeed(60);  // 60 records a tick
    ASSERT_TRUE(bar.tick());
    EXPECT_EQ(60, bar.node(0)->m_endRecord);
    EXPECT_EQ(60, bar.shown.sliderPosition);
    EXPECT_EQ(p(59, 0, 0), bar.toolTip());
    EXPECT_EQ(std::string::npos, bar.shown.description.find("END OF OPERATION"));
    // The second tick takes A from 60 to 100, so the last record shown is number 99, counted from
    // 0.
    ASSERT_TRUE(bar.tick());
    EXPECT_NE(std::string::npos, bar.shown.description.find("Record# 99"));
    // The end mark is 23 characters long, so this compares the tail of the text.
    EXPECT_EQ(" ** END OF OPERATION **",
              bar.shown.description.substr(bar.shown.description.size() - 23));
    EXPECT_EQ(1, d.m_currentOperation);
    EXPECT_EQ(0, bar.node(0)->m_endRecord);
    EXPECT_TRUE(bar.playback.isPlaying());
    // B has 50 records, fewer than one tick's 60, so this tick finishes it and the slider shows
    // 100 + 50.
    ASSERT_TRUE(bar.tick());
    EXPECT_EQ(150, bar.shown.sliderPosition);
    // Cut to the end, the bar plays on and cuts nothing.
    int const updates = bar.cache.updates;
    ASSERT_TRUE(bar.tick());
    // The update is still called once, but min(50, 50 + 60) leaves B's end at 50.
    EXPECT_EQ(updates + 1, bar.cache.updates);
    EXPECT_EQ(150, bar.shown.sliderPosition);
    EXPECT_TRUE(bar.playback.isPlaying());
    // One stock for the whole run.
    EXPECT_EQ(1, bar.cache.made);
}

TEST(VerifyPlayback, StopsWhereTheCheckBoxesSay)
{
    VerifiedProject vp;
    auto a = vp.addOperation(10);
    auto b = vp.addOperation(10);
    for (bool stopAtEnd : {true, false}) {
        Bar bar(vp, {a->getId(), b->getId()});
        bar.controls.stopAtEndOfOperations = stopAtEnd;
        // More than the 10 records of A, so a single tick reaches its end.
        bar.playback.setSpeed(50);
        bar.playback.playPause();
        ASSERT_TRUE(bar.tick());
        // The playback moves on to B in both cases; the check box decides only whether it goes on
        // playing.
        EXPECT_EQ(1, bar.playback.data()->m_currentOperation);
        EXPECT_EQ(!stopAtEnd, bar.playback.isPlaying()) << stopAtEnd;
    }
    // A collision pauses play while "Stop on collision" is ticked.
    for (bool stopOnCollision : {true, false}) {
        Bar bar(vp, {a->getId()});
        bar.cache.collideAt = 3;
        bar.controls.stopOnCollision = stopOnCollision;
        bar.playback.playPause();
        // One record a tick. The fourth tick cuts record 3 and collides, so with the box ticked
        // the fifth does nothing and the end stays at 4; otherwise it reaches 5.
        for (int i = 0; i < 5; ++i)
            bar.tick();
        EXPECT_EQ(stopOnCollision ? 4 : 5, bar.node(0)->m_endRecord);
        // Position 0 means the text starts with the warning. Without the stop it is still there
        // one tick after the collision.
        EXPECT_EQ(0u, bar.shown.description.find("COLLISION! Record# "));
    }
}

TEST(VerifyPlayback, PauseStepAndStop)
{
    VerifiedProject vp;
    auto a = vp.addOperation(4);
    auto b = vp.addOperation(6);
    Bar bar(vp, {a->getId(), b->getId()});
    bar.playback.playPause();
    bar.tick();
    bar.playback.pause();  // only pauses: the cut stays where it is
    EXPECT_FALSE(bar.playback.isPlaying());
    EXPECT_EQ(1, bar.node(0)->m_endRecord);
    EXPECT_FALSE(bar.tick());

    // A step cuts a record while play is paused.
    bar.step();
    EXPECT_EQ(2, bar.node(0)->m_endRecord);
    bar.step();
    bar.step();  // A's last record: on to B
    EXPECT_EQ(1, bar.playback.data()->m_currentOperation);
    bar.step();
    bar.step();
    bar.step();
    EXPECT_EQ(3, bar.node(1)->m_endRecord);
    // The slider counts A's 4 finished records plus 3 of B.
    EXPECT_EQ(7, bar.shown.sliderPosition);

    // The move limit of 0 draws no record of the current toolpath.
    bar.controls.limitMoves = true;
    bar.controls.maxMoves = 0;
    bar.step();
    // The first record is drawn up to the end record, so an empty range shows nothing although the
    // cut itself has moved on.
    EXPECT_EQ(bar.node(1)->m_endRecord, bar.node(1)->m_firstRecord);

    bar.playback.stop();
    EXPECT_EQ(0, bar.playback.data()->m_currentOperation);
    EXPECT_EQ(0, bar.node(0)->m_endRecord);
    EXPECT_EQ(0, bar.node(1)->m_endRecord);
    EXPECT_EQ(2, bar.cache.made);  // a fresh stock for A
}

TEST(VerifyPlayback, OperationsWithoutToolpathNodesAreDroppedAndClosingRestoresTheRest)
{
    VerifiedProject vp;
    auto a = vp.addOperation(5);
    // Gets neither records nor a toolpath node.
    auto bare = boost::make_shared<component::OperationComponent>();
    vp.project->beginTransaction("bare");
    vp.project->addComponent(bare);
    vp.project->endTransaction(true);
    auto b = vp.addOperation(3);
    Bar bar(vp, {a->getId(), bare->getId(), b->getId()});
    EXPECT_EQ((std::vector<ComponentId>{a->getId(), b->getId()}), bar.playback.data()->m_operationIds);
    EXPECT_EQ(8, bar.shown.sliderRange);
    // Leaves A's node showing one record of five, so that closing has something to restore.
    bar.step();

    int modified = 0;
    // Counts only notifications that name the project component and nothing else; the comparison
    // adds 1 or 0.
    vp.project->addProjectModificationObserver([&](component::ProjectModificationData const& m) {
        modified += m.modifiedIds == std::vector<ComponentId>{component::getProjectComponent(vp.project)->getId()};
    });
    // Closing clears m_pParentNode, so the pointer is kept here to look for it among the project's
    // children afterwards.
    boost::shared_ptr<graphics::GNode> const group = bar.playback.data()->m_pParentNode;
    bar.playback.close();
    EXPECT_EQ(1, modified);
    for (int i : {0, 1}) {
        EXPECT_EQ(0, bar.node(i)->m_firstRecord);
        EXPECT_EQ(static_cast<int>(bar.node(i)->m_records->Records.size()), bar.node(i)->m_endRecord);
        EXPECT_EQ(-1, bar.node(i)->m_highlightedRecord);
    }
    auto const& children = vp.projectNode()->m_children;
    EXPECT_EQ(children.end(), std::find(children.begin(), children.end(), group));
    EXPECT_FALSE(bar.playback.data()->m_pParentNode);
}
