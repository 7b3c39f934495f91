/*
 * Cuts one root's tree of offset rings at one level, innermost rings first, then the narrow ends
 * that the smoothed rings do not reach. cutRoot stores the level's depths and cutSubtree visits
 * children before their parent: a node without children is entered from above and cut as a slot,
 * while any other node is reached by a link from the passes before it. Finished passes are
 * recorded in the stock raster, which decides where a later pass is a slot, and in the cleared
 * area, which tells whether a dead end still holds stock. The tool's current position picks the
 * next contour and its start, so the order of calls shapes the path.
 */
#include "Platform/Engines/PocketOffsets.h"

#include "Platform/Engines/DeadEndSlots.h"
#include "Platform/Engines/JobParamChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

// The objects passed by reference, except the scale, are kept as references and must outlive this
// one. m_out, m_cleared and m_raster are bound to what cuts hands out, so moves and records made
// here share the level's state with m_cuts.
OffsetPasses::OffsetPasses(PocketParams const& p, IntScale const& scale, PocketRegion const& region, CentreArea& area,
                           OffsetRings const& rings, LevelCuts& cuts, ContourLinks& links, ContourEntries& entries,
                           std::function<void()> checkCancel)
    : m_p(p), m_scale(scale), m_region(region), m_area(area), m_rings(rings), m_cuts(cuts), m_out(cuts.out()),
      m_cleared(cuts.cleared()), m_raster(cuts.raster()), m_links(links), m_entries(entries),
      m_checkCancel(std::move(checkCancel)), m_arcTol(cuts.arcTol()), m_r(cuts.toolRadius())
{
    // The planner spaces the rings by this same integer length, which is why cutLeaf can turn a
    // node's depth in the tree back into a distance.
    m_s = scale.toIntLength(p.effectiveStepover());
}

// The ring tree must be complete before this call, as a node whose children are not built yet
// would pass for a leaf. ContourParallelPlanner::run builds all rings first for that reason.
void OffsetPasses::cutRoot(int root, double z, double zTop)
{
    m_z = z;
    m_zTop = zTop;
    cutSubtree(root);
    // Dead ends come last because their slots start inside the area that the passes above have
    // opened.
    cutDeadEnds(root);
}

std::vector<P2> OffsetPasses::toReal(IPath const& path) const
{
    std::vector<P2> pts;
    pts.reserve(path.size());
    for (IntPoint const& ip : path)
        pts.push_back(m_scale.toReal(ip));
    // Clipper's outer contours run counter-clockwise.
    if (!m_p.ccw)
        std::reverse(pts.begin(), pts.end());
    // Holes run opposite to outer contours and still do after the reversal, so the material stays
    // on the same side of the tool for both.
    return pts;
}

// Measures to vertices, not to the edges between them. Without a position yet the answer is 0 for
// whatever is asked, so the callers' strict comparison keeps the first candidate.
double OffsetPasses::distanceTo(IPaths const& contours) const
{
    if (!m_out.hasPosition())
        return 0;
    P2 cur = m_out.xy();
    double best = std::numeric_limits<double>::max();
    for (IPath const& c : contours)
        for (IntPoint const& ip : c)
            best = std::min(best, dist(cur, m_scale.toReal(ip)));
    return best;
}

// Nothing moves during the call, so all distances are taken from where the tool stands now.
// cutSubtree thus fixes the order of the children before it cuts the first, whereas takeNearest is
// asked afresh after each contour.
std::vector<int> OffsetPasses::orderedByDistance(std::vector<int> ids) const
{
    std::vector<int> out;
    while (!ids.empty()) {
        std::size_t best = 0;
        double bestD = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            double d = distanceTo(m_rings.node(ids[i]).contours);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        out.push_back(ids[best]);
        ids.erase(ids.begin() + best);
    }
    return out;
}

