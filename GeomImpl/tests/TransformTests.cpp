/*
 * Checks the 4x4 transform: building rotations and translations, applying them to points and
 * vectors, composing, inverting and archiving. Elements are addressed as (row, column), with the
 * translation in the last column, and the raw data lies row by row. placement() supplies a
 * rotation followed by a shift, which the composition, inversion and archive tests start from. A
 * separate test covers the single-precision rotation matrix made from a quaternion, which is laid
 * out column by column instead.
 */
#include "Common/Util/MathConstants.h"
#include "Common/Util/tests/ArchiveTestUtil.h"
#include "GeomImpl/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using corvane_test::ArchiveKind;
using geom::PointNd;
using geom::Transform;
using geom::VecNd;

namespace {

// The list must hold exactly 16 values, because the copy is bounded by the list and not by the
// array. The fourth value lands at (0, 3).
Transform fromRows(std::initializer_list<double> rows)
{
    double m[16];
    std::copy(rows.begin(), rows.end(), m);
    return Transform(m);
}

void expectNear(Transform const& a, Transform const& b, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "(" << i << "," << j << ")";
}

void expectNear(PointNd<3> const& a, PointNd<3> const& b, double tol)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

// The axis has unit length (0.36 + 0.64 = 1), as setRotation() needs. Pre-multiplying by t applies
// the shift after the rotation, so the last column is (10, -20, 5) unrotated.
Transform placement()
{
    Transform m;
    m.setRotation(VecNd<3>(0.6, 0.0, 0.8), 0.7);
    Transform t;
    t.setTranslation(VecNd<3>(10, -20, 5));
    m.preMultiply(t);
    return m;
}

}  // namespace

TEST(Transform, DefaultIsIdentityAndCopiesAreDeep)
{
    Transform t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t(i, j), i == j ? 1.0 : 0.0);
    Transform copy = t;
    // Writing to the copy must leave t unchanged.
    copy(0, 3) = 5;
    EXPECT_EQ(t(0, 3), 0.0);
    EXPECT_EQ(util::pi * 2, 6.283185307179586);
    // The two expected sums differ by 1e-8, which pins the value of doubleEps.
    EXPECT_EQ(util::pi * 2 + util::doubleEps, 6.283185317179586);
}

TEST(Transform, RotationsAboutAxes)
{
    struct Case {
        VecNd<3> axis;
        double angle;
        PointNd<3> in;
        PointNd<3> out;
    };
    const double h = util::pi / 2;
    // Positive angles turn right-handed: a quarter turn about z takes +x to +y. In the last row
    // the cosine is 0, so the z diagonal entry is 2 * 2 * (1 - 0) + 0 = 4, which shows that the
    // axis is used as given.
    const Case cases[] = {
        {{0, 0, 1}, h, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, -h, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, h, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, h, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, util::pi, {1, 2, 3}, {-1, -2, 3}},
        {{0, 0, 1}, 0.0, {1, 2, 3}, {1, 2, 3}},
        // Not normalised: an axis of length 2 gives no rotation matrix.
        {{0, 0, 2}, h, {0, 0, 1}, {0, 0, 4}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis[0] << " " << c.axis[1] << " " << c.axis[2] << " " << c.angle);
        Transform t;
        // Set first so that the checks below prove that setRotation() replaces the whole matrix
        // and clears an earlier translation.
        t.setTranslation(VecNd<3>(9, 9, 9));
        t.setRotation(c.axis, c.angle);
        expectNear(t.transformPoint(c.in), c.out, 1e-15);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t(i, 3), 0.0);
            EXPECT_EQ(t(3, i), 0.0);
        }
        EXPECT_EQ(t(3, 3), 1.0);
    }
}

TEST(Transform, PointAndVectorTransformation)
{
    Transform t;
    t.setTranslation(VecNd<3>(1, 2, 3));
    EXPECT_EQ(t.transformPoint(PointNd<3>(1, 1, 1)), PointNd<3>(2, 3, 4));
    // A vector is a direction, so the translation does not move it.
    EXPECT_EQ(t.transformVector(VecNd<3>(1, 0, 0)), VecNd<3>(1, 0, 0));

    // Bottom row (0, 0, 0, 1): the affine result, no rounding from division.
    Transform affine = fromRows({2, 0, 0, 0.1, 0, 3, 0, 0.2, 0, 0, 5, 0.3, 0, 0, 0, 1});
    // 2 * 1 + 0.1 = 2.1 and likewise for the other rows; compared exactly, not within a tolerance.
    EXPECT_EQ(affine.transformPoint(PointNd<3>(1, 1, 1)), PointNd<3>(2.1, 3.2, 5.3));
    EXPECT_EQ(affine.transformVector(VecNd<3>(1, 1, 1)), VecNd<3>(2, 3, 5));

    Transform projective = affine;
    projective(3, 3) = 2;
    // The bottom row gives w = 2 here, so the affine result is halved: 2.1 / 2 = 1.05.
    EXPECT_EQ(projective.transformPoint(PointNd<3>(1, 1, 1)), PointNd<3>(1.05, 1.6, 2.65));

    Transform flat = affine;
    flat(3, 3) = 0;
    PointNd<3> const far = flat.transformPoint(PointNd<3>(1, 1, 1));
    // With w = 0 the positive coordinates are divided by zero and become +infinity; the call has
    // no special result for this case.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(far[i], std::numeric_limits<double>::infinity());
}

