// The STL writer and the welding of vertices (the reader is the model
// library's, tested there).
#include "Exchange/StlReader.h"
#include "Plugins/Core/IncrementalBoundingSpheres.h"
#include "Plugins/Core/MeshWeld.h"
#include "Plugins/Core/StlFile.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

using namespace krxcore;
using namespace coretest;

namespace {

boost::shared_ptr<StlMesh> read(std::string const& bytes)
{
    std::istringstream in(bytes);
    return exchange::readSTL(in, "test.stl");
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


// The welding rules one vertex at a time: a descent per vertex, a group per
// representative, then the representatives matched against the kept ones
// of the cells around them in ascending order. The weld batches the
// descents and must number everything as this does.
void weldOneByOne(StlMesh& mesh, double t)
{
    const std::size_t n = mesh.vertices.size();
    std::map<std::int32_t, std::vector<std::int32_t>> groups;
    IncrementalBoundingSpheres tree;
    for (std::uint32_t u : weldVisitOrder(weldSeed(mesh), n)) {
        geom::PointNd<3> const& p = mesh.vertices[u];
        const std::int32_t b = tree.findLeaf(p, t / 2);
        if (b != -1 && geom::distance(p, tree.sphere(b).centre) < t) {
            groups[tree.payload(b)].push_back(std::int32_t(u));
            continue;
        }
        groups[std::int32_t(u)].push_back(std::int32_t(u));
        tree.insertLeaf(std::int32_t(u), p, t, b);
    }
    std::map<std::array<std::int64_t, 3>, std::vector<std::int32_t>> cells;
    for (auto it = groups.begin(); it != groups.end();) {
        geom::PointNd<3> const& p = mesh.vertices[it->first];
        std::array<std::int64_t, 3> home;
        for (int k = 0; k < 3; ++k)
            home[k] = std::int64_t(std::floor(p[k] / t));
        std::int32_t target = -1;
        for (int dx = -1; dx <= 1 && target == -1; ++dx)
            for (int dy = -1; dy <= 1 && target == -1; ++dy)
                for (int dz = -1; dz <= 1 && target == -1; ++dz)
                    for (std::int32_t kept : cells[{home[0] + dx, home[1] + dy, home[2] + dz}])
                        if (geom::distance(p, mesh.vertices[kept]) < t) {
                            target = kept;
                            break;
                        }
        if (target == -1) {
            cells[home].push_back(it->first);
            ++it;
            continue;
        }
        groups[target].insert(groups[target].end(), it->second.begin(), it->second.end());
        it = groups.erase(it);
    }
    const auto old = mesh.vertices;
    mesh.vertices.clear();
    std::vector<std::int32_t> newIndex(n);
    for (auto& group : groups) {
        std::sort(group.second.begin(), group.second.end());
        for (std::int32_t m : group.second)
            newIndex[m] = std::int32_t(mesh.vertices.size());
        mesh.vertices.push_back(old[group.second.front()]);
    }
    for (auto& face : mesh.faces)
        for (std::int32_t& corner : face.idx)
            corner = newIndex[corner];
}

}  // namespace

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

TEST(StlWeld, ANonFiniteVertexDrawsNoGoodVertexOntoIt)
{
    // The reader refuses such files; a mesh made otherwise must still weld
    // its good corners where they are.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (geom::PointNd<3> const& bad : {geom::PointNd<3>(nan, 0, 0), geom::PointNd<3>(0, inf, 0)}) {
        StlMesh mesh;
        mesh.vertices = {bad, geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(1, 0, 0), geom::PointNd<3>(0, 1, 0),
                         geom::PointNd<3>(1, 1, 0), geom::PointNd<3>(2, 0, 0), geom::PointNd<3>(2, 1, 0)};
        for (int f = 0; f < 2; ++f) {
            topo::mesh::TriMeshFacet face;
            for (int k = 0; k < 3; ++k)
                face.idx[k] = 1 + 3 * f + k;
            mesh.faces.push_back(face);
        }
        const auto before = corners(mesh);
        weldMeshVertices(mesh, 1e-8);
        EXPECT_EQ(before, corners(mesh));
    }
}

