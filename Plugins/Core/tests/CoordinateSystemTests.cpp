// The active coordinate system: new, switch and delete, each one undo step.
#include "Component/AxesComponent.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/CoordinateSystems.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;

namespace {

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
    project->undo();
    EXPECT_EQ(world, activeOf(*project));
    EXPECT_FALSE(project->getComponent(local));
    project->redo();

    EXPECT_EQ(0, krxcore::switchActiveCoordinateSystem(project, project->getComponent(world)));
    EXPECT_EQ(world, activeOf(*project));
    EXPECT_EQ(-1, krxcore::switchActiveCoordinateSystem(project, project->getComponent(project->getProjectComponentId())));
    EXPECT_EQ(0, krxcore::switchActiveCoordinateSystem(project, project->getComponent(local)));

    AnsweringSink sink;
    sink.m_answer = false;
    EXPECT_EQ(0, krxcore::deleteActiveCoordinateSystem(project));
    EXPECT_TRUE(project->getComponent(local));
    sink.m_answer = true;
    EXPECT_EQ(0, krxcore::deleteActiveCoordinateSystem(project));
    EXPECT_FALSE(project->getComponent(local));
    EXPECT_EQ(world, activeOf(*project));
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
    ComponentId local = krxcore::createLocalCoordinateSystem(project);
    project->beginTransaction("Drop world");
    project->deleteComponent(world);
    project->endTransaction();
    EXPECT_EQ(-1, krxcore::deleteActiveCoordinateSystem(project));
    EXPECT_TRUE(project->getComponent(local));
    EXPECT_TRUE(sink.m_questions.empty());
}

}  // namespace
