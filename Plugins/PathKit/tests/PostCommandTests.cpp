#include "Component/CurveComponent.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "Plugins/PathKit/OperationCommands.h"
#include "Plugins/PathKit/PostCommand.h"
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostProcess.h"
#include "Plugins/PathKit/PostSettings.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

using namespace pathkit;
using namespace pathkit::test;

namespace {

// The smallest definition the tests need. One operation with tool 1 and a rapid to X 1 posts as
// "START T1.", "G0 X1.", "END".
char const* const simpleDefinition = "section startup {\nSTART T[toolNumber]\n}\n"
                                     "section rapid {\nG0 X[X]\n}\n"
                                     "section shutdown {\nEND\n}\n";

// Nothing stored unless a test stores it; writes are kept.
class MemoryStore : public PostSettingsStore {
public:
    // On an unknown name the caller's params stay untouched, so defaults set beforehand survive.
    bool readParams(std::string const& name, util::Parameterized& params) override
    {
        auto it = m_stored.find(name);
        if (it == m_stored.end())
            return false;
        params = it->second;
        return true;
    }
    // Counts every call, even one that stores equal values, so a test can prove that a cancelled
    // command saved nothing.
    bool writeParams(std::string const& name, util::Parameterized const& params) override
    {
        m_stored[name] = params;
        ++m_writes;
        return true;
    }
    bool isMetric() override { return m_metric; }
    std::string definitionsFolder() override { return "/posts"; }
    std::string documentsFolder() override { return "/home/user/Documents"; }

    std::map<std::string, util::Parameterized> m_stored;
    int m_writes = 0;
    bool m_metric = true;
};

// Scripted answers; the dialog sets the paths it is given.
class ScriptedUI : public PostCommandUI {
public:
    // Returns the scripted answer and records the question, so a test can check both the wording
    // and whether it was asked at all.
    bool askYesNo(std::string const& text) override
    {
        m_asked.push_back(text);
        return m_postAnyway;
    }
    bool askOkCancel(std::string const& caption, std::string const& text) override
    {
        m_asked.push_back(caption + ": " + text);
        return m_overwrite;
    }
    void showError(std::string const& caption, std::string const& text) override
    {
        m_errors.push_back(caption + ": " + text);
    }
    // The count goes up before the answer is looked at, so a cancelled dialog counts as shown. A
    // cancelled one returns before touching the parameters.
    bool showPostDialog(util::Parameterized& post, std::string const&) override
    {
        ++m_dialogs;
        if (!m_accept)
            return false;
        post.setParam(postStartMacroParam, m_definition);
        post.setParam(postOutputFilenameParam, m_output);
        return true;
    }
    void openOutputFile(std::string const& path) override { m_opened.push_back(path); }

    // By default each answer lets the command go ahead; a test switches off just the one it is
    // about.
    bool m_postAnyway = true, m_overwrite = true, m_accept = true;
    std::string m_definition, m_output;
    std::vector<std::string> m_asked, m_errors, m_opened;
    int m_dialogs = 0;
};

struct PostProject : component::test::StructuredProject {
    // Adds an operation holding one rapid to (x, 0, 0). With withRecords false it has parameters
    // but no toolpath, which is how the tests make an operation that cannot be posted.
    boost::shared_ptr<component::OperationComponent> addPostedOperation(int tool, double x, bool withRecords = true)
    {
        boost::shared_ptr<component::OperationComponent> op = addOperation();
        project->beginTransaction("set up");
        op->getParamsForWrite() = operationParams(tool);
        if (withRecords) {
            boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
            records->Records.push_back(exchange::RapidMove{pt(x, 0, 0)});
            op->updateToolpathRecords(records);
        }
        project->endTransaction(true);
        // Selection lives in the model node.
        op->buildModelGNode();
        return op;
    }
};

// Gives each test its own project, store and scratch folder with a ready definition in it.
struct PostCommandFixture : ::testing::Test {
    PostProject p;
    MemoryStore store;
    std::string dir;
    std::string definition;