TEST(StlWeld, NumbersAsOneVertexAtATimeDoes)
{
    // Corners scattered about shared spots by up to 0.45 of the tolerance,
    // the spots from 0.5 to 2 tolerances apart: the tree misses and joins
    // across spots, and new leaves land on the paths of descents batched
    // with them. Also one mesh of exact repeats, as an STL file gives.
    struct Case {
        double spread;
        double jitter;
        int spots;
    } cases[] = {{40.0, 0.45, 3000}, {8.0, 0.45, 800}, {1e4, 0.0, 4000}, {3.0, 0.3, 50}};
    const double t = 1e-3;
    for (Case const& c : cases) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<geom::PointNd<3>> spots;
        for (int i = 0; i < c.spots; ++i)
            spots.emplace_back(c.spread * t * unit(random), c.spread * t * unit(random), c.spread * t * unit(random));
        StlMesh mesh;
        for (int f = 0; f < 3 * c.spots; ++f) {
            topo::mesh::TriMeshFacet face;
            for (int k = 0; k < 3; ++k) {
                geom::PointNd<3> p = spots[std::size_t(unit(random) * c.spots) % spots.size()];
                for (int a = 0; a < 3; ++a)
                    p[a] += c.jitter * t * (2 * unit(random) - 1) / std::sqrt(3.0);
                face.idx[k] = std::int32_t(mesh.vertices.size());
                mesh.vertices.push_back(p);
            }
            mesh.faces.push_back(face);
        }
        StlMesh expected = mesh;
        weldOneByOne(expected, t);
        weldMeshVertices(mesh, t);
        ASSERT_EQ(expected.vertices.size(), mesh.vertices.size()) << c.spots;
        EXPECT_LT(mesh.vertices.size(), std::size_t(9 * c.spots)) << c.spots;
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
            ASSERT_EQ(expected.vertices[i], mesh.vertices[i]) << c.spots << " vertex " << i;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(expected.faces[f].idx[k], mesh.faces[f].idx[k]) << c.spots << " face " << f;
    }
}

TEST(StlWeld, NumbersAsOneVertexAtATimeDoesWhereTheTreeIsDeep)
{
    // Places visited one after the other along a line grow the tree into a
    // spine far deeper than the turns a batched descent keeps; then each
    // place again, then new places between them, whose leaves change the
    // tree under the deep descents batched with them.
    const double t = 1e-3;
    const int places = 200;
    StlMesh mesh;
    mesh.vertices.assign(3 * places, geom::PointNd<3>(-1000.0, 0.0, 0.0));
    for (int f = 0; f < places; ++f) {
        topo::mesh::TriMeshFacet face;
        face.idx[0] = 3 * f, face.idx[1] = 3 * f + 1, face.idx[2] = 3 * f + 2;
        mesh.faces.push_back(face);
    }
    // Vertex 0 stays where it is: the seed, and so the order, depends on it.
    const std::vector<std::uint32_t> order = weldVisitOrder(weldSeed(mesh), mesh.vertices.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        if (order[r] != 0)
            mesh.vertices[order[r]] = geom::PointNd<3>(double(r % places) + (r >= 2 * places ? 0.5 : 0.0), 0.0, 0.0);
    IncrementalBoundingSpheres tree;
    int deepest = 0;
    for (std::uint32_t u : order) {
        const std::int32_t b = tree.findLeaf(mesh.vertices[u], t / 2);
        if (b == -1 || !(geom::distance(mesh.vertices[u], tree.sphere(b).centre) < t)) {
            tree.insertLeaf(std::int32_t(u), mesh.vertices[u], t, b);
            deepest = std::max(deepest, tree.depth(std::int32_t(tree.size()) - 1));
        }
    }
    ASSERT_GT(deepest, 64);
    StlMesh expected = mesh;
    weldOneByOne(expected, t);
    weldMeshVertices(mesh, t);
    ASSERT_EQ(expected.vertices.size(), mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        ASSERT_EQ(expected.vertices[i], mesh.vertices[i]) << "vertex " << i;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(expected.faces[f].idx[k], mesh.faces[f].idx[k]) << "face " << f;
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
