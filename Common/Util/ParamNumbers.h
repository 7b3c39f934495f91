// Reading a number from a parameter set whatever its stored type: job files
// and older operations store some reals as integers.
#pragma once

#include "Common/Util/Params.h"

#include <cmath>
#include <string>

namespace util {

// An integer or a finite real under the name; otherwise def.
inline double readNumberParam(Parameterized const& params, std::string const& name, double def)
{
    Parameterized::ParamMap::const_iterator it = params.getParams().find(name);
    if (it == params.getParams().end())
        return def;
    if (int const* i = boost::get<int>(&it->second))
        return *i;
    if (double const* d = boost::get<double>(&it->second))
        return std::isfinite(*d) ? *d : def;
    return def;
}

}  // namespace util