// Ties keep the lower index, and without a tool position the contour's own first vertex is the
// start.
std::size_t OffsetPasses::nearestVertex(std::vector<P2> const& pts) const
{
    if (!m_out.hasPosition())
        return 0;
    P2 cur = m_out.xy();
    std::size_t best = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (dist(cur, pts[i]) < dist(cur, pts[best]))
            best = i;
    return best;
}


std::size_t OffsetPasses::vertexAhead(std::vector<P2> const& pts, std::size_t i, double ahead)
{
    double run = 0;
    std::size_t k = i;
    // Takes at most one step fewer than there are vertices, so the walk cannot come round to i
    // again. On a unit square from vertex 0 with ahead 1.5, the run is 1 at vertex 1 and 2 at
    // vertex 2, which is returned.
    for (std::size_t step = 0; step + 1 < pts.size() && run < ahead; ++step) {
        std::size_t next = (k + 1) % pts.size();
        run += dist(pts[k], pts[next]);
        k = next;
    }
    return k;
}

// Records the whole band within a tool radius of the closed contour. cutDeadEnds relies on it to
// tell what is left.
void OffsetPasses::clearedByLoop(IPath const& contour)
{
    m_cleared.add(sweepClosedPaths(IPaths(1, contour), m_r, m_arcTol));
}

void OffsetPasses::cutSubtree(int id)
{
    m_checkCancel();
    RingNode const& node = m_rings.node(id);
    if (node.children.empty()) {
        cutLeaf(node);
        return;
    }
    for (int child : orderedByDistance(node.children))
        cutSubtree(child);
    cutContours(node, m_z, m_zTop);
}

void OffsetPasses::cutDeadEnds(int root)
{
    // With material loops the passes reach beyond the stock: no dead ends.
    if (m_region.hasMaterial)
        return;
    // The slots hold only x and y, so they are worked out at the first level that needs them and
    // found again at the next ones. An empty list is stored as well, which spares a root without
    // dead ends a second search.
    auto found = m_deadEndSlots.find(root);
    if (found == m_deadEndSlots.end()) {
        std::vector<std::vector<P2>> slots;
        IPaths const& smooth = m_rings.node(root).contours;
        IPaths about = fullAreaAbout(m_area.area(), smooth);
        double tol = m_p.tolerance();
        // Filled at the first dead end found, so a root without any does not pay for it, and then
        // shared by the others.
        IPaths mouth;
        // Where the engagement-controlled paths gave the root up, these
        // slots are all that reaches beyond the smoothed rings: every corner
        // the smoothing rounds off is stock the tool can sweep.
        double minDepth = m_p.strategy == ClearingStrategy::EngagementControlled
            ? 0.0 : 0.5 * std::max(0.0, m_p.smoothingRadius);
        for (IPaths const& e : findDeadEnds(about, smooth, m_scale, tol, minDepth)) {
            if (mouth.empty())
                mouth = slotMouthArea(smooth, m_scale, tol);
            std::vector<P2> slot = slotRound(e, smooth, about, m_scale, tol, m_p.ccw, &mouth);
            // Entered from just inside the root's area, all of which the
            // passes have cut by then: the slot's steps go down there.
            P2 door;
            // A dead end is dropped when it gives no slot, when no point inside the smoothed area
            // is found for it, or when the straight way from that point to the slot would leave
            // the centre area.
            if (slot.empty() || !nearestInside(slot[0], smooth, tol, m_scale, m_arcTol, &door) ||
                !polylineInArea(std::vector<P2>{door, slot[0]}, about, m_scale))
                continue;
            // With the door at both ends the slot brings the tool back to where it went in, and
            // the distances below are measured to the door.
            slot.insert(slot.begin(), door);
            slot.push_back(door);
            slots.push_back(slot);
        }
        found = m_deadEndSlots.emplace(root, slots).first;
    }
    std::vector<std::vector<P2>> const& slots = found->second;
    // Marks are used instead of erasing because the list belongs to the cache and the next level
    // needs it whole. The nearest slot is chosen again each round, since cutting one moves the
    // tool.
    std::vector<char> done(slots.size(), 0);
    for (std::size_t left = slots.size(); left > 0; --left) {
        m_checkCancel();
        std::size_t pick = 0;
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (!done[i] && dist(m_out.xy(), slots[i][0]) < best) {
                best = dist(m_out.xy(), slots[i][0]);
                pick = i;
            }
        done[pick] = 1;
        // A copy, so that whatever linkTo does to the points does not reach the cached slot.
        std::vector<P2> pts = slots[pick];
        IPath path;
        for (P2 const& q : pts)
            path.push_back(m_scale.toInt(q));
        // The test on this band has a limit that grows with the square of the tool radius, so
        // slivers count for equally little with a small tool and a large one.
        IPaths swept = sweepOpenPaths(IPaths(1, path), m_r, m_arcTol);
        // Nothing left there (rest machining): no slot.
        if (m_cleared.uncut(swept) <= 1e-4 * m_r * m_r)
            continue;
        m_links.linkTo(pts, m_z, m_zTop);
        m_out.cutSlot(pts, false, m_zTop, m_z);
        m_raster.stamp(pts, false);
        m_cleared.add(swept);
    }
}

