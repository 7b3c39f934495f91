// The options sheet and the layer manager page on a display (CI runs these
// under xvfb-run); skipped without one. With CORVANE_SHOT_DIR set, the
// sheet's pages are also saved as images to look at.
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Common/Util/OptionKeys.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/LayerManagerPage.h"
#include "Plugins/Core/OperationManagerPage.h"
#include "Plugins/Core/OptionsSheet.h"
#include "Plugins/Core/WxCommands.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

using namespace krxcore;
namespace k = util::optionKeys;

namespace {

::testing::Environment* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

void settle()
{
    settleWxEvents();
}

void shoot(wxWindow* window, std::string const& name)
{
    grabWindowImage(window, name);
}

// The window name doubles as the option key, so tests find a field by the same constant they use
// to read its stored value. Null comes back both when no window under root has the name and when
// the one found is of another class.
template <class T>
T* findNamed(wxWindow* root, std::string const& name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(wxString::FromUTF8(name), root));
}

// Gives each test a scratch folder as its settings root and installs a "Default" profile there.
// Options stored by one test are therefore not seen by the next, and the tests can expect the
// sheet to open with its defaults.
class CoreGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from here and the test body is not run, but TearDown still is, so
        // TearDown has to cope with settings that were never installed.
        if (!WxTestEnvironment::ready())
            GTEST_SKIP() << "no display";
        // A static initialiser runs once per process, so the handlers are registered by the first
        // test that gets this far. The comma expression only supplies a value to hold.
        static const bool handlers = (wxInitAllImageHandlers(), true);
        (void)handlers;
        ::setenv("CORVANE_SETTINGS_ROOT", m_folder.path().c_str(), 1);
        // The environment variable is set before this object is created, so the settings find the
        // scratch folder whenever they look up their root.
        auto settings = boost::make_shared<ProfileSettings>();
        settings->setProfile("Default");
        setProfileSettings(settings);
    }
    void TearDown() override
    {
        // The installed settings are dropped while the scratch folder still exists; m_folder is a
        // member and goes after TearDown.
        setProfileSettings({});
        ::unsetenv("CORVANE_SETTINGS_ROOT");
    }

    // Reads the options through a second ProfileSettings instead of the installed one, so a test
    // checks what was really stored and not what the sheet or the installed object still holds in
    // memory.
    util::Parameterized stored()
    {
        util::Parameterized set;
        ProfileSettings settings;
        settings.setProfile("Default");
        settings.readParams("Options", set);
        return set;
    }

    coretest::ScratchFolder m_folder;
};

}  // namespace

TEST_F(CoreGui, SheetOpensWithItsFourPagesAndOkStoresTheShownKeys)
{
    // The test never deletes the sheet. Once OnOK has run and the events are settled, the pointer
    // is not used again; getOpenSheet() being null at the end shows that the sheet has withdrawn.
    auto* sheet = new KRXOptionsPropertySheet(nullptr);
    sheet->Show();
    settle();
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    ASSERT_EQ(4u, book->GetPageCount());
    EXPECT_EQ("General", book->GetPageText(0));
    EXPECT_EQ("Verification", book->GetPageText(1));
    EXPECT_EQ("Colors", book->GetPageText(2));
    EXPECT_EQ("Graphics", book->GetPageText(3));
    auto* chaining = findNamed<wxTextCtrl>(sheet, k::ChainingTolerance);
    ASSERT_TRUE(chaining);
    EXPECT_EQ("0.001", chaining->GetValue());
    shoot(sheet, "options-general");
    // Starts at 1 because General is already open and has its image; the others are saved as
    // options-page1 to options-page3.
    for (int page = 1; page < 4; ++page) {
        book->SetSelection(page);
        settle();
        shoot(sheet, "options-page" + std::to_string(page));
    }
    book->SetSelection(0);
    settle();
    // ChangeValue sends no text event, so the 0.004 found in the store below shows that OnOK reads
    // the field itself and does not depend on having been told of an edit.
    chaining->ChangeValue("0.004");
    sheet->OnOK();
    settle();
    util::Parameterized set = stored();
    // The tolerance is read back under a key ending in _0, while the colour and the shading are
    // read by their plain constants.
    EXPECT_EQ(0.004, set.getParam<double>("Chaining Tolerance_0"));
    // Every page was shown, so its keys were stored.
    EXPECT_EQ(0xFF3F3F, set.getParam<int>(k::StockColor));
    EXPECT_EQ(1, set.getParam<int>(k::PrehighlightShading));
    EXPECT_FALSE(KRXOptionsPropertySheet::getOpenSheet());
}

