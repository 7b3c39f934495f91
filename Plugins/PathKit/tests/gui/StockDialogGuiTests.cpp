// The "Cylindrical Body", "Rectangular Body" and "Sweep Body" dialogs on a
// display (xvfb in CI), opened as the Create menu opens them and, through
// the built module, as the setup editor's "Edit..." opens them. The view's
// clicks are stood in for by selecting; messages go to a recording sink.
#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/StockMeshes.h"
#include "Plugins/Core/EditSetupDialog.h"
#include "Plugins/Core/tests/gui/EditorStackTest.h"
#include "Plugins/PathKit/StockBodyDialogs.h"

#include <wx/choice.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "Client/tests/gui/ScreenShot.h"

using component::ComponentId;
using component::OperationSetupComponent;
using component::TriMeshComponent;
using geom::PointNd;

namespace {

// Opens the stock body dialogs, fills in their fields by control id, sends them button and choice
// events, and reads the result from the project, the editor stack and the recorded messages. The
// fixture puts a 10 mm cube in the project for picking and swaps in a sink that keeps each message
// text. Its helpers find a dialog by name on each call, so a closed dialog shows up as null.
// Events are handed straight to the handlers and then settled, so a test can check the outcome on
// the next line.
class RecordingSink : public MessageSink {
public:
    void showMessage(Kind, std::string const&, std::string const& text) override { said.push_back(text); }
    std::vector<std::string> said;
};

class StockDialogGui : public EditorStackTest {
protected:
    void SetUp() override
    {
        // The base may skip the test, but that only returns from the base's own function, so the
        // skip has to be checked here before anything else is built.
        EditorStackTest::SetUp();
        if (IsSkipped())
            return;
        // The static makes the image handlers load once per process; the comma expression only
        // provides a value to store.
        static const bool handlers = (wxInitAllImageHandlers(), true);
        (void)handlers;
        m_previousSink = setMessageSink(&sink);
        auto m = boost::make_shared<TriMeshComponent::Mesh>();
        topo::mesh::makeBoxMesh(PointNd<3>(0, 0, 0), PointNd<3>(10, 10, 10), *m);
        auto mesh = boost::make_shared<TriMeshComponent>();
        p.project->beginTransaction("cube");
        cube = p.project->addComponent(mesh);
        mesh->getMeshForWrite() = m;
        p.project->endTransaction(true);
        // Selection lives in the graphics.
        mesh->buildModelGNode();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there are no windows to close and no sink
        // was replaced.
        if (WxTestEnvironment::ready()) {
            // A failed assertion can leave a dialog open, which would then be found by name in the
            // next test.
            for (char const* name : {"Cylindrical Body", "Rectangular Body", "Sweep Body", "Edit Setup"})
                if (wxWindow* w = dialog(name))
                    w->Destroy();
            // wx puts off deleting top-level windows until events are handled, so this comes
            // before the sink is put back and the base is torn down.
            settleWxEvents();
            setMessageSink(m_previousSink);
            plugin::setPluginFolder("");
        }
        EditorStackTest::TearDown();
    }

