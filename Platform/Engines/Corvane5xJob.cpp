#include "Platform/Engines/Corvane5xJob.h"

#include "Common/Util/OperationChecks.h"
#include "Common/Util/ParamNames.h"
#include "Common/Util/ParamNumbers.h"
#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Corvane3dJob.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/Vec5x.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace engine5x {

using namespace ClipperLib;
using engine2d::BoundaryLoop;
using engine2d::IPath;
using engine2d::IPaths;
using engine2d::IntScale;
using engine2d::Move;
using engine2d::MoveList;

namespace {

constexpr double kPi = 3.14159265358979323846;
const int kNoPart = -1023;
const int kNoStock = -1022;

double num(util::Parameterized const& p, std::string const& name, double def)
{
    return util::readNumberParam(p, name, def);
}

bool hasFacets(MeshPtr const& m) { return m && !m->faces.empty(); }

// A mesh with its corners welded (faces meshed apart share their edges'
// points) and each corner's floor coordinates.
struct FloorMesh {
    std::vector<V3> space, floor;
    std::vector<char> mapped;
    std::vector<std::array<int, 3>> tris;
    double wMax = -std::numeric_limits<double>::infinity();
};

FloorMesh floorMesh(topo::mesh::TriMesh3 const& mesh, exchange::Corvane5xFloor const& floor, double weld,
                    int threads)
{
    FloorMesh m;
    std::map<std::array<long long, 3>, int> index;
    std::vector<int> remap(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        V3 v(mesh.vertices[i]);
        std::array<long long, 3> key{std::llround(v.x / weld), std::llround(v.y / weld), std::llround(v.z / weld)};
        auto it = index.emplace(key, static_cast<int>(m.space.size()));
        if (it.second)
            m.space.push_back(v);
        remap[i] = it.first->second;
    }
    for (topo::mesh::TriMeshFacet const& f : mesh.faces) {
        std::array<int, 3> t{remap[f.idx[0]], remap[f.idx[1]], remap[f.idx[2]]};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            m.tris.push_back(t);
    }
    m.floor.resize(m.space.size());
    m.mapped.assign(m.space.size(), 0);
    engine2d::runIndexed((m.space.size() + 1023) / 1024, threads, [&](std::size_t c) {
        for (std::size_t i = c * 1024; i < std::min(m.space.size(), (c + 1) * 1024); ++i) {
            geom::PointNd<3> q;
            bool ok = floor.mapToFloor(m.space[i].point(), q) && std::isfinite(q[0]) && std::isfinite(q[1]) &&
                      std::isfinite(q[2]);
            m.floor[i] = V3(q[0], q[1], q[2]);
            m.mapped[i] = ok ? 1 : 0;
        }
    });
    for (std::size_t i = 0; i < m.space.size(); ++i)
        if (m.mapped[i])
            m.wMax = std::max(m.wMax, m.floor[i].z);
    return m;
}

// The mesh cut by the offset surface at w, in floor (u, v): the chains of
// the facets' crossings, joined across shared edges; closed loops and open
// chains (from meshes that are faces rather than solids) apart. Pieces
// longer than step get points between, mapped on their own.
void sliceAt(FloorMesh const& m, double w, exchange::Corvane5xFloor const& floor, double step,
             std::vector<std::vector<geom::PointNd<2>>>* closed, std::vector<std::vector<geom::PointNd<2>>>* open)
{
    typedef std::pair<int, int> Edge;
    auto edge = [](int a, int b) { return a < b ? Edge(a, b) : Edge(b, a); };
    auto above = [&](int v) { return m.floor[v].z >= w; };
    std::map<Edge, int> crossingOf;
    std::vector<V3> crossSpace;
    std::vector<geom::PointNd<2>> crossFloor;
    auto crossing = [&](int a, int b) {
        Edge e = edge(a, b);
        auto it = crossingOf.find(e);
        if (it != crossingOf.end())
            return it->second;
        // Along the straight edge in space, where the offset is w.
        V3 pa = m.space[e.first], pb = m.space[e.second];
        double wa = m.floor[e.first].z, wb = m.floor[e.second].z;
        double lo = 0, hi = 1;
        double t = wb != wa ? (w - wa) / (wb - wa) : 0.5;
        geom::PointNd<3> q;
        for (int k = 0; k < 30; ++k) {
            floor.mapToFloor((pa + (pb - pa) * t).point(), q);
            if (std::fabs(q[2] - w) < 1e-9)
                break;
            ((q[2] < w) == (wa < w) ? lo : hi) = t;
            t = 0.5 * (lo + hi);
        }
        int id = static_cast<int>(crossSpace.size());
        crossSpace.push_back(pa + (pb - pa) * t);
        crossFloor.emplace_back(q[0], q[1]);
        crossingOf.emplace(e, id);
        return id;
    };
    // Each cut facet joins two crossings.
    std::vector<std::vector<int>> links;
    std::vector<std::pair<int, int>> segments;
    for (std::array<int, 3> const& t : m.tris) {
        if (!m.mapped[t[0]] || !m.mapped[t[1]] || !m.mapped[t[2]])
            continue;
        // A facet across the floor's seam (where u jumps round the axis)
        // would span the whole domain: no such facet lies where the tool goes.
        bool seam = false;
        for (int k = 0; k < 3; ++k) {
            V3 const &fa = m.floor[t[k]], &fb = m.floor[t[(k + 1) % 3]];
            double across = std::hypot(fa.x - fb.x, fa.y - fb.y);
            seam = seam || across > 4 * norm(m.space[t[k]] - m.space[t[(k + 1) % 3]]) + 1e-9;
        }
        if (seam)
            continue;
        int ends[2], n = 0;
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3];
            if (above(a) != above(b))
                ends[n++] = crossing(a, b);
        }
        if (n != 2)
            continue;
        if (links.size() < crossSpace.size())
            links.resize(crossSpace.size());
        links[ends[0]].push_back(static_cast<int>(segments.size()));
        links[ends[1]].push_back(static_cast<int>(segments.size()));
        segments.emplace_back(ends[0], ends[1]);
    }
    links.resize(crossSpace.size());
    std::vector<char> used(segments.size(), 0);
    auto walk = [&](int start, bool* isClosed) {
        std::vector<geom::PointNd<2>> chain{crossFloor[start]};
        int at = start;
        while (true) {
            int next = -1;
            for (int s : links[at])
                if (!used[s]) {
                    next = s;
                    break;
                }
            if (next < 0)
                break;
            used[next] = 1;
            int to = segments[next].first == at ? segments[next].second : segments[next].first;
            double len = norm(crossSpace[to] - crossSpace[at]);
            int pieces = std::max(1, std::min(64, int(std::ceil(len / step))));
            for (int k = 1; k < pieces; ++k) {
                geom::PointNd<3> q;
                floor.mapToFloor((crossSpace[at] + (crossSpace[to] - crossSpace[at]) * (double(k) / pieces)).point(), q);
                chain.emplace_back(q[0], q[1]);
            }
            chain.push_back(crossFloor[to]);
            at = to;
            if (at == start)
                break;
        }
        *isClosed = at == start && chain.size() > 3;
        return chain;
    };
    // Open chains from their ends first, then the loops.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < static_cast<int>(links.size()); ++c) {
            if (pass == 0 && links[c].size() != 1)
                continue;
            bool any = false;
            for (int s : links[c])
                any = any || !used[s];
            if (!any)
                continue;
            bool isClosed = false;
            std::vector<geom::PointNd<2>> chain = walk(c, &isClosed);
            if (chain.size() >= 2)
                (isClosed ? closed : open)->push_back(chain);
        }
}

