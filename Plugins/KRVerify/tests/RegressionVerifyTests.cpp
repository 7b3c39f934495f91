// The regression check on the kernel, headless: a clean job passes with no
// dump; a job that runs the shank into the stock fails with "dump.txt"
// saying where it stopped.
#include "Plugins/KRVerify/RegressionVerify.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyWorker.h"
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Client/ProjectFile.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/StockMeshes.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Runs the regression check in two ways: in-process through runRegressionVerify on a project built
// in memory, and as a child process on a saved job file. RegressionHost gives each test a clean
// set of hooks and a scratch folder, and the result is read back from the return value and from
// the dump left in that folder. The in-process tests share global hooks, commands and state, so
// only one host may exist at a time. writeRegressionDump is also tested alone with fixed values.
extern char** environ;

using namespace krverify;

namespace {

exchange::ToolpathRecord rapid(double x, double y, double z)
{
    return exchange::RapidMove{geom::PointNd<3>(x, y, z)};
}

exchange::ToolpathRecord linear(double x, double y, double z)
{
    return exchange::LinearMove{geom::PointNd<3>(x, y, z)};
}

// The hooks are global and the message hook captures this, so a host must stay where it was built
// and outlive the run. The destructor puts the hooks back before that pointer goes stale.
struct RegressionHost {
    std::vector<std::string> messages;
    std::filesystem::path folder;

