// The File and Edit commands as the main window runs them: enable states and
// texts, the question before a modified project goes, save names, recent
// files and the window title.
#include "Client/DocumentCommands.h"
#include "Client/tests/DocumentTestSupport.h"

#include "Component/LayerComponent.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace doctest;
namespace cmd = client::commandId;

namespace {

// Scripted dialogs and a recent-file list in memory.
class FakeFileHost : public client::FileCommandHost {
public:
    explicit FakeFileHost(CCorvaneUniversalClientDoc& doc) : m_doc(doc) {}
    bool newDocument() override
    {
        ++m_news;
        return m_doc.OnNewDocument();
    }
    bool promptOpenFileName(std::string* path) override
    {
        *path = m_openAnswer;
        return !m_openAnswer.empty();
    }
    bool promptSaveFileName(std::string const& proposed, std::string* path) override
    {
        m_proposed.push_back(proposed);
        *path = m_saveAnswer;
        return !m_saveAnswer.empty();
    }
    std::vector<std::string> getRecentFiles() const override { return m_recent; }
    void addRecentFile(std::string const& path) override
    {
        removeRecentFile(path);
        m_recent.insert(m_recent.begin(), path);
    }
    void removeRecentFile(std::string const& path) override
    {
        m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), path), m_recent.end());
    }
    bool areCommandsEnabled() const override { return m_enabled; }

    CCorvaneUniversalClientDoc& m_doc;
    std::string m_openAnswer;
    std::string m_saveAnswer;
    std::vector<std::string> m_proposed;
    std::vector<std::string> m_recent;
    bool m_enabled = true;
    int m_news = 0;
};

// Answers questions from a script and records them.
class QuestionSink : public RecordingSink {
public:
    Answer askYesNoCancel(std::string const&, std::string const& text) override
    {
        m_questions.push_back(text);
        return m_answer;
    }
    bool askYesNo(std::string const&, std::string const& text) override
    {
        m_questions.push_back(text);
        return m_answer == Yes;
    }
    Answer m_answer = Cancel;
    std::vector<std::string> m_questions;
};

class DocumentCommandTest : public DocumentFixture {
protected:
    DocumentCommandTest() : m_host(m_doc), m_commands(m_doc, m_host) {}

    // A committed change: the document is then modified.
    void modify()
    {
        project()->beginTransaction("Add Layer");
        project()->addComponent(boost::make_shared<component::LayerComponent>());
        project()->endTransaction(true);
        ASSERT_TRUE(m_doc.isModified());
    }

    std::string path(std::string const& name) const { return (m_dir / name).string(); }

    FakeFileHost m_host;
    client::DocumentCommands m_commands;
};

}  // namespace

TEST_F(DocumentCommandTest, StatesFollowTheProjectTheTransactionAndTheGate)
{
    struct Expect {
        int id;
        bool enabled;
        std::string text;
    };
    auto check = [&](std::vector<Expect> const& table, char const* when) {
        for (Expect const& e : table) {
            client::DocumentCommands::CommandState state = m_commands.getCommandState(e.id);
            EXPECT_EQ(state.enabled, e.enabled) << when << ", command " << e.id;
            EXPECT_EQ(state.text, e.text) << when << ", command " << e.id;
        }
    };
    check({{cmd::fileNew, true, ""},
           {cmd::fileOpen, true, ""},
           {cmd::fileSave, true, ""},
           {cmd::fileSaveAs, true, ""},
           {cmd::editUndo, false, "Undo"},
           {cmd::editRedo, false, "Redo"},
           {cmd::editCopy, false, ""},
           {cmd::editPaste, false, ""},
           {cmd::editDelete, true, ""},
           {cmd::fileRecentFirst, false, "Recent File"},
           {cmd::fileRecentFirst + 1, false, ""}},
          "new project");

    // The step's name is shown as it is, not as a mnemonic.
    project()->beginTransaction("Cut & Trim");
    project()->addComponent(boost::make_shared<component::LayerComponent>());
    project()->endTransaction(true);
    m_host.m_recent = {"/jobs/a&b.krxc"};
    check({{cmd::editUndo, true, "Undo Cut && Trim"}, {cmd::fileRecentFirst, true, "&1 /jobs/a&&b.krxc"}},
          "after a step");

    // While a command holds a transaction nothing runs.
    project()->beginTransaction("Editor");
    for (int id : {cmd::fileNew, cmd::fileOpen, cmd::fileSave, cmd::fileSaveAs, cmd::editUndo, cmd::editRedo,
                   cmd::editCopy, cmd::editPaste, cmd::editDelete, cmd::fileRecentFirst}) {
        EXPECT_FALSE(m_commands.getCommandState(id).enabled) << id;
        EXPECT_FALSE(m_commands.runCommand(id)) << id;
    }
    EXPECT_EQ(m_host.m_news, 0);
    project()->abortTransaction();

    // An editor's gate holds back what replaces the project, not Save.
    m_host.m_enabled = false;
    check({{cmd::fileNew, false, ""}, {cmd::fileOpen, false, ""}, {cmd::fileSave, true, ""}},
          "commands disabled");
    EXPECT_FALSE(m_commands.runCommand(cmd::fileNew));
    EXPECT_FALSE(client::DocumentCommands::handles(cmd::appExit));
}

