#include "Platform/Engines/PocketRegion.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

using namespace ClipperLib;

IntScale chooseScale(std::vector<BoundaryLoop> const& loops, double tolerance)
{
    double extent = 1.0;
    for (BoundaryLoop const& l : loops)
        for (geom::PointNd<2> const& p : l.points)
            extent = std::max(extent, std::max(std::fabs(p[0]), std::fabs(p[1])));
    // Stay below 2^30 for the largest coordinate plus offsets.
    double res = std::max(tolerance * 1e-3, extent * 4.0 / 1e9);
    // A power of two keeps scaled values exact where the input is.
    res = std::pow(2.0, std::ceil(std::log2(res)));
    return IntScale(res);
}

namespace {

bool loopToPath(BoundaryLoop const& loop, IntScale const& scale, IPath* out)
{
    if (!loop.closed)
        return false;
    IPath path;
    for (geom::PointNd<2> const& p : loop.points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return false;
        IntPoint ip = scale.toInt(p);
        if (path.empty() || !(path.back() == ip))
            path.push_back(ip);
    }
    while (path.size() > 1 && path.front() == path.back())
        path.pop_back();
    if (path.size() < 3 || Area(path) == 0)
        return false;
    *out = path;
    return true;
}

IPaths evenOdd(IPaths const& paths)
{
    Clipper c;
    c.AddPaths(paths, ptSubject, true);
    IPaths out;
    c.Execute(ctUnion, out, pftEvenOdd, pftEvenOdd);
    return out;
}

}  // namespace

int buildPocketRegion(std::vector<BoundaryLoop> const& loops, IntScale const& scale, PocketRegion* out)
{
    IPaths part, material, keepOut;
    for (BoundaryLoop const& l : loops) {
        IPath p;
        if (!loopToPath(l, scale, &p))
            return kNotClosedRegion;
        (l.type == kMaterialLoop ? material : l.type == kCentreKeepOutLoop ? keepOut : part).push_back(p);
    }
    PocketRegion r;
    r.keepOut = evenOdd(keepOut);
    r.part = evenOdd(part);
    r.material = evenOdd(material);
    r.hasMaterial = !material.empty();
    r.region = r.hasMaterial ? clipPolygons(r.material, r.part, ctDifference) : r.part;
    if (totalArea(r.region) <= 0)
        return kNotClosedRegion;
    *out = r;
    return kOk;
}

IPaths toolCentreArea(PocketRegion const& r, double wallOffset, double outside, double arcTol)
{
    IPaths centre;
    if (!r.hasMaterial) {
        centre = offsetPolygons(r.region, -wallOffset, arcTol);
    } else {
        IPaths reach = offsetPolygons(r.material, outside, arcTol);
        IPaths walls = offsetPolygons(r.part, wallOffset, arcTol);
        centre = clipPolygons(reach, walls, ctDifference);
    }
    return r.keepOut.empty() ? centre : clipPolygons(centre, r.keepOut, ctDifference);
}

namespace {

// Whether every part holds one of the pieces, the pieces as many as the
// parts: an opening that splits one part and drops another keeps the count.
bool onePiecePerPart(std::vector<IPaths> const& parts, std::vector<IPaths> const& pieces)
{
    if (pieces.size() != parts.size())
        return false;
    std::vector<char> held(parts.size(), 0);
    for (IPaths const& piece : pieces) {
        // A piece lies within its part up to rounding: some vertex of it
        // lies inside.
        std::size_t k = 0;
        for (; k < parts.size(); ++k) {
            bool inside = false;
            for (IPath const& path : piece) {
                for (IntPoint const& q : path)
                    if ((inside = pointInPolygons(q, parts[k])))
                        break;
                if (inside || parts.size() == 1)
                    break;
            }
            if (inside || parts.size() == 1)
                break;
        }
        if (k == parts.size() || held[k])
            return false;
        held[k] = 1;
    }
    return true;
}

}  // namespace

IPaths smoothCentreArea(IPaths const& centre, double radius, double arcTol, double* used)
{
    double area = totalArea(centre);
    std::vector<IPaths> parts = splitComponents(centre);
    // An opening drops corners (expected) but must not drop narrow passages
    // or whole parts; halve the radius until it keeps them.
    for (double rho = radius; rho > 4 * arcTol; rho *= 0.5) {
        IPaths opened = offsetPolygons(offsetPolygons(centre, -rho, arcTol), rho, arcTol);
        if (totalArea(opened) >= 0.98 * area && onePiecePerPart(parts, splitComponents(opened))) {
            if (used)
                *used = rho;
            return opened;
        }
    }
    if (used)
        *used = 0;
    return centre;
}

IPaths reachableArea(PocketRegion const& r, IPaths const& centre, double toolRadius, double arcTol)
{
    return clipPolygons(offsetPolygons(centre, toolRadius, arcTol), r.region, ctIntersection);
}

}  // namespace engine2d