    wxWindow* dialog(char const* name) { return wxWindow::FindWindowByName(name); }
    wxTextCtrl* field(char const* name, int id)
    {
        // The dialog is checked first because wx searches all windows when the parent is null, and
        // could then return a control of another dialog.
        return dynamic_cast<wxTextCtrl*>(dialog(name) ? wxWindow::FindWindowById(id, dialog(name)) : nullptr);
    }
    std::string text(char const* name, int id)
    {
        wxTextCtrl* f = field(name, id);
        // A missing field gives a text no field is expected to hold, so the comparison fails
        // without a crash.
        return f ? std::string(f->GetValue().utf8_str()) : "(none)";
    }
    void type(char const* name, int id, char const* value)
    {
        wxTextCtrl* f = field(name, id);
        ASSERT_TRUE(f) << id;
        // ChangeValue sends no text event, so the dialog sees the new value only when it next
        // reads the field.
        f->ChangeValue(value);
    }
    void press(char const* name, int id)
    {
        wxWindow* button = dialog(name) ? wxWindow::FindWindowById(id, dialog(name)) : nullptr;
        ASSERT_TRUE(button) << name << " " << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        settleWxEvents();
    }
    void choose(char const* name, int id, int index)
    {
        auto* choice = dynamic_cast<wxChoice*>(dialog(name) ? wxWindow::FindWindowById(id, dialog(name)) : nullptr);
        ASSERT_TRUE(choice) << id;
        // Selecting from code sends no event in wx, so the choice event is built and sent by hand
        // below.
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(event);
        settleWxEvents();
    }
    // Gives null for a component that is not a mesh.
    boost::shared_ptr<TriMeshComponent> mesh(ComponentId id)
    {
        return boost::dynamic_pointer_cast<TriMeshComponent>(p.project->getComponent(id));
    }
    std::vector<ComponentId> selected()
    {
        std::vector<ComponentId> ids;
        component::getSelectedComponents(p.project, &ids);
        return ids;
    }
    std::string undoName()
    {
        std::string name;
        p.project->getUndoName(&name);
        return name;
    }
    // The last entry in the project's component order, which the tests take as the newest. The
    // project must not be empty.
    ComponentId lastComponent() { return std::prev(p.project->getComponentEnd())->first; }

    component::test::StructuredProject p;
    ComponentId cube = -1;
    RecordingSink sink;
    MessageSink* m_previousSink = nullptr;
};

// Dereferences the mesh, so callers first assert that the body has one.
geom::BoundingBox<PointNd<3>> boundsOf(TriMeshComponent const& body)
{
    geom::BoundingBox<PointNd<3>> b;
    for (PointNd<3> const& v : body.getMesh()->vertices)
        b.grow(v);
    return b;
}

}  // namespace

