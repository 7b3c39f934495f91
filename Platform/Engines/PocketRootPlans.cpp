#include "Platform/Engines/PocketRootPlans.h"

#include "Platform/Engines/DeadEndSlots.h"
#include "Platform/Engines/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

RootPlans::RootPlans(PocketParams const& p, IntScale const& scale, PocketRegion const& region, CentreArea& area,
                     OffsetRings const& rings, StockRaster const& raster, std::function<void()> checkCancel,
                     std::function<void(double)> progress, HoleFor holeFor)
    : m_p(p), m_scale(scale), m_region(region), m_area(area), m_rings(rings), m_raster(raster),
      m_checkCancel(std::move(checkCancel)), m_progress(std::move(progress)), m_holeFor(std::move(holeFor))
{
}

void RootPlans::start()
{
    m_gaveUp.assign(m_rings.size(), 0);
}

AdaptivePlan const& RootPlans::plan(int key, IPaths const& centre)
{
    auto it = m_plans.find(key);
    if (it == m_plans.end())
        it = m_plans.emplace(key, planRoot(centre, true)).first;
    return it->second;
}

bool RootPlans::pieceCutAt(int key, double z) const
{
    if (key >= 0)
        return false;
    auto done = m_openPieceLevel.find(key);
    return done != m_openPieceLevel.end() && done->second == z;
}

void RootPlans::pieceCut(int key, double z)
{
    if (key < 0)
        m_openPieceLevel[key] = z;
}

AdaptivePlan RootPlans::planRoot(IPaths const& centre, bool report)
{
    AdaptiveJob job;
    job.stock = m_area.stock();
    job.centre = centre;
    job.part = m_region.part;
    // With material loops the planner's area reaches beyond the stock and
    // is no piece of the smoothed centre area.
    if (!m_region.hasMaterial)
        job.full = fullAreaAbout(m_area.area(), centre);
    job.openStock = m_region.hasMaterial || m_area.rest();
    job.partialStock = m_area.rest();
    job.toolRadius = m_p.toolRadius();
    job.stepover = m_p.effectiveStepover();
    job.smoothingRadius = std::max(0.0, m_p.smoothingRadius);
    job.tolerance = m_p.tolerance();
    job.wallOffset = m_p.toolRadius() + m_p.xyStock;
    job.ccw = m_p.ccw;
    job.linkRadius = std::max(0.0, m_p.repositioningRadius);
    job.minLinkRadius = std::max(0.0, m_p.minRepositioningRadius);
    job.threads = m_p.threads;
    job.checkCancel = m_checkCancel;
    if (report)
        job.progress = m_progress;
    if (m_p.plungeType == PlungeType::PreDrilled)
        job.holeFor = m_holeFor;
    // Stock this small is what the raster cannot tell from a cusp.
    double tiny = 4 * m_raster.cell() * m_raster.cell();
    // With the rest plans after it.
    auto whole = [&](AdaptiveJob const& first, double within) {
        AdaptivePlan plan = planAdaptive(first, m_scale);
        return withRest(first, plan, tiny, within);
    };
    AdaptivePlan plan = whole(job, std::numeric_limits<double>::infinity());
    // Where a channel was cut in loops, or the paths could turn tighter
    // than the smoothing radius, the plans without them are made too and
    // the quickest at the job's feeds kept: a channel slotted at the slot
    // feed may take less time than loops or fans across it at full feed.
    bool const looped = plan.loopedChannels, tight = plan.tightTurns;
    double best = plan.ok ? feedTime(plan) : 0;
    for (int variant = 1; variant < 4; ++variant) {
        bool const loops = (variant & 1) == 0, turns = (variant & 2) == 0;
        if ((!loops && !looped) || (!turns && !tight))
            continue;
        AdaptiveJob other = job;
        other.loopChannels = loops;
        other.tightApproach = turns;
        other.progress = nullptr;
        // Sections only add time: a plan past the best so far is dropped
        // before its rest plans are made.
        AdaptivePlan next = whole(other, plan.ok ? best : std::numeric_limits<double>::infinity());
        if (!next.ok)
            continue;
        double const t = feedTime(next);
        if (!plan.ok || t < best) {
            plan = std::move(next);
            best = t;
        }
    }
    return plan;
}

double RootPlans::feedTime(AdaptivePlan const& plan) const
{
    // Links at the cutting feed: the machine slows into and out of each,
    // so a plan of many short links takes longer than their length at the
    // high feed says. Entries are alike in any plan of the same area.
    double time = 0;
    for (AdaptiveSection const& sec : plan.sections) {
        if (sec.kind != AdaptiveSection::Cut && sec.kind != AdaptiveSection::Wall &&
            sec.kind != AdaptiveSection::Link && sec.kind != AdaptiveSection::Slot)
            continue;
        double const feed = sec.kind == AdaptiveSection::Slot ? m_p.slotFeedrate : m_p.feedrate;
        double len = 0;
        for (std::size_t k = 1; k < sec.pts.size(); ++k)
            len += dist(sec.pts[k - 1], sec.pts[k]);
        time += len / std::max(1e-9, feed);
    }
    return time;
}

