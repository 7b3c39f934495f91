/*
 * Drives CommandLine with scripted jobs in place of the real application, so no project, plug-in
 * or window is needed. A test passes an argument list to run; CommandLine parses it and calls back
 * into FakeJobs, which writes each action to one list and answers with preset results. The tests
 * then compare the outcome, both output texts and the exact order of the calls. Since the list and
 * the presets last for a whole test, a test with several runs clears or replaces them in between.
 */
#include "Client/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Records every call as one line; results are scripted per export name.
class FakeJobs : public CommandLineJobs {
public:
    void prepareRegressionWindow() override { m_calls.push_back("prepare"); }
    bool openDocument(std::string const& path, std::string* error) override
    {
        // Recorded before the throw and the failure below, so an attempt to open shows in the list
        // however it ends.
        m_calls.push_back("open " + path);
        if (m_openThrows)
            throw std::runtime_error("not a project file");
        // The caller may pass no place for the reason, so the pointer is checked before it is
        // written.
        if (!m_openResult && error)
            *error = "no such file";
        return m_openResult;
    }
    bool saveDocument(std::string const& path, std::string* error) override
    {
        // Gives no reason when it fails, which is why the expected save error ends right after the
        // file name.
        m_calls.push_back("save " + path);
        return m_saveResult;
    }
    std::size_t droppedEntries() const override { return m_dropped; }
    void closeDocument() override { m_calls.push_back("close"); }
    int callPlugin(std::string const& dll, std::string const& proc) override
    {
        // call1 marks the form without a request and call2 the two forms with one, so a test also
        // sees which overload was used.
        m_calls.push_back("call1 " + dll + " " + proc);
        return resultOf(proc);
    }
    int callPlugin(std::string const& dll, std::string const& proc,
                   boost::shared_ptr<std::string> const& request) override
    {
        // The request is dereferenced unchecked: callers of this form must pass a string.
        m_calls.push_back("call2 " + dll + " " + proc + " " + *request);
        return resultOf(proc);
    }
    int callPlugin(std::string const& dll, std::string const& proc, RequestMap const& request) override
    {
        std::string text = "call2 " + dll + " " + proc;
        // The map yields its entries sorted by key, so the expected texts list the keys
        // alphabetically, whatever the order on the command line.
        for (auto const& entry : *request)
            text += " " + entry.first + "=" + entry.second;
        m_calls.push_back(text);
        return resultOf(proc);
    }

    int resultOf(std::string const& proc) const
    {
        auto it = m_results.find(proc);
        // An export without a scripted result succeeds with 0.
        return it == m_results.end() ? 0 : it->second;
    }

    std::vector<std::string> m_calls;
    std::map<std::string, int> m_results;
    bool m_openResult = true;
    bool m_openThrows = false;
    bool m_saveResult = true;
    std::size_t m_dropped = 0;
};

struct RunResult {
    CommandLineOutcome m_outcome;
    std::string m_out;
    std::string m_err;
};

class CommandLineTest : public ::testing::Test {
protected:
    RunResult run(std::vector<std::string> const& args, bool batch = false)
    {
        std::ostringstream out, err;
        RunResult result;
        // The batch flag is handed over beside the arguments, not added to them, so a test can
        // tell it from a --batch option.
        result.m_outcome = m_commandLine.run(args, m_jobs, out, err, batch);
        result.m_out = out.str();
        result.m_err = err.str();
        return result;
    }
    std::string usage() const { return m_commandLine.getUsage(); }

    CommandLine m_commandLine;
    FakeJobs m_jobs;
};

}  // namespace