TEST_F(DocumentCommandTest, ModifiedProjectIsOnlyDroppedAsTheAnswerSays)
{
    QuestionSink sink;
    // Not modified: no question.
    EXPECT_TRUE(m_commands.runCommand(cmd::fileNew));
    EXPECT_TRUE(sink.m_questions.empty());

    struct Case {
        MessageSink::Answer answer;
        std::string saveAnswer;  // empty: the save dialog is cancelled
        bool replaced;
        bool saved;
    };
    std::vector<Case> cases{
        {MessageSink::Cancel, "", false, false},
        {MessageSink::No, "", true, false},
        {MessageSink::Yes, "", false, false},
        {MessageSink::Yes, "kept", true, true},
    };
    for (Case const& c : cases) {
        m_doc.setModifiedFlag(false);
        ASSERT_TRUE(m_commands.runCommand(cmd::fileNew));
        modify();
        boost::shared_ptr<component::Project> before = project();
        sink.m_questions.clear();
        sink.m_answer = c.answer;
        m_host.m_saveAnswer = c.saveAnswer.empty() ? "" : path(c.saveAnswer);
        EXPECT_EQ(m_commands.runCommand(cmd::fileNew), c.replaced) << c.answer << c.saveAnswer;
        EXPECT_EQ(sink.m_questions, std::vector<std::string>{"Save changes to Untitled?"});
        EXPECT_EQ(project() != before, c.replaced);
        EXPECT_EQ(fs::exists(path("kept.krxc")), c.saved);
    }
    // The save proposed the title with the project extension.
    EXPECT_EQ(m_host.m_proposed.back(), "Untitled.krxc");
    EXPECT_EQ(m_host.m_recent, std::vector<std::string>{path("kept.krxc")});
}

// Save over a file that opened with entries left out asks first, and Save As
// is the answer that keeps the original.
TEST_F(DocumentCommandTest, SaveOverADamagedFileAsksAndOffersSaveAs)
{
    std::string const bytes = projectFileWithUnknownEntry();

    struct Case {
        MessageSink::Answer answer;
        bool saved;            // the command saved somewhere
        bool originalReplaced;
    } const cases[] = {
        {MessageSink::Yes, true, false},
        {MessageSink::No, true, true},
        {MessageSink::Cancel, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.answer);
        writeBytes(path("damaged.krxc"), bytes);
        fs::remove(path("safe.krxc"));
        ASSERT_TRUE(m_commands.openFile(path("damaged.krxc")));
        QuestionSink sink;
        sink.m_answer = c.answer;
        m_host.m_saveAnswer = path("safe.krxc");
        EXPECT_EQ(m_commands.runCommand(cmd::fileSave), c.saved);
        ASSERT_EQ(sink.m_questions.size(), 1u);
        EXPECT_EQ(sink.m_questions[0].rfind("1 component entries of \"damaged.krxc\" could not be read", 0), 0u)
            << sink.m_questions[0];
        EXPECT_EQ(readBytes(path("damaged.krxc")) != bytes, c.originalReplaced);
        EXPECT_EQ(fs::exists(path("safe.krxc")), c.saved && !c.originalReplaced);
    }
}

