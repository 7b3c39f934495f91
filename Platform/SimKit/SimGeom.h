// Small value types of the simulation kernel. The kernel works on plain
// doubles in world coordinates; the model library's types are taken at its
// edges (meshes in, meshes out).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace simkit {

// Indexing is unchecked: 0 gives x, 1 gives y and any other index gives z.
struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
};

inline V3 operator+(V3 a, V3 b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline V3 operator-(V3 a, V3 b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline V3 operator-(V3 a) { return V3(-a.x, -a.y, -a.z); }
inline V3 operator*(double s, V3 a) { return V3(s * a.x, s * a.y, s * a.z); }
inline V3 operator*(V3 a, double s) { return V3(s * a.x, s * a.y, s * a.z); }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
inline double norm(V3 a) { return std::sqrt(dot(a, a)); }
// A vector of zero or NaN length comes back as (0, 0, 1), so a caller that must refuse a missing
// direction tests the length first, as unitAxis() does.
inline V3 normalized(V3 a)
{
    double n = norm(a);
    return n > 0 ? (1.0 / n) * a : V3(0, 0, 1);
}

struct Box3 {
    // The corners start inverted, so a new box is empty and the first point added sets both.
    V3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::infinity()};
    V3 hi{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()};
    // Negated as a whole so that a NaN bound counts as empty too; a single point (lo == hi) does
    // not.
    bool empty() const { return !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z); }
    void add(V3 p)
    {
        // With the bound as first argument, std::min and std::max keep it when the coordinate is
        // NaN.
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    void add(Box3 const& b)
    {
        // The infinite corners of an empty box would stretch this one without limit.
        if (!b.empty()) {
            add(b.lo);
            add(b.hi);
        }
    }
    void grow(double d)
    {
        for (int i = 0; i < 3; ++i) {
            lo[i] -= d;
            hi[i] += d;
        }
    }
    // Boxes that only touch overlap; a default, empty box overlaps no finite one.
    bool overlaps(Box3 const& b) const
    {
        for (int i = 0; i < 3; ++i)
            if (lo[i] > b.hi[i] || b.lo[i] > hi[i])
                return false;
        return true;
    }
};

// A closed interval of a line's coordinate inside a solid.
struct Range {
    double lo, hi;
};

}  // namespace simkit
