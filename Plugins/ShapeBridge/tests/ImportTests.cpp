// STEP and IGES files of Debian's occt-misc imported headless, as a
// machinist would check them: what comes out, where and in what colour.
#include "Common/Util/ParamNames.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Plugins/ShapeBridge/ReaderWarmUp.h"
#include "Plugins/ShapeBridge/ShapeImport.h"
#include "Plugins/ShapeBridge/ShapeText.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <BRepPrimAPI_MakeCylinder.hxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

using namespace shapebridge;
using namespace shapebridge::test;
using component::CurveComponent;
using component::FaceComponent;
using component::ShellComponent;
using component::TriMeshComponent;

namespace {

// Imports CAD files through importCadFile and checks what lands in the project: shells, faces,
// meshes, curves and the undo entry. Other tests cover files that fail, cancelling, an import
// started during another, and the child processes that read the files. Two things are shared by
// the whole program: the unit setting, which must agree with the options, and a reading process
// left waiting by one import for the next. Tests that depend on a fresh reader therefore end the
// waiting ones first. Comparisons go through Imported, which holds a project's shapes as text
// beside its meshes and curve count.
struct Box {
    // The box starts inside out, so the first point added sets both bounds. Without a point,
    // size() comes out as minus infinity and fails the checks on it.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    // The lower limit is the negated max(), because min() of a double is the smallest positive
    // value and would be wrong for a part lying wholly below zero.
    double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
    void add(geom::PointNd<3> const& p)
    {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    double size(int i) const { return hi[i] - lo[i]; }
};

// Takes in the vertices of the project's meshes together, so the result is the extent of the whole
// part as meshed, not of its exact surfaces.
Box meshBox(component::Project const& project)
{
    Box box;
    for (auto const& mesh : componentsOf<TriMeshComponent>(project))
        for (auto const& v : mesh->getMesh()->vertices)
            box.add(v);
    return box;
}

// Leaves the waiter and the thread count at their defaults; tests that need either call
// importCadFile themselves. The result is 0 when the import was made and 1 when nothing was added.
int importFile(boost::shared_ptr<component::Project> const& project, std::string const& file, CadKind kind,
               IgesImportDialog const& options)
{
    return importCadFile(project, file, kind, options);
}

}  // namespace

TEST(CadImport, ScrewStepGivesOneShellWithTenMeshedFacesAndItsEdges)
{
    UnitScope metric(true);
    boost::shared_ptr<component::Project> project = boost::make_shared<component::Project>();
    // The argument agrees with the unit scope: true for millimetres, false for inches. STEP
    // imports take the same options object as IGES ones.
    IgesImportDialog options(true);
    ASSERT_EQ(0, importFile(project, occtData("step/screw.step"), CadKind::Step, options));

    auto shells = componentsOf<ShellComponent>(*project);
    auto faces = componentsOf<FaceComponent>(*project);
    auto meshes = componentsOf<TriMeshComponent>(*project);
    auto curves = componentsOf<CurveComponent>(*project);
    // Stops the test here if the count is wrong, since shells[0] is used from now on.
    ASSERT_EQ(1u, shells.size());
    EXPECT_EQ(10u, faces.size());
    EXPECT_EQ(10u, meshes.size());
    EXPECT_EQ(shells[0]->getFaceIds().size(), faces.size());
    EXPECT_FALSE(curves.empty());
    EXPECT_EQ(shells[0]->getEdgeIds().size(), curves.size());
    EXPECT_TRUE(shells[0]->getModel());

    // Every face names its mesh and shell, and the tags number the faces.
    std::vector<int> tags;
    for (auto const& face : faces) {
        EXPECT_EQ(shells[0]->getId(), face->getShellId());
        // The face's surface id is the id of its mesh component; the mesh in turn names the face
        // as its owner, and both directions are checked.
        auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(face->getSurfaceId()));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(face->getId(), mesh->getOwningFaceId());
        EXPECT_FALSE(mesh->getMesh()->faces.empty());
        EXPECT_EQ(mesh->getMesh()->vertices.size(), mesh->getNormals().size());
        EXPECT_EQ(0x5F5F5F, mesh->getParams().getParam<int>("Color"));
        tags.push_back(face->getTag());
    }
    // After sorting, tags 0 to 9 must stand at their own index, which rules out gaps and
    // duplicates but leaves the order of the faces free.
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < int(tags.size()); ++i)
        EXPECT_EQ(i, tags[i]);
    // Facets wind the way their normals point, reversed faces included.
    int against = 0, facets = 0;
    for (auto const& mesh : meshes) {
        auto const& m = *mesh->getMesh();
        auto const& n = mesh->getNormals();
        for (auto const& f : m.faces) {
            // The cross product of two edges points to the side from which the corners run
            // counterclockwise.
            geom::VecNd<3> const winding =
                geom::cross(m.vertices[f.idx[1]] - m.vertices[f.idx[0]], m.vertices[f.idx[2]] - m.vertices[f.idx[0]]);
            // The sum need not be scaled to unit length, because just the sign of the product with
            // the winding is used. A facet without area gives zero and is not counted as wrong.
            geom::VecNd<3> const normal = n[f.idx[0]] + n[f.idx[1]] + n[f.idx[2]];
            ++facets;
            if (geom::dot(winding, normal) < 0)
                ++against;
        }
    }
    // Keeps the check below from passing merely because there were hardly any facets to look at.
    EXPECT_GT(facets, 100);
    EXPECT_EQ(0, against);
    for (auto const& curve : curves) {
        // For an imported curve the owning edge id holds the id of the shell.
        EXPECT_EQ(shells[0]->getId(), curve->getOwningEdgeId());
        EXPECT_TRUE(curve->getCurve());
    }

    std::string undo;
    project->getUndoName(&undo);
    EXPECT_EQ("Import STEP", undo);
}

