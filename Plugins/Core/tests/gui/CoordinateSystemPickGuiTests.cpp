// The coordinate systems dialog's pick buttons: each pushes its editor and
// hides the dialog; popping brings the dialog back, and a pick is written
// into the active system at once, all of it one step on OK. The clicks
// themselves are the view test's; here the editors are handed their pick.
#include "Client/Editor.h"
#include "Client/HMXEdit.h"
#include "Plugins/Core/tests/gui/EditorStackTest.h"
#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/CurveFactories.h"
#include "Plugins/Core/CoordinateSystemPickEditors.h"
#include "Plugins/Core/CoordinateSystemsDialog.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <wx/app.h>
#include <wx/choice.h>

#include <cmath>
#include <functional>

using component::ComponentId;
using geom::PointNd;
using geom::VecNd;

namespace {

// The editors with their pick handed in, as a click would leave it.
struct PointPick : krxcore::OriginSelectionEditor {
    using OriginSelectionEditor::OriginSelectionEditor;
    void take(PointNd<3> const& p)
    {
        m_snapPoint = p;
        m_bTaken = true;
    }
};
struct AxisPointPick : krxcore::EndpointSelectionEditor {
    using EndpointSelectionEditor::EndpointSelectionEditor;
    void take(PointNd<3> const& p)
    {
        m_snapPoint = p;
        m_bTaken = true;
    }
};
struct CurvePick : krxcore::ParallelSelectionEditor {
    using ParallelSelectionEditor::ParallelSelectionEditor;
    void take(ComponentId id) { m_selectedIds = {id}; }
};
struct ArcPick : krxcore::ArcSelectionEditor {
    using ArcSelectionEditor::ArcSelectionEditor;
    void take(ComponentId id) { m_selectedIds = {id}; }
};

class CsPickGui : public EditorStackTest {
protected:
    void SetUp() override
    {
        EditorStackTest::SetUp();
        if (IsSkipped())
            return;
        project = coretest::newProject();
        line = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(0, 3, 4));
        circle = coretest::addCurveComponent(
            project, boost::make_shared<geom::PlaneCurve3dImpl>(geom::createCircle(geom::PointNd<2>(0, 0), 5)));
        mesh = project->addComponent(boost::make_shared<component::TriMeshComponent>());
        dialog = new krxcore::CoordinateSystemsDialog(project, true);
        dialog->Show();
        settle();
        local = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(activeId()));
    }
    void TearDown() override
    {
        if (dialog)
            dialog->finish(false);
        if (!IsSkipped())
            settle();
        EditorStackTest::TearDown();
    }
    ComponentId activeId() const
    {
        return boost::dynamic_pointer_cast<component::ProjectComponent>(
                   project->getComponent(project->getProjectComponentId()))
            ->getActiveAxesId();
    }
    VecNd<3> axis(int k) const
    {
        geom::Transform const& t = local->getTransform();
        return VecNd<3>(t(0, k), t(1, k), t(2, k));
    }
    void expectNear(VecNd<3> const& expected, VecNd<3> const& actual, char const* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-7) << what << ", component " << i;
    }
    // Pushes the editor, hands it its pick and pops it as its click would.
    template <class Pick, class Taken>
    void pick(boost::shared_ptr<Pick> const& editor, Taken const& taken)
    {
        m_manager->pushEditor(editor);
        EXPECT_FALSE(dialog->IsShown());
        editor->take(taken);
        m_manager->popEditor();
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(2u, m_manager->getNumberOfEditors());
    }

    boost::shared_ptr<component::Project> project;
    krxcore::CoordinateSystemsDialog* dialog = nullptr;
    boost::shared_ptr<component::AxesComponent> local;
    ComponentId line = -1, circle = -1, mesh = -1;
};

}  // namespace

