/*
 * Checks points, vectors and bounding boxes, first for arithmetic and growth, then for their
 * archive form. Round trips are compared by bytes through sameBits(), because equality would hide
 * a lost sign of zero. Further tests fix the layout of the binary and XML output, since stored
 * data depends on it, and cover a count that does not match the point, a stream that is cut short,
 * and a hand-built archive with a narrower count.
 */
#include "Common/Util/tests/ArchiveTestUtil.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Point.h"

#include <boost/archive/archive_exception.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using corvane_test::ArchiveKind;
using geom::PointNd;
using geom::VecNd;

namespace {

// Stricter than ==, which treats -0.0 and 0.0 as equal. It suits types that hold nothing but their
// doubles, as padding bytes would be compared too.
template <class T>
bool sameBits(T const& a, T const& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A binary archive as a library of version 5 wrote it on this machine: the
// array count of a point takes 4 bytes there.
std::string version5BinaryArchiveOfPoint(double x, double y, double z)
{
    std::string out;
    // Appends raw memory, so the result has the byte order and type sizes of the machine running
    // the test.
    auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    const std::string signature = "serialization::archive";
    const std::size_t signatureSize = signature.size();
    // The length goes first, as a size_t, and the characters follow without a terminator.
    put(&signatureSize, sizeof signatureSize);
    out += signature;
    out += char(5);  // library version
    out += char(sizeof(int));
    out += char(sizeof(long));
    out += char(sizeof(float));
    out += char(sizeof(double));
    const int one = 1;  // byte-order check
    put(&one, sizeof one);
    out += char(0);  // tracking
    out += char(0);  // class version
    // The fixed 32-bit type matters: a size_t here would give the 8-byte count that BinaryForm
    // finds in new archives.
    const std::uint32_t count = 3;
    put(&count, sizeof count);
    const double coords[3] = {x, y, z};
    put(coords, sizeof coords);
    return out;
}

}  // namespace

TEST(Point, LayoutArithmeticAndDistance)
{
    // The byte comparisons and the 24-byte memcmp in BinaryForm rely on this layout.
    static_assert(sizeof(PointNd<3>) == 3 * sizeof(double), "a point holds its coordinates only");
    static_assert(sizeof(VecNd<2>) == 2 * sizeof(double), "a vector holds its coordinates only");
    PointNd<3> origin;
    VecNd<2> zero;
    EXPECT_EQ(origin, PointNd<3>(0, 0, 0));
    EXPECT_EQ(zero, VecNd<2>(0, 0));

    PointNd<3> a(1, 2, 3), b(4, 6, 3);
    EXPECT_EQ(b - a, VecNd<3>(3, 4, 0));
    EXPECT_EQ(a + (b - a), b);
    EXPECT_EQ((b - a) * 2.0, VecNd<3>(6, 8, 0));
    // A weighted sum per coordinate: 0.5 * 1 + 0.5 * 4 = 2.5, 0.5 * 2 + 0.5 * 6 = 4, and 3 stays
    // 3.
    EXPECT_EQ(geom::combine(a, 0.5, b, 0.5), PointNd<3>(2.5, 4, 3));
    EXPECT_EQ(geom::distance(a, b), 5.0);
    EXPECT_EQ(geom::distance(PointNd<2>(0, 0), PointNd<2>(-3, 4)), 5.0);
    PointNd<3> const odd(0.1, -1e300, 4.9e-324);
    // 1e300 squared would overflow, yet the coordinate differences are zero, so the distance must
    // be exactly 0.
    EXPECT_EQ(geom::distance(odd, odd), 0.0);
    // A NaN or infinite coordinate is near nothing, not at distance 0.
    double const nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (PointNd<3> const& bad : {PointNd<3>(nan, 0, 0), PointNd<3>(0, 0, inf)}) {
        // Written as a negated less-than because that holds for NaN as well as for infinity; a
        // greater-or-equal test would fail on NaN.
        EXPECT_FALSE(geom::distance(bad, PointNd<3>(0, 0, 0)) < 1.0);
        EXPECT_FALSE(geom::distance(bad, bad) < 1.0);
    }
}

TEST(BoundingBox, EmptyUntilGrown)
{
    geom::BoundingBox3 box;
    EXPECT_TRUE(box.isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.min[i], 1e30);
        EXPECT_EQ(box.max[i], -1e30);
    }
    PointNd<3> const p(1, -2, 3);
    // The start values lie beyond any ordinary coordinate on the wrong side, so the first point
    // becomes both corners.
    box.grow(p);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.min, p);
    EXPECT_EQ(box.max, p);
    box.grow(PointNd<3>(-1, 5, 3));
    EXPECT_EQ(box.min, PointNd<3>(-1, -2, 3));
    EXPECT_EQ(box.max, PointNd<3>(1, 5, 3));

    // Users test x only.
    geom::BoundingBox2 flat(PointNd<2>(0, 1), PointNd<2>(1, 0));
    // y is inverted here, with min 1 above max 0, but x runs from 0 to 1, so the box counts as not
    // empty.
    EXPECT_FALSE(flat.isEmpty());
    geom::BoundingBox2 grown;
    // Adding the corners of an empty box as if they were points would give a box from -1e30 to
    // 1e30; it must stay empty instead.
    grown.grow(geom::BoundingBox2());
    EXPECT_TRUE(grown.isEmpty());
}

