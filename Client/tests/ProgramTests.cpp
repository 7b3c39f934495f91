// The real program started with no display: batch runs, usage errors and
// the command-line jobs, with and without the plug-ins they call.
#include "Client/CommandLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each test starts the program as a child process, waits for it to end, and judges it by its exit
// code, the text it wrote and, where probe plug-ins are used, the lines they logged. The fixture
// gives every test its own temp folder, which holds the settings, the captured output, the probe
// log and any private copy of the program. A test may run the program several times in that
// folder: the output files are truncated on each run, but the settings and the log stay until the
// test ends or removes them.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing log or output file shows up as
// a failed text comparison in the caller and not as an exception.
std::string readText(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    // Stays -1 when the process could not be started, a value that no finished run yields.
    int m_exitCode = -1;
    std::string m_out;
    std::string m_err;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/corvane-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload does not throw, so a failed clean-up cannot fail the test.
        // remove_all deletes symbolic links without following them, which keeps the linked
        // libraries and the probe plug-in folder intact.
        fs::remove_all(m_dir, ec);
    }

    // Runs the program with the environment of the tests, less any display,
    // with its settings under the temp folder.
    ProgramRun run(std::string const& program, std::vector<std::string> const& args)
    {
        std::vector<std::string> env;
        // environ ends with a null pointer. The two CORVANE_ variables are dropped as well as the
        // displays, because the fixture adds its own values below and a name should not occur
        // twice.
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            // rfind with position 0 can only match at the start, so this is a prefix test:
            // "DISPLAY=:0" is dropped, while "MY_DISPLAY=:0" is kept.
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                entry.rfind("CORVANE_SETTINGS_ROOT=", 0) == 0 || entry.rfind("CORVANE_PROBE_LOG=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("CORVANE_SETTINGS_ROOT=" + (m_dir / "settings").string());
        env.push_back("CORVANE_PROBE_LOG=" + logPath().string());
        env.push_back("LC_ALL=C");

        // posix_spawn wants arrays of non-const char pointers but does not change the strings,
        // hence the casts. The pointers refer to the caller's strings, which outlive the call, and
        // the first entry is the program path itself.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string const& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        // The pointers lead into the strings held by env, so env must be complete by now: a later
        // push_back could reallocate it and leave them dangling.
        for (std::string& entry : env)
            envp.push_back(&entry[0]);
        envp.push_back(nullptr);

        fs::path out = m_dir / "stdout.txt", err = m_dir / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 go to files and not to pipes, so the child cannot block on a full
        // pipe while the parent sits in waitpid.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ProgramRun result;
        // posix_spawn returns the error number itself and does not report through errno. The
        // result then still holds -1 and empty texts.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
            return result;
        }
        int status = 0;
        // The output files are read only after the child has ended, when everything it wrote is in
        // them.
        waitpid(pid, &status, 0);
        // Exit codes lie in 0 to 255, so adding 1000 keeps a death by signal apart from them:
        // signal 11 gives 1011.
        result.m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        result.m_out = readText(out);
        result.m_err = readText(err);
        return result;
    }
    ProgramRun run(std::vector<std::string> const& args) { return run(CORVANE_BIN_DIR "/CorvaneUniversal", args); }

    // A copy of the program whose plug-in folder holds the probe plug-ins
    // (or nothing).
    std::string programWithProbes(bool withPlugins = true)
    {
        // Call this once per test: copy_file and create_symlink throw when the target already
        // exists. A test that needs several runs keeps the returned path.
        fs::path bin = m_dir / "bin";
        fs::create_directories(bin);
        fs::copy_file(CORVANE_BIN_DIR "/CorvaneUniversal", bin / "CorvaneUniversal");
        for (char const* lib : {"libCorvaneUniversal.so", "libCorvaneModel.so", "libCorvaneResources.so"})
            fs::create_symlink(fs::path(CORVANE_BIN_DIR) / lib, bin / lib);
        if (withPlugins)
            fs::create_directory_symlink(CORVANE_PROBE_PLUGIN_DIR, bin / "Plugins");
        else
            fs::create_directory(bin / "Plugins");
        return (bin / "CorvaneUniversal").string();
    }

    fs::path logPath() const { return m_dir / "probe.log"; }
    // The expected text comes from the same CommandLine class the tests include, so a new option
    // does not need a second copy of the list here.
    std::string usage() const { return CommandLine().getUsage(); }

    fs::path m_dir;
};

