// The backplot bar's playback without a window: stepping, the play timer,
// the move limit, what is shown, and which operation opens and how it is
// left when the bar closes.
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/NewDocument.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Transform.h"
#include "Plugins/PathKit/BackplotPlayback.h"
#include "Plugins/PathKit/ToolBody.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

using namespace pathkit;

namespace {

geom::PointNd<3> p(double x, double y, double z) { return geom::PointNd<3>(x, y, z); }

// Wraps the records in a toolpath node of their own. The tests read the part drawn as a half-open
// range: m_firstRecord is the first record drawn and m_endRecord is one past the last, so 0 and 0
// mean that nothing is drawn.
boost::shared_ptr<graphics::GToolpath> node(std::vector<exchange::ToolpathRecord> const& records)
{
    auto r = boost::make_shared<exchange::ToolpathRecords>();
    r->Records.assign(records.begin(), records.end());
    return boost::make_shared<graphics::GToolpath>(r);
}

// n linear moves along X, one unit apart.
std::vector<exchange::ToolpathRecord> moves(int n)
{
    std::vector<exchange::ToolpathRecord> r;
    for (int i = 0; i < n; ++i)
        r.push_back(exchange::LinearMove{p(i, 0, 0)});
    return r;
}

// An opened playback with the nodes it moves. The nodes are declared before playback because
// members are initialised in the order of declaration and its constructor takes both. A change to
// controls reaches the playback only through show(), so a test has to call show() before it looks
// at the nodes or the texts.
struct Bar {
    explicit Bar(std::vector<exchange::ToolpathRecord> const& records)
        : toolpath(node(records)), tool(boost::make_shared<graphics::GNodeVec>()), playback(toolpath, tool)
    {
        playback.open();
        show();
    }
    BackplotDisplay show() { return shown = playback.updateDisplay(controls); }
    // The tool body is modelled with its tip at the local origin and its axis along local Z, so
    // transforming these two gives where the tool stands and how it leans.
    geom::PointNd<3> toolTip() const { return tool->m_transform->transformPoint(p(0, 0, 0)); }
    geom::VecNd<3> toolAxis() const { return tool->m_transform->transformVector(geom::VecNd<3>(0, 0, 1)); }

    boost::shared_ptr<graphics::GToolpath> toolpath;
    boost::shared_ptr<graphics::GNodeVec> tool;
    BackplotPlayback playback;
    BackplotControls controls;
    BackplotDisplay shown;
};

}  // namespace

TEST(BackplotPlayback, OpensWithNothingDrawnAndTheToolAtTheFirstMove)
{
    Bar bar({exchange::SpindleSpeed{9000}, exchange::RapidMove{p(1, 2, 30)}, exchange::LinearMove{p(1, 2, 0)}});
    EXPECT_EQ(0, bar.toolpath->m_firstRecord);
    EXPECT_EQ(0, bar.toolpath->m_endRecord);
    EXPECT_EQ(-1, bar.toolpath->m_highlightedRecord);
    EXPECT_EQ(0, bar.shown.sliderPosition);
    EXPECT_EQ(-1, bar.shown.current);
    EXPECT_EQ("", bar.shown.description);
    // The spindle record has no position, so the tool is placed by the first record that has one,
    // although nothing is drawn yet.
    EXPECT_EQ(p(1, 2, 30), bar.toolTip());
    EXPECT_FALSE(bar.playback.isPlaying());
    // The timer test below finds periods of 800, 16 and 8 for speeds 1, 50 and 100, that is 800
    // divided by the speed; in whole numbers only a speed of 33 gives 24.
    EXPECT_EQ(24, bar.playback.timerPeriod());

    // No move at all: the tool stays at the origin.
    Bar none({exchange::SpindleSpeed{9000}});
    EXPECT_EQ(p(0, 0, 0), none.toolTip());
}