    void SetUp() override
    {
        // The folder is named after the running test, so tests of this fixture do not meet each
        // other's files.
        dir = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        definition = dir + "/def.krpst";
        writeFile(definition, simpleDefinition);
    }
};

// The fault: an output that cannot be opened is an error with the reason,
// never a silent empty success.
TEST_F(PostCommandFixture, UnopenableOutputIsAnError)
{
    boost::shared_ptr<component::OperationComponent> op = p.addPostedOperation(1, 1);
    std::string const bad = dir + "/no/such/folder/out.nc";
    try {
        // Called directly, the post reports the failure by throwing; the second half of the test
        // checks how the command line turns the same failure into a status and a message.
        postProcessToFile(postParams(definition, bad), {op}, bad);
        FAIL() << "no error";
    } catch (PostError const& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write the output file \"" + bad + "\""), std::string::npos)
            << e.what();
    }

    component::selectComponent(p.project, op->getId());
    std::map<std::string, std::string> request = {{"post_template", definition}, {"post_output", bad}};
    std::ostringstream err;
    EXPECT_EQ(runPostWithTemplateAndOutput(p.project, request, store, err), -2);
    EXPECT_NE(err.str().find("Critical post error: cannot write the output file"), std::string::npos) << err.str();
    // The command line leaves the stored settings alone.
    EXPECT_EQ(store.m_writes, 0);
}

// The command line posts what the "Post Process" command would: the
// selection (what a toolpath job just made), else every operation with a
// toolpath, as a loaded project has nothing selected.
TEST_F(PostCommandFixture, CommandLinePostsTheSelectionElseEveryOperation)
{
    boost::shared_ptr<component::OperationComponent> a = p.addPostedOperation(1, 1);
    boost::shared_ptr<component::OperationComponent> b = p.addPostedOperation(2, 2);
    boost::shared_ptr<component::OperationComponent> c = p.addPostedOperation(3, 3, false);
    // The third operation is selected but has no toolpath. It must be passed over without failing
    // the post, so only tool 2 appears in the program.
    component::selectComponents(p.project, std::vector<component::ComponentId>{b->getId(), c->getId()});
    std::string const out = dir + "/out.nc";
    std::map<std::string, std::string> request = {{"post_template", definition}, {"post_output", out}};
    std::ostringstream err;
    EXPECT_EQ(runPostWithTemplateAndOutput(p.project, request, store, err), 0) << err.str();
    EXPECT_EQ(readFile(out), "START T2.\nG0 X2.\nEND\n");

    component::unselectAllComponents(p.project);
    EXPECT_EQ(runPostWithTemplateAndOutput(p.project, request, store, err), 0) << err.str();
    // With nothing selected, the first two operations share one program. The startup text comes
    // once, with the tool of the first operation, and the definition has no section that would
    // write a line for the change from tool 1 to tool 2.
    EXPECT_EQ(readFile(out), "START T1.\nG0 X1.\nG0 X2.\nEND\n");

    // Missing keys are added empty; an empty output path is refused.
    std::map<std::string, std::string> none;
    // The map is passed by reference and filled in by the call, which is what the two counts below
    // look at.
    EXPECT_EQ(runPostWithTemplateAndOutput(p.project, none, store, err), -2);
    EXPECT_EQ(none.count("post_template"), 1u);
    EXPECT_EQ(none.count("post_output"), 1u);
}

