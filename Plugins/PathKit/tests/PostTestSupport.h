// Shared set-up of the post engine tests: operation parameters, toolpaths
// read from a small text form, files and processes.
#pragma once

#include "Common/Util/ParamNames.h"
#include "Component/tests/OperationTestSupport.h"
#include "Exchange/ToolpathRecords.h"
#include "Plugins/PathKit/PostEngine.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

// Builds the inputs of a post run and looks at its results. A toolpath text becomes a list of
// operation inputs, each pairing a parameter set with its own record list, and a second parameter
// set names the definition and the output file. Tests that need a project get the same parameters
// inside an operation component instead. Files are read and written whole, and two texts can be
// set side by side line by line. Programs started from a test inherit this process's environment,
// which is why environ is declared here.
extern char** environ;

namespace pathkit {
namespace test {

// Every parameter a post run requires of an operation.
inline util::Parameterized operationParams(int toolNumber)
{
    namespace pn = util::paramNames;
    util::Parameterized p;
    // The tool number is the one value a caller chooses; the rest are fixed, so two operations
    // made here differ in their tool alone.
    p.setParam(pn::ToolNumber, toolNumber);
    p.setParam(pn::ToolDiameter, 6.0);
    p.setParam(pn::ToolCornerRadius, 0.0);
    p.setParam(pn::TopMaterialZ, 0.0);
    // The rapid plane lies 5 above the material's top at 0, so the two heights stay distinct in
    // the output.
    p.setParam(pn::RapidPlaneZ, 5.0);
    p.setParam(pn::DwellAfterPlunge, 0.0);
    p.setParam(pn::Feedrate, 250.0);
    p.setParam(pn::SpindleSpeed, 1000);
    return p;
}

inline util::Parameterized postParams(std::string const& definition, std::string const& output = "out.nc")
{
    util::Parameterized p;
    p.setParam(postStartMacroParam, definition);
    p.setParam(postOutputFilenameParam, output);
    return p;
}

inline geom::PointNd<3> pt(double x, double y, double z)
{
    return geom::PointNd<3>(x, y, z);
}

// An operation of tool 1 holding one rapid, its model node built: what the
// post commands work on.
inline boost::shared_ptr<component::OperationComponent> addPostableOperation(component::test::StructuredProject& p)
{
    boost::shared_ptr<component::OperationComponent> op = p.addOperation();
    p.project->beginTransaction("set up");
    // Parameters and records change in one transaction, and the model node is built after it has
    // ended, from an operation that has both.
    op->getParamsForWrite() = operationParams(1);
    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records.push_back(exchange::RapidMove{pt(1, 2, 3)});
    op->updateToolpathRecords(records);
    p.project->endTransaction(true);
    op->buildModelGNode();
    return op;
}

// Lines: "operation <tool>", "rapid x y z", "linear x y z", "cw x y z r",
// "ccw x y z r", "feed f", "spindle s"; "#" starts a comment line.
inline std::vector<PostOperationInput> readToolpaths(std::string const& path)
{
    std::ifstream in(path);
    // Without this a wrong path would read as a toolpath with no operations.
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<PostOperationInput> ops;
    // Points at the list of the latest operation, and is null until the first "operation" line.
    boost::shared_ptr<exchange::ToolpathRecords> records;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        // A blank line yields no word, and testing that first keeps kind[0] from being read on an
        // empty string.
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "operation") {
            int tool = 0;
            words >> tool;
            records = boost::make_shared<exchange::ToolpathRecords>();
            PostOperationInput op;
            op.params = operationParams(tool);
            // The input shares this list, so records pushed by later lines reach the operation
            // already stored in ops.
            op.records = records;
            ops.push_back(op);
            continue;
        }
        if (!records)
            throw std::runtime_error("record before the first operation in " + path);
        double x = 0, y = 0, z = 0, r = 0;
        if (kind == "rapid" || kind == "linear" || kind == "cw" || kind == "ccw")
            words >> x >> y >> z;
        // Arcs, feed and spindle read their last number inside the condition. "cw 10 0 0" without
        // a radius therefore matches no branch and ends as a bad toolpath line, like an unknown
        // word.
        if (kind == "rapid")
            records->Records.push_back(exchange::RapidMove{pt(x, y, z)});
        else if (kind == "linear")
            records->Records.push_back(exchange::LinearMove{pt(x, y, z)});
        else if (kind == "cw" && (words >> r))
            records->Records.push_back(exchange::ArcCW{pt(x, y, z), r});
        else if (kind == "ccw" && (words >> r))
            records->Records.push_back(exchange::ArcCCW{pt(x, y, z), r});
        else if (kind == "feed" && (words >> x))
            records->Records.push_back(exchange::FeedRate{x});
        else if (kind == "spindle" && (words >> x))
            records->Records.push_back(exchange::SpindleSpeed{static_cast<std::int32_t>(x)});
        else
            throw std::runtime_error("bad toolpath line \"" + line + "\" in " + path);
        // Catches "rapid 1 2": its branch has already pushed a record, but the read of z failed.
        if (!words)
            throw std::runtime_error("bad numbers in \"" + line + "\" in " + path);
    }
    return ops;
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held; the stream closes on return, so a reader may follow at once.
inline void writeFile(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// "a\nb" and "a\nb\n" give the same two lines, while a carriage return stays part of its line.
inline std::vector<std::string> splitLines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A line-by-line comparison for failure messages.
inline std::string lineDiff(std::string const& expected, std::string const& actual)
{
    std::vector<std::string> const e = splitLines(expected), a = splitLines(actual);
    std::ostringstream out;
    // Lines are paired by index and not realigned: a, b against a, x, b gives "  a", "- b", "+ x",
    // "+ b".
    for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        std::string const* el = i < e.size() ? &e[i] : nullptr;
        std::string const* al = i < a.size() ? &a[i] : nullptr;
        if (el && al && *el == *al) {
            out << "  " << *el << '\n';
            continue;
        }
        if (el)
            out << "- " << *el << '\n';
        if (al)
            out << "+ " << *al << '\n';
    }
    return out.str();
}

// A fresh folder below the build tree for one test's files.
inline std::string scratchFolder(std::string const& name)
{
    std::filesystem::path const dir = std::filesystem::path(CORVANE_BIN_DIR).parent_path() / "tests" / "pathkit" / name;
    // Clearing first keeps an earlier run's files from passing for this one's, so each test needs
    // a name of its own.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Runs a program with arguments (no shell); its exit status, or -1.
inline int runProgram(std::vector<std::string> args)
{
    // The pointers lead into args, taken by value, which must not change until the program has
    // been started.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be the program's path.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A program ended by a signal has no exit status and gives -1, which no real status (0 to 255)
    // can equal.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace test
}  // namespace pathkit
