// The application object with a real display (CI runs these under
// xvfb-run): start-up with windows, the UI-thread queue on the event loop,
// and shutdown through the main window. Skipped without a display.
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/KrxRunnable.h"
#include "Client/ProgramMain.h"
#include "Client/RunnableQueue.h"
#include "Client/tests/HostTestSupport.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Common/Util/KeyValueStore.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"

#include <gtest/gtest.h>

#include <wx/filehistory.h>
#include <wx/frame.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Starts the client in two ways: inside the test process, through the wxWidgets entry calls, and
// as a child process run from a copied executable. Both work on a scratch folder that the fixture
// names in environment variables, so the tests judge the program by what it leaves there: the
// probe log, the settings store and the captured stderr, besides its exit status. In the first way
// a runnable that closes the window is queued before the event loop starts, because that closing
// is what makes the loop return.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string and no error, so
// a missing probe log shows up as a failed find in the test.
std::string readText(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Work item that closes the main window from within the event loop. Whether it ran is kept in a
// static, because the test hands the object to the queue and holds no pointer to it.
class ClosingRunnable : public KrxRunnable {
public:
    explicit ClosingRunnable(CCorvaneUniversalClientApp* app) : m_pApp(app) {}
    void run() override
    {
        s_ran = true;
        // The flag is set before this check, so a run that found no window still differs from no
        // run at all.
        if (wxFrame* frame = m_pApp->getMainFrame())
            frame->Close();
    }
    static bool s_ran;

private:
    CCorvaneUniversalClientApp* m_pApp;
};
bool ClosingRunnable::s_ran = false;

class ClientAppGuiTest : public GuiFolderTest {
protected:
    // setUpFolder returns false for two reasons: with skipped set there is no display, otherwise
    // the scratch folder could not be made. Either macro keeps googletest from running the test
    // body.
    void SetUp() override
    {
        if (!setUpFolder("corvane-gui")) {
            if (skipped)
                GTEST_SKIP() << "no display";
            FAIL() << "no scratch folder";
        }
    }
    // Also called after a skipped set-up; tearDownFolder then returns at once because m_dir is
    // empty.
    void TearDown() override { tearDownFolder(); }

    std::string writeProjectFile() { return writeNewProjectFile(m_dir); }

    // Starts the real program on the display, its plug-in folder holding
    // the probes; returns its exit code, stderr in *err.
    int runProgram(std::vector<std::string> const& args, std::string* err)
    {
        fs::path bin = m_dir / "bin";
        // Built on the first call; a second run in the same test uses the same folder.
        if (!fs::exists(bin)) {
            fs::create_directories(bin);
            // The executable is copied, not linked: a path read from /proc/self/exe follows a link
            // back to the build folder, while a copy stays beside the Plugins folder made here.
            fs::copy_file(CORVANE_BIN_DIR "/CorvaneUniversal", bin / "CorvaneUniversal");
            for (char const* lib : {"libCorvaneUniversal.so", "libCorvaneModel.so", "libCorvaneResources.so"})
                fs::create_symlink(fs::path(CORVANE_BIN_DIR) / lib, bin / lib);
            fs::create_directory_symlink(CORVANE_PROBE_PLUGIN_DIR, bin / "Plugins");
        }
        std::string program = (bin / "CorvaneUniversal").string();
        // posix_spawn takes pointers to writable, null-terminated strings. They point into program
        // and copy, so neither may change until the call has returned.
        std::vector<char*> argv{&program[0]};
        std::vector<std::string> copy = args;
        for (std::string& arg : copy)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        fs::path errFile = m_dir / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncating keeps the text of an earlier run out of *err.
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        // Passing environ hands the child the settings root and log path that setUpFolder put
        // there.
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        // Waits without a time limit, so a program that never ends hangs the test. The stderr file
        // is complete only after this.
        waitpid(pid, &status, 0);
        *err = readText(errFile);
        // A death by signal is moved out of the range of exit codes, 0 to 255: signal 11 gives
        // 1011. The -1 above means the program was not started.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

};

TEST_F(ClientAppGuiTest, StartsWithTheNamedFileRunsQueuedWorkAndShutsDownThroughTheWindow)
{
    std::string file = writeProjectFile();
    RecordingSink sink;

    CCorvaneUniversalClientApp* app = new CCorvaneUniversalClientApp;
    // Has to come before wxEntryStart, which then takes this object as the application.
    // wxEntryCleanup deletes it, so the test does not.
    wxApp::SetInstance(app);
    // The file goes to the application directly; the argv given to wxWidgets below holds just the
    // program name.
    app->setArguments({file});
    int argc = 1;
    char arg0[] = "ClientGuiTests";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(app->CallOnInit());

    ASSERT_NE(app->getMainFrame(), nullptr);
    EXPECT_TRUE(app->getMainFrame()->IsShown());
    EXPECT_EQ(app->getDocument().getPathName(), file);
    EXPECT_EQ(app->getPluginManager().getModules().size(), 3u);
    ASSERT_EQ(app->getRecentFileList()->GetCount(), 1u);
    EXPECT_EQ(app->getRecentFileList()->GetHistoryFile(0).utf8_string(), file);

    // Work queued for the UI thread runs from the event loop; it closes the
    // window, which ends the loop.
    getUiThreadQueue().queueRunnable(boost::shared_ptr<KrxRunnable>(new ClosingRunnable(app)));
    EXPECT_EQ(app->OnRun(), 0);
    EXPECT_TRUE(ClosingRunnable::s_ran);
    EXPECT_EQ(app->getMainFrame(), nullptr);
    // Must come before wxEntryCleanup, after which app is a dangling pointer.
    app->OnExit();
    wxEntryCleanup();

    std::string log = readText(m_dir / "probe.log");
    EXPECT_NE(log.find("Corvane3x destroy\n"), std::string::npos) << log;
    std::string values = ProfileSettings::getUserRegistryPath(ProfileSettings::getDefaultRoots());
    // Opens the store anew after shutdown, so the entry is known to have been written out and not
    // just held in memory.
    EXPECT_EQ(util::KeyValueStore(values).getString("Recent File List/File1", ""), file);
    EXPECT_TRUE(sink.m_messages.empty());
}

TEST_F(ClientAppGuiTest, ProgramWithWindowsEndsAfterARegressionOrAUsageError)
{
    std::string file = writeProjectFile();
    std::string err;
    // A regression run starts the program with its window and ends it.
    EXPECT_EQ(runProgram({"--regression_remake", file}, &err), 0) << err;
    std::string log = readText(m_dir / "probe.log");
    EXPECT_NE(log.find("Corvane3x runRegressionRemake project\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Corvane3x destroy\n"), std::string::npos) << log;

    // A usage error found after the window exists still ends the program.
    EXPECT_EQ(runProgram({"--post_template", "t.tpl"}, &err), 1) << err;
}

}  // namespace
