/*
 * Parses the program's arguments, checks them and carries out the work they ask for, answering
 * with an outcome that tells the caller to exit with a code, to open a file or to start normally.
 * Three routes follow the usage checks: regenerating a regression, remaking its baseline, or the
 * toolpath and post jobs, where a failed toolpath job stops the post job. Documents and plug-in
 * exports are reached through the jobs interface, and the exports work on the current document, so
 * opening comes before calling and saving after it. Exceptions from any route end in the same
 * handlers, which print the usage and exit with 1.
 */
#include "Client/CommandLine.h"

#include "Common/Util/FileReplace.h"
#include "Component/PluginCall.h"

#include <boost/make_shared.hpp>
#include <boost/program_options.hpp>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace po = boost::program_options;

namespace {

// These names go to callPlugin and are repeated in the error texts, so a failure message names the
// library that was really asked for.
char const* const verifyDll = "KRVerify.dll";
char const* const corvane3xDll = "Corvane3x.dll";
char const* const pathKitDll = "PathKit.dll";

CommandLineOutcome exitWith(int code)
{
    // The other fields keep their defaults: no work done and no file to open, which matters only
    // to a caller that carries on.
    CommandLineOutcome outcome;
    outcome.m_exit = true;
    outcome.m_exitCode = code;
    return outcome;
}

// A result whose low byte is 0 would reach the shell as success.
int exitCodeOf(int result)
{
    // For example 256 has a low byte of 0 and becomes 1, while 3 passes unchanged, and so does -2,
    // whose low byte is 254.
    if (result != 0 && (result & 0xff) == 0)
        return 1;
    return result;
}

std::string const& required(po::variables_map const& vm, char const* name, char const* neededBy)
{
    // The throw leaves run through its exception handler, so a missing companion option prints a
    // reason such as "--toolpath_type needs --params_xml" together with the usage, and the exit
    // code is 1.
    if (!vm.count(name))
        throw std::runtime_error(std::string(neededBy) + " needs --" + name);
    // The reference points into vm and is good only as long as vm lives; callers copy the text
    // into the request map.
    return vm[name].as<std::string>();
}

// Writes why a plug-in call did not succeed; true when it did.
bool checkCall(std::ostream& err, char const* dll, char const* proc, int result)
{
    // Only 0 counts as success; negative and positive results are both failures. A result of 5 is
    // written with the export's name and its library, and the caller still has to turn it into an
    // exit code.
    if (result == 0)
        return true;
    // -2 is also what an export answers for its own failure (it has said
    // why); only a failed look-up leaves a reason behind, and the jobs have
    // reported that one already.
    if (result != -2 || plugin::getLastPluginCallError().empty())
        err << "error: " << proc << " in " << dll << " returned " << result << '\n';
    return false;
}

// The options naming files a run reads; --post_output must be none of them.
char const* const inputOptions[] = {"load_file", "params_xml", "geom_dxf", "part_stl",
                                    "stock_stl", "check_stl",  "post_template"};

bool openDocument(CommandLineJobs& jobs, std::string const& path, std::ostream& err)
{
    // A refusal and an exception end the same way: one line on err and false. The catch keeps an
    // exception from reaching run's handler, which would print the whole usage for a file that
    // merely cannot be opened.
    std::string error;
    bool opened = false;
    try {
        opened = jobs.openDocument(path, &error);
    } catch (std::exception const& e) {
        error = e.what();
    }
    if (!opened)
        err << "error: cannot open " << path << (error.empty() ? "" : ": " + error) << '\n';
    return opened;
}

bool saveDocument(CommandLineJobs& jobs, std::string const& path, std::ostream& err)
{
    // As in openDocument, an exception becomes a plain false. The regression routes rely on this,
    // because they still have to close the document and choose the exit code after a failed save.
    std::string error;
    bool saved = false;
    try {
        saved = jobs.saveDocument(path, &error);
    } catch (std::exception const& e) {
        error = e.what();
    }
    if (!saved)
        err << "error: cannot save " << path << (error.empty() ? "" : ": " + error) << '\n';
    return saved;
}

void addToReport(std::string const& folder, std::string const& text)
{
    // Opened for appending, so lines already in the report stay. The stream is a temporary that
    // closes at the end of the statement, so the line is written out before the run goes on.
    std::ofstream((std::filesystem::path(folder) / "dump.txt").string(), std::ios::app) << text << '\n';
}

// What a regression run could not check goes into its report as well: a
// project read in part fails the run, and so does a run whose plug-in is
// missing (-2 with the look-up's reason; the jobs have reported it).
int checkRegressionRun(CommandLineJobs& jobs, std::string const& file, std::string const& folder, int result,
                       std::ostream& err)
{
    // The empty look-up reason tells an export's own -2 apart from a missing library or export;
    // only the latter means that nothing ran.
    if (result == -2 && !plugin::getLastPluginCallError().empty())
        addToReport(folder, plugin::getLastPluginCallError() + ": nothing was checked");
    // Counted from the file opened last, so this must run while that document is still open.
    std::size_t const dropped = jobs.droppedEntries();
    if (dropped == 0)
        return result;
    std::string const text = std::to_string(dropped) + " component entries of " + file +
                             " could not be read: the regression run could not check them";
    err << "error: " << text << '\n';
    addToReport(folder, text);
    // A run that passed on an incomplete project must not count as a pass: result 0 with 3 dropped
    // entries gives 1, while a result of 7 stays 7 and keeps the export's own code.
    return result != 0 ? result : 1;
}

}  // namespace

