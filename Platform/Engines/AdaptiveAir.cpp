// The stretches of a plan's cuts that pass through cut area: the tool
// crosses them at the high feed, as it does the links.
#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {

using namespace ClipperLib;
using adaptive::RemovalState;

namespace {

// The point at arc length t from a toward b (len apart).
P2 between(P2 const& a, P2 const& b, double t, double len)
{
    double u = len > 0 ? std::min(1.0, std::max(0.0, t / len)) : 0.0;
    return P2(a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]));
}

// The section's pts with a point put in at each arc length of cuts (sorted,
// strictly inside it); *at gets each one's index.
std::vector<P2> withPointsAt(std::vector<P2> const& pts, std::vector<double> const& cuts, std::vector<std::size_t>* at)
{
    std::vector<P2> out;
    out.reserve(pts.size() + cuts.size());
    out.push_back(pts[0]);
    double run = 0;
    std::size_t c = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        double const len = dist(pts[i - 1], pts[i]);
        for (; c < cuts.size() && cuts[c] < run + len; ++c) {
            P2 q = between(pts[i - 1], pts[i], cuts[c] - run, len);
            if (dist(q, pts[i]) <= 1e-9) {
                at->push_back(out.size());
                continue;
            }
            if (dist(q, out.back()) > 1e-9)
                out.push_back(q);
            at->push_back(out.size() - 1);
        }
        run += len;
        out.push_back(pts[i]);
    }
    for (; c < cuts.size(); ++c)
        at->push_back(out.size() - 1);
    return out;
}

}  // namespace

void markAirStretches(AdaptiveJob const& job, IntScale const& scale, AdaptivePlan* plan)
{
    if (!plan->ok || plan->sections.empty() || job.stock.empty() || !(job.toolRadius > 0))
        return;
    double const r = job.toolRadius, s = std::max(1e-6, std::min(job.stepover, 2 * r));
    double const after = s, before = r + s, shortest = 4 * r;
    // A raster over what all the sections reach, at the planner's cell size.
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (AdaptiveSection const& sec : plan->sections)
        for (P2 const& q : sec.pts) {
            double const grow = sec.kind == AdaptiveSection::Helix ? sec.radius : 0.0;
            x0 = std::min(x0, q[0] - grow); x1 = std::max(x1, q[0] + grow);
            y0 = std::min(y0, q[1] - grow); y1 = std::max(y1, q[1] + grow);
        }
    double const h = adaptive::rasterCell(r, s, x1 - x0, y1 - y0);
    double const margin = r + 6 * h;
    int const nx = boundedCount((x1 - x0 + 2 * margin) / h, kMaxRasterCells, "raster columns",
                                          "the geometry is too large for the tool or the tolerance") + 1;
    int const ny = boundedCount((y1 - y0 + 2 * margin) / h, kMaxRasterCells, "raster rows",
                                          "the geometry is too large for the tool or the tolerance") + 1;
    boundedCount(double(nx) * ny, kMaxRasterCells, "raster cells",
                           "the geometry is too large for the tool or the tolerance");
    std::unique_ptr<tbb::task_arena> arena;
    if (job.threads > 1)
        arena = std::make_unique<tbb::task_arena>(std::min(job.threads, kMaxThreads));
    RemovalState removal(r, job.tolerance, job.ccw, x0 - margin, y0 - margin, h, nx, ny, arena.get());
    removal.fillStock(adaptive::toRings(job.stock, scale));
    for (int k = 0; k < 3; ++k)
        removal.initField(k, 0, 1);
    double const edge = r - job.tolerance;
    int const rimSamples = static_cast<int>(removal.rim().size());
    auto stop = [](P2 const&) { return false; };

    // What each section cuts goes in as the moves would take it; entries
    // from above and links cut nothing more than what is left out here,
    // which only keeps more stock in the raster than there is.
    for (AdaptiveSection& sec : plan->sections) {
        if (job.checkCancel)
            job.checkCancel();
        switch (sec.kind) {
        case AdaptiveSection::Helix:
            adaptive::stampSection(removal, sec);
            break;
        case AdaptiveSection::Slot:
            removal.stampPolyline(sec.pts);
            break;
        case AdaptiveSection::Cut:
        case AdaptiveSection::Wall: {
            sec.air.clear();
            std::vector<P2> const& pts = sec.pts;
            // Runs that meet no stock, as arc lengths along the section:
            // the tool at every sample a cell apart has no rim sample in
            // stock beyond what it swept since the edge began (the edge
            // goes into the raster whole, after its samples), judged by
            // the cuts themselves where the raster is in doubt, and a
            // cut tolerance inside the rim (the moves are arcs within it).
            // Under load the samples go half a tool radius apart: a run
            // starts at the first sample found clear.
            std::vector<std::pair<double, double>> runs;
            double total = 0;
            for (std::size_t i = 1; i < pts.size(); ++i)
                total += dist(pts[i - 1], pts[i]);
            bool const worth = total >= after + before + shortest;
            double run = 0, from = 0, clearTo = 0, resume = 0;
            bool open = false;
            for (std::size_t i = 1; i < pts.size() && worth; ++i) {
                P2 const a = pts[i - 1], b = pts[i];
                double const len = dist(a, b);
                int const n = len > 0 ? boundedCount(len / h, kMaxSteps, "tool steps",
                                                     "the region is too large for the tool or the stepover") + 1
                                      : 0;
                for (int k = 1; k <= n; ++k) {
                    double const t = double(k) / n, at = run + t * len;
                    if (at < resume)
                        continue;
                    P2 const q(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
                    if (removal.hotNear(q) &&
                        !removal.rimSamplesInStock(q, edge, &a, &q, 0, rimSamples, stop, true)) {
                        if (open)
                            runs.emplace_back(from, clearTo);
                        open = false;
                        resume = at + 0.5 * r;
                    } else {
                        if (!open)
                            from = at;
                        open = true;
                        clearTo = at;
                    }
                }
                removal.stamp(a, b);
                run += len;
            }
            if (!worth) {
                removal.stampPolyline(pts);
                break;
            }
            if (open)
                runs.emplace_back(from, clearTo);
            std::vector<double> cuts;
            for (auto const& x : runs) {
                double const a = x.first + after, b = x.second - before;
                if (b - a >= shortest) {
                    cuts.push_back(a);
                    cuts.push_back(b);
                }
            }
            if (cuts.empty())
                break;
            std::vector<std::size_t> at;
            sec.pts = withPointsAt(pts, cuts, &at);
            for (std::size_t k = 0; k + 1 < at.size(); k += 2)
                if (at[k + 1] > at[k])
                    sec.air.emplace_back(at[k], at[k + 1]);
            break;
        }
        case AdaptiveSection::Drop:
        case AdaptiveSection::Hole:
        case AdaptiveSection::Link:
            break;
        }
    }
}

}  // namespace engine2d