AdaptivePlan RootPlans::withRest(AdaptiveJob const& job, AdaptivePlan plan, double tiny, double within)
{
    auto slow = [&] { return plan.ok && !(feedTime(plan) < within); };
    for (int more = 0; plan.ok && more < 2 && plan.uncutArea > tiny && !slow(); ++more) {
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
    if (plan.uncutArea > tiny || slow()) {
        plan.ok = false;
        plan.sections.clear();
        return plan;
    }
    if (plan.ok)
        cutSmoothedCorners(job, &plan, tiny);
    // Where the tool crosses cut area inside a pass, it goes at the high
    // feed as on the links. Only the plan kept is marked: the plans are
    // compared with those stretches at the cutting feed, as the links,
    // since the machine slows into and out of each.
    if (plan.ok && m_p.freewayLinking && m_p.highFeedrate > m_p.feedrate)
        markAirStretches(job, m_scale, &plan);
    return plan;
}

void RootPlans::cutSmoothedCorners(AdaptiveJob const& job, AdaptivePlan* plan, double tiny)
{
    // The stock in the corners the smoothing rounded off, which the tool
    // can sweep from the centre area before smoothing: planned like what
    // a plan leaves, over that area and with no corner radius.
    if (job.full.empty() || job.smoothingRadius <= 0)
        return;
    double arcTol = std::max(1.0, m_scale.toIntLength(0.25 * m_p.tolerance()));
    double r = m_scale.toIntLength(m_p.toolRadius());
    IPaths swept = offsetPolygons(job.centre, r, arcTol);
    IPaths reach = clipPolygons(offsetPolygons(job.full, r, arcTol), job.stock, ctIntersection);
    // The smoothing gives straight walls back only within rounding: the
    // slivers that leaves along them are no corners. A corner's crescent
    // may be thinner than a cell (a smoothing radius of 2.4 cells leaves
    // one): only what is thinner than half a cell goes.
    double sliver = m_scale.toIntLength(0.25 * m_raster.cell());
    auto opened = [&](IPaths const& a) { return offsetPolygons(offsetPolygons(a, -sliver, arcTol), sliver, arcTol); };
    // What the sections below take off can only make the corners smaller:
    // without any left before them there is nothing to sweep.
    IPaths before = opened(clipPolygons(reach, swept, ctDifference));
    if (m_scale.areaToReal(totalArea(before)) <= tiny)
        return;
    // Dead ends beyond the smoothed area were slotted, and the wall pass
    // may reach past it too. Sweeping every section is what costs (their
    // round joins cross by the thousand): only the stretches that reach
    // the corners are swept.
    IPaths beyond = sectionsNear(*plan, before, r + 4 * arcTol + 4);
    if (!beyond.empty())
        swept = clipPolygons(swept, sweepOpenPaths(beyond, r, arcTol), ctUnion);
    IPaths corners = opened(clipPolygons(reach, swept, ctDifference));
    if (m_scale.areaToReal(totalArea(corners)) <= tiny)
        return;
    AdaptiveJob rest = job;
    rest.stock = clipPolygons(corners, plan->left, ctUnion);
    rest.centre = job.full;
    rest.full.clear();
    rest.openStock = true;
    rest.partialStock = true;
    rest.holeFor = nullptr;
    rest.smoothingRadius = 0;
    rest.progress = nullptr;
    AdaptivePlan next = planAdaptive(rest, m_scale);
    if (!next.ok)
        return;
    plan->sections.insert(plan->sections.end(), next.sections.begin(), next.sections.end());
}

IPaths RootPlans::sectionsNear(AdaptivePlan const& plan, IPaths const& area, double margin) const
{
    struct Box {
        cInt x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (IPath const& ring : area) {
        if (ring.empty())
            continue;
        Box b{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
        for (IntPoint const& q : ring) {
            b.x0 = std::min(b.x0, q.X);
            b.y0 = std::min(b.y0, q.Y);
            b.x1 = std::max(b.x1, q.X);
            b.y1 = std::max(b.y1, q.Y);
        }
        cInt m = static_cast<cInt>(std::ceil(margin));
        boxes.push_back(Box{b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m});
    }
    auto near = [&](IntPoint const& a, IntPoint const& b) {
        for (Box const& x : boxes)
            if (std::max(a.X, b.X) >= x.x0 && std::min(a.X, b.X) <= x.x1 && std::max(a.Y, b.Y) >= x.y0 &&
                std::min(a.Y, b.Y) <= x.y1)
                return true;
        return false;
    };
    // Runs of the slot and wall sections' steps that come within margin
    // of a box: a disc swept along the rest cannot reach area.
    IPaths runs;
    for (AdaptiveSection const& s : plan.sections) {
        if (s.kind != AdaptiveSection::Slot && s.kind != AdaptiveSection::Wall)
            continue;
        IPath pts;
        for (geom::PointNd<2> const& x : s.pts)
            pts.push_back(m_scale.toInt(x));
        if (pts.size() == 1 && near(pts[0], pts[0]))
            runs.push_back(pts);
        IPath run;
        for (std::size_t k = 1; k < pts.size(); ++k) {
            if (near(pts[k - 1], pts[k])) {
                if (run.empty())
                    run.push_back(pts[k - 1]);
                run.push_back(pts[k]);
            } else if (!run.empty()) {
                runs.push_back(std::move(run));
                run.clear();
            }
        }
        if (!run.empty())
            runs.push_back(std::move(run));
    }
    return runs;
}

bool RootPlans::planKey(int rootId, int* key, IPaths* centre)
{
    *key = rootId;
    *centre = m_rings.node(rootId).contours;
    if (m_region.hasMaterial) {
        // Pieces of the wider area are shared by roots; the first root of
        // a piece plans it.
        int piece = m_area.openPieceAt(m_rings.node(rootId).contours[0][0]);
        if (piece < 0)
            return false;
        *key = -1 - piece;
        *centre = m_area.openPiece(piece);
    }
    return true;
}

void RootPlans::planAhead(std::vector<std::vector<int>> const& groupRoots)
{
    if (m_p.strategy != ClearingStrategy::EngagementControlled || m_p.threads <= 1 ||
        m_p.plungeType == PlungeType::PreDrilled)
        return;
    std::vector<int> keys;
    std::vector<IPaths> centres;
    for (std::vector<int> const& g : groupRoots)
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

}  // namespace pocket
}  // namespace engine2d
