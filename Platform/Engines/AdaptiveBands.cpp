#include "Platform/Engines/AdaptiveBands.h"
#include "Platform/Engines/AdaptiveRings.h"
#include "Platform/Engines/DeadEndSlots.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

namespace engine2d {
namespace adaptive {

using namespace ClipperLib;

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
// Where the pocket is too shallow for a lap, the wall pass alone takes a
// band the widest of these (in stepovers) that serves: well under what it
// takes at full feed in a corner, where wider it stopped for paths or
// slots.
constexpr double kEdges[] = {0.6, 0.5, 0.4};

}  // namespace

double WallBands::lapPitch() const
{
    return kPitch * m_set.s;
}

IPaths WallBands::awayFromWalls(double band) const
{
    // Laps run only in closed pockets, whose centre area ends at the part
    // walls' offset: the band is an inset of it (one offset, where
    // sweeping the walls by the band's width cost more than the laps).
    IPaths area = offsetPolygons(m_job->centre, -m_scale.toIntLength(band), m_set.arcTol);
    // No corner tighter than the smoothing radius.
    double rho = m_scale.toIntLength(m_set.minRadius);
    area = offsetPolygons(offsetPolygons(area, -rho, m_set.arcTol), rho, m_set.arcTol);
    CleanPolygons(area, 0.5 * m_set.arcTol);
    return area;
}

IPaths WallBands::awayFromWallsAbout(IPaths const& piece, double band) const
{
    IPaths mine;
    for (IPaths const& part : splitComponents(awayFromWalls(band)))
        if (!clipPolygons(part, piece, ctIntersection).empty())
            mine.insert(mine.end(), part.begin(), part.end());
    return mine;
}

bool WallBands::closedPocket() const
{
    return !m_job->openStock && !m_job->partialStock && !m_job->part.empty();
}

bool WallBands::narrowerThanTool(IPaths const& piece) const
{
    return offsetPolygons(piece, -m_scale.toIntLength(m_set.r - m_set.delta), m_set.arcTol).empty();
}

bool WallBands::deepEnough(double depth) const
{
    // A pitch deeper than asked, and within the first outline's half
    // width (as far as deepestPoint searches): its search would end
    // deeper than asked, as an inset that leaves something leaves
    // something at every smaller inset.
    if (m_job->centre.empty() || m_job->centre[0].empty())
        return false;
    cInt minX = std::numeric_limits<cInt>::max(), maxX = std::numeric_limits<cInt>::min();
    cInt minY = minX, maxY = maxX;
    for (IntPoint const& ip : m_job->centre[0]) {
        minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
        minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
    }
    double probe = m_scale.toIntLength(depth + lapPitch());
    if (!(probe + 2 < 0.5 * std::min(double(maxX - minX), double(maxY - minY))))
        return false;
    return !offsetPolygons(m_job->centre, -probe, m_set.arcTol).empty();
}

IPaths WallBands::edgePieces(IPaths const& allowed)
{
    // Without a band, the front meets the walls of a channel at both ends
    // of every fan across it: the stock in those corners keeps each fan
    // curved, and it advances far less than a stepover. The paths keep a
    // narrow band off the walls instead, which the wall pass takes: per
    // piece the widest that leaves it whole, wide enough to start in, and
    // no narrower than the tool where it was wider. Where the band cuts a
    // neck, each side would be entered on its own and the neck left to
    // the wall pass; where it leaves a channel narrower than the tool, the
    // channel the paths fanned across would be slotted.
    double const small = util::pi * m_scale.toIntLength(m_set.r) * m_scale.toIntLength(m_set.r);
    std::vector<IPaths> pieces = splitComponents(allowed);
    std::vector<IPaths> use(pieces.size());
    std::vector<char> banded(pieces.size(), 0);
    std::vector<char> whole(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        whole[i] = narrowerThanTool(pieces[i]);
    for (double edge : kEdges) {
        double const w = edge * m_set.s;
        IPaths inner = offsetPolygons(awayFromWalls(w), -m_scale.toIntLength(m_set.delta), m_set.arcTol);
        CleanPolygons(inner, 0.5 * m_set.arcTol);
        std::vector<IPaths> parts = splitComponents(inner);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (banded[i])
                continue;
            IPaths const* only = nullptr;
            int n = 0;
            for (IPaths const& part : parts)
                if (!clipPolygons(part, pieces[i], ctIntersection).empty()) {
                    only = &part;
                    ++n;
                }
            if (n == 1 && totalArea(*only) >= small && (whole[i] || !narrowerThanTool(*only))) {
                banded[i] = 1;
                use[i] = *only;
                m_edge = std::max(m_edge, w);
            }
        }
    }
    if (!(m_edge > 0))
        return allowed;
    IPaths out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        IPaths const& p = banded[i] ? use[i] : pieces[i];
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

IPaths WallBands::bandedPieces(IPaths const& allowed)
{
    m_band = 0;
    m_edge = 0;
    m_ringBand = false;
    m_walls->lapsRingAnIsland(false);
    m_ringLap = 0;
    // Open stock cleared to its edges came out longer with the laps than
    // without.
    if (!closedPocket())
        return allowed;
    // The paths keep a core about the deepest place to start in.
    double const small = util::pi * m_scale.toIntLength(m_set.r) * m_scale.toIntLength(m_set.r);
    // The deepest place's depth is a search of many insets: only where
    // needed, and only until the number of laps taken from it is settled
    // (the depth deepestPoint ends with gives the same).
    // One inset at a time: tried side by side, the shallow insets of a
    // detailed outline cost more than the steps they save.
    std::unique_ptr<InsetSearch> search;
    auto depthFor = [&](auto const& laps) {
        if (!search)
            search = std::make_unique<InsetSearch>(m_job->centre, m_set.arcTol, 30, false);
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
        IPaths inner = offsetPolygons(awayFromWalls(band), -m_scale.toIntLength(m_set.delta), m_set.arcTol);
        CleanPolygons(inner, 0.5 * m_set.arcTol);
        for (IPaths const& piece : splitComponents(inner))
            if (totalArea(piece) >= small)
                kept->insert(kept->end(), piece.begin(), piece.end());
        return band;
    };
    double const core = m_set.r + m_set.s;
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
    if (ring) {
        // Where that band leaves no piece wide enough to start in, a lap
        // or two less; failing that the band above stands (with none, the
        // paths would clear the whole ring, crossing it and back).
        IPaths inner;
        double b = piecesWithin(depthFor([&](double d) { return std::floor((d - lapPitch()) / lapPitch()); }) - lapPitch(), &inner);
        for (int k = 0; k < 2 && inner.empty() && b > lapPitch(); ++k)
            b = piecesWithin(b - lapPitch(), &inner);
        if (!inner.empty()) {
            m_ringBand = true;
            m_walls->lapsRingAnIsland(true);
            band = b;
            kept.swap(inner);
        }
    } else {
        // A piece the next lap would take whole is only a sliver for the
        // paths, and one more entry: one lap more, where that leaves the
        // paths a piece to start in.
        std::size_t const count = splitComponents(kept).size();
        IPaths fewer;
        if (count > 1 && band + lapPitch() < (kLaps + 0.5) * lapPitch()) {
            double b = piecesWithin(band + lapPitch(), &fewer);
            std::size_t n = splitComponents(fewer).size();
            if (n > 0 && n < count) {
                band = b;
                kept.swap(fewer);
            }
        }
    }
    // A piece of the area with none inside is cleared whole.
    if (!(band > 0) || kept.empty())
        return edgePieces(allowed);
    IPaths out = kept;
    for (IPaths const& piece : splitComponents(allowed))
        if (clipPolygons(piece, kept, ctIntersection).empty())
            out.insert(out.end(), piece.begin(), piece.end());
    m_band = band;
    return out;
}

void WallBands::cutBands()
{
    if (!(m_band > 0))
        return;
    double const pitch = lapPitch();
    int const laps = std::max(m_ringLap, static_cast<int>(std::lround(m_band / pitch)) - 1);
    // The laps' outlines are geometry alone: on more threads all are made
    // side by side first.
    std::vector<IPaths> areas;
    if (m_arena && laps > 1) {
        areas.resize(laps + 1);
        forEachIndex(m_arena, laps, 1, [&](std::size_t i) { areas[i + 1] = awayFromWalls((i + 1) * pitch); });
    }
    // The channels narrower than the tool are slotted once the laps
    // outside them have opened their mouths, before the first lap that
    // runs along their sides; one whose mouth no lap has opened yet waits
    // for the next.
    std::vector<std::vector<P2>> stretches = m_channels->narrowStretches();
    for (int k = laps; k >= 1; --k) {
        if (k * pitch < m_set.r)
            m_channels->slotNarrowStretches(&stretches);
        m_moves->finishWalls(k * pitch, areas.empty() ? nullptr : &areas[k]);
    }
    if (laps < 1 || !(pitch < m_set.r))
        m_channels->slotNarrowStretches(&stretches);
}

int WallBands::slotRing(IPaths const& piece)
{
    if (piece.size() < 2)
        return 0;
    // A groove too narrow for the band (closed pockets only) is slotted
    // round its middle and lapped out to its walls here: the paths would
    // fan across it, every one crossing back over cut area.
    bool const groove = !m_ringBand && !(m_band > 0) && closedPocket();
    if ((!m_ringBand && !groove) || !narrowerThanTool(piece))
        return 0;
    double const pitch = lapPitch();
    // One ring round the island (an outline and its hole): where thinner
    // it breaks in pieces.
    auto isRing = [](IPaths const& area) { return area.size() == 2 && Orientation(area[0]) != Orientation(area[1]); };
    // The innermost lap, a pitch or two inside the band's: after its slot
    // every lap takes a pitch, none sends paths across the band. In a
    // groove the deepest lap that still rings the island.
    int top = 0;
    IPaths loop;
    std::vector<IPaths> laps(1);
    if (groove) {
        // Without a band the groove is only a few pitches deep.
        for (int k = 1; k < 64; ++k) {
            IPaths area = awayFromWallsAbout(piece, k * pitch);
            if (!isRing(area))
                break;
            laps.push_back(area);
        }
        top = static_cast<int>(laps.size()) - 1;
        if (top > 0)
            loop = laps[top];
        // Too thin for any lap: round the piece itself.
        else if (isRing(piece)) {
            top = 1;
            loop = piece;
        }
    } else {
        int first = static_cast<int>(std::lround(m_band / pitch)) - 1;
        for (int k = first + 3; k >= first && k >= 1 && top == 0; --k) {
            IPaths area = awayFromWalls(k * pitch);
            if (isRing(area)) {
                top = k;
                loop.swap(area);
            }
        }
    }
    if (top == 0)
        return 0;
    P2 start;
    double heading = 0;
    std::vector<std::uint8_t> mine;
    m_grid.fill(toRings(offsetPolygons(piece, m_scale.toIntLength(m_set.delta), m_set.arcTol), m_scale), &mine, 1);
    if (!m_entries->enter(piece, mine, &start, &heading))
        return 0;
    // Both rings of that lap, the nearer first, each from its point
    // nearest the tool: with the stock between them cut, the next laps
    // find clear places beside them to come in from.
    std::vector<P2> slot(1, m_links->pos());
    std::vector<char> done(2, 0);
    for (int n = 0; n < 2; ++n) {
        std::size_t pick = 0, at = 0;
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < loop.size(); ++i)
            for (std::size_t k = 0; !done[i] && k < loop[i].size(); ++k) {
                double d = dist(slot.back(), m_scale.toReal(loop[i][k]));
                if (d < best) {
                    best = d;
                    pick = i;
                    at = k;
                }
            }
        done[pick] = 1;
        std::vector<P2> ring = toReal(loop[pick], m_scale);
        if (ring.size() < 3 || !inCentre(slot.back(), ring[at]))
            return 2;
        // Clipper's outer contours run counter-clockwise, holes clockwise.
        std::vector<P2> round(ring.begin() + at, ring.end());
        round.insert(round.end(), ring.begin(), ring.begin() + at + 1);
        if (!m_job->ccw)
            std::reverse(round.begin(), round.end());
        slot.insert(slot.end(), round.begin(), round.end());
    }
    m_links->add(AdaptiveSection::Slot, slot);
    if (!groove) {
        m_ringLap = top;
        return 1;
    }
    // From the inside out; the wall pass, after the clearing, is the last.
    for (int k = top - 1; k >= 1; --k)
        m_moves->finishWalls(k * pitch, &laps[k]);
    return 1;
}

void WallBands::cutOpenLaps()
{
    if (!m_job->openStock || m_job->partialStock)
        return;
    double const pitch = lapPitch();
    // The stock's distance from the air: the walls inside it or across
    // its edge are no way in.
    IPaths const solid = clipPolygons(m_job->stock, m_job->part, ctUnion);
    // The walls the centre area rings (its holes), a hair wider so that
    // a lap along one stays inside the area.
    IPaths holes;
    for (IPath const& c : m_job->centre)
        if (!Orientation(c))
            holes.push_back(IPath(c.rbegin(), c.rend()));
    holes = offsetPolygons(holes, std::max(4 * m_set.arcTol, m_scale.toIntLength(m_job->tolerance)), m_set.arcTol);
    double const small = m_scale.toIntLength(pitch) * m_scale.toIntLength(pitch);
    // Stock the walls leave open all round is taken by the paths alone:
    // following the front, they lap it as it is, corners rounded. A wall
    // reaching in from outside ends every path that meets it, and the
    // way back to the next start is as long: there the laps pay.
    IPaths hull;
    for (IPath const& c : m_job->centre)
        if (Orientation(c))
            hull.push_back(c);
    IPaths reaching = clipPolygons(offsetPolygons(m_job->part, m_scale.toIntLength(m_job->wallOffset), m_set.arcTol), holes, ctDifference);
    reaching = clipPolygons(reaching, offsetPolygons(hull, m_scale.toIntLength(m_set.r), m_set.arcTol), ctIntersection);
    if (!(totalArea(reaching) > small))
        return;
    m_moves->freshStarts();
    // Each lap's stretches are geometry alone: on more threads all are
    // made side by side first (no more laps than the stock is deep).
    std::vector<Lap> laps;
    if (m_arena) {
        cInt x0 = std::numeric_limits<cInt>::max(), y0 = x0, x1 = std::numeric_limits<cInt>::min(), y1 = x1;
        for (IPath const& path : solid)
            for (IntPoint const& ip : path) {
                x0 = std::min(x0, ip.X); x1 = std::max(x1, ip.X);
                y0 = std::min(y0, ip.Y); y1 = std::max(y1, ip.Y);
            }
        double deep = 0.5 * m_scale.toReal(std::min(x1 - x0, y1 - y0));
        int most = static_cast<int>(std::ceil((deep + m_set.r) / pitch)) + 1;
        if (most > 0 && most < 100000) {
            laps.resize(most);
            forEachIndex(m_arena, laps.size(), 1, [&](std::size_t i) {
                laps[i] = lapStretches(solid, holes, static_cast<int>(i) + 1);
            });
        }
    }
    for (int k = 1;; ++k) {
        if (m_job->checkCancel)
            m_job->checkCancel();
        Lap lap = k <= static_cast<int>(laps.size()) ? std::move(laps[k - 1]) : lapStretches(solid, holes, k);
        if (lap.last)
            break;
        walkLaps(lap.pieces, lap.closed);
    }
}

WallBands::Lap WallBands::lapStretches(IPaths const& solid, IPaths const& holes, int k) const
{
    double const pitch = lapPitch();
    double const rho = m_scale.toIntLength(m_set.minRadius);
    double const small = m_scale.toIntLength(pitch) * m_scale.toIntLength(pitch);
    Lap lap;
    IPaths left = offsetPolygons(solid, m_scale.toIntLength(m_set.r - k * pitch), m_set.arcTol);
    // No corner of a lap tighter than the smoothing radius.
    left = offsetPolygons(offsetPolygons(left, -rho, m_set.arcTol), rho, m_set.arcTol);
    if (left.empty())
        return lap;
    IPaths around = clipPolygons(left, holes, ctUnion);
    around = offsetPolygons(offsetPolygons(around, rho, m_set.arcTol), -rho, m_set.arcTol);
    CleanPolygons(around, 0.5 * m_set.arcTol);
    // A ring about walls alone holds no stock of this lap.
    IPaths rings;
    for (IPaths const& piece : splitComponents(around))
        if (totalArea(clipPolygons(piece, holes, ctDifference)) > small)
            rings.insert(rings.end(), piece.begin(), piece.end());
    if (rings.empty())
        return lap;
    lap.last = false;
    IPaths open;
    for (IPath c : rings) {
        c.push_back(c.front());
        IPaths in = clipOpenPaths(IPaths{c}, m_job->centre, ctIntersection);
        if (in.size() == 1 && in[0].size() == c.size() && in[0].front() == in[0].back()) {
            c.pop_back();
            lap.pieces.push_back(toReal(c, m_scale));
            lap.closed.push_back(1);
        } else {
            open.insert(open.end(), in.begin(), in.end());
        }
    }
    if (!open.empty()) {
        std::vector<std::vector<P2>> stretches;
        std::vector<char> flags;
        for (IPath const& piece : open) {
            stretches.push_back(toReal(piece, m_scale));
            flags.push_back(0);
        }
        // The stock of the lap on the cutting side.
        m_walls->orderOpen(clipPolygons(m_job->centre, around, ctDifference), &stretches, &flags);
        lap.pieces.insert(lap.pieces.end(), stretches.begin(), stretches.end());
        lap.closed.insert(lap.closed.end(), flags.begin(), flags.end());
    }
    return lap;
}

bool WallBands::stockAlong(std::vector<P2> const& pts, bool closed) const
{
    std::size_t const n = pts.size();
    for (std::size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        P2 const& a = pts[i];
        P2 const& b = pts[(i + 1) % n];
        int steps = std::max(1, static_cast<int>(std::ceil(dist(a, b) / (2 * m_set.h))));
        for (int k = 0; k < steps; ++k) {
            double t = double(k) / steps;
            if (m_removal->hotNear(P2(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))))
                return true;
        }
    }
    return false;
}

