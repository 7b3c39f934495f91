// Clipper's integer rings as real points, for the engagement-controlled
// planner's parts; not installed.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"

#include <vector>

namespace engine2d {
namespace adaptive {

inline std::vector<std::vector<P2>> toRings(IPaths const& paths, IntScale const& scale)
{
    std::vector<std::vector<P2>> rings;
    for (IPath const& path : paths) {
        rings.emplace_back();
        for (ClipperLib::IntPoint const& ip : path)
            rings.back().push_back(scale.toReal(ip));
    }
    return rings;
}

inline std::vector<P2> toReal(IPath const& path, IntScale const& scale)
{
    std::vector<P2> pts;
    for (ClipperLib::IntPoint const& ip : path)
        pts.push_back(scale.toReal(ip));
    return pts;
}

}  // namespace adaptive
}  // namespace engine2d
