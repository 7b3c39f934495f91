/*
 * Picks how and where a tool goes down into uncut stock. The constructor checks the given holes
 * and lays out start points round the stock; plan() then tries an entry from those points, next a
 * hole, and falls back to a helix or ramp. Candidates are taken in order of distance, and the
 * straight cut to the pass must stay inside an allowed area. The hole list is shared state:
 * chooseHole() appends to it, entries refer to it by index, and used() records how deep a hole was
 * cut, so it has to follow the plunge.
 */
#include "Platform/Engines/EntryPlanner.h"
#include "Platform/Engines/Engine2dTypes.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace engine2d {

using namespace ClipperLib;
typedef geom::PointNd<2> P2;

namespace {


// Indices of about `most` evenly spread items of n, always with the first.
std::vector<std::size_t> spread(std::size_t n, std::size_t most)
{
    std::vector<std::size_t> out;
    // Rounding the step up keeps the count at or below most, which must not be 0: 600 items with
    // most 256 give step 3 and 200 indices, 0 to 597.
    std::size_t step = std::max<std::size_t>(1, (n + most - 1) / most);
    for (std::size_t i = 0; i < n; i += step)
        out.push_back(i);
    return out;
}

}  // namespace

// m_region is held by reference, so the region must outlive the planner; the settings, scale and
// centre area are copies.
EntryPlanner::EntryPlanner(PocketParams const& p, IntScale const& scale, PocketRegion const& region,
                           IPaths const& centreArea, double lowestLevel)
    : m_p(p), m_scale(scale), m_region(region), m_centre(centreArea)
{
    m_arcTol = std::max(1.0, scale.toIntLength(0.5 * p.tolerance()));
    m_totalDepth = std::max(0.0, p.topZ - lowestLevel);
    // A drill no wider than the tool leaves stock for the tool's rim to plunge into.
    m_holesServe = p.plungeType == PlungeType::PreDrilled && p.drillDiameter > p.toolDiameter;
    m_chooseHoles = m_holesServe && p.givenHoles.empty();
    for (P2 const& c : p.givenHoles) {
        PlannedHole h;
        h.centre = c;
        h.given = true;
        // A hole with a problem stays in the list at depth 0, so indices keep matching the order
        // of the given holes and planHole() can report its reason.
        h.problem = holeProblem(c);
        h.usableDepth = h.problem == 0 ? m_totalDepth : 0.0;
        m_holes.push_back(h);
    }
    if (region.hasMaterial) {
        double r = p.toolRadius();
        // With radius 5 and tolerance 0.01 the margin is 0.1: the start points are offset 5.2 from
        // the region, and the lead-in area is made with 5.3.
        double margin = std::max(4 * p.tolerance(), 0.02 * r);
        m_leadInArea = toolCentreArea(region, scale.toIntLength(r + p.xyStock), scale.toIntLength(r + 3 * margin),
                                      m_arcTol);
        // Points all round the stock, a tool radius clear of it, no farther
        // apart than half the tool radius (and about 2000 at most).
        IPaths clear = offsetPolygons(region.region, scale.toIntLength(r + 2 * margin), m_arcTol);
        double perimeter = 0;
        for (IPath const& path : clear)
            for (std::size_t i = 0; i < path.size(); ++i)
                perimeter += dist(scale.toReal(path[i]), scale.toReal(path[(i + 1) % path.size()]));
        double spacing = std::max(0.5 * r, perimeter / 2000);
        for (IPath const& path : clear)
            for (std::size_t i = 0; i < path.size(); ++i) {
                P2 a = scale.toReal(path[i]), b = scale.toReal(path[(i + 1) % path.size()]);
                int n = std::max(1, static_cast<int>(std::floor(dist(a, b) / spacing)));
                for (int k = 0; k < n; ++k) {
                    P2 q(a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n);
                    if (pointInPolygons(scale.toInt(q), m_leadInArea))
                        m_outsideStarts.push_back(q);
                }
            }
    }
}

int EntryPlanner::holeProblem(P2 const& c) const
{
    IntPoint ip = m_scale.toInt(c);
    if (!pointInPolygons(ip, m_region.region))
        return kHoleInZeroDepth;
    if (!pointInPolygons(ip, m_centre))
        return kHoleTooCloseToPart;
    double rd = 0.5 * m_p.drillDiameter;
    if (rd > 0) {
        double rdi = m_scale.toIntLength(rd), xy = m_scale.toIntLength(std::max(0.0, m_p.xyStock));
        IPaths disc = discPolygon(ip, rdi, m_arcTol);
        // When the region has material the disc may not overlap the part grown by the side stock;
        // otherwise it may not stick out of the region shrunk by it.
        IPaths outside = m_region.hasMaterial
            ? clipPolygons(disc, offsetPolygons(m_region.part, xy, m_arcTol), ctIntersection)
            : clipPolygons(disc, offsetPolygons(m_region.region, -xy, m_arcTol), ctDifference);
        // Polygon arcs deviate from true circles, so a sliver is tolerated: two rings of width
        // m_arcTol round the drill plus a ten-thousandth of its squared radius. For radius 1000
        // and tolerance 1 that is about 12666, 0.4 percent of the disc.
        double slack = 4 * util::pi * rdi * m_arcTol + 1e-4 * rdi * rdi;
        if (totalArea(outside) > slack)
            return kDrillTooLarge;
    }
    return 0;
}