TEST_F(DocumentCommandTest, SaveAsNamesTheFileAndTheTitleFollows)
{
    EXPECT_EQ(m_commands.getWindowTitle(), "Untitled - Corvane Quarix");
    // Save with no file yet asks for one; the project extension is added.
    m_host.m_saveAnswer = path("plan");
    ASSERT_TRUE(m_commands.runCommand(cmd::fileSave));
    EXPECT_EQ(m_doc.getPathName(), path("plan.krxc"));
    EXPECT_EQ(m_commands.getWindowTitle(), "plan.krxc - Corvane Quarix");
    EXPECT_EQ(m_commands.getProposedFileName(), path("plan.krxc"));

    // Save writes to the document's file without asking.
    modify();
    m_host.m_proposed.clear();
    ASSERT_TRUE(m_commands.runCommand(cmd::fileSave));
    EXPECT_TRUE(m_host.m_proposed.empty());
    EXPECT_FALSE(m_doc.isModified());

    // Other extensions get the project's too: Open refuses names without it.
    {
        QuestionSink sink;
        sink.m_answer = MessageSink::No;
        m_host.m_saveAnswer = path("plan.txt");
        fs::copy_file(path("plan.krxc"), path("plan.txt.krxc"));
        EXPECT_FALSE(m_commands.runCommand(cmd::fileSaveAs)) << "an existing file is not replaced unasked";
        ASSERT_EQ(sink.m_questions.size(), 1u);
        EXPECT_NE(sink.m_questions[0].find("plan.txt.krxc\" already exists"), std::string::npos);
        sink.m_answer = MessageSink::Yes;
        EXPECT_TRUE(m_commands.runCommand(cmd::fileSaveAs));
        EXPECT_EQ(m_doc.getPathName(), path("plan.txt.krxc"));
    }

    // A file that may not be written is saved under another name.
    ::chmod(path("plan.txt.krxc").c_str(), 0444);
    if (::access(path("plan.txt.krxc").c_str(), W_OK) != 0) {
        m_host.m_saveAnswer = path("copy.krxc");
        EXPECT_TRUE(m_commands.runCommand(cmd::fileSave));
        EXPECT_EQ(m_host.m_proposed.back(), path("plan.txt.krxc"));
        EXPECT_EQ(m_doc.getPathName(), path("copy.krxc"));
    }
}

TEST_F(DocumentCommandTest, OpenAndTheRecentFileList)
{
    std::string good = path("good.krxc");
    ASSERT_TRUE(m_doc.saveDocument(good, nullptr));
    writeBytes(path("broken.krxc"), "not a project");
    ASSERT_TRUE(m_commands.runCommand(cmd::fileNew));
    modify();
    QuestionSink sink;

    // A name that is no project file is refused before the question.
    m_host.m_openAnswer = path("part.stl");
    EXPECT_FALSE(m_commands.runCommand(cmd::fileOpen));
    EXPECT_TRUE(sink.m_questions.empty());
    ASSERT_EQ(sink.m_messages.size(), 1u);
    EXPECT_EQ(sink.m_messages[0].m_text, "\"" + path("part.stl") + "\" is not a project file (.krxc).");

    // Cancel keeps the project and the recent entry.
    m_host.m_recent = {good, path("broken.krxc")};
    sink.m_answer = MessageSink::Cancel;
    EXPECT_FALSE(m_commands.runCommand(cmd::fileRecentFirst));
    EXPECT_TRUE(m_doc.isModified());
    EXPECT_EQ(m_host.m_recent.size(), 2u);

    // A file that cannot be read leaves the list; the project stays.
    sink.m_answer = MessageSink::No;
    boost::shared_ptr<component::Project> before = project();
    EXPECT_FALSE(m_commands.runCommand(cmd::fileRecentFirst + 1));
    EXPECT_EQ(project(), before);
    EXPECT_EQ(m_host.m_recent, std::vector<std::string>{good});

    EXPECT_TRUE(m_commands.runCommand(cmd::fileRecentFirst));
    EXPECT_EQ(m_doc.getPathName(), good);
    EXPECT_EQ(m_host.m_recent, std::vector<std::string>{good});

    // Through the open dialog: the file heads the list.
    ASSERT_TRUE(m_doc.saveDocument(path("other.krxc"), nullptr));
    m_host.m_openAnswer = path("other.krxc");
    EXPECT_TRUE(m_commands.runCommand(cmd::fileOpen));
    EXPECT_EQ(m_host.m_recent, (std::vector<std::string>{path("other.krxc"), good}));
}
