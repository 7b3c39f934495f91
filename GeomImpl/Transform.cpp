/*
 * Builds, applies, combines and inverts 4x4 matrices held row by row in one array of doubles. The
 * setters overwrite all 16 entries, so a call replaces an earlier placement instead of adding to
 * it; placements are combined with operator* or preMultiply. Since points are column vectors, a *
 * b applies b first and then a. The quaternion function stands apart: it fills a bare 3x3 float
 * array column by column.
 */
#include "GeomImpl/Transform.h"

// uBLAS's self-checks (on without NDEBUG) throw internal_logic on regular but
// badly scaled matrices; inversion reports singularity by its result only.
#ifndef BOOST_UBLAS_TYPE_CHECK
#define BOOST_UBLAS_TYPE_CHECK 0
#endif
#include <boost/numeric/ublas/lu.hpp>
#include <boost/numeric/ublas/matrix.hpp>

#include <cmath>
#include <cstring>

namespace geom {

void Transform::set(const double* rowMajor16) { std::memcpy(m_m, rowMajor16, sizeof(m_m)); }

void Transform::setIdentity()
{
    for (int i = 0; i < 16; ++i) m_m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void Transform::setRotation(const double axis[3], double angle)
{
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double ax = axis[0], ay = axis[1], az = axis[2];
    for (double& e : m_m) e = 0.0;
    Transform& m = *this;
    m(0, 0) = (1 - ax * ax) * c + ax * ax;
    m(1, 1) = (1 - ay * ay) * c + ay * ay;
    m(2, 2) = (1 - az * az) * c + az * az;
    // For the axis (0, 0, 1) and a quarter turn, c = 0 and s = 1 give m(1, 0) = 1 and m(0, 1) =
    // -1, so +x turns to +y.
    m(1, 0) = ax * ay * t + az * s;
    m(0, 1) = ax * ay * t - az * s;
    m(2, 0) = ax * az * t - ay * s;
    m(0, 2) = ax * az * t + ay * s;
    m(2, 1) = ay * az * t + ax * s;
    m(1, 2) = ay * az * t - ax * s;
    m(3, 3) = 1.0;
}

void Transform::setRotation(VecNd<3> const& axis, double angle)
{
    setRotation(axis.coord, angle);
}

void Transform::setTranslation(VecNd<3> const& v)
{
    setIdentity();
    (*this)(0, 3) = v[0];
    (*this)(1, 3) = v[1];
    (*this)(2, 3) = v[2];
}

PointNd<3> Transform::transformPoint(PointNd<3> const& p) const
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = (*this)(i, 0) * p[0] + (*this)(i, 1) * p[1] + (*this)(i, 2) * p[2] + (*this)(i, 3);
    // With a fourth coordinate of zero the point has no finite image, so infinities are returned
    // without dividing.
    if (r[3] == 0.0)
        return PointNd<3>(HUGE_VAL, HUGE_VAL, HUGE_VAL);
    return PointNd<3>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

VecNd<3> Transform::transformVector(VecNd<3> const& v) const
{
    // The fourth column is left out, so a translation does not move a direction.
    VecNd<3> r;
    for (int i = 0; i < 3; ++i)
        r[i] = (*this)(i, 0) * v[0] + (*this)(i, 1) * v[1] + (*this)(i, 2) * v[2];
    return r;
}

void Transform::transpose()
{
    // Starting j past the diagonal swaps each pair once; a full loop would swap it back.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap((*this)(i, j), (*this)(j, i));
}

void Transform::preMultiply(Transform const& b) { *this = b * *this; }

bool Transform::invert()
{
    namespace ublas = boost::numeric::ublas;
    // Factorising overwrites its matrix, so it works on a copy and a singular M stays as it was.
    ublas::matrix<double> a(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a(i, j) = (*this)(i, j);
    ublas::permutation_matrix<std::size_t> pm(4);
    if (ublas::lu_factorize(a, pm) != 0)
        return false;
    ublas::matrix<double> inv = ublas::identity_matrix<double>(4);
    ublas::lu_substitute(a, pm, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) (*this)(i, j) = inv(i, j);
    return true;
}

bool Transform::operator==(Transform const& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m_m[i] != o.m_m[i]) return false;
    return true;
}

Transform operator*(Transform const& a, Transform const& b)
{
    Transform r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

void setRotationMatrixFromQuaternion(const float q[4], float m[9])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by n lets q have any length: (0, 2, 0, 0) gives n = 4, s = 0.5 and the diagonal -1,
    // 1, -1, a half turn about y.
    const float s = n > 0.0f ? 2.0f / n : 0.0f;
    auto at = [m](int r, int c) -> float& { return m[3 * c + r]; };
    at(0, 0) = 1.0f - s * (y * y + z * z);
    at(1, 0) = s * (x * y + w * z);
    at(2, 0) = s * (x * z - w * y);
    at(0, 1) = s * (x * y - w * z);
    at(1, 1) = 1.0f - s * (x * x + z * z);
    at(2, 1) = s * (y * z + w * x);
    at(0, 2) = s * (x * z + w * y);
    at(1, 2) = s * (y * z - w * x);
    at(2, 2) = 1.0f - s * (x * x + y * y);
}

}  // namespace geom
