#include "Platform/Engines/AdaptivePlanner.h"

namespace engine2d {
namespace adaptive {

Planner::Planner(AdaptiveJob const& job, IntScale const& scale) : m_job(job), m_scale(scale)
{
    m_r = job.toolRadius;
    m_s = std::max(1e-6, std::min(job.stepover, 2 * m_r));
    m_goal = straightCutEngagement(m_r, m_s);
    // Just under the target: the step's own rise in engagement and the
    // rim sampling stay inside the margin. Lower, the crescents that take
    // a stretch between an island's lap and a wall bite thinner, each
    // with its way back over air.
    m_aim = 0.94 * m_goal;
    // The paths hold nearer the goal: each takes a little more (a plain
    // pass 1-3 % wider), so fewer run, and each fan across a channel and
    // each crescent by an island costs its way back over air. The links
    // and the wall pass keep the margin.
    m_pathAim = 0.97 * m_goal;
    // A wall step loading the tool beyond this is cut as a slot.
    m_skip = 1.08 * m_goal;
    m_arcTol = std::max(1.0, scale.toIntLength(0.25 * job.tolerance));
    if (job.threads > 1)
        m_arena = std::make_unique<tbb::task_arena>(std::min(job.threads, kMaxThreads));

    cInt minX = std::numeric_limits<cInt>::max(), minY = minX;
    cInt maxX = std::numeric_limits<cInt>::min(), maxY = maxX;
    for (IPath const& path : job.centre)
        for (IntPoint const& ip : path) {
            minX = std::min(minX, ip.X); maxX = std::max(maxX, ip.X);
            minY = std::min(minY, ip.Y); maxY = std::max(maxY, ip.Y);
        }
    double w = scale.toReal(maxX - minX), hgt = scale.toReal(maxY - minY);
    double h = rasterCell(m_r, m_s, w, hgt);
    m_h = h;
    double margin = m_r + 6 * h;
    m_x0 = scale.toReal(minX) - margin;
    m_y0 = scale.toReal(minY) - margin;
    m_nx = boundedCount((w + 2 * margin) / h, kMaxRasterCells, "raster columns", "the geometry is too large for the tool or the tolerance") + 1;
    m_ny = boundedCount((hgt + 2 * margin) / h, kMaxRasterCells, "raster rows", "the geometry is too large for the tool or the tolerance") + 1;
    boundedCount(double(m_nx) * m_ny, kMaxRasterCells, "raster cells", "the geometry is too large for the tool or the tolerance");
    RasterGeometry const raster{h, m_x0, m_y0, m_nx, m_ny};
    m_grid = RasterGrid(raster);
    m_removal = RemovalState(m_r, job.tolerance, job.ccw, m_x0, m_y0, h, m_nx, m_ny, m_arena.get());

    // Parts of the centre area this far from its wide parts are narrow
    // passages (cut as slots); pieces of the area inset by it get their
    // own entries.
    m_delta = 0.5 * m_s;
    m_stepMax = std::max(0.5 * h, std::min(0.8 * m_s, m_r));
    m_stepMin = std::min(m_stepMax, std::max(0.5 * h, 0.25 * m_s));
    m_minRadius = std::max(job.smoothingRadius, 0.2 * m_s);
    // Under a smoothing radius of half the tool's radius or more, the paths
    // from an entry's hole and across a channel find no heading that holds
    // the load and end at once: there they turn as tightly as unsmoothed
    // rather than end. Under it, ending serves: a channel the paths cannot
    // turn in is slotted, not crossed in fans.
    double approachRadius = pathsMayTurnTight(job) ? 0.2 * m_s : 0.0;
    m_tightTurns = approachRadius > 0;
    m_steps = StepSearch(m_removal,
                         StepSearch::Settings{job.ccw, m_goal, m_stepMin, m_stepMax, m_minRadius, approachRadius});
    // Slivers thinner than twice a cusp between passes do not stop a link.
    m_linkSlack = m_s * m_s / (4 * m_r) + 0.5 * h;
    // Links keep to the cusps between passes where they can.
    m_fineSlack = 1.3 * m_s * m_s / (8 * m_r) + 0.25 * h;
    m_links = LinkPlanner(m_removal,
                          LinkPlanner::Settings{m_r, job.tolerance, job.linkRadius, job.minLinkRadius, m_aim, m_stepMin,
                                                job.ccw, m_arena.get()},
                          m_linkSlack);
    m_ways = Ways(m_job, m_scale, m_removal, m_links, Ways::Settings{raster, m_r, m_s, m_linkSlack, m_fineSlack});
    m_starts = StartSearch(m_job, m_scale, m_removal, m_links,
                           StartSearch::Settings{raster, m_r, m_s, m_linkSlack, m_arcTol});
    m_passages = PassageSlots(m_job, m_scale, m_removal, m_links, m_arena.get(), *this,
                              PassageSlots::Settings{raster, m_r, m_s, m_delta, m_arcTol});
    m_walls = WallPass(m_job, m_scale, m_removal, m_links, m_passages.slottedEnds(), *this,
                       WallPass::Settings{m_r, m_h, m_stepMin, m_goal, m_aim, m_skip, m_s, m_delta, m_arcTol});
    m_entries = Entries(m_job, m_scale, m_removal, m_links, m_starts, m_arena.get(), *this,
                        Entries::Settings{raster, m_r, m_delta, m_arcTol});
    m_bands = WallBands(m_job, m_scale, m_removal, m_links, m_walls, m_channels, m_entries, m_arena.get(), *this,
                        WallBands::Settings{raster, m_r, m_s, m_delta, m_minRadius, m_stepMax, m_arcTol});
    m_channels = ChannelCuts(m_job, m_scale, m_removal, m_links, m_passages.narrow(), m_passages.slottedEnds(),
                             m_entries, *this,
                             ChannelCuts::Settings{raster, m_r, m_s, m_goal, m_minRadius, m_delta, m_bands.lapPitch(),
                                                   m_arcTol, m_bands.closedPocket()});

}

AdaptivePlan Planner::run()
{
    AdaptivePlan plan;
    plan.tightTurns = m_tightTurns;
    IPaths allowed = offsetPolygons(m_job.centre, -m_scale.toIntLength(m_delta), m_arcTol);
    CleanPolygons(allowed, 0.5 * m_arcTol);
    if (totalArea(allowed) <= 0)
        return plan;
    m_removal.fillStock(toRings(m_job.stock, m_scale));
    // The slivers an earlier plan left: no link crosses them.
    if (!m_job.thinStock.empty()) {
        m_grid.fill(toRings(m_job.thinStock, m_scale), &m_thin, 1);
        m_links.keepOff(&m_thin);
    }
    // The ridges it left: drops keep off them.
    if (!m_job.noDrop.empty()) {
        m_grid.fill(toRings(m_job.noDrop, m_scale), &m_noDrop, 1);
        m_removal.keepDropsOff(&m_noDrop);
    }
    double const slacks[3] = {0.0, m_fineSlack, m_linkSlack};
    for (int k = 0; k < 3; ++k)
        m_removal.initField(k, slacks[k],
                            static_cast<int>(std::ceil((k == 2 ? m_starts.startReach() : m_r + 2 * m_h) / m_h)) + 1);
    m_removal.fillInside(toRings(offsetPolygons(m_job.centre, -m_scale.toIntLength(m_h), m_arcTol), m_scale));
    IPaths inner = m_bands.bandedPieces(allowed);
    if (m_bands.band() > 0 || m_bands.edge() > 0) {
        // The paths keep out of the band the laps (or the wall pass) take.
        std::vector<std::uint8_t> away;
        m_grid.fill(toRings(offsetPolygons(inner, m_scale.toIntLength(m_delta - m_h), m_arcTol), m_scale), &away, 1);
        m_removal.keepInside(away);
    }

    m_passages.find(allowed);
    std::vector<IPaths> pieces = splitComponents(inner);
    std::vector<char> done(pieces.size(), 0);
    m_stockCells = 0;
    for (std::uint8_t v : m_removal.stock())
        m_stockCells += v;
    m_bands.cutOpenLaps();
    for (std::size_t left = pieces.size(); left > 0; --left) {
        // Nearest piece first.
        std::size_t pick = 0;
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (done[i])
                continue;
            double d = m_links.hasPos() ? m_links.distanceTo(pieces[i], m_scale) : 0.0;
            if (d < best) {
                best = d;
                pick = i;
            }
        }
        done[pick] = 1;
        int channel = m_channels.slot(pieces[pick]);
        if (channel == 0)
            channel = m_bands.slotRing(pieces[pick]);
        if (channel == 0)
            channel = m_channels.loop(pieces[pick]);
        if (channel < 0 || (channel != 1 && !clearPiece(pieces[pick], channel == 2)))
            return plan;
    }
    if (m_bands.band() > 0 || m_bands.edge() > 0) {
        m_removal.fillInside(toRings(offsetPolygons(m_job.centre, -m_scale.toIntLength(m_h), m_arcTol), m_scale));
        m_bands.cutBands();
    }
    std::vector<std::vector<P2>> deadEndsLeft;
    m_passages.cut(allowed, &deadEndsLeft);
    finishWalls();
    for (std::vector<P2> const& slot : deadEndsLeft)
        m_passages.slotDeadEnd(slot);
    m_links.dropLink();