// A post that fails, for whatever reason, leaves the output file as it was:
// no truncated, partial or empty program, and never an input overwritten.
TEST_F(PostCommandFixture, FailedPostLeavesEveryFileAsItWas)
{
    std::string const document = dir + "/part.krxc";
    writeFile(document, "PROJECT");
    std::string const broken = dir + "/broken.krpst";
    writeFile(broken, "section rapid {\nG0 X[X/0]\n}\n");
    std::string const previous = "N10 G0 X5.\nN20 M30\n";
    // Each case gives a definition, an output path, whether the operation has a toolpath, and a
    // part of the message that must appear.
    struct Case {
        char const* name;
        std::string definition, output;
        bool withRecords;
        char const* message;
    } const cases[] = {
        {"definition missing", dir + "/missing.krpst", dir + "/out.nc", true, "missing.krpst"},
        {"failure after lines were written", broken, dir + "/out.nc", true, "line 2: the bracket expression"},
        {"nothing to post", definition, dir + "/out.nc", false, "there is nothing to post"},
        {"output is the definition", definition, definition, true, "is the post definition"},
        {"output is the definition by another name", definition, dir + "/./sub/../def.krpst", true,
         "is the post definition"},
        {"output is the project", definition, document, true, "is the project file"},
    };
    // The folder has to exist for the path "/./sub/../def.krpst" to lead back to the definition
    // when the file system resolves it.
    std::filesystem::create_directories(dir + "/sub");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case; operations added to the fixture's own project would pile up
        // over the loop.
        PostProject project;
        project.addPostedOperation(1, 1, c.withRecords);
        // Puts an earlier program in place where the output is an ordinary file. The last
        // condition catches the definition under its other name; without it the setup itself would
        // overwrite the definition.
        if (c.output != definition && c.output != document && c.output.find("def.krpst") == std::string::npos)
            writeFile(c.output, previous);
        // Read after the setup and before the post, so it holds whatever the failing run must
        // preserve.
        std::string const before = readFile(c.output);
        std::map<std::string, std::string> request = {{"post_template", c.definition}, {"post_output", c.output}};
        std::ostringstream err;
        EXPECT_EQ(runPostWithTemplateAndOutput(project.project, request, store, err, document), -2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(readFile(c.output), before);
        EXPECT_EQ(readFile(definition), simpleDefinition);
        EXPECT_EQ(readFile(document), "PROJECT");
        // No temporary file is left beside the output.
        std::size_t files = 0;
        for (auto const& entry : std::filesystem::directory_iterator(dir))
            files += entry.is_regular_file() ? 1 : 0;
        // The four are def.krpst, part.krxc, broken.krpst and out.nc. The first case already
        // writes out.nc, and the folder "sub" is not a regular file, so the number holds from the
        // first case on.
        EXPECT_EQ(files, 4u);
    }
}

