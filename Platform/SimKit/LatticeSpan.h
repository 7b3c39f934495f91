// The lattice rule of the dexel grids in integers: the passes ask it of
// every row a shape reaches, where std::ceil / std::floor cost a score of
// instructions each on a baseline x86-64 build.
#pragma once

namespace simkit {

// geom::gridSpan, bit for bit: the lines i in [first, last] whose centre
// origin + (i + 0.5) cell lies in [lo, hi]; false when there is none. The
// same quotients, rounded in integers once they are known to lie within
// [first, last] (so within an int); outside it they only clamp or refuse.
// firstD and lastD: first and last as doubles, held by a caller asking
// many spans over one stretch.
inline bool latticeSpan(double origin, double cell, int first, int last, double firstD, double lastD, double lo,
                        double hi, int* i0, int* i1)
{
    if (!(lo <= hi))
        return false;
    double const a = (lo - origin) / cell - 0.5, b = (hi - origin) / cell - 0.5;
    int x0, x1;
    if (!(a > firstD)) {
        x0 = first;  // ceil(a) <= first
    } else if (a > lastD) {
        return false;  // ceil(a) > last, and the span ends at last at most
    } else {
        x0 = static_cast<int>(a);
        x0 += x0 < a;
    }
    if (!(b < lastD)) {
        x1 = last;
    } else if (b < firstD) {
        return false;
    } else {
        x1 = static_cast<int>(b);
        x1 -= x1 > b;
    }
    if (x0 > x1)
        return false;
    *i0 = x0;
    *i1 = x1;
    return true;
}

inline bool latticeSpan(double origin, double cell, int first, int last, double lo, double hi, int* i0, int* i1)
{
    return latticeSpan(origin, cell, first, last, first, last, lo, hi, i0, i1);
}

}  // namespace simkit
