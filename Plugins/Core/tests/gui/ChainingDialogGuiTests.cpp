// The chaining dialog beside its editor: the progress line and "Back Up 1
// Step" follow the chain selection, "Finished Chaining" asks only with an
// open chain, and the end pops the editor and hands the chains back once.
#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Plugins/Core/tests/gui/EditorStackTest.h"
#include "Component/Project.h"
#include "Plugins/Core/ChainSelectionEditor.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <sstream>

using component::ComponentId;
using geom::PointNd;

namespace {

// The three lines meet at (10, 0, 0): the first ends there and the other two start there. A chain
// along the first line thus comes to a fork with two branches, which the progress line reports.
class ChainingDialogGui : public EditorStackTest {
protected:
    void SetUp() override
    {
        EditorStackTest::SetUp();
        // A skip in the base class returns only from the base's own SetUp, so it has to be tested
        // again here before anything is built.
        if (IsSkipped())
            return;
        m_previousSink = setMessageSink(&m_sink);
        project = coretest::newProject();
        a = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
        coretest::addLineComponent(project, PointNd<3>(10, 0, 0), PointNd<3>(20, 0, 0));
        coretest::addLineComponent(project, PointNd<3>(10, 0, 0), PointNd<3>(10, 10, 0));
    }
    void TearDown() override
    {
        // TearDown runs after a skip too, when no sink was replaced and m_previousSink is still
        // null. The old sink goes back before the fixture dies, because m_sink is one of its
        // members.
        if (!IsSkipped())
            setMessageSink(m_previousSink);
        EditorStackTest::TearDown();
    }
    // Null when another editor is on top, which the tests use to tell whether the selection is
    // still running. Ask again after a step that may pop the editor instead of keeping the
    // pointer.
    krxcore::SelectChainsMultipleSelectionEditor* chainEditor()
    {
        return dynamic_cast<krxcore::SelectChainsMultipleSelectionEditor*>(m_manager->getActiveEditor().get());
    }
    wxWindow* dialog() { return wxWindow::FindWindowByName("Chaining Manager"); }
    // With a null parent, wx would search all top-level windows for the id, so the tests first
    // make sure that the dialog is there.
    std::string progress() { return std::string(wxWindow::FindWindowById(6007, dialog())->GetLabel().utf8_str()); }
    bool backUpEnabled() { return wxWindow::FindWindowById(6008, dialog())->IsEnabled(); }
    void press(int id)
    {
        // The event carries the button as its source and is sent to the button's own handler, from
        // where a command event travels up to the dialog.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(wxWindow::FindWindowById(id, dialog()));
        wxWindow::FindWindowById(id, dialog())->GetEventHandler()->ProcessEvent(event);
        settle();
    }

    // Must stay declared before m_sink, which is bound to it when the members are initialised in
    // order.
    std::ostringstream m_messages;
    StreamMessageSink m_sink{m_messages};
    MessageSink* m_previousSink = nullptr;
    boost::shared_ptr<component::Project> project;
    ComponentId a = -1;
};

}  // namespace

TEST_F(ChainingDialogGui, FollowsTheSelectionAndHandsTheChainsBackOnce)
{
    int calls = 0;
    // Starts with a value no chain has, so that the empty list expected later proves the callback
    // did assign it.
    std::vector<ComponentId> got{-5};
    // The caller must open the transaction; without one, selectCurveChains throws, as the last
    // chaining test shows.
    project->beginTransaction("Boundary");
    krxcore::selectCurveChains(project, {}, nullptr, [&](std::vector<ComponentId> const& ids) {
        ++calls;
        got = ids;
    });
    settle();
    ASSERT_TRUE(chainEditor());
    ASSERT_TRUE(dialog());
    EXPECT_EQ("Selecting chain #1", progress());
    EXPECT_FALSE(backUpEnabled());

    krxcore::ChainSelection& selection = chainEditor()->getSelection();
    selection.click({a}, a, PointNd<3>(0, 0, 0), nullptr, {});
    // The id is taken from the cache because the click made the chain. Clicking the chain itself
    // then brings up the fork with its two branches.
    ComponentId chain = selection.getCache()->chainIds.back();
    selection.click({chain}, chain, PointNd<3>(), nullptr, {});
    settle();
    EXPECT_EQ("Selecting chain #1: 2 branches found", progress());
    EXPECT_TRUE(backUpEnabled());
    press(6008);
    // Backing up drops the branches but not the chain, which is why the next press still finds one
    // open chain.
    EXPECT_EQ("Selecting chain #1", progress());

    // An open chain: the question, answered No, keeps the selection going.
    m_sink.setScriptedAnswer(false);
    press(wxID_CANCEL);
    EXPECT_NE(std::string::npos, m_messages.str().find("One open chain will be discarded"));
    ASSERT_TRUE(chainEditor());
    EXPECT_EQ(0, calls);

    m_sink.setScriptedAnswer(true);
    press(wxID_CANCEL);
    EXPECT_FALSE(chainEditor());
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    EXPECT_EQ(1, calls);
    // The one chain was open and so discarded, and the caller gets an empty list, still through
    // exactly one call.
    EXPECT_TRUE(got.empty());
    // Ending the selection leaves the caller's transaction open. The caller ends it, and the whole
    // selection falls under the caller's own undo name.
    EXPECT_TRUE(project->isTransactionOpen());
    project->endTransaction();
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Boundary", name);
}

