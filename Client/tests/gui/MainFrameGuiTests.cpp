// The main window's File and Edit menus on a real display (CI runs these
// under xvfb-run): commands through the frame's events, the menu states
// after an update, the system clipboard, the file dialog, the title.
// Skipped without a display.
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/DocumentCommands.h"
#include "Client/MainFrame.h"
#include "Client/ProgramMain.h"
#include "Client/tests/HostTestSupport.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/CurveComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/Selection.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace cmd = client::commandId;
using component::ComponentId;

// Records messages and answers questions from a script.
class ScriptedSink : public RecordingSink {
public:
    // Gives whatever m_answer holds at that moment and keeps the question's text, so a test sets
    // the answer before a command and reads the question after it.
    Answer askYesNoCancel(std::string const&, std::string const& text) override
    {
        m_questions.push_back(text);
        return m_answer;
    }
    // With Cancel as the default, a question the test did not plan for keeps the project instead
    // of dropping it.
    Answer m_answer = Cancel;
    std::vector<std::string> m_questions;
};

// Drives the frame without a running event loop: commands are delivered synchronously, so their
// effects can be checked on the next line. The sink is a member, which makes it exist before SetUp
// starts the application and outlive TearDown.
class MainFrameGuiTest : public GuiAppTest {
protected:
    void SetUp() override { startApp("corvane-frame"); }
    void TearDown() override { stopApp(); }

    // Asks the document each time, because New and Open replace the project and a pointer kept
    // from before would show the old one.
    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }

    // As a menu item or key sends it.
    void command(int id)
    {
        // Command numbers are the host's own and have to pass through toWxId. The event is
        // delivered even when the menu item is greyed, so the frame's own refusal can be tested.
        wxCommandEvent event(wxEVT_MENU, CMainFrame::toWxId(id));
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }

    // As when a menu opens.
    wxMenuItem* updatedItem(int id)
    {
        // Sends the update events that set enabled states and labels; without it the item would
        // show the state of the last update. The returned item belongs to the menu bar.
        m_pFrame->GetMenuBar()->UpdateMenus();
        return m_pFrame->GetMenuBar()->FindItem(CMainFrame::toWxId(id));
    }

    std::vector<ComponentId> selected()
    {
        std::vector<ComponentId> ids;
        component::getSelectedComponents(project(), &ids);
        return ids;
    }

    ScriptedSink m_sink;
};

}  // namespace

