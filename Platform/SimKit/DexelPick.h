// Picking the model along a ray: where a ray first enters material and the
// cut that made the face it enters through.
#pragma once

#include "Platform/SimKit/TriDexel.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace simkit {

struct PickHit {
    bool hit = false;
    V3 point;
    double t = 0;  // point = origin + t * direction
    // The cut that made the face (kInitialFace for the stock as set up) and
    // the axis the face is normal to.
    std::int32_t cut = kInitialFace;
    int faceAxis = 2;
    // The material entered: segment `segment` of z line (i, j) (see
    // DexelParts::partOf).
    int i = -1, j = -1;
    std::size_t segment = 0;
};

// The first entry of the ray origin + t * direction, t in [0, maxT], into
// material; material round the origin itself does not count (the next entry
// does). The ray walks the z grid's columns (each line standing for the
// cell round it), so a long ray costs what it crosses. Faces normal to z
// come from the z lines, side faces from the x and y lines, which place
// them exactly and tell their cut.
PickHit pickRay(TriDexel const& model, V3 origin, V3 direction,
                double maxT = std::numeric_limits<double>::infinity());

}  // namespace simkit