TEST_F(StockDialogGui, CylinderFitsToThePickedMeshAndOkMakesOneBody)
{
    pathkit::showCreateCylinderDialog(p.project, -1);
    settleWxEvents();
    char const* const cyl = "Cylindrical Body";
    ASSERT_TRUE(dialog(cyl));
    // One editor is there already and the dialog adds the second; picking puts a third on top. The
    // counts 1, 2 and 3 below follow from this.
    EXPECT_EQ(2u, m_manager->getNumberOfEditors());
    EXPECT_EQ("0", text(cyl, pathkit::stockControlId(5027)));
    EXPECT_EQ("1", text(cyl, pathkit::stockControlId(5004)));
    EXPECT_EQ("1", text(cyl, pathkit::stockControlId(5005)));
    EXPECT_EQ("0.001", text(cyl, pathkit::stockControlId(5032)));
    auto* z = dynamic_cast<wxRadioButton*>(wxWindow::FindWindowById(pathkit::stockControlId(5033), dialog(cyl)));
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->GetValue());
    grabWindowImage(dialog(cyl), "cylindrical-body");
    saveScreenshot("cylindrical-body-screen");
    // Every field takes typing (no id of wx's own, like copy's, greys one).
    for (int id : {5027, 5028, 5029, 5004, 5005, 5032})
        EXPECT_TRUE(field(cyl, pathkit::stockControlId(id))->IsEnabled()) << id;

    // Picking: the dialog hides behind the picking editor; Esc leaves the
    // values as they were.
    press(cyl, pathkit::stockControlId(5007));
    EXPECT_EQ(3u, m_manager->getNumberOfEditors());
    EXPECT_FALSE(dialog(cyl)->IsShown());
    component::selectComponent(p.project, cube);
    m_manager->getActiveEditor()->OnEscKey();
    settleWxEvents();
    EXPECT_TRUE(dialog(cyl)->IsShown());
    EXPECT_EQ("1", text(cyl, pathkit::stockControlId(5005)));
    EXPECT_TRUE(selected().empty());

    // Accepted: the smallest cylinder along Z round the cube.
    press(cyl, pathkit::stockControlId(5007));
    component::selectComponent(p.project, cube);
    EXPECT_TRUE(m_manager->getActiveEditor()->OnEnterKey());
    settleWxEvents();
    EXPECT_EQ(2u, m_manager->getNumberOfEditors());
    // The cube spans 0 to 10, so the axis passes through (5, 5), the base lies at 0 and the length
    // is 10. The diameter is the diagonal of the 10 by 10 square, 10 times the root of 2.
    EXPECT_EQ("5", text(cyl, pathkit::stockControlId(5027)));
    EXPECT_EQ("5", text(cyl, pathkit::stockControlId(5028)));
    EXPECT_EQ("0", text(cyl, pathkit::stockControlId(5029)));
    EXPECT_EQ("10", text(cyl, pathkit::stockControlId(5004)));
    EXPECT_EQ("14.142136", text(cyl, pathkit::stockControlId(5005)));

    // A refused value says why and keeps the dialog.
    type(cyl, pathkit::stockControlId(5032), "fine");
    press(cyl, wxID_OK);
    ASSERT_TRUE(dialog(cyl));
    ASSERT_FALSE(sink.said.empty());
    EXPECT_EQ("Accuracy: \"fine\" is not a number.", sink.said.back());
    type(cyl, pathkit::stockControlId(5032), "0");
    press(cyl, wxID_OK);
    ASSERT_TRUE(dialog(cyl));
    EXPECT_EQ("Invalid stock dimensions: the accuracy must be more than 0.", sink.said.back());

    type(cyl, pathkit::stockControlId(5032), "0.01");
    press(cyl, wxID_OK);
    EXPECT_FALSE(dialog(cyl));
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(pathkit::createCylindricalBodyTransaction, undoName());
    boost::shared_ptr<TriMeshComponent> body = mesh(lastComponent());
    ASSERT_TRUE(body && body->getMesh());
    // Half of the displayed 14.142136 is off from the exact radius by about 2e-7, so a tolerance
    // of 1e-9 passes only if the unrounded value was used.
    geom::BoundingBox<PointNd<3>> const b = boundsOf(*body);
    // The exact diameter stands behind the rounded text.
    EXPECT_NEAR(b.max.x() - 5, 5 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(0, b.min.z());
    EXPECT_EQ(10, b.max.z());
    EXPECT_EQ(1, body->getParams().getParam<int>("Translucent"));
}

TEST_F(StockDialogGui, BoxRefusesAFlatBoxAndCancelMakesNothing)
{
    pathkit::showCreateRectangularBoxDialog(p.project, -1);
    settleWxEvents();
    char const* const box = "Rectangular Body";
    ASSERT_TRUE(dialog(box));
    grabWindowImage(dialog(box), "rectangular-body");
    saveScreenshot("rectangular-body-screen");
    press(box, pathkit::stockControlId(5007));
    component::selectComponent(p.project, cube);
    m_manager->getActiveEditor()->OnEnterKey();
    settleWxEvents();
    // Each group shows a corner: the first's x with the second's y and z.
    EXPECT_EQ("0", text(box, pathkit::stockControlId(5001)));
    EXPECT_EQ("10", text(box, pathkit::stockControlId(5005)));
    EXPECT_EQ("10", text(box, pathkit::stockControlId(5006)));
    EXPECT_EQ("10", text(box, pathkit::stockControlId(5004)));
    EXPECT_EQ("0", text(box, pathkit::stockControlId(5002)));

    // The first corner's Z is 0 as well, so the box would have no height.
    type(box, pathkit::stockControlId(5006), "0");
    press(box, wxID_OK);
    ASSERT_TRUE(dialog(box));
    ASSERT_FALSE(sink.said.empty());
    EXPECT_EQ("Invalid stock dimensions: the corners must differ by more than 1e-05 in Z.", sink.said.back());

    // Taken before cancelling, so an unchanged last component shows that no body was added.
    ComponentId const before = lastComponent();
    press(box, wxID_CANCEL);
    EXPECT_FALSE(dialog(box));
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    EXPECT_EQ(before, lastComponent());
    EXPECT_TRUE(selected().empty());
}