TEST(BackplotPlayback, StepsPassOverFeedRatesAndStayInRange)
{
    // Records 0 to 3 are rapid, feed rate, linear, feed rate. A step moves the end by one and goes
    // on while the last record drawn is a feed rate: from 1 it would reach 2, whose last record is
    // the feed rate 1, so it ends at 3. At 4 there is nothing left to go on to, so the end stays
    // behind the final feed rate.
    Bar bar({exchange::RapidMove{p(0, 0, 5)}, exchange::FeedRate{300}, exchange::LinearMove{p(0, 0, -1)},
             exchange::FeedRate{200}});
    struct Step {
        char const* what;
        void (BackplotPlayback::*move)();
        int end;
    } const steps[] = {
        {"forward: the rapid drawn", &BackplotPlayback::stepForward, 1},
        {"forward past the feed rate", &BackplotPlayback::stepForward, 3},
        {"forward onto the final feed rate", &BackplotPlayback::stepForward, 4},
        {"never beyond the end", &BackplotPlayback::stepForward, 4},
        {"back over the final feed rate", &BackplotPlayback::stepBack, 3},
        {"back past the feed rate", &BackplotPlayback::stepBack, 1},
        {"back to nothing", &BackplotPlayback::stepBack, 0},
        {"never before the start", &BackplotPlayback::stepBack, 0},
    };
    // One playback runs through the whole table, so each row starts where the row before it ended
    // and the rows cannot be reordered.
    for (Step const& s : steps) {
        (bar.playback.*s.move)();
        bar.show();
        EXPECT_EQ(s.end, bar.toolpath->m_endRecord) << s.what;
        EXPECT_EQ(s.end, bar.shown.sliderPosition) << s.what;
        // The slider counts the records drawn while current is the index of the last one, hence
        // one less, and -1 when nothing is drawn.
        EXPECT_EQ(s.end - 1, bar.shown.current) << s.what;
        EXPECT_EQ(s.end - 1, bar.toolpath->m_highlightedRecord) << s.what;
    }
    bar.playback.stepForward();
    bar.show();
    EXPECT_EQ("Record# 0: Rapid move to (0, 0, 5)", bar.shown.description);
    bar.playback.stepForward();
    bar.show();
    // The text needs earlier records too: the start point comes from record 0 and the feed from
    // record 1, which the step itself passed over.
    EXPECT_EQ("Record# 2: Linear move from (0, 0, 5) to (0, 0, -1) feed 300", bar.shown.description);
    EXPECT_EQ(p(0, 0, -1), bar.toolTip());

    // The slider jumps where it is dragged, passing feed rates the way it
    // moved.
    struct Drag {
        int to, end;
    } const drags[] = {{0, 0}, {2, 3}, {2, 1}, {4, 4}};
    // The order matters here as well. The end stands at 3 before the first drag; a drag to 2 from
    // 0 moves forward and goes on to 3, while the same drag from 3 moves back and goes on to 1.
    for (Drag const& d : drags) {
        bar.playback.sliderMoved(d.to);
        bar.show();
        EXPECT_EQ(d.end, bar.toolpath->m_endRecord) << d.to;
    }
    bar.playback.stop();
    bar.show();
    EXPECT_EQ(0, bar.toolpath->m_endRecord);
    EXPECT_EQ(0, bar.toolpath->m_firstRecord);
}

TEST(BackplotPlayback, PlayTimerAdvancesBySpeedAndStopsAtTheEnd)
{
    Bar bar(moves(120));
    EXPECT_FALSE(bar.playback.tick());  // paused: nothing moves
    bar.playback.playPause();
    // With nothing drawn, the first tick shows a single record. The tick at speed 50 then adds 50
    // to it, which gives 51.
    ASSERT_TRUE(bar.playback.tick());
    EXPECT_EQ(1, bar.toolpath->m_endRecord);
    bar.playback.setSpeed(50);
    EXPECT_EQ(16, bar.playback.timerPeriod());
    bar.playback.tick();
    EXPECT_EQ(51, bar.toolpath->m_endRecord);
    bar.playback.setSpeed(100);
    EXPECT_EQ(8, bar.playback.timerPeriod());
    bar.playback.tick();
    EXPECT_EQ(120, bar.toolpath->m_endRecord);  // 151 is past the end
    // Reaching the end also ends the play, within the same tick.
    EXPECT_FALSE(bar.playback.isPlaying());
    // Play again at the end: the next tick stops once more.
    bar.playback.playPause();
    bar.playback.tick();
    EXPECT_EQ(120, bar.toolpath->m_endRecord);
    EXPECT_FALSE(bar.playback.isPlaying());

    bar.playback.setSpeed(1);
    EXPECT_EQ(800, bar.playback.timerPeriod());
    // The period is a division by the speed, so 0 must not get through. The speed was 1 just
    // before, so this check holds whether 0 is raised to 1 or ignored.
    bar.playback.setSpeed(0);
    EXPECT_EQ(800, bar.playback.timerPeriod());
    // A step pauses.
    bar.playback.playPause();
    bar.playback.stepBack();
    EXPECT_FALSE(bar.playback.isPlaying());
}