    double uncutArea = 0;
    std::vector<std::uint8_t> reach;
    IPaths reachable = clipPolygons(offsetPolygons(m_job.centre, m_scale.toIntLength(m_r), m_arcTol), m_job.stock, ctIntersection);
    m_grid.fill(toRings(reachable, m_scale), &reach, 1);
    // What is left, as row runs of cells grown by a cell, so that the
    // polygons cover the stock the raster only samples.
    IPaths runs, thinRuns, ridgeRuns;
    cInt const g = static_cast<cInt>(std::ceil(m_scale.toIntLength(m_h)));
    auto addRun = [&](IPaths* to, int i, int k, int j, cInt g) {
        IntPoint lo = m_scale.toInt(P2(m_x0 + i * m_h, m_y0 + j * m_h));
        IntPoint hi = m_scale.toInt(P2(m_x0 + k * m_h, m_y0 + (j + 1) * m_h));
        to->push_back(IPath{IntPoint(lo.X - g, lo.Y - g), IntPoint(hi.X + g, lo.Y - g), IntPoint(hi.X + g, hi.Y + g),
                            IntPoint(lo.X - g, hi.Y + g)});
    };
    // A ridge between passes thinner than a cell lies between the centres
    // too: dropClear saw it, and what comes next must not go down onto it
    // either. It counts as cut: stock to the plans after this one, they
    // would cut it all over again. Only inside the stock the tool reaches,
    // away from its rim, where the cuts' reach falls short of the walls
    // only within rounding.
    std::vector<std::uint32_t> ids;
    auto ridge = [&](int i, int j) {
        if (i < 1 || j < 1 || i + 1 >= m_nx || j + 1 >= m_ny)
            return false;
        for (int b = j - 1; b <= j + 1; ++b)
            for (int a = i - 1; a <= i + 1; ++a)
                if (!reach[index(a, b)])
                    return false;
        return m_removal.ridgeIn(index(i, j), m_grid.centre(index(i, j)), m_h, &ids);
    };
    for (int j = 0; j < m_ny; ++j)
        for (int i = 0; i < m_nx;) {
            std::size_t c = index(i, j);
            // The paths count stock within a quarter cell of the tool as cut.
            auto left = [&](std::size_t x) { return reach[x] && m_removal.uncut(x, 0.25 * m_h); };
            // Those slivers, for the links of the plans after this one.
            auto thin = [&](std::size_t x) { return reach[x] && m_removal.uncut(x) && !left(x); };
            if (thin(c)) {
                int k = i;
                while (k < m_nx && thin(index(k, j)))
                    ++k;
                // The cells themselves: a cell more would keep links off
                // the cut beside them.
                addRun(&thinRuns, i, k, j, 0);
                i = k;
                continue;
            }
            if (!left(c)) {
                // Grown by half a cell: a later plan's raster may lie
                // otherwise, and its cell centres nearest the ridge fall
                // inside.
                if (reach[c] && ridge(i, j))
                    addRun(&ridgeRuns, i, i + 1, j, g / 2 + 1);
                ++i;
                continue;
            }
            int k = i;
            while (k < m_nx && left(index(k, j)))
                ++k;
            uncutArea += (k - i) * m_h * m_h;
            addRun(&runs, i, k, j, g);
            i = k;
        }
    // Along a wall the pass did not reach, stock thinner than a cell may
    // lie between the cell centres: the band the pass would take is
    // left, so that what comes next neither goes down onto it nor
    // counts it as cut.
    if (!m_walls.left().empty()) {
        IPaths walls;
        for (std::vector<P2> const& w : m_walls.left()) {
            walls.emplace_back();
            for (P2 const& x : w)
                walls.back().push_back(m_scale.toInt(x));
        }
        IPaths band = clipPolygons(sweepOpenPaths(walls, m_scale.toIntLength(m_r), m_arcTol),
                                   sweepOpenPaths(walls, m_scale.toIntLength(m_r - 2 * m_h), m_arcTol), ctDifference);
        runs.insert(runs.end(), band.begin(), band.end());
    }
    if (!runs.empty())
        plan.left = clipPolygons(clipPolygons(runs, IPaths(), ctUnion), m_job.stock, ctIntersection);
    if (!thinRuns.empty())
        plan.thinLeft = clipPolygons(thinRuns, IPaths(), ctUnion);
    if (!ridgeRuns.empty())
        plan.ridgesLeft = clipPolygons(ridgeRuns, IPaths(), ctUnion);
    plan.uncutArea = uncutArea;
    plan.loopedChannels = m_channels.looped();
    plan.lapsTook = m_walls.lapsTook();
    plan.ok = true;
    plan.sections = m_links.takeSections();
    return plan;
}

}  // namespace adaptive
}  // namespace engine2d