TEST_F(ChainingDialogGui, EscInTheViewEndsTheSelectionAndClosesTheDialog)
{
    int calls = 0;
    project->beginTransaction("Boundary");
    krxcore::selectCurveChains(project, {}, nullptr, [&](std::vector<ComponentId> const&) { ++calls; });
    settle();
    ASSERT_TRUE(chainEditor());
    chainEditor()->getSelection().click({a}, a, PointNd<3>(0, 0, 0), nullptr, {});
    // No question on Esc: the open chain simply goes.
    EXPECT_TRUE(m_manager->getActiveEditor()->OnEscKey());
    settle();
    EXPECT_FALSE(chainEditor());
    EXPECT_FALSE(dialog());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(std::string::npos, m_messages.str().find("discarded"));
    project->endTransaction();
}

TEST_F(ChainingDialogGui, RefusedOutsideATransaction)
{
    EXPECT_THROW(krxcore::selectCurveChains(project, {}, nullptr, [](std::vector<ComponentId> const&) {}),
                 std::logic_error);
    // The refusal comes before anything is set up: neither an editor nor a dialog is left behind.
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    EXPECT_FALSE(dialog());
}

// ------------------------------------------------ coordinate systems dialog

#include "Client/HMXEdit.h"
#include "Component/AxesComponent.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/CoordinateSystemsDialog.h"

namespace {

// The active system's id is kept on the project component and read afresh on each call, so it can
// be compared before and after a dialog.
ComponentId activeAxesOf(component::Project const& project)
{
    return boost::dynamic_pointer_cast<component::ProjectComponent>(
               project.getComponent(project.getProjectComponentId()))
        ->getActiveAxesId();
}

}  // namespace

TEST_F(ChainingDialogGui, CoordinateSystemsDialogEditsLiveAndOkIsOneStep)
{
    ComponentId world = activeAxesOf(*project);
    // Passing true makes a new local system and activates it while the dialog is open. The dialog
    // also puts an editor of its own on the stack, hence two instead of one.
    auto* dialog = new krxcore::CoordinateSystemsDialog(project, true);
    dialog->Show();
    settle();
    ComponentId local = activeAxesOf(*project);
    EXPECT_NE(world, local);
    // Commands are off while it is open.
    EXPECT_EQ(2u, m_manager->getNumberOfEditors());
    EXPECT_EQ("New Local CS", std::string(static_cast<wxTextCtrl*>(dialog->FindWindow(4017))->GetValue().utf8_str()));
    auto* x = static_cast<mfcutil::CHMXNumEdit*>(dialog->FindWindow(4010));
    auto* angle = static_cast<mfcutil::CHMXNumEdit*>(dialog->FindWindow(4016));
    EXPECT_TRUE(x->IsEnabled());
    x->ChangeValue("2*5");
    angle->ChangeValue("-30");
    // ChangeValue sends no text event in wx, so the fields are applied by hand. Applying also
    // rewrites them: "2*5" is worked out to 10, and -30 degrees is brought into a full turn as
    // 330.
    dialog->applyToActiveCS();
    EXPECT_EQ("10", std::string(x->GetValue().utf8_str()));
    EXPECT_EQ("330", std::string(angle->GetValue().utf8_str()));
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(local));
    // The fourth column of the transform holds the origin, so row 0 is X.
    EXPECT_NEAR(10, axes->getTransform()(0, 3), 1e-12);

    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog->GetEventHandler()->ProcessEvent(ok);
    settle();
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Change Active CS", name);
    // A single undo removes the new system and makes the world system active again, so creating,
    // activating and editing it were all one step.
    project->undo();
    EXPECT_FALSE(project->getComponent(local));
    EXPECT_EQ(world, activeAxesOf(*project));
}

TEST_F(ChainingDialogGui, CancellingANewCoordinateSystemLeavesNothing)
{
    ComponentId world = activeAxesOf(*project);
    // Read before the dialog opens, so that a step left over from creating the system would show
    // as a different name.
    std::string before;
    project->getUndoName(&before);
    auto* dialog = new krxcore::CoordinateSystemsDialog(project, true);
    dialog->Show();
    settle();
    // The world system itself cannot be moved from here.
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    dialog->GetEventHandler()->ProcessEvent(cancel);
    settle();
    EXPECT_EQ(world, activeAxesOf(*project));
    std::string after;
    project->getUndoName(&after);
    EXPECT_EQ(before, after);
    // Cancelling also has to close the transaction the edits ran in; left open, it would take in
    // whatever is changed next.
    EXPECT_FALSE(project->isTransactionOpen());
}
