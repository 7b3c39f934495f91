/*
 * Checks a grid of heights on its own and through save and load in the archive kinds the helper
 * lists. sampleGrid() builds one consistent grid afresh for each call, so a test can spoil its
 * copy and still compare against a clean one with expectSameGrid(). Later tests break the
 * agreement between the node counts and the stored rows, save the result, and expect the load to
 * throw. Holders carries two pointers, to show that sharing survives and that a failed load leaves
 * a pointer null.
 */
#include "GeomImpl/TriGridMesh.h"

#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/shared_ptr.hpp>

using topo::mesh::TriGridMeshF2;
typedef boost::shared_ptr<TriGridMeshF2> GridPtr;

namespace {

// The box agrees with counts and spacings: 10 + 2 * 0.5 = 11 in x and 20 + 1 * 2.0 = 22 in y. The
// numbers are exact in binary, so the tests can compare them with plain equality.
TriGridMeshF2 sampleGrid()
{
    TriGridMeshF2 g;
    g.numX = 3;
    g.numY = 2;
    g.deltaX = 0.5;
    g.deltaY = 2.0;
    g.bbox = geom::BoundingBox2(geom::PointNd<2>(10, 20), geom::PointNd<2>(11, 22));
    // Heights are indexed z[row][column]: numY = 2 rows of numX = 3 values, so 6.25 is z[1][2].
    g.z = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.25f}};
    return g;
}

void expectSameGrid(TriGridMeshF2 const& a, TriGridMeshF2 const& b)
{
    EXPECT_EQ(a.numX, b.numX);
    EXPECT_EQ(a.numY, b.numY);
    EXPECT_EQ(a.deltaX, b.deltaX);
    EXPECT_EQ(a.deltaY, b.deltaY);
    EXPECT_EQ(a.bbox, b.bbox);
    EXPECT_EQ(a.z, b.z);
}

struct Holders {
    GridPtr a, b;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("a", a);
        ar& boost::serialization::make_nvp("b", b);
    }
};

}  // namespace

TEST(MeshGrid, DefaultIsEmptyWithZeroCountsAndSpacings)
{
    TriGridMeshF2 g;
    EXPECT_EQ(g.numX, 0);
    EXPECT_EQ(g.numY, 0);
    EXPECT_EQ(g.deltaX, 0.0);
    EXPECT_EQ(g.deltaY, 0.0);
    EXPECT_TRUE(g.z.empty());
    // With min above max the box holds no point.
    EXPECT_EQ(g.bbox.min, geom::PointNd<2>(1e30, 1e30));
    EXPECT_EQ(g.bbox.max, geom::PointNd<2>(-1e30, -1e30));
}

TEST(MeshGrid, NodePositionFollowsSpacing)
{
    TriGridMeshF2 g = sampleGrid();
    // Column 2, row 1: 10 + 2 * 0.5 = 11 and 20 + 1 * 2.0 = 22, which is also the far corner of
    // the box.
    EXPECT_EQ(g.nodePosition(2, 1), geom::PointNd<2>(11, 22));
    EXPECT_EQ(g.z[1][2], 6.25f);
}

TEST(MeshGrid, RoundTripsInEveryArchiveKind)
{
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        expectSameGrid(archivetest::roundTrip(kind, sampleGrid()), sampleGrid());
        TriGridMeshF2 empty = archivetest::roundTrip(kind, TriGridMeshF2());
        expectSameGrid(empty, TriGridMeshF2());
    }
}

TEST(MeshGrid, XmlFormIsInMemberOrder)
{
    std::string xml = archivetest::saveAs(archivetest::Xml, sampleGrid());
    std::size_t last = 0;
    for (const char* tag : {"<numX>3</numX>", "<numY>2</numY>", "<deltaX>", "<deltaY>", "<bbox", "<min", "<max", "<z"}) {
        // The search resumes at the previous hit, so a tag that occurs only before it is not found
        // and the order is proved.
        std::size_t pos = xml.find(tag, last);
        ASSERT_NE(pos, std::string::npos) << tag << "\n" << xml;
        last = pos;
    }
}

TEST(MeshGrid, SharedGridIsWrittenOnceAndSharedAgain)
{
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        Holders h;
        h.a = boost::make_shared<TriGridMeshF2>(sampleGrid());
        // Copies the pointer, not the grid, so the archive meets one object twice.
        h.b = h.a;
        Holders back = archivetest::roundTrip(kind, h);
        ASSERT_TRUE(back.a);
        // Compares addresses: two equal but separate grids would fail here.
        EXPECT_EQ(back.a, back.b);
        expectSameGrid(*back.a, sampleGrid());
    }
}

// Readers walk numY rows of numX heights: a stored grid that does not hold
// them must fail the load.
TEST(MeshGrid, HeightsNotMatchingCountsFailTheLoad)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(TriGridMeshF2&);
        const char* message;
    };
    const Case cases[] = {
        {"one row too many", [](TriGridMeshF2& g) { g.numY = 1; }, "2 rows of heights, expected 1"},
        {"one row missing", [](TriGridMeshF2& g) { g.z.pop_back(); }, "1 rows of heights, expected 2"},
        {"short row", [](TriGridMeshF2& g) { g.z[1].pop_back(); }, "row 1 holds 2 heights, expected 3"},
        {"negative count", [](TriGridMeshF2& g) { g.numX = -3; }, "negative node count"},
    };
    for (archivetest::Kind kind : archivetest::allKinds) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(archivetest::kindName(kind)) + ": " + c.what);
            TriGridMeshF2 g = sampleGrid();
            c.spoil(g);
            // Saving stands outside the try block: a spoiled grid must still save, and only the
            // load may refuse it.
            std::string data = archivetest::saveAs(kind, g);
            TriGridMeshF2 back;
            try {
                archivetest::loadAs(kind, data, back);
                ADD_FAILURE() << "load accepted the grid";
            } catch (std::runtime_error const& e) {
                // The text is checked too, so a load that fails for some other reason does not
                // pass as the expected refusal.
                EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
            }
        }
    }
}

// Through a shared pointer the failure reaches the caller too, and no
// half-read grid is handed out.
TEST(MeshGrid, BadGridBehindPointerFailsTheLoad)
{
    Holders h;
    h.a = boost::make_shared<TriGridMeshF2>(sampleGrid());
    // Claims three rows while z still holds two.
    h.a->numY = 3;
    std::string data = archivetest::saveAs(archivetest::Binary, h);
    Holders back;
    EXPECT_THROW(archivetest::loadAs(archivetest::Binary, data, back), std::runtime_error);
    EXPECT_FALSE(back.a);
}
