#pragma once

namespace util {
constexpr double pi = 3.141592653589793;
// The geometry library's absolute zero tolerance (knot spans, full turns).
constexpr double doubleEps = 1e-8;
}  // namespace util
