// Positions and directions in 2-D and 3-D: N doubles, zero by default,
// archived as the fixed array "coord".
#pragma once

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/array.hpp>

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace geom {

// Common storage of points and vectors. Nothing but the N doubles is stored:
// their archive form is the library's fixed-array form (count, then items),
// and a stored count above N fails the load.
template <int N>
struct CoordNd {
    // The initializer here is what makes the defaulted constructors of PointNd and VecNd give
    // zeros.
    double coord[N] = {};

    // The index is not checked; i must be below N.
    double& operator[](std::size_t i) { return coord[i]; }
    double const& operator[](std::size_t i) const { return coord[i]; }

    double x() const { return coord[0]; }
    double y() const { return coord[1]; }
    // The condition hangs on M, not N, so it is tested only when z() is called. CoordNd<2>
    // therefore still compiles, and calling z() on a 2-D value is a compile error.
    template <int M = N, class = typename std::enable_if<(M >= 3)>::type>
    double z() const { return coord[2]; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("coord", coord);
    }
};

template <int N> struct VecNd;

template <int N>
struct PointNd : CoordNd<N> {
    PointNd() = default;
    // Member functions of a template are instantiated only when used, so this assertion fires for
    // a PointNd<3> built from two numbers, not for the type itself.
    PointNd(double x, double y) { static_assert(N == 2, "2-D"); this->coord[0] = x; this->coord[1] = y; }
    PointNd(double x, double y, double z)
    {
        static_assert(N == 3, "3-D");
        this->coord[0] = x; this->coord[1] = y; this->coord[2] = z;
    }
    // Exact comparison without a tolerance: 0.0 equals -0.0, and a point with a NaN coordinate
    // differs even from itself.
    bool operator==(PointNd const& o) const
    {
        for (int i = 0; i < N; ++i) if (this->coord[i] != o.coord[i]) return false;
        return true;
    }
    bool operator!=(PointNd const& o) const { return !(*this == o); }

    // Calls the base's serialize directly rather than through base_object, so "coord" sits
    // immediately inside the point's own archive entry with no level for CoordNd. Changing that
    // would change the stored format.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version) { CoordNd<N>::serialize(ar, version); }
};

template <int N>
struct VecNd : CoordNd<N> {
    VecNd() = default;
    VecNd(double x, double y) { static_assert(N == 2, "2-D"); this->coord[0] = x; this->coord[1] = y; }
    VecNd(double x, double y, double z)
    {
        static_assert(N == 3, "3-D");
        this->coord[0] = x; this->coord[1] = y; this->coord[2] = z;
    }
    bool operator==(VecNd const& o) const
    {
        for (int i = 0; i < N; ++i) if (this->coord[i] != o.coord[i]) return false;
        return true;
    }
    bool operator!=(VecNd const& o) const { return !(*this == o); }

    double length() const
    {
        double s = 0;
        for (int i = 0; i < N; ++i) s += this->coord[i] * this->coord[i];
        // A NaN sum fails the test and gives 0, whereas distance() passes NaN on. Callers cannot
        // detect a NaN vector by its length.
        return s > 0 ? std::sqrt(s) : 0.0;
    }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version) { CoordNd<N>::serialize(ar, version); }
};

// The operators keep positions and directions apart: point minus point is a vector, point plus or
// minus vector is a point. Adding two points does not compile; combine() is the way to mix them.
template <int N>
VecNd<N> operator-(PointNd<N> const& a, PointNd<N> const& b)
{
    VecNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = a.coord[i] - b.coord[i];
    return r;
}
template <int N>
PointNd<N> operator+(PointNd<N> const& a, VecNd<N> const& v)
{
    PointNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = a.coord[i] + v.coord[i];
    return r;
}
template <int N>
PointNd<N> operator-(PointNd<N> const& a, VecNd<N> const& v)
{
    PointNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = a.coord[i] - v.coord[i];
    return r;
}
template <int N>
VecNd<N> operator+(VecNd<N> const& a, VecNd<N> const& b)
{
    VecNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = a.coord[i] + b.coord[i];
    return r;
}
template <int N>
VecNd<N> operator-(VecNd<N> const& a, VecNd<N> const& b)
{
    VecNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = a.coord[i] - b.coord[i];
    return r;
}
template <int N>
VecNd<N> operator-(VecNd<N> const& a)
{
    VecNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = -a.coord[i];
    return r;
}
template <int N>
VecNd<N> operator*(VecNd<N> const& a, double s)
{
    VecNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = a.coord[i] * s;
    return r;
}
template <int N>
VecNd<N> operator*(double s, VecNd<N> const& a) { return a * s; }

// The dot product of a vector with itself is its squared length, which saves a square root where
// only the size's sign or order matters.
template <int N>
double dot(VecNd<N> const& a, VecNd<N> const& b)
{
    double s = 0;
    for (int i = 0; i < N; ++i) s += a.coord[i] * b.coord[i];
    return s;
}

// Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1). Swapping the arguments flips the sign, and
// parallel vectors give zero.
inline VecNd<3> cross(VecNd<3> const& a, VecNd<3> const& b)
{
    return VecNd<3>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// Weighted combination of points whose weights sum to 1.
template <int N>
PointNd<N> combine(PointNd<N> const& a, double wa, PointNd<N> const& b, double wb)
{
    // The weights are neither checked nor normalised; if they do not sum to 1, the result shifts
    // when the origin does. With wa 0.25 and wb 0.75, coordinates 0 and 8 give 6.
    PointNd<N> r;
    for (int i = 0; i < N; ++i) r.coord[i] = wa * a.coord[i] + wb * b.coord[i];
    return r;
}

template <int N>
double distance(PointNd<N> const& a, PointNd<N> const& b)
{
    double s = 0;
    for (int i = 0; i < N; ++i) {
        double d = a.coord[i] - b.coord[i];
        s += d * d;
    }
    // NaN stays NaN: a point with a NaN coordinate is near nothing.
    return std::sqrt(s);
}

}  // namespace geom
