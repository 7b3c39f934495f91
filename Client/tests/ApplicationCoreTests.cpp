// The application's toolkit-free core in process: the regression runs of
// the command line on a real project file, the plug-in folder shared by the
// host and the calls by name, and the transaction left open by a failed
// plug-in call.
#include "Client/ApplicationCore.h"
#include "Client/ProgramMain.h"
#include "Client/tests/HostTestSupport.h"
#include "Common/Util/KeyValueStore.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory, with the settings root and the probe log inside it.
// The environment variables and the plug-in folder belong to the whole process, so they are set
// before a test makes a core and reset afterwards.
class ApplicationCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/corvane-appcore-XXXXXX";
        // A fatal failure here keeps the test body from running, so no test works without its own
        // directory.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ::setenv("CORVANE_SETTINGS_ROOT", (m_dir / "settings").c_str(), 1);
        ::setenv("CORVANE_PROBE_LOG", log().c_str(), 1);
        plugin::setPluginFolder(CORVANE_PROBE_PLUGIN_DIR);
    }
    void TearDown() override
    {
        plugin::setPluginFolder("");
        ::unsetenv("CORVANE_PROBE_LOG");
        ::unsetenv("CORVANE_SETTINGS_ROOT");
        // With an error code remove_all does not throw, so a leftover file cannot make a passed
        // test fail.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path log() const { return m_dir / "probe.log"; }
    std::string readLog() const
    {
        // A log that does not exist reads as an empty string. The checks that a call is absent
        // therefore also hold when no plug-in has written anything since the log was removed.
        std::ifstream in(log());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A project file written by the document.
    std::string writeProjectFile() { return writeNewProjectFile(m_dir); }
    int run(std::vector<std::string> const& args)
    {
        // Every run gets a new core, as a new start of the program would. The error text is kept
        // for the checks and failure messages; the normal output is dropped.
        client::ApplicationCore core;
        std::ostringstream out, err;
        int code = core.runHeadless(args, out, err);
        m_err = err.str();
        return code;
    }

    fs::path m_dir;
    std::string m_err;
    // Lives as long as the fixture, so its messages add up over all the runs of one test and the
    // counts below are totals.
    RecordingSink m_sink;
};

TEST_F(ApplicationCoreTest, StartUpSelectsTheConfiguredProfileAndLoadsThePluginFolder)
{
    // The stream below creates a file but no folders, so the folder must be there first. The
    // temporary stream closes at the end of its statement, which puts the line on disk before the
    // core is made.
    fs::create_directories(m_dir / "settings" / "machine" / ProfileSettings::makerFolder);
    std::ofstream(ProfileSettings::getMachineRegistryPath(ProfileSettings::getDefaultRoots()))
        << "Settings/Profile=Shop\n";
    client::ApplicationCore core;
    // The global accessor and the core must give the same settings object, or a profile selected
    // through one would not show in the other.
    EXPECT_EQ(::getProfileSettings(), core.getProfileSettings());
    core.selectConfiguredProfile();
    std::string profile;
    core.getProfileSettings()->getProfile(&profile);
    EXPECT_EQ(profile, "Shop");

    EXPECT_TRUE(core.loadPlugins());
    EXPECT_EQ(core.getPluginManager().getModules().size(), 3u);
    // The second member is the module's path; its parent shows that the host loaded from the
    // folder set through plugin::setPluginFolder.
    for (auto const& module : core.getPluginManager().getModules())
        EXPECT_EQ(fs::path(module.second).parent_path(), fs::path(plugin::getPluginFolder()));
}

TEST_F(ApplicationCoreTest, WorkspaceOfAnotherVersionIsDiscardedOnceAndRecentFilesKeepFour)
{
    client::ApplicationCore core;
    std::string file = ProfileSettings::getUserRegistryPath(core.getProfileSettings()->getRoots());
    fs::create_directories(fs::path(file).parent_path());
    // The seed has a Workspace key without the KRX_V08 marker, and one key outside Workspace that
    // must survive the clean-up.
    std::ofstream(file) << "Other/Key=kept\nWorkspace/Pane=old\n";
    core.checkWorkspaceVersion();
    util::KeyValueStore first(file);
    EXPECT_FALSE(first.hasKey("Workspace/Pane"));
    EXPECT_TRUE(first.hasKey("Workspace/KRX_V08"));
    EXPECT_EQ(first.getString("Other/Key", ""), "kept");

    // The marker is now in the file, so a second check must leave a layout written since then
    // alone.
    util::KeyValueStore layout(file);
    layout.setString("Workspace/Pane", "new");
    ASSERT_TRUE(layout.flush());
    core.checkWorkspaceVersion();
    EXPECT_EQ(util::KeyValueStore(file).getString("Workspace/Pane", ""), "new");

    // Five paths go in and the first four come back in the same order; /e.krxc is dropped.
    EXPECT_TRUE(core.writeRecentFiles({"/a.krxc", "/b.krxc", "/c.krxc", "/d.krxc", "/e.krxc"}));
    EXPECT_EQ(core.readRecentFiles(), (std::vector<std::string>{"/a.krxc", "/b.krxc", "/c.krxc", "/d.krxc"}));
    // A shorter list replaces the longer one: if File2 to File4 kept their old values, the read
    // would return more than /z.krxc.
    EXPECT_TRUE(core.writeRecentFiles({"/z.krxc"}));
    EXPECT_EQ(core.readRecentFiles(), std::vector<std::string>{"/z.krxc"});
    EXPECT_EQ(util::KeyValueStore(file).getString("Recent File List/File1", ""), "/z.krxc");
    EXPECT_EQ(util::KeyValueStore(file).getString("Workspace/Pane", ""), "new");
}

TEST_F(ApplicationCoreTest, MissingPluginFolderIsReportedAndTheRunGoesOn)
{
    plugin::setPluginFolder((m_dir / "none").string());
    // The missing folder costs one message but not the exit code, which stays 0.
    EXPECT_EQ(run({"--batch"}), 0) << m_err;
    ASSERT_EQ(m_sink.m_messages.size(), 1u);
    EXPECT_NE(m_sink.m_messages[0].m_text.find("No plug-ins loaded"), std::string::npos);
}

TEST_F(ApplicationCoreTest, RegressionRunsOpenCallSaveCloseAndExitWithTheResult)
{
    std::string file = writeProjectFile();
    fs::path results = m_dir / "results";
    fs::create_directory(results);

    // The project is given here as a bare file name and in the next run with --load_file; both
    // forms must reach the same open.
    EXPECT_EQ(run({"--regression_regen", "--regression_dir", results.string(), file}), 0) << m_err;
    EXPECT_TRUE(fs::exists(results / "regression.krxc"));
    // The probe logs the plug-in, the export, the word project and then the request, which for
    // this call is the results directory.
    std::string expected = "Corvane3x runRegressionRegen project " + results.string() + "\n";
    EXPECT_NE(readLog().find(expected), std::string::npos) << readLog();
    // Closing the document lets every plug-in know.
    EXPECT_NE(readLog().find("Corvane3x destroy\n"), std::string::npos);

    fs::path differs = m_dir / "differs";
    fs::create_directory(differs);
    // A result of 1 does not stop the save: the project copy is written all the same, and the 1
    // still becomes the exit code.
    EXPECT_EQ(run({"--regression_regen", "--regression_dir", differs.string(), "--load_file", file}), 1);
    EXPECT_TRUE(fs::exists(differs / "regression.krxc"));

    // Verification runs end with the call's result, without saving.
    fs::remove(log());
    fs::path verify = m_dir / "verify";
    fs::create_directory(verify);
    // Verify2 comes first on the command line, yet only Verify1 is called, so the order of the
    // options does not decide.
    EXPECT_EQ(run({"--regression_regen", "--regression_dir", verify.string(), "--ToolpathVerify2",
                   "--ToolpathVerify1", file}),
              0);
    EXPECT_NE(readLog().find("KRVerify runRegressionToolpathVerify1 project"), std::string::npos);
    EXPECT_EQ(readLog().find("runRegressionToolpathVerify2"), std::string::npos);
    EXPECT_FALSE(fs::exists(verify / "regression.krxc"));

    // Without the verification plug-in nothing is checked: the run fails and
    // its report says why.
    plugin::setPluginFolder((m_dir / "none").string());
    EXPECT_EQ(run({"--regression_regen", "--regression_dir", verify.string(), "--ToolpathVerify1", file}), -2);
    // The remake below needs the probe plug-ins again.
    plugin::setPluginFolder(CORVANE_PROBE_PLUGIN_DIR);
    {
        std::ifstream in(verify / "dump.txt");
        // The extra parentheses around the first iterator keep this line from being parsed as a
        // function declaration.
        std::string const report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(report.find("\"KRVerify.dll\" cannot be loaded"), std::string::npos) << report;
        EXPECT_NE(report.find("nothing was checked"), std::string::npos) << report;
    }

    auto writeTime = fs::last_write_time(file);
    EXPECT_EQ(run({"--regression_remake", file}), 0) << m_err;
    EXPECT_NE(readLog().find("Corvane3x runRegressionRemake project"), std::string::npos);
    // Equal times are accepted because a file rewritten within one tick of the file clock keeps
    // the same time.
    EXPECT_GE(fs::last_write_time(file), writeTime);

    // A file that is no project: no plug-in call, a failed run.
    std::ofstream(m_dir / "broken.krxc") << "not a project";
    // The remake above left its own line in the log, which the last check of this test would
    // otherwise find.
    fs::remove(log());
    EXPECT_EQ(run({"--regression_remake", (m_dir / "broken.krxc").string()}), 1);
    EXPECT_NE(m_err.find("cannot open"), std::string::npos) << m_err;
    EXPECT_EQ(readLog().find("runRegressionRemake"), std::string::npos);
}

// A project opened with entries dropped is never saved over by a batch run:
// the remake that would make the loss permanent fails and the file stays.
// A regression run over it fails too, whatever it found in what was read,
// and says so in its report.
TEST_F(ApplicationCoreTest, RegressionRunsOverADamagedProjectFail)
{
    std::string const bytes = projectFileWithUnknownEntry();
    std::string file = (m_dir / "damaged.krxc").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_EQ(run({"--regression_remake", file}), 1);
    EXPECT_NE(m_err.find("nothing was remade and " + file + " was left as it was"), std::string::npos) << m_err;
    // The remake is refused before the plug-in is called, not merely left unsaved afterwards.
    EXPECT_EQ(readLog().find("runRegressionRemake"), std::string::npos);
    std::ifstream in(file, std::ios::binary);
    // Compared byte for byte, in binary mode on both sides, so even a rewrite with equal content
    // but another layout would show.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);

    fs::path const results = m_dir / "results";
    fs::create_directories(results);
    // Unlike the remake, the regression call still runs here; the dropped entry then makes the
    // exit code 1.
    EXPECT_EQ(run({"--regression_regen", "--regression_dir", results.string(), file}), 1);
    EXPECT_NE(readLog().find("runRegressionRegen"), std::string::npos);
    // The file holds one unknown entry, hence the count of 1. The same sentence must appear on the
    // error stream and in dump.txt.
    std::string const why = "1 component entries of " + file + " could not be read";
    EXPECT_NE(m_err.find(why), std::string::npos) << m_err;
    std::ifstream report(results / "dump.txt");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()).find(why),
              std::string::npos);
}

