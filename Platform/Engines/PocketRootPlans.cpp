#include "Platform/Engines/PocketRootPlans.h"

#include "Platform/Engines/DeadEndSlots.h"
#include "Platform/Engines/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

namespace {

// Thrown by a plan's watch once the plan is beaten.
struct PlanBeaten {};

// The quickest plan at the feeds of those finished, and its place in the
// order of the comparison: of two as quick, the earlier is kept.
class Quickest {
public:
    void offer(double t, std::size_t index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (t < m_time || (t == m_time && index < m_index)) {
            m_time = t;
            m_index = index;
        }
    }
    // Whether the plan at index, taking t or more, can no longer be kept.
    bool beaten(double t, std::size_t index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return t > m_time || (t == m_time && m_index < index);
    }

private:
    mutable std::mutex m_mutex;
    double m_time = std::numeric_limits<double>::infinity();
    std::size_t m_index = std::numeric_limits<std::size_t>::max();
};

}  // namespace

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
        it = m_plans.emplace(key, planRoot(centre, true, m_p.threads)).first;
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

AdaptivePlan RootPlans::planRoot(IPaths const& centre, bool report, int threads)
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
    // Where a channel was cut in loops, or the paths could turn tighter
    // than the smoothing radius, the plans without them are made too and
    // the quickest at the job's feeds kept: a channel slotted at the slot
    // feed may take less time than loops or fans across it at full feed.
    // Plan 0 is the job's; plan v (1..3) has no loops where v is odd and
    // holds to the smoothing where v is 2 or 3.
    auto variant = [&](int v) {
        AdaptiveJob other = job;
        other.loopChannels = (v & 1) == 0;
        other.tightApproach = (v & 2) == 0;
        other.progress = nullptr;
        return other;
    };
    // A plan made beside others is dropped as soon as it takes longer than
    // one finished, or as long as an earlier one: the plan kept is the one
    // a comparison in order keeps, for any thread count.
    Quickest quickest;
    std::atomic<bool> stop(false);
    std::vector<AdaptivePlan> plans(4);
    std::vector<double> times(4, 0);
    auto make = [&](AdaptiveJob other, int v, int share) {
        if (threads > 1)
            other.threads = share;
        plans[v] = planWithRest(other, tiny, [&, v](double t) { return stop.load() || quickest.beaten(t, v); });
        if (plans[v].ok) {
            times[v] = feedTime(plans[v]);
            quickest.offer(times[v], v);
        }
    };
    // Whether the paths may turn tight is known before the job's plan is
    // made: with threads to spare, the plan held to the smoothing is made
    // beside it. The job's own plan stays on this thread, which reports
    // its progress.
    bool const beside = threads > 1 && pathsMayTurnTight(job);
    int const besideThreads = beside ? threads / 2 : 0;
    std::exception_ptr besideErr;
    std::thread besidePlan;
    auto joinBeside = [&] {
        if (besidePlan.joinable())
            besidePlan.join();
    };
    if (beside) {
        job.threads = threads - besideThreads;
        besidePlan = std::thread([&, second = variant(2)] {
            try {
                make(second, 2, besideThreads);
            } catch (...) {
                besideErr = std::current_exception();
            }
        });
    }
    try {
        plans[0] = planWithRest(job, tiny, nullptr);
        if (plans[0].ok) {
            times[0] = feedTime(plans[0]);
            quickest.offer(times[0], 0);
        }
        std::vector<int> more;
        for (int v = 1; v < 4; ++v)
            if ((v & 1) == 0 || plans[0].loopedChannels)
                if ((v & 2) == 0 || plans[0].tightTurns)
                    if (!(beside && v == 2))
                        more.push_back(v);
        runInOrder(more.size(), threads - besideThreads, static_cast<int>(more.size()),
                   [&](std::size_t k, int share) { make(variant(more[k]), more[k], share); });
    } catch (...) {
        stop.store(true);
        joinBeside();
        throw;
    }
    joinBeside();
    if (besideErr)
        std::rethrow_exception(besideErr);
    // Compared only where the job's plan says its paths turned tight.
    if (!plans[0].tightTurns)
        plans[2].ok = plans[3].ok = false;
    int pick = 0;
    for (int v = 1; v < 4; ++v)
        if (plans[v].ok && (!plans[pick].ok || times[v] < times[pick]))
            pick = v;
    return std::move(plans[pick]);
}

