/*
 * Checks the surface meshes built from tri-dexel models against analytic solids. The tests carve
 * boxes, balls and a half-space out of a block, mesh what remains and compare volume, closedness
 * and vertex positions with known values. The two shapes defined here supply the curved and tilted
 * cuts, and checkClosed judges the topology of the mesh in memory. An STL file written from the
 * same model is also passed to the external admesh program and read back. Other tests compare
 * meshes with each other: merged against unmerged, assembled from bricks against whole, one thread
 * against many.
 */
#include "Platform/SimKit/DexelMesh.h"

#include "Exchange/StlReader.h"
#include "Exchange/StlWriter.h"
#include "Platform/SimKit/tests/DexelModels.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <cmath>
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

// A ball that a test can subtract from the stock. A line is given by its axis and by its position
// (u, v) on the two following axes, so one formula serves all three directions.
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
        // A tangent line has h2 = 0 and adds nothing, so no range of zero length is produced, and
        // a line that misses never reaches the square root.
        if (h2 > 0)
            out.push_back({m_c[axis] - std::sqrt(h2), m_c[axis] + std::sqrt(h2)});
    }

private:
    V3 m_c;
    double m_r;
};

// What lies above the plane n.p = c, within a box.
class AbovePlane : public RayShape {
public:
    AbovePlane(V3 n, double c, Box3 box) : m_n(n), m_c(c), m_box(box) {}
    // The whole box, even where the plane leaves part of it empty: the bounds may be wider than
    // the solid, but not narrower.
    Box3 bounds() const override { return m_box; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        const int a1 = nextAxis(axis), a2 = nextNextAxis(axis);
        // Lines on the box's own sides count as outside, so the box has to reach past the stock
        // for the stock's border lines to be cut.
        if (u <= m_box.lo[a1] || u >= m_box.hi[a1] || v <= m_box.lo[a2] || v >= m_box.hi[a2])
            return;
        double lo = m_box.lo[axis], hi = m_box.hi[axis];
        // Where the line crosses the plane. A positive normal component puts the solid on the
        // upper side, so only the lower end moves. For the tilted plane below, the z line at x =
        // 12, y = 10 crosses at 6.13 - 0.3 * 2 = 5.53 and keeps 5.53 to 11; at x = y = 0 it
        // crosses at 11.13, above the box, and adds nothing.
        const double at = (m_c - m_n[a1] * u - m_n[a2] * v) / m_n[axis];  // n_axis > 0 here
        lo = std::max(lo, at);
        if (lo < hi)
            out.push_back({lo, hi});
    }

private:
    V3 m_n;
    double m_c;
    Box3 m_box;
};

std::string tempPath(std::string const& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The counts start at -1, a value no test expects, so a report that could not be obtained fails
// the checks instead of passing as zero defects.
struct Admesh {
    int parts = -1, degenerate = -1, edgesFixed = -1, removed = -1, added = -1, reversed = -1, backwards = -1;
    double volume = 0;
};

// Runs admesh on the file and picks the figures out of its printed report by label. The exit
// status is not looked at; a failed run shows up as labels that are not found.
Admesh runAdmesh(std::string const& path)
{
    Admesh r;
    // The quotes keep a path with spaces in one piece, which the case named "step to a corner"
    // needs.
    std::string command = "admesh '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return r;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        text.append(buffer, got);
    // Gives the number after the first "label :" in the report, or -1 if there is none.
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
    // Counts how often each ordered vertex pair occurs as a face edge. Vertices are matched by
    // index, so corners that coincide but are stored twice count as different and leave the mesh
    // open.
    std::map<std::pair<int, int>, int> directed;
    double volume = 0;
    for (auto const& f : mesh.faces) {
        for (int e = 0; e < 3; ++e)
            ++directed[{f.idx[e], f.idx[(e + 1) % 3]}];
        auto const &a = mesh.vertices[f.idx[0]], &b = mesh.vertices[f.idx[1]], &c = mesh.vertices[f.idx[2]];
        // Signed volume of the tetrahedron from the origin to the face, positive for faces turned
        // outwards. For the 40 x 30 x 10 box with a corner at the origin, the three faces through
        // the origin add 0 and the other three 4000 each, 12000 in all.
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                   + a[2] * (b[0] * c[1] - b[1] * c[0]))
                  / 6;
    }
    int bad = 0;
    // A count above one means two faces run along the edge in the same direction; a missing
    // reverse means a hole or a flipped neighbour.
    for (auto const& d : directed)
        if (d.second != 1 || directed.count({d.first.second, d.first.first}) != 1)
            ++bad;
    EXPECT_EQ(0, bad) << "edges without exactly one opposite";
    return volume;
}

