// A 4x4 placement matrix acting on column vectors; identity by default,
// archived as 16 "item" doubles row by row.
#pragma once

#include "GeomImpl/Point.h"

#include <boost/serialization/nvp.hpp>

namespace geom {

class Transform {
public:
    Transform() { setIdentity(); }
    // Fills from 16 doubles given row by row.
    explicit Transform(const double* rowMajor16) { set(rowMajor16); }

    double& operator()(int row, int col) { return m_m[4 * row + col]; }
    double operator()(int row, int col) const { return m_m[4 * row + col]; }
    const double* data() const { return m_m; }
    double* data() { return m_m; }
    void set(const double* rowMajor16);

    void setIdentity();
    // axis is taken to be of unit length; it is not normalised.
    void setRotation(const double axis[3], double angle);
    void setRotation(VecNd<3> const& axis, double angle);
    void setTranslation(VecNd<3> const& v);
    PointNd<3> transformPoint(PointNd<3> const& p) const;
    VecNd<3> transformVector(VecNd<3> const& v) const;
    void transpose();
    // M := B * M
    void preMultiply(Transform const& b);
    // Replaces M by its inverse; false, M unchanged, when M is singular.
    bool invert();

    bool operator==(Transform const& o) const;
    bool operator!=(Transform const& o) const { return !(*this == o); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        for (int i = 0; i < 16; ++i)
            ar& boost::serialization::make_nvp("item", m_m[i]);
    }

private:
    double m_m[16];
};

// A * B
Transform operator*(Transform const& a, Transform const& b);

// Rotation from a quaternion (x, y, z, w) into a 3x3 float matrix stored
// column by column; the zero quaternion gives the identity.
void setRotationMatrixFromQuaternion(const float quat[4], float matrix[9]);

}  // namespace geom