// "Edit..." of the core plug-in's setup editor calls the built module by
// name; the dialog it opens edits the setup's own stock body.
TEST_F(StockDialogGui, SetupEditorEditOpensTheModulesDialogsOnTheSetupsStock)
{
    plugin::setPluginFolder(std::string(CORVANE_BIN_DIR) + "/Plugins");
    // Stock is typed in the setup's machining axes. Shifting them by 100 in X makes a body built
    // in world coordinates stand out.
    ComponentId const shifted = p.addAxes(component::test::translation(100, 0, 0))->getId();
    auto setup = boost::make_shared<OperationSetupComponent>();
    p.project->beginTransaction("setup");
    ComponentId const setupId = p.project->addComponent(setup);
    setup->setMachiningAxesId(shifted);
    p.project->endTransaction(true);

    krxcore::editSetupDialog(p.project, setupId);
    settleWxEvents();
    ASSERT_TRUE(dialog("Edit Setup"));
    // Choosing a stock type makes the setup create a body of that type; the enum value serves as
    // the index in the list.
    choose("Edit Setup", 6050, OperationSetupComponent::BoxStock);
    std::vector<ComponentId> boxes;
    component::getStockComponentIdsOfType(setup, OperationSetupComponent::BoxStock, &boxes);
    ASSERT_EQ(1u, boxes.size());

    // The module has the export: "Edit..." is offered.
    EXPECT_TRUE(wxWindow::FindWindowById(6051, dialog("Edit Setup"))->IsEnabled());
    wxWindow::FindWindowById(6051, dialog("Edit Setup"))->SetFocus();
    press("Edit Setup", 6051);
    char const* const box = "Rectangular Body";
    // If the dialog did not open, the last plug-in call error says why.
    ASSERT_TRUE(dialog(box)) << plugin::getLastPluginCallError();
    // The setup editor waits while its stock is edited.
    EXPECT_FALSE(dialog("Edit Setup")->IsEnabled());
    // The corners are (10, 0, 5) and (0, 8, 0), with low and high mixed. Sorted per axis they span
    // (0, 0, 0) to (10, 8, 5), and the shift of 100 gives the bounds checked below.
    type(box, pathkit::stockControlId(5001), "10");
    type(box, pathkit::stockControlId(5002), "0");
    type(box, pathkit::stockControlId(5003), "5");
    type(box, pathkit::stockControlId(5004), "0");
    type(box, pathkit::stockControlId(5005), "8");
    type(box, pathkit::stockControlId(5006), "0");
    press(box, wxID_OK);
    EXPECT_FALSE(dialog(box));
    EXPECT_TRUE(dialog("Edit Setup")->IsEnabled());
    boost::shared_ptr<TriMeshComponent> body = mesh(boxes[0]);
    ASSERT_TRUE(body->getMesh());
    geom::BoundingBox<PointNd<3>> const b = boundsOf(*body);
    EXPECT_EQ(PointNd<3>(100, 0, 0), b.min);
    EXPECT_EQ(PointNd<3>(110, 8, 5), b.max);
    // The parameter keeps the first corner's X as typed: not swapped with the smaller 0 and not
    // shifted by 100.
    EXPECT_EQ(10, body->getParams().getParam<double>("X Min"));

    // The cylinder: the dialog opens on the body the setup made for it.
    choose("Edit Setup", 6050, OperationSetupComponent::CylinderStock);
    std::vector<ComponentId> cylinders;
    component::getStockComponentIdsOfType(setup, OperationSetupComponent::CylinderStock, &cylinders);
    ASSERT_EQ(1u, cylinders.size());
    press("Edit Setup", 6051);
    char const* const cyl = "Cylindrical Body";
    ASSERT_TRUE(dialog(cyl));
    EXPECT_EQ("0", text(cyl, pathkit::stockControlId(5004)));
    type(cyl, pathkit::stockControlId(5004), "20");
    // Fields accept arithmetic: 40/2 is stored as a diameter of 20.
    type(cyl, pathkit::stockControlId(5005), "40/2");
    press(cyl, wxID_OK);
    EXPECT_FALSE(dialog(cyl));
    body = mesh(cylinders[0]);
    ASSERT_TRUE(body->getMesh());
    EXPECT_EQ(20, body->getParams().getParam<double>("Cylinder Length"));
    EXPECT_EQ(20, body->getParams().getParam<double>("Cylinder Diameter"));
    // A radius of 10 round the shifted origin at x = 100.
    EXPECT_NEAR(boundsOf(*body).max.x(), 110, 1e-9);

    // Closing the setup editor ends its one step, the bodies with it.
    press("Edit Setup", wxID_OK);
    EXPECT_FALSE(dialog("Edit Setup"));
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    // The edits of both bodies were made inside the setup editor's transaction, so a single undo
    // name covers them.
    EXPECT_EQ("Edit Setup Parameters", undoName());
    EXPECT_TRUE(sink.said.empty()) << sink.said.front();
}