TEST_F(PostCommandFixture, InteractiveCommandSavesThenPosts)
{
    boost::shared_ptr<component::OperationComponent> a = p.addPostedOperation(1, 1);
    boost::shared_ptr<component::OperationComponent> b = p.addPostedOperation(1, 2);
    ScriptedUI ui;
    ui.m_definition = definition;
    ui.m_output = dir + "/program.nc";

    // Nothing selected: every operation of the active group, which become
    // the selection.
    EXPECT_EQ(runPostCommand(p.project, ui, store), postCommandPosted);
    // Both operations use tool 1, and they follow in the order in which they were added.
    EXPECT_EQ(readFile(ui.m_output), "START T1.\nG0 X1.\nG0 X2.\nEND\n");
    std::vector<component::ComponentId> selected;
    component::getSelectedComponents(p.project, &selected);
    EXPECT_EQ(selected, (std::vector<component::ComponentId>{a->getId(), b->getId()}));
    ASSERT_EQ(ui.m_opened.size(), 1u);
    EXPECT_EQ(ui.m_opened[0], ui.m_output);
    util::Parameterized const& saved = store.m_stored["Post"];
    // Starts with an entry on purpose: reading the saved empty map must replace the contents, not
    // merge into them.
    std::map<std::string, std::string> map = {{"stale", "entry"}};
    EXPECT_TRUE(readMapParam(saved, postVariableMapParam, &map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(saved.getParam<std::string>(postStartMacroParam), definition);

    // The file exists now: Cancel to the overwrite question saves nothing.
    ui.m_overwrite = false;
    // Remembered because the successful run above has already written; only a further write would
    // be wrong.
    int const writes = store.m_writes;
    EXPECT_EQ(runPostCommand(p.project, ui, store), postCommandCancelled);
    EXPECT_EQ(store.m_writes, writes);
    EXPECT_EQ(ui.m_asked.back(), "Warning: Output file exists. Overwrite it?");

    // Closing the dialog saves nothing.
    ui.m_accept = false;
    // The dialog comes before the overwrite question, so a refused dialog ends the command
    // whatever the other answers are.
    EXPECT_EQ(runPostCommand(p.project, ui, store), postCommandCancelled);
    EXPECT_EQ(store.m_writes, writes);
}

TEST_F(PostCommandFixture, InteractiveCommandAsksAboutRegenerationAndReportsFailures)
{
    boost::shared_ptr<component::OperationComponent> a = p.addPostedOperation(1, 1);
    p.project->beginTransaction("stale");
    a->setNeedsRegen(true);
    p.project->endTransaction(true);
    ScriptedUI ui;
    ui.m_definition = definition;
    // The folder does not exist, so once the questions are passed the post itself has to fail.
    ui.m_output = dir + "/missing/program.nc";

    ui.m_postAnyway = false;
    EXPECT_EQ(runPostCommand(p.project, ui, store), postCommandCancelled);
    // A "no" to the regeneration question ends the command before the dialog is shown.
    EXPECT_EQ(ui.m_dialogs, 0);
    EXPECT_EQ(ui.m_asked.back(), postAnywayQuestion);

    ui.m_postAnyway = true;
    EXPECT_EQ(runPostCommand(p.project, ui, store), postCommandFailed);
    ASSERT_EQ(ui.m_errors.size(), 1u);
    // rfind() with position 0 matches only at the start of the text, so this is a "starts with"
    // check.
    EXPECT_EQ(ui.m_errors[0].rfind("Error: Critical post error", 0), 0u) << ui.m_errors[0];
    EXPECT_TRUE(ui.m_opened.empty());
    // The choices were saved before posting.
    EXPECT_EQ(store.m_writes, 1);
}

// Nothing to post is said at once, before any question or dialog.
TEST_F(PostCommandFixture, InteractiveCommandWithNothingToPostSaysSo)
{
    p.addPostedOperation(1, 1, false);
    ScriptedUI ui;
    ui.m_definition = definition;
    ui.m_output = dir + "/program.nc";
    EXPECT_EQ(runPostCommand(p.project, ui, store), postCommandFailed);
    // The scripted dialog would have accepted, so a count of 0 shows that the command stopped
    // before reaching it.
    EXPECT_EQ(ui.m_dialogs, 0);
    ASSERT_EQ(ui.m_errors.size(), 1u);
    EXPECT_NE(ui.m_errors[0].find(nothingToPost), std::string::npos) << ui.m_errors[0];
    EXPECT_FALSE(std::filesystem::exists(ui.m_output));
}

// The NC file goes to xdg-open as one argument: no shell sees the name.
TEST(PostCommand, OutputOpensWithXdgOpenAsOneArgument)
{
    std::string const dir = scratchFolder("xdg-open");
    std::string const probe = dir + "/args.txt";
    // A fake xdg-open that writes its argument count and then each argument on its own line. It
    // writes to a temporary name and renames it, so the waiting loop below cannot see a
    // half-written file.
    writeFile(dir + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$XDG_OPEN_PROBE.tmp\"\n"
                                 "mv \"$XDG_OPEN_PROBE.tmp\" \"$XDG_OPEN_PROBE\"\n");
    std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    std::string const oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The scratch folder goes first in PATH so that the fake is found ahead of an installed
    // xdg-open; the old value stays behind it because the script still needs mv.
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    setenv("XDG_OPEN_PROBE", probe.c_str(), 1);
    // Spaces, a semicolon and a command substitution would split or change the name if a shell
    // ever read it.
    std::string const name = dir + "/my job; rm -rf x $(id).nc";
    bool const started = openWithDesktop(name);
    // The environment is restored before the first ASSERT, which could leave the test early and
    // pass the altered PATH on to later tests.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("XDG_OPEN_PROBE");
    ASSERT_TRUE(started);
    // The program runs on its own after the call returns, so its file is awaited for up to 500
    // times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(probe); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(probe), "1\n" + name + "\n");
}

TEST(PostSettings, DefaultsFollowTheUnitSystemAndStoredValuesWin)
{
    util::Parameterized post;
    setPostDefaults(post, true, "/posts", "/docs");
    EXPECT_EQ(post.getParam<int>(postTypeParam), 0);
    EXPECT_EQ(post.getParam<std::string>(postStartMacroParam), "/posts/Post-MM/default.krpst");
    EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), "/docs/Program.nc");
    // A second call on the same parameters overwrites the first defaults; the unit flag alone
    // moves the definition from Post-MM to Post-Inch.
    setPostDefaults(post, false, "/posts", "/docs");
    EXPECT_EQ(post.getParam<std::string>(postStartMacroParam), "/posts/Post-Inch/default.krpst");

    MemoryStore store;
    store.m_metric = false;
    util::Parameterized stored;
    stored.setParam(postOutputFilenameParam, std::string("/nc/a.nc"));
    stored.setParam("Other", 5);
    store.m_stored["Post"] = stored;
    // Three outcomes in one result: the stored output name beats the default, the definition that
    // was not stored falls back to the inch default, and the unrelated "Other" is carried along.
    util::Parameterized const working = loadPostSettings(store);
    EXPECT_EQ(working.getParam<std::string>(postOutputFilenameParam), "/nc/a.nc");
    EXPECT_EQ(working.getParam<std::string>(postStartMacroParam), "/posts/Post-Inch/default.krpst");
    EXPECT_EQ(working.getParam<int>("Other"), 5);
}

