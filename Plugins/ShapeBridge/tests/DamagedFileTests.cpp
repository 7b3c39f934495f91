// Damaged, cut short, empty and missing STEP and IGES files: each one gives
// a message and leaves the project as it was, and the program lives on,
// whatever Open CASCADE does on the file. The damaged copies of Debian's
// bearing.iges (occt-misc) and frame.step (netgen-doc) are made from the
// patches in tests/data when the test runs.
#include "Client/MessageSink.h"
#include "Component/ShellComponent.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

using namespace shapebridge;
using namespace shapebridge::test;
namespace fs = std::filesystem;

namespace {

std::string const bearingIges = occtData("iges/bearing.iges");
std::string const frameStep = "/usr/share/doc/netgen/examples/frame.step";

// The Debian files the damaged copies are made from.
bool sourcesInstalled()
{
    return fs::exists(bearingIges) && fs::exists(frameStep);
}
#define SKIP_WITHOUT_SOURCES()                                                                          \
    if (!sourcesInstalled())                                                                            \
    GTEST_SKIP() << bearingIges << " (occt-misc) or " << frameStep << " (netgen-doc) is not installed"

fs::path scratch()
{
    fs::path dir = fs::temp_directory_path() / "shapebridge-damaged";
    fs::create_directories(dir);
    return dir;
}

std::string readAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string writeFile(std::string const& name, std::string const& text)
{
    std::string path = (scratch() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The damaged copy `name` made from its patch; empty when the original is
// not installed or patch fails.
std::string patched(std::string const& name, std::string const& original)
{
    if (!fs::exists(original))
        return std::string();
    std::string const out = (scratch() / name).string();
    std::string const command = "patch -s -o '" + out + "' '" + original + "' < '" CORVANE_SOURCE_DIR
                                "/Plugins/ShapeBridge/tests/data/" + name + ".patch' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

// Captures the messages of one import.
struct Messages {
    std::ostringstream text;
    StreamMessageSink sink{text};
    MessageSink* previous;
    Messages() : previous(setMessageSink(&sink)) {}
    ~Messages() { setMessageSink(previous); }
};

// A project that already holds an import, as a user's would.
boost::shared_ptr<component::Project> projectWithAPart()
{
    auto project = boost::make_shared<component::Project>();
    project->init();
    Messages quiet;
    EXPECT_EQ(0, importCadFile(project, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(true)));
    return project;
}

// The file is refused with a message holding `said`, naming the file, and
// the project keeps what it had.
void expectRefused(boost::shared_ptr<component::Project> const& project, std::string const& file, CadKind kind,
                   std::string const& said)
{
    int const before = project->getNumComponents();
    Messages messages;
    EXPECT_EQ(1, importCadFile(project, file, kind, IgesImportDialog(true)));
    EXPECT_EQ(before, project->getNumComponents());
    EXPECT_FALSE(project->isTransactionOpen());
    std::string undo;
    project->getUndoName(&undo);
    EXPECT_EQ("Import STEP", undo);
    EXPECT_NE(std::string::npos, messages.text.str().find(said)) << messages.text.str();
    EXPECT_NE(std::string::npos, messages.text.str().find(file)) << messages.text.str();
    EXPECT_NE(std::string::npos, messages.text.str().find("Nothing was imported.")) << messages.text.str();
}

}  // namespace

TEST(DamagedCadFiles, TheKnownFatalFilesAreRefusedWithAMessage)
{
    UnitScope metric(true);
    struct Case {
        char const* name;
        std::string original;
        CadKind kind;
    } const cases[] = {
        {"bearing-knot-1e308.igs", bearingIges, CadKind::Iges},
        {"bearing-one-byte.igs", bearingIges, CadKind::Iges},
        {"frame-numbers.step", frameStep, CadKind::Step},
        {"frame-one-byte.step", frameStep, CadKind::Step},
        {"frame-self-reference.step", frameStep, CadKind::Step},
    };
    SKIP_WITHOUT_SOURCES();
    auto project = projectWithAPart();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const file = patched(c.name, c.original);
        if (file.empty()) {
            ADD_FAILURE() << "patch failed";
            continue;
        }
        expectRefused(project, file, c.kind, "is damaged");
    }
}

TEST(DamagedCadFiles, UnreadableEmptyAndCutShortFilesSayWhy)
{
    UnitScope metric(true);
    SKIP_WITHOUT_SOURCES();
    std::string const bearing = readAll(bearingIges);
    std::string const frame = readAll(frameStep);
    struct Case {
        std::string file;
        CadKind kind;
        char const* said;
    } const cases[] = {
        {"/nonexistent/part.step", CadKind::Step, "cannot be opened: No such file or directory"},
        {scratch().string(), CadKind::Iges, "cannot be opened: it is no file"},
        {writeFile("empty.step", ""), CadKind::Step, "is empty"},
        {writeFile("garbage.step", "ISO-10303-21;\nthis is not a model\nEND-ISO-10303-21;\n"), CadKind::Step,
         "could not be read: it is no STEP file, or it is damaged"},
        {writeFile("garbage.igs", std::string(80, 'x') + "\n"), CadKind::Iges, "is damaged"},
        // Open CASCADE reads these in part: 34 of the bearing's 213 faces, one
        // of the frame's parts.
        {writeFile("cut-bearing.igs", bearing.substr(0, 200000)), CadKind::Iges, "it was cut short"},
        {writeFile("cut-frame.step", frame.substr(0, frame.size() - 200)), CadKind::Step, "it was cut short"},
        // Cut at a line's end, with the end marker copied after it: the
        // products that hold the shapes are lost.
        {writeFile("lines-lost.step", frame.substr(0, frame.find('\n', frame.size() / 3) + 1)
                                          + "ENDSEC;\nEND-ISO-10303-21;\n"),
         CadKind::Step, "holds no shapes that can be imported"},
        // Open CASCADE can loop for good on an entity number defined twice.
        {writeFile("twice.step", std::string(frame).replace(frame.find("#3691=DIRECTION"), 5, "#7")), CadKind::Step,
         "it defines entity #7 twice"},
        // An IGES file read as STEP.
        {bearingIges, CadKind::Step, "it was cut short"},
    };
    auto project = projectWithAPart();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        expectRefused(project, c.file, c.kind, c.said);
    }
}

TEST(DamagedCadFiles, GoodFilesStillImportWhole)
{
    UnitScope metric(true);
    struct Case {
        std::string file;
        CadKind kind;
        std::size_t faces;
    } const cases[] = {
        {bearingIges, CadKind::Iges, 213},
        {occtData("step/screw.step"), CadKind::Step, 10},
        {occtData("step/linkrods.step"), CadKind::Step, 37},
        {frameStep, CadKind::Step, 375},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        if (!fs::exists(c.file)) {
            std::cout << c.file << " is not installed: not tried\n";
            continue;
        }
        auto project = boost::make_shared<component::Project>();
        IgesImportDialog options(true);
        options.m_sewAfterImport = 0;
        options.m_importCurves = 0;
        Messages messages;
        ASSERT_EQ(0, importCadFile(project, c.file, c.kind, options));
        std::size_t faces = 0;
        for (auto const& shell : componentsOf<component::ShellComponent>(*project)) {
            EXPECT_TRUE(shell->getModel());
            faces += shell->getFaceIds().size();
        }
        EXPECT_EQ(c.faces, faces);
        EXPECT_EQ("", messages.text.str());
    }
}

// One-byte and one-line damage of every kind at seeded places in both
// files: the import ends each time with 0 or 1, and a refusal leaves the
// project as it was with a message.
TEST(DamagedCadFiles, NoOneByteOrOneLineDamageEndsTheProgram)
{
    UnitScope metric(true);
    struct Source {
        std::string path;
        CadKind kind;
        char const* extension;
    } const sources[] = {{bearingIges, CadKind::Iges, ".igs"}, {frameStep, CadKind::Step, ".step"}};
    // A reader that asks for endless memory is stopped well before the
    // machine's memory runs out.
    SKIP_WITHOUT_SOURCES();
    struct AddressSpaceBound {
        rlimit previous;
        AddressSpaceBound()
        {
            getrlimit(RLIMIT_AS, &previous);
            rlimit bound = previous;
            bound.rlim_cur = std::min<rlim_t>(previous.rlim_cur, rlim_t(6) << 30);
            setrlimit(RLIMIT_AS, &bound);
        }
        ~AddressSpaceBound() { setrlimit(RLIMIT_AS, &previous); }
    } bound;
    std::mt19937 random(40);
    int refused = 0, imported = 0;
    for (Source const& source : sources) {
        std::string const original = readAll(source.path);
        ASSERT_FALSE(original.empty()) << source.path;
        std::vector<std::size_t> lineStarts{0};
        for (std::size_t i = 0; i < original.size(); ++i)
            if (original[i] == '\n' && i + 1 < original.size())
                lineStarts.push_back(i + 1);
        auto lineAt = [&](std::size_t k) {
            std::size_t const start = lineStarts[k];
            std::size_t const end = k + 1 < lineStarts.size() ? lineStarts[k + 1] : original.size();
            return std::make_pair(start, end - start);
        };
        char const replacements[] = "0123456789#,;()'.E-+ xA";
        for (int i = 0; i < 85; ++i) {
            std::string text = original;
            std::size_t const at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            auto const line = lineAt(std::uniform_int_distribution<std::size_t>(0, lineStarts.size() - 1)(random));
            switch (i % 6) {
            case 0:
                text[at] = replacements[random() % (sizeof replacements - 1)];
                break;
            case 1:
                text.erase(at, 1);
                break;
            case 2:
                text.erase(line.first, line.second);
                break;
            case 3:
                text.insert(line.first, original.substr(line.first, line.second));
                break;
            case 4:
                text.resize(at);
                break;
            default: {
                // A number of the line made huge, zero or a reference to itself.
                std::size_t digit = text.find_first_of("0123456789", line.first);
                if (digit >= line.first + line.second)
                    break;
                std::size_t const end = text.find_first_not_of("0123456789", digit);
                char const* numbers[] = {"99999999", "0", "1", "1E308", "7"};
                text.replace(digit, end - digit, numbers[random() % 5]);
            }
            }
            std::string const file = writeFile("mutant" + std::string(source.extension), text);
            auto project = boost::make_shared<component::Project>();
            project->init();
            int const before = project->getNumComponents();
            Messages messages;
            // A reader that takes minutes is cancelled, as a user would.
            bool cancelled = false;
            auto waitOrCancel = [&](boost::shared_ptr<exchange::ProgressData>& progress) {
                auto const start = std::chrono::steady_clock::now();
                while (progress->getProgress() >= 0) {
                    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(90)) {
                        progress->cancel();
                        cancelled = true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            };
            int const result = importCadFile(project, file, source.kind, IgesImportDialog(true), waitOrCancel);
            ASSERT_TRUE(result == 0 || result == 1) << i;
            EXPECT_FALSE(project->isTransactionOpen());
            if (result == 1) {
                ++refused;
                EXPECT_EQ(before, project->getNumComponents()) << source.path << " " << i;
                if (!cancelled)
                    EXPECT_NE(std::string::npos, messages.text.str().find("Nothing was imported.")) << i;
            } else {
                ++imported;
            }
            EXPECT_FALSE(cancelled) << source.path << " mutant " << i << " was still being read after 90 s";
        }
    }
    // Damage in a name, a comment or a sequence number leaves a good file.
    EXPECT_GT(refused, 40);
    EXPECT_GT(imported, 20);
}
