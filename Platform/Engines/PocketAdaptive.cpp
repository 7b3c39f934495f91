#include "Platform/Engines/PocketPlanner.h"
#include "Platform/Engines/DeadEndSlots.h"

namespace engine2d {
namespace pocket {

void ContourParallelPlanner::fillMask(IPaths const& paths, std::vector<std::uint8_t>* mask) const
{
    std::vector<std::vector<P2>> rings;
    for (IPath const& path : paths) {
        rings.emplace_back();
        for (IntPoint const& ip : path)
            rings.back().push_back(m_scale.toReal(ip));
    }
    m_grid.fill(rings, mask, 1);
}

bool ContourParallelPlanner::anyStockAboveInDisc(P2 const& c, double radius) const
{
    std::vector<std::uint8_t> const& above = m_upperLeft[m_group];
    if (above.empty())
        return false;
    bool any = false;
    m_grid.disc(c[0], c[1], radius, [&](std::size_t i) { any = any || above[i]; });
    return any;
}

void ContourParallelPlanner::cutDisc(P2 const& c, double radius)
{
    m_grid.disc(c[0], c[1], radius, [&](std::size_t i) {
        if (m_cells[i] == kStock)
            m_cells[i] = kCut;
    });
    markSure(c, radius);
}

int ContourParallelPlanner::openPieceOf(RingNode const& root)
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
        double beyond = m_r + m_scale.toIntLength(room + 4 * m_p.tolerance());
        IPaths wide = toolCentreArea(m_region, wall, beyond, m_arcTol);
        CleanPolygons(wide, 0.5 * m_arcTol);
        m_openPieces = splitComponents(wide);
    }
    for (std::size_t i = 0; i < m_openPieces.size(); ++i)
        if (pointInPolygons(root.contours[0][0], m_openPieces[i]))
            return static_cast<int>(i);
    return -1;
}

AdaptivePlan ContourParallelPlanner::planRoot(IPaths const& centre, bool report)
{
    AdaptiveJob job;
    job.stock = m_stock;
    job.centre = centre;
    job.part = m_region.part;
    // With material loops the planner's area reaches beyond the stock and
    // is no piece of the smoothed centre area.
    if (!m_region.hasMaterial)
        job.full = fullAreaAbout(m_centre, centre);
    job.openStock = m_region.hasMaterial || m_rest;
    job.partialStock = m_rest;
    job.toolRadius = m_p.toolRadius();
    job.stepover = m_p.effectiveStepover();
    job.smoothingRadius = std::max(0.0, m_p.smoothingRadius);
    job.tolerance = m_p.tolerance();
    job.wallOffset = m_p.toolRadius() + m_p.xyStock;
    job.ccw = m_p.ccw;
    job.linkRadius = std::max(0.0, m_p.repositioningRadius);
    job.minLinkRadius = std::max(0.0, m_p.minRepositioningRadius);
    job.threads = m_p.threads;
    job.checkCancel = [this]() { checkCancel(); };
    if (report)
        job.progress = [this](double f) { reportProgress(f); };
    if (m_p.plungeType == PlungeType::PreDrilled)
        job.holeFor = [this](IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear,
                             int* id) { return holeFor(piece, deepest, depth, hole, clear, id); };
    // Stock this small is what the raster cannot tell from a cusp.
    double tiny = 4 * m_cell * m_cell;
    // With the rest plans after it. Where a channel was cut in loops, the
    // plan without them is made too and the shorter kept.
    auto whole = [&](AdaptiveJob const& first) {
        AdaptivePlan plan = planAdaptive(first, m_scale);
        return withRest(first, plan, tiny);
    };
    AdaptivePlan plan = whole(job);
    if (plan.loopedChannels) {
        AdaptiveJob paths = job;
        paths.loopChannels = false;
        paths.progress = nullptr;
        AdaptivePlan other = whole(paths);
        auto length = [](AdaptivePlan const& pl) {
            double len = 0;
            for (AdaptiveSection const& sec : pl.sections)
                for (std::size_t k = 1; k < sec.pts.size(); ++k)
                    len += dist(sec.pts[k - 1], sec.pts[k]);
            return len;
        };
        if (other.ok && (!plan.ok || length(other) < length(plan)))
            plan = std::move(other);
    }
    return plan;
}

AdaptivePlan ContourParallelPlanner::withRest(AdaptiveJob const& job, AdaptivePlan plan, double tiny)
{
    for (int more = 0; plan.ok && more < 2 && plan.uncutArea > tiny; ++more) {
        AdaptiveJob rest = job;
        rest.stock = plan.left;
        rest.openStock = true;
        rest.partialStock = true;
        rest.holeFor = nullptr;
        rest.full.clear();
        // Corners the smoothing radius kept the paths out of.
        if (more == 1)
            rest.smoothingRadius = 0;
        rest.progress = nullptr;
        AdaptivePlan next = planAdaptive(rest, m_scale);
        if (!next.ok)
            break;
        plan.sections.insert(plan.sections.end(), next.sections.begin(), next.sections.end());
        plan.left = next.left;
        plan.uncutArea = next.uncutArea;
    }
    if (plan.uncutArea > tiny) {
        plan.ok = false;
        plan.sections.clear();
    }
    return plan;
}

