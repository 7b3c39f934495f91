#include "Platform/SimKit/DexelMesh.h"

#include "Exchange/StlReader.h"
#include "Exchange/StlWriter.h"
#include "Platform/SimKit/tests/DexelModels.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

using namespace simkit;
using namespace simkit::testmodels;

namespace {

class BallShape : public RayShape {
public:
    BallShape(V3 c, double r) : m_c(c), m_r(r) {}
    Box3 bounds() const override
    {
        Box3 b;
        b.add(m_c);
        b.grow(m_r);
        return b;
    }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        const double du = u - m_c[nextAxis(axis)], dv = v - m_c[nextNextAxis(axis)];
        const double h2 = m_r * m_r - du * du - dv * dv;
        if (h2 > 0)
            out.push_back({m_c[axis] - std::sqrt(h2), m_c[axis] + std::sqrt(h2)});
    }

private:
    V3 m_c;
    double m_r;
};

std::string tempPath(std::string const& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

struct Admesh {
    int parts = -1, degenerate = -1, edgesFixed = -1, removed = -1, added = -1, reversed = -1, backwards = -1;
    double volume = 0;
};

Admesh runAdmesh(std::string const& path)
{
    Admesh r;
    std::string command = "admesh '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return r;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        text.append(buffer, got);
    auto number = [&](char const* label) {
        std::smatch m;
        std::regex re(std::string(label) + R"(\s*:\s*([-0-9.]+))");
        return std::regex_search(text, m, re) ? std::stod(m[1]) : -1.0;
    };
    r.parts = int(number("Number of parts"));
    r.degenerate = int(number("Degenerate facets"));
    r.edgesFixed = int(number("Edges fixed"));
    r.removed = int(number("Facets removed"));
    r.added = int(number("Facets added"));
    r.reversed = int(number("Facets reversed"));
    r.backwards = int(number("Backwards edges"));
    r.volume = number("Volume");
    return r;
}

// Every directed edge once and its reverse once: closed, manifold at the
// edges and consistently oriented. Returns the enclosed volume.
double checkClosed(topo::mesh::TriMesh3 const& mesh)
{
    std::map<std::pair<int, int>, int> directed;
    double volume = 0;
    for (auto const& f : mesh.faces) {
        for (int e = 0; e < 3; ++e)
            ++directed[{f.idx[e], f.idx[(e + 1) % 3]}];
        auto const &a = mesh.vertices[f.idx[0]], &b = mesh.vertices[f.idx[1]], &c = mesh.vertices[f.idx[2]];
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                   + a[2] * (b[0] * c[1] - b[1] * c[0]))
                  / 6;
    }
    int bad = 0;
    for (auto const& d : directed)
        if (d.second != 1 || directed.count({d.first.second, d.first.first}) != 1)
            ++bad;
    EXPECT_EQ(0, bad) << "edges without exactly one opposite";
    return volume;
}

TEST(DexelMesh, StocksExportAsOneClosedPartWithTheirVolume)
{
    struct Case {
        char const* name;
        double cell;
        std::vector<Box3> cuts;
        bool ball;
    };
    // A plain box, a slot through it whose floor and walls fall off the
    // lattice's nodes, and a ball-shaped pocket (curved faces, diagonal
    // crossings everywhere).
    const Box3 stock = box(0, 0, 0, 40, 30, 10);
    const Case cases[] = {
        {"box", 0.5, {}, false},
        {"slot", 0.5, {box(-1, 12.3, 6.3, 41, 17.7, 11)}, false},
        {"pocket", 0.4, {}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TriDexel model = boxStock(stock, c.cell);
        if (!c.cuts.empty())
            model.subtract(BoxesShape(c.cuts), 3);
        if (c.ball)
            model.subtract(BallShape(V3(20, 15, 10), 6.3), 4);
        const double volume = model.volume();

        topo::mesh::TriMesh3 mesh = dexelMesh(model);
        EXPECT_NEAR(volume, checkClosed(mesh), 0.005 * volume);

        const std::string path = tempPath(std::string("dexelmesh-") + c.name + ".stl");
        writeDexelStl(model, path);
        Admesh a = runAdmesh(path);
        EXPECT_EQ(1, a.parts);
        EXPECT_EQ(0, a.degenerate);
        EXPECT_EQ(0, a.edgesFixed);
        EXPECT_EQ(0, a.removed);
        EXPECT_EQ(0, a.added);
        EXPECT_EQ(0, a.reversed);
        EXPECT_EQ(0, a.backwards);
        EXPECT_NEAR(volume, a.volume, 0.005 * volume);

        exchange::StlMeshPtr back = exchange::readStlFile(path);
        EXPECT_EQ(mesh.faces.size(), back->faces.size());
        std::remove(path.c_str());
    }
}

TEST(DexelMesh, FlatFacesMergeWithoutChangingTheSurface)
{
    // A cell that is no binary fraction: the faces must still come out
    // exactly flat.
    TriDexel model = boxStock(box(0, 0, 0, 30, 20, 8), 0.2);
    model.subtract(BoxesShape({box(8.1, 5.2, 4.7, 21.3, 14.9, 9)}), 2);
    const topo::mesh::TriMesh3 merged = dexelMesh(model);
    DexelMeshOptions plain;
    plain.mergeFlat = false;
    const topo::mesh::TriMesh3 full = dexelMesh(model, plain);
    const double v = checkClosed(merged);
    EXPECT_NEAR(checkClosed(full), v, 1e-9 * v);
    // What stays is the band along the edges, where the faces meet.
    EXPECT_LT(merged.faces.size() * 5, full.faces.size());
}

TEST(DexelMesh, SameMeshOnOneThreadAsOnMany)
{
    TriDexel model = boxStock(box(0, 0, 0, 20, 20, 6), 0.3);
    model.subtract(BallShape(V3(10, 10, 6), 4.1), 1);
    model.subtract(BoxesShape({box(-1, 3.1, 3.3, 21, 5.7, 7)}), 2);
    topo::mesh::TriMesh3 one, many;
    {
        tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
        one = dexelMesh(model);
    }
    {
        tbb::global_control c(tbb::global_control::max_allowed_parallelism, 8);
        many = dexelMesh(model);
    }
    ASSERT_EQ(one.vertices.size(), many.vertices.size());
    ASSERT_EQ(one.faces.size(), many.faces.size());
    EXPECT_TRUE(one.vertices == many.vertices);
    for (std::size_t f = 0; f < one.faces.size(); ++f)
        for (int e = 0; e < 3; ++e)
            ASSERT_EQ(one.faces[f].idx[e], many.faces[f].idx[e]);
}

TEST(DexelMesh, EmptyModelGivesNoFacets)
{
    TriDexel model(box(0, 0, 0, 5, 5, 5), 0.5);
    EXPECT_TRUE(dexelMesh(model).faces.empty());
}

TEST(DexelMesh, WriteFailureNamesThePathAndKeepsTheFile)
{
    TriDexel model = boxStock(box(0, 0, 0, 4, 4, 4), 0.5);
    const std::string missing = tempPath("no-such-folder/stock.stl");
    try {
        writeDexelStl(model, missing);
        FAIL() << "no error";
    } catch (exchange::StlWriteError const& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // A folder in the target's place cannot be replaced; it stays.
    const std::string folder = tempPath("dexelmesh-folder.stl");
    std::filesystem::create_directories(folder);
    EXPECT_THROW(writeDexelStl(model, folder), exchange::StlWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove(folder);
}

}  // namespace