TEST_F(CoreGui, MetricShowsTheMetricDefaultsAndCancelStoresNothing)
{
    auto* sheet = new KRXOptionsPropertySheet(nullptr);
    sheet->Show();
    settle();
    // Pick "Metric" as a user would.
    wxChoice* choice = nullptr;
    // Takes the first wxChoice among the direct children of the General page, so the units choice
    // has to stay ahead of any other choice there. If there is none, the last failed cast leaves
    // the pointer null and the assert stops the test.
    for (wxWindow* child : sheet->getPages()[0]->GetChildren())
        if ((choice = dynamic_cast<wxChoice*>(child)))
            break;
    ASSERT_TRUE(choice);
    // SetSelection changes the control without notifying anyone, so the event a user's pick would
    // send is built by hand. ProcessEvent runs the handlers before it returns, which is why the
    // fields can be checked without settling first.
    choice->SetSelection(1);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(1);
    choice->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ("0.02", findNamed<wxTextCtrl>(sheet, k::ChainingTolerance)->GetValue());
    EXPECT_EQ("0.002", findNamed<wxTextCtrl>(sheet, k::MeasuringTolerance)->GetValue());
    // Verification is opened only after the units were picked on General, so its fields must
    // follow a choice made on another page.
    sheet->GetBookCtrl()->SetSelection(1);
    settle();
    EXPECT_EQ("0.7", findNamed<wxTextCtrl>(sheet, k::ComparisonToleranceU3)->GetValue());
    EXPECT_EQ("0.1", findNamed<wxTextCtrl>(sheet, k::VerificationCutTolerance)->GetValue());
    // Without CORVANE_DEBUG the MRR stop is hidden.
    EXPECT_FALSE(findNamed<wxCheckBox>(sheet, k::StopOnExceededMRR)->IsShown());
    sheet->OnCancel();
    settle();
    // Not a single key may be left behind, although a choice was changed and two pages were shown.
    EXPECT_TRUE(stored().getParams().empty());
}

TEST_F(CoreGui, ResetAllStoresEveryPagesDefaults)
{
    auto* sheet = new KRXOptionsPropertySheet(nullptr);
    sheet->Show();
    settle();
    sheet->GetBookCtrl()->SetSelection(2);
    settle();
    // The sheet is cancelled right afterwards, and Cancel stores nothing by itself, so the values
    // found below were written by the reset. Only pages 0 and 2 were opened, yet the defaults of
    // the other pages must be stored too.
    sheet->OnResetAll(false);
    sheet->OnCancel();
    settle();
    util::Parameterized set = stored();
    EXPECT_EQ(0xFF3F3F, set.getParam<int>(k::StockColor));
    EXPECT_EQ(0.2, set.getParam<double>("Comparison Tolerance U1_1"));
    EXPECT_EQ(0x653333, set.getParam<int>(k::BackgroundTopColor));
}