// left must not be empty. The chosen index is removed, so a caller looping until left is empty
// cuts each contour exactly once.
std::size_t OffsetPasses::takeNearest(RingNode const& node, std::vector<std::size_t>* left) const
{
    std::size_t pick = 0;
    double bestD = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < left->size(); ++i) {
        double d = distanceTo(IPaths(1, node.contours[(*left)[i]]));
        if (d < bestD) {
            bestD = d;
            pick = i;
        }
    }
    std::size_t index = (*left)[pick];
    left->erase(left->begin() + pick);
    return index;
}

void OffsetPasses::cutContours(RingNode const& node, double z, double zTop)
{
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < node.contours.size(); ++i)
        left.push_back(i);
    while (!left.empty()) {
        m_checkCancel();
        IPath const& c = node.contours[takeNearest(node, &left)];
        std::vector<P2> pts = toReal(c);
        std::size_t near = nearestVertex(pts);
        // Step out to the next pass on a slant rather than square to it:
        // a square step-out takes the full tool width.
        std::size_t ahead = vertexAhead(pts, near, m_p.toolDiameter);
        // The slant is taken only if the tool can stay down all the way to the vertex ahead and
        // the step there is not itself a slot. Otherwise the pass starts at the nearest vertex.
        bool slanted = ahead != near && m_links.canStayDown(pts[ahead], z) && !m_raster.isSlotStep(m_out.xy(), pts[ahead]);
        pts = rotateTo(pts, slanted ? ahead : near);

        // The contour is tried out on a copy of the raster, which gives the slot flags before a
        // move is put out. The way to the start is stamped first, as stock removed by a
        // stayed-down link no longer loads the loop.
        std::vector<std::uint8_t> cells = m_raster.cells();
        if (m_links.canStayDown(pts[0], z))
            m_raster.stampSegment(m_out.xy(), pts[0], &cells);
        std::vector<char> slot = m_raster.stampPath(pts, true, &cells);
        bool anySlot = std::find(slot.begin(), slot.end(), 1) != slot.end();
        // One slot flag anywhere makes the whole contour go down in steps. With a single step only
        // the flagged stretches are treated as slots.
        int m = 1;
        if (anySlot && m_p.slotDepthOfCut > 0)
            m = std::max(1, boundedCount((zTop - z) / m_p.slotDepthOfCut - 1e-9, kMaxLevels, "slot steps", "increase the Slot Depth of Cut"));
        if (m == 1) {
            m_links.linkTo(pts, z, zTop);
            if (pts.size() != slot.size())
                slot = std::vector<char>(pts.size(), anySlot);  // a ramp moved the start
            m_out.cutLoopRuns(pts, z, slot);
        } else {
            // From zTop 0 to z -0.6 in three steps, the loop is cut at -0.2, -0.4 and -0.6.
            double step = (zTop - z) / m;
            // Without ramps every step goes down at the same straight entry.
            Entry e;
            if (m_entries.straightEntries()) {
                EntryRequest req;
                req.piece = m_area.pieceAt(pts[0]);
                req.contour = pts;
                req.preferTarget = true;
                // The plan may name another start vertex, so the contour is turned to it before
                // the entry is made. A ramp or helix answer is not used here: linkTo then brings
                // the tool down.
                e = m_entries.plan(req);
                if (e.kind == Entry::Hole || e.kind == Entry::Outside)
                    pts = rotateTo(pts, e.start);
                else
                    m_entries.noteUnused(pts[0], e.reason);
            }
            bool straight = e.kind == Entry::Hole || e.kind == Entry::Outside;
            if (straight)
                m_entries.enterAt(e, pts[0], zTop, zTop - step);
            else
                m_links.linkTo(pts, zTop - step, zTop);
            for (int j = 1; j <= m; ++j) {
                // The last step takes z itself, so rounding in the steps cannot leave the floor
                // high or low.
                double zj = j == m ? z : zTop - step * j;
                if (j > 1 && straight)
                    m_entries.reenter(e, pts[0], zTop - step * (j - 1), zj);
                else if (j > 1)
                    pts = m_cuts.contourRamp(pts, zTop - step * (j - 1), zj);
                m_out.cutLoop(pts, zj, tags::slot, tags::slotEnd, m_p.slotFeedrate);
            }
        }
        // Only now does the raster take over the trial cells, so while the contour was being cut
        // it still showed the stock as it was before.
        m_raster.swapCells(cells);
        clearedByLoop(c);
    }
}