TEST(BackplotPlayback, MoveLimitDrawsTheLastMovesOnly)
{
    Bar bar(moves(300));
    bar.controls.limitMoves = false;
    bar.playback.sliderMoved(250);
    bar.show();
    // Switched on: the controls still say off while the click is handled.
    bar.playback.moveLimitClicked();
    bar.controls.limitMoves = true;
    bar.show();
    // The test sets no maximum before this point, so it relies on a default of 200: 250 - 200 =
    // 50.
    EXPECT_EQ(50, bar.toolpath->m_firstRecord);
    EXPECT_EQ(250, bar.toolpath->m_endRecord);  // records 50 to 249 drawn
    EXPECT_EQ(249, bar.shown.current);
    EXPECT_EQ(199, bar.toolpath->m_highlightedRecord);  // counted from the first drawn: record 249
    EXPECT_EQ(p(249, 0, 0), bar.toolTip());

    bar.playback.sliderMoved(150);
    bar.show();
    // 150 records are fewer than the limit of 200, so the start stays at 0 instead of going
    // negative; the step to 151 below does not change that.
    EXPECT_EQ(0, bar.toolpath->m_firstRecord);
    bar.playback.stepForward();
    bar.show();
    EXPECT_EQ(0, bar.toolpath->m_firstRecord);

    // A new limit takes effect with the next move.
    bar.playback.sliderMoved(250);
    bar.controls.maxMoves = 10;
    bar.show();
    EXPECT_EQ(50, bar.toolpath->m_firstRecord);
    bar.playback.stepForward();
    bar.show();
    // The step brings the end to 251, and the limit of 10 read by the last show() gives 251 - 10 =
    // 241.
    EXPECT_EQ(241, bar.toolpath->m_firstRecord);

    bar.playback.moveLimitClicked();
    bar.controls.limitMoves = false;
    bar.show();
    EXPECT_EQ(0, bar.toolpath->m_firstRecord);
    // With the start back at 0 the highlight is again the plain record index, here the end 251
    // less one.
    EXPECT_EQ(250, bar.toolpath->m_highlightedRecord);
}

TEST(BackplotPlayback, ToolFollowsTheToolAxisAndHidesWithTheBox)
{
    // The axis record (1, 0, 1) has length sqrt(2); scaled to length 1, its X and Z are both
    // sqrt(0.5), about 0.707.
    double const s = std::sqrt(0.5);
    Bar bar({exchange::RapidMove{p(0, 0, 5)}, exchange::ToolAxis{geom::VecNd<3>(1, 0, 1)},
             exchange::LinearMove{p(3, 0, 0)}, exchange::FeedRate{100}, exchange::LinearMove{p(6, 0, 0)}});
    // An end of 3 takes in the rapid, the axis record and the first linear move.
    bar.playback.sliderMoved(3);
    bar.show();
    EXPECT_EQ(p(3, 0, 0), bar.toolTip());
    EXPECT_NEAR(0, (bar.toolAxis() - geom::VecNd<3>(s, 0, s)).length(), 1e-12);
    // The tool stands at the end of the last move drawn, not along the
    // move: the axis record precedes only the first of the two.
    bar.playback.stepForward();
    bar.show();
    EXPECT_EQ(p(6, 0, 0), bar.toolTip());
    // Record 3 is a feed rate, so the step went from 3 to 5 and the last move drawn is record 4,
    // for which the tool is upright again.
    EXPECT_NEAR(0, (bar.toolAxis() - geom::VecNd<3>(0, 0, 1)).length(), 1e-12);

    bar.controls.showTool = false;
    bar.show();
    // Only the tool node gets the flag; the toolpath stays visible and its end stays where it was.
    EXPECT_TRUE(bar.tool->m_flags & graphics::Hidden);
    EXPECT_FALSE(bar.toolpath->m_flags & graphics::Hidden);
    EXPECT_EQ(5, bar.toolpath->m_endRecord);
    bar.controls.showTool = true;
    bar.show();
    EXPECT_FALSE(bar.tool->m_flags & graphics::Hidden);
}

namespace {

// A new document's project to which operations with simple toolpaths can be added. viewerId is the
// component under which the tests ask an operation for its drawing node.
struct PlayedProject {
    PlayedProject() : project(boost::make_shared<component::Project>())
    {
        viewerId = component::initNewDocumentProject(project);
    }
    boost::shared_ptr<component::OperationComponent> addOperation(int records)
    {
        project->beginTransaction("operation");
        auto op = boost::make_shared<component::OperationComponent>();
        project->addComponent(op);
        op->getParamsForWrite().setParam(util::paramNames::ToolDiameter, 6.0);
        op->getParamsForWrite().setParam(util::paramNames::ToolCornerRadius, 0.0);
        auto r = boost::make_shared<exchange::ToolpathRecords>();
        for (int i = 0; i < records; ++i)
            r->Records.push_back(exchange::LinearMove{p(i, 0, 0)});
        op->updateToolpathRecords(r);
        project->endTransaction(true);
        // Built after the transaction has ended, so that the node is made from the finished
        // records and tool sizes.
        op->buildModelGNode();
        return op;
    }
    std::vector<component::ComponentId> selected() const
    {
        std::vector<component::ComponentId> ids;
        component::getSelectedComponents(project, &ids);
        return ids;
    }