    RegressionHost()
    {
        resetVerifyHostHooks();
        VerifyHostHooks& h = verifyHostHooks();
        h.statusText = [](std::string const&, int, unsigned) {};
        h.clearStatus = [] {};
        h.message = [this](std::string const& c, std::string const& t) { messages.push_back(c + ": " + t); };
        h.playStopImage = [](bool, bool) {};
        h.enableCommands = [] {};
        h.restoreViewRendering = [] {};
        test::useKernelCutters();
        clearVerifyCommands();
        dropMWVerifyState();
        folder = std::filesystem::temp_directory_path() /
                 ("krverify-regression-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name depends only on the seed and the test's name, so hosts of the same test
        // get the same path. Emptying it first keeps an old dump from being taken for a new one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~RegressionHost()
    {
        std::filesystem::remove_all(folder);
        dropMWVerifyState();
        resetVerifyHostHooks();
        resetVerifyWorkerHooks();
        // This flag is global too; left true, it would carry over into later tests of the same
        // process.
        regressionMode = false;
    }
};

// A file that can't be opened gives an empty string, so a missing dump shows up as a failed text
// check.
std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

exchange::FeedRate feed100()
{
    exchange::FeedRate f;
    f.feedrate = 100;
    return f;
}

}  // namespace

// Both variants: a slot within the flutes passes and leaves no dump (an
// empty operation after it ends the run too). A
// plunge 12 mm below the block's bottom goes down its own hole; the move
// sideways after it (record 4) drives the shank through the stock and
// stops there.
TEST(RegressionVerify, CleanJobPassesAndShankIntoTheStockStopsWithADump)
{
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        {
            RegressionHost host;
            component::test::StructuredProject p;
            test::blockJob(p, {rapid(5, 20, 20), feed100(), linear(5, 20, 8), linear(35, 20, 8), rapid(35, 20, 20)});
            // The last operation has no records: the run still ends.
            test::blockJob(p, {}, false);
            EXPECT_EQ(runRegressionVerify(p.project, host.folder.string(), variant), 0);
            EXPECT_FALSE(std::filesystem::exists(host.folder / "dump.txt"));
            EXPECT_TRUE(host.messages.empty());
        }
        {
            // The first host must be gone by now, as its destructor deletes this same folder and
            // resets the hooks.
            RegressionHost host;
            component::test::StructuredProject p;
            // Records count from 0 and the feed rate is one of them: rapid 0, feed 1, z 12 is 2,
            // the plunge to -12 is 3, the sideways move 4.
            auto op = test::blockJob(p, {rapid(20, 20, 20), feed100(), linear(20, 20, 12), linear(20, 20, -12),
                                  linear(30, 20, -12), rapid(30, 20, 20)});
            EXPECT_EQ(runRegressionVerify(p.project, host.folder.string(), variant), 1);
            std::string const dump = readFile(host.folder / "dump.txt");
            EXPECT_EQ(dump.rfind("Stop on Collision at (", 0), 0u) << dump;
            // The newlines on both sides pin the whole line, so record 40 would not pass for 4.
            EXPECT_NE(dump.find("\nOperation Id: " + std::to_string(op->getId()) + " Record Number: 4\n"),
                      std::string::npos)
                << dump;
            EXPECT_NE(dump.find("<record class_id="), std::string::npos) << dump;
            // The XML archive writes its closing tag when it is destroyed, so finding it shows
            // that the record was written to the end.
            EXPECT_NE(dump.find("</boost_serialization>"), std::string::npos) << dump;
        }
    }
}

// With no stock nothing was verified: that is no pass.
TEST(RegressionVerify, NoStockFails)
{
    RegressionHost host;
    component::test::StructuredProject p;
    test::blockJob(p, {rapid(5, 20, 20), linear(5, 20, 8)}, false);
    // The same result as a collision but with no dump, so a missing dump alone does not mean a
    // pass.
    EXPECT_EQ(runRegressionVerify(p.project, host.folder.string(), 0), 1);
    EXPECT_FALSE(std::filesystem::exists(host.folder / "dump.txt"));
}

// A collision prints its own point and ignores the gouges; a gouge prints its list, and drops "at"
// when the list is empty. Numbers keep the stream's default six digits: 3.1234567 becomes 3.12346.
TEST(RegressionVerify, DumpFirstLine)
{
    double const at[3] = {1.5, -2, 3.1234567};
    exchange::ToolpathRecord record = linear(1, 2, 3);
    struct Case {
        bool collision;
        std::vector<std::array<double, 3>> gouges;
        char const* line;
    } const cases[] = {
        {true, {{9, 9, 9}}, "Stop on Collision at (1.5,-2,3.12346)"},
        {false, {{1, 2, 3}, {4, 5, 6}}, "Stop on Gouge at (1,2,3)(4,5,6)"},
        {false, {}, "Stop on Gouge"},
    };
    for (Case const& c : cases) {
        std::ostringstream out;
        writeRegressionDump(out, c.collision, at, c.gouges, 7, 42, record);
        std::istringstream in(out.str());
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        EXPECT_EQ(first, c.line);
        EXPECT_EQ(second, "Operation Id: 7 Record Number: 42");
    }
}

namespace {

// The program's exit code for a regression verification of `file`, run
// with no display and its settings in `folder`.
int runProgram(std::filesystem::path const& folder, std::string const& file)
{
    std::string const program = CORVANE_BIN_DIR "/CorvaneUniversal";
    std::vector<std::string> args = {program, "--regression_regen", "--regression_dir", folder.string(),
                                     "--ToolpathVerify1", file};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The "=" makes this match whole variable names only. The inherited settings root is
        // dropped so that the one added below is the only one.
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("CORVANE_SETTINGS_ROOT=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("CORVANE_SETTINGS_ROOT=" + (folder / "settings").string());
    // These arrays point into the strings of args and env, so neither vector may change from here
    // until the spawn.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // posix_spawn finds the end of both arrays by their null pointer.
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = 0;
    // An error comes back as a nonzero return value; -1 can't be confused with an exit code, which
    // is 0 to 255.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 1000 plus its number, for example 1011 for signal 11, so a
    // crash never looks like the failing result 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The stream closes on return, so the file is complete before the caller starts the program on it.
std::string saveJob(std::filesystem::path const& folder, std::vector<exchange::ToolpathRecord> records)
{
    component::test::StructuredProject p;
    test::blockJob(p, std::move(records));
    std::string const path = (folder / "job.krxc").string();
    std::ofstream out(path, std::ios::binary);
    client::ProjectFile::write(out, p.project, client::ProjectFileThumbnail());
    return path;
}

}  // namespace

// The program run from the command line ends with the run's result.
TEST(RegressionVerify, ProgramExitsWithTheResult)
{
    // Only the scratch folder matters here: the hooks set in this process don't reach the child.
    RegressionHost host;
    // Separate folders keep the dump and the settings of one run away from the other.
    std::filesystem::path const clean = host.folder / "clean", crash = host.folder / "crash";
    std::filesystem::create_directories(clean);
    std::filesystem::create_directories(crash);
    EXPECT_EQ(runProgram(clean, saveJob(clean, {rapid(5, 20, 20), feed100(), linear(5, 20, 8), linear(35, 20, 8)})), 0);
    EXPECT_FALSE(std::filesystem::exists(clean / "dump.txt"));
    EXPECT_EQ(runProgram(crash, saveJob(crash, {rapid(20, 20, 20), feed100(), linear(20, 20, -12), linear(30, 20, -12)})),
              1);
    EXPECT_EQ(readFile(crash / "dump.txt").rfind("Stop on Collision at (", 0), 0u);
}