// Options declared without a value are switches, tested with count alone; the others hold one
// string. The names are also the keys that run looks up, so renaming one here means renaming it
// there, in inputOptions and in the request maps. The 80 is the line width of the printed usage
// and the 40 the least width kept for descriptions.
CommandLine::CommandLine() : m_pDescription(new po::options_description("Allowed options", 80, 40))
{
    // Descriptions in UTF-8; the curly quotes and the double space after
    // "whereby" are part of the texts.
    m_pDescription->add_options()
        ("help", "output this help message")
        ("regression_dir", po::value<std::string>(), "directory to store results of regression test")
        ("regression_regen", "perform a regression test by regenerating toolpaths")
        ("regression_remake", "remake a regression test and replace it with a new baseline")
        ("ToolpathCompare",
         "loads a file, copies all toolpaths and geometry groups, then regenerates the copies, compares them "
         "with the originals, and saves the regenerated file out afterwards")
        ("ToolpathVerify1",
         "loads a file, copies all toolpaths, regenerates the copies, and then calls verification in the "
         "fastest possible mode, with \u201cStop on Collision\u201d and \u201cCheck Collisions during High Feed "
         "Moves\u201d both on")
        ("ToolpathVerify2",
         "the same as ToolpathVerify1 except that if verification succeeds, it then calls the \u201cCompare\u201d "
         "functionality whereby  the verification attempts to compare the result of the operation with the Part")
        ("load_file", po::value<std::string>(), "open a krxc file")
        ("batch", "run in batch mode (exit after processing)")
        ("params_xml", po::value<std::string>(), "specify a toolpath parameters file")
        ("toolpath_type", po::value<std::string>(), "choose a toolpath mode (can be \"kr2x\" or \"kr3x\")")
        ("part_stl", po::value<std::string>(), "specify an STL file for the part boundaries")
        ("stock_stl", po::value<std::string>(), "specify an STL file for the stock boundaries")
        ("check_stl", po::value<std::string>(), "specify an STL file for the check boundaries")
        ("geom_dxf", po::value<std::string>(), "specify a DXF file for 2-axis operations")
        ("post_template", po::value<std::string>(), "specify a post processor template")
        ("post_output", po::value<std::string>(), "specify an output file for post processing");
}

// Defined here because the header only declares options_description, and the unique_ptr needs the
// complete type to delete it.
CommandLine::~CommandLine() = default;

std::string CommandLine::getUsage() const
{
    std::ostringstream text;
    text << *m_pDescription;
    return text.str();
}

void CommandLine::printStartupError(std::ostream& err, std::string const& reason) const
{
    err << "error: " << reason << "\n\n" << *m_pDescription << "\n";
}

CommandLineOutcome CommandLine::run(int argc, char const* const* argv, CommandLineJobs& jobs, std::ostream& out,
                                    std::ostream& err, bool batch) const
{
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name; an argc of 0 or 1 gives an empty list, which runs
    // no job and returns the default outcome.
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    return run(args, jobs, out, err, batch);
}