TEST_F(StockDialogGui, SweepOffersTheCoordinateSystemsAndSaysWhenNoFaceTurns)
{
    plugin::setPluginFolder(std::string(CORVANE_BIN_DIR) + "/Plugins");
    boost::shared_ptr<component::AxesComponent> named = p.addAxes(component::test::translation(10, 0, 0));
    p.project->beginTransaction("name");
    named->getParamsForWrite().setParam("Name", std::string("Spindle"));
    // The active coordinate system is the one the dialog preselects, hence index 1 after World.
    p.projectComponent->setActiveAxesId(named->getId());
    p.project->endTransaction(true);

    pathkit::showCreateSweepDialog(p.project);
    settleWxEvents();
    char const* const sweep = "Sweep Body";
    ASSERT_TRUE(dialog(sweep));
    auto* axes = dynamic_cast<wxChoice*>(wxWindow::FindWindowById(pathkit::stockControlId(5038), dialog(sweep)));
    ASSERT_TRUE(axes);
    ASSERT_EQ(2u, axes->GetCount());
    EXPECT_EQ("World", axes->GetString(0));
    EXPECT_EQ("Spindle", axes->GetString(1));
    EXPECT_EQ(1, axes->GetSelection());
    EXPECT_EQ("180", text(sweep, pathkit::stockControlId(5039)));
    grabWindowImage(dialog(sweep), "sweep-body");
    saveScreenshot("sweep-body-screen");

    press(sweep, pathkit::stockControlId(5007));
    EXPECT_EQ(3u, m_manager->getNumberOfEditors());
    EXPECT_FALSE(dialog(sweep)->IsShown());
    m_manager->getActiveEditor()->OnEscKey();
    settleWxEvents();
    EXPECT_TRUE(dialog(sweep)->IsShown());

    // The angle is checked before the sweep is tried: 0 is refused for its value, while 90 gets
    // through and fails because no face was picked.
    type(sweep, pathkit::stockControlId(5039), "0");
    press(sweep, wxID_OK);
    ASSERT_FALSE(sink.said.empty());
    EXPECT_NE(std::string::npos, sink.said.back().find("The angle must be"));
    type(sweep, pathkit::stockControlId(5039), "90");
    press(sweep, wxID_OK);
    ASSERT_TRUE(dialog(sweep));
    EXPECT_NE(std::string::npos, sink.said.back().find("The face could not be swept")) << sink.said.back();
    press(sweep, wxID_CANCEL);
    EXPECT_FALSE(dialog(sweep));
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
}

