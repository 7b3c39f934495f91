// Display parameters read with a fallback: drawing never fails on a missing
// value or one stored with another type.
#pragma once

#include "Common/Util/Params.h"

#include <string>

namespace graphics {

template <class T>
T paramOr(util::Parameterized const& params, std::string const& name, T fallback)
{
    T value = fallback;
    try {
        params.getParam<T>(name, &value);
    } catch (...) {
        value = fallback;
    }
    return value;
}

}  // namespace graphics