bool EntryPlanner::segmentAllowed(P2 const& a, P2 const& b, IPaths const& area) const
{
    IPaths seg(1);
    seg[0].push_back(m_scale.toInt(a));
    seg[0].push_back(m_scale.toInt(b));
    if (seg[0][0] == seg[0][1])
        return pointInPolygons(seg[0][0], area);
    // Up to 2 integer units outside the area are forgiven, since rounded ends on its border can
    // fall just outside.
    return openLength(clipOpenPaths(seg, area, ctDifference)) <= 2.0;
}

// Tries the 32 nearest vertices in order of distance, ties by index, and stops at the first one
// reached. On false, *start is unchanged; an empty contour gives false.
bool EntryPlanner::visibleStart(P2 const& from, std::vector<P2> const& contour, IPaths const& area,
                                std::size_t* start) const
{
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t i = 0; i < contour.size(); ++i)
        order.emplace_back(dist(from, contour[i]), i);
    std::sort(order.begin(), order.end());
    std::size_t tries = std::min<std::size_t>(order.size(), 32);
    for (std::size_t k = 0; k < tries; ++k)
        if (segmentAllowed(from, contour[order[k].second], area)) {
            *start = order[k].second;
            return true;
        }
    return false;
}

// Pairs up to 256 contour vertices with the start points and tests the 48 shortest pairs, which
// bounds the number of clip operations. Equal distances fall back to contour index, then start
// index, so the choice is repeatable. The entry is written only on success.
bool EntryPlanner::planOutside(EntryRequest const& r, Entry* e) const
{
    if (m_outsideStarts.empty() || r.contour.empty())
        return false;
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t li : spread(r.contour.size(), 256))
        for (std::size_t oi = 0; oi < m_outsideStarts.size(); ++oi)
            pairs.emplace_back(dist(r.contour[li], m_outsideStarts[oi]), li, oi);
    std::size_t tries = std::min<std::size_t>(pairs.size(), 48);
    std::partial_sort(pairs.begin(), pairs.begin() + tries, pairs.end());
    for (std::size_t k = 0; k < tries; ++k) {
        P2 const& o = m_outsideStarts[std::get<2>(pairs[k])];
        std::size_t li = std::get<1>(pairs[k]);
        if (segmentAllowed(o, r.contour[li], m_leadInArea)) {
            e->kind = Entry::Outside;
            e->point = o;
            e->start = li;
            return true;
        }
    }
    return false;
}

bool EntryPlanner::planHole(EntryRequest const& r, P2 const& need, Entry* e)
{
    if (m_chooseHoles)
        return chooseHole(r, need, e);
    // The range is a percentage of the tool diameter, negative values counting as 0: 150 with a
    // tool of 10 allows holes up to 15 away.
    double range = std::max(0.0, m_p.drillPointRange) / 100.0 * m_p.toolDiameter;
    std::vector<std::pair<double, std::size_t>> near;
    for (std::size_t i = 0; i < m_holes.size(); ++i) {
        PlannedHole const& h = m_holes[i];
        double d = dist(need, h.centre);
        if (h.problem == 0 && d <= range)
            near.emplace_back(d, i);
    }
    std::sort(near.begin(), near.end());
    for (auto const& n : near) {
        std::size_t start = 0;
        // From a hole the tool may cut across uncut stock to the pass.
        if (visibleStart(m_holes[n.second].centre, r.contour, m_centre, &start)) {
            e->kind = Entry::Hole;
            e->point = m_holes[n.second].centre;
            e->start = start;
            e->hole = static_cast<int>(n.second);
            return true;
        }
    }
    // The nearest given hole says why none served.
    double best = std::numeric_limits<double>::max();
    int why = kHoleBeyondRange;
    for (PlannedHole const& h : m_holes) {
        if (!h.given)
            continue;
        double d = dist(need, h.centre);
        if (d < best) {
            best = d;
            why = d > range || h.problem == 0 ? kHoleBeyondRange : h.problem;
        }
    }
    e->reason = why;
    return false;
}