double RootPlans::sectionTime(AdaptiveSection const& sec) const
{
    if (sec.kind != AdaptiveSection::Cut && sec.kind != AdaptiveSection::Wall && sec.kind != AdaptiveSection::Link &&
        sec.kind != AdaptiveSection::Slot)
        return 0;
    double const feed = sec.kind == AdaptiveSection::Slot ? m_p.slotFeedrate : m_p.feedrate;
    double len = 0;
    for (std::size_t k = 1; k < sec.pts.size(); ++k)
        len += dist(sec.pts[k - 1], sec.pts[k]);
    return len / std::max(1e-9, feed);
}

double RootPlans::feedTime(AdaptivePlan const& plan) const
{
    // Links at the cutting feed: the machine slows into and out of each,
    // so a plan of many short links takes longer than their length at the
    // high feed says. Entries are alike in any plan of the same area.
    double time = 0;
    for (AdaptiveSection const& sec : plan.sections)
        time += sectionTime(sec);
    return time;
}

AdaptivePlan RootPlans::planWithRest(AdaptiveJob const& job, double tiny, Beaten const& beaten)
{
    // While a plan is made its time so far is watched: the plans before
    // it, then its sections but the last (which may still grow), summed
    // in the order feedTime sums them. Sections only add time, so a plan
    // beaten on the way is beaten at its end.
    double base = 0, sum = 0;
    std::size_t counted = 0;
    auto make = [&](AdaptiveJob j) {
        if (!beaten)
            return planAdaptive(j, m_scale);
        sum = base;
        counted = 0;
        j.watch = [&](std::vector<AdaptiveSection> const& secs) {
            std::size_t const n = secs.empty() ? 0 : secs.size() - 1;
            if (n < counted) {
                sum = base;
                counted = 0;
            }
            for (; counted < n; ++counted)
                sum += sectionTime(secs[counted]);
            if (beaten(sum))
                throw PlanBeaten();
        };
        try {
            return planAdaptive(j, m_scale);
        } catch (PlanBeaten const&) {
            return AdaptivePlan();
        }
    };
    AdaptivePlan plan = make(job);
    auto slow = [&] { return plan.ok && beaten && beaten(feedTime(plan)); };
    for (int more = 0; plan.ok && more < 2 && plan.uncutArea > tiny && !slow(); ++more) {
        AdaptiveJob rest = job;
        rest.stock = plan.left;
        rest.thinStock = plan.thinLeft;
        rest.noDrop = plan.ridgesLeft;
        rest.openStock = true;
        rest.partialStock = true;
        rest.holeFor = nullptr;
        rest.full.clear();
        // Corners the smoothing radius kept the paths out of.
        if (more == 1)
            rest.smoothingRadius = 0;
        rest.progress = nullptr;
        base = feedTime(plan);
        AdaptivePlan next = make(rest);
        if (!next.ok)
            break;
        plan.sections.insert(plan.sections.end(), next.sections.begin(), next.sections.end());
        plan.left = next.left;
        plan.thinLeft = clipPolygons(plan.thinLeft, next.thinLeft, ctUnion);
        plan.ridgesLeft = clipPolygons(plan.ridgesLeft, next.ridgesLeft, ctUnion);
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
    rest.noDrop = plan->ridgesLeft;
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
    runIndexed(keys.size(), m_p.threads, [&](std::size_t i) { plans[i] = planRoot(centres[i], false, 1); });
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_plans.emplace(keys[i], std::move(plans[i]));
}

}  // namespace pocket
}  // namespace engine2d
