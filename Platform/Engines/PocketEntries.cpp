#include "Platform/Engines/PocketPlanner.h"

namespace engine2d {
namespace pocket {

bool ContourParallelPlanner::straightEntries() const
{
    return m_p.plungeType == PlungeType::PreDrilled || m_entries->canEnterFromOutside();
}

void ContourParallelPlanner::cutAcross(P2 const& target, double z)
{
    if (dist(currentXY(), target) < 1e-12)
        return;
    IPaths seg(1);
    seg[0].push_back(m_scale.toInt(currentXY()));
    seg[0].push_back(m_scale.toInt(target));
    bool isSlot = stampPath(std::vector<P2>{currentXY(), target}, false, &m_cells)[0] != 0;
    m_out.tag(isSlot ? tags::slot : tags::leadin);
    m_out.feed(isSlot ? m_p.slotFeedrate : m_p.feedrate);
    m_out.line(P3(target[0], target[1], z));
    m_out.tag(isSlot ? tags::slotEnd : tags::leadinEnd);
    addCleared(sweepOpenPaths(seg, m_r, m_arcTol));
}

void ContourParallelPlanner::plungeAt(P2 const& p, double zAbove, double z)
{
    reposition(p, zAbove + m_p.plungeClearance);
    m_out.tag(tags::plunge);
    m_out.feed(m_p.rampFeedrate);
    m_out.line(P3(p[0], p[1], z));
    m_out.tag(tags::plungeEnd);
    addCleared(discPolygon(m_scale.toInt(p), m_r, m_arcTol));
    stampPath(std::vector<P2>(1, p), false, &m_cells);
}

void ContourParallelPlanner::enterAt(Entry const& e, P2 const& target, double zAbove, double z)
{
    if (e.kind == Entry::Hole) {
        plungeInHole(e.point, zAbove, z);
        addCleared(discPolygon(m_scale.toInt(e.point), m_r, m_arcTol));
        stampPath(std::vector<P2>(1, e.point), false, &m_cells);
    } else {
        plungeAt(e.point, zAbove, z);
    }
    m_entries->used(e, z);
    cutAcross(target, z);
}

void ContourParallelPlanner::reenter(Entry const& e, P2 const& target, double zAbove, double z)
{
    bool atTarget = m_out.hasPosition() && std::fabs(m_out.position()[2] - zAbove) < 1e-9 &&
                    dist(currentXY(), target) < 1e-9;
    if (!atTarget) {
        enterAt(e, target, zAbove, z);
        return;
    }
    m_out.tag(tags::link);
    m_out.feed(m_p.highFeedrate);
    m_out.line(P3(e.point[0], e.point[1], zAbove));
    m_out.tag(tags::linkEnd);
    bool hole = e.kind == Entry::Hole;
    if (hole)
        entrySpindle(true);
    m_out.tag(tags::plunge);
    m_out.feed(m_p.rampFeedrate);
    m_out.line(P3(e.point[0], e.point[1], z));
    if (hole)
        entryAtDepth();
    m_out.tag(tags::plungeEnd);
    if (hole)
        entrySpindle(false);
    m_entries->used(e, z);
    cutAcross(target, z);
}

IPaths const& ContourParallelPlanner::centrePieceAt(P2 const& p)
{
    if (m_centrePieces.empty())
        m_centrePieces = splitComponents(m_centre);
    IntPoint ip = m_scale.toInt(p);
    for (IPaths const& piece : m_centrePieces)
        if (pointInPolygons(ip, piece))
            return piece;
    return m_centre;
}

bool ContourParallelPlanner::clearedSpotNear(P2 const& target, P2* spot) const
{
    if (m_cleared.empty())
        return false;
    IPaths inner = offsetPolygons(m_cleared, -(m_r + 2 * m_arcTol), m_arcTol);
    std::vector<std::pair<double, P2>> cands;
    for (IPath const& path : inner)
        for (IntPoint const& ip : path) {
            P2 q = m_scale.toReal(ip);
            cands.emplace_back(dist(q, target), q);
        }
    std::stable_sort(cands.begin(), cands.end(),
                     [](std::pair<double, P2> const& a, std::pair<double, P2> const& b) { return a.first < b.first; });
    std::size_t tries = std::min<std::size_t>(cands.size(), 32);
    for (std::size_t k = 0; k < tries; ++k) {
        P2 const& q = cands[k].second;
        if (pointInPolygons(m_scale.toInt(q), m_centre) && segmentInCentreArea(q, target) &&
            !segmentUnderStockAbove(q, target) && !anyStockAboveInDisc(q, m_p.toolRadius())) {
            *spot = q;
            return true;
        }
    }
    return false;
}

bool ContourParallelPlanner::enterNear(std::vector<P2>& contour, double zCut, double zTop)
{
    IPaths disc = discPolygon(m_scale.toInt(contour[0]), m_r, m_arcTol);
    if (uncutArea(disc) <= 1e-4 * m_r * m_r)
        return false;
    P2 spot;
    if (clearedSpotNear(contour[0], &spot)) {
        plungeAt(spot, zTop, zCut);
        cutAcross(contour[0], zCut);
        return true;
    }
    EntryRequest req;
    req.piece = centrePieceAt(contour[0]);
    req.contour = contour;
    req.preferTarget = true;
    Entry e = m_entries->plan(req);
    if (e.kind == Entry::Hole || e.kind == Entry::Outside) {
        contour = rotateTo(contour, e.start);
        enterAt(e, contour[0], zTop, zCut);
        return true;
    }
    m_entries->noteUnused(contour[0], e.reason);
    return false;
}

bool ContourParallelPlanner::unitVec(double x, double y, P2* d)
{
    double len = std::hypot(x, y);
    if (!(len > 1e-12))
        return false;
    *d = P2(x / len, y / len);
    return true;
}

bool ContourParallelPlanner::lastHeading(P2* d) const
{
    MoveList const& mv = m_out.moves();
    long last = -1, prev = -1;
    for (long i = static_cast<long>(mv.size()) - 1; i >= 0 && prev < 0; --i)
        if (mv[i].isMotion())
            (last < 0 ? last : prev) = i;
    if (prev < 0 || !mv[last].isFeedMotion() || std::fabs(mv[prev].end[2] - mv[last].end[2]) > 1e-9)
        return false;
    Move const& m = mv[last];
    P2 a(mv[prev].end[0], mv[prev].end[1]), b(m.end[0], m.end[1]);
    if (m.kind == Move::Line)
        return unitVec(b[0] - a[0], b[1] - a[1], d);
    bool ccw = m.kind == Move::ArcCCW;
    P2 c = arcCentre(a, b, m.radius, ccw);
    double rx = b[0] - c[0], ry = b[1] - c[1];
    return ccw ? unitVec(-ry, rx, d) : unitVec(ry, -rx, d);
}

bool ContourParallelPlanner::startHeading(std::vector<P2> const& pts, P2* d)
{
    P2 const& a = pts[0];
    P2 const& b = pts[1];
    if (pts.size() < 3)
        return unitVec(b[0] - a[0], b[1] - a[1], d);
    P2 const& c = pts[2];
    double bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
    double den = 2 * (bx * cy - by * cx);
    double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    // Only evenly spaced points are taken for an arc: a corner after a
    // straight edge is not one.
    double ab = std::sqrt(b2), bc = std::hypot(c[0] - b[0], c[1] - b[1]);
    if (std::fabs(den) < 1e-12 * (b2 + c2) || bc > 1.3 * ab || ab > 1.3 * bc)
        return unitVec(bx, by, d);
    // Centre relative to a; the tangent at a turns towards b.
    double ux = (cy * b2 - by * c2) / den, uy = (bx * c2 - cx * b2) / den;
    double tx = -uy, ty = ux;
    if (tx * bx + ty * by < 0) {
        tx = -tx;
        ty = -ty;
    }
    return unitVec(tx, ty, d);
}

}  // namespace pocket
}  // namespace engine2d
