// Small models for the tests of the mesh, the parts and the pick: stocks
// made of boxes, cut by boxes, on the real tri-dexel model.
#pragma once

#include "Platform/SimKit/TriDexel.h"

#include <vector>

namespace simkit {
namespace testmodels {

class BoxesShape : public RayShape {
public:
    explicit BoxesShape(std::vector<Box3> boxes) : m_boxes(std::move(boxes))
    {
        for (Box3 const& b : m_boxes)
            m_bounds.add(b);
    }
    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        const int a1 = nextAxis(axis), a2 = nextNextAxis(axis);
        std::vector<Range> found;
        for (Box3 const& b : m_boxes)
            if (u > b.lo[a1] && u < b.hi[a1] && v > b.lo[a2] && v < b.hi[a2])
                found.push_back({b.lo[axis], b.hi[axis]});
        std::sort(found.begin(), found.end(), [](Range const& x, Range const& y) { return x.lo < y.lo; });
        for (Range const& r : found)
            if (!out.empty() && r.lo <= out.back().hi)
                out.back().hi = std::max(out.back().hi, r.hi);
            else
                out.push_back(r);
    }

private:
    std::vector<Box3> m_boxes;
    Box3 m_bounds;
};

inline Box3 box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    Box3 b;
    b.add(V3(x0, y0, z0));
    b.add(V3(x1, y1, z1));
    return b;
}

// A stock of the box `stock`, on a lattice made for it.
inline TriDexel boxStock(Box3 const& stock, double cell)
{
    TriDexel model(stock, cell);
    model.add(BoxesShape({stock}), kInitialFace);
    return model;
}

}  // namespace testmodels
}  // namespace simkit