TEST_F(ProgramTest, BatchRunStartsCreatesTheFirstDocumentAndExitsZero)
{
    ProgramRun result = run({"--batch"});
    EXPECT_EQ(result.m_exitCode, 0) << result.m_err;
    EXPECT_EQ(result.m_err, "");
    EXPECT_EQ(result.m_out, "");
    // The first document's File New empties the profile cache folder.
    EXPECT_TRUE(fs::is_directory(m_dir / "settings" / "cache"));
}

TEST_F(ProgramTest, UsageAndParseErrorsEndWithOneAndTheOptionList)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;  // prefix of stdout; the usage and an empty line follow
        std::string err;  // part of stderr; the usage follows
    };
    std::vector<Case> cases = {
        {{"--help"}, "", ""},
        {{"--post_template", "t.tpl"}, "You must specify a --post_output with --post_template\n\n", ""},
        {{"--help", "--post_template", "t.tpl"}, "You must specify a --post_output with --post_template\n\n", ""},
        {{"--regression_regen", "--load_file", "a.krxc"},
         "You must use the --regression_dir option with --regression_regen\n\n", ""},
        {{"--regression_regen", "--regression_dir", "d"}, "You must specify a .krxc file with --regression_regen\n\n",
         ""},
        {{"--regression_remake"}, "You must specify a .krxc file with --regression_remake\n\n", ""},
        {{"--bogus"}, "", "error: unrecognised option '--bogus'\n\n"},
        {{"--batch", "--toolpath_type"}, "", "error: the required argument for option '--toolpath_type' is missing"},
        {{"--post_output", "a", "--post_output", "b"}, "", "error: option '--post_output' cannot be specified more than once"},
        {{"--toolpath_type", "kr2x", "--params_xml", "p.xml"}, "", "error: --toolpath_type kr2x needs --geom_dxf\n\n"},
        {{"--toolpath_type", "kr3x"}, "", "error: --toolpath_type needs --params_xml\n\n"},
    };
    for (Case const& c : cases) {
        std::string line;
        for (std::string const& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        ProgramRun result = run(c.args);
        EXPECT_EQ(result.m_exitCode, 1);
        // An empty err marks a case whose whole answer goes to stdout. It is compared exactly, so
        // for "--help" stdout must be the usage plus one newline, and with "--post_template" added
        // the message must come before a single usage text.
        if (c.err.empty()) {
            EXPECT_EQ(result.m_out, c.out + usage() + "\n");
            EXPECT_EQ(result.m_err, "");
        } else {
            // Errors found while parsing leave stdout empty. On stderr the message and the usage
            // are searched for separately, so other text may surround them.
            EXPECT_EQ(result.m_out, "");
            EXPECT_NE(result.m_err.find(c.err), std::string::npos) << result.m_err;
            EXPECT_NE(result.m_err.find(usage()), std::string::npos) << result.m_err;
        }
    }
}

TEST_F(ProgramTest, JobsThatCannotRunExitNonZeroWithTheReason)
{
    struct Case {
        std::vector<std::string> args;
        // Every text listed must occur in stderr; their order is not checked.
        std::vector<std::string> err;
    };
    std::vector<Case> cases = {
        {{"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf", "g.dxf", "--batch"},
         {"Cannot read the parameter file \"p.xml\": No such file or directory"}},
        // Without a display the program never waits for a window.
        {{"--toolpath_type", "kr3x", "--params_xml", "p.xml"},
         {"Cannot read the parameter file \"p.xml\": No such file or directory",
          "createCorvane3xXMLSTL in Corvane3x.dll returned -2"}},
        {{"--toolpath_type", "KR2X", "--params_xml", "p.xml", "--batch"}, {"unknown --toolpath_type \"KR2X\""}},
        {{"--regression_regen", "--regression_dir", "d", "missing.krxc"}, {"error: cannot open missing.krxc"}},
    };
    for (Case const& c : cases) {
        // The trace reads two arguments, so each case here needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ProgramRun result = run(c.args);
        EXPECT_NE(result.m_exitCode, 0);
        for (std::string const& text : c.err)
            EXPECT_NE(result.m_err.find(text), std::string::npos) << result.m_err;
    }
}