// Closed loops filled even-odd, with open chains thickened by halfWidth.
IPaths regionOf(std::vector<std::vector<geom::PointNd<2>>> const& closed,
                std::vector<std::vector<geom::PointNd<2>>> const& open, IntScale const& scale, double halfWidth,
                double arcTol)
{
    IPaths loops, chains;
    for (auto const& l : closed) {
        IPath path;
        for (geom::PointNd<2> const& q : l)
            path.push_back(scale.toInt(q));
        loops.push_back(path);
    }
    IPaths out;
    if (!loops.empty()) {
        Clipper c;
        c.AddPaths(loops, ptSubject, true);
        c.Execute(ctUnion, out, pftEvenOdd, pftEvenOdd);
    }
    for (auto const& l : open) {
        IPath path;
        for (geom::PointNd<2> const& q : l)
            path.push_back(scale.toInt(q));
        chains.push_back(path);
    }
    if (!chains.empty()) {
        IPaths thick = engine2d::sweepOpenPaths(chains, scale.toIntLength(halfWidth), arcTol);
        out = out.empty() ? thick : engine2d::clipPolygons(out, thick, ctUnion);
    }
    return out;
}

IntScale extentScale(double extent, double tol)
{
    engine2d::boundedCount(extent / tol, engine2d::kMaxGridSteps, "grid steps across the floor",
                           "the floor reaches too far for the Cut Tolerance");
    double res = std::max(tol * 1e-3, extent * 4.0 / 1e9);
    return IntScale(std::pow(2.0, std::ceil(std::log2(res))));
}

// Points on the surfaces the tool must keep clear of, each with its own
// clearance, binned in space for the queries of tool poses.
class ClearanceField {
public:
    ClearanceField(double cell) : m_cell(cell) {}

    void addMesh(topo::mesh::TriMesh3 const& mesh, double clearance, double spacing)
    {
        for (topo::mesh::TriMeshFacet const& f : mesh.faces) {
            V3 a(mesh.vertices[f.idx[0]]), b(mesh.vertices[f.idx[1]]), c(mesh.vertices[f.idx[2]]);
            double longest = std::max({norm(b - a), norm(c - b), norm(a - c)});
            int k = std::max(1, std::min(200, int(std::ceil(longest / spacing))));
            for (int i = 0; i <= k; ++i)
                for (int j = 0; i + j <= k; ++j) {
                    double s = double(i) / k, t = double(j) / k;
                    m_points.push_back(Sample{a * (1 - s - t) + b * s + c * t, clearance});
                }
        }
    }
    void build()
    {
        for (std::size_t i = 0; i < m_points.size(); ++i)
            m_bins[key(m_points[i].p)].push_back(static_cast<int>(i));
    }
    bool empty() const { return m_points.empty(); }