void WallBands::walkLaps(std::vector<std::vector<P2>> const& pieces, std::vector<char> const& closed)
{
    double const slant = 6 * m_set.r;
    // A lap's load changes only where it meets a wall or another lap's
    // end: checked in the paths' own longest steps.
    double const step = m_set.stepMax;
    std::vector<char> done(pieces.size(), 0);
    for (std::size_t left = pieces.size(); left > 0; --left) {
        std::size_t pick, at;
        std::tie(pick, at) =
            WallPass::nearestStart(pieces, closed, done, [&](P2 const& q) { return m_links->hasPos() ? dist(m_links->pos(), q) : 0.0; });
        done[pick] = 1;
        std::vector<P2> pts = pieces[pick];
        if (pts.size() < 2 || !stockAlong(pts, closed[pick] != 0))
            continue;
        P2 from;
        if (closed[pick]) {
            // Clipper's rings have the stock on their left; the cutting
            // side is the right for counter-clockwise passes.
            if (m_job->ccw) {
                std::reverse(pts.begin(), pts.end());
                at = pts.size() - 1 - at;
            }
            // Come in on a long slant from beside the nearest point, so
            // that the load rises no higher than along the lap: the lap
            // starts that far on and ends over the slant.
            std::size_t n = pts.size(), s = at;
            for (double run = 0; run < slant && (s + 1) % n != at; s = (s + 1) % n)
                run += dist(pts[s], pts[(s + 1) % n]);
            from = pts[at];
            std::vector<P2> r(pts.begin() + s, pts.end());
            r.insert(r.end(), pts.begin(), pts.begin() + s + 1);
            pts.swap(r);
        } else {
            from = pts[0];
        }
        if (m_removal->dropClear(pts[0])) {
            if (m_moves->goToOrDrop(pts[0]))
                m_walls->walk(pts, true, step);
            continue;
        }
        P2 c;
        if (!m_moves->clearBeside(from, &c, true) || !inCentre(c, pts[0]))
            continue;
        // An open stretch starts at a wall: into the lap's stock head on,
        // as a slot, no longer than the step in.
        if (!closed[pick] && dist(c, pts[0]) > m_set.r + m_set.s)
            continue;
        if (!m_moves->goToOrDrop(c))
            continue;
        if (!closed[pick]) {
            m_links->add(AdaptiveSection::Slot, std::vector<P2>{c, pts[0]});
            m_walls->walk(pts, true, step);
            continue;
        }
        pts.insert(pts.begin(), c);
        m_walls->walk(pts, true, step);
    }
}

bool WallBands::inCentre(P2 const& a, P2 const& b) const
{
    return polylineInArea(std::vector<P2>{a, b}, m_job->centre, m_scale);
}

}  // namespace adaptive
}  // namespace engine2d