TEST(Transform, PreMultiplyAppliesTheNewTransformLast)
{
    Transform m = placement();
    Transform b;
    b.setRotation(VecNd<3>(1, 0, 0), 0.3);
    // Must follow setRotation(), which clears the last column.
    b(1, 3) = 4;
    PointNd<3> const p(1, -2, 0.5);
    // Computed before m changes, by applying the two transforms one after the other.
    PointNd<3> const expected = b.transformPoint(m.transformPoint(p));
    m.preMultiply(b);
    expectNear(m.transformPoint(p), expected, 1e-12);

    Transform t = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    t.transpose();
    // The value 5 stood at (1, 0) and 4 at (0, 3); the diagonal keeps its 11.
    EXPECT_EQ(t(0, 1), 5.0);
    EXPECT_EQ(t(3, 0), 4.0);
    EXPECT_EQ(t(2, 2), 11.0);
}

TEST(Transform, Inversion)
{
    // A zero scale on one axis: refused, matrix untouched.
    Transform singular = placement();
    // Clearing the first column removes the effect of x, so different points share an image and no
    // inverse exists.
    singular(0, 0) = singular(1, 0) = singular(2, 0) = 0.0;
    Transform const before = singular;
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(singular, before);

    // The inverse of a rotation is its transpose.
    Transform rotation;
    // The squares add up to 0.2304 + 0.36 + 0.4096 = 1. Without a unit axis the matrix would not
    // be a rotation and its transpose would not be its inverse.
    rotation.setRotation(VecNd<3>(0.48, 0.6, 0.64), 1.1);
    Transform transposed = rotation;
    transposed.transpose();
    Transform inverse = rotation;
    ASSERT_TRUE(inverse.invert());
    expectNear(inverse, transposed, 1e-15);

    Transform m = placement();
    Transform mInverse = m;
    ASSERT_TRUE(mInverse.invert());
    expectNear(m * mInverse, Transform(), 1e-14);

    // Regular but badly scaled: inverted, never an exception.
    Transform scaled = fromRows({-0.0005, 50000, 2, -1e-10, -3e+11, -20, -5e+11, 3e+11, -1e+07, 1e+09, 80, 0.0004,
                                 0, 6, -40, -4});
    // Declared outside the macro so that the result can still be checked after the call.
    bool inverted = false;
    EXPECT_NO_THROW(inverted = scaled.invert());
    EXPECT_TRUE(inverted);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(scaled.data()[i]));
}

TEST(Transform, ArchiveForm)
{
    Transform m = placement();
    // The negative zero and the smallest positive double go in the bottom row to show that it is
    // stored as it is, not rebuilt as (0, 0, 0, 1).
    m(3, 0) = -0.0;
    m(3, 1) = 4.9406564584124654e-324;
    for (ArchiveKind kind : corvane_test::allArchiveKinds) {
        SCOPED_TRACE(corvane_test::archiveKindName(kind));
        Transform loaded;
        corvane_test::roundTrip(kind, m, loaded);
        EXPECT_EQ(std::memcmp(loaded.data(), m.data(), 16 * sizeof(double)), 0);
    }

    // 16 items, row by row, no dimensions.
    Transform rows = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    std::string const xml = corvane_test::saveArchive(ArchiveKind::Xml, rows, "m");
    // The size is fixed at 16, so no element count is written, unlike the coordinates of a point.
    EXPECT_EQ(xml.find("count"), std::string::npos);
    std::size_t pos = 0;
    for (int i = 1; i <= 16; ++i) {
        char item[64];
        std::snprintf(item, sizeof item, "<item>%.17e</item>", double(i));
        // Each search starts from the previous hit, so the values 1 to 16 must appear in row
        // order.
        pos = xml.find(item, pos);
        ASSERT_NE(pos, std::string::npos) << item << "\n" << xml;
    }

    std::string const binary = corvane_test::saveArchive(ArchiveKind::Binary, rows);
    ASSERT_GE(binary.size(), 128u);
    // The last 16 * 8 = 128 bytes are the raw doubles in memory order.
    EXPECT_EQ(std::memcmp(binary.data() + binary.size() - 128, rows.data(), 128), 0);
}

TEST(RotationMatrixFromQuaternion, ColumnByColumnSinglePrecision)
{
    struct Case {
        // The scalar part comes last: (0, 0, 0, 1) gives the identity.
        float quat[4];
        float matrix[9];  // column by column
    };
    const float r = std::sqrt(0.5f);
    // For (0, 0, 1, 1) the squared length n is 2, so the factor 2 / n is 1. The first column is
    // then 1 - z * z = 0, z * w = 1 and 0, the same matrix as for the unit quaternion in the last
    // row.
    const Case cases[] = {
        // The zero quaternion gives the identity.
        {{0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Half a turn about +y, as the arc-ball returns for a quarter drag.
        {{0, 1, 0, 0}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
        // Not normalised: scaled by 2 / n.
        {{0, 0, 1, 1}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        // A quarter turn about z: (1, 0, 0) goes to (0, 1, 0).
        {{0, 0, r, r}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quat[0] << " " << c.quat[1] << " " << c.quat[2] << " " << c.quat[3]);
        float m[9];
        geom::setRotationMatrixFromQuaternion(c.quat, m);
        // The tolerance allows for r, which is a rounded square root in single precision.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], c.matrix[i], 1e-7f) << i;
    }

    // Any non-zero quaternion, unit or not, gives an orthonormal matrix.
    const float q[4] = {0.2f, -0.4f, 0.6f, 1.8f};
    float m[9];
    geom::setRotationMatrixFromQuaternion(q, m);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            float dot = 0;
            // m[3 * a + k] is entry k of column a, so this is the dot product of two columns: 1
            // for a column with itself, 0 for two different ones.
            for (int k = 0; k < 3; ++k) dot += m[3 * a + k] * m[3 * b + k];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6f) << a << " " << b;
        }
}