TEST(PostDialog, ChoosersAndTheOutputNameFollowTheSettings)
{
    EXPECT_EQ(outputChooserWildcard(0).rfind("All Files (*)|*|NC G-code Files (*.nc)|*.nc", 0), 0u);
    EXPECT_EQ(outputChooserWildcard(1).rfind("ASCII CLDATA Files (*.cl)|*.cl|", 0), 0u);
    EXPECT_EQ(definitionChooserWildcard().rfind("Corvane Post Definitions (*.krpst)|*.krpst", 0), 0u);
    // Only the folder part is used, and a bare file name yields none.
    EXPECT_EQ(chooserInitialFolder("/nc/job.nc"), "/nc");
    EXPECT_EQ(chooserInitialFolder("job.nc"), "");

    std::string const dir = scratchFolder("PostDialog");
    writeFile(dir + "/def.krpst", "section variables {\noutputName = \"[fileName]\"\noutputExtension = \"ngc\"\n}\n");
    util::Parameterized post = postParams(dir + "/old.krpst", "/nc/old.nc");
    chooseDefinition(post, dir + "/def.krpst", "/jobs/part.krxc");
    EXPECT_EQ(post.getParam<std::string>(postStartMacroParam), dir + "/def.krpst");
    // Put together from three sources: the folder "/nc" of the old output, the name "part" of the
    // project file, and the extension "ngc" from the chosen definition.
    EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), "/nc/part.ngc");
}

TEST(PostSettings, VariableMapRoundTripsAndBadArchivesReadAsEmpty)
{
    util::Parameterized post;
    // The length is given explicitly because the second value holds a NUL character; built from
    // the bare literal it would end after "x".
    std::map<std::string, std::string> const map = {{"a", "1"}, {"b", std::string("x\0y", 3)}};
    writeMapParam(post, postVariableMapParam, map);
    std::map<std::string, std::string> back;
    EXPECT_TRUE(readMapParam(post, postVariableMapParam, &back));
    EXPECT_EQ(back, map);

    std::map<std::string, std::string> none;
    EXPECT_FALSE(readMapParam(util::Parameterized(), postVariableMapParam, &none));
    // Text that is no archive, an empty text, and a valid archive cut off after 50 characters must
    // each be refused by returning false, not by throwing.
    for (std::string bad : {std::string("not an archive"), std::string(), post.getParam<std::string>(postVariableMapParam).substr(0, 50)}) {
        util::Parameterized broken;
        broken.setParam(postVariableMapParam, bad);
        EXPECT_FALSE(readMapParam(broken, postVariableMapParam, &none));
    }
    util::Parameterized wrongKind;
    // An integer under the map's name: a parameter of the wrong type has to read as a failure too.
    wrongKind.setParam(postVariableMapParam, 3);
    EXPECT_FALSE(readMapParam(wrongKind, postVariableMapParam, &none));
}