    // The tool: a core cylinder of radius R - rc from rc to lengthOfCut
    // grown by rc, then the shank of radius R to the overall length. True
    // when no point comes nearer than its clearance less allowance.
    struct Tool {
        double R, rc, lengthOfCut, overall, shankClearance, allowance;
    };
    bool clear(V3 const& tip, V3 const& axis, Tool const& tool) const
    {
        double reach = tool.R + std::max(tool.shankClearance, m_maxClearance) + tool.allowance;
        V3 top = tip + axis * tool.overall;
        double lo[3] = {std::min(tip.x, top.x) - reach, std::min(tip.y, top.y) - reach, std::min(tip.z, top.z) - reach};
        double hi[3] = {std::max(tip.x, top.x) + reach, std::max(tip.y, top.y) + reach, std::max(tip.z, top.z) + reach};
        long i0 = cellOf(lo[0]), i1 = cellOf(hi[0]), j0 = cellOf(lo[1]), j1 = cellOf(hi[1]), k0 = cellOf(lo[2]),
             k1 = cellOf(hi[2]);
        for (long i = i0; i <= i1; ++i)
            for (long j = j0; j <= j1; ++j)
                for (long k = k0; k <= k1; ++k) {
                    // Only cells the tool's reach can meet.
                    V3 centre((i + 0.5) * m_cell, (j + 0.5) * m_cell, (k + 0.5) * m_cell);
                    if (segmentDistance(centre, tip, top) > reach + 0.87 * m_cell)
                        continue;
                    auto it = m_bins.find(Key{i, j, k});
                    if (it == m_bins.end())
                        continue;
                    for (int idx : it->second) {
                        Sample const& s = m_points[idx];
                        V3 d = s.p - tip;
                        double t = dot(d, axis);
                        double rho2 = dot(d, d) - t * t;
                        double need = s.clearance - tool.allowance;
                        // Far off the axis: clear of everything (the common case).
                        double wide = tool.R + std::max(need, tool.shankClearance - tool.allowance);
                        if (rho2 > wide * wide || t < -need || t > tool.overall + wide)
                            continue;
                        double rho = std::sqrt(std::max(rho2, 0.0));
                        // The cutting part: distance to the core rectangle less the corner.
                        double dr = std::max(rho - (tool.R - tool.rc), 0.0);
                        double dt = t < tool.rc ? tool.rc - t : (t > tool.lengthOfCut ? t - tool.lengthOfCut : 0.0);
                        double reachCut = need + tool.rc;
                        if (reachCut > 0 && dr * dr + dt * dt < reachCut * reachCut)
                            return false;
                        if (tool.overall > tool.lengthOfCut) {
                            double sr = std::max(rho - tool.R, 0.0);
                            double st = t < tool.lengthOfCut ? tool.lengthOfCut - t : (t > tool.overall ? t - tool.overall : 0.0);
                            double reachShank = std::max(need, tool.shankClearance - tool.allowance);
                            if (reachShank > 0 && sr * sr + st * st < reachShank * reachShank)
                                return false;
                            if (reachShank <= 0 && sr == 0 && st == 0)
                                return false;
                        }
                    }
                }
        return true;
    }
    void noteClearance(double c) { m_maxClearance = std::max(m_maxClearance, c); }

private:
    struct Sample {
        V3 p;
        double clearance;
    };
    struct Key {
        long i, j, k;
        bool operator<(Key const& o) const { return i != o.i ? i < o.i : j != o.j ? j < o.j : k < o.k; }
    };
    long cellOf(double v) const { return static_cast<long>(std::floor(v / m_cell)); }
    Key key(V3 const& p) const { return Key{cellOf(p.x), cellOf(p.y), cellOf(p.z)}; }

    double m_cell;
    double m_maxClearance = 0;
    std::vector<Sample> m_points;
    std::map<Key, std::vector<int>> m_bins;
};

// A ruling of a wall: from its floor end up, with the side it faces.
struct Ruling {
    V3 start, end, dir, normal;
    int chain;
};

// Everything the mapped toolpath holds, in order: positions and the
// records between them (feed, spindle, tags).
struct Item {
    bool position = false;
    bool rapid = false;
    V3 p, normal, axis;
    exchange::ToolpathRecord record;
};

}  // namespace

double axisTurnLimit(double toolDiameter)
{
    return kAxisTurnPerToolDiameter / std::max(toolDiameter, 1e-9);
}

namespace {

// Steps of one kind (feed or rapid) in a row, with no record between them
// (so no axis change), become one where every point passed lies within
// tolerance of the straight move from the run's start to its end.
void mergeCollinearSteps(exchange::ToolpathRecords& records, double tolerance)
{
    std::deque<exchange::ToolpathRecord> out;
    bool havePos = false;
    V3 pos;               // where the tool is before the record in hand
    std::size_t run = 0;  // index in out of the run's last move, when a run is open
    bool inRun = false;
    V3 runStart;
    std::vector<V3> passed;  // the points the run's moves end at, but the last
    for (exchange::ToolpathRecord const& r : records.Records) {
        int const kind = r.which();
        geom::PointNd<3> e;
        if ((kind != exchange::kRapidMove && kind != exchange::kLinearMove) || !exchange::recordEndPoint(r, &e)) {
            inRun = false;
            if (exchange::recordEndPoint(r, &e)) {
                pos = V3(e);
                havePos = true;
            }
            out.push_back(r);
            continue;
        }
        V3 const end(e);
        // Runs stay short enough that checking every point passed is cheap.
        if (inRun && out[run].which() == kind && passed.size() < 256) {
            // Would the run still be straight if it ended here?
            passed.push_back(pos);
            V3 const d = end - runStart;
            double const len = norm(d);
            bool straight = len > 1e-12;
            for (std::size_t k = 0; straight && k < passed.size(); ++k) {
                V3 const w = passed[k] - runStart;
                double const t = dot(w, d) / (len * len);
                straight = t >= 0 && t <= 1 && norm(w - d * t) <= tolerance;
            }
            if (straight) {
                out[run] = r;
                pos = end;
                continue;
            }
        }
        // A new run from where the tool is.
        inRun = havePos;
        runStart = pos;
        passed.clear();
        out.push_back(r);
        run = out.size() - 1;
        pos = end;
        havePos = true;
    }
    records.Records.swap(out);
}

}  // namespace