bool ContourParallelPlanner::planKey(int rootId, int* key, IPaths* centre)
{
    *key = rootId;
    *centre = m_nodes[rootId].contours;
    if (m_region.hasMaterial) {
        int piece = openPieceOf(m_nodes[rootId]);
        if (piece < 0)
            return false;
        *key = -1 - piece;
        *centre = m_openPieces[piece];
    }
    return true;
}

void ContourParallelPlanner::planRootsAhead()
{
    if (m_p.strategy != ClearingStrategy::EngagementControlled || m_p.threads <= 1 ||
        m_p.plungeType == PlungeType::PreDrilled)
        return;
    std::vector<int> keys;
    std::vector<IPaths> centres;
    for (std::vector<int> const& g : m_groupRoots)
        for (int root : g) {
            int key;
            IPaths centre;
            if (planKey(root, &key, &centre) && std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
                centres.push_back(centre);
            }
        }
    if (keys.size() < 2)
        return;
    std::vector<AdaptivePlan> plans(keys.size());
    runIndexed(keys.size(), m_p.threads, [&](std::size_t i) { plans[i] = planRoot(centres[i], false); });
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_plans.emplace(keys[i], std::move(plans[i]));
}

bool ContourParallelPlanner::clearAdaptive(int rootId)
{
    int key;
    IPaths centre;
    if (!planKey(rootId, &key, &centre))
        return false;
    if (key < 0) {
        int piece = -1 - key;
        // Another root of the same piece cut it at this level already.
        auto done = m_openPieceLevel.find(piece);
        if (done != m_openPieceLevel.end() && done->second == m_z)
            return true;
    }
    auto it = m_plans.find(key);
    if (it == m_plans.end())
        it = m_plans.emplace(key, planRoot(centre)).first;
    AdaptivePlan const& plan = it->second;
    if (!plan.ok)
        return false;
    // The passes' arc fits are geometry alone: on more threads they are
    // made side by side first.
    std::size_t const n = plan.sections.size();
    std::vector<std::vector<MoveWriter::Piece>> fits;
    std::vector<char> fitted;
    if (m_p.threads > 1 && n > 1) {
        fits.resize(n);
        fitted.assign(n, 0);
        runIndexed(n, m_p.threads, [&](std::size_t i) {
            AdaptiveSection const& s = plan.sections[i];
            if (s.kind != AdaptiveSection::Cut && s.kind != AdaptiveSection::Wall)
                return;
            std::vector<P2> middle = edgedMiddle(s.pts);
            if (!middle.empty()) {
                fits[i] = m_out.fitPolyline(middle);
                fitted[i] = 1;
            }
        });
    }
    for (std::size_t i = 0; i < n; ++i) {
        m_passFit = !fitted.empty() && fitted[i] ? &fits[i] : nullptr;
        cutSection(plan.sections[i]);
    }
    m_passFit = nullptr;
    if (key < 0)
        m_openPieceLevel[-1 - key] = m_z;

    // What the plan reached is cut, but for what it left: links and
    // plunges of other roots and levels rely on it.
    IPaths reach = clipPolygons(offsetPolygons(centre, m_r, m_arcTol), m_stock, ctIntersection);
    if (!plan.left.empty())
        reach = clipPolygons(reach, plan.left, ctDifference);
    std::vector<std::uint8_t> mask;
    fillMask(reach, &mask);
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
            if (m_cells[i] == kStock)
                m_cells[i] = kCut;
            if (m_sure[i] == kStock)
                m_sure[i] = kCut;
        }
    addCleared(reach);
    return true;
}

bool ContourParallelPlanner::holeFor(IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id)
{
    EntryRequest req;
    req.piece = piece;
    req.contour = std::vector<P2>(1, deepest);
    req.hasDeepest = true;
    req.deepest = deepest;
    req.clearance = depth;
    Entry e = m_entries->plan(req);
    if (e.kind != Entry::Hole) {
        // The helix there says why at every level it is cut.
        m_entries->keepHelixReason(deepest, e.reason);
        return false;
    }
    *hole = e.point;
    *clear = std::max(0.0, 0.5 * m_p.drillDiameter - m_p.toolRadius() - m_p.tolerance());
    *id = m_entries->keepHoleEntry(e);
    return true;
}

}  // namespace pocket
}  // namespace engine2d