TEST(OperationCommands, FiltersOfferCommandsByKind)
{
    PostProject p;
    boost::shared_ptr<component::Component> op = p.addPostedOperation(1, 1);
    boost::shared_ptr<component::Component> mesh = boost::make_shared<component::TriMeshComponent>();
    boost::shared_ptr<component::Component> curve = boost::make_shared<component::CurveComponent>();
    // The rules behind the table: colour is refused as soon as an operation is selected but
    // allowed on an empty selection; translucency needs at least one mesh, whatever else is there;
    // posting needs operations and nothing else; the single-operation commands need exactly one.
    struct Case {
        SelectedComponents selected;
        bool color, translucency, post, single;
    } const cases[] = {
        {{}, true, false, false, false},
        {{mesh, curve}, true, true, false, false},
        {{curve}, true, false, false, false},
        {{mesh, op}, false, true, false, false},
        {{op}, false, false, true, true},
        {{op, op}, false, false, true, false},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        Case const& c = cases[i];
        EXPECT_EQ(acceptsChangeColor(c.selected), c.color) << i;
        EXPECT_EQ(acceptsToggleTranslucency(c.selected), c.translucency) << i;
        EXPECT_EQ(acceptsPostOperation(c.selected), c.post) << i;
        EXPECT_EQ(acceptsSingleOperation(c.selected), c.single) << i;
    }
}

TEST(OperationCommands, ColorAndTranslucencyAreOneUndoStepEach)
{
    PostProject p;
    boost::shared_ptr<component::TriMeshComponent> mesh = boost::make_shared<component::TriMeshComponent>();
    boost::shared_ptr<component::CurveComponent> curve = boost::make_shared<component::CurveComponent>();
    mesh->getMeshForWrite() = boost::make_shared<component::TriMeshComponent::Mesh>();
    p.project->beginTransaction("add");
    p.project->addComponent(mesh);
    p.project->addComponent(curve);
    p.project->endTransaction(true);
    std::vector<component::ComponentId> const both = {mesh->getId(), curve->getId()};
    // The commands drop the graphics; the view would build them again.
    auto selectBoth = [&]() {
        // Needed before every selection, since the previous command dropped the nodes that hold
        // it.
        mesh->buildModelGNode();
        curve->buildModelGNode();
        component::selectComponents(p.project, both);
        std::vector<component::ComponentId> now;
        component::getSelectedComponents(p.project, &now);
        // Guards the test's own setup: with an incomplete selection the checks that follow would
        // say nothing about the commands. A failing ASSERT leaves only this lambda, not the test.
        ASSERT_EQ(now, both);
    };
    selectBoth();
    applyColorToSelection(p.project, 255, 0, 0);
    // The components are packed as red, green, blue from the high byte down: (255, 0, 0) gives
    // 0xFF0000, and (0, 0, 255) below gives 0x0000FF.
    EXPECT_EQ(mesh->getParams().getParam<int>("Color"), 0xFF0000);
    EXPECT_EQ(curve->getParams().getParam<int>("Color"), 0xFF0000);
    std::string undoName;
    p.project->getUndoName(&undoName);
    EXPECT_EQ(undoName, changeColorTransaction);
    std::vector<component::ComponentId> selected;
    component::getSelectedComponents(p.project, &selected);
    // Applying a colour also clears the selection, which is why each further command selects again
    // first.
    EXPECT_TRUE(selected.empty());

    selectBoth();
    applyColorToSelection(p.project, 0, 0, 255);
    EXPECT_EQ(mesh->getParams().getParam<int>("Color"), 0x0000FF);

    // The mesh starts without the parameter, so the first toggle sets 1 and the second sets 0.
    for (int expected : {1, 0}) {
        selectBoth();
        toggleTranslucencyOfSelection(p.project);
        EXPECT_EQ(mesh->getParams().getParam<int>("Translucent"), expected);
        // The curve is selected along with the mesh, but toggling must not give it the parameter.
        EXPECT_FALSE(curve->getParams().hasParam("Translucent"));
    }
    p.project->getUndoName(&undoName);
    EXPECT_EQ(undoName, toggleTranslucencyTransaction);
}

