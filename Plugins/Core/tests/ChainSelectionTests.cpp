// A chain selection as the editor and the chaining dialog drive it: clicks,
// branches, refusals, reversing, backing up and the hand-back at the end,
// all inside one step of the caller's history.
#include "Common/Util/ParamNames.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/ChainSelection.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;
using geom::PointNd;
using krxcore::ChainClick;

namespace {

// Each test gets a new project. open() leaves the "Group" transaction running and finish() ends
// it, so everything between the two happens inside that one step; undoName() then shows the steps
// the selection makes within it.
class ChainSelectionTest : public ::testing::Test {
protected:
    ChainSelectionTest() : project(coretest::newProject()) {}

    ComponentId line(double x0, double y0, double x1, double y1)
    {
        return coretest::addLineComponent(project, PointNd<3>(x0, y0, 0), PointNd<3>(x1, y1, 0));
    }
    // Makes a chain in its own transaction, which is over before open() begins "Group". It gets
    // one flag per curve, all 0, as ids and flags are matched by index.
    ComponentId newChain(std::vector<ComponentId> curves)
    {
        project->beginTransaction("chain");
        auto chain = boost::make_shared<component::CurveChainComponent>();
        ComponentId id = project->addComponent(chain);
        chain->getCurveIdsForWrite() = curves;
        chain->getFlagsForWrite() = std::vector<int>(curves.size(), 0);
        project->endTransaction();
        return id;
    }
    void open(std::vector<ComponentId> initial = {})
    {
        project->beginTransaction("Group");
        selection = std::make_unique<krxcore::ChainSelection>(project, initial);
        selection->start(0.001);
    }
    // A click near a point of the model, with that curve under it.
    ChainClick clickOn(ComponentId id, PointNd<3> at = PointNd<3>(), krxcore::ChainingMode mode = {})
    {
        return selection->click({id}, id, at, nullptr, mode);
    }
    // Clicking the chain itself, not a curve, asks it to run on from its end until it closes or
    // meets branches.
    ChainClick clickChain() { return clickOn(currentChain()->getId()); }
    boost::shared_ptr<component::CurveChainComponent> chain(ComponentId id)
    {
        return boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(id));
    }
    boost::shared_ptr<component::CurveChainComponent> currentChain()
    {
        // The chain being built is the last id in the cache; finished ones stand before it.
        return chain(selection->getCache()->chainIds.back());
    }
    std::string undoName()
    {
        std::string name;
        project->getUndoName(&name);
        return name;
    }
    std::vector<ComponentId> finish()
    {
        std::vector<ComponentId> ids;
        EXPECT_TRUE(selection->finish(&ids));
        project->endTransaction();
        return ids;
    }

    boost::shared_ptr<component::Project> project;
    std::unique_ptr<krxcore::ChainSelection> selection;
};

}  // namespace

TEST_F(ChainSelectionTest, NeedsTheCallersTransaction)
{
    // No transaction is open here, so start() must throw, and it must not leave an undoable step
    // behind.
    krxcore::ChainSelection lone(project, {});
    EXPECT_THROW(lone.start(0.001), std::logic_error);
    EXPECT_FALSE(project->canUndo());
}