// Cuts contours as slots over their full length without a trial on the raster. cutLeaf uses it for
// the holes of a leaf and has already split the depth into steps.
void OffsetPasses::cutSlotContours(RingNode const& node, double z, double zTop)
{
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < node.contours.size(); ++i)
        left.push_back(i);
    while (!left.empty()) {
        IPath const& c = node.contours[takeNearest(node, &left)];
        std::vector<P2> pts = toReal(c);
        pts = rotateTo(pts, nearestVertex(pts));
        m_links.linkTo(pts, z, zTop);
        m_out.cutLoop(pts, z, tags::slot, tags::slotEnd, m_p.slotFeedrate);
        m_raster.stamp(pts, true);
        clearedByLoop(c);
    }
}

void OffsetPasses::cutLeaf(RingNode const& node)
{
    double step = m_zTop - m_z;
    int m = 1;
    if (m_p.slotDepthOfCut > 0)
        m = std::max(1, boundedCount(step / m_p.slotDepthOfCut - 1e-9, kMaxLevels, "slot steps", "increase the Slot Depth of Cut"));
    // The depth of the first step, to which whichever entry is chosen below must bring the tool.
    double z1 = m == 1 ? m_z : m_zTop - step / m;

    double depth = 0;
    P2 c = m_entries.deepestPoint(node.contours, &depth);
    // Adds the distance covered by the rings outside this leaf to its own inner depth. With depth
    // 0.05, node depth 2 and a stepover of 0.15 the clearance is 0.35.
    double clearance = depth + m_scale.toReal(static_cast<cInt>(node.depth * m_s));
    std::vector<P2> first = toReal(node.contours[0]);
    EntryRequest req;
    req.piece = node.contours;
    req.contour = first;
    req.hasDeepest = true;
    req.deepest = c;
    req.clearance = clearance;
    Entry entry = m_entries.plan(req);
    bool straight = entry.kind == Entry::Hole || entry.kind == Entry::Outside;
    double rh = entry.radius;
    if (entry.kind == Entry::Ramp && m_out.rampLaps(first, m_zTop, z1) > LevelCuts::kMaxRampLaps) {
        // A ring too short for the ramp's run would be wound lap after lap:
        // a helix inside it gets down at the same angle in a few arcs, when
        // the tool can then stay down on its way out to the ring (else the
        // ring is ramped all the same).
        double fit = m_entries.helixRadius(clearance);
        auto staysDown = [&](P2 const& from) {
            std::size_t best = 0;
            for (std::size_t i = 1; i < first.size(); ++i)
                if (dist(from, first[i]) < dist(from, first[best]))
                    best = i;
            // Tests the straight way from a point on the helix to the ring's nearest vertex. Both
            // ends of the helix's diameter along x must pass: for a centre (1, 2) and fit 0.1
            // these are (1.1, 2) and (0.9, 2).
            return m_area.holdsSegment(from, first[best]);
        };
        if (fit > 0 && m_p.freewayLinking && staysDown(P2(c[0] + fit, c[1])) && staysDown(P2(c[0] - fit, c[1]))) {
            entry.kind = Entry::Helix;
            rh = fit;
        }
    }

    if (straight) {
        first = rotateTo(first, entry.start);
        m_entries.enterAt(entry, first[0], m_zTop, z1);
    } else if (entry.kind == Entry::Helix) {
        m_entries.noteUnused(c, entry.reason);
        P2 start(c[0] + rh, c[1]);
        m_out.reposition(start, m_zTop + m_p.plungeClearance);
        m_out.feed(m_p.rampFeedrate);
        m_out.tag(tags::plunge);
        m_out.line(P3(start[0], start[1], m_zTop));
        m_out.tag(tags::plungeEnd);
        m_cuts.cutHelix(c, rh, m_zTop, z1);
        // The ring is turned only after the helix, because the nearest vertex depends on where the
        // helix left the tool.
        first = rotateTo(first, nearestVertex(first));
        m_links.linkTo(first, z1, m_zTop);
    } else {
        // Here the nearest vertex is taken from the tool's earlier position, as the entry itself
        // lies on the ring.
        first = rotateTo(first, nearestVertex(first));
        m_entries.noteUnused(first[0], entry.reason);
        m_out.reposition(first[0], m_zTop + m_p.plungeClearance);
        m_out.feed(m_p.rampFeedrate);
        m_out.tag(tags::plunge);
        m_out.line(P3(first[0][0], first[0][1], m_zTop));
        m_out.tag(tags::plungeEnd);
        first = m_cuts.contourRamp(first, m_zTop, z1);
    }
    // The entry has already reached the first step's depth, so only later steps go down here. With
    // a leaf of outer contour and holes, each step finishes both before the next one starts.
    for (int j = 1; j <= m; ++j) {
        m_checkCancel();
        double zj = j == m ? m_z : m_zTop - step * j / m;
        if (j > 1 && straight)
            m_entries.reenter(entry, first[0], m_zTop - step * (j - 1) / m, zj);
        else if (j > 1)
            first = m_cuts.contourRamp(first, m_zTop - step * (j - 1) / m, zj);
        m_out.cutLoop(first, zj, tags::slot, tags::slotEnd, m_p.slotFeedrate);
        m_raster.stamp(first, true);
        clearedByLoop(node.contours[0]);
        if (node.contours.size() > 1) {
            // Wraps the contours after the first in a node of their own, so the outer one is not
            // cut twice.
            RingNode holes;
            holes.contours.assign(node.contours.begin() + 1, node.contours.end());
            double zAbove = j == 1 ? m_zTop : m_zTop - step * (j - 1) / m;
            cutSlotContours(holes, zj, zAbove);
            // Back to the outer contour for the next step down.
            if (j < m) {
                // A straight entry comes back to where it cut in.
                if (!straight)
                    first = rotateTo(first, nearestVertex(first));
                // The holes left the tool elsewhere, and the next descent starts on the outer
                // contour. Without holes this link is not needed, as a closed loop ends where it
                // began.
                m_links.linkTo(first, zj, zAbove);
            }
        }
    }
}

}  // namespace pocket
}  // namespace engine2d