TEST(CadImport, LinkrodsStepGivesOneShellWithAllItsFacesMeshed)
{
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    ASSERT_EQ(0, importFile(project, occtData("step/linkrods.step"), CadKind::Step, IgesImportDialog(true)));
    auto shells = componentsOf<ShellComponent>(*project);
    ASSERT_EQ(1u, shells.size());
    EXPECT_EQ(37u, shells[0]->getFaceIds().size());
    // The same number in the project as in the shell shows that no face was left outside it.
    EXPECT_EQ(37u, componentsOf<FaceComponent>(*project).size());
    for (auto const& mesh : componentsOf<TriMeshComponent>(*project))
        EXPECT_FALSE(mesh->getMesh()->faces.empty());
}

// Faces meshed side by side on copies of their edges: the very meshes one
// thread makes, face by face, with their normals and colours, also where
// the sewing makes the faces anew.
TEST(CadImport, FacesMeshedOnThreadsAreTheMeshesOfOneThread)
{
    UnitScope metric(true);
    // Small parts as well: the screw's ten faces and a part of three.
    std::string const small = (std::filesystem::temp_directory_path() / "shapebridge-three-faces.step").string();
    {
        std::ofstream out(small);
        // The reader's built-in warm-up part is written out as a file, so that it goes through the
        // same import as the others.
        out << readerWarmUpPart;
    }
    // The last field is a lower bound on the meshes, not their exact number.
    struct Case {
        std::string file;
        CadKind kind;
        bool sew;
        std::size_t faces;
    } const cases[] = {
        {occtData("step/linkrods.step"), CadKind::Step, false, 30},
        {occtData("iges/bearing.iges"), CadKind::Iges, false, 30},
        {occtData("iges/bearing.iges"), CadKind::Iges, true, 30},
        {occtData("step/screw.step"), CadKind::Step, false, 10},
        {small, CadKind::Step, false, 3},
    };
    for (Case const& c : cases) {
        IgesImportDialog options(true);
        options.m_sewAfterImport = c.sew;
        std::vector<boost::shared_ptr<TriMeshComponent>> meshes[2];
        for (int threads : {1, 4}) {
            auto project = boost::make_shared<component::Project>();
            ASSERT_EQ(0, importCadFile(project, c.file, c.kind, options, ProgressWaiter(), threads)) << c.file;
            // One thread fills slot 0 and four threads fill slot 1.
            meshes[threads > 1] = componentsOf<TriMeshComponent>(*project);
        }
        // The meshes are compared index by index, so the threads must keep their order as well as
        // their content.
        ASSERT_EQ(meshes[0].size(), meshes[1].size()) << c.file;
        EXPECT_GE(meshes[0].size(), c.faces) << c.file;
        for (std::size_t i = 0; i < meshes[0].size(); ++i) {
            auto const& one = *meshes[0][i];
            auto const& many = *meshes[1][i];
            // Vertices and normals are compared exactly, without a tolerance: the result must not
            // depend on the number of threads in its last digit either.
            EXPECT_TRUE(one.getMesh()->vertices == many.getMesh()->vertices) << c.file << " face " << i;
            // Has to stop on a difference, as the loop below indexes both lists by the length of
            // the first.
            ASSERT_EQ(one.getMesh()->faces.size(), many.getMesh()->faces.size()) << c.file << " face " << i;
            for (std::size_t t = 0; t < one.getMesh()->faces.size(); ++t)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(one.getMesh()->faces[t].idx[k], many.getMesh()->faces[t].idx[k])
                        << c.file << " face " << i;
            EXPECT_TRUE(one.getNormals() == many.getNormals()) << c.file << " face " << i;
            EXPECT_EQ(one.getParams().getParam<int>(util::paramNames::Color),
                      many.getParams().getParam<int>(util::paramNames::Color));
        }
    }
    std::remove(small.c_str());
}

