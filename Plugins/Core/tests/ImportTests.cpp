// The two importers on a new document's project: what they add, on which
// layers, as how many undo steps, and what a bad file does (a message,
// nothing added).
#include "Component/CurveComponent.h"
#include "Component/LayerComponent.h"
#include "Component/Layers.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/GeometryImport.h"
#include "Plugins/Core/MeshExport.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using namespace krxcore;
using namespace coretest;

namespace {

// Runs the STL and DXF importers and the STL export on real files: small ones written to a
// ScratchFolder, whose DXF text is put together by line and drawing, and installed sample files,
// without which the tests that use them are skipped. Imports go into a project from newProject,
// and the tests compare its components, undo steps and layers before and after. A RecordingSink
// created before the import collects the messages. A failed import must leave one message and an
// unchanged project; the STL importer then returns -1, the DXF importer 0.
std::string line(char const* layer, double x0, double y0, double x1, double y1)
{
    std::ostringstream out;
    // DXF text is pairs of lines, a group code and then its value: 8 is the layer, 10, 20 and 30
    // the start point, 11, 21 and 31 the end point. The text ends with a newline so that several
    // entities can be joined.
    out << "0\nLINE\n8\n" << layer << "\n10\n" << x0 << "\n20\n" << y0 << "\n30\n0\n11\n" << x1 << "\n21\n" << y1
        << "\n31\n0\n";
    return out.str();
}

// The entities are inserted as they stand, so they must be whole pairs ending in a newline. An
// empty string gives a well-formed drawing with nothing in it.
std::string drawing(std::string const& entities)
{
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::vector<boost::shared_ptr<component::LayerComponent>> layers(boost::shared_ptr<component::Project> const& p)
{
    std::vector<boost::shared_ptr<component::LayerComponent>> out;
    // The tests index into this order, in which 0 is the lowest layer.
    component::getLayerComponents(p, false, &out);
    return out;
}

// Types derived from T are gathered too. The order is the project's own, which the layer test
// relies on to match each curve to its line in the drawing.
template <class T>
std::vector<boost::shared_ptr<T>> componentsOf(boost::shared_ptr<component::Project> const& p)
{
    std::vector<boost::shared_ptr<T>> out;
    for (auto it = p->getComponentBegin(); it != p->getComponentEnd(); ++it)
        if (auto c = boost::dynamic_pointer_cast<T>(it->second))
            out.push_back(c);
    return out;
}

std::vector<std::string> filesIn(std::string const& folder, std::string const& extension)
{
    std::vector<std::string> out;
    // With an error code, a folder that does not exist gives an empty range instead of an
    // exception, so callers get an empty list and can skip.
    std::error_code ec;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        std::string ext = entry.path().extension().string();
        // Lowered so that ".STL" is found as well; the extension passed in must be in lower case
        // and include the dot. The cast is needed because tolower is not defined for negative char
        // values.
        for (char& c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && ext == extension)
            out.push_back(entry.path().string());
    }
    return out;
}

}  // namespace

TEST(ImportStl, AddsOneWeldedMeshAsOneUndoStep)
{
    ScratchFolder folder;
    auto project = newProject();
    const std::size_t steps = project->getUndoStack().size();
    RecordingSink sink;
    // ASCII STL files begin with the word "solid". Here that word is handed to binaryStl, so it
    // alone must not make the importer read the file as text.
    const int id = importStlFile(project, folder.file("cube.stl", binaryStl(cubeFacets(), "solid x")));
    auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id));
    ASSERT_TRUE(mesh);
    // STL repeats the corners for each facet, so the 12 triangles of a cube store 36 points;
    // welding brings them down to 8.
    EXPECT_EQ(8u, mesh->getMesh()->vertices.size());
    EXPECT_EQ(steps + 1, project->getUndoStack().size());
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Import STL", name);
    EXPECT_TRUE(sink.m_texts.empty());
}

