// std::min() and std::max() of doubles as one instruction each, bit for bit
// ((b < a) ? b : a is minsd with b first, ties and NaNs alike): GCC makes
// some of them compare masks, ten instructions for one.
#pragma once

#include <algorithm>

namespace simkit {

inline __attribute__((always_inline)) double lesser(double a, double b)
{
#if defined(__SSE2__)
    asm("minsd %1, %0" : "+x"(b) : "x"(a));
    return b;
#else
    return std::min(a, b);
#endif
}

inline __attribute__((always_inline)) double greater(double a, double b)
{
#if defined(__SSE2__)
    asm("maxsd %1, %0" : "+x"(b) : "x"(a));
    return b;
#else
    return std::max(a, b);
#endif
}

}  // namespace simkit