TEST_F(MainFrameGuiTest, EditCommandsGoThroughTheSystemClipboardAndTheMenuFollows)
{
    wxMenuBar* bar = m_pFrame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> menus;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        menus.push_back(bar->GetMenuLabelText(i).utf8_string());
    EXPECT_EQ(menus, (std::vector<std::string>{"File", "Edit", "View", "Probe", "Help"}));

    std::vector<ComponentId> curves;
    // One transaction around the three additions makes them a single undo step, whose name the
    // Undo item shows further down.
    project()->beginTransaction("Add Curves");
    for (int i = 0; i < 3; ++i) {
        auto curve = boost::make_shared<component::CurveComponent>();
        curves.push_back(project()->addComponent(curve));
        curve->buildModelGNode();
    }
    project()->endTransaction(true);
    component::unselectAllAndSelectComponents(project(), curves);

    // Nothing has been copied yet, so there is nothing to paste.
    EXPECT_FALSE(updatedItem(cmd::editPaste)->IsEnabled());
    ASSERT_TRUE(updatedItem(cmd::editCopy)->IsEnabled());
    command(cmd::editCopy);

    // Another reader of the system clipboard finds the block under our
    // format: 0, the count, the three identifiers.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxCustomDataObject data(wxDataFormat("application/x-corvane-quarix-component-ids"));
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    // The clipboard has to be closed again, or the Paste below could not open it.
    wxTheClipboard->Close();
    // The zero and the count of 3, four bytes each with the lowest first. The loop adds the
    // identifiers the same way: 258 would become 2, 1, 0, 0. That makes 8 + 3 * 4 = 20 bytes.
    std::vector<std::uint8_t> expected{0, 0, 0, 0, 3, 0, 0, 0};
    for (ComponentId id : curves)
        for (int i = 0; i < 4; ++i)
            expected.push_back(std::uint8_t(std::uint32_t(id) >> (8 * i)));
    // Stops the test on a different size, since 20 bytes are read from the block next.
    ASSERT_EQ(data.GetSize(), 20u);
    std::uint8_t const* bytes = static_cast<std::uint8_t const*>(data.GetData());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 20), expected);

    // Paste adds copies as one step, selected; the Undo item names it and
    // keeps its key.
    ASSERT_TRUE(updatedItem(cmd::editPaste)->IsEnabled());
    std::size_t before = std::distance(project()->getComponentBegin(), project()->getComponentEnd());
    command(cmd::editPaste);
    std::vector<ComponentId> copies = selected();
    ASSERT_EQ(copies.size(), 3u);
    // A pasted component must have an identifier of its own, so none of the originals may turn up
    // among the copies.
    for (ComponentId id : copies)
        EXPECT_EQ(std::count(curves.begin(), curves.end(), id), 0);
    wxMenuItem* undo = updatedItem(cmd::editUndo);
    EXPECT_TRUE(undo->IsEnabled());
    EXPECT_EQ(undo->GetItemLabelText().utf8_string(), "Undo Paste Objects");
    // GetItemLabelText above strips the key from the label, so the key is looked for in the full
    // GetItemLabel.
    EXPECT_NE(undo->GetItemLabel().Find("Ctrl+Z"), wxNOT_FOUND);

    // Undoing the paste brings back the old count, moves the step to Redo and uncovers the earlier
    // "Add Curves" step.
    command(cmd::editUndo);
    EXPECT_EQ(std::size_t(std::distance(project()->getComponentBegin(), project()->getComponentEnd())), before);
    EXPECT_EQ(updatedItem(cmd::editRedo)->GetItemLabelText().utf8_string(), "Redo Paste Objects");
    EXPECT_EQ(updatedItem(cmd::editUndo)->GetItemLabelText().utf8_string(), "Undo Add Curves");

    // While a command holds a transaction the Edit menu is greyed and its
    // keys do nothing.
    project()->beginTransaction("Editor");
    EXPECT_FALSE(updatedItem(cmd::editUndo)->IsEnabled());
    EXPECT_FALSE(updatedItem(cmd::editPaste)->IsEnabled());
    command(cmd::editPaste);
    // The transaction opened by the test must survive the refused Paste; had Paste run, it would
    // have opened and ended one of its own.
    EXPECT_TRUE(project()->isTransactionOpen());
    project()->abortTransaction();

    // A plug-in's item in the rebuilt menu reaches its command; the failure
    // is reported and its transaction closed.
    wxMenu* probe = bar->GetMenu(size_t(bar->FindMenu("Probe")));
    ASSERT_GT(probe->GetMenuItemCount(), 0u);
    // Starts the count afresh, so the one message expected below is the plug-in command's.
    m_sink.m_messages.clear();
    command(probe->FindItemByPosition(0)->GetId());
    ASSERT_EQ(m_sink.m_messages.size(), 1u);
    EXPECT_NE(m_sink.m_messages[0].m_text.find("probe command failed"), std::string::npos);
    EXPECT_FALSE(project()->isTransactionOpen());
}

