/*
 * Checks a triangle mesh, made of vertices and of facets that name them by index, through save and
 * load and against damaged input. tetrahedron() supplies the intact mesh that the round trips
 * compare with. The refusal tests spoil either the mesh before saving or the XML text after it,
 * and expect the load to throw. Winding is tested apart from archives, through the sign of a cross
 * product.
 */
#include "GeomImpl/TriMesh.h"

#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/shared_ptr.hpp>

using topo::mesh::TriMeshFacet;
using topo::mesh::TriMesh3;
typedef boost::shared_ptr<TriMesh3> MeshPtr;

namespace {

TriMeshFacet facet(int a, int b, int c)
{
    TriMeshFacet f;
    f.idx[0] = a;
    f.idx[1] = b;
    f.idx[2] = c;
    return f;
}

// The facets are wound so that their normals point outward: facet (0, 2, 1) gives (0, 1, 0) x (1,
// 0, 0) = (0, 0, -1), away from vertex 3.
TriMesh3 tetrahedron()
{
    TriMesh3 m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.faces = {facet(0, 2, 1), facet(0, 1, 3), facet(0, 3, 2), facet(1, 2, 3)};
    return m;
}

// Not normalised; callers use only the sign of a component. Swapping two indices of the facet
// reverses the vector.
geom::VecNd<3> facetNormal(TriMesh3 const& m, TriMeshFacet const& f)
{
    return geom::cross(m.vertices[f.idx[1]] - m.vertices[f.idx[0]], m.vertices[f.idx[2]] - m.vertices[f.idx[0]]);
}

void expectSameMesh(TriMesh3 const& a, TriMesh3 const& b)
{
    // The sizes must be asserted first, since the loops index b by the sizes of a. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) EXPECT_EQ(a.vertices[i], b.vertices[i]);
    for (std::size_t i = 0; i < a.faces.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.faces[i].idx[k], b.faces[i].idx[k]);
}

// Two holders of one mesh plus a null pointer, as components and nodes hold them.
struct Holders {
    MeshPtr a, b, none;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("a", a);
        ar& boost::serialization::make_nvp("b", b);
        ar& boost::serialization::make_nvp("none", none);
    }
};

}  // namespace

TEST(MeshTriangle, OrientationFollowsIndexOrder)
{
    TriMesh3 m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Edges (1, 0, 0) and (0, 1, 0) give (0, 0, 1), so counter-clockwise order seen from +z faces
    // +z.
    EXPECT_GT(facetNormal(m, facet(0, 1, 2))[2], 0.0);
    EXPECT_LT(facetNormal(m, facet(0, 2, 1))[2], 0.0);
}

TEST(MeshTriangle, RoundTripsInEveryArchiveKind)
{
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        expectSameMesh(archivetest::roundTrip(kind, tetrahedron()), tetrahedron());
        TriMesh3 empty = archivetest::roundTrip(kind, TriMesh3());
        EXPECT_TRUE(empty.vertices.empty());
        EXPECT_TRUE(empty.faces.empty());
    }
}

TEST(MeshTriangle, XmlFormHasCollectionsAndFixedIndexArray)
{
    TriMesh3 m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {facet(0, 1, 2)};
    std::string xml = archivetest::saveAs(archivetest::Xml, m);
    EXPECT_NE(xml.find("<vertices "), std::string::npos);
    EXPECT_NE(xml.find("<faces "), std::string::npos);
    // Line breaks and tabs are dropped so that the nested elements can be matched as one string,
    // whatever the indentation. Spaces stay.
    std::string compact;
    for (char c : xml)
        if (c != '\n' && c != '\t' && c != '\r') compact += c;
    EXPECT_NE(compact.find("<idx><count>3</count><item>0</item><item>1</item><item>2</item></idx>"),
              std::string::npos)
        << xml;
}

TEST(MeshTriangle, SharedMeshStaysSharedAndNullStaysNull)
{
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        Holders h;
        h.a = boost::make_shared<TriMesh3>(tetrahedron());
        h.b = h.a;
        Holders back = archivetest::roundTrip(kind, h);
        ASSERT_TRUE(back.a);
        // Equal addresses are required here; equal contents are checked separately below.
        EXPECT_EQ(back.a, back.b);
        EXPECT_FALSE(back.none);
        expectSameMesh(*back.a, tetrahedron());
    }
}

// Readers index vertices unchecked: a stored facet naming a missing vertex
// must fail the load instead of reaching them.
TEST(MeshTriangle, FacetIndexOutOfRangeFailsTheLoad)
{
    // With four vertices the valid indices are 0 to 3. The rows try the first index past the end,
    // a negative one, and the largest 32-bit int, each in a different position of the facet.
    const int badIndices[][3] = {{0, 1, 4}, {-1, 1, 2}, {0, 2147483647, 1}};
    for (archivetest::Kind kind : archivetest::allKinds) {
        for (auto const& bad : badIndices) {
            TriMesh3 m = tetrahedron();
            // Appended after four good facets, so the bad one has index 4, the number the message
            // must name.
            m.faces.push_back(facet(bad[0], bad[1], bad[2]));
            std::string data = archivetest::saveAs(kind, m);
            TriMesh3 back;
            try {
                archivetest::loadAs(kind, data, back);
                // Reached only when the load returns normally, which is the failure being tested
                // for.
                ADD_FAILURE() << archivetest::kindName(kind) << ": load accepted a bad facet";
            } catch (std::runtime_error const& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr("facet 4 names vertex")) << e.what();
                EXPECT_THAT(e.what(), ::testing::HasSubstr("has 4 vertices"));
            }
        }
    }
}

TEST(MeshTriangle, IndexArrayLongerThanThreeIsRefused)
{
    std::string xml = archivetest::saveAs(archivetest::Xml, tetrahedron());
    std::string::size_type pos = xml.find("<count>3</count>");
    ASSERT_NE(pos, std::string::npos);
    // Both strings are 16 characters long, so only the digit changes and the rest of the archive
    // stays intact.
    xml.replace(pos, 16, "<count>4</count>");
    TriMesh3 back;
    EXPECT_THROW(archivetest::loadAs(archivetest::Xml, xml, back), boost::archive::archive_exception);
}