// Shared setup: a mesh component holding an empty mesh, added in a transaction of its own.
boost::shared_ptr<component::TriMeshComponent> addEmptyMesh(PostProject& p)
{
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    mesh->getMeshForWrite() = boost::make_shared<component::TriMeshComponent::Mesh>();
    p.project->beginTransaction("add");
    p.project->addComponent(mesh);
    p.project->endTransaction(true);
    return mesh;
}

// Undo and redo of the two commands put the parameters back as they were.
TEST(OperationCommands, UndoAndRedoRestoreColorAndTranslucency)
{
    PostProject p;
    boost::shared_ptr<component::TriMeshComponent> mesh = addEmptyMesh(p);
    auto select = [&]() {
        mesh->buildModelGNode();
        component::selectComponent(p.project, mesh->getId());
    };
    select();
    applyColorToSelection(p.project, 0, 255, 0);
    select();
    toggleTranslucencyOfSelection(p.project);
    ASSERT_EQ(mesh->getParams().getParam<int>("Translucent"), 1);

    // Undo and redo put the recorded objects back in the project.
    component::ComponentId const id = mesh->getId();
    // Looks the component up by id each time. Undo and redo can put a different object in the
    // project, so the mesh pointer from above may no longer be the current one.
    auto params = [&]() -> util::Parameterized const& { return p.project->getComponent(id)->getParams(); };
    // Takes back the toggle alone. The parameter had not existed before, so it must be gone rather
    // than 0, while the colour stays.
    p.project->undo();
    EXPECT_FALSE(params().hasParam("Translucent"));
    EXPECT_EQ(params().getParam<int>("Color"), 0x00FF00);
    // The second undo must reach the colour change, so the selection made between the two commands
    // may not count as an undo step.
    p.project->undo();
    EXPECT_FALSE(params().hasParam("Color"));
    p.project->redo();
    EXPECT_EQ(params().getParam<int>("Color"), 0x00FF00);
    EXPECT_FALSE(params().hasParam("Translucent"));
    p.project->redo();
    EXPECT_EQ(params().getParam<int>("Translucent"), 1);
}

// Overrides the two entry points the commands call and counts the calls, so a test can tell which
// operation was reached without real editing or regeneration.
struct CountingOperation : component::OperationComponent {
    void edit() override { ++edits; }
    int regenerate() override
    {
        ++regenerations;
        return 0;
    }
    int edits = 0, regenerations = 0;
};