TEST(ImportStl, MissingEmptyFacetlessOrDamagedFilesAddNothing)
{
    ScratchFolder folder;
    std::vector<Tri> nanFacets = cubeFacets();
    // A single coordinate that is not a number must be enough to reject the whole file.
    nanFacets[4].v[0][1] = std::nanf("");
    // Kept as a string so that one entry below can lose its last 20 bytes. A binary facet takes 50
    // bytes, so the last one is then incomplete.
    const std::string cube = binaryStl(cubeFacets());
    std::string const files[] = {(folder.path() / "missing.stl").string(), folder.file("empty.stl"),
                                 folder.file("nothing.stl", "solid x\nendsolid x\n"),
                                 folder.file("zero.stl", binaryStl({}, "", 0)),
                                 folder.file("nan.stl", binaryStl(nanFacets)),
                                 folder.file("cut.stl", cube.substr(0, cube.size() - 20)),
                                 folder.file("long.stl", binaryStl(cubeFacets(), "", 1)),
                                 folder.file("words.stl", asciiStl(cubeFacets()).replace(60, 1, "x"))};
    for (std::string const& file : files) {
        // A new project and sink for each file, so that counts and messages cannot carry over from
        // the one before.
        auto project = newProject();
        const int before = project->getNumComponents();
        const std::size_t steps = project->getUndoStack().size();
        RecordingSink sink;
        EXPECT_EQ(-1, importStlFile(project, file)) << file;
        EXPECT_EQ(before, project->getNumComponents()) << file;
        EXPECT_EQ(steps, project->getUndoStack().size()) << file;
        // Has to stop the test on failure, because front() below needs a message to be there.
        ASSERT_EQ(1u, sink.m_texts.size()) << file;
        EXPECT_EQ(MessageSink::Error, sink.m_kinds.front());
        EXPECT_NE(std::string::npos, sink.m_texts.front().find("\"" + file + "\"")) << sink.m_texts.front();
    }
}

TEST(ImportStl, RealFilesImportWithoutACrash)
{
    // Debian's test files, broken ones among them; each either adds a mesh
    // or says why not.
    std::vector<std::string> files = filesIn("/usr/share/openscad/testdata", ".stl");
    for (std::string const& f : filesIn("/usr/share/opencascade/data", ".stl"))
        files.push_back(f);
    if (files.empty())
        GTEST_SKIP() << "openscad-testing-data and occt-misc are not installed";
    for (std::string const& file : files) {
        auto project = newProject();
        RecordingSink sink;
        const int id = importStlFile(project, file);
        if (id == -1) {
            // A refused file must give its reason exactly once.
            EXPECT_EQ(1u, sink.m_texts.size()) << file;
            continue;
        }
        auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id));
        ASSERT_TRUE(mesh) << file;
        // Facets refer to vertices by index, and the check throws if an index does not fit.
        EXPECT_NO_THROW(mesh->getMesh()->checkFacetIndices()) << file;
        EXPECT_GT(mesh->getMesh()->faces.size(), 0u) << file;
    }
}

TEST(ImportStl, ClosedRealPartStaysClosed)
{
    const std::string file = "/usr/share/openscad/testdata/scad/3D/features/import.stl";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "openscad-testing-data is not installed";
    auto project = newProject();
    auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(
        project->getComponent(importStlFile(project, file)));
    ASSERT_TRUE(mesh);
    // Euler: a closed mesh of genus 0 has V - E + F = 2 with E = 3F/2.
    auto const& m = *mesh->getMesh();
    // Putting E = 3F/2 into the formula gives V - F/2 = 2, or 2V - F = 4; a cube has 16 - 12 = 4.
    // The sizes are cast to long because an unsigned difference would wrap round instead of going
    // negative.
    EXPECT_EQ(2 * long(m.vertices.size()) - long(m.faces.size()), 4) << m.vertices.size() << " " << m.faces.size();
}

TEST(ImportDxf, LayersGoToTheLowestUnnamedLayersInFirstMetOrder)
{
    ScratchFolder folder;
    const std::string file = folder.file(
        "walls.dxf", drawing(line("WALLS", 0, 0, 1, 0) + line("0", 1, 0, 1, 1) + line("WALLS", 1, 1, 0, 1)));
    auto project = newProject();
    auto before = layers(project);
    const std::size_t steps = project->getUndoStack().size();
    // The result counts curves, not layers: three lines on two layers give 3.
    EXPECT_EQ(3, importDxfFile(project, file));
    EXPECT_EQ(steps + 1, project->getUndoStack().size());
    auto after = layers(project);
    // Existing layers are given the names, and none is added.
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ("WALLS", after[0]->getName());
    EXPECT_EQ("0", after[1]->getName());
    EXPECT_EQ("", after[2]->getName());
    auto curves = componentsOf<component::CurveComponent>(project);
    ASSERT_EQ(3u, curves.size());
    EXPECT_EQ(after[0]->getId(), curves[0]->getLayerId());
    EXPECT_EQ(after[1]->getId(), curves[1]->getLayerId());
    // The third line names "WALLS" again and must return to the first layer instead of taking a
    // third one.
    EXPECT_EQ(after[0]->getId(), curves[2]->getLayerId());

    // A second import reuses both layers.
    EXPECT_EQ(3, importDxfFile(project, file));
    auto again = layers(project);
    ASSERT_EQ(after.size(), again.size());
    // Had the second import not matched by name, this next free layer would have been named.
    EXPECT_EQ("", again[2]->getName());
    EXPECT_EQ(6u, componentsOf<component::CurveComponent>(project).size());
}

