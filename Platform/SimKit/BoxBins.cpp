/*
 * Sorts boxes into a uniform grid laid over their union. The constructor picks the bin edge, then
 * fills two flat arrays in two passes, so that bin b's box indices lie in m_items from m_start[b]
 * up to m_start[b + 1]. cellOf clamps coordinates outside the grid to its border bins.
 */
#include "Platform/SimKit/BoxBins.h"

#include <cmath>

namespace simkit {

BoxBins::BoxBins(std::vector<Box3> const& boxes)
{
    Box3 all;
    for (Box3 const& b : boxes)
        all.add(b);
    // m_start stays empty here, so empty() holds and begin() and end() must not be called.
    if (all.empty())
        return;
    V3 ext = all.hi - all.lo;
    double diag = std::max(norm(ext), 1e-9);
    double vol = 1;
    // A flat extent counts as a thousandth of the diagonal, which keeps the volume and the bin
    // edge above zero.
    for (int i = 0; i < 3; ++i)
        vol *= std::max(ext[i], diag * 1e-3);
    m_origin = all.lo;
    double target = static_cast<double>(boxes.size());
    for (;;) {
        m_h = std::cbrt(vol / target);
        for (int i = 0; i < 3; ++i)
            m_h = std::max(m_h, std::max(ext[i], diag * 1e-3) / 512);
        m_inv = 1 / m_h;
        for (int i = 0; i < 3; ++i)
            m_n[i] = std::max(1, static_cast<int>(std::ceil(ext[i] * m_inv)));
        std::size_t entries = 0;
        for (Box3 const& b : boxes) {
            std::size_t cells = 1;
            for (int i = 0; i < 3; ++i)
                cells *= static_cast<std::size_t>(cellOf(b.hi[i], i) - cellOf(b.lo[i], i) + 1);
            entries += cells;
        }
        if (entries <= 32 * boxes.size() + 4096 || target <= 1)
            break;
        // A quarter of the target lengthens the edge about 1.59 times, the cube root of 4, unless
        // the 512 limit sets it.
        target = std::max(1.0, target / 4);
    }
    std::size_t const cells = static_cast<std::size_t>(m_n[0]) * m_n[1] * m_n[2];
    m_start.assign(cells + 1, 0);
    std::vector<std::uint32_t> fill;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // Counts 2, 0, 3 become starts 0, 2, 2, 5; fill then tracks each bin's next free slot.
            for (std::size_t b = 1; b <= cells; ++b)
                m_start[b] += m_start[b - 1];
            m_items.resize(m_start.back());
            fill.assign(m_start.begin(), m_start.end() - 1);
        }
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            Box3 const& b = boxes[k];
            if (b.empty())
                continue;
            int lo[3], hi[3];
            for (int i = 0; i < 3; ++i) {
                lo[i] = cellOf(b.lo[i], i);
                hi[i] = cellOf(b.hi[i], i);
            }
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x) {
                        if (pass == 0)
                            ++m_start[bin(x, y, z) + 1];
                        else
                            m_items[fill[bin(x, y, z)]++] = static_cast<std::uint32_t>(k);
                    }
        }
    }
}

Box3 BoxBins::grid() const
{
    Box3 g;
    g.lo = m_origin;
    g.hi = m_origin + m_h * V3(m_n[0], m_n[1], m_n[2]);
    return g;
}

int BoxBins::cellOf(double c, int axis) const
{
    double b = std::floor((c - m_origin[axis]) * m_inv);
    // The negated test also sends NaN to bin 0; the upper limit is checked before the cast, so
    // large values cannot overflow int.
    if (!(b >= 0))
        return 0;
    return b >= m_n[axis] ? m_n[axis] - 1 : static_cast<int>(b);
}

}  // namespace simkit