bool EntryPlanner::chooseHole(EntryRequest const& r, P2 const& need, Entry* e)
{
    // Where the entry would have gone: the pass start first when asked and
    // the drill fits there. A hole within a drill diameter of the spot
    // serves it instead: overlapping holes would make the drill walk.
    std::vector<P2> spots;
    if (r.preferTarget && !r.contour.empty())
        spots.push_back(r.contour[0]);
    spots.push_back(need);
    int firstProblem = 0;
    for (P2 const& c : spots) {
        bool crowded = false;
        for (std::size_t i = 0; i < m_holes.size(); ++i) {
            if (dist(c, m_holes[i].centre) >= m_p.drillDiameter)
                continue;
            crowded = true;
            std::size_t start = 0;
            if (visibleStart(m_holes[i].centre, r.contour, m_centre, &start)) {
                e->kind = Entry::Hole;
                e->point = m_holes[i].centre;
                e->start = start;
                e->hole = static_cast<int>(i);
                return true;
            }
        }
        // A crowded spot whose holes cannot reach the pass gets no new hole and counts as
        // kDrillTooLarge, without running holeProblem().
        int problem = crowded ? kDrillTooLarge : holeProblem(c);
        std::size_t start = 0;
        if (problem == 0 && pointInPolygons(m_scale.toInt(c), r.piece) && visibleStart(c, r.contour, m_centre, &start)) {
            // The new hole has depth 0 and is not marked as given; used() sets its depth once the
            // plunge is cut.
            PlannedHole h;
            h.centre = c;
            m_holes.push_back(h);
            e->kind = Entry::Hole;
            e->point = c;
            e->start = start;
            e->hole = static_cast<int>(m_holes.size() - 1);
            return true;
        }
        if (firstProblem == 0)
            firstProblem = problem;
    }
    // A spot can pass holeProblem() and still lie outside the piece or reach no vertex;
    // kDrillTooLarge is then reported so that the reason is not 0.
    e->reason = firstProblem != 0 ? firstProblem : kDrillTooLarge;
    return false;
}

Entry EntryPlanner::plan(EntryRequest const& r)
{
    Entry e;
    P2 need = r.deepest;
    double clearance = r.clearance;
    if (!r.hasDeepest)
        need = deepestPoint(r.piece, &clearance);
    if (planOutside(r, &e))
        return e;
    // A failed planHole() leaves its reason in e, and the helix or ramp below carries it to the
    // caller. When holes cannot serve at all, the reason stays 0.
    if (m_p.plungeType == PlungeType::PreDrilled && m_holesServe && planHole(r, need, &e))
        return e;
    double rh = helixRadius(clearance);
    e.kind = m_p.plungeType != PlungeType::Ramp && rh > 0 ? Entry::Helix : Entry::Ramp;
    e.point = need;
    e.radius = e.kind == Entry::Helix ? rh : 0.0;
    e.hole = -1;
    return e;
}

double EntryPlanner::helixRadius(double clearance) const
{
    // With tool radius 5 and tolerance 0.01, clearance 3 gives 2.98, while clearance 0.4 gives
    // 0.38, under the limit of 0.5, and so 0, which plan() turns into a ramp.
    double rh = std::min(m_p.toolRadius(), clearance - 2 * m_p.tolerance());
    return rh >= 0.1 * m_p.toolRadius() ? rh : 0.0;
}

void EntryPlanner::used(Entry const& entry, double z)
{
    if (entry.kind != Entry::Hole || entry.hole < 0 || entry.hole >= static_cast<int>(m_holes.size()))
        return;
    PlannedHole& h = m_holes[entry.hole];
    // Depth counts down from topZ and keeps the deepest cut: with topZ 0, plunges at -3, -7 and -5
    // leave 7. A usable given hole already starts at the full depth.
    h.usableDepth = std::max(h.usableDepth, m_p.topZ - z);
}

void EntryPlanner::noteUnused(P2 const& point, int reason)
{
    if (m_p.plungeType != PlungeType::PreDrilled)
        return;
    EntryNote n;
    n.point = point;
    n.reason = reason;
    m_notes.push_back(n);
}

P2 EntryPlanner::deepestPoint(IPaths const& piece, double* depth) const
{
    *depth = 0;
    if (piece.empty() || piece[0].empty())
        return P2(0, 0);
    double inset = 0;
    IntPoint pick = deepestInteriorPoint(piece, m_arcTol, 24, &inset);
    *depth = m_scale.toReal(static_cast<cInt>(inset));
    return m_scale.toReal(pick);
}

int EntryPlanner::keepHoleEntry(Entry const& entry)
{
    // The id is the position in the list; entries are never removed, so ids stay valid.
    m_keptHoles.push_back(entry);
    return static_cast<int>(m_keptHoles.size()) - 1;
}

void EntryPlanner::keepHelixReason(geom::PointNd<2> const& centre, int reason)
{
    // The key is the exact pair of coordinates, so helixCut() must get the same centre, unrounded.
    // A second reason for a centre replaces the first.
    m_helixReasons[std::make_pair(centre[0], centre[1])] = reason;
}

void EntryPlanner::usedKept(int id, double z)
{
    if (id >= 0 && id < static_cast<int>(m_keptHoles.size()))
        used(m_keptHoles[id], z);
}

void EntryPlanner::helixCut(geom::PointNd<2> const& centre)
{
    auto why = m_helixReasons.find(std::make_pair(centre[0], centre[1]));
    noteUnused(centre, why != m_helixReasons.end() ? why->second : 0);
}

}  // namespace engine2d
