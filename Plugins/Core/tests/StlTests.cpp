// The STL readers, the writer and the welding of vertices.
#include "Plugins/Core/MeshWeld.h"
#include "Plugins/Core/StlFile.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <set>

using namespace krxcore;
using namespace coretest;

namespace {

boost::shared_ptr<StlMesh> read(std::string const& bytes, StlReadReport* report = nullptr)
{
    std::istringstream in(bytes);
    return readSTL(in, report);
}

std::vector<std::vector<float>> corners(StlMesh const& mesh)
{
    std::vector<std::vector<float>> out;
    for (auto const& face : mesh.faces)
        for (int k = 0; k < 3; ++k) {
            auto const& p = mesh.vertices[face.idx[k]];
            out.push_back({float(p[0]), float(p[1]), float(p[2])});
        }
    return out;
}

bool isClosed(StlMesh const& mesh)
{
    // Every edge of a closed mesh is used once in each direction.
    std::multiset<std::pair<int, int>> edges;
    for (auto const& face : mesh.faces)
        for (int k = 0; k < 3; ++k)
            edges.insert({face.idx[k], face.idx[(k + 1) % 3]});
    for (auto const& e : edges)
        if (edges.count({e.second, e.first}) != edges.count(e))
            return false;
    return true;
}

}  // namespace

TEST(StlRead, BothFormsOfTheCubeGiveItsTwelveFacets)
{
    struct Case {
        char const* name;
        std::string bytes;
    } cases[] = {
        {"binary", binaryStl(cubeFacets())},
        {"binary with a solid header", binaryStl(cubeFacets(), "solid cube exported")},
        {"ascii", asciiStl(cubeFacets())},
        {"binary whose header names facets", binaryStl(cubeFacets(), "solid part facet normal")},
        {"ascii in capitals", asciiStl(cubeFacets(), true)},
        // The first "facet normal" beyond the sniffed kilobyte.
        {"ascii with a long solid name", "solid " + std::string(1200, 'x') + asciiStl(cubeFacets()).substr(10)},
    };
    for (Case const& c : cases) {
        StlReadReport report;
        auto mesh = read(c.bytes, &report);
        EXPECT_EQ(12u, mesh->faces.size()) << c.name;
        EXPECT_EQ(36u, mesh->vertices.size()) << c.name;
        EXPECT_EQ("", report.problem) << c.name;
        EXPECT_EQ(corners(*read(binaryStl(cubeFacets()))), corners(*mesh)) << c.name;
    }
}

TEST(StlRead, AsciiWithoutEndsolidKeepsItsCompleteFacets)
{
    std::string text = asciiStl(cubeFacets(), false, false);
    EXPECT_EQ(12u, read(text)->faces.size());
    // Cut inside the last facet: the eleven before it stay.
    StlReadReport report;
    auto mesh = read(text.substr(0, text.rfind("vertex")), &report);
    EXPECT_EQ(11u, mesh->faces.size());
    EXPECT_NE("", report.problem);
}

TEST(StlRead, BinaryCountsAreCheckedAgainstTheData)
{
    // A count far beyond the data must neither size memory nor read past
    // the end; the facets present are read.
    StlReadReport report;
    auto mesh = read(binaryStl(cubeFacets(), "", 2000000000), &report);
    EXPECT_EQ(12u, mesh->faces.size());
    EXPECT_NE("", report.problem);
    EXPECT_EQ(0u, read(binaryStl(cubeFacets(), "", 0))->faces.size());
    EXPECT_EQ(0u, read(binaryStl(cubeFacets(), "", -5))->faces.size());
    // A truncated last facet is dropped.
    std::string cut = binaryStl(cubeFacets());
    cut.resize(cut.size() - 10);
    EXPECT_EQ(11u, read(cut)->faces.size());
    EXPECT_EQ(0u, read("")->faces.size());
}

TEST(StlRead, BrokenAsciiStopsAtTheDamage)
{
    std::string text = asciiStl(cubeFacets());
    std::string bad = text;
    bad.replace(bad.find("vertex", bad.find("facet", 200)) + 7, 1, "x");
    StlReadReport report;
    auto mesh = read(bad, &report);
    EXPECT_LT(mesh->faces.size(), 12u);
    EXPECT_NE(std::string::npos, report.problem.find("line"));
}

