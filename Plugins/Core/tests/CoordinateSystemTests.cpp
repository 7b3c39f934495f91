// The active coordinate system: new, switch and delete, each one undo step.
#include "Component/AxesComponent.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/CoordinateSystems.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;

namespace {

// The base class installs the object as the message sink, so the code under test puts its
// questions here. m_answer is set before the call that asks; each question is kept as caption and
// text.
class AnsweringSink : public coretest::RecordingSink {
public:
    bool askYesNo(std::string const& caption, std::string const& text) override
    {
        m_questions.push_back(caption + ": " + text);
        return m_answer;
    }
    bool m_answer = true;
    std::vector<std::string> m_questions;
};

// Asks the project each time, so the answer also holds after an undo or redo.
ComponentId activeOf(component::Project const& project)
{
    return boost::dynamic_pointer_cast<component::ProjectComponent>(
               project.getComponent(project.getProjectComponentId()))
        ->getActiveAxesId();
}

TEST(CoordinateSystems, NewSwitchAndDeleteAreOneUndoStepEach)
{
    auto project = coretest::newProject();
    ComponentId world = activeOf(*project);
    ComponentId local = krxcore::createLocalCoordinateSystem(project);
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(local));
    ASSERT_TRUE(axes);
    EXPECT_FALSE(axes->isWorldCS());
    EXPECT_EQ("New Local CS", axes->getParams().getParam<std::string>("Name"));
    EXPECT_EQ(local, activeOf(*project));
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Create New CS", name);
    // One undo removes the new system and makes the world system active again. The redo brings it
    // back under the same id, which the rest of the test goes on using.
    project->undo();
    EXPECT_EQ(world, activeOf(*project));
    EXPECT_FALSE(project->getComponent(local));
    project->redo();

    EXPECT_EQ(0, krxcore::switchActiveCoordinateSystem(project, project->getComponent(world)));
    EXPECT_EQ(world, activeOf(*project));
    // The project component is not a coordinate system, so the switch is refused with -1.
    EXPECT_EQ(-1, krxcore::switchActiveCoordinateSystem(project, project->getComponent(project->getProjectComponentId())));
    EXPECT_EQ(0, krxcore::switchActiveCoordinateSystem(project, project->getComponent(local)));

    AnsweringSink sink;
    sink.m_answer = false;
    // Answering No also returns 0, so 0 does not mean that the system was deleted; -1 is for a
    // request that is refused.
    EXPECT_EQ(0, krxcore::deleteActiveCoordinateSystem(project));
    EXPECT_TRUE(project->getComponent(local));
    sink.m_answer = true;
    EXPECT_EQ(0, krxcore::deleteActiveCoordinateSystem(project));
    EXPECT_FALSE(project->getComponent(local));
    EXPECT_EQ(world, activeOf(*project));
    // One question for each of the two delete calls, the declined one included.
    ASSERT_EQ(2u, sink.m_questions.size());
    EXPECT_EQ("Warning: Really delete the active coordinate system?", sink.m_questions.back());
}

// The world system is never deleted, and the user is not asked a question
// whose Yes would do nothing.
TEST(CoordinateSystems, DeleteRefusesBeforeAsking)
{
    auto project = coretest::newProject();
    AnsweringSink sink;
    EXPECT_EQ(-1, krxcore::deleteActiveCoordinateSystem(project));

    // A lone local system has nothing to fall back to.
    ComponentId world = activeOf(*project);
    // The new system becomes the active one, so dropping the world system leaves it as the active
    // system with no other beside it.
    ComponentId local = krxcore::createLocalCoordinateSystem(project);
    project->beginTransaction("Drop world");
    project->deleteComponent(world);
    project->endTransaction();
    EXPECT_EQ(-1, krxcore::deleteActiveCoordinateSystem(project));
    EXPECT_TRUE(project->getComponent(local));
    // The sink has been in place since the start, so this covers both refusals.
    EXPECT_TRUE(sink.m_questions.empty());
}

}  // namespace

// ------------------------------------------ the dialog's values and step

namespace {

void expectNear(geom::VecNd<3> const& expected, geom::VecNd<3> const& actual, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], tol) << "component " << i;
}

// Columns 0 to 2 are the local axes and column 3 is the origin, which is why some loops run to 4.
geom::VecNd<3> column(geom::Transform const& t, int c) { return geom::VecNd<3>(t(0, c), t(1, c), t(2, c)); }

}  // namespace

TEST(AxesValues, WorldAlignedSystemReadsPerAxis)
{
    geom::Transform identity;
    // The same identity is read once for each axis. The 90 for Y fits the reference rule tested
    // next: world Z cross Y is (-1,0,0), and the following axis, Z, stands a quarter turn from it.
    struct Case {
        int axis;
        geom::VecNd<3> direction;
        double angle;
    } cases[] = {{2, {0, 0, 1}, 0}, {0, {1, 0, 0}, 0}, {1, {0, 1, 0}, 90}};
    for (Case const& k : cases) {
        krxcore::AxesValues v = krxcore::decomposeAxesTransform(identity, k.axis);
        expectNear(k.direction, v.direction);
        EXPECT_NEAR(k.angle, v.angle, 1e-9) << "axis " << k.axis;
        // And back to where it came from.
        geom::Transform t = krxcore::composeAxesTransform(v);
        for (int c = 0; c < 4; ++c)
            expectNear(column(identity, c), column(t, c));
    }
}