TEST(ImportDxf, InvisibleLayerOfTheSameNameReceivesTheCurves)
{
    ScratchFolder folder;
    auto project = newProject();
    // Layer 7 lies above unnamed layers that would be taken first for a new name, so the curve
    // arrives here only if the name is matched.
    auto target = layers(project)[7];
    project->beginTransaction("set up");
    target->setName("WALLS");
    target->setVisible(false);
    project->endTransaction(true);
    importDxfFile(project, folder.file("w.dxf", drawing(line("WALLS", 0, 0, 1, 0))));
    auto curves = componentsOf<component::CurveComponent>(project);
    ASSERT_EQ(1u, curves.size());
    EXPECT_EQ(target->getId(), curves[0]->getLayerId());
    // The import uses the layer but does not make it visible.
    EXPECT_FALSE(boost::dynamic_pointer_cast<component::LayerComponent>(project->getComponent(target->getId()))
                     ->isVisible());
    EXPECT_EQ("", layers(project)[0]->getName());
}

TEST(ImportDxf, EmptyMissingOrBrokenDrawingsAddNothing)
{
    ScratchFolder folder;
    // The first drawing is well-formed but has no entities; it counts as a failure like the others
    // and needs its message too.
    std::string const files[] = {folder.file("empty.dxf", drawing("")), (folder.path() / "missing.dxf").string(),
                                 folder.file("junk.dxf", std::string("\x01\x02garbage", 9))};
    for (std::string const& file : files) {
        auto project = newProject();
        const int before = project->getNumComponents();
        const std::size_t steps = project->getUndoStack().size();
        RecordingSink sink;
        EXPECT_EQ(0, importDxfFile(project, file)) << file;
        EXPECT_EQ(before, project->getNumComponents()) << file;
        EXPECT_EQ(steps, project->getUndoStack().size()) << file;
        EXPECT_EQ(1u, sink.m_texts.size()) << file;
        // Layers must not be named before the import is sure to add something.
        for (auto const& l : layers(project))
            EXPECT_EQ("", l->getName());
    }
}

TEST(ImportDxf, RealDrawingsImportWithoutACrash)
{
    std::vector<std::string> files = filesIn("/usr/share/openscad/testdata/dxf", ".dxf");
    if (files.empty())
        GTEST_SKIP() << "openscad-testing-data is not installed";
    int curves = 0;
    for (std::string const& file : files) {
        auto project = newProject();
        RecordingSink sink;
        const int added = importDxfFile(project, file);
        curves += added;
        // The two outcomes exclude each other: either no curve and one message, or curves and no
        // message at all.
        EXPECT_EQ(added == 0 ? 1u : 0u, sink.m_texts.size()) << file;
    }
    // The loop alone would also pass if every drawing were refused with a message; the total rules
    // that out.
    EXPECT_GT(curves, 100);
}

TEST(ExportStl, AdmeshReadsTheExportedRealPartAsClosed)
{
    const std::string file = "/usr/share/openscad/testdata/scad/3D/features/import_bin.stl";
    if (!std::filesystem::exists(file) || !std::filesystem::exists("/usr/bin/admesh"))
        GTEST_SKIP() << "openscad-testing-data or admesh is not installed";
    ScratchFolder folder;
    auto project = newProject();
    auto mesh = exportableMesh(project->getComponent(importStlFile(project, file)));
    ASSERT_TRUE(mesh);
    std::string error;
    const std::string out = (folder.path() / "out.stl").string();
    ASSERT_TRUE(writeMeshFile(*mesh, out, &error)) << error;
    // admesh only reads and reports here (no output options).
    const std::string report = (folder.path() / "report.txt").string();
    // The error output goes to the report as well, so a failure can be read there. The report is
    // only examined once admesh has returned 0.
    ASSERT_EQ(0, std::system(("/usr/bin/admesh '" + out + "' > '" + report + "' 2>&1").c_str()));
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("Binary STL file")) << text;
    // The columns are the counts before and after admesh's processing, so equal numbers mean that
    // no facet was dropped or added. The spacing is part of the text searched for.
    EXPECT_NE(std::string::npos, text.find("Number of facets                 :    46                  46")) << text;
    // No disconnected facets means that each edge found its neighbour, so the written mesh is
    // still closed.
    EXPECT_NE(std::string::npos, text.find("Total disconnected facets        :     0")) << text;
    EXPECT_NE(std::string::npos, text.find("Backwards edges       :     0")) << text;
}
