// Boxes (of facets) sorted into a grid of cubic bins, each box into every
// bin it overlaps: the nearest-facet search and the self-intersection
// search look only at the bins near what they test.
#pragma once

#include "Platform/SimKit/SimGeom.h"

#include <cstdint>
#include <vector>

namespace simkit {

class BoxBins {
public:
    BoxBins() = default;
    // About one bin per box, at most 512 along an axis; coarser while the
    // boxes would fill more than 32 bins each on average.
    explicit BoxBins(std::vector<Box3> const& boxes);

    bool empty() const { return m_start.empty(); }
    int count(int axis) const { return m_n[axis]; }
    double size() const { return m_h; }
    V3 origin() const { return m_origin; }
    Box3 grid() const;
    // Bin of coordinate c along axis, kept to the grid.
    int cellOf(double c, int axis) const;
    std::size_t bin(int x, int y, int z) const { return (static_cast<std::size_t>(z) * m_n[1] + y) * m_n[0] + x; }
    // The boxes (their indices) in a bin.
    std::uint32_t const* begin(std::size_t bin) const { return m_items.data() + m_start[bin]; }
    std::uint32_t const* end(std::size_t bin) const { return m_items.data() + m_start[bin + 1]; }

private:
    V3 m_origin;
    double m_h = 1, m_inv = 1;
    int m_n[3] = {0, 0, 0};
    std::vector<std::uint32_t> m_start, m_items;
};

}  // namespace simkit
