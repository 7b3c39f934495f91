#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {
namespace adaptive {

// The stock along the walls is cut in laps parallel to them, as an offset
// clearing would: the paths that follow the front lose it where the front
// meets a wall it does not parallel, and take such a band in thousands of
// short bites. The paths clear the area a band's width from the walls;
// the laps then go from the inside out, one pitch apart, the last being
// the wall pass.

namespace {

// At most this many laps beside the walls (the paths keep a core): wider
// bands came out shorter, up to about this. The pitch, in stepovers, keeps
// a lap's straight cut under the load at which the wall walk stops to take
// an excess.
constexpr int kLaps = 18;
constexpr double kPitch = 0.9;

}  // namespace

double Planner::lapPitch() const
{
    return kPitch * m_s;
}

IPaths Planner::awayFromWalls(double band) const
{
    // Laps run only in closed pockets, whose centre area ends at the part
    // walls' offset: the band is an inset of it (one offset, where
    // sweeping the walls by the band's width cost more than the laps).
    IPaths area = offsetPolygons(m_job.centre, -m_scale.toIntLength(band), m_arcTol);
    // No corner tighter than the smoothing radius.
    double rho = m_scale.toIntLength(m_minRadius);
    area = offsetPolygons(offsetPolygons(area, -rho, m_arcTol), rho, m_arcTol);
    CleanPolygons(area, 0.5 * m_arcTol);
    return area;
}

bool Planner::deepEnough(double depth) const
{
    // A pitch deeper than asked, and within the first outline's half
    // width (as far as deepestPoint searches): its search would end
    // deeper than asked, as an inset that leaves something leaves
    // something at every smaller inset.
    if (m_job.centre.empty() || m_job.centre[0].empty())
        return false;
    cInt minX = std::numeric_limits<cInt>::max(), maxX = std::numeric_limits<cInt>::min();
    cInt minY = minX, maxY = maxX;
    for (IntPoint const& ip : m_job.centre[0]) {
        minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
        minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
    }
    double probe = m_scale.toIntLength(depth + lapPitch());
    if (!(probe + 2 < 0.5 * std::min(double(maxX - minX), double(maxY - minY))))
        return false;
    return !offsetPolygons(m_job.centre, -probe, m_arcTol).empty();
}

IPaths Planner::bandedPieces(IPaths const& allowed)
{
    m_band = 0;
    // Rest plans take what others left: no band of their own. Open stock
    // cleared to its edges came out longer with the laps than without.
    if (m_job.openStock || m_job.partialStock || m_job.part.empty())
        return allowed;
    // The paths keep a core about the deepest place to start in.
    double const small = util::pi * m_scale.toIntLength(m_r) * m_scale.toIntLength(m_r);
    // The deepest place's depth is a search of many insets: only where
    // needed, and only until the number of laps taken from it is settled
    // (the depth deepestPoint ends with gives the same).
    std::unique_ptr<InsetSearch> search;
    auto depthFor = [&](auto const& laps) {
        if (!search)
            search = std::make_unique<InsetSearch>(m_job.centre, m_arcTol, 30, false);
        auto depth = [&](double v) { return m_scale.toReal(static_cast<cInt>(v)); };
        while (!search->done() && laps(depth(search->lo())) != laps(depth(search->hi())))
            search->step();
        return depth(search->lo());
    };
    // The pieces the paths clear inside a band of width `band`: a piece
    // too small for the paths to start in is left to the laps.
    auto piecesWithin = [&](double band, IPaths* kept) {
        band = std::floor(band / lapPitch()) * lapPitch();
        kept->clear();
        if (band < lapPitch())
            return 0.0;
        IPaths inner = offsetPolygons(awayFromWalls(band), -m_scale.toIntLength(m_delta), m_arcTol);
        CleanPolygons(inner, 0.5 * m_arcTol);
        for (IPaths const& piece : splitComponents(inner))
            if (totalArea(piece) >= small)
                kept->insert(kept->end(), piece.begin(), piece.end());
        return band;
    };
    double const core = m_r + m_s;
    double full = kLaps * lapPitch();
    if (!deepEnough(full + core))
        full = std::min(full, depthFor([&](double d) { return std::floor(std::min(full, d - core) / lapPitch()); }) - core);
    IPaths kept;
    double band = piecesWithin(full, &kept);
    // A piece that rings an island has its front turn across the ring:
    // every path crosses it and comes back over cut area. Laps round the
    // island take such a ring without the way back, so there the band
    // leaves the paths only a lap's width to open it.
    bool ring = false;
    for (IPaths const& piece : splitComponents(kept))
        ring = ring || piece.size() > 1;
    if (ring)
        band = piecesWithin(depthFor([&](double d) { return std::floor((d - lapPitch()) / lapPitch()); }) - lapPitch(), &kept);
    // A piece of the area with none inside is cleared whole.
    if (!(band > 0) || kept.empty())
        return allowed;
    IPaths out = kept;
    for (IPaths const& piece : splitComponents(allowed))
        if (clipPolygons(piece, kept, ctIntersection).empty())
            out.insert(out.end(), piece.begin(), piece.end());
    m_band = band;
    return out;
}

void Planner::cutBands()
{
    if (!(m_band > 0))
        return;
    double const pitch = lapPitch();
    int const laps = static_cast<int>(std::lround(m_band / pitch)) - 1;
    // The laps' outlines are geometry alone: on more threads all are made
    // side by side first.
    std::vector<IPaths> areas;
    if (m_arena && laps > 1) {
        areas.resize(laps + 1);
        forEachIndex(m_arena.get(), laps, 1, [&](std::size_t i) { areas[i + 1] = awayFromWalls((i + 1) * pitch); });
    }
    for (int k = laps; k >= 1; --k)
        finishWalls(k * pitch, areas.empty() ? nullptr : &areas[k]);
}

}  // namespace adaptive
}  // namespace engine2d