TEST_F(CommandLineTest, HelpListsTheOptionsInOrderAndEndsWithOne)
{
    RunResult r = run({"--help"});
    EXPECT_TRUE(r.m_outcome.m_exit);
    // Help ends the run with 1, not 0, although it is no error and leaves the error stream empty.
    EXPECT_EQ(1, r.m_outcome.m_exitCode);
    EXPECT_EQ(usage() + "\n", r.m_out);
    EXPECT_EQ("", r.m_err);
    EXPECT_EQ(0u, r.m_out.find("Allowed options:\n"));
    // Starting from 0 works because the heading stands at position 0, so even the first option is
    // found beyond it.
    std::string::size_type last = 0;
    // The space after each name makes the search match the whole option and not the start of a
    // longer one.
    for (char const* option : {"--help ", "--regression_dir ", "--regression_regen ", "--regression_remake ",
                               "--ToolpathCompare ", "--ToolpathVerify1 ", "--ToolpathVerify2 ", "--load_file ",
                               "--batch ", "--params_xml ", "--toolpath_type ", "--part_stl ", "--stock_stl ",
                               "--check_stl ", "--geom_dxf ", "--post_template ", "--post_output "}) {
        std::string::size_type at = r.m_out.find(option);
        ASSERT_NE(std::string::npos, at) << option;
        EXPECT_GT(at, last) << option;
        last = at;
    }
    for (char const* text : {"output this help message", "choose a toolpath mode (can be \"kr2x\" or \"kr3x\")",
                             "run in batch mode (exit after processing)", "\u201cStop on Collision\u201d"})
        EXPECT_NE(std::string::npos, r.m_out.find(text)) << text;
    // Asking for help must not open, call or save anything.
    EXPECT_TRUE(m_jobs.m_calls.empty());
}