TEST(CadImport, InchProjectsScaleByOneOverTwentyFivePointFour)
{
    Box mm, inch;
    {
        // Each import has a block of its own, so its unit scope ends before the other one begins.
        UnitScope metric(true);
        auto project = boost::make_shared<component::Project>();
        ASSERT_EQ(0, importFile(project, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(true)));
        mm = meshBox(*project);
    }
    {
        UnitScope inchUnits(false);
        auto project = boost::make_shared<component::Project>();
        ASSERT_EQ(0, importFile(project, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(false)));
        inch = meshBox(*project);
    }
    for (int i = 0; i < 3; ++i) {
        // The tolerances below are a share of this size, so a flat or empty box would make them
        // meaningless.
        EXPECT_GT(mm.size(i), 1.0);
        // Allows two percent of the size in inches: an extent of 25.4 mm has to come out between
        // 0.98 and 1.02.
        EXPECT_NEAR(mm.size(i) / 25.4, inch.size(i), 0.02 * mm.size(i) / 25.4);
        // The position is checked too, which shows that the scaling is about the origin. The
        // tolerance comes from the size, since the coordinate itself may be near zero.
        EXPECT_NEAR(mm.lo[i] / 25.4, inch.lo[i], 0.02 * mm.size(i) / 25.4);
    }
}

TEST(CadImport, UnreadableFilesAddNothing)
{
    std::string const garbage = (std::filesystem::temp_directory_path() / "shapebridge-garbage.step").string();
    {
        std::ofstream out(garbage);
        // The first line is the opening of a STEP file, so a look at the start alone would not
        // tell that the rest is unusable.
        out << "ISO-10303-21;\nthis is not a model\n";
    }
    struct Case {
        std::string file;
        // The cases are a missing file, the broken one read as either kind, and a good IGES file
        // read as STEP.
        CadKind kind;
    } const cases[] = {{"/nonexistent/part.step", CadKind::Step},
                       {garbage, CadKind::Step},
                       {garbage, CadKind::Iges},
                       {occtData("iges/bearing.iges"), CadKind::Step}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        auto project = boost::make_shared<component::Project>();
        EXPECT_EQ(1, importFile(project, c.file, c.kind, IgesImportDialog(true)));
        EXPECT_EQ(0, project->getNumComponents());
        // A failed import must leave neither an undo entry nor an open transaction, or the user's
        // next step would be mixed up with it.
        EXPECT_FALSE(project->canUndo());
        EXPECT_FALSE(project->isTransactionOpen());
    }
    std::remove(garbage.c_str());
}