TEST_F(ChainSelectionTest, ASquareClosesAndTheNextChainStarts)
{
    // The four sides run head to tail, so the end of d at (0, 0) meets the start of a.
    ComponentId a = line(0, 0, 10, 0), b = line(10, 0, 10, 10), c = line(10, 10, 0, 10), d = line(0, 10, 0, 0);
    open();
    EXPECT_EQ("Selecting chain #1", selection->progressText());
    EXPECT_FALSE(selection->canBackUp());
    // A click that hits nothing adds no step: the newest name is still "Init", left by opening the
    // selection.
    EXPECT_EQ(ChainClick::Ignored, selection->click({}, -1, PointNd<3>(), nullptr, {}));
    EXPECT_EQ("Init", undoName());

    // Near (0,0): the chain runs away from there, towards b.
    EXPECT_EQ(ChainClick::Changed, clickOn(a, PointNd<3>(1, 0, 0)));
    EXPECT_TRUE(selection->canBackUp());
    EXPECT_TRUE(selection->currentChainHasCurves());
    // A curve further on the unbranched way: the chain runs up to it.
    EXPECT_EQ(ChainClick::Changed, clickOn(c));
    // b was not clicked; it is taken because it is the only way from a to c.
    EXPECT_EQ((std::vector<ComponentId>{a, b, c}), currentChain()->getCurveIds());
    ComponentId first = currentChain()->getId();
    // From c the chain runs on to d, which ends where a starts. The closed chain is finished, and
    // an empty chain #2 is opened at once.
    EXPECT_EQ(ChainClick::Changed, clickChain());
    EXPECT_EQ((std::vector<ComponentId>{a, b, c, d}), chain(first)->getCurveIds());
    EXPECT_TRUE(chain(first)->isClosed());
    EXPECT_EQ("Selecting chain #2", selection->progressText());
    EXPECT_FALSE(selection->currentChainHasCurves());
    // A finished chain is not touched by a click.
    EXPECT_EQ(ChainClick::Ignored, clickOn(first));

    std::vector<ComponentId> ids = finish();
    // The empty chain #2 is not handed back.
    EXPECT_EQ(std::vector<ComponentId>{first}, ids);
    ASSERT_TRUE(chain(first));
    int hidden = 0;
    EXPECT_TRUE(chain(first)->getParams().getParam<int>(util::paramNames::Hidden, &hidden));
    EXPECT_EQ(1, hidden);
    // Drawing is swapped at the end: the chain is hidden and its curves lose the parameter
    // altogether, rather than having it set to 0.
    EXPECT_FALSE(project->getComponent(a)->getParams().hasParam(util::paramNames::Hidden));
    // The whole selection is the caller's one step.
    EXPECT_EQ("Group", undoName());
    project->undo();
    EXPECT_FALSE(chain(first));
    // One undo takes back everything, and the lines made by the helper left no step of their own.
    EXPECT_FALSE(project->canUndo());
}

TEST_F(ChainSelectionTest, BranchesLightUpAndOnlyOneOfThemIsTaken)
{
    // a ends at (10, 0), where both b and c start; d touches nothing, so it can't be an answer to
    // the branch question.
    ComponentId a = line(0, 0, 10, 0), b = line(10, 0, 20, 0), c = line(10, 0, 10, 10), d = line(30, 30, 40, 30);
    // Selection marks live on the drawn nodes.
    for (ComponentId id : {b, c})
        project->getComponent(id)->buildModelGNode();
    open();
    clickOn(a, PointNd<3>(0, 0, 0));
    EXPECT_EQ(ChainClick::Changed, clickChain());
    EXPECT_EQ("Selecting chain #1: 2 branches found", selection->progressText());
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_EQ((std::vector<ComponentId>{b, c}), selected);

    // The refused pick leaves the chain at a alone, and the newest step name remains "LeftButton".
    EXPECT_EQ(ChainClick::NotABranch, clickOn(d));
    EXPECT_EQ("LeftButton", undoName());
    EXPECT_EQ(std::vector<ComponentId>{a}, currentChain()->getCurveIds());
    // Clicking the chain again asks again.
    EXPECT_EQ(ChainClick::Changed, clickChain());
    EXPECT_EQ("Selecting chain #1: 2 branches found", selection->progressText());

    EXPECT_EQ(ChainClick::Changed, clickOn(c));
    EXPECT_EQ((std::vector<ComponentId>{a, c}), currentChain()->getCurveIds());
    EXPECT_EQ("Selecting chain #1", selection->progressText());
    selected.clear();
    component::getSelectedComponents(project, &selected);
    EXPECT_TRUE(selected.empty());

    // Backing up one step brings the branches back.
    EXPECT_TRUE(selection->backUp());
    EXPECT_EQ("Selecting chain #1: 2 branches found", selection->progressText());

    // The open chain is dropped at the end and its curves drawn again.
    EXPECT_TRUE(finish().empty());
    EXPECT_FALSE(project->getComponent(a)->getParams().hasParam(util::paramNames::Hidden));
}

