// The lattice that z grids of the stock stand on: cells (or lines) `step`
// apart along an axis, cell i centred at origin + (i + 0.5) step. The
// engine's stock cache (a height field, one column per cell) and the
// simulation kernel's dexel lines (interval lists per line) both sample and
// cut the stock at these centres, so both find the cells a shape reaches
// the same way.
#pragma once

#include <algorithm>
#include <cmath>

namespace geom {

inline double gridCentre(double origin, double step, int i)
{
    return origin + (i + 0.5) * step;
}

// The first cell whose centre lies at or above c, and the last at or below
// c, as doubles (they may lie far outside an int's range).
inline double firstGridCellFrom(double origin, double step, double c)
{
    return std::ceil((c - origin) / step - 0.5);
}
inline double lastGridCellUpTo(double origin, double step, double c)
{
    return std::floor((c - origin) / step - 0.5);
}

// The cells whose centres lie in [lo, hi], kept to [first, last]: false
// when there is none.
inline bool gridSpan(double origin, double step, int first, int last, double lo, double hi, int* i0, int* i1)
{
    if (!(lo <= hi))
        return false;
    double const a = std::max(firstGridCellFrom(origin, step, lo), double(first));
    double const b = std::min(lastGridCellUpTo(origin, step, hi), double(last));
    if (a > b)
        return false;
    *i0 = static_cast<int>(a);
    *i1 = static_cast<int>(b);
    return true;
}

}  // namespace geom