TEST(CadImport, IgesFilesAreSewnIntoOneShell)
{
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    IgesImportDialog options(true);
    options.m_sewAfterImport = 1;
    // Without curves the project gets its faces and meshes from the sewn surfaces alone.
    options.m_importCurves = 0;
    ASSERT_EQ(0, importFile(project, occtData("iges/bearing.iges"), CadKind::Iges, options));
    auto shells = componentsOf<ShellComponent>(*project);
    ASSERT_EQ(1u, shells.size());
    auto faces = componentsOf<FaceComponent>(*project);
    EXPECT_GT(faces.size(), 10u);
    EXPECT_EQ(shells[0]->getFaceIds().size(), faces.size());
    // The file's bearing is 0.101 x 0.122 x 0.031 mm, as Open CASCADE's own
    // reader gives it.
    Box box = meshBox(*project);
    // Extents in x, y and z in millimetres. The allowed 0.002 is about two percent of the two
    // longer sides and six percent of the shortest.
    double const expected[3] = {0.101, 0.122, 0.0314};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], box.size(i), 0.002);
    std::string undo;
    project->getUndoName(&undo);
    EXPECT_EQ("Import IGES", undo);
}

TEST(CadImport, CancelLeavesTheProjectAsItWas)
{
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    project->init();
    // Counted after init(), so components that a new project brings along do not matter to the
    // comparison.
    int const before = project->getNumComponents();
    // Cancelled at once, and cancelled once the transfer has moved on.
    for (double at : {0.0, 1.0}) {
        // Asks for the progress about once a millisecond. The value has to be refreshed before it
        // is read, and a negative one means that the import is over, which ends the loop.
        auto cancelAt = [at](boost::shared_ptr<exchange::ProgressData>& progress) {
            for (;;) {
                progress->updateProgress();
                double p = progress->getProgress();
                if (p < 0)
                    return;
                // With a limit of 0 the first pass already cancels; with 1 the loop goes on until
                // progress has come that far. The request is repeated on later passes until the
                // import reports its end.
                if (p >= at)
                    progress->cancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // Both rounds use the same project, so the second also shows that a cancelled import does
        // not block the next one.
        EXPECT_EQ(1, importCadFile(project, occtData("iges/bearing.iges"), CadKind::Iges, IgesImportDialog(true),
                                   cancelAt));
        EXPECT_EQ(before, project->getNumComponents());
        EXPECT_FALSE(project->isTransactionOpen());
        EXPECT_FALSE(project->canUndo());
    }
}

TEST(CadImport, ASecondImportWaitsForNoneAndAddsNothingWhileOneRuns)
{
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    auto other = boost::make_shared<component::Project>();
    // Neither of the two results an import gives, so the check below also fails if the waiter was
    // never called.
    int nested = -1;
    // Called while the outer import is under way, so the inner one meets an import that is still
    // running. It goes into a project of its own, which lets the two outcomes be told apart.
    auto wait = [&](boost::shared_ptr<exchange::ProgressData>& progress) {
        nested = importCadFile(other, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(true));
        // Stays until the outer import reports its end, which a negative progress stands for.
        while (progress->getProgress() >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(0, importCadFile(project, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(true), wait));
    EXPECT_EQ(1, nested);
    EXPECT_EQ(0, other->getNumComponents());
    // The refused import must not have disturbed the one that was running.
    EXPECT_EQ(1u, componentsOf<ShellComponent>(*project).size());
}

namespace {

// Ends the reading processes waiting for an import, and waits until they
// have ended (they stay unreaped for the import to find).
void endWaitingReaders()
{
    for (pid_t pid : childProcesses())
        kill(pid, SIGKILL);
    for (int i = 0; i < 500 && !childProcesses().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct Imported {
    // One text for each shell. Models are opaque handles whose addresses differ between imports,
    // so they are compared in written form.
    std::vector<std::string> shapeTexts;
    // Shared pointers keep the meshes alive after the project they came from is gone, as happens
    // in the loops below.
    std::vector<boost::shared_ptr<TriMeshComponent>> meshes;
    std::size_t curves = 0;
};

Imported importedOf(component::Project const& project)
{
    Imported result;
    for (auto const& shell : componentsOf<ShellComponent>(project)) {
        // The helper carries the model in and the text out of saveShapeToText.
        ShellComponent::SerializationHelper helper;
        helper.model = shell->getModel();
        saveShapeToText(helper);
        result.shapeTexts.push_back(helper.text);
    }
    result.meshes = componentsOf<TriMeshComponent>(project);
    result.curves = componentsOf<CurveComponent>(project).size();
    return result;
}

// Compares in order and without tolerances: shells by text, meshes by vertices, triangles, normals
// and colour, curves by number alone. A failed ASSERT here leaves just this function, and the
// calling test goes on.
void expectSameImport(Imported const& a, Imported const& b)
{
    EXPECT_TRUE(a.shapeTexts == b.shapeTexts);
    EXPECT_EQ(a.curves, b.curves);
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (std::size_t i = 0; i < a.meshes.size(); ++i) {
        auto const& one = *a.meshes[i];
        auto const& other = *b.meshes[i];
        EXPECT_TRUE(one.getMesh()->vertices == other.getMesh()->vertices) << "face " << i;
        ASSERT_EQ(one.getMesh()->faces.size(), other.getMesh()->faces.size()) << "face " << i;
        for (std::size_t t = 0; t < one.getMesh()->faces.size(); ++t)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(one.getMesh()->faces[t].idx[k], other.getMesh()->faces[t].idx[k]) << "face " << i;
        EXPECT_TRUE(one.getNormals() == other.getNormals()) << "face " << i;
        EXPECT_EQ(one.getParams().getParam<int>(util::paramNames::Color),
                  other.getParams().getParam<int>(util::paramNames::Color));
    }
}

}  // namespace

// An import leaves the next one's reading process waiting, forked before
// the next import's options and units were known: what it imports is what
// a reader started for that import gives. One that has died meanwhile is
// replaced by a fresh one.
TEST(CadImport, AReaderStartedAheadImportsWhatAFreshOneDoesAndADeadOneIsReplaced)
{
    // The rows vary kind, units, sewing and curves, so a reader that kept settings from an earlier
    // import would show up as a difference.
    struct Case {
        const char* file;
        CadKind kind;
        bool metric;
        bool sew;
        bool curves;
    } const cases[] = {
        {"step/screw.step", CadKind::Step, true, false, true},
        {"step/screw.step", CadKind::Step, false, true, true},
        {"iges/bearing.iges", CadKind::Iges, true, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.metric ? " mm" : " inch"));
        UnitScope units(c.metric);
        IgesImportDialog options(c.metric);
        options.m_sewAfterImport = c.sew;
        options.m_importCurves = c.curves;
        // Differs from the value the dialog starts with or not, the tolerance is set outright so
        // that both runs share it; 0.002 inch is about 0.051 mm, close to the metric 0.05.
        options.m_meshTolerance = c.metric ? 0.05 : 0.002;
        Imported made[2];
        for (int run = 0; run < 2; ++run) {
            // The first run's reader is started for it; the second's has
            // waited since an import in the other units with the other
            // options.
            if (run == 0) {
                endWaitingReaders();
            } else {
                // The units are one setting for the whole program, so they are turned over for the
                // import in between and have to be turned back before the one under test.
                component::setMetricUnits(!c.metric);
                IgesImportDialog otherOptions(!c.metric);
                otherOptions.m_sewAfterImport = !c.sew;
                otherOptions.m_importCurves = !c.curves;
                auto before = boost::make_shared<component::Project>();
                // What this import makes is not looked at; it is run for the waiting reader it
                // leaves behind.
                ASSERT_EQ(0, importFile(before, occtData(c.file), c.kind, otherOptions));
                component::setMetricUnits(c.metric);
            }
            auto project = boost::make_shared<component::Project>();
            ASSERT_EQ(0, importFile(project, occtData(c.file), c.kind, options));
            made[run] = importedOf(*project);
        }
        // Two empty imports would compare as equal, so there has to be something to compare.
        EXPECT_FALSE(made[0].meshes.empty());
        expectSameImport(made[0], made[1]);
    }
    // Waiting readers of both kinds now; each ends, and the imports go on.
    endWaitingReaders();
    // The waiting readers have just been killed, so each import meets a dead one where it might
    // expect a live one and must still succeed with a fresh process.
    for (auto kind : {CadKind::Step, CadKind::Iges}) {
        auto project = boost::make_shared<component::Project>();
        EXPECT_EQ(0, importFile(project, occtData(kind == CadKind::Step ? "step/screw.step" : "iges/bearing.iges"),
                                kind, IgesImportDialog(true)));
        EXPECT_FALSE(componentsOf<TriMeshComponent>(*project).empty());
    }
}

// The reader started as the file dialog opens serves the session's first
// import itself (the import starts none of its own: that reader is gone
// after it, and one new waits) and gives what a fresh one does; a dialog
// opened again while it waits starts no second one.
TEST(CadImport, AReaderStartedBeforeTheFirstImportServesItAsAFreshOneWould)
{
    UnitScope metric(true);
    struct Case {
        const char* file;
        CadKind kind;
    } const cases[] = {{"step/screw.step", CadKind::Step}, {"iges/bearing.iges", CadKind::Iges}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        IgesImportDialog options(true);
        Imported made[2];
        for (int run = 0; run < 2; ++run) {
            // Both runs start without a waiting reader: run 0 then imports with one started for
            // it, run 1 with the one started ahead.
            endWaitingReaders();
            pid_t ahead = -1;
            if (run == 1) {
                startReaderAhead(c.kind);
                // The second call stands for the dialog being opened again; the count of one below
                // shows that it added no process.
                startReaderAhead(c.kind);
                std::vector<pid_t> const waiting = childProcesses();
                ASSERT_EQ(1u, waiting.size());
                // Remembered so that this very process can be looked for after the import.
                ahead = waiting[0];
            }
            auto project = boost::make_shared<component::Project>();
            ASSERT_EQ(0, importFile(project, occtData(c.file), c.kind, options));
            made[run] = importedOf(*project);
            if (run == 1) {
                std::vector<pid_t> const waiting = childProcessesOnceEnded(1);
                EXPECT_EQ(1u, waiting.size());
                // One child is left and it is not the early one: that reader was used up by the
                // import, and the one now waiting is its successor.
                EXPECT_TRUE(std::find(waiting.begin(), waiting.end(), ahead) == waiting.end());
            }
        }
        EXPECT_FALSE(made[0].meshes.empty());
        expectSameImport(made[0], made[1]);
    }
    // Leaves no reader waiting for whichever test runs next.
    endWaitingReaders();
}

// A reader waiting for the next import keeps none of the program's
// descriptors: a pipe's writing end kept there would hide the pipe's close
// from its reading end for as long as the reader waits.
TEST(CadImport, AReaderWaitingForTheNextImportKeepsNoneOfTheProgramsDescriptors)
{
    UnitScope metric(true);
    int fds[2];
    // The pipe is opened before the import, so a process forked during it starts out with copies
    // of both ends.
    ASSERT_EQ(0, pipe(fds));
    auto project = boost::make_shared<component::Project>();
    ASSERT_EQ(0, importFile(project, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(true)));
    // With this the program gives up its own writing end, so any that remains open belongs to a
    // child.
    close(fds[1]);
    pollfd end = {fds[0], POLLIN, 0};
    // The closing of the last writing end wakes poll, which then returns 1. A copy held by the
    // waiting reader would let the ten seconds run out and give 0.
    ASSERT_EQ(1, poll(&end, 1, 10000));
    char byte;
    // Reading 0 bytes from a pipe means end of file: nothing was written and no writer is left.
    EXPECT_EQ(0, read(fds[0], &byte, 1));
    close(fds[0]);
}

// The reading process's answer, packed and unpacked as the import does:
// the shells' shapes come back as they went, and an answer cut short or
// damaged anywhere is refused with an error, never read.
TEST(CadImport, TheReadersAnswerComesBackWholeOrIsRefused)
{
    UnitScope metric(true);
    gp_Trsf moved;
    // Gives the cylinder a location other than the identity, so that the comparison of transforms
    // below has something to lose.
    moved.SetTranslation(gp_Vec(1.5, -2.25, 3.0));
    TopoDS_Shape const cylinder = BRepPrimAPI_MakeCylinder(2.0, 3.0).Shape().Moved(TopLoc_Location(moved));
    IgesImportDialog options(true);
    // The importer is driven directly here, so the tolerance in millimetres is worked out from the
    // options before it is handed them.
    options.recomputeMeshToleranceMM();
    RecursiveImporter importer(options, true, nullptr);
    // The empty handle stands for a document without a colour tool.
    importer.importShape(cylinder, TopLoc_Location(), Handle(XCAFDoc_ColorTool)(), 0);
    // An entry with a null shell must be added before packing; it has to come back as an entry of
    // its own, still without a shell.
    importer.getShapes().emplace_back();  // faces of no shell
    std::vector<ImportedShape> const& shapes = importer.getShapes();
    std::string const packed = packImportedShapes(shapes);

    std::vector<ImportedShape> const back = unpackImportedShapes(packed);
    ASSERT_EQ(2u, back.size());
    // The checks that follow go through both pointers, so the test stops if either is null.
    ASSERT_TRUE(back[0].shell && back[0].shell->getModel());
    EXPECT_FALSE(back[1].shell);
    auto textOf = [](boost::shared_ptr<void> const& model) {
        ShellComponent::SerializationHelper helper;
        helper.model = model;
        saveShapeToText(helper);
        return helper.text;
    };
    EXPECT_EQ(textOf(shapes[0].shell->getModel()), textOf(back[0].shell->getModel()));
    EXPECT_TRUE(shapes[0].shell->getTransform() == back[0].shell->getTransform());
    EXPECT_EQ(shapes[0].faces.size(), back[0].faces.size());
    EXPECT_EQ(shapes[0].curves.size(), back[0].curves.size());
    // The cylinder has three faces, its side and two caps.
    ASSERT_EQ(3u, back[0].faces.size());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(shapes[0].faces[i].mesh->getMesh()->vertices == back[0].faces[i].mesh->getMesh()->vertices);

    // The cuts leave nothing, seven bytes, eight bytes, half the answer, and the answer short of
    // its last nine bytes or its last one.
    for (std::size_t cut : {std::size_t(0), std::size_t(7), std::size_t(8), packed.size() / 2, packed.size() - 9,
                            packed.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(unpackImportedShapes(packed.substr(0, cut)), std::runtime_error);
    }
    // Samples at most 97 places across the answer. The added 1 keeps the step from being zero for
    // an answer under 97 bytes, which would loop forever; 9700 bytes give a step of 101.
    for (std::size_t at = 0; at < packed.size(); at += packed.size() / 97 + 1) {
        SCOPED_TRACE(at);
        // A new copy each time, so that a single byte is wrong in each trial.
        std::string damaged = packed;
        // Exclusive or with a value other than zero changes the byte whatever it holds, so the
        // copy is sure to differ from the original.
        damaged[at] = char(damaged[at] ^ 0x24);
        EXPECT_THROW(unpackImportedShapes(damaged), std::runtime_error);
    }
}