Roughing5xResult generateRoughing5x(Roughing5xInput const& in, engine2d::JobControl const& control)
{
    Roughing5xResult result;
    util::Parameterized const& params = in.params;
    engine2d::PocketParams p = engine2d::readPocketParams(params);
    if (!(p.toolDiameter > 0)) {
        result.code = engine2d::kToolTooSmall;
        return result;
    }
    if (!hasFacets(in.part)) {
        result.code = kNoPart;
        return result;
    }
    if (!hasFacets(in.stock)) {
        result.code = kNoStock;
        return result;
    }
    if (!in.floor) {
        result.code = engine2d::kInternalError;
        result.message = "the 5-axis job has no floor to cut its levels from";
        return result;
    }
    auto cancelled = [&] { return control.cancel && control.cancel->load(); };
    exchange::Corvane5xFloor const& floor = *in.floor;
    namespace pn = util::paramNames;
    double const tol = p.tolerance();
    double const R = p.toolRadius();
    double const rc = std::min(std::max(0.0, num(params, pn::ToolCornerRadius, 0.0)), R);
    double const xy = p.xyStock, zs = p.zStock;
    double const lengthOfCut = std::max(num(params, pn::ToolLengthOfCut, 1.25), 2 * R);
    double const overall = std::max(num(params, pn::ToolOverallLength, 1.5), lengthOfCut);
    double const shankClearance = std::max(0.0, num(params, pn::ShankClearance, 0.0));
    double const checkClearance = std::max(0.0, num(params, pn::CheckClearance, 0.0));
    bool const rotary = num(params, pn::FiveXRotaryMode, 0.0) != 0;
    bool const isoparametric = num(params, pn::FiveXConstrainWallIsoparametric, 0.0) != 0;
    int const blades = std::max(1, int(std::lround(num(params, pn::FiveXRotaryTotalNumberOfBlades, 1.0))));
    int const bladesToCut =
        rotary ? std::max(1, std::min(blades, int(std::lround(num(params, pn::FiveXRotaryNumberOfBladesToCut, 1.0)))))
               : 1;
    double const turnRate = axisTurnLimit(p.toolDiameter) * kPi / 180.0;  // radians per unit
    // Steps along the floor short enough for the mapping to follow it.
    double const step = std::max(4 * tol, std::min(0.25 * R, 25 * tol));
    int const threads = p.threads;

    if (control.progress)
        control.progress(1);
    FloorMesh stockF = floorMesh(*in.stock, floor, 1e-7, threads);
    FloorMesh partF = floorMesh(*in.part, floor, 1e-7, threads);
    if (!std::isfinite(stockF.wMax)) {
        result.message = "the floor maps none of the stock";
        return result;
    }
    double extent = 1;
    for (std::size_t i = 0; i < stockF.floor.size(); ++i)
        if (stockF.mapped[i])
            extent = std::max({extent, std::fabs(stockF.floor[i].x), std::fabs(stockF.floor[i].y)});
    IntScale scale = extentScale(extent + 4 * R + 10, tol);
    double const wTop = stockF.wMax;
    double const finalStep = num(params, pn::FinalStepHeight, std::max(0.0, p.depthOfCut));
    std::vector<double> levels =
        engine3d::roughingLevels(wTop, zs, std::max(0.0, p.depthOfCut), finalStep, {}, tol);
    result.levels = levels.size();
    if (levels.empty()) {
        std::ostringstream why;
        why << "the stock reaches no farther from the floor (" << wTop << ") than the Z Stock to Leave (" << zs
            << ")";
        result.message = why.str();
        return result;
    }
    double const clearance = std::max({p.repositionClearance, p.plungeClearance, 0.0});
    double const arcTol = std::max(1.0, scale.toIntLength(0.25 * tol));
    double const clean = std::max(1.0, scale.toIntLength(0.1 * tol));

    // The walls' rulings, pointing away from the floor.
    std::vector<Ruling> rulings;
    for (std::size_t c = 0; c < in.chains.size(); ++c)
        for (exchange::Corvane5xFlankConstraint const& fc : in.chains[c]) {
            Ruling r;
            r.start = V3(fc.startPt);
            r.end = V3(fc.endPt);
            r.dir = unit(r.end - r.start);
            r.normal = unit(V3(fc.normal));
            r.chain = static_cast<int>(c);
            if (norm(r.end - r.start) > 0)
                rulings.push_back(r);
        }
    // The largest lean of a wall from the floor's normal.
    double largestLean = 0;
    for (Ruling const& r : rulings) {
        // Against the floor's normal where the ruling stands.
        geom::PointNd<3> f, sp;
        geom::VecNd<3> n;
        floor.mapToFloor(r.start.point(), f);
        floor.mapToSpaceWithDirection(f, geom::VecNd<3>(0, 0, 1), sp, n);
        double lean = angleBetween(unit(V3(n)), r.dir);
        largestLean = std::max(largestLean, std::min(lean, kPi - lean));
    }
    // Above this offset even the most leaning tool's edge clears everything.
    double const dip = R * std::sin(std::min(largestLean, 0.5 * kPi));
    double const wSafe =
        std::max(wTop, std::isfinite(partF.wMax) ? partF.wMax : wTop) + dip + std::max(clearance, tol);
    // Each level: the stock and the part cut by the offset surface, cleared
    // in coordinates stretched to the surface's own lengths.
    struct LevelOut {
        int code = engine2d::kOk;
        MoveList moves;
    };
    std::vector<LevelOut> outs(levels.size());
    std::atomic<std::size_t> done(0);
    std::atomic<bool> stop(false);
    auto runLevel = [&](std::size_t k) {
        LevelOut& out = outs[k];
        if (stop.load() || cancelled()) {
            out.code = engine2d::kCancelled;
            return;
        }
        double const w = levels[k];
        double const bandTop = k == 0 ? wTop : levels[k - 1];
        std::vector<std::vector<geom::PointNd<2>>> closed, open;
        sliceAt(stockF, w, floor, step, &closed, &open);
        IPaths material = regionOf(closed, {}, scale, 0, arcTol);
        CleanPolygons(material, clean);
        if (material.empty())
            return;
        // The part at the level; above it the leaning tool follows the walls.
        closed.clear();
        open.clear();
        sliceAt(partF, w, floor, step, &closed, &open);
        IPaths wall = regionOf(closed, open, scale, tol, arcTol);
        CleanPolygons(wall, clean);
        // The floor's stretch at this offset, at the middle of the material.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (IPath const& path : material)
            for (IntPoint const& ip : path) {
                x0 = std::min(x0, scale.toReal(ip.X)); x1 = std::max(x1, scale.toReal(ip.X));
                y0 = std::min(y0, scale.toReal(ip.Y)); y1 = std::max(y1, scale.toReal(ip.Y));
            }
        double const cu = 0.5 * (x0 + x1), cv = 0.5 * (y0 + y1), h = std::max(R, 1e-3);
        auto stretch = [&](double du, double dv) {
            geom::PointNd<3> a, b;
            floor.mapToSpace(geom::PointNd<3>(cu - du, cv - dv, w), a);
            floor.mapToSpace(geom::PointNd<3>(cu + du, cv + dv, w), b);
            double s = norm(V3(b) - V3(a)) / (2 * h);
            return std::isfinite(s) && s > 1e-3 ? s : 1.0;
        };
        double const su = stretch(h, 0), sv = stretch(0, h);
        std::vector<BoundaryLoop> loops;
        auto append = [&](IPaths const& paths, int type) {
            for (IPath const& path : paths) {
                if (path.size() < 3)
                    continue;
                BoundaryLoop loop;
                loop.type = type;
                for (IntPoint const& ip : path)
                    loop.points.emplace_back(scale.toReal(ip.X) * su, scale.toReal(ip.Y) * sv);
                loop.points.push_back(loop.points.front());
                loops.push_back(loop);
            }
        };
        append(material, engine2d::kMaterialLoop);
        append(wall, engine2d::kPartLoop);
        // Leaning with a wall, the tool's section across the level is wider
        // than the tool: its centre keeps (R + stock) / cos(lean) off the
        // wall where the level crosses its rulings.
        IPaths keepOut;
        for (std::size_t c = 0; c < in.chains.size(); ++c) {
            IPath line;
            double widest = 0;
            auto flush = [&] {
                if (line.size() >= 2 && widest > 0)
                    keepOut = engine2d::clipPolygons(
                        keepOut, engine2d::sweepOpenPaths(IPaths(1, line), scale.toIntLength(widest), arcTol), ctUnion);
                line.clear();
                widest = 0;
            };
            for (exchange::Corvane5xFlankConstraint const& fc : in.chains[c]) {
                V3 a(fc.startPt), b(fc.endPt);
                geom::PointNd<3> fa, fb;
                floor.mapToFloor(a.point(), fa);
                floor.mapToFloor(b.point(), fb);
                if ((fa[2] - w) * (fb[2] - w) > 0) {
                    flush();
                    continue;
                }
                double lo = 0, hi = 1;
                geom::PointNd<3> q = fa;
                for (int it = 0; it < 40; ++it) {
                    double t = 0.5 * (lo + hi);
                    floor.mapToFloor((a + (b - a) * t).point(), q);
                    ((q[2] < w) == (fa[2] < w) ? lo : hi) = t;
                }
                geom::PointNd<3> sp;
                geom::VecNd<3> n;
                floor.mapToSpaceWithDirection(q, geom::VecNd<3>(0, 0, 1), sp, n);
                double lean = angleBetween(unit(V3(n)), unit(b - a));
                if (lean < 0.5 * kPi / 180 || lean > 0.45 * kPi) {
                    flush();
                    continue;
                }
                widest = std::max(widest, (R + xy) / std::cos(lean) + tol);
                line.push_back(scale.toInt(geom::PointNd<2>(q[0] * su, q[1] * sv)));
            }
            flush();
        }
        CleanPolygons(keepOut, clean);
        for (IPath const& path : keepOut) {
            if (path.size() < 3)
                continue;
            BoundaryLoop loop;
            loop.type = engine2d::kCentreKeepOutLoop;
            for (IntPoint const& ip : path)
                loop.points.push_back(scale.toReal(ip));
            loop.points.push_back(loop.points.front());
            loops.push_back(loop);
        }
        engine2d::PocketParams lp = p;
        lp.topZ = bandTop;
        lp.bottomZ = w;
        lp.zStock = 0;
        lp.depthOfCut = 0;
        lp.rapidPlaneZ = wSafe;
        lp.repositionClearance = wSafe - bandTop;
        lp.regionsSeparately = true;
        // Lines only, short enough to follow the floor once mapped back.
        lp.linearizationTolerance = tol;
        lp.maxSegmentLength = step;
        lp.givenHoles.clear();
        if (lp.plungeType == engine2d::PlungeType::PreDrilled)
            lp.plungeType = engine2d::PlungeType::Helix;
        lp.threads = 1;
        engine2d::JobControl lc;
        lc.cancel = control.cancel;
        engine2d::PocketResult r = engine2d::generatePocket2d(loops, lp, lc);
        if (r.code == engine2d::kNotClosedRegion || r.code == engine2d::kToolTooLarge) {
            r.moves.clear();
        } else if (r.code != engine2d::kOk) {
            out.code = r.code;
            stop.store(true);
            return;
        }
        for (Move& m : r.moves)
            if (m.isMotion()) {
                m.end[0] /= su;
                m.end[1] /= sv;
            }
        out.moves.swap(r.moves);
        std::size_t n = ++done;
        if (control.progress)
            control.progress(5 + 60.0 * n / levels.size());
    };
    engine2d::runIndexed(levels.size(), threads, runLevel);
    if (cancelled()) {
        result.code = engine2d::kCancelled;
        return result;
    }
    MoveList moves;
    bool spindle = false;
    for (LevelOut& out : outs) {
        if (out.code != engine2d::kOk) {
            result.code = out.code;
            return result;
        }
        for (Move const& m : out.moves) {
            if (m.kind == Move::Spindle) {
                if (spindle)
                    continue;
                spindle = true;
            }
            moves.push_back(m);
        }
    }

    // Back to space: every move in steps along the floor, each step with the
    // floor's point and normal.
    // Below this offset a leaning tool's low edge may meet the stock.
    double const wFeed = wTop + dip + tol;
    std::vector<Item> items;
    bool haveCur = false;
    V3 cur;
    double feed = p.feedrate;
    auto place = [&](V3 const& f, bool rapid) {
        geom::PointNd<3> sp;
        geom::VecNd<3> dir;
        Item it;
        it.position = true;
        it.rapid = rapid;
        floor.mapToSpaceWithDirection(f.point(), geom::VecNd<3>(0, 0, 1), sp, dir);
        it.p = V3(sp);
        it.normal = unit(V3(dir));
        it.axis = it.normal;
        items.push_back(it);
    };
    // Steps no longer than step along the floor nor in space.
    auto pieces = [&](V3 const& a, V3 const& b) {
        geom::PointNd<3> pa, pb;
        floor.mapToSpace(a.point(), pa);
        floor.mapToSpace(b.point(), pb);
        double len = std::max(norm(b - a), norm(V3(pb) - V3(pa)));
        return std::max(1, std::min(100000, int(std::ceil(len / step))));
    };
    for (Move const& m : moves) {
        if (!m.isMotion()) {
            Item it;
            if (m.kind == Move::Feed) {
                it.record = exchange::FeedRate{m.value};
                feed = m.value;
            } else if (m.kind == Move::Spindle) {
                exchange::SpindleSpeed s;
                s.speed = static_cast<std::int32_t>(std::lround(m.value));
                it.record = s;
            } else
                it.record = exchange::CustomRecord{m.text};
            items.push_back(it);
            continue;
        }
        V3 end(m.end[0], m.end[1], m.end[2]);
        bool rapid = m.kind == Move::Rapid;
        if (rapid && haveCur && std::min(cur.z, end.z) < wFeed) {
            // Below the stock's top the leaning tool's body may meet what the
            // level left above it: no rapid there, the high feed instead.
            Item f;
            f.record = exchange::FeedRate{p.highFeedrate};
            items.push_back(f);
            int n = pieces(cur, end);
            for (int i = 1; i <= n; ++i)
                place(cur + (end - cur) * (double(i) / n), false);
            cur = end;
            f.record = exchange::FeedRate{feed};
            items.push_back(f);
            continue;
        }
        if (!haveCur) {
            // Whatever the core begins with, the tool comes in from the safe offset.
            place(V3(end.x, end.y, std::max(end.z, wSafe)), true);
            cur = V3(end.x, end.y, std::max(end.z, wSafe));
            haveCur = true;
        }
        int n = pieces(cur, end);
        for (int i = 1; i <= n; ++i)
            place(cur + (end - cur) * (double(i) / n), rapid);
        cur = end;
    }
    if (control.progress)
        control.progress(70);

    // Lean from the floor's normal toward the walls in reach: full at the
    // wall pass, none a blend length away, the blend long enough for the
    // largest lean at the set turning rate.
    double const nearWall = 1.1 * (R + xy) + tol;
    double const blend = std::max(2 * R, 1.5 * largestLean / turnRate);
    std::size_t const nItems = items.size();
    std::size_t const grain = 256;
    std::size_t const chunks = (nItems + grain - 1) / grain;
    engine2d::runIndexed(chunks, threads, [&](std::size_t c) {
        for (std::size_t i = c * grain; i < std::min(nItems, (c + 1) * grain); ++i) {
            Item& it = items[i];
            if (!it.position || rulings.empty())
                continue;
            // The nearest ruling of each chain facing the tool.
            std::map<int, std::pair<double, V3>> nearest;
            for (Ruling const& r : rulings) {
                double t = 0;
                double d = segmentDistance(it.p, r.start, r.end, &t);
                V3 foot = r.start + (r.end - r.start) * t;
                if (dot(it.p - foot, r.normal) < -tol)
                    continue;
                auto f = nearest.find(r.chain);
                if (f == nearest.end() || d < f->second.first)
                    nearest[r.chain] = {d, dot(r.dir, it.normal) < 0 ? r.dir * -1.0 : r.dir};
            }
            V3 lean(0, 0, 0);
            if (isoparametric) {
                // Between the two nearest walls the lean runs from one to the other.
                std::vector<std::pair<double, V3>> two;
                for (auto const& kv : nearest)
                    two.push_back(kv.second);
                std::sort(two.begin(), two.end(), [](std::pair<double, V3> const& a, std::pair<double, V3> const& b) {
                    return a.first < b.first;
                });
                if (two.size() >= 2) {
                    double d0 = std::max(two[0].first - nearWall, 0.0), d1 = std::max(two[1].first - nearWall, 0.0);
                    double t = d0 + d1 > 0 ? d0 / (d0 + d1) : 0.5;
                    lean = (two[0].second - it.normal) * (1 - t) + (two[1].second - it.normal) * t;
                } else if (two.size() == 1) {
                    double s = std::max(0.0, std::min(1.0, 1.0 - (two[0].first - nearWall) / blend));
                    lean = (two[0].second - it.normal) * (s * s * (3 - 2 * s));
                }
            } else {
                for (auto const& kv : nearest) {
                    double s = std::max(0.0, std::min(1.0, 1.0 - (kv.second.first - nearWall) / blend));
                    lean = lean + (kv.second.second - it.normal) * (s * s * (3 - 2 * s));
                }
            }
            it.axis = unit(it.normal + lean);
            if (dot(it.axis, it.normal) < 0.05)
                it.axis = it.normal;
            // Leaning toward two walls at once adds up: never more than the
            // most leaning wall.
            if (angleBetween(it.normal, it.axis) > largestLean)
                it.axis = turnToward(it.normal, it.axis, largestLean);
        }
    });
    if (cancelled()) {
        result.code = engine2d::kCancelled;
        return result;
    }

    // The axis turns at most turnRate per unit of travel: the wanted axes
    // smoothed both ways, then held to the rate going forward.
    std::vector<std::size_t> pos;
    for (std::size_t i = 0; i < nItems; ++i)
        if (items[i].position)
            pos.push_back(i);
    auto travel = [&](std::size_t a, std::size_t b) { return norm(items[pos[b]].p - items[pos[a]].p); };
    for (std::size_t j = 1; j < pos.size(); ++j)
        items[pos[j]].axis = turnToward(items[pos[j - 1]].axis, items[pos[j]].axis, turnRate * travel(j - 1, j));
    for (std::size_t j = pos.size(); j-- > 1;)
        items[pos[j - 1]].axis = turnToward(items[pos[j]].axis, items[pos[j - 1]].axis, turnRate * travel(j - 1, j));
    for (std::size_t j = 1; j < pos.size(); ++j)
        items[pos[j]].axis = turnToward(items[pos[j - 1]].axis, items[pos[j]].axis, turnRate * travel(j - 1, j));

    // Every position with its axis clear of the part (grown by the stock to
    // leave), the floor and the check mesh.
    ClearanceField field(std::max(R, 4 * tol));
    // Points this far apart let a tool's side, round as it is, sink between
    // them by less than a quarter of the tolerance.
    double const spacing = std::max(0.5 * tol, std::min(0.25 * R, std::sqrt(2 * R * tol)));
    field.addMesh(*in.part, xy, spacing);
    field.noteClearance(xy);
    if (auto fm = floor.getMesh()) {
        field.addMesh(*fm, zs, spacing);
        field.noteClearance(zs);
    }
    if (hasFacets(in.check)) {
        field.addMesh(*in.check, checkClearance, spacing);
        field.noteClearance(checkClearance);
    }
    field.build();
    ClearanceField::Tool tool{R, rc, lengthOfCut, overall, shankClearance, 0.5 * tol};
    std::vector<char> safe(pos.size(), 1);
    // Containment: the tip stays inside, seen along Z.
    IPaths inside;
    for (BoundaryLoop const& l : in.containment) {
        IPath path;
        for (geom::PointNd<2> const& q : l.points)
            path.push_back(scale.toInt(q));
        if (path.size() >= 3)
            inside.push_back(path);
    }
    if (!inside.empty()) {
        Clipper c;
        c.AddPaths(inside, ptSubject, true);
        c.Execute(ctUnion, inside, pftEvenOdd, pftEvenOdd);
    }
    std::size_t const pchunks = (pos.size() + grain - 1) / grain;
    double const largestLift = R * std::sin(std::min(largestLean, 0.5 * kPi)) + zs + tol;
    engine2d::runIndexed(pchunks, threads, [&](std::size_t c) {
        for (std::size_t j = c * grain; j < std::min(pos.size(), (c + 1) * grain); ++j) {
            Item& it = items[pos[j]];
            bool ok = field.clear(it.p, it.axis, tool);
            // A leaning tool's low edge dips toward the floor: the position
            // rises along the tool's axis, which keeps its side where it was
            // against the wall it leans with, until the edge clears it.
            double const liftStep = std::max(tol, largestLift / 8);
            for (double lift = liftStep; !ok && !it.rapid && lift <= largestLift + liftStep; lift += liftStep)
                if (field.clear(it.p + it.axis * lift, it.axis, tool)) {
                    it.p = it.p + it.axis * lift;
                    ok = true;
                }
            if (ok && !inside.empty() && !it.rapid)
                ok = engine2d::pointInPolygons(scale.toInt(geom::PointNd<2>(it.p.x, it.p.y)), inside);
            safe[j] = ok ? 1 : 0;
        }
    });
    // Lifting moved positions, so the turning rate holds again along the
    // kept ones (a dropped run is passed by a link, where the axis turns in
    // the air); a position turned for it is checked again.
    {
        std::size_t prev = pos.size();
        for (std::size_t j = 0; j < pos.size(); ++j) {
            if (!safe[j]) {
                prev = pos.size();
                continue;
            }
            Item& it = items[pos[j]];
            if (prev < pos.size()) {
                Item const& before = items[pos[prev]];
                double allowed = turnRate * norm(it.p - before.p);
                if (angleBetween(before.axis, it.axis) > allowed) {
                    it.axis = turnToward(before.axis, it.axis, allowed);
                    if (!field.clear(it.p, it.axis, tool)) {
                        safe[j] = 0;
                        prev = pos.size();
                        continue;
                    }
                }
            }
            prev = j;
        }
    }
    if (control.progress)
        control.progress(90);

    // Records. A dropped run of positions is passed by a link: out along the
    // tool's axis at the feed, across at the safe offset, and back in along
    // the axis of the next clear position.
    exchange::ToolpathRecords& out = result.records;
    bool haveAxis = false;
    V3 lastAxis, lastP;
    bool havePrev = false;
    auto emit = [&](V3 const& pt, V3 const& wanted, bool rapid) {
        // A move that goes nowhere turns nothing: the next one does.
        V3 const axis = havePrev && norm(pt - lastP) < 1e-9 ? lastAxis : wanted;
        if (!haveAxis || norm(axis - lastAxis) > 1e-9) {
            out.Records.push_back(exchange::ToolAxis{axis.vec()});
            if (havePrev) {
                double turn = angleBetween(lastAxis, axis) * 180 / kPi;
                result.largestTurn = std::max(result.largestTurn, turn);
                double d = norm(pt - lastP);
                if (d > 1e-12)
                    result.largestTurnRate = std::max(result.largestTurnRate, turn / d);
            }
            lastAxis = axis;
            haveAxis = true;
        }
        if (rapid)
            out.Records.push_back(exchange::RapidMove{pt.point()});
        else
            out.Records.push_back(exchange::LinearMove{pt.point()});
        lastP = pt;
        havePrev = true;
    };
    // Out along the tool's own axis, the way that sweeps nothing new but at
    // its top, until the tip is at the safe offset from the floor.
    auto lifted = [&](V3 const& pt, V3 const& axis) {
        double lo = 0, hi = std::max(1.0, wSafe);
        auto offsetAt = [&](double t) {
            geom::PointNd<3> f;
            floor.mapToFloor((pt + axis * t).point(), f);
            return f[2];
        };
        for (int k = 0; k < 40 && offsetAt(hi) < wSafe; ++k)
            hi *= 2;
        for (int k = 0; k < 60; ++k) {
            double mid = 0.5 * (lo + hi);
            (offsetAt(mid) < wSafe ? lo : hi) = mid;
        }
        return pt + axis * hi;
    };
    std::size_t j = 0;
    bool inGap = false;
    for (std::size_t i = 0; i < nItems; ++i) {
        Item const& it = items[i];
        if (!it.position) {
            out.Records.push_back(it.record);
            continue;
        }
        bool ok = safe[j] != 0;
        ++j;
        if (!ok) {
            ++result.dropped;
            if (result.droppedAt.size() < 1000)
                result.droppedAt.push_back(it.p.point());
            if (!inGap && havePrev) {
                out.Records.push_back(exchange::CustomRecord{"<link>"});
                // The tool still touches what it was cutting: out at the feed.
                emit(lifted(lastP, lastAxis), lastAxis, false);
            }
            inGap = true;
            continue;
        }
        if (inGap && !havePrev) {
            // Nothing before the gap: come in from above the first clear position.
            emit(lifted(it.p, it.axis), it.axis, true);
            out.Records.push_back(exchange::CustomRecord{"<plunge>"});
            emit(it.p, it.axis, false);
            out.Records.push_back(exchange::CustomRecord{"</plunge>"});
            inGap = false;
            continue;
        }
        if (inGap) {
            V3 above = lifted(it.p, it.axis);
            // Across at the safe offset, in steps along the floor.
            geom::PointNd<3> fa, fb;
            floor.mapToFloor(lastP.point(), fa);
            floor.mapToFloor(above.point(), fb);
            V3 a(fa), b(fb);
            a.z = b.z = std::max({a.z, b.z, wSafe});
            int n = std::max(1, int(std::ceil(norm(b - a) / step)));
            V3 const from = lastAxis;
            double const turnAll = angleBetween(from, it.axis);
            for (int s = 1; s <= n; ++s) {
                V3 q = a + (b - a) * (double(s) / n);
                geom::PointNd<3> sp;
                floor.mapToSpace(q.point(), sp);
                emit(V3(sp), turnToward(from, it.axis, turnAll * s / n), true);
            }
            emit(above, it.axis, true);
            out.Records.push_back(exchange::CustomRecord{"</link>"});
            out.Records.push_back(exchange::CustomRecord{"<plunge>"});
            emit(it.p, it.axis, false);
            out.Records.push_back(exchange::CustomRecord{"</plunge>"});
            inGap = false;
            continue;
        }
        emit(it.p, it.axis, it.rapid);
    }
    if (inGap)
        out.Records.push_back(exchange::CustomRecord{"</link>"});

    // Rotary: the passage again for each further blade, turned about the
    // rotary axis, reached round the axis at the height the last one ended.
    if (rotary && bladesToCut > 1 && !out.Records.empty()) {
        std::deque<exchange::ToolpathRecord> const passage = out.Records;
        double const pitch = 2 * kPi / blades;
        auto turn = [](V3 const& v, double a) {
            return V3(v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z);
        };
        V3 firstP, firstAxis(0, 0, 1);
        bool found = false;
        for (exchange::ToolpathRecord const& r : passage) {
            if (r.which() == exchange::kToolAxis && !found)
                firstAxis = V3(boost::get<exchange::ToolAxis>(r).axis);
            geom::PointNd<3> e;
            if (exchange::recordEndPoint(r, &e)) {
                firstP = V3(e);
                found = true;
                break;
            }
        }
        for (int b = 1; b < bladesToCut; ++b) {
            double const a = b * pitch;
            // Round the axis from where the tool is to above the next start.
            V3 const target = turn(firstP, a), targetAxis = turn(firstAxis, a);
            double r0 = std::hypot(lastP.x, lastP.y), r1 = std::hypot(target.x, target.y);
            double t0 = std::atan2(lastP.y, lastP.x), t1 = std::atan2(target.y, target.x);
            while (t1 < t0)
                t1 += 2 * kPi;
            double rr = std::max(r0, r1);
            double z0 = lastP.z, z1 = target.z;
            V3 const startAxis = lastAxis;
            int n = std::max(2, int(std::ceil((t1 - t0) * rr / std::max(step, (t1 - t0) * rr / 720))));
            out.Records.push_back(exchange::CustomRecord{"<rapid>"});
            for (int s = 1; s < n; ++s) {
                double f = double(s) / n;
                double t = t0 + (t1 - t0) * f;
                double radius = f < 0.5 ? r0 + (rr - r0) * std::min(1.0, 4 * f) : rr + (r1 - rr) * std::max(0.0, 4 * f - 3);
                V3 q(radius * std::cos(t), radius * std::sin(t), z0 + (z1 - z0) * f);
                V3 axis = turnToward(startAxis, targetAxis, angleBetween(startAxis, targetAxis) * f);
                emit(q, axis, true);
            }
            out.Records.push_back(exchange::CustomRecord{"</rapid>"});
            V3 axis = targetAxis;
            for (exchange::ToolpathRecord const& r : passage) {
                switch (r.which()) {
                case exchange::kToolAxis:
                    axis = turn(V3(boost::get<exchange::ToolAxis>(r).axis), a);
                    break;  // emitted with the move it precedes
                case exchange::kRapidMove:
                case exchange::kLinearMove: {
                    geom::PointNd<3> e;
                    exchange::recordEndPoint(r, &e);
                    emit(turn(V3(e), a), axis, r.which() == exchange::kRapidMove);
                    break;
                }
                case exchange::kSpindleSpeed:
                    break;  // once at the start is enough
                default:
                    out.Records.push_back(r);
                }
            }
        }
    }
    result.unmergedRecords = out.Records.size();
    mergeCollinearSteps(out, tol);
    if (control.progress)
        control.progress(100);
    return result;
}

void run5xJob(Roughing5xInput const& input, engine::JobContext& context, engine::JobResult& result)
{
    if (engine3d::refuseUncheckedParameters(input.params, {}, result))
        return;
    Roughing5xResult r = generateRoughing5x(input, engine3d::jobControl(context));
    result.message = r.message;
    if (r.code != engine2d::kOk) {
        result.code = r.code;
        return;
    }
    result.records = std::move(r.records);
    result.code = static_cast<int>(std::min<std::size_t>(result.records.Records.size(),
                                                         std::numeric_limits<int>::max()));
}

}  // namespace engine5x
