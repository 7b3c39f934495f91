#include "Platform/Engines/Corvane3dJob.h"

#include "Common/Util/ParamNames.h"
#include "Common/Util/ParamNumbers.h"
#include "Common/Util/OperationChecks.h"
#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/MeshSlicer.h"
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/PocketParams.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace engine3d {

using namespace ClipperLib;
using engine2d::BoundaryLoop;
using engine2d::IPath;
using engine2d::Move;
using engine2d::MoveList;
typedef geom::PointNd<3> P3;

namespace {

const int kNoPart = -1023;
// Memory for the rasters of the levels planned side by side: eight levels
// of a half-metre stock at a 16 mm tool (TR12J_OCC.stl), where 768 MB held
// five and a level's planner gains little from the threads left over.
const double kLevelMemory = 1.1e9;

double num(util::Parameterized const& p, std::string const& name, double def)
{
    return util::readNumberParam(p, name, def);
}

bool hasFacets(MeshPtr const& m) { return m && !m->faces.empty(); }

// The integer grid of a job whose shapes lie within extent of the origin:
// fine enough for the tolerance, coarse enough to hold them. Shapes so far
// out that the grid could not hold them at the tolerance are refused.
IntScale extentScale(double extent, double tol)
{
    engine2d::boundedCount(extent / tol, engine2d::kMaxGridSteps, "grid steps out to the part and the stock",
                           "they lie too far from the origin for the Cut Tolerance and the Linearization Tolerance");
    double res = std::max(tol * 1e-3, extent * 4.0 / 1e9);
    return IntScale(std::pow(2.0, std::ceil(std::log2(res))));
}

// How far a mesh reaches from the origin in plan.
double meshExtent(MeshSlicer const& m)
{
    if (m.empty())
        return 0.0;
    double x0, y0, x1, y1;
    m.xyBounds(&x0, &y0, &x1, &y1);
    return std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
}

void appendLoops(IPaths const& paths, IntScale const& scale, int type, std::vector<BoundaryLoop>* loops)
{
    for (IPath const& path : paths) {
        if (path.size() < 3)
            continue;
        BoundaryLoop loop;
        loop.type = type;
        for (IntPoint const& ip : path)
            loop.points.push_back(scale.toReal(ip));
        loop.points.push_back(loop.points.front());
        loops->push_back(loop);
    }
}

// The walls of the part's cavities: every contour but the outermost ones,
// whose even-odd interior is what lies inside the part but not under it.
IPaths cavityWalls(IPaths const& shadow)
{
    Clipper c;
    c.AddPaths(shadow, ptSubject, true);
    PolyTree tree;
    c.Execute(ctUnion, tree, pftNonZero, pftNonZero);
    IPaths out;
    for (PolyNode* node = tree.GetFirst(); node; node = node->GetNext())
        if (node->Parent != &tree)
            out.push_back(node->Contour);
    return out;
}

// Radius of a bull-nose tool at height h above its tip.
double radiusAt(double R, double rc, double h)
{
    if (h >= rc)
        return R;
    double d = rc - h;
    return R - rc + std::sqrt(std::max(0.0, rc * rc - d * d));
}

struct HeightTable {
    std::vector<double> heights;  // top down, distinct
    std::vector<IPaths> shadows;
    IPaths const& at(double h) const
    {
        // Heights were entered exactly; the nearest one is the one.
        std::size_t best = 0;
        for (std::size_t i = 1; i < heights.size(); ++i)
            if (std::fabs(heights[i] - h) < std::fabs(heights[best] - h))
                best = i;
        return shadows[best];
    }
};

HeightTable shadowTable(MeshSlicer const& mesh, std::vector<double> heights, int threads)
{
    std::sort(heights.begin(), heights.end(), std::greater<double>());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    HeightTable t;
    t.heights = heights;
    if (!heights.empty())
        t.shadows = mesh.shadowsAbove(heights, threads);
    return t;
}

// The stock a level clears: a mesh, or the height field of a stock cache.
class StockShape {
public:
    virtual ~StockShape() = default;
    virtual double top() const = 0;
    virtual double bottom() const = 0;
    virtual void xyBounds(double* x0, double* y0, double* x1, double* y1) const = 0;
    // Where material lies above z (by more than `above`) up to bandTop.
    virtual IPaths materialIn(double z, double bandTop, double above) const = 0;
    // How far the stock's walls may lie off where the cuts left them.
    virtual double resolution() const { return 0; }
};

class MeshStock : public StockShape {
public:
    MeshStock(exchange::StockTriMesh const& mesh, IntScale const& scale) : m_mesh(mesh, scale) {}
    double top() const override { return m_mesh.zMax(); }
    double bottom() const override { return m_mesh.zMin(); }
    void xyBounds(double* x0, double* y0, double* x1, double* y1) const override { m_mesh.xyBounds(x0, y0, x1, y1); }
    IPaths materialIn(double z, double bandTop, double above) const override
    {
        return unite(m_mesh.sectionAt(z + above), m_mesh.bandShadow(z + above, bandTop));
    }

private:
    MeshSlicer m_mesh;
};

class FieldStock : public StockShape {
public:
    FieldStock(engine::HeightField const& field, IntScale const& scale) : m_field(field), m_scale(scale)
    {
        m_top = field.floorZ();
        for (int j = 0; j < field.ny(); ++j)
            for (int i = 0; i < field.nx(); ++i)
                m_top = std::max(m_top, field.at(i, j));
    }
    double top() const override { return m_top; }
    double bottom() const override { return m_field.floorZ(); }
    double resolution() const override { return m_field.cell(); }
    void xyBounds(double* x0, double* y0, double* x1, double* y1) const override
    {
        *x0 = m_field.x0();
        *y0 = m_field.y0();
        *x1 = m_field.x0() + m_field.nx() * m_field.cell();
        *y1 = m_field.y0() + m_field.ny() * m_field.cell();
    }
    // A height field is solid from its floor up: the cells taller than z,
    // as runs of cells along each row.
    IPaths materialIn(double z, double, double above) const override
    {
        IPaths runs;
        double c = m_field.cell();
        for (int j = 0; j < m_field.ny(); ++j)
            for (int i = 0; i < m_field.nx();) {
                if (!(m_field.at(i, j) > z + above)) {
                    ++i;
                    continue;
                }
                int e = i;
                while (e + 1 < m_field.nx() && m_field.at(e + 1, j) > z + above)
                    ++e;
                double xa = m_field.x0() + i * c, xb = m_field.x0() + (e + 1) * c;
                double ya = m_field.y0() + j * c, yb = ya + c;
                runs.push_back(IPath{m_scale.toInt(geom::PointNd<2>(xa, ya)), m_scale.toInt(geom::PointNd<2>(xb, ya)),
                                     m_scale.toInt(geom::PointNd<2>(xb, yb)), m_scale.toInt(geom::PointNd<2>(xa, yb))});
                i = e + 1;
            }
        return unite(runs, IPaths());
    }

private:
    engine::HeightField const& m_field;
    IntScale m_scale;
    double m_top;
};

// The planner fits its passes within its own share of the tolerance, to
// points its step search placed: refitted within the rest of the cut
// tolerance, runs of lines at one height become fewer arcs and lines.
// Only the cutting passes: links and entries keep their exact clearances.
void refitPasses(MoveList* moves, double tol, double maxSegment, double minFeed)
{
    MoveList out;
    out.reserve(moves->size());
    bool inPass = false, has = false;
    P3 pos;
    std::vector<geom::PointNd<2>> run;
    double runZ = 0;
    auto flush = [&] {
        if (run.size() > 2) {
            engine2d::MoveWriter w(tol, false, maxSegment, minFeed);
            w.rapid(P3(run.front()[0], run.front()[1], runZ));
            w.polyline(run, runZ, false);
            MoveList fitted = w.take();
            out.insert(out.end(), std::make_move_iterator(fitted.begin() + 1), std::make_move_iterator(fitted.end()));
        } else {
            for (std::size_t i = 1; i < run.size(); ++i) {
                Move m;
                m.kind = Move::Line;
                m.end = P3(run[i][0], run[i][1], runZ);
                out.push_back(m);
            }
        }
        run.clear();
    };
    for (Move& m : *moves) {
        bool line = m.kind == Move::Line && inPass && has && m.end[2] == pos[2];
        if (!line)
            flush();
        if (line) {
            if (run.empty()) {
                run.push_back(geom::PointNd<2>(pos[0], pos[1]));
                runZ = pos[2];
            }
            run.push_back(geom::PointNd<2>(m.end[0], m.end[1]));
        }
        if (m.kind == Move::Tag && m.text == engine2d::tags::pass)
            inPass = true;
        else if (m.kind == Move::Tag && m.text == engine2d::tags::passEnd)
            inPass = false;
        if (m.isMotion()) {
            pos = m.end;
            has = true;
        }
        if (!line)
            out.push_back(std::move(m));
    }
    flush();
    moves->swap(out);
}

}  // namespace

std::vector<double> roughingLevels(double top, double bottom, double depthOfCut, double finalStep,
                                   std::vector<double> const& extra, double tol)
{
    std::vector<double> levels;
    double depth = top - bottom;
    if (!(depth > 1e-9))
        return levels;
    double upper = bottom;  // the equal steps end here
    if (depthOfCut > 0 && finalStep > 0 && finalStep < depthOfCut - 1e-9 && depth > finalStep + 1e-9)
        upper = bottom + finalStep;
    double span = top - upper;
    int n = 1;
    if (depthOfCut > 0) {
        std::ostringstream hint;
        hint << "the material stands " << depth << " high, from z = " << bottom << " to z = " << top
             << "; increase the Depth of Cut";
        n = std::max(1, engine2d::boundedCount(span / depthOfCut - 1e-9, engine2d::kMaxLevels, "levels",
                                               hint.str().c_str()));
    }
    for (int i = 1; i <= n; ++i)
        levels.push_back(i == n ? upper : top - span * i / n);
    if (upper != bottom)
        levels.push_back(bottom);
    for (double z : extra) {
        if (!(z < top - tol && z > bottom + tol))
            continue;
        bool near = false;
        for (double l : levels)
            near = near || std::fabs(l - z) <= tol;
        if (!near)
            levels.push_back(z);
    }
    std::sort(levels.begin(), levels.end(), std::greater<double>());
    return levels;
}

std::vector<double> levelsOverFlats(std::vector<double> levels, double top, std::vector<double> const& flats,
                                    double zStock, double tol)
{
    if (levels.empty())
        return levels;
    double const bottom = levels.back();
    for (double f : flats) {
        double h = f + std::max(0.0, zStock);
        if (!(h < top && h > bottom))
            continue;
        bool cuts = false;
        std::size_t blocked = levels.size();  // the highest level the flat keeps off
        for (std::size_t k = 0; k < levels.size(); ++k) {
            cuts = cuts || (levels[k] >= h && levels[k] <= h + tol);
            if (blocked == levels.size() && levels[k] < h && levels[k] > f - tol)
                blocked = k;
        }
        if (cuts || blocked == levels.size())
            continue;
        if (levels[blocked] >= h - tol)
            levels[blocked] = h;
        else
            levels.push_back(h);
        std::sort(levels.begin(), levels.end(), std::greater<double>());
    }
    return levels;
}

Roughing3dResult generateRoughing3d(Roughing3dInput const& in, engine2d::JobControl const& control)
{
    Roughing3dResult result;
    auto const started = std::chrono::steady_clock::now();
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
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
    double tol = p.tolerance();
    double R = p.toolRadius();
    double rc = std::min(std::max(0.0, num(params, util::paramNames::ToolCornerRadius, 0.0)), R);
    double xy = p.xyStock, zs = p.zStock;
    double checkClearance = std::max(0.0, num(params, util::paramNames::CheckClearance, 0.0));
    bool haveStock = hasFacets(in.stock) || (in.stockField && !in.stockField->empty());
    bool cavity = !haveStock || num(params, util::paramNames::CavityMillingOnly, 0.0) == 1.0;

    // One integer grid for every mesh; the margin holds the offsets.
    IntScale probe(1.0);
    MeshSlicer partProbe(*in.part, probe);
    std::unique_ptr<StockShape> stockProbe;
    if (hasFacets(in.stock))
        stockProbe.reset(new MeshStock(*in.stock, probe));
    else if (haveStock)
        stockProbe.reset(new FieldStock(*in.stockField, probe));
    double holderR = 0;
    for (geom::PointNd<2> const& q : in.holderProfile)
        holderR = std::max(holderR, std::fabs(q[0]));
    double margin = 4 * (R + holderR + xy + checkClearance) + 10;
    double extent = std::max(1.0, meshExtent(partProbe));
    if (stockProbe) {
        double x0, y0, x1, y1;
        stockProbe->xyBounds(&x0, &y0, &x1, &y1);
        extent = std::max({extent, std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
    }
    IntScale scale = extentScale(extent + margin, tol);
    MeshSlicer part(*in.part, scale);
    std::unique_ptr<StockShape> stock;
    if (!cavity && hasFacets(in.stock))
        stock.reset(new MeshStock(*in.stock, scale));
    else if (!cavity)
        stock.reset(new FieldStock(*in.stockField, scale));
    std::unique_ptr<MeshSlicer> check(hasFacets(in.check) ? new MeshSlicer(*in.check, scale) : nullptr);
    if (part.empty()) {
        result.code = kNoPart;
        return result;
    }

    double top = stock ? stock->top() : part.zMax();
    double bottom = stock ? std::max(part.zMin(), stock->bottom()) : part.zMin();
    {
        // Heights are kept to the tolerance as plan positions are.
        std::ostringstream hint;
        hint << "the material reaches from z = " << bottom << " to z = " << top << ", too far for the Cut Tolerance";
        engine2d::boundedCount(std::max(std::fabs(top), std::fabs(bottom)) / tol, engine2d::kMaxGridSteps,
                               "tolerance steps in height", hint.str().c_str());
    }
    double doc = std::max(0.0, p.depthOfCut);
    double finalStep = num(params, util::paramNames::FinalStepHeight, doc);
    std::vector<double> const partFlats = part.flatHeights(tol);
    std::vector<double> flats;
    if (num(params, util::paramNames::HitFlats, 0.0) != 0)
        for (double f : partFlats)
            flats.push_back(f + zs);
    // A level within the cut tolerance above a flat's stock to leave cuts it well enough.
    result.levels = levelsOverFlats(roughingLevels(top, bottom + zs, doc, finalStep, flats, tol), top - tol,
                                    partFlats, zs, 4 * tol);
    if (result.levels.empty()) {
        std::ostringstream why;
        why << "the material's top (z = " << top << ") is not above ";
        if (zs > 0)
            why << "the part's bottom (z = " << bottom << ") plus the Z Stock to Leave (" << zs << ")";
        else
            why << "the part's bottom (z = " << bottom << ")";
        result.nothingToCut = why.str();
        return result;
    }
    {
        // Each level is a 2-axis clearing of its band over at most the plan
        // area of the stock (or the part), with the 2-axis job's bounds.
        double x0, y0, x1, y1;
        if (stock)
            stock->xyBounds(&x0, &y0, &x1, &y1);
        else
            part.xyBounds(&x0, &y0, &x1, &y1);
        engine2d::PocketParams level = p;
        level.topZ = top - result.levels.front();
        for (std::size_t k = 1; k < result.levels.size(); ++k)
            level.topZ = std::max(level.topZ, result.levels[k - 1] - result.levels[k]);
        level.bottomZ = 0;
        level.zStock = 0;
        level.depthOfCut = 0;
        engine2d::checkJobSize((x1 - x0) * (y1 - y0), level);
    }
    std::vector<double> const& levels = result.levels;
    std::size_t nLevels = levels.size();

    // The part heights each level looks at: its own and, for a bull-nose
    // tool, a few up its corner radius; the holder's bottom.
    int cornerSteps = rc > tol ? 4 : 0;
    int mode = static_cast<int>(std::lround(num(params, util::paramNames::CollisionAvoidanceMode, 0.0)));
    double holderClearance = std::max(0.0, num(params, util::paramNames::HolderClearance, 0.0));
    double toolLength = num(params, util::paramNames::ToolOverallLength, 1.5);
    bool holder = !in.holderProfile.empty() && holderR > 0 && mode != 0;
    // A flat exactly the stock to leave below a level is not in the way.
    double above = 1e-7 * std::max(1.0, std::fabs(top));
    zs -= above;
    std::vector<double> heights;
    for (double z : levels) {
        for (int j = 0; j <= cornerSteps; ++j)
            heights.push_back(z - zs + (cornerSteps ? rc * j / cornerSteps : 0.0));
        if (holder)
            heights.push_back(z + toolLength);
    }
    HeightTable partShadows = shadowTable(part, heights, p.threads);
    HeightTable checkShadows;
    if (check) {
        std::vector<double> ch;
        for (double z : levels)
            ch.push_back(z - checkClearance);
        checkShadows = shadowTable(*check, ch, p.threads);
    }
    double arcTol = std::max(1.0, scale.toIntLength(0.25 * tol));
    double clean = std::max(1.0, scale.toIntLength(0.1 * tol));

    // The tool centre stays inside the containment loops.
    IPaths outsideContainment;
    if (!in.containment.empty()) {
        IPaths inside;
        for (BoundaryLoop const& l : in.containment) {
            IPath path;
            for (geom::PointNd<2> const& q : l.points)
                path.push_back(scale.toInt(q));
            if (path.size() >= 3)
                inside.push_back(path);
        }
        Clipper c;
        c.AddPaths(inside, ptSubject, true);
        c.Execute(ctUnion, inside, pftEvenOdd, pftEvenOdd);
        double x0, y0, x1, y1;
        part.xyBounds(&x0, &y0, &x1, &y1);
        if (stock) {
            double a, b, c2, d;
            stock->xyBounds(&a, &b, &c2, &d);
            x0 = std::min(x0, a); y0 = std::min(y0, b); x1 = std::max(x1, c2); y1 = std::max(y1, d);
        }
        for (IPath const& path : inside)
            for (IntPoint const& ip : path) {
                x0 = std::min(x0, scale.toReal(ip.X)); x1 = std::max(x1, scale.toReal(ip.X));
                y0 = std::min(y0, scale.toReal(ip.Y)); y1 = std::max(y1, scale.toReal(ip.Y));
            }
        double m = 2 * R + 1;
        IPath box{scale.toInt(geom::PointNd<2>(x0 - m, y0 - m)), scale.toInt(geom::PointNd<2>(x1 + m, y0 - m)),
                  scale.toInt(geom::PointNd<2>(x1 + m, y1 + m)), scale.toInt(geom::PointNd<2>(x0 - m, y1 + m))};
        outsideContainment = engine2d::clipPolygons(IPaths(1, box), inside, ctDifference);
    }

    // Lifted links cross everything at a safe height.
    double highest = std::max(top, part.zMax());
    if (check)
        highest = std::max(highest, check->zMax());
    double clearance = std::max({p.repositionClearance, p.plungeClearance, 0.0});
    double rapidZ = std::max(p.rapidPlaneZ, highest + clearance);
    for (exchange::CorvaneDrillHole const& h : in.holes.Holes)
        p.givenHoles.push_back(h.center);

    // Each level's planner holds a raster of its plan area, cells of about
    // a sixteenth of the tool radius, at most a few million, some 96 bytes
    // a cell with its fields and logs: the levels planned at once keep to
    // kLevelMemory together, so that more threads do not take memory
    // without end; their planners share the threads left over.
    int levelsAtOnce = p.threads;
    {
        double x0, y0, x1, y1;
        if (stock)
            stock->xyBounds(&x0, &y0, &x1, &y1);
        else
            part.xyBounds(&x0, &y0, &x1, &y1);
        double const step = p.stepover > 0 ? p.stepover : 0.6 * R;
        double const h = std::min(R / 16, step / 3), grow = 2 * R;
        double cells = (x1 - x0 + 2 * grow) * (y1 - y0 + 2 * grow) / (h * h);
        double bytes = 96 * std::min(cells, 4e6);
        levelsAtOnce = static_cast<int>(std::max(2.0, std::min<double>(p.threads, kLevelMemory / std::max(1.0, bytes))));
    }

    // What the cut tolerance leaves beyond the planner's share of it.
    double const refitTol = p.cutTolerance > 0 ? p.cutTolerance - tol : 0.0;

    struct LevelOut {
        int code = engine2d::kOk;
        MoveList moves;
        bool holderLimited = false;
        IPaths toolArea;  // where the tool may stand, for the holder length
        bool cut = false;  // the level has moves (once merged)
    };
    std::vector<LevelOut> outs(nLevels);
    std::atomic<std::size_t> done(0);
    std::atomic<bool> stop(false);

    result.times.levels.assign(nLevels, 0.0);
    auto runLevel = [&](std::size_t k, int share) {
        auto const levelStart = std::chrono::steady_clock::now();
        struct Timed {
            double& secs;
            std::chrono::steady_clock::time_point t0;
            ~Timed() { secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
        } timed{result.times.levels[k], levelStart};
        LevelOut& out = outs[k];
        if (stop.load() || (control.cancel && control.cancel->load())) {
            out.code = engine2d::kCancelled;
            return;
        }
        double z = levels[k];
        double bandTop = k == 0 ? top : levels[k - 1];
        std::vector<BoundaryLoop> loops;
        IPaths keepOut;
        IPaths material;
        if (stock) {
            // Material that rises less than a tenth of the tolerance above
            // the level is not worth a pass.
            material = stock->materialIn(z, bandTop, 0.1 * tol);
            // A height field's cells stand up to a cell beyond the stock to
            // leave: that is no material to go round the part for again.
            if (stock->resolution() > 0) {
                IPaths near = engine2d::offsetPolygons(partShadows.at(z - zs),
                                                       scale.toIntLength(xy + 1.5 * stock->resolution()), arcTol);
                material = engine2d::clipPolygons(material, near, ctDifference);
            }
            CleanPolygons(material, clean);
            if (material.empty())
                return;
            appendLoops(material, scale, engine2d::kMaterialLoop, &loops);
        }
        // The shadow the full radius sees, and the corner's keep-out below it.
        IPaths wall = partShadows.at(z - zs + rc * (cornerSteps ? 1 : 0));
        if (cornerSteps)
            for (int j = 0; j < cornerSteps; ++j) {
                double h0 = rc * j / cornerSteps, h1 = rc * (j + 1) / cornerSteps;
                IPaths grown = engine2d::offsetPolygons(partShadows.at(z - zs + h0),
                                                        scale.toIntLength(radiusAt(R, rc, h1) + xy), arcTol);
                keepOut = unite(keepOut, grown);
            }
        IPaths cleanWall = wall;
        CleanPolygons(cleanWall, clean);
        appendLoops(stock ? cleanWall : cavityWalls(cleanWall), scale, engine2d::kPartLoop, &loops);
        if (check)
            keepOut = unite(keepOut, engine2d::offsetPolygons(checkShadows.at(z - checkClearance),
                                                              scale.toIntLength(R + checkClearance), arcTol));
        keepOut = unite(keepOut, outsideContainment);
        // Only the holder's checks look at it.
        if (holder && (stock || !cleanWall.empty())) {
            IPaths base = stock ? engine2d::offsetPolygons(material, scale.toIntLength(R), arcTol) : cleanWall;
            out.toolArea = engine2d::clipPolygons(
                base, unite(keepOut, engine2d::offsetPolygons(wall, scale.toIntLength(R + xy), arcTol)), ctDifference);
        }
        if (holder) {
            IPaths holderOut = engine2d::offsetPolygons(partShadows.at(z + toolLength),
                                                        scale.toIntLength(holderR + holderClearance), arcTol);
            if (mode == 1 && !holderOut.empty()) {
                IPaths hit = engine2d::clipPolygons(out.toolArea, holderOut, ctIntersection);
                out.holderLimited = engine2d::totalArea(hit) > arcTol * arcTol;
                keepOut = unite(keepOut, holderOut);
            }
        }
        CleanPolygons(keepOut, clean);
        appendLoops(keepOut, scale, engine2d::kCentreKeepOutLoop, &loops);
        if (loops.empty())
            return;

        engine2d::PocketParams lp = p;
        lp.topZ = bandTop;
        lp.bottomZ = z;
        lp.zStock = 0;
        lp.depthOfCut = 0;
        lp.rapidPlaneZ = rapidZ;
        lp.repositionClearance = highest - bandTop + std::max(0.0, p.repositionClearance);
        lp.regionsSeparately = true;
        // The plan is the same on any number of threads.
        lp.threads = share;
        engine2d::JobControl lc;
        lc.cancel = control.cancel;
        engine2d::PocketResult r = engine2d::generatePocket2d(loops, lp, lc);
        if (r.code == engine2d::kNotClosedRegion || r.code == engine2d::kToolTooLarge) {
            // Nothing to clear at this level, or no room for the tool. Slivers
            // narrower than the tool (what an earlier tool left at the stock
            // to leave) are nothing to clear either.
            bool tooLarge = r.code == engine2d::kToolTooLarge;
            if (tooLarge && stock) {
                IPaths left = engine2d::clipPolygons(
                    material, engine2d::offsetPolygons(wall, scale.toIntLength(xy + tol), arcTol), ctDifference);
                left = engine2d::offsetPolygons(left, -scale.toIntLength(0.25 * R), arcTol);
                tooLarge = !left.empty();
            }
            out.code = tooLarge ? engine2d::kToolTooLarge : engine2d::kOk;
            r.moves.clear();
        } else if (r.code != engine2d::kOk) {
            out.code = r.code;
            stop.store(true);
            return;
        }
        if (!(p.linearizationTolerance > 0) && refitTol > tol)
            refitPasses(&r.moves, refitTol, p.maxSegmentLength, p.minimumFeedRate);
        out.moves.swap(r.moves);
        std::size_t n = ++done;
        if (control.progress)
            control.progress(100.0 * n / nLevels);
    };

    result.times.before = since(started);
    engine2d::runInOrder(nLevels, p.threads, levelsAtOnce, runLevel);
    auto const merging = std::chrono::steady_clock::now();

    // Merged in level order, so the thread count changes nothing.
    bool anyTooLarge = false, spindle = false;
    for (std::size_t k = 0; k < nLevels; ++k) {
        LevelOut& out = outs[k];
        if (out.code == engine2d::kToolTooLarge) {
            anyTooLarge = true;
            continue;
        }
        if (out.code != engine2d::kOk) {
            result.code = out.code;
            result.moves.clear();
            return result;
        }
        result.limitedByHolder = result.limitedByHolder || out.holderLimited;
        out.cut = !out.moves.empty();
        for (Move& m : out.moves) {
            if (m.kind == Move::Spindle) {
                if (spindle)
                    continue;
                spindle = true;
            }
            result.moves.push_back(std::move(m));
        }
        // Each level's moves are held once, not twice, at the end.
        MoveList().swap(out.moves);
    }
    if (control.cancel && control.cancel->load()) {
        result.code = engine2d::kCancelled;
        result.moves.clear();
        return result;
    }
    if (result.moves.empty() && anyTooLarge)
        result.code = engine2d::kToolTooLarge;

    // The shortest tool whose holder clears the part wherever the tool cuts.
    if (holder && mode == 2 && !result.moves.empty()) {
        std::vector<double> hs(levels.begin(), levels.end());
        hs.push_back(part.zMax());
        HeightTable table = shadowTable(part, hs, p.threads);
        double need = 0;
        for (std::size_t k = 0; k < nLevels; ++k) {
            if (!outs[k].cut || outs[k].toolArea.empty())
                continue;
            IPaths reach = engine2d::offsetPolygons(outs[k].toolArea, scale.toIntLength(holderR + holderClearance), arcTol);
            // The highest height whose shadow the holder's reach meets; the
            // part may rise up to the height above it.
            for (std::size_t i = 0; i < table.heights.size(); ++i) {
                if (table.heights[i] <= levels[k])
                    break;
                if (engine2d::totalArea(engine2d::clipPolygons(reach, table.shadows[i], ctIntersection)) > 0) {
                    double rise = (i == 0 ? table.heights[0] : table.heights[i - 1]) - levels[k];
                    need = std::max(need, rise);
                    break;
                }
            }
        }
        if (need > 0)
            result.minimumToolLength = need + holderClearance;
    }
    result.times.after = since(merging);
    return result;
}

bool refuseUncheckedParameters(util::Parameterized const& params, std::vector<std::string> more,
                               engine::JobResult& result)
{
    // As in the 2-axis job.
    std::vector<std::string> refused = util::checkParameterTypes(params);
    std::vector<std::string> const files = util::checkFileParameters(params);
    refused.insert(refused.end(), files.begin(), files.end());
    refused.insert(refused.end(), more.begin(), more.end());
    if (refused.empty())
        return false;
    result.code = engine2d::kInternalError;
    result.message = util::joinCheckMessages(refused);
    return true;
}

engine2d::JobControl jobControl(engine::JobContext& context)
{
    context.text(util::paramNames::ProgressCreatingToolpath, 0.0);
    engine2d::JobControl control;
    control.cancel = context.cancelFlag();
    auto progressMutex = std::make_shared<std::mutex>();
    control.progress = [&context, progressMutex](double percent) {
        std::lock_guard<std::mutex> lock(*progressMutex);
        context.progress(percent);
        context.text(util::paramNames::ProgressCreatingToolpath, percent);
    };
    return control;
}

void run3dJob(Roughing3dInput const& input, engine::JobContext& context, engine::JobResult& result)
{
    std::vector<std::string> more;
    std::string const holder = engine2d::refusedHolderProfile(input.holderProfile);
    if (!holder.empty())
        more.push_back(holder);
    if (refuseUncheckedParameters(input.params, more, result))
        return;
    Roughing3dResult r = generateRoughing3d(input, jobControl(context));
    result.minimumToolLength = r.minimumToolLength;
    result.limitedByHolder = r.limitedByHolder;
    if (r.code != engine2d::kOk) {
        result.code = r.code;
        return;
    }
    engine2d::PocketParams p = engine2d::readPocketParams(input.params);
    engine::appendMoveRecords(r.moves, p.rapidPlaneZ, &result.records);
    if (result.records.Records.empty())
        result.message = r.nothingToCut;
    // Given holes come back, never lost; the depth they serve is the job's.
    for (exchange::CorvaneDrillHole hole : input.holes.Holes) {
        hole.usableDepth = r.levels.empty() ? 0.0 : r.levels.front() - r.levels.back();
        result.holes.Holes.push_back(hole);
    }
    result.code = static_cast<int>(std::min<std::size_t>(result.records.Records.size(),
                                                         std::numeric_limits<int>::max()));
}

}  // namespace engine3d
