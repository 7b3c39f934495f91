// The tool holder's outline for 3-axis jobs: read from the holder DXF file
// and chained into one polyline of 2-D points starting nearest the origin.
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

// Request record of readHolderProfile, shared with the verification
// plug-in: the caller sets the tolerance and the path, the callee fills the
// profile.
struct HolderProfileHelper {
    double tolerance = 0.0;
    std::vector<geom::PointNd<2>> profile;
    std::string path;
};

namespace operations {

// Appends the chain of the curves' segments that starts at the segment end
// nearest the origin; segments joining within 0.001 continue it, the rest
// are left out.
void buildHolderProfile(std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> const& curves, double tolerance,
                        std::vector<geom::PointNd<2>>* profile);

// Reads the request's file into its profile. A missing or unreadable file
// leaves the profile as it was; nothing is reported.
void readHolderProfileInto(HolderProfileHelper& request);

}  // namespace operations