TEST(DexelMesh, StocksExportAsOneClosedPartWithTheirVolume)
{
    // One stock to carve: the boxes in cuts go first, then the ball if the flag is set. The volume
    // in exact is worked out by hand from the same dimensions.
    struct Case {
        char const* name;
        double cell;
        std::vector<Box3> cuts;
        bool ball;
        double exact;
    };
    // A plain box, a slot through it whose floor and walls fall off the
    // lattice's nodes, a half-ball pocket (curved faces, diagonal crossings
    // everywhere) and a step cut down from the top.
    const double pi = 3.14159265358979323846;
    const Box3 stock = box(0, 0, 0, 40, 30, 10);
    // Only the part of a cut inside the stock counts. The slot box reaches past both ends and the
    // top, so it removes 40 long, 17.7 - 12.3 = 5.4 wide and 10 - 6.3 = 3.7 deep, which leaves
    // 11200.8.
    const Case cases[] = {
        {"box", 0.5, {}, false, 12000},
        {"slot", 0.25, {box(-1, 12.3, 6.3, 41, 17.7, 11)}, false, 12000 - 40 * 5.4 * 3.7},
        {"pocket", 0.4, {}, true, 12000 - 2 * pi / 3 * std::pow(6.3, 3)},
        // Where its wall meets the top and the front, the far end of a
        // diagonal sees no face: the first face ahead of the near end bounds
        // the crossing.
        {"step to a corner", 0.2, {box(20.02, -1, 5.03, 41, 31, 11)}, false, 12000 - 19.98 * 30 * 4.97},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TriDexel model = boxStock(stock, c.cell);
        if (!c.cuts.empty())
            model.subtract(BoxesShape(c.cuts), 3);
        if (c.ball)
            model.subtract(BallShape(V3(20, 15, 10), 6.3), 4);
        // The z lines' volume and the mesh differ by less than the lattice
        // error: the mesh takes side faces from the x and y lines.
        const double volume = model.volume();
        EXPECT_NEAR(c.exact, volume, 0.005 * c.exact);

        topo::mesh::TriMesh3 mesh = dexelMesh(model);
        int outside = 0;
        for (auto const& p : mesh.vertices)
            for (int a = 0; a < 3; ++a)
                outside += p[a] < stock.lo[a] - 1e-9 || p[a] > stock.hi[a] + 1e-9;
        EXPECT_EQ(0, outside) << "vertices outside the stock";
        const double meshVolume = checkClosed(mesh);
        EXPECT_NEAR(volume, meshVolume, 0.005 * volume);
        EXPECT_NEAR(c.exact, meshVolume, 0.002 * c.exact);

        const std::string path = tempPath(std::string("dexelmesh-") + c.name + ".stl");
        // Meshes the model anew instead of taking the mesh above, so the comparison further down
        // also needs both runs to give the same facets in the same order.
        writeDexelStl(model, path);
        const Admesh report = runAdmesh(path);
        EXPECT_EQ(1, report.parts);
        EXPECT_EQ(0, report.degenerate);
        EXPECT_EQ(0, report.edgesFixed);
        EXPECT_EQ(0, report.removed);
        EXPECT_EQ(0, report.added);
        EXPECT_EQ(0, report.reversed);
        EXPECT_EQ(0, report.backwards);
        EXPECT_NEAR(volume, report.volume, 0.005 * volume);

        exchange::StlMeshPtr back = exchange::readStlFile(path);
        // Has to stop the test on a mismatch, because the loop below indexes both face lists with
        // the same f.
        ASSERT_EQ(mesh.faces.size(), back->faces.size());
        double worst = 0;  // the file holds floats
        for (std::size_t f = 0; f < mesh.faces.size(); ++f)
            for (int e = 0; e < 3; ++e)
                for (int a = 0; a < 3; ++a)
                    worst = std::max(worst, std::abs(mesh.vertices[mesh.faces[f].idx[e]][a]
                                                     - back->vertices[back->faces[f].idx[e]][a]));
        // Between 32 and 64 neighbouring floats are about 3.8e-6 apart, so rounding shifts a
        // coordinate by at most about 1.9e-6 and the limit leaves some room.
        EXPECT_LT(worst, 1e-5);
        std::remove(path.c_str());
    }
}