CommandLineOutcome CommandLine::run(std::vector<std::string> const& args, CommandLineJobs& jobs, std::ostream& out,
                                    std::ostream& err, bool batchRun) const
{
    po::options_description const& desc = *m_pDescription;
    // Every failure of the command line, a parse error included, ends the
    // program with the reason and the usage rather than silently.
    try {
        po::positional_options_description positional;
        // Bare arguments count as load_file, so a project path alone works like --load_file with
        // that path. The -1 sets no limit on their number, but the option holds a single string,
        // so a second path is a parse error.
        positional.add("load_file", -1);
        po::variables_map vm;
        po::store(po::command_line_parser(args).options(desc).positional(positional).run(), vm);
        po::notify(vm);

        // This guarantees that post_output is present whenever the post job further down reads it
        // without checking.
        if (vm.count("post_template") && !vm.count("post_output")) {
            out << "You must specify a --post_output with --post_template\n\n" << desc << "\n";
            return exitWith(1);
        }
        if (vm.count("help")) {
            out << desc << "\n";
            return exitWith(1);
        }
        // Decides three things below: whether a file is opened without a job, whether the toolpath
        // request carries the batch mark, and whether the run ends with an exit code.
        bool const batch = batchRun || vm.count("batch") > 0;
        // The program must never be written over a file the run reads.
        if (vm.count("post_output")) {
            std::string const& output = vm["post_output"].as<std::string>();
            // Runs before any document is opened or export called, so a refusal leaves nothing
            // half done. A new option that names an input file has to be added to inputOptions to
            // be covered here.
            for (char const* input : inputOptions) {
                if (vm.count(input) && util::isSameFile(output, vm[input].as<std::string>())) {
                    err << "error: --post_output \"" << output << "\" is the file given with --" << input
                        << "; nothing was run\n";
                    return exitWith(1);
                }
            }
        }

        if (vm.count("regression_regen")) {
            if (!vm.count("regression_dir")) {
                out << "You must use the --regression_dir option with --regression_regen\n\n" << desc << "\n";
                return exitWith(1);
            }
            if (!vm.count("load_file")) {
                out << "You must specify a .krxc file with --regression_regen\n\n" << desc << "\n";
                return exitWith(1);
            }
            std::string const& folder = vm["regression_dir"].as<std::string>();
            // The window is prepared once the usage checks have passed and before the project is
            // loaded into it.
            jobs.prepareRegressionWindow();
            std::string const& file = vm["load_file"].as<std::string>();
            if (!openDocument(jobs, file, err))
                return exitWith(1);
            boost::shared_ptr<std::string> request = boost::make_shared<std::string>(folder);
            // ToolpathVerify1 wins when both switches are given; with neither, verify stays null
            // and the run regenerates instead.
            char const* verify = vm.count("ToolpathVerify1")   ? "runRegressionToolpathVerify1"
                                 : vm.count("ToolpathVerify2") ? "runRegressionToolpathVerify2"
                                                               : nullptr;
            if (verify) {
                int result = jobs.callPlugin(verifyDll, verify, request);
                checkCall(err, verifyDll, verify, result);
                // The unreduced result goes through checkRegressionRun first, which compares it
                // with -2 and 0; exitCodeOf comes last, so that 512 ends as 1.
                return exitWith(exitCodeOf(checkRegressionRun(jobs, file, folder, result, err)));
            }
            int result = jobs.callPlugin(corvane3xDll, "runRegressionRegen", request);
            checkCall(err, corvane3xDll, "runRegressionRegen", result);
            result = checkRegressionRun(jobs, file, folder, result, err);
            // Saved even when the run failed, under a name of its own in the results folder. It
            // has to come before closeDocument, which ends the document being saved.
            bool saved = saveDocument(jobs, (std::filesystem::path(folder) / "regression.krxc").string(), err);
            jobs.closeDocument();
            // The run's own result takes precedence over the save: 4 exits with 4 whether or not
            // the file was saved, and 0 with a failed save exits with 1.
            return exitWith(result != 0 ? exitCodeOf(result) : saved ? 0 : 1);
        }

        // Reached only without --regression_regen, whose branch returns on every path; given both
        // options, only the regeneration runs.
        if (vm.count("regression_remake")) {
            if (!vm.count("load_file")) {
                out << "You must specify a .krxc file with --regression_remake\n\n" << desc << "\n";
                return exitWith(1);
            }
            std::string const& file = vm["load_file"].as<std::string>();
            jobs.prepareRegressionWindow();
            if (!openDocument(jobs, file, err))
                return exitWith(1);
            // Saving the remade baseline over the file would lose the
            // entries that could not be read.
            if (std::size_t dropped = jobs.droppedEntries()) {
                err << "error: " << dropped << " component entries of " << file
                    << " could not be read; nothing was remade and " << file << " was left as it was\n";
                jobs.closeDocument();
                return exitWith(1);
            }
            // The overload without a request: the remake works on the open project and takes no
            // results folder.
            int result = jobs.callPlugin(corvane3xDll, "runRegressionRemake");
            // A failed remake leaves the baseline as it was.
            bool saved = false;
            // The save goes to the very file that was loaded, so it depends on the export's
            // success.
            if (checkCall(err, corvane3xDll, "runRegressionRemake", result))
                saved = saveDocument(jobs, file, err);
            else
                err << "error: the remake failed; " << file << " was left as it was\n";
            jobs.closeDocument();
            return exitWith(result != 0 ? exitCodeOf(result) : saved ? 0 : 1);
        }

        CommandLineOutcome outcome;
        // The first failure of a job decides a batch run's exit code.
        int failure = 0;
        bool const toolpathJob = vm.count("toolpath_type") > 0;
        bool const postJob = vm.count("post_template") > 0;

        // A job works on the file given with it, not on an empty project;
        // a batch run opens what it is given even without a job, and fails
        // when it cannot.
        if ((toolpathJob || postJob || batch) && vm.count("load_file")) {
            // A file that cannot be opened ends the program here, in interactive runs as well, so
            // no job falls back on another document.
            if (!openDocument(jobs, vm["load_file"].as<std::string>(), err))
                return exitWith(1);
        }

        if (toolpathJob) {
            std::string const& type = vm["toolpath_type"].as<std::string>();
            // The keys are the option names without dashes. A throw from required leaves before
            // any export is called, though the project may already be open.
            CommandLineJobs::RequestMap request = boost::make_shared<std::map<std::string, std::string>>();
            (*request)["params_xml"] = required(vm, "params_xml", "--toolpath_type");
            // The job fails the run when it makes no toolpath only in batch runs.
            if (batch)
                (*request)["batch"] = "1";
            // Stays null for an unknown type, which is how the call below is skipped and the error
            // reported instead.
            char const* proc = nullptr;
            if (type == "kr2x") {
                (*request)["geom_dxf"] = required(vm, "geom_dxf", "--toolpath_type kr2x");
                proc = "createCorvane2xXMLDXF";
            } else if (type == "kr3x") {
                // All three files are optional; one that was not given has no key in the request
                // at all, rather than an empty value.
                for (char const* name : {"part_stl", "stock_stl", "check_stl"})
                    if (vm.count(name))
                        (*request)[name] = vm[name].as<std::string>();
                proc = "createCorvane3xXMLSTL";
            }
            if (proc) {
                int result = jobs.callPlugin(corvane3xDll, proc, request);
                if (!checkCall(err, corvane3xDll, proc, result) && failure == 0)
                    failure = exitCodeOf(result);
            } else {
                err << "error: unknown --toolpath_type \"" << type << "\" (use \"kr2x\" or \"kr3x\"): no toolpath made\n";
                if (failure == 0)
                    failure = 1;
            }
            // Set for failed jobs too: an interactive start then keeps the current document
            // instead of replacing it with the named file or a new project.
            outcome.m_didWork = true;
        }

        // A program is posted only from jobs that succeeded.
        if (postJob && failure != 0) {
            err << "error: nothing was posted, as the toolpath job failed\n";
            outcome.m_didWork = true;
        } else if (postJob) {
            CommandLineJobs::RequestMap request = boost::make_shared<std::map<std::string, std::string>>();
            (*request)["post_template"] = vm["post_template"].as<std::string>();
            (*request)["post_output"] = vm["post_output"].as<std::string>();
            char const* proc = "postProcessWithTemplateAndOutput";
            int result = jobs.callPlugin(pathKitDll, proc, request);
            if (!checkCall(err, pathKitDll, proc, result) && failure == 0)
                failure = exitCodeOf(result);
            outcome.m_didWork = true;
        }

        // Without a job, failure is still 0, so a batch run that only opened its file succeeds.
        // Interactive runs do not return the code; their failures show only on err.
        if (batch)
            return exitWith(failure);
        // Left for the caller to open, since without a job or batch mode nothing above has opened
        // it.
        if (!outcome.m_didWork && vm.count("load_file"))
            outcome.m_fileToOpen = vm["load_file"].as<std::string>();
        return outcome;
    } catch (std::exception const& e) {
        printStartupError(err, e.what());
    } catch (...) {
        printStartupError(err, "unknown error");
    }
    // Both handlers fall through to here.
    return exitWith(1);
}
