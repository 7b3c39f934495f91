// The 3-axis job on a few parts in box stock, at 1 and 8 threads: time,
// records, feed time at the operation's feeds, and the material left
// (replayed in a height field) against the z-level ideal at the same levels.
// With --plot DIR it writes a plan view of each toolpath as DIR/<case>.ppm.
//   --cases A,B    only these cases (names as listed)
//   --threads 1,8  these thread counts (one count a run gives its peak memory)
//   --big          the OCCT and OpenSCAD meshes too (head.stl: 117,694 facets)
#include "Common/Util/ParamNames.h"
#include "Exchange/StlReader.h"
#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/Corvane3dJob.h"
#include "Platform/Engines/HeightField.h"
#include "Platform/Engines/MeshSlicer.h"
#include "Platform/Engines/RemovalSim.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace engine3d;
using namespace engine3d::fixtures;
using engine2d::IPath;
namespace names = util::paramNames;

namespace {

struct Case {
    std::string name;
    Mesh part;
    double tool, stepover, doc, xy, zs, cell;
};

util::Parameterized params(Case const& c, int threads)
{
    util::Parameterized p;
    p.setParam(names::ToolDiameter, c.tool);
    p.setParam(names::SideMillStepover, c.stepover);
    p.setParam(names::DepthOfCut, c.doc);
    p.setParam(names::SlotDepthOfCut, c.doc);
    p.setParam(names::XYStockToLeave, c.xy);
    p.setParam(names::ZStockToLeave, c.zs);
    p.setParam(names::CutTolerance, 0.01);
    p.setParam(names::SmoothingRadius, 0.1 * c.tool);
    p.setParam(names::RapidPlaneZ, 1000.0);
    p.setParam(names::PlungeClearance, 1.0);
    p.setParam(names::RepositionClearance, 1.0);
    p.setParam(names::Feedrate, 1000.0);
    p.setParam(names::HighFeedrate, 5000.0);
    p.setParam(names::RampFeedrate, 500.0);
    p.setParam(names::SlotFeedrate, 500.0);
    p.setParam(names::NumberOfConcurrentThreads, threads);
    return p;
}

// Marks the cells whose centres lie inside the polygons (non-zero), by rows.
std::vector<char> rasterize(IPaths const& polys, engine2d::IntScale const& scale, engine::HeightField const& f)
{
    std::vector<char> in(static_cast<std::size_t>(f.nx()) * f.ny(), 0);
    for (int j = 0; j < f.ny(); ++j) {
        double y = f.cy(j);
        std::vector<std::pair<double, int>> xs;
        for (IPath const& path : polys)
            for (std::size_t k = 0; k < path.size(); ++k) {
                geom::PointNd<2> a = scale.toReal(path[k]), b = scale.toReal(path[(k + 1) % path.size()]);
                if ((a[1] <= y) == (b[1] <= y))
                    continue;
                double x = a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
                xs.emplace_back(x, b[1] > a[1] ? 1 : -1);
            }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            winding += xs[k].second;
            if (winding == 0 || k + 1 >= xs.size())
                continue;
            for (int i = std::max(0, static_cast<int>(std::ceil((xs[k].first - f.x0()) / f.cell() - 0.5)));
                 i < f.nx() && f.cx(i) < xs[k + 1].first; ++i)
                in[static_cast<std::size_t>(j) * f.nx() + i] = 1;
        }
    }
    return in;
}

void plot(std::string const& path, engine::HeightField const& f, double z0, double z1, engine2d::MoveList const& moves)
{
    int w = f.nx(), h = f.ny();
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            double t = (f.at(i, j) - z0) / std::max(1e-9, z1 - z0);
            unsigned char g = static_cast<unsigned char>(40 + 200 * std::min(1.0, std::max(0.0, t)));
            std::size_t o = (static_cast<std::size_t>(h - 1 - j) * w + i) * 3;
            px[o] = px[o + 1] = px[o + 2] = g;
        }
    engine2d::walkMoves(moves, 0.5 * f.cell(), [&](P3 const&, P3 const& b, std::size_t k) {
        int i = static_cast<int>((b[0] - f.x0()) / f.cell()), j = static_cast<int>((b[1] - f.y0()) / f.cell());
        if (i < 0 || j < 0 || i >= w || j >= h)
            return;
        std::size_t o = (static_cast<std::size_t>(h - 1 - j) * w + i) * 3;
        bool rapid = moves[k].kind == engine2d::Move::Rapid;
        px[o] = rapid ? 255 : 0;
        px[o + 1] = rapid ? 0 : 120;
        px[o + 2] = rapid ? 0 : 255;
    });
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << ' ' << h << "\n255\n";
    out.write(reinterpret_cast<char const*>(px.data()), static_cast<std::streamsize>(px.size()));
}