TEST(AxesValues, ReferencePairSwitchesAtTheBound)
{
    krxcore::AxesValues v;
    v.direction = geom::VecNd<3>(0.01, 0, 1);
    geom::VecNd<3> x = column(krxcore::composeAxesTransform(v), 0);
    expectNear(geom::VecNd<3>(1, 0, -0.01), x, 1e-4);
    v.direction = geom::VecNd<3>(0.02, 0, 1);
    expectNear(geom::VecNd<3>(0, 1, 0), column(krxcore::composeAxesTransform(v), 0), 1e-12);
}

TEST(AxesValues, AnglesComeBackCanonicalAndFlipsUndoEachOther)
{
    krxcore::AxesValues v;
    v.origin = geom::PointNd<3>(1, 2, 3);
    v.direction = geom::VecNd<3>(0, 0, 1);
    // Angles are brought into one turn from 0 upwards: -30 + 360 = 330 and 400 - 360 = 40.
    struct Case {
        double typed, shown;
    } cases[] = {{-30, 330}, {400, 40}, {90, 90}};
    for (Case const& k : cases) {
        v.angle = k.typed;
        EXPECT_NEAR(k.shown, krxcore::decomposeAxesTransform(krxcore::composeAxesTransform(v), 2).angle, 1e-9);
    }
    v.angle = 25;
    geom::Transform t = krxcore::composeAxesTransform(v);
    // Flipping X keeps Z, so Y has to turn over too or the frame would be mirrored. That is a half
    // turn about Z, the same as flipping Y, so the second flip undoes the first, origin included.
    geom::Transform flipped = krxcore::flipAxes(t, 0);
    expectNear(-column(t, 0), column(flipped, 0));
    expectNear(column(t, 2), column(flipped, 2));
    geom::Transform back = krxcore::flipAxes(flipped, 1);
    for (int c = 0; c < 4; ++c)
        expectNear(column(t, c), column(back, c));
    // Here X is the axis that stays while Z turns over.
    geom::Transform z = krxcore::flipAxes(t, 2);
    expectNear(column(t, 0), column(z, 0));
    expectNear(-column(t, 2), column(z, 2));
}

TEST(CoordinateSystemEdit, NewSystemThenOkIsOneStepAndCancelLeavesNothing)
{
    auto project = coretest::newProject();
    ComponentId world = activeOf(*project);
    std::string before;
    project->getUndoName(&before);
    {
        // With true the constructor itself creates the local system and makes it active, before
        // any value is applied. Cancel therefore has to remove the component, give the world
        // system back and leave the top undo name as it was.
        krxcore::CoordinateSystemEdit edit(project, true);
        ComponentId local = activeOf(*project);
        EXPECT_NE(world, local);
        EXPECT_FALSE(edit.activeIsWorld());
        EXPECT_EQ("New Local CS", edit.name());
        krxcore::AxesValues v = edit.load(2);
        expectNear(geom::VecNd<3>(0, 0, 1), v.direction);
        EXPECT_NEAR(0, v.angle, 1e-12);
        edit.cancel();
        EXPECT_FALSE(project->getComponent(local));
    }
    EXPECT_EQ(world, activeOf(*project));
    std::string after;
    project->getUndoName(&after);
    EXPECT_EQ(before, after);

    krxcore::CoordinateSystemEdit edit(project, true);
    ComponentId local = activeOf(*project);
    krxcore::AxesValues v = edit.load(2);
    v.origin = geom::PointNd<3>(5, 0, 0);
    // apply returns the values as read back from the system, and the next edit builds on them.
    // That is how the typed -30 comes out as 330.
    v = edit.apply(v);
    v.origin = geom::PointNd<3>(5, 7, 0);
    v.angle = -30;
    v = edit.apply(v);
    EXPECT_NEAR(330, v.angle, 1e-9);
    edit.rename("Fixture");
    // Creation, both applies and the renaming are closed into one step, so the single undo below
    // removes the system itself and not just its last move.
    edit.ok();
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Change Active CS", name);
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(local));
    // Row 1 of column 3 is the origin's Y, so the second apply has replaced the first.
    EXPECT_NEAR(7, axes->getTransform()(1, 3), 1e-12);
    project->undo();
    EXPECT_FALSE(project->getComponent(local));
    EXPECT_EQ(world, activeOf(*project));
}

TEST(CoordinateSystemEdit, EditingAnExistingSystemUndoesToItsOldPlace)
{
    auto project = coretest::newProject();
    ComponentId local = krxcore::createLocalCoordinateSystem(project);
    {
        krxcore::CoordinateSystemEdit edit(project, false);
        krxcore::AxesValues v = edit.load(2);
        v.origin = geom::PointNd<3>(1, 0, 0);
        edit.apply(v);
        // Flips X and reads the result for axis 2. Z is unchanged and X now points to (-1,0,0),
        // hence 180 degrees.
        v = edit.flip(0, 2);
        EXPECT_NEAR(180, v.angle, 1e-9);
        edit.ok();
    }
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(local));
    EXPECT_NEAR(-1, axes->getTransform()(0, 0), 1e-12);
    project->undo();
    // The system existed before the edit, so the undo keeps it and takes back both the move and
    // the flip. It is fetched again by id to read its state after the undo.
    EXPECT_TRUE(axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(local)));
    EXPECT_TRUE(axes->getTransform() == geom::Transform());
}