TEST_F(CoreGui, LayerPageListsTheLayersAndMovesTheSelection)
{
    auto project = coretest::newProject();
    // The page object is on the stack while its window belongs to the frame. The frame is
    // destroyed and the events settled at the end of the test, before the page goes out of scope.
    LayerManagerDialog page(project);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Layers", wxDefaultPosition, wxSize(360, 600));
    page.createWindow(frame);
    frame->Show();
    settle();
    wxDataViewListCtrl* grid = page.getGrid();
    // One row for each of 256 layers. Row 0 shows "1", so a row index is the layer number less
    // one.
    ASSERT_EQ(256, grid->GetItemCount());
    EXPECT_EQ("1", grid->GetTextValue(0, 0));
    shoot(frame, "layers");

    project->beginTransaction("add");
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    mesh->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
    project->addComponent(mesh);
    project->endTransaction(true);
    // The node must exist before the component is selected, because the selected flag is kept on
    // it; without it the move would have no selection to work on.
    mesh->buildModelGNode();
    component::selectComponent(project, mesh->getId());
    // Only arms the move. The next row selected in the grid names the target layer, and the page
    // then leaves this mode, as isMovingToLayer() confirms below.
    page.beginMoveToLayer();
    // Created just before the move, so the one text expected below is the move's own report.
    coretest::RecordingSink sink;
    // Selecting a row from code sends no event, so the selection event is sent by hand. Row 4 is
    // layer 5, the number in the message.
    grid->SelectRow(4);
    wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, grid, grid->RowToItem(4));
    grid->GetEventHandler()->ProcessEvent(event);
    ASSERT_EQ(1u, sink.m_texts.size());
    EXPECT_EQ("Layers: 1 element(s) moved to layer 5", sink.m_texts.front());
    EXPECT_FALSE(page.isMovingToLayer());
    settle();
    // Brings the 256 rows down to one, whose third column reads 1, the number of meshes added
    // above.
    page.OnEmpty();
    EXPECT_EQ(1, grid->GetItemCount());
    EXPECT_EQ("1", grid->GetTextValue(0, 2));
    frame->Destroy();
    settle();
}