// Open, like New, starts from an empty profile cache folder.
TEST_F(ApplicationCoreTest, OpenEmptiesTheCacheFolder)
{
    std::string file = writeProjectFile();
    client::ApplicationCore core;
    core.selectConfiguredProfile();
    // The folder is asked for only after the profile is selected, as it is the cache of that
    // profile.
    fs::path cache = core.getProfileSettings()->getCacheFolder();
    fs::create_directories(cache);
    std::ofstream(cache / "stale.xml") << "<old/>";
    std::string error;
    ASSERT_TRUE(core.openDocument(file, &error)) << error;
    // is_empty throws for a path that does not exist, so this also checks that the folder itself
    // is still there.
    EXPECT_TRUE(fs::is_empty(cache));
}

TEST_F(ApplicationCoreTest, FailedPluginCallsLeaveNoTransactionOpen)
{
    client::ApplicationCore core;
    ASSERT_TRUE(core.loadPlugins());
    ASSERT_TRUE(core.newDocument());
    boost::shared_ptr<component::Project> project = core.getDocument().getProject();

    // A job called by name.
    CommandLineJobs::RequestMap request(new std::map<std::string, std::string>{{"params_xml", "throw"}});
    EXPECT_NE(core.callPlugin("Corvane3x.dll", "createCorvane3xXMLSTL", request), 0);
    EXPECT_FALSE(project->isTransactionOpen());

    // A menu command through the host.
    int commandId = 0;
    // The host hands out the command ids, so the probe's command is found by its help text; 0
    // stands for not found.
    for (auto const& command : core.getPluginManager().getCommands())
        if (command.second.m_helpText == "Probe Corvane3x")
            commandId = command.first;
    ASSERT_NE(commandId, 0);
    EXPECT_FALSE(core.getPluginManager().runCommand(commandId, project));
    EXPECT_FALSE(project->isTransactionOpen());
    // One message for the job called by name and one for the menu command, counted over the whole
    // test.
    EXPECT_EQ(m_sink.m_messages.size(), 2u);
}

TEST(ProgramMainTest, BatchHelpAndBadCommandLinesRunWithoutWindows)
{
    struct Case {
        std::vector<std::string> args;
        bool console;
    };
    // A line the option parser refuses, such as --bogus or a repeated --post_output, needs the
    // console for its message. A lone --post_template does parse, so it is not counted here,
    // although CommandLine later refuses it for want of --post_output.
    std::vector<Case> cases = {
        {{"--batch"}, true},
        {{"--help"}, true},
        {{"--bat"}, true},  // the option library accepts unambiguous prefixes
        {{"--bogus"}, true},
        {{"--post_output", "a", "--post_output", "b"}, true},
        {{}, false},
        {{"part.krxc"}, false},
        {{"--post_template", "t.tpl"}, false},
    };
    for (Case const& c : cases) {
        std::string line;
        for (std::string const& arg : c.args)
            line += arg + " ";
        EXPECT_EQ(client::wantsConsoleRun(c.args), c.console) << line;
    }
}

}  // namespace