TEST(StlWeld, CubeWeldsToEightVerticesWithStableNumbering)
{
    auto first = read(binaryStl(cubeFacets()));
    weldMeshVertices(*first, 1e-8);
    EXPECT_EQ(8u, first->vertices.size());
    EXPECT_EQ(12u, first->faces.size());
    EXPECT_TRUE(isClosed(*first));
    auto second = read(asciiStl(cubeFacets()));
    weldMeshVertices(*second, 1e-8);
    ASSERT_EQ(first->vertices.size(), second->vertices.size());
    for (std::size_t i = 0; i < first->vertices.size(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(first->vertices[i][a], second->vertices[i][a]);
    for (std::size_t f = 0; f < first->faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(first->faces[f].idx[k], second->faces[f].idx[k]);
}

TEST(StlWeld, ToleranceIsStrict)
{
    struct Case {
        double gap;
        std::size_t vertices;
    } cases[] = {{0.0, 3}, {0.5e-8, 3}, {2e-8, 4}};
    for (Case const& c : cases) {
        StlMesh mesh;
        mesh.vertices = {geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(1, 0, 0), geom::PointNd<3>(0, 1, 0),
                         geom::PointNd<3>(1 + c.gap, 0, 0)};
        topo::mesh::TriMeshFacet face;
        face.idx[0] = 0, face.idx[1] = 1, face.idx[2] = 2;
        mesh.faces.push_back(face);
        face.idx[0] = 3, face.idx[1] = 2, face.idx[2] = 0;
        mesh.faces.push_back(face);
        weldMeshVertices(mesh, 1e-8);
        EXPECT_EQ(c.vertices, mesh.vertices.size()) << c.gap;
    }
}

TEST(StlWeld, VisitOrderFollowsTheSeededTwister)
{
    // The shuffle of 0..4 for seed 5489 (the twister's default seed), and
    // the seed taken from the bit pattern of f*n + x + y + z.
    std::vector<std::uint32_t> order = weldVisitOrder(5489, 5);
    EXPECT_EQ(order, weldVisitOrder(5489, 5));
    EXPECT_EQ((std::set<std::uint32_t>{0, 1, 2, 3, 4}), std::set<std::uint32_t>(order.begin(), order.end()));
    StlMesh mesh;
    mesh.vertices = {geom::PointNd<3>(1, 2, 3)};
    double s = 0 * 1 + 6.0;
    std::uint64_t bits;
    std::memcpy(&bits, &s, 8);
    EXPECT_EQ(std::uint32_t(bits), weldSeed(mesh));
}

TEST(StlWrite, ExportThenImportGivesTheSameFaces)
{
    auto mesh = read(binaryStl(cubeFacets()));
    weldMeshVertices(*mesh, 1e-8);
    std::ostringstream out;
    writeBinarySTL(out, *mesh);
    const std::string bytes = out.str();
    ASSERT_EQ(84u + 50u * 12u, bytes.size());
    EXPECT_EQ(std::string(80, '0'), bytes.substr(0, 80));
    // The first facet's normal is a unit vector along -z.
    float normal[3];
    std::memcpy(normal, bytes.data() + 84, 12);
    EXPECT_FLOAT_EQ(-1.0f, normal[2]);

    auto back = read(bytes);
    weldMeshVertices(*back, 1e-8);
    EXPECT_EQ(corners(*mesh), corners(*back));
}

TEST(StlWrite, DegenerateFaceGetsAZeroNormal)
{
    StlMesh mesh;
    mesh.vertices = {geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(1, 0, 0), geom::PointNd<3>(2, 0, 0)};
    topo::mesh::TriMeshFacet face;
    face.idx[0] = 0, face.idx[1] = 1, face.idx[2] = 2;
    mesh.faces.push_back(face);
    std::ostringstream out;
    writeBinarySTL(out, mesh);
    float normal[3];
    std::memcpy(normal, out.str().data() + 84, 12);
    EXPECT_EQ(0.0f, normal[0]);
    EXPECT_EQ(0.0f, normal[1]);
    EXPECT_EQ(0.0f, normal[2]);
}