TEST_F(CommandLineTest, UsageErrorsPrintTheirMessageAndTheOptions)
{
    struct Case {
        std::vector<std::string> args;
        char const* message;
    };
    // The second case shows that the missing --post_output is reported even when --help is given.
    // The fourth names its file with --load_file and gets the same message as the bare file name
    // in the third.
    Case const cases[] = {
        {{"--post_template", "t.tpl"}, "You must specify a --post_output with --post_template"},
        {{"--help", "--post_template", "t.tpl"}, "You must specify a --post_output with --post_template"},
        {{"--regression_regen", "a.krxc"}, "You must use the --regression_dir option with --regression_regen"},
        {{"--regression_regen", "--load_file", "a.krxc"},
         "You must use the --regression_dir option with --regression_regen"},
        {{"--regression_regen", "--regression_dir", "/r"}, "You must specify a .krxc file with --regression_regen"},
        {{"--regression_remake"}, "You must specify a .krxc file with --regression_remake"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        m_jobs.m_calls.clear();
        RunResult r = run(c.args);
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        // These lines parse but do not fit together; their message goes to the normal output,
        // without the "error: " that parse errors carry on the error stream.
        EXPECT_EQ(std::string(c.message) + "\n\n" + usage() + "\n", r.m_out);
        EXPECT_TRUE(m_jobs.m_calls.empty());
    }
}

TEST_F(CommandLineTest, ParseErrorsEndWithTheReasonAndUsageOnStderr)
{
    // An unknown option, a missing value, an option given twice, two project files, and a kr2x job
    // short of one of its two inputs. The last case has --batch as well, which must not change the
    // answer.
    std::vector<std::vector<std::string>> const cases = {
        {"--no_such_option"},
        {"--params_xml"},
        {"--params_xml", "a.xml", "--params_xml", "b.xml"},
        {"one.krxc", "two.krxc"},
        {"--toolpath_type", "kr2x", "--geom_dxf", "g.dxf"},              // no params_xml
        {"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--batch"},  // no geom_dxf
    };
    for (std::vector<std::string> const& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        m_jobs.m_calls.clear();
        RunResult r = run(args);
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        EXPECT_EQ("", r.m_out);
        // Position 0 means that the text begins with this word.
        EXPECT_EQ(0u, r.m_err.find("error: "));
        EXPECT_NE(std::string::npos, r.m_err.find("\n\n" + usage() + "\n"));
        EXPECT_TRUE(m_jobs.m_calls.empty());
    }
    // The loop checks only the frame of the message; these two pin the full wording, once for an
    // error of the option library's kind and once for a missing companion option.
    EXPECT_EQ("error: unrecognised option '--no_such_option'\n\n" + usage() + "\n",
              run({"--no_such_option"}).m_err);
    EXPECT_EQ("error: --toolpath_type needs --params_xml\n\n" + usage() + "\n",
              run({"--toolpath_type", "kr2x"}).m_err);
}

TEST_F(CommandLineTest, FileNameAloneIsLeftToTheStartUp)
{
    RunResult r = run({"bracket.krxc"});
    // Neither an exit nor work done: the caller has to go on and open the file itself, which is
    // why no open is recorded.
    EXPECT_FALSE(r.m_outcome.m_exit);
    EXPECT_FALSE(r.m_outcome.m_didWork);
    EXPECT_TRUE(m_jobs.m_calls.empty());
    r = run({});
    EXPECT_FALSE(r.m_outcome.m_exit);
    EXPECT_FALSE(r.m_outcome.m_didWork);
}

TEST_F(CommandLineTest, ToolpathAndPostInOneBatchRun)
{
    // --post_template=t.tpl is a single argument with its value after the equals sign; it must
    // mean the same as the two-part form used elsewhere.
    RunResult r = run({"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf", "g.dxf", "--post_template=t.tpl",
                 "--post_output", "out.nc", "--batch"});
    EXPECT_TRUE(r.m_outcome.m_exit);
    EXPECT_EQ(0, r.m_outcome.m_exitCode);
    EXPECT_EQ("", r.m_err);
    // The toolpath is made before the program is posted. batch=1 goes only into the toolpath
    // request, and kr2x selects the 2x export of the same Corvane3x.dll that also serves kr3x.
    EXPECT_EQ((std::vector<std::string>{
                  "call2 Corvane3x.dll createCorvane2xXMLDXF batch=1 geom_dxf=g.dxf params_xml=p.xml",
                  "call2 PathKit.dll postProcessWithTemplateAndOutput post_output=out.nc post_template=t.tpl"}),
              m_jobs.m_calls);
}

TEST_F(CommandLineTest, ThreeAxisJobTakesTheMeshesGiven)
{
    RunResult r = run({"--toolpath_type", "kr3x", "--params_xml", "p.xml", "--part_stl", "part.stl", "--check_stl",
                 "check.stl", "--geom_dxf", "ignored.dxf"});
    // Without --batch the run reports its work but does not ask for an exit, and the request has
    // no batch entry.
    EXPECT_FALSE(r.m_outcome.m_exit);
    EXPECT_TRUE(r.m_outcome.m_didWork);
    // A mesh that was not given, here the stock, is left out of the request instead of being sent
    // empty. The drawing is left out too, as a kr3x job does not use it.
    EXPECT_EQ((std::vector<std::string>{
                  "call2 Corvane3x.dll createCorvane3xXMLSTL check_stl=check.stl params_xml=p.xml part_stl=part.stl"}),
              m_jobs.m_calls);
}

TEST_F(CommandLineTest, JobWorksOnTheFileGivenWithIt)
{
    RunResult r = run({"bracket.krxc", "--post_template", "t.tpl", "--post_output", "o.nc", "--batch"});
    EXPECT_EQ(0, r.m_outcome.m_exitCode);
    // Two calls, the open first: the post works on the project, so it has to be loaded by then.
    ASSERT_EQ(2u, m_jobs.m_calls.size());
    EXPECT_EQ("open bracket.krxc", m_jobs.m_calls[0]);

    m_jobs.m_calls.clear();
    m_jobs.m_openResult = false;
    r = run({"bracket.krxc", "--post_template", "t.tpl", "--post_output", "o.nc", "--batch"});
    EXPECT_TRUE(r.m_outcome.m_exit);
    EXPECT_EQ(1, r.m_outcome.m_exitCode);
    EXPECT_EQ("error: cannot open bracket.krxc: no such file\n", r.m_err);
    // When the open fails the post is not tried, and the batch run ends with 1.
    EXPECT_EQ((std::vector<std::string>{"open bracket.krxc"}), m_jobs.m_calls);
}

TEST_F(CommandLineTest, FailedJobsEndABatchRunWithNonZero)
{
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, int> results;
        int exitCode;
        char const* message;
    };
    std::vector<std::string> const kr2x = {"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf", "g.dxf"};
    // Takes the list by value, so the shared kr2x arguments stay unchanged for the next case.
    auto with = [](std::vector<std::string> args, std::vector<std::string> const& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // A failing result becomes the exit code as it is, such as -2 or 3. For 256 the low eight
    // bits, which are what a shell sees, are all 0, so the run ends with 1. The type name is
    // case-sensitive: KR2X is refused, and without asking for the drawing that kr2x would need.
    Case const cases[] = {
        {with(kr2x, {"--batch"}), {{"createCorvane2xXMLDXF", -2}}, -2,
         // The fake answers -2 without a failed look-up: the export's own failure.
         "error: createCorvane2xXMLDXF in Corvane3x.dll returned -2\n"},
        {with(kr2x, {"--batch"}), {{"createCorvane2xXMLDXF", 3}}, 3,
         "error: createCorvane2xXMLDXF in Corvane3x.dll returned 3\n"},
        // A result the shell would read as 0.
        {with(kr2x, {"--batch"}), {{"createCorvane2xXMLDXF", 256}}, 1,
         "error: createCorvane2xXMLDXF in Corvane3x.dll returned 256\n"},
        {{"--toolpath_type", "KR2X", "--params_xml", "p.xml", "--batch"}, {}, 1,
         "error: unknown --toolpath_type \"KR2X\" (use \"kr2x\" or \"kr3x\"): no toolpath made\n"},
        {{"--post_template", "t", "--post_output", "o", "--batch"}, {{"postProcessWithTemplateAndOutput", -2}}, -2,
         "error: postProcessWithTemplateAndOutput in PathKit.dll returned -2\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        // Replaces all the results, so none is carried over from the case before.
        m_jobs.m_results = c.results;
        RunResult r = run(c.args);
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(c.exitCode, r.m_outcome.m_exitCode);
        EXPECT_EQ(c.message, r.m_err);
    }

    // A failed toolpath job decides, and nothing is posted from it.
    m_jobs.m_calls.clear();
    // The 5 of the toolpath job must remain the exit code, and the single recorded call is that
    // job, without the post.
    m_jobs.m_results = {{"createCorvane2xXMLDXF", 5}};
    RunResult r = run(with(kr2x, {"--post_template", "t", "--post_output", "o", "--batch"}));
    EXPECT_EQ(5, r.m_outcome.m_exitCode);
    EXPECT_EQ(1u, m_jobs.m_calls.size());
    EXPECT_NE(std::string::npos, r.m_err.find("nothing was posted, as the toolpath job failed")) << r.m_err;
}

// A run without a display is a batch run by a flag, not by an appended
// "--batch" that an option given last without its value would take.
TEST_F(CommandLineTest, BatchByFlagLeavesAMissingValueAUsageError)
{
    // In each case the last option lacks its value, so args.back() below is the name the message
    // has to give.
    std::vector<std::vector<std::string>> const cases = {
        {"--post_template", "t.tpl", "--post_output"},
        {"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf"},
        {"--load_file"},
    };
    for (std::vector<std::string> const& args : cases) {
        SCOPED_TRACE(args.back());
        m_jobs.m_calls.clear();
        // The true stands for a start without a display.
        RunResult r = run(args, true);
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        EXPECT_NE(std::string::npos, r.m_err.find("the required argument for option '" + args.back() + "' is missing"))
            << r.m_err;
        EXPECT_TRUE(m_jobs.m_calls.empty());
    }
    // The flag alone makes the run a batch run: it ends, and the job is told.
    RunResult r = run({"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf", "g.dxf"}, true);
    EXPECT_TRUE(r.m_outcome.m_exit);
    // batch=1 is in the request although --batch was not typed, so the plug-in cannot tell the
    // flag from the option.
    EXPECT_EQ((std::vector<std::string>{"call2 Corvane3x.dll createCorvane2xXMLDXF batch=1 geom_dxf=g.dxf params_xml=p.xml"}),
              m_jobs.m_calls);
}

// A batch run opens the file it is given, job or not, and fails when it
// cannot; without --batch the start-up opens it.
TEST_F(CommandLineTest, BatchRunOpensItsFileAndFailsWhenItCannot)
{
    // Goes through both ways to ask for a batch run: the flag with a bare file name, and --batch
    // with --load_file.
    for (bool flag : {false, true}) {
        m_jobs.m_calls.clear();
        m_jobs.m_openResult = true;
        RunResult r = flag ? run({"junk.krxc"}, true) : run({"--batch", "--load_file", "junk.krxc"});
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(0, r.m_outcome.m_exitCode);
        // Opening is all that happens when no job is given; nothing is called or saved.
        EXPECT_EQ((std::vector<std::string>{"open junk.krxc"}), m_jobs.m_calls);

        m_jobs.m_openResult = false;
        r = flag ? run({"junk.krxc"}, true) : run({"--batch", "--load_file", "junk.krxc"});
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        EXPECT_EQ("error: cannot open junk.krxc: no such file\n", r.m_err);
    }
}

// The program is never written over a file the run reads.
TEST_F(CommandLineTest, PostOutputThatIsAnInputIsRefused)
{
    // Every option that names a file to read is tried in turn against the same output path.
    char const* const inputs[] = {"--load_file", "--params_xml", "--geom_dxf", "--part_stl",
                                  "--stock_stl", "--check_stl",  "--post_template"};
    for (char const* input : inputs) {
        SCOPED_TRACE(input);
        m_jobs.m_calls.clear();
        // A complete kr3x and post job, so apart from the clash of names nothing keeps it from
        // running.
        std::vector<std::string> args = {"--toolpath_type", "kr3x", "--params_xml", "p.xml", "--post_template",
                                         "t.krpst", "--post_output", "./same.file", "--batch"};
        // An option already in the list has its value, the next element, replaced, because giving
        // it twice would be a parse error. The others are added at the end. same.file and
        // ./same.file differ as text, so the refusal has to compare them as paths.
        auto it = std::find(args.begin(), args.end(), input);
        if (it != args.end())
            *(it + 1) = "same.file";
        else
            args.insert(args.end(), {input, "same.file"});
        RunResult r = run(args);
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        EXPECT_EQ(std::string("error: --post_output \"./same.file\" is the file given with ") + input +
                      "; nothing was run\n",
                  r.m_err);
        // The check comes before the open and both jobs, so nothing has been touched when the run
        // is refused.
        EXPECT_TRUE(m_jobs.m_calls.empty());
    }
}

TEST_F(CommandLineTest, InteractiveJobsGoOnAfterAFailure)
{
    m_jobs.m_results = {{"createCorvane2xXMLDXF", -2}};
    RunResult r = run({"--toolpath_type", "kr2x", "--params_xml", "p.xml", "--geom_dxf", "g.dxf"});
    // The same -2 that ends a batch run only leaves a message here, and the program goes on to its
    // window.
    EXPECT_FALSE(r.m_outcome.m_exit);
    EXPECT_TRUE(r.m_outcome.m_didWork);
    EXPECT_NE(std::string::npos, r.m_err.find("returned -2"));

    m_jobs.m_calls.clear();
    r = run({"--toolpath_type", "KR2X", "--params_xml", "p.xml"});
    EXPECT_FALSE(r.m_outcome.m_exit);
    // An unknown type counts as work done even though no plug-in was called.
    EXPECT_TRUE(r.m_outcome.m_didWork);
    EXPECT_TRUE(m_jobs.m_calls.empty());
}

TEST_F(CommandLineTest, RegressionRegenRunsSavesClosesAndExitsWithTheResult)
{
    // A result of 1 skips neither the save nor the close; it only becomes the exit code.
    m_jobs.m_results = {{"runRegressionRegen", 1}};
    RunResult r = run({"--regression_regen", "--regression_dir", "/results", "part.krxc", "--ToolpathCompare"});
    EXPECT_TRUE(r.m_outcome.m_exit);
    EXPECT_EQ(1, r.m_outcome.m_exitCode);
    // prepare comes before the open. The project is saved as regression.krxc in the results
    // directory, not over part.krxc, and --ToolpathCompare adds no call of its own.
    EXPECT_EQ((std::vector<std::string>{"prepare", "open part.krxc",
                                        "call2 Corvane3x.dll runRegressionRegen /results",
                                        "save /results/regression.krxc", "close"}),
              m_jobs.m_calls);

    // A failed save is no success.
    m_jobs.m_calls.clear();
    // With the results cleared the regression itself returns 0, so the 1 below can only come from
    // the failed save.
    m_jobs.m_results.clear();
    m_jobs.m_saveResult = false;
    r = run({"--regression_regen", "--regression_dir", "/results", "--load_file", "part.krxc"});
    EXPECT_EQ(1, r.m_outcome.m_exitCode);
    EXPECT_EQ("error: cannot save /results/regression.krxc\n", r.m_err);
    // The document is closed even after the failed save.
    EXPECT_EQ("close", m_jobs.m_calls.back());
}

TEST_F(CommandLineTest, RegressionVerifyRunsOnlyTheFirstAsked)
{
    m_jobs.m_results = {{"runRegressionToolpathVerify1", 4}};
    // Verify2 is asked for first, but Verify1 has precedence and its result 4 is the exit code.
    RunResult r = run({"--regression_regen", "--regression_dir", "/r", "p.krxc", "--ToolpathVerify2", "--ToolpathVerify1"});
    EXPECT_EQ(4, r.m_outcome.m_exitCode);
    // The verification takes the place of runRegressionRegen, and the run ends after it without a
    // save or a close.
    EXPECT_EQ((std::vector<std::string>{"prepare", "open p.krxc",
                                        "call2 KRVerify.dll runRegressionToolpathVerify1 /r"}),
              m_jobs.m_calls);

    m_jobs.m_calls.clear();
    m_jobs.m_results = {{"runRegressionToolpathVerify2", -2}};
    // On its own Verify2 does run, and its -2 is passed on unchanged.
    r = run({"--regression_regen", "--regression_dir", "/r", "p.krxc", "--ToolpathVerify2"});
    EXPECT_EQ(-2, r.m_outcome.m_exitCode);
    EXPECT_NE(std::string::npos, r.m_err.find("runRegressionToolpathVerify2 in KRVerify.dll"));
    EXPECT_EQ("call2 KRVerify.dll runRegressionToolpathVerify2 /r", m_jobs.m_calls.back());
}

TEST_F(CommandLineTest, RegressionThatCannotOpenItsFileCallsNothing)
{
    // A failed open can come as false with a reason or as an exception; both must end in the same
    // way.
    for (bool throws : {false, true}) {
        m_jobs.m_calls.clear();
        m_jobs.m_openResult = false;
        m_jobs.m_openThrows = throws;
        RunResult r = run({"--regression_remake", "p.krxc"});
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        // The list stops at the open: there is no document to close and no plug-in is called.
        EXPECT_EQ((std::vector<std::string>{"prepare", "open p.krxc"}), m_jobs.m_calls);
        // The exception's text takes the place of the reason, so both messages have the same form.
        EXPECT_EQ(throws ? "error: cannot open p.krxc: not a project file\n"
                         : "error: cannot open p.krxc: no such file\n",
                  r.m_err);
    }
}

TEST_F(CommandLineTest, RegressionRemakeSavesBackToItsFile)
{
    RunResult r = run({"--regression_remake", "--load_file", "p.krxc"});
    EXPECT_TRUE(r.m_outcome.m_exit);
    EXPECT_EQ(0, r.m_outcome.m_exitCode);
    // The remake takes no request, hence call1, and saves to the path it was opened from.
    EXPECT_EQ((std::vector<std::string>{"prepare", "open p.krxc", "call1 Corvane3x.dll runRegressionRemake",
                                        "save p.krxc", "close"}),
              m_jobs.m_calls);

    // A failed remake leaves the baseline untouched.
    m_jobs.m_calls.clear();
    // With a result of 3 the save drops out of the list, but the close stays.
    m_jobs.m_results = {{"runRegressionRemake", 3}};
    r = run({"--regression_remake", "--load_file", "p.krxc"});
    EXPECT_EQ(3, r.m_outcome.m_exitCode);
    EXPECT_EQ((std::vector<std::string>{"prepare", "open p.krxc", "call1 Corvane3x.dll runRegressionRemake",
                                        "close"}),
              m_jobs.m_calls);
    EXPECT_NE(std::string::npos, r.m_err.find("p.krxc was left as it was")) << r.m_err;
}

// A project read in part cannot pass a regression run, whatever the run
// found in what was read; a remake does not save over it.
TEST_F(CommandLineTest, RegressionOverAProjectReadInPartFails)
{
    // lastCall differs because a verification run ends with its own call, while the other two
    // close the document. The remake ends with the close but without a remake, as its message
    // says.
    struct Case {
        std::vector<std::string> args;
        std::string lastCall;
        char const* says;
    } const cases[] = {
        {{"--regression_regen", "--regression_dir", "/r", "p.krxc"}, "close", "the regression run could not check them"},
        {{"--regression_regen", "--regression_dir", "/r", "p.krxc", "--ToolpathVerify1"},
         "call2 KRVerify.dll runRegressionToolpathVerify1 /r", "the regression run could not check them"},
        {{"--regression_remake", "p.krxc"}, "close", "nothing was remade and p.krxc was left as it was"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        m_jobs.m_calls.clear();
        // Three entries are reported as dropped while every call still returns 0, so the exit code
        // 1 comes from the dropped entries alone.
        m_jobs.m_dropped = 3;
        RunResult r = run(c.args);
        EXPECT_TRUE(r.m_outcome.m_exit);
        EXPECT_EQ(1, r.m_outcome.m_exitCode);
        EXPECT_NE(std::string::npos, r.m_err.find("3 component entries of p.krxc could not be read")) << r.m_err;
        EXPECT_NE(std::string::npos, r.m_err.find(c.says)) << r.m_err;
        EXPECT_EQ(c.lastCall, m_jobs.m_calls.back());
        // Rules out a save to the project's own path.
        EXPECT_EQ(m_jobs.m_calls.end(), std::find(m_jobs.m_calls.begin(), m_jobs.m_calls.end(), "save p.krxc"));
    }
}

TEST_F(CommandLineTest, ArgvFormSkipsTheProgramName)
{
    // The first element is a plain word, which would be taken for the project file if it were not
    // skipped.
    char const* argv[] = {"CorvaneUniversal", "--batch"};
    std::ostringstream out, err;
    CommandLineOutcome outcome = m_commandLine.run(2, argv, m_jobs, out, err);
    EXPECT_TRUE(outcome.m_exit);
    EXPECT_EQ(0, outcome.m_exitCode);
}
