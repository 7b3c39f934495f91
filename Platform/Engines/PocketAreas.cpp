/*
 * Turns the region into the areas that pocket planning asks about, by offsetting and clipping
 * polygons in integer units. build sets the radius, stepover and tolerance that the stock and
 * piece code read, so it must come first. Pieces are split off on the first request and then kept,
 * which ties them to the centre area of that moment. The cleared area is separate and grows sweep
 * by sweep.
 */
#include "Platform/Engines/PocketAreas.h"

#include "Platform/Engines/AdaptiveClearing.h"

#include <algorithm>
#include <limits>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

CentreArea::CentreArea(PocketParams const& p, IntScale const& scale, PocketRegion const& region)
    : m_p(p), m_scale(scale), m_region(region)
{
}

void CentreArea::build(double r, double s, double arcTol)
{
    m_r = r;
    m_s = s;
    m_arcTol = arcTol;
    // With a radius of 5 and a stepover of 2 the centre may go 3 beyond an open boundary, so the
    // tool's edge reaches 2 into the stock.
    double wall = m_scale.toIntLength(m_p.toolRadius() + m_p.xyStock);
    // Beyond a material boundary the outermost pass takes one stepover.
    m_centre = toolCentreArea(m_region, wall, std::max(0.0, m_r - m_s), m_arcTol);
    CleanPolygons(m_centre, 0.5 * m_arcTol);
    // Reads m_centre to limit the rest stock to this tool's reach, so it has to follow the offset
    // above.
    buildStock();
}

void CentreArea::buildStock()
{
    m_stock = m_region.region;
    m_rest = m_p.prevToolDiameter > 0;
    if (!m_rest)
        return;
    double prevR = 0.5 * m_p.prevToolDiameter;
    double wall = m_scale.toIntLength(prevR + std::max(0.0, m_p.prevXyStock));
    IPaths centre = toolCentreArea(m_region, wall, wall, m_arcTol);
    CleanPolygons(centre, 0.5 * m_arcTol);
    double used = 0;
    centre = smoothCentreArea(centre, m_scale.toIntLength(std::max(0.0, m_p.prevSmoothingRadius)), m_arcTol, &used);
    IPaths swept = offsetPolygons(centre, m_scale.toIntLength(prevR), m_arcTol);
    m_prevCleared = clipPolygons(swept, m_region.region, ctIntersection);
    // Only what this tool reaches: the previous tool's stock to leave
    // along the walls may lie within this one's.
    IPaths reach = offsetPolygons(m_centre, m_r, m_arcTol);
    IPaths left = clipPolygons(clipPolygons(m_region.region, swept, ctDifference), reach, ctIntersection);
    // Shrinking by this and growing back drops slivers narrower than four arc tolerances.
    double thin = 2 * m_arcTol;
    m_stock = offsetPolygons(offsetPolygons(left, -thin, m_arcTol), thin, m_arcTol);
}

bool CentreArea::holdsSegment(P2 const& a, P2 const& b) const
{
    IPaths seg(1);
    seg[0].push_back(m_scale.toInt(a));
    seg[0].push_back(m_scale.toInt(b));
    IPaths outside = clipOpenPaths(seg, m_centre, ctDifference);
    // Two integer units may lie outside, as rounding can put a segment along the border just past
    // it.
    return openLength(outside) <= 2.0;
}

IPaths const& CentreArea::pieceAt(P2 const& p)
{
    if (m_pieces.empty())
        m_pieces = splitComponents(m_centre);
    IntPoint ip = m_scale.toInt(p);
    for (IPaths const& piece : m_pieces)
        if (pointInPolygons(ip, piece))
            return piece;
    return m_centre;
}

int CentreArea::openPieceAt(IntPoint const& p)
{
    if (m_openPieces.empty()) {
        double wall = m_scale.toIntLength(m_p.toolRadius() + m_p.xyStock);
        // Small stepovers leave too thin a band beside the stock for
        // an entry there: the planner says how much it needs.
        cInt x0 = std::numeric_limits<cInt>::max(), y0 = x0, x1 = std::numeric_limits<cInt>::min(), y1 = x1;
        for (IPath const& path : m_region.material)
            for (IntPoint const& ip : path) {
                x0 = std::min(x0, ip.X); x1 = std::max(x1, ip.X);
                y0 = std::min(y0, ip.Y); y1 = std::max(y1, ip.Y);
            }
        double room = openStockRoom(m_p.toolRadius(), m_p.effectiveStepover(), m_scale.toReal(x1 - x0),
                                    m_scale.toReal(y1 - y0));
        // A full radius out, the tool stands beside the stock; the room and four tolerances come
        // on top.
        double beyond = m_r + m_scale.toIntLength(room + 4 * m_p.tolerance());
        IPaths wide = toolCentreArea(m_region, wall, beyond, m_arcTol);
        CleanPolygons(wide, 0.5 * m_arcTol);
        m_openPieces = splitComponents(wide);
    }
    for (std::size_t i = 0; i < m_openPieces.size(); ++i)
        if (pointInPolygons(p, m_openPieces[i]))
            return static_cast<int>(i);
    return -1;
}

// The union merges overlaps, so ground swept twice is held once.
void ClearedArea::add(IPaths const& swept)
{
    IPaths in = m_cleared;
    in.insert(in.end(), swept.begin(), swept.end());
    m_cleared = clipPolygons(in, IPaths(), ctUnion);
}

// What lies outside the region is air and drops out first: a disc half outside, with half of the
// rest cleared, counts a quarter of its area.
double ClearedArea::uncut(IPaths const& swept) const
{
    IPaths stock = clipPolygons(swept, m_region, ctIntersection);
    return totalArea(clipPolygons(stock, m_cleared, ctDifference));
}

}  // namespace pocket
}  // namespace engine2d