// Selections are in id order: the first selected is the lowest id.
TEST(OperationCommands, EditAndRegenerateReachOnlyTheFirstSelectedOperation)
{
    PostProject p;
    // Added before the operations, so it has the lowest id of the three.
    boost::shared_ptr<component::TriMeshComponent> mesh = addEmptyMesh(p);
    boost::shared_ptr<CountingOperation> first = p.addOperation<CountingOperation>();
    boost::shared_ptr<CountingOperation> second = p.addOperation<CountingOperation>();
    // The pointers are converted to the base type explicitly because a braced list in a range-for
    // needs one common element type.
    for (boost::shared_ptr<component::Component> c : {boost::shared_ptr<component::Component>(mesh),
                                                      boost::shared_ptr<component::Component>(first),
                                                      boost::shared_ptr<component::Component>(second)})
        c->buildModelGNode();

    EXPECT_FALSE(editFirstSelectedOperation(p.project));
    // Given in reverse on purpose: the lower id must win, not the order in which the ids are
    // passed.
    component::selectComponents(p.project, std::vector<component::ComponentId>{second->getId(), first->getId()});
    EXPECT_TRUE(editFirstSelectedOperation(p.project));
    EXPECT_TRUE(regenerateFirstSelectedOperation(p.project));
    EXPECT_EQ(first->edits, 1);
    EXPECT_EQ(first->regenerations, 1);
    // Neither count can be negative, so a sum of 0 means that neither method was called on the
    // second operation.
    EXPECT_EQ(second->edits + second->regenerations, 0);

    // A mesh first: nothing is edited, not even the operation after it.
    component::selectComponent(p.project, mesh->getId());
    EXPECT_FALSE(editFirstSelectedOperation(p.project));
    EXPECT_FALSE(regenerateFirstSelectedOperation(p.project));
    // The 1 is the edit from the earlier selection; the refused calls added none.
    EXPECT_EQ(first->edits + second->edits, 1);
}

TEST(PostProcess, RootAndOperationCoordinateSystemsPlaceTheOutput)
{
    PostProject p;
    // Without a coordinate system in the root group, positions stay as
    // they are.
    boost::shared_ptr<component::OperationComponent> plain = p.addPostedOperation(1, 1);
    geom::Transform root;
    EXPECT_FALSE(findRootTransform(p.project, &root));
    // With no root system found, the flag is false and the result is the identity transform.
    EXPECT_EQ(operationTransform(*plain, false, root), geom::Transform());

    // The root group holds a coordinate system shifted by (0, 5, 0) and the
    // operation's group one shifted by (10, 5, 0): (10, 0, 0) relative.
    boost::shared_ptr<component::AxesComponent> rootAxes = p.addAxes(component::test::translation(0, 5, 0));
    boost::shared_ptr<component::AxesComponent> shifted = p.addAxes(component::test::translation(10, 5, 0));
    p.project->beginTransaction("axes");
    // assign() replaces the whole list, so each group holds exactly this one coordinate system.
    p.root->getGeomIdsForWrite(0).assign(1, rootAxes->getId());
    p.geometry->getGeomIdsForWrite(0).assign(1, shifted->getId());
    p.project->endTransaction(true);
    boost::shared_ptr<component::OperationComponent> op = p.addPostedOperation(1, 1);

    ASSERT_TRUE(findRootTransform(p.project, &root));
    geom::Transform const t = operationTransform(*op, true, root);
    // The relative shift is (10, 5, 0) less (0, 5, 0), that is (10, 0, 0), so X 1 becomes 11.
    EXPECT_EQ(t.transformPoint(pt(1, 0, 0))[0], 11.0);

    std::string const dir = scratchFolder("RootAndOperationCoordinateSystemsPlaceTheOutput");
    writeFile(dir + "/def.krpst", simpleDefinition);
    std::ostringstream out;
    postProcess(postParams(dir + "/def.krpst"), {op}, out, {});
    // The same shift has to reach the posted text: the record says X 1 and the program says X11.
    EXPECT_EQ(out.str(), "START T1.\nG0 X11.\nEND\n");
}

}  // namespace

// The definition uses only the tool number and X, yet the post must still refuse an operation
// without its tool diameter and name the parameter in the message.
TEST_F(PostCommandFixture, AMissingOperationParameterIsNamed)
{
    boost::shared_ptr<component::OperationComponent> a = p.addPostedOperation(1, 1);
    p.project->beginTransaction("drop");
    a->getParamsForWrite().removeParam("Tool Diameter");
    p.project->endTransaction();
    component::selectComponents(p.project, std::vector<component::ComponentId>{a->getId()});
    std::map<std::string, std::string> request = {{"post_template", definition}, {"post_output", dir + "/missing-param.nc"}};
    std::ostringstream err;
    EXPECT_EQ(runPostWithTemplateAndOutput(p.project, request, store, err), -2);
    EXPECT_NE(err.str().find("\"Tool Diameter\""), std::string::npos) << err.str();
}