std::vector<std::string> split(std::string const& list)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at)
            out.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string plotDir;
    std::vector<std::string> only;
    std::vector<int> threadCounts{1, 8};
    bool big = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--big")
            big = true;
        else if (i + 1 < argc && a == "--plot")
            plotDir = argv[++i];
        else if (i + 1 < argc && a == "--cases")
            only = split(argv[++i]);
        else if (i + 1 < argc && a == "--threads") {
            threadCounts.clear();
            for (std::string const& t : split(argv[++i]))
                threadCounts.push_back(std::max(1, std::atoi(t.c_str())));
        }
    }
    std::vector<Case> cases;
    Mesh cap = box(-5, -5, 0, 5, 5, 15);
    addBox(cap.get(), -15, -15, 15, 15, 15, 20);
    cases.push_back({"overhang", cap, 10, 3, 2, 0.5, 0.5, 0.25});
    for (char const* file : {"/usr/share/openscad/testdata/stl/adns2610_dev_circuit_inv.stl"}) {
        try {
            cases.push_back({"adns2610", exchange::readStlFile(file), 2, 0.6, 0.35, 0.1, 0.1, 0.05});
        } catch (std::exception const& e) {
            std::cerr << e.what() << "\n";
        }
    }
    if (big) {
        struct File {
            char const* name;
            char const* path;
            double tool, stepover, doc, cell;
        } const files[] = {
            {"head", "/usr/share/opencascade/data/stl/head.stl", 10, 3, 2, 0.25},
            {"bearing", "/usr/share/opencascade/data/stl/bearing.stl", 6, 1.8, 1.5, 0.2},
            {"motor", "/usr/share/opencascade/data/stl/motor.stl", 10, 3, 3, 0.5},
            {"video", "/usr/share/opencascade/data/stl/video_part.stl", 10, 3, 2, 0.5},
            {"sh2", "/usr/share/opencascade/data/stl/sh2.stl", 6, 1.8, 2, 0.2},
            {"TR12J", "/usr/share/opencascade/data/stl/TR12J_OCC.stl", 16, 5, 5, 0.5},
        };
        for (File const& f : files) {
            try {
                cases.push_back({f.name, exchange::readStlFile(f.path), f.tool, f.stepover, f.doc, 0.5, 0.5, f.cell});
            } catch (std::exception const& e) {
                std::cerr << f.path << ": " << e.what() << "\n";
            }
        }
    }
    if (!only.empty())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](Case const& c) { return std::find(only.begin(), only.end(), c.name) == only.end(); }),
                    cases.end());
    // over %: left against the ideal; reach %: against what the tool can reach of it.
    // records: NC lines as the job writes them; arcs among them; peak MB:
    // the process's peak so far (one thread count a run to read it alone).
    std::printf("%-10s %7s %8s %9s %8s %8s %10s %12s %12s %8s %8s\n", "case", "threads", "time s", "records", "arcs",
                "peak MB", "feed min", "left", "ideal", "over %", "reach %");
    for (Case const& c : cases) {
        engine2d::IntScale probe(1);
        MeshSlicer bounds(*c.part, probe);
        double x0, y0, x1, y1;
        bounds.xyBounds(&x0, &y0, &x1, &y1);
        double m = c.tool * 1.5, top = bounds.zMax() + 0.2 * c.doc;
        Mesh stock = box(x0 - m, y0 - m, bounds.zMin(), x1 + m, y1 + m, top);
        double t1 = 0;
        for (int threads : threadCounts) {
            Roughing3dInput in;
            in.part = c.part;
            in.stock = stock;
            in.params = params(c, threads);
            auto start = std::chrono::steady_clock::now();
            Roughing3dResult r = generateRoughing3d(in, engine2d::JobControl());
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (threads == 1)
                t1 = secs;
            if (r.code != 0) {
                std::printf("%-10s %7d failed with %d\n", c.name.c_str(), threads, r.code);
                continue;
            }
            exchange::ToolpathRecords records;
            engine::appendMoveRecords(r.moves, 1000.0, &records);
            std::size_t arcs = 0;
            for (engine2d::Move const& mv : r.moves)
                arcs += mv.kind == engine2d::Move::ArcCW || mv.kind == engine2d::Move::ArcCCW;
            struct rusage use;
            getrusage(RUSAGE_SELF, &use);
            double peakMB = use.ru_maxrss / 1024.0;
            // Feed time at the feeds the moves set.
            double feedMin = 0;
            double current = 1000;
            bool has = false;
            P3 pos;
            for (engine2d::Move const& mv : r.moves) {
                if (mv.kind == engine2d::Move::Feed)
                    current = mv.value;
                if (!mv.isMotion())
                    continue;
                if (has && mv.isFeedMotion()) {
                    double len = std::hypot(std::hypot(mv.end[0] - pos[0], mv.end[1] - pos[1]), mv.end[2] - pos[2]);
                    feedMin += len / std::max(1e-9, current);
                }
                pos = mv.end;
                has = true;
            }
            engine::HeightField start0 = engine::HeightField::fromMesh(*stock, bounds.zMin(), c.cell);
            engine::HeightField cut = start0;
            cut.cutMoves(r.moves, 0.5 * c.tool, 0.0);
            // The ideal: each level's shadow grown by the stock to leave.
            engine2d::IntScale scale(1.0 / 4096);
            MeshSlicer slicer(*c.part, scale);
            std::vector<double> hs;
            for (double z : r.levels)
                hs.push_back(z - c.zs + 1e-7 * std::max(1.0, std::fabs(top)));
            std::vector<IPaths> shadows = slicer.shadowsAbove(hs);
            // The ideal, and what of it a tool of this radius can reach:
            // the centres away from the grown shadow, grown back by the radius.
            double arc = scale.toIntLength(0.002);
            IPath frame{scale.toInt(geom::PointNd<2>(x0 - 2 * m, y0 - 2 * m)),
                        scale.toInt(geom::PointNd<2>(x1 + 2 * m, y0 - 2 * m)),
                        scale.toInt(geom::PointNd<2>(x1 + 2 * m, y1 + 2 * m)),
                        scale.toInt(geom::PointNd<2>(x0 - 2 * m, y1 + 2 * m))};
            engine::HeightField ideal = start0, reach = start0;
            std::vector<char> stopped(static_cast<std::size_t>(ideal.nx()) * ideal.ny(), 0), stopped2 = stopped;
            for (std::size_t l = 0; l < r.levels.size(); ++l) {
                std::vector<char> in2 = rasterize(engine2d::offsetPolygons(shadows[l], scale.toIntLength(c.xy), arc),
                                                  scale, ideal);
                IPaths centres = engine2d::clipPolygons(
                    IPaths(1, frame),
                    engine2d::offsetPolygons(shadows[l], scale.toIntLength(0.5 * c.tool + c.xy), arc),
                    ClipperLib::ctDifference);
                std::vector<char> out2 = rasterize(engine2d::offsetPolygons(centres, scale.toIntLength(0.5 * c.tool), arc),
                                                   scale, ideal);
                for (int j = 0; j < ideal.ny(); ++j)
                    for (int i = 0; i < ideal.nx(); ++i) {
                        std::size_t k = static_cast<std::size_t>(j) * ideal.nx() + i;
                        stopped[k] = stopped[k] || in2[k];
                        stopped2[k] = stopped2[k] || !out2[k];
                        if (!stopped[k])
                            ideal.at(i, j) = std::min(ideal.at(i, j), r.levels[l]);
                        if (!stopped2[k])
                            reach.at(i, j) = std::min(reach.at(i, j), r.levels[l]);
                    }
            }
            double left = cut.volume(), best = ideal.volume(), reachable = reach.volume();
            std::printf("%-10s %7d %8.2f %9zu %8zu %8.0f %10.2f %12.1f %12.1f %+8.2f %+8.2f%s\n", c.name.c_str(),
                        threads, secs, records.Records.size(), arcs, peakMB, feedMin, left, best, 100 * (left - best) / best,
                        100 * (left - reachable) / reachable,
                        threads > 1 && t1 > 0 ? (" speed-up " + std::to_string(t1 / secs)).c_str() : "");
            std::fflush(stdout);
            if (!plotDir.empty() && threads == 1) {
                plot(plotDir + "/" + c.name + ".ppm", cut, bounds.zMin(), top, r.moves);
                // Where the toolpath left more than the ideal, white.
                engine::HeightField over = cut;
                for (int j = 0; j < over.ny(); ++j)
                    for (int i = 0; i < over.nx(); ++i)
                        over.at(i, j) = cut.at(i, j) > ideal.at(i, j) + 0.01 ? top : bounds.zMin();
                plot(plotDir + "/" + c.name + "-over.ppm", over, bounds.zMin(), top, engine2d::MoveList());
            }
        }
    }
    return 0;
}