TEST_F(CoreGui, OperationPageShowsTheTreeAndMovesItems)
{
    auto project = coretest::newProject();
    OperationManagerDialog page(project);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Operations", wxDefaultPosition, wxSize(360, 600));
    page.createWindow(frame);
    frame->Show();
    settle();
    mfcutil::CTreeCtrlX* tree = page.getTree();
    // A new project shows the root group and one item below it; the later counts build on these
    // two.
    ASSERT_EQ(2u, tree->GetCount());
    wxTreeItemId root = tree->GetRootItem();
    EXPECT_EQ(4, tree->GetItemImage(root));

    // The page decides the active group: with nothing highlighted, none, so
    // new operations go to the root. The first added one ends highlighted.
    EXPECT_EQ(-1, project->getActiveGeomGroupId());
    // The first node of the page's model is the root group, which receives the new operations
    // because no group is active.
    component::ComponentId group = page.getModel().nodes.front().id;
    project->beginTransaction("Add");
    auto first = boost::make_shared<component::OperationComponent>();
    auto second = boost::make_shared<component::OperationComponent>();
    project->addComponent(first);
    project->addComponent(second);
    // Only the first operation gets a name. The second shows how the tree labels one without: it
    // falls back to "Operation".
    first->getParamsForWrite().setParam("Name", std::string("Roughing"));
    project->endTransaction();
    settle();
    ASSERT_EQ(4u, tree->GetCount());
    wxTreeItemId firstItem = page.itemOf(first->getId()), secondItem = page.itemOf(second->getId());
    ASSERT_TRUE(firstItem.IsOk() && secondItem.IsOk());
    EXPECT_EQ(page.itemOf(group), tree->GetItemParent(firstItem));
    EXPECT_EQ("Roughing", tree->GetItemText(firstItem));
    EXPECT_EQ("Operation", tree->GetItemText(secondItem));
    EXPECT_EQ(0, tree->GetItemImage(firstItem));
    EXPECT_TRUE(tree->IsSelected(firstItem));
    EXPECT_TRUE(page.getToolBar()->GetToolEnabled(OperationManagerDialog::ID_MOVE_DOWN));
    EXPECT_TRUE(page.getToolBar()->GetToolEnabled(OperationManagerDialog::ID_MOVE_UP));
    EXPECT_FALSE(page.getToolBar()->GetToolEnabled(OperationManagerDialog::ID_ADD_GEOMETRY));

    // Move Down from the focused item: one step, the item keeps the focus.
    tree->SetFocusedItem(firstItem);
    page.OnMoveDown();
    settle();
    auto groupComponent = boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(group));
    ASSERT_TRUE(groupComponent);
    // The root's children were the original item, first, second. One step down swaps the last two,
    // giving original, second, first; the comparison starts at begin() + 1 to leave out the
    // original item.
    EXPECT_EQ(3u, groupComponent->getGeomIds(component::GeomGroupComponent::childrenType).size());
    EXPECT_EQ((std::vector<component::ComponentId>{second->getId(), first->getId()}),
              std::vector<component::ComponentId>(
                  groupComponent->getGeomIds(component::GeomGroupComponent::childrenType).begin() + 1,
                  groupComponent->getGeomIds(component::GeomGroupComponent::childrenType).end()));
    // Items are looked up again by component id rather than reusing firstItem, so the checks do
    // not depend on the tree keeping its items through the update.
    EXPECT_EQ(page.itemOf(first->getId()), tree->GetLastChild(page.itemOf(group)));
    EXPECT_TRUE(tree->IsSelected(page.itemOf(first->getId())));

    // Selecting the root alone makes it the active group.
    page.selectItemById(group);
    page.updateToolbarState();
    EXPECT_EQ(group, project->getActiveGeomGroupId());
    EXPECT_TRUE(page.getToolBar()->GetToolEnabled(OperationManagerDialog::ID_ADD_GEOMETRY));

    // Selection from the project highlights the items (the selected flag
    // lives on the drawn node).
    first->buildModelGNode();
    second->buildModelGNode();
    ASSERT_TRUE(second->getModelGNode());
    component::unselectAllAndSelectComponents(project, std::vector<component::ComponentId>{second->getId()});
    // Checked without settling: the tree must follow the project's selection as soon as it
    // changes.
    EXPECT_TRUE(tree->IsSelected(page.itemOf(second->getId())));
    EXPECT_FALSE(tree->IsSelected(page.itemOf(group)));
    shoot(frame, "operations");

    // The operation's menu: one highlighted operation, so Edit is on; the
    // group's menu has no Regenerate.
    // Backplot and Verify show disabled without the plug-ins they call.
    coretest::ScratchFolder noPlugins;
    plugin::setPluginFolder(noPlugins.path().string());
    // The caller owns the returned menu, hence the unique_ptr. Enabled states are settled while
    // the menu is built, so the plug-in folder can be put back before they are checked.
    std::unique_ptr<wxMenu> menu(page.contextMenuFor(page.itemOf(second->getId())));
    plugin::setPluginFolder("");
    ASSERT_TRUE(menu);
    EXPECT_EQ(10u, menu->GetMenuItemCount());
    EXPECT_TRUE(menu->IsEnabled(OperationManagerDialog::ID_MENU_EDIT));
    EXPECT_TRUE(menu->IsEnabled(OperationManagerDialog::ID_MENU_DELETE));
    EXPECT_FALSE(menu->IsEnabled(OperationManagerDialog::ID_MENU_BACKPLOT));
    EXPECT_FALSE(menu->IsEnabled(OperationManagerDialog::ID_MENU_VERIFY));
    menu.reset(page.contextMenuFor(page.itemOf(group)));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->FindItem(OperationManagerDialog::ID_MENU_REGENERATE));
    EXPECT_EQ("Delete Group", menu->GetLabel(OperationManagerDialog::ID_MENU_DELETE_GROUP));

    // The toolbar's Hide, then the Delete key on the tree.
    page.selectItemById(second->getId());
    page.runCommand(OperationManagerDialog::ID_HIDE);
    settle();
    int hidden = 0;
    EXPECT_TRUE(second->getParams().getParam<int>("Hidden", &hidden) && hidden == 1);
    // Selected again so that the Delete key has its target whatever hiding did to the highlight.
    page.selectItemById(second->getId());
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    del.SetEventObject(tree);
    // The key goes straight to the tree's handlers, so the keyboard focus does not matter. The
    // undo name checked below shows that the deletion ran as an undoable transaction.
    tree->GetEventHandler()->ProcessEvent(del);
    settle();
    EXPECT_FALSE(project->getComponent(second->getId()));
    std::string undo;
    project->getUndoName(&undo);
    EXPECT_EQ("Delete operations", undo);
    frame->Destroy();
    settle();
}