    boost::shared_ptr<component::Project> project;
    component::ComponentId viewerId;
};

}  // namespace

TEST(BackplotPlayback, PlaysTheSelectedOperationElseTheFirst)
{
    // This variable hides the point helper p for the rest of the test.
    PlayedProject p;
    BackplotTarget target;
    EXPECT_FALSE(findBackplotTarget(p.project, &target));  // no operation
    auto a = p.addOperation(3);
    auto b = p.addOperation(4);

    ASSERT_TRUE(findBackplotTarget(p.project, &target));
    EXPECT_EQ(a->getId(), target.operationId);
    // With nothing selected by the test, the search does not only read: it also selects the
    // operation it falls back to.
    EXPECT_EQ(std::vector<component::ComponentId>{a->getId()}, p.selected());
    EXPECT_EQ(p.viewerId, target.viewerId);
    EXPECT_TRUE(target.drawer);
    EXPECT_EQ(a->getGNode(p.viewerId), target.operationNode);

    component::unselectAllAndSelectComponents(p.project, std::vector<component::ComponentId>{a->getId(), b->getId()});
    ASSERT_TRUE(findBackplotTarget(p.project, &target));
    EXPECT_EQ(a->getId(), target.operationId);
    // Of two selected operations one is played, and the selection is narrowed to it.
    EXPECT_EQ(std::vector<component::ComponentId>{a->getId()}, p.selected());

    component::unselectAllAndSelectComponent(p.project, b->getId());
    ASSERT_TRUE(findBackplotTarget(p.project, &target));
    EXPECT_EQ(b->getId(), target.operationId);

    // An operation without records has nothing to play.
    auto empty = p.addOperation(0);
    component::unselectAllAndSelectComponent(p.project, empty->getId());
    // An explicitly selected operation is not swapped for another, even though the first one has
    // records to play.
    EXPECT_FALSE(findBackplotTarget(p.project, &target));
}

TEST(BackplotPlayback, ClosingGivesTheWholeToolpathBack)
{
    PlayedProject p;
    auto op = p.addOperation(5);
    // Translucency is set up as it may stand while the bar is open; the checks below expect
    // closing to turn it off and to remove its value.
    p.project->beginTransaction("translucent");
    op->getParamsForWrite().setParam(util::paramNames::Translucent, 1);
    op->getParamsForWrite().setParam(util::paramNames::TranslucentValue, 0.5);
    p.project->endTransaction(true);
    BackplotTarget target;
    ASSERT_TRUE(findBackplotTarget(p.project, &target));
    buildToolBody(*op, target.viewerId);
    // The toolpath is the first child and the tool body the second, which is why two children are
    // expected before closing and one after.
    auto toolpath = boost::dynamic_pointer_cast<graphics::GToolpath>(target.operationNode->m_children[0]);
    BackplotPlayback playback(toolpath, nullptr);
    playback.open();
    playback.stepForward();
    ASSERT_EQ(2u, target.operationNode->m_children.size());

    restoreAfterBackplot(p.project, target);
    // The node is asked for again, so the checks hold whether closing changed the old node or made
    // a new one.
    auto node = boost::dynamic_pointer_cast<graphics::GNodeVec>(op->getGNode(p.viewerId));
    ASSERT_TRUE(node);
    ASSERT_EQ(1u, node->m_children.size());
    auto full = boost::dynamic_pointer_cast<graphics::GToolpath>(node->m_children[0]);
    EXPECT_EQ(0, full->m_firstRecord);
    // The single step above had left the end at 1 of 5 records.
    EXPECT_EQ(5, full->m_endRecord);
    EXPECT_EQ(std::vector<component::ComponentId>{op->getId()}, p.selected());
    EXPECT_EQ(0, op->getParams().getParam<int>(util::paramNames::Translucent));
    EXPECT_FALSE(op->getParams().hasParam(util::paramNames::TranslucentValue));
    std::vector<component::ComponentId> const& dirty = target.drawer->getDirtyIds();
    EXPECT_NE(dirty.end(), std::find(dirty.begin(), dirty.end(), op->getId()));

    // Unselected stays unselected; a deleted operation is left alone.
    component::unselectAllComponents(p.project);
    restoreAfterBackplot(p.project, target);
    EXPECT_TRUE(p.selected().empty());
    p.project->beginTransaction("delete");
    p.project->deleteComponent(op->getId());
    p.project->endTransaction(true);
    // target still names the deleted operation, so the lookup has to cope with an id that is gone.
    EXPECT_NO_THROW(restoreAfterBackplot(p.project, target));
}