// Every pick button pushes its editor over the dialog; Esc brings the
// dialog back and leaves the system where it was.
TEST_F(CsPickGui, ButtonsPushTheirEditorsAndEscChangesNothing)
{
    geom::Transform before = local->getTransform();
    struct Button {
        int id;
        std::function<bool(editor::Editor*)> isRight;
    } const buttons[] = {
        {6027, [](editor::Editor* e) { return dynamic_cast<krxcore::OriginSelectionEditor*>(e) != nullptr; }},
        {6031, [](editor::Editor* e) { return dynamic_cast<krxcore::ParallelSelectionEditor*>(e) != nullptr; }},
        {6033, [](editor::Editor* e) { return dynamic_cast<krxcore::ParallelSelectionEditor*>(e) != nullptr; }},
        {6034, [](editor::Editor* e) { return dynamic_cast<krxcore::EndpointSelectionEditor*>(e) != nullptr; }},
        {6036, [](editor::Editor* e) { return dynamic_cast<krxcore::EndpointSelectionEditor*>(e) != nullptr; }},
        {6040, [](editor::Editor* e) { return dynamic_cast<krxcore::ArcSelectionEditor*>(e) != nullptr; }},
    };
    for (Button const& b : buttons) {
        wxWindow* button = dialog->FindWindow(b.id);
        ASSERT_TRUE(button) << b.id;
        wxCommandEvent press(wxEVT_BUTTON, b.id);
        press.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(press);
        settle();
        ASSERT_EQ(3u, m_manager->getNumberOfEditors()) << b.id;
        EXPECT_TRUE(b.isRight(m_manager->getActiveEditor().get())) << b.id;
        EXPECT_FALSE(dialog->IsShown()) << b.id;
        m_manager->getActiveEditor()->OnEscKey();
        settle();
        EXPECT_EQ(2u, m_manager->getNumberOfEditors()) << b.id;
        EXPECT_TRUE(dialog->IsShown()) << b.id;
        EXPECT_TRUE(before == local->getTransform()) << b.id;
    }
}

TEST_F(CsPickGui, EachPickIsWrittenAtOnceAndOkIsOneStep)
{
    pick(boost::make_shared<PointPick>(dialog), PointNd<3>(10, 20.123456, 0));
    EXPECT_NEAR(20.123456, local->getTransform()(1, 3), 1e-12);
    EXPECT_EQ("20.123456",
              std::string(static_cast<mfcutil::CHMXNumEdit*>(dialog->FindWindow(4011))->GetValue().utf8_str()));

    // X through a point one along and one up from the origin: Z stays.
    pick(boost::make_shared<AxisPointPick>(dialog, 0), PointNd<3>(11, 21.123456, 0));
    const double r = std::sqrt(0.5);
    expectNear(VecNd<3>(r, r, 0), axis(0), "X through the point");
    expectNear(VecNd<3>(0, 0, 1), axis(2), "Z kept");
    EXPECT_EQ(1, dialog->dependentAxis());

    // Y along the line (0,0,0)-(0,3,4); the origin stays put.
    pick(boost::make_shared<CurvePick>(dialog, 1), line);
    expectNear(VecNd<3>(0, 0.6, 0.8), axis(1), "Y along the line");
    EXPECT_NEAR(10, local->getTransform()(0, 3), 1e-9);

    // A mesh has no direction: nothing changes.
    geom::Transform kept = local->getTransform();
    pick(boost::make_shared<CurvePick>(dialog, 0), mesh);
    EXPECT_TRUE(kept == local->getTransform());

    // Z normal to the circle; the axis box turns to Z.
    auto* axisBox = static_cast<wxChoice*>(dialog->FindWindow(6044));
    axisBox->SetSelection(0);
    dialog->loadFromActiveCS();
    pick(boost::make_shared<ArcPick>(dialog), circle);
    EXPECT_EQ(2, axisBox->GetSelection());
    expectNear(VecNd<3>(0, 0, 1), axis(2), "Z normal to the circle");
    expectNear(VecNd<3>(0, 1, 0), axis(0), "X along its start");
    EXPECT_NEAR(20.123456, local->getTransform()(1, 3), 1e-12);

    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog->GetEventHandler()->ProcessEvent(ok);
    settle();
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Change Active CS", name);
    ComponentId id = local->getId();
    project->undo();
    EXPECT_FALSE(project->getComponent(id));
    dialog = nullptr;
}

// Closing the dialog while a pick is up ends the pick without a result.
TEST_F(CsPickGui, CancelWhileAPickIsUpEndsThePickFirst)
{
    auto editor = boost::make_shared<PointPick>(dialog);
    m_manager->pushEditor(editor);
    editor->take(PointNd<3>(5, 5, 5));
    dialog->finish(false);
    settle();
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_FALSE(project->getComponent(local->getId()));
    dialog = nullptr;
}