// The page in a window of its own: it shows the project's tree, follows its
// changes and goes with its window.
TEST_F(CoreGui, OperationManagerInAWindowOfItsOwn)
{
    auto project = coretest::newProject();
    wxWindow* window = krxcore::createOperationManagerDialog(project);
    settle();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsTopLevel());
    EXPECT_FALSE(window->GetParent());
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ("Toolpath Mgr", window->GetLabel());
    // There is no page object to ask in this test, so the tree is found by its window id.
    auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowById(6012, window));
    ASSERT_TRUE(tree);
    EXPECT_EQ(2u, tree->GetCount());
    project->beginTransaction("Add");
    project->addComponent(boost::make_shared<component::OperationComponent>());
    project->endTransaction(true);
    settle();
    EXPECT_EQ(3u, tree->GetCount());
    shoot(window, "operation-manager-window");
    // Destroying a top-level window is deferred until events are processed. The settle that
    // follows makes sure it is really gone before the project changes again.
    window->Destroy();
    settle();
    // The page went with the window: changes reach nothing that is gone.
    project->beginTransaction("Add");
    project->addComponent(boost::make_shared<component::OperationComponent>());
    project->endTransaction(true);
    settle();
}

TEST_F(CoreGui, JournalRecordsCommandsAndKeysOnlyWithDebug)
{
    const std::string path = (m_folder.path() / "krxJournal.txt").string();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Journal");
    // Sends one menu command and one typed character to the frame, the two kinds of event the
    // journal is expected to write down.
    auto send = [frame] {
        wxCommandEvent command(wxEVT_MENU, 22001);
        frame->GetEventHandler()->ProcessEvent(command);
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = 'a';
        frame->GetEventHandler()->ProcessEvent(key);
    };
    ::unsetenv("CORVANE_DEBUG");
    // The variable is looked at when the journal starts, so it has to be set or cleared before
    // this call. Without it not even an empty file is made.
    startJournal(path);
    send();
    EXPECT_FALSE(std::filesystem::exists(path));

    ::setenv("CORVANE_DEBUG", "1", 1);
    startJournal(path);
    send();
    stopJournal();
    // Sent after the stop and must leave no trace. Of three rounds only the middle one is
    // recorded, hence exactly one pair of lines.
    send();
    ::unsetenv("CORVANE_DEBUG");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 22001 fits in 16 bits, so it is all in the low word and the high word is 0.
    EXPECT_EQ("WM_COMMAND lo 22001 hi 0 lParam 0\nWM_CHAR 'a'\n", text);
    frame->Destroy();
    settle();
}

TEST_F(CoreGui, PropertiesWindowFollowsTheSelection)
{
    auto project = coretest::newProject();
    project->beginTransaction("add");
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    project->addComponent(mesh);
    mesh->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
    // These sizes are the counts that the third text must show: 3 vertices and 1 face.
    mesh->getMeshForWrite()->vertices.resize(3);
    mesh->getMeshForWrite()->faces.resize(1);
    project->endTransaction(true);
    mesh->buildModelGNode();

    showPropertiesWindow(project);
    wxWindow* window = wxWindow::FindWindowByLabel("Properties");
    ASSERT_TRUE(window);
    // Collects the text fields in child order each time it is called: coordinate system, type,
    // then details. A change in the order in which the window creates them would break the
    // comparisons.
    auto texts = [window] {
        std::vector<std::string> out;
        for (wxWindow* child : window->GetChildren())
            if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                out.push_back(text->GetValue().utf8_string());
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"", "", ""}), texts());
    // No settling here either; the window has to update within the call that selects.
    component::selectComponent(project, mesh->getId());
    EXPECT_EQ((std::vector<std::string>{"World", "Triangular Mesh", "Number of vertices: 3\r\nNumber of faces: 1"}),
              texts());
    // Deleting it empties the window at the next change; the coordinate
    // system stays.
    project->beginTransaction("delete");
    project->deleteComponent(mesh->getId());
    project->endTransaction(true);
    EXPECT_EQ((std::vector<std::string>{"World", "", ""}), texts());
    window->Close();
    settle();
    EXPECT_FALSE(wxWindow::FindWindowByLabel("Properties"));
}