TEST(PointArchive, RoundTripsBitForBit)
{
    // Hard values for text archives: 0.1 has no exact binary form, -0.0 has only its sign to lose,
    // and the last is the smallest positive double.
    PointNd<3> const p(0.1, -0.0, 4.9406564584124654e-324);
    VecNd<3> const v(1.0 / 3.0, std::numeric_limits<double>::max(), -2.5e-310);
    PointNd<2> const q(std::numeric_limits<double>::min(), -123456789.123456789);
    geom::BoundingBox3 box;
    box.grow(p);
    box.grow(PointNd<3>(7, 8, 9));
    for (ArchiveKind kind : corvane_test::allArchiveKinds) {
        SCOPED_TRACE(corvane_test::archiveKindName(kind));
        PointNd<3> p2(5, 5, 5);
        corvane_test::roundTrip(kind, p, p2);
        EXPECT_TRUE(sameBits(p, p2));
        VecNd<3> v2;
        corvane_test::roundTrip(kind, v, v2);
        EXPECT_TRUE(sameBits(v, v2));
        PointNd<2> q2;
        corvane_test::roundTrip(kind, q, q2);
        EXPECT_TRUE(sameBits(q, q2));
        geom::BoundingBox3 box2;
        corvane_test::roundTrip(kind, box, box2);
        EXPECT_TRUE(sameBits(box, box2));
        // box2 still holds the box loaded just before, so the empty one has to overwrite it.
        corvane_test::roundTrip(kind, geom::BoundingBox3(), box2);
        EXPECT_TRUE(box2.isEmpty());
    }
}

TEST(PointArchive, CountMustFitThePoint)
{
    for (ArchiveKind kind : corvane_test::allArchiveKinds) {
        SCOPED_TRACE(corvane_test::archiveKindName(kind));
        std::string const data = corvane_test::saveArchive(kind, PointNd<3>(1, 2, 3));
        PointNd<2> small(7, 8);
        try {
            // Three stored coordinates do not fit a two-coordinate point, so the load must throw
            // rather than write past its end.
            corvane_test::loadArchive(kind, data, small);
            ADD_FAILURE() << "no exception";
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(e.code, boost::archive::archive_exception::array_size_too_short);
        }

        // A smaller count fills only the first coordinates.
        PointNd<3> large(7, 8, 9);
        corvane_test::loadArchive(kind, corvane_test::saveArchive(kind, PointNd<2>(1, 2)), large);
        // The third coordinate was not in the archive and keeps its earlier value 9.
        EXPECT_EQ(large, PointNd<3>(1, 2, 9));
    }
}

TEST(PointArchive, BinaryForm)
{
    PointNd<3> const p(1.5, -2.25, 1e-300);
    std::string const data = corvane_test::saveArchive(ArchiveKind::Binary, p);
    // The point takes the last 32 bytes: an 8-byte count and 3 * 8 bytes of coordinates.
    ASSERT_GE(data.size(), 32u);
    std::string const tail = data.substr(data.size() - 32);
    std::uint64_t count = 0;
    std::memcpy(&count, tail.data(), 8);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(tail.data() + 8, p.coord, 24), 0);

    // Older archives: a 4-byte count.
    PointNd<3> old;
    corvane_test::loadArchive(ArchiveKind::Binary, version5BinaryArchiveOfPoint(1.5, -2.25, 1e-300), old);
    EXPECT_TRUE(sameBits(old, p));

    // A stream that ends early is the library's input-stream error.
    PointNd<3> cut;
    try {
        // Dropping 5 bytes leaves 3 of the 8 bytes of the last coordinate, so the count still
        // reads well and the data runs out inside the array.
        corvane_test::loadArchive(ArchiveKind::Binary, data.substr(0, data.size() - 5), cut);
        ADD_FAILURE() << "no exception";
    } catch (boost::archive::archive_exception const& e) {
        EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
    }
}

TEST(PointArchive, XmlForm)
{
    geom::BoundingBox2 box(PointNd<2>(1, 2), PointNd<2>(3, 4));
    std::string const xml = corvane_test::saveArchive(ArchiveKind::Xml, box, "bbox");
    // The class attributes appear on min alone because the library writes them where a class first
    // occurs in an archive; max is of the same class.
    std::string const expected =
        "\t<min class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
        "\t\t<coord>\n"
        "\t\t\t<count>2</count>\n"
        "\t\t\t<item>1.00000000000000000e+00</item>\n"
        "\t\t\t<item>2.00000000000000000e+00</item>\n"
        "\t\t</coord>\n"
        "\t</min>\n"
        "\t<max>\n"
        "\t\t<coord>\n"
        "\t\t\t<count>2</count>\n";
    EXPECT_NE(xml.find(expected), std::string::npos) << xml;
}
