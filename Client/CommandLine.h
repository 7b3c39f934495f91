// The program's command line: options, usage checks and the jobs it runs
// (toolpath from an XML parameter file, post processing, regression runs).
// Toolkit-free: the jobs reach the document and the plug-ins through
// CommandLineJobs, which the application implements; the caller ends the
// process when the outcome asks for it.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace boost {
namespace program_options {
class options_description;
}
}  // namespace boost

// What the command line asks of the application. The project is that of
// the current document. Calls return the export's result, -2 when the
// library or the export is missing.
class CommandLineJobs {
public:
    typedef boost::shared_ptr<std::map<std::string, std::string>> RequestMap;

    virtual ~CommandLineJobs() {}
    // Regression runs: the main window minimized, the accept/reject control
    // hidden.
    virtual void prepareRegressionWindow() = 0;
    // Opens the project file as the document; false or an exception when it
    // cannot (the reason goes to *error when given).
    virtual bool openDocument(std::string const& path, std::string* error) = 0;
    virtual bool saveDocument(std::string const& path, std::string* error) = 0;
    // Entries of the opened project file that could not be read and were
    // left out of the document.
    virtual std::size_t droppedEntries() const = 0;
    // Closes the document; the plug-ins' onDestroyCustomPlugin runs.
    virtual void closeDocument() = 0;
    // callPluginFunction1 with the project. A failed look-up (-2 with
    // plugin::getLastPluginCallError set) is reported by the jobs.
    virtual int callPlugin(std::string const& dllName, std::string const& procName) = 0;
    // callPluginFunction2 with the project and the regression folder.
    virtual int callPlugin(std::string const& dllName, std::string const& procName,
                           boost::shared_ptr<std::string> const& request) = 0;
    // callPluginFunction2 with the project and a job's request map.
    virtual int callPlugin(std::string const& dllName, std::string const& procName, RequestMap const& request) = 0;
};

struct CommandLineOutcome {
    // A toolpath or post job ran: the start-up skips opening a file.
    bool m_didWork = false;
    // The process ends with m_exitCode.
    bool m_exit = false;
    int m_exitCode = 0;
    // The file named on the command line (load_file) that no job opened:
    // the start-up opens it in place of a new project.
    std::string m_fileToOpen;
};

class CommandLine {
public:
    CommandLine();
    ~CommandLine();

    // The option list as --help prints it.
    std::string getUsage() const;
    boost::program_options::options_description const& getDescription() const { return *m_pDescription; }

    // How the start-up ends on any exception, from the command line or
    // elsewhere: the reason and the usage on err; the caller exits with 1.
    void printStartupError(std::ostream& err, std::string const& reason) const;

    // args without the program name. Usage messages go to out, errors and
    // failed jobs to err. batch makes it a batch run whether or not the
    // arguments say --batch (a run without a display).
    CommandLineOutcome run(std::vector<std::string> const& args, CommandLineJobs& jobs, std::ostream& out,
                           std::ostream& err, bool batch = false) const;
    CommandLineOutcome run(int argc, char const* const* argv, CommandLineJobs& jobs, std::ostream& out,
                           std::ostream& err, bool batch = false) const;

private:
    std::unique_ptr<boost::program_options::options_description> m_pDescription;
};
