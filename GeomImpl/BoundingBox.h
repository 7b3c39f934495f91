// Axis-aligned box; empty by default (min 1e30, max -1e30).
#pragma once

#include "GeomImpl/Point.h"

#include <algorithm>

namespace geom {

template <class P>
struct BoundingBox {
    P min;
    P max;

    BoundingBox() { clear(); }
    // Takes the corners as given, without sorting them; if a.x exceeds b.x the box counts as
    // empty.
    BoundingBox(P const& a, P const& b) : min(a), max(b) {}

    // Works only if P stores its coordinates as an array of double named coord.
    static constexpr int dimension() { return int(sizeof(P::coord) / sizeof(double)); }

    void clear()
    {
        for (int i = 0; i < dimension(); ++i) {
            // The limits are inverted so that the first point replaces both: after growing by 5,
            // min and max are 5.
            min.coord[i] = 1e30;
            max.coord[i] = -1e30;
        }
    }
    // Users test x only: empty unless max.x >= min.x.
    bool isEmpty() const { return !(max.coord[0] >= min.coord[0]); }

    void grow(P const& p)
    {
        for (int i = 0; i < dimension(); ++i) {
            min.coord[i] = std::min(min.coord[i], p.coord[i]);
            max.coord[i] = std::max(max.coord[i], p.coord[i]);
        }
    }
    void grow(BoundingBox const& other)
    {
        // Needed because growing by an empty box's corners would stretch this one to -1e30 and
        // 1e30 on every axis.
        if (other.isEmpty()) return;
        grow(other.min);
        grow(other.max);
    }

    bool operator==(BoundingBox const& o) const { return min == o.min && max == o.max; }
    bool operator!=(BoundingBox const& o) const { return !(*this == o); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("min", min);
        ar& boost::serialization::make_nvp("max", max);
    }
};

typedef BoundingBox<PointNd<2>> BoundingBox2;
typedef BoundingBox<PointNd<3>> BoundingBox3;

}  // namespace geom
