// The "Post Process" dialog on a display (CI runs these under xvfb-run);
// skipped without one. Each dialog is driven from inside its own modal loop,
// and a timer cancels any dialog still open after a while, so a failing step
// never leaves a test waiting for a user.
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Component/tests/OperationTestSupport.h"
#include "Plugins/PathKit/PostCommand.h"
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostVariablesDialog.h"
#include "Plugins/PathKit/WxPluginServices.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>

using namespace pathkit;
using namespace pathkit::test;

namespace {

std::string const posts = PATHKIT_POSTS_DIR;
std::string const mmDefinition = posts + "/Post-MM/LinuxCNC_mm.krpst";
std::string const inchDefinition = posts + "/Post-Inch/LinuxCNC_inch.krpst";

::testing::Environment* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

// Ends every modal dialog still open when it fires.
class Guard : public wxTimer {
public:
    Guard() { StartOnce(20000); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (wxDialog* dialog = dynamic_cast<wxDialog*>(w))
                if (dialog->IsModal())
                    dialog->EndModal(wxID_ABORT);
    }
};

void click(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// What a user picking entry i of the list does.
void pick(wxComboBox* combo, int i)
{
    combo->SetSelection(i);
    wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
    event.SetEventObject(combo);
    event.SetInt(i);
    event.SetString(combo->GetString(i));
    combo->GetEventHandler()->ProcessEvent(event);
}

int indexOf(wxComboBox* combo, std::string const& text)
{
    return combo->FindString(wxString::FromUTF8(text.c_str()), true);
}

int runModal(wxDialog& dialog, std::function<void()> step)
{
    Guard guard;
    dialog.CallAfter(step);
    return dialog.ShowModal();
}

class PostDialogGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WxTestEnvironment::ready())
            GTEST_SKIP() << "no display";
        m_dir = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string m_dir;
};

TEST_F(PostDialogGui, PickingADefinitionProposesTheOutputAndPostWritesTheFields)
{
    util::Parameterized post = postParams(inchDefinition, m_dir + "/old.nc");
    PostVariablesDialog dialog(nullptr, post, "", posts);
    wxComboBox* definition = dialog.definitionField();
    wxTextCtrl* output = dialog.outputField();
    // Opening proposes the name the definition asks for (extension "ngc").
    EXPECT_EQ(definition->GetValue().utf8_string(), inchDefinition);
    EXPECT_EQ(output->GetValue().utf8_string(), m_dir + "/old.ngc");
    ASSERT_GE(indexOf(definition, mmDefinition), 0);
    ASSERT_GE(indexOf(definition, inchDefinition), 0);

    std::string seenAfterPick;
    int const result = runModal(dialog, [&] {
        output->SetValue(wxString::FromUTF8((m_dir + "/typed.nc").c_str()));
        pick(definition, indexOf(definition, mmDefinition));
        // The typed name was kept and given the new definition's extension.
        seenAfterPick = output->GetValue().utf8_string();
        output->SetValue(wxString::FromUTF8((m_dir + "/job.ngc").c_str()));
        click(dialog.postButton());
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(seenAfterPick, m_dir + "/typed.ngc");
    EXPECT_EQ(post.getParam<std::string>(postStartMacroParam), mmDefinition);
    EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), m_dir + "/job.ngc");
}

TEST_F(PostDialogGui, AnOutputInAMissingFolderKeepsTheDialogOpenAndCancelWritesNothing)
{
    util::Parameterized post = postParams(mmDefinition, m_dir + "/old.ngc");
    PostVariablesDialog dialog(nullptr, post, "", posts);
    bool stayedOpen = false;
    wxString problem;
    int const result = runModal(dialog, [&] {
        dialog.outputField()->SetValue(wxString::FromUTF8((m_dir + "/none/x.ngc").c_str()));
        click(dialog.postButton());
        stayedOpen = dialog.IsModal();
        problem = dialog.problem();
        dialog.CallAfter([&] { click(dialog.FindWindow(wxID_CANCEL)); });
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(stayedOpen);
    EXPECT_NE(problem.utf8_string().find("does not exist"), std::string::npos) << problem.utf8_string();
    EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), m_dir + "/old.ngc");
}

class MemoryStore : public PostSettingsStore {
public:
    bool readParams(std::string const&, util::Parameterized&) override { return false; }
    bool writeParams(std::string const& name, util::Parameterized const& params) override
    {
        m_stored[name] = params;
        return true;
    }
    bool isMetric() override { return true; }
    std::string definitionsFolder() override { return posts; }
    std::string documentsFolder() override { return m_documents; }

    std::string m_documents;
    std::map<std::string, util::Parameterized> m_stored;
};

// The interactive command with the module's own wx hooks: the dialog opens
// on the stored choices, OK posts and saves them.
TEST_F(PostDialogGui, TheInteractiveCommandShowsTheDialogAndPostsWhatItAccepts)
{
    PluginServices services;
    ASSERT_TRUE(installWxPluginServices(services, [] { return posts; }));
    ASSERT_TRUE(services.postUI);
    EXPECT_TRUE(services.chooseColor);
    ASSERT_TRUE(services.documentPath);
    EXPECT_EQ(services.documentPath(), "");  // not the program's application
    // Hooks installed before are kept.
    PluginServices withOwn;
    withOwn.postUI = services.postUI;
    boost::shared_ptr<PostCommandUI> const own = withOwn.postUI;
    installWxPluginServices(withOwn, [] { return std::string(); });
    EXPECT_EQ(withOwn.postUI, own);

    component::test::StructuredProject p;
    boost::shared_ptr<component::OperationComponent> op = addPostableOperation(p);

    // The viewer the command starts on the output is a stand-in.
    writeFile(m_dir + "/xdg-open", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(m_dir + "/xdg-open", std::filesystem::perms::owner_all);
    std::string const oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (m_dir + ":" + oldPath).c_str(), 1);

    MemoryStore store;
    store.m_documents = m_dir;
    std::string shownDefinition, shownOutput;
    Guard guard;
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (PostVariablesDialog* dialog = dynamic_cast<PostVariablesDialog*>(w)) {
                shownDefinition = dialog->definitionField()->GetValue().utf8_string();
                shownOutput = dialog->outputField()->GetValue().utf8_string();
                click(dialog->postButton());
            }
        }
    });
    PostCommandResult const result = runPostCommand(p.project, *services.postUI, store, "/jobs/part.krxc");
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(result, postCommandPosted);
    // Defaults of a first run: the metric default definition, and the
    // output named after it in the documents folder.
    EXPECT_EQ(shownDefinition, posts + "/Post-MM/default.krpst");
    EXPECT_EQ(shownOutput, m_dir + "/Program.ngc");
    std::string const text = readFile(m_dir + "/Program.ngc");
    EXPECT_NE(text.find("G0 X1. Y2. Z3."), std::string::npos) << text;
    EXPECT_EQ(store.m_stored["Post"].getParam<std::string>(postOutputFilenameParam), m_dir + "/Program.ngc");
}

}  // namespace