TEST(DexelMesh, VerticesLieOnTheFacesTheLinesHold)
{
    const double cell = 0.4;
    {
        SCOPED_TRACE("tilted plane: exact away from its edges");
        // Unit length makes dot(n, q) - c a true distance, so the 1e-9 below is in model units.
        const V3 n = normalized(V3(0.3, 0.2, 1));
        const double c = dot(n, V3(10, 10, 6.13));  // through no node
        TriDexel model = boxStock(box(0, 0, 0, 20, 20, 10), cell);
        model.subtract(AbovePlane(n, c, box(-1, -1, -1, 21, 21, 11)), 1);
        int onPlane = 0;
        for (auto const& p : dexelMesh(model).vertices) {
            const V3 q(p[0], p[1], p[2]);
            const bool inner = q.x > 3 * cell && q.x < 20 - 3 * cell && q.y > 3 * cell && q.y < 20 - 3 * cell;
            // Leaves out the floor at z = 0 and the band under the top. The plane's lowest point
            // in the stock is 1.13, at x = y = 20, so the lower limit drops none of its vertices.
            if (inner && q.z > 1 && q.z < 10 - 3 * cell) {
                ASSERT_NEAR(c, dot(n, q), 1e-9) << q.x << " " << q.y << " " << q.z;
                ++onPlane;
            }
        }
        EXPECT_GT(onPlane, 1000);
    }
    {
        SCOPED_TRACE("ball: close to the sphere");
        const V3 centre(10, 10, 10.3);
        const double r = 6.3;
        TriDexel model = boxStock(box(0, 0, 0, 20, 20, 10), cell);
        model.subtract(BallShape(centre, r), 1);
        double worst = 0, squares = 0;
        int count = 0;
        for (auto const& p : dexelMesh(model).vertices) {
            const V3 q(p[0], p[1], p[2]);
            // Picks the pocket's vertices and stays clear of its rim at z = 10. The stock's sides
            // and floor are at least 10 from the centre, beyond r + cell = 6.7. There is no lower
            // limit, so a vertex far inside the ball counts as an error too.
            if (q.z < 9.5 && norm(q - centre) < r + cell) {
                const double d = norm(q - centre) - r;
                worst = std::max(worst, std::abs(d));
                squares += d * d;
                ++count;
            }
        }
        // Guards against a filter that lets nothing through, and keeps the division by count below
        // valid.
        ASSERT_GT(count, 1000);
        // With cell 0.4 the worst vertex may be 0.12 off the sphere, but the root mean square only
        // 0.012.
        EXPECT_LT(worst, 0.3 * cell);
        EXPECT_LT(std::sqrt(squares / count), 0.03 * cell);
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

// Bricks of columns meshed one by one make up the whole mesh: welded by
// position they close with the same volume, with flat faces merged within
// each brick or not merged at all.
TEST(DexelMesh, ColumnBricksMakeUpTheWholeMesh)
{
    TriDexel model = boxStock(box(0, 0, 0, 30, 20, 8), 0.5);
    model.subtract(BoxesShape({box(8.1, 5.2, 4.7, 21.3, 14.9, 9)}), 2);
    model.subtract(BallShape(V3(4, 16, 8), 3.3), 3);
    for (bool merge : {true, false}) {
        DexelMeshOptions options;
        options.mergeFlat = merge;
        topo::mesh::TriMesh3 const whole = dexelMesh(model, options);
        topo::mesh::TriMesh3 welded;
        std::map<std::array<double, 3>, int> index;
        // Unless the count is a multiple of 7, the last brick's end lies past the lattice, so
        // dexelMeshColumns has to accept such ends.
        int const step = 7;
        for (int j = 0; j < model.count(1); j += step)
            for (int i = 0; i < model.count(0); i += step) {
                topo::mesh::TriMesh3 const part = dexelMeshColumns(model, i, i + step, j, j + step, options);
                for (auto f : part.faces) {
                    for (auto& k : f.idx) {
                        auto const& v = part.vertices[std::size_t(k)];
                        // The key is the exact coordinates, without tolerance: bricks must compute
                        // a shared vertex to identical doubles, or it enters twice and checkClosed
                        // finds open edges. The candidate index is the current size, so it is
                        // right only if the vertex is pushed whenever the insertion succeeds.
                        auto it = index.emplace(std::array<double, 3>{v[0], v[1], v[2]}, int(welded.vertices.size()));
                        if (it.second)
                            welded.vertices.push_back(v);
                        // Changes the loop's own copy of the face from the brick's numbering to
                        // the welded one.
                        k = it.first->second;
                    }
                    welded.faces.push_back(f);
                }
            }
        double const v = checkClosed(whole);
        EXPECT_NEAR(checkClosed(welded), v, 1e-9 * v) << merge;
        // Merging stops at brick borders, so the face counts need to agree only when it is off.
        if (!merge) {
            EXPECT_EQ(whole.faces.size(), welded.faces.size());
        }
    }
    // Columns outside the lattice give nothing.
    EXPECT_TRUE(dexelMeshColumns(model, model.count(0), model.count(0) + 5, 0, 5).faces.empty());
}

TEST(DexelMesh, SameMeshOnOneThreadAsOnMany)
{
    TriDexel model = boxStock(box(0, 0, 0, 20, 20, 6), 0.3);
    model.subtract(BallShape(V3(10, 10, 6), 4.1), 1);
    model.subtract(BoxesShape({box(-1, 3.1, 3.3, 21, 5.7, 7)}), 2);
    topo::mesh::TriMesh3 one, many;
    {
        // The limit holds while the object lives, and the smallest of several live limits wins.
        // The inner scopes matter: without them the second mesh would still run on one thread.
        tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
        one = dexelMesh(model);
    }
    {
        tbb::global_control c(tbb::global_control::max_allowed_parallelism, 8);
        many = dexelMesh(model);
    }
    ASSERT_EQ(one.vertices.size(), many.vertices.size());
    ASSERT_EQ(one.faces.size(), many.faces.size());
    // Exact equality, order included: the numbering of the vertices must not depend on how the
    // work was split.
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
    // The parent folder does not exist, so the file cannot be created there.
    const std::string missing = tempPath("no-such-folder/stock.stl");
    try {
        writeDexelStl(model, missing);
        FAIL() << "no error";
    } catch (exchange::StlWriteError const& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // A folder in the target's place cannot be replaced; it stays.
    const std::string folder = tempPath("dexelmesh-folder.stl");
    // Succeeds as well if an earlier run left the folder behind.
    std::filesystem::create_directories(folder);
    EXPECT_THROW(writeDexelStl(model, folder), exchange::StlWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Removes only an empty folder and throws otherwise, so a file left inside it by the failed
    // write would also fail the test.
    std::filesystem::remove(folder);
}

}  // namespace