TEST_F(MainFrameGuiTest, SaveAsThroughTheDialogTitleRecentFilesAndTheQuestionBeforeNew)
{
    EXPECT_EQ(m_pFrame->GetTitle().utf8_string(), "Untitled - Corvane Quarix");
    wxString wildcard;
    long style = 0;
    // Takes the place of the modal dialog, which would wait for a user. Wildcard and style are
    // copied out here because the dialog is gone once the command returns; true means a file was
    // chosen.
    CMainFrame::setFileDialogRunner([&](wxFileDialog& dialog, wxString* path) {
        wildcard = dialog.GetWildcard();
        style = dialog.GetWindowStyleFlag();
        *path = wxString::FromUTF8((m_dir / "plan").c_str());
        return true;
    });
    project()->beginTransaction("Add Curve");
    project()->addComponent(boost::make_shared<component::CurveComponent>());
    project()->endTransaction(true);

    command(cmd::fileSaveAs);
    // The runner answered "plan" with no extension; the file written is expected to be plan.krxc.
    std::string plan = (m_dir / "plan.krxc").string();
    EXPECT_TRUE(fs::exists(plan));
    EXPECT_EQ(wildcard.utf8_string(), "Corvane Quarix Files (*.krxc)|*.krxc|All Files (*.*)|*");
    // Both flags have to be set; the mask ignores other style bits the dialog may carry.
    EXPECT_EQ(style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(m_pFrame->GetTitle().utf8_string(), "plan.krxc - Corvane Quarix");
    EXPECT_EQ(updatedItem(cmd::fileRecentFirst)->GetItemLabelText().utf8_string(), "1 " + plan);

    // A modified project: Cancel keeps it, No drops it.
    project()->beginTransaction("Add Curve");
    project()->addComponent(boost::make_shared<component::CurveComponent>());
    project()->endTransaction(true);
    // Holding a reference keeps the old project alive, so a new one cannot land at the same
    // address and make the comparisons below meaningless.
    boost::shared_ptr<component::Project> kept = project();
    m_sink.m_answer = MessageSink::Cancel;
    command(cmd::fileNew);
    EXPECT_EQ(project(), kept);
    // One question so far, naming the file without its folder.
    EXPECT_EQ(m_sink.m_questions, std::vector<std::string>{"Save changes to plan.krxc?"});
    m_sink.m_answer = MessageSink::No;
    command(cmd::fileNew);
    EXPECT_NE(project(), kept);
    EXPECT_EQ(m_pFrame->GetTitle().utf8_string(), "Untitled - Corvane Quarix");

    // The recent entry opens the file again.
    command(cmd::fileRecentFirst);
    EXPECT_EQ(m_pApp->getDocument().getPathName(), plan);
    EXPECT_EQ(m_pFrame->GetTitle().utf8_string(), "plan.krxc - Corvane Quarix");

    // Closing the window asks too; Cancel keeps the window.
    project()->beginTransaction("Add Curve");
    project()->addComponent(boost::make_shared<component::CurveComponent>());
    project()->endTransaction(true);
    m_sink.m_answer = MessageSink::Cancel;
    // Close without force lets the frame refuse. The project stays modified here; stopApp clears
    // the flag before it closes the window, so TearDown is not stopped by the same question.
    m_pFrame->Close();
    EXPECT_NE(m_pApp->getMainFrame(), nullptr);
}

TEST_F(MainFrameGuiTest, FileDialogsStartInTheDocumentsFolderThenWhereTheLastFileWas)
{
    fs::create_directories(m_dir / "docs");
    fs::create_directories(m_dir / "parts");
    ::setenv("XDG_DOCUMENTS_DIR", (m_dir / "docs").c_str(), 1);
    std::vector<std::string> folders;
    // Notes the folder a dialog starts in and answers with a file in "parts". The first dialog
    // should therefore start in "docs" and the second in "parts".
    CMainFrame::setFileDialogRunner([&](wxFileDialog& dialog, wxString* path) {
        folders.push_back(dialog.GetDirectory().utf8_string());
        *path = wxString::FromUTF8((m_dir / "parts" / "plan.krxc").c_str());
        return true;
    });
    // Really writes plan.krxc, which gives the Open below a file to load.
    command(cmd::fileSaveAs);
    project()->beginTransaction("Add Curve");
    project()->addComponent(boost::make_shared<component::CurveComponent>());
    project()->endTransaction(true);
    // Without this, Open would ask about the changes, and the sink's default Cancel would stop it
    // before its dialog.
    m_pApp->getDocument().setModifiedFlag(false);
    command(cmd::fileOpen);
    // The runner refers to the local folders vector, so it is taken out before that goes out of
    // scope.
    CMainFrame::setFileDialogRunner(CMainFrame::FileDialogRunner());
    ::unsetenv("XDG_DOCUMENTS_DIR");
    // Both entries have to exist before they are indexed.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], (m_dir / "docs").string());
    EXPECT_EQ(folders[1], (m_dir / "parts").string());
}