// Without a display nothing is appended to the arguments: an option given
// last without its value is a usage error, not a file named "--batch"; a
// file given alone is opened, and one that cannot be is a failure.
TEST_F(ProgramTest, HeadlessRunsFailWhatTheyCannotDo)
{
    std::string const junk = (m_dir / "junk.krxc").string();
    {
        // The file exists but has no valid content, so the failure to open it comes from what it
        // holds and not from a missing path.
        std::ofstream out(junk);
        out << "not a project";
    }
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"--post_template", "t.krpst", "--post_output"}, "the required argument for option '--post_output'"},
        {{"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf"},
         "the required argument for option '--geom_dxf'"},
        {{"--load_file"}, "the required argument for option '--load_file'"},
        {{"--batch", "--load_file", junk}, "error: cannot open " + junk},
        {{junk}, "error: cannot open " + junk},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args.back());
        ProgramRun result = run(c.args);
        EXPECT_EQ(result.m_exitCode, 1);
        EXPECT_NE(result.m_err.find(c.err), std::string::npos) << result.m_err;
    }
    // The child inherits the working directory of the tests, so a stray output file with a
    // relative name would land there.
    EXPECT_FALSE(fs::exists("--batch"));
    EXPECT_FALSE(fs::exists(m_dir / "--batch"));
}

// A plug-in that is missing is reported once, with the reason.
TEST_F(ProgramTest, MissingPlugInIsReportedOnce)
{
    ProgramRun result = run(programWithProbes(false), {"--toolpath_type", "kr2x", "--params_xml", "p.xml",
                                                       "--geom_dxf", "g.dxf"});
    EXPECT_NE(result.m_exitCode, 0);
    std::size_t const first = result.m_err.find("Corvane3x");
    ASSERT_NE(first, std::string::npos) << result.m_err;
    // The second search starts at the end of the line with the first match, so a name repeated
    // within that one line still counts as one report.
    EXPECT_EQ(result.m_err.find("Corvane3x", result.m_err.find('\n', first)), std::string::npos) << result.m_err;
}

TEST_F(ProgramTest, BatchJobsReachThePlugInsOfTheProgramFolder)
{
    std::string program = programWithProbes();

    ProgramRun started = run(program, {"--batch"});
    EXPECT_EQ(started.m_exitCode, 0) << started.m_err;
    std::string log = readText(logPath());
    for (char const* module : {"Corvane3x", "PathKit", "KRVerify"})
        EXPECT_NE(log.find(std::string(module) + " init\n"), std::string::npos) << log;
    // With the log gone, what is read after the next run can only come from that run.
    fs::remove(logPath());

    // A toolpath job, then the post of what it made, then the end.
    ProgramRun result = run(program, {"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf", "g.dxf",
                                      "--post_template", "t.tpl", "--post_output", "o.nc", "--batch"});
    EXPECT_EQ(result.m_exitCode, 0) << result.m_err;
    EXPECT_EQ(result.m_err, "");
    log = readText(logPath());
    // Both lines are searched for as one string, so the post must directly follow the toolpath job
    // in the log. The parameters appear in alphabetical order, not in the order given on the
    // command line.
    std::string jobs = "Corvane3x createCorvane2xXMLDXF project batch=1 geom_dxf=g.dxf params_xml=p.xml\n"
                       "PathKit postProcessWithTemplateAndOutput project post_output=o.nc post_template=t.tpl\n";
    EXPECT_NE(log.find(jobs), std::string::npos) << log;

    // A job that throws: reported, and the batch run fails.
    ProgramRun failed = run(program, {"--toolpath_type", "kr3x", "--params_xml", "throw", "--part_stl", "p.stl"});
    EXPECT_NE(failed.m_exitCode, 0);
    EXPECT_NE(failed.m_err.find("createCorvane3xXMLSTL in Corvane3x.dll failed: probe job failed"),
              std::string::npos)
        << failed.m_err;
}

}  // namespace