TEST_F(ChainSelectionTest, ACurveOffTheWayIsRefusedAndChangesNothing)
{
    ComponentId a = line(0, 0, 10, 0), b = line(10, 0, 20, 0), far = line(50, 50, 60, 50);
    (void)b;
    open();
    clickOn(a, PointNd<3>(0, 0, 0));
    std::size_t components = project->getNumComponents();
    // b is the only continuation of a, and far can't be reached through it. The component count
    // shows that the refusal leaves no extra component behind.
    EXPECT_EQ(ChainClick::NotOnContinuation, clickOn(far));
    EXPECT_EQ(std::vector<ComponentId>{a}, currentChain()->getCurveIds());
    EXPECT_EQ(components, project->getNumComponents());
    EXPECT_EQ("LeftButton", undoName());
}

TEST_F(ChainSelectionTest, ACircleClosesAtOnceAndReverseTurnsTheFinishedChain)
{
    ComponentId c = coretest::addCurveComponent(
        project, boost::make_shared<geom::PlaneCurve3dImpl>(geom::createCircle(PointNd<2>(0, 0), 5)));
    open();
    EXPECT_FALSE(selection->reverse());
    clickOn(c, PointNd<3>(5, 0, 0));
    EXPECT_EQ("Selecting chain #2", selection->progressText());
    // Chain #2 is already open and empty, so the finished circle is first in the cache, not last.
    ComponentId closed = selection->getCache()->chainIds.front();
    int flag = chain(closed)->getFlags().front();
    EXPECT_TRUE(selection->reverse());
    EXPECT_EQ("Reverse", undoName());
    // The exclusive or checks that just the direction bit flips and the other flag bits stay as
    // they were.
    EXPECT_EQ(flag ^ krxcore::ChainReversed, chain(closed)->getFlags().front());
}

TEST_F(ChainSelectionTest, StartingChainsComeBackAsTheyWereBesidesTheirHiddenFlag)
{
    ComponentId a = line(0, 0, 10, 0), b = line(0, 5, 10, 5);
    ComponentId c1 = newChain({a}), c2 = newChain({b});
    open({c1, c2, 999});
    // All three starting ids count, even 999, which has no component, so the next chain is #4.
    EXPECT_EQ("Selecting chain #4", selection->progressText());
    int hidden = -1;
    // While the selection is open, the curves of the starting chains are hidden; finish() shows
    // them again and hides the chains.
    EXPECT_TRUE(project->getComponent(a)->getParams().getParam<int>(util::paramNames::Hidden, &hidden));
    EXPECT_EQ(1, hidden);
    // An id that no longer resolves goes back as it came.
    EXPECT_EQ((std::vector<ComponentId>{c1, c2, 999}), finish());
    EXPECT_TRUE(chain(c2)->getParams().getParam<int>(util::paramNames::Hidden, &hidden));
    EXPECT_EQ(1, hidden);
    EXPECT_FALSE(project->getComponent(b)->getParams().hasParam(util::paramNames::Hidden));
}

TEST_F(ChainSelectionTest, MaterialAppliesToCurvesAddedAfterTheSwitch)
{
    ComponentId a = line(0, 0, 10, 0), b = line(10, 0, 20, 0), c = line(20, 0, 30, 0);
    open();
    clickOn(a, PointNd<3>(0, 0, 0));
    krxcore::ChainingMode material;
    material.material = true;
    // The mode goes with the click: b and c are added in this one, a in the one before, so a stays
    // without the material bit.
    clickOn(c, PointNd<3>(), material);
    ASSERT_EQ((std::vector<ComponentId>{a, b, c}), currentChain()->getCurveIds());
    EXPECT_EQ(0, currentChain()->getFlags()[0] & krxcore::ChainMaterial);
    EXPECT_NE(0, currentChain()->getFlags()[2] & krxcore::ChainMaterial);
}

TEST(ChainingTolerance, ComesFromTheOptionsInTheirUnits)
{
    util::Parameterized options;
    // Without options the tolerance is 0.001; with Units at 1 it is 0.02. The key of a stored
    // value ends in the unit number, so "Chaining Tolerance_1" replaces the 0.02 here.
    EXPECT_DOUBLE_EQ(0.001, krxcore::chainingTolerance(options));
    options.setParam("Units", 1);
    EXPECT_DOUBLE_EQ(0.02, krxcore::chainingTolerance(options));
    options.setParam("Chaining Tolerance_1", 0.05);
    EXPECT_DOUBLE_EQ(0.05, krxcore::chainingTolerance(options));
}
