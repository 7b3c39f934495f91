// Small 3-D vector arithmetic for the 5-axis job and its helpers, kept apart
// from the model library's point types so the inner loops stay plain.
#pragma once

#include "GeomImpl/Point.h"

#include <algorithm>
#include <cmath>

namespace engine5x {

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double a, double b, double c) : x(a), y(b), z(c) {}
    explicit V3(geom::PointNd<3> const& p) : x(p[0]), y(p[1]), z(p[2]) {}
    explicit V3(geom::VecNd<3> const& p) : x(p[0]), y(p[1]), z(p[2]) {}
    geom::PointNd<3> point() const { return geom::PointNd<3>(x, y, z); }
    geom::VecNd<3> vec() const { return geom::VecNd<3>(x, y, z); }
};

inline V3 operator+(V3 const& a, V3 const& b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline V3 operator-(V3 const& a, V3 const& b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline V3 operator*(V3 const& a, double s) { return V3(a.x * s, a.y * s, a.z * s); }
inline V3 operator*(double s, V3 const& a) { return a * s; }
inline double dot(V3 const& a, V3 const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 const& a, V3 const& b)
{
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double norm(V3 const& a) { return std::sqrt(dot(a, a)); }
// The unit vector along a; a itself when it has no length.
inline V3 unit(V3 const& a)
{
    double n = norm(a);
    return n > 1e-300 ? a * (1.0 / n) : a;
}
// The angle between two unit vectors in radians.
inline double angleBetween(V3 const& a, V3 const& b)
{
    return std::atan2(norm(cross(a, b)), dot(a, b));
}
// From unit a toward unit b by the angle t (radians), at most all the way.
inline V3 turnToward(V3 const& a, V3 const& b, double t)
{
    double full = angleBetween(a, b);
    if (!(full > t) || full < 1e-12)
        return b;
    V3 side = unit(b - a * dot(a, b));
    return unit(a * std::cos(t) + side * std::sin(t));
}
// The distance from p to the segment [a, b] and the parameter of its foot.
inline double segmentDistance(V3 const& p, V3 const& a, V3 const& b, double* t = nullptr)
{
    V3 d = b - a;
    double l2 = dot(d, d);
    double s = l2 > 0 ? std::max(0.0, std::min(1.0, dot(p - a, d) / l2)) : 0.0;
    if (t)
        *t = s;
    return norm(p - (a + d * s));
}

}  // namespace engine5x
