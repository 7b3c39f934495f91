// The 3-axis job on a few parts in box stock, at 1 and 8 threads: time,
// records, feed time at the operation's feeds, and the material left
// (replayed in a height field) against the z-level ideal at the same levels.
// With --plot DIR it writes a plan view of each toolpath as DIR/<case>.ppm
// (the peer's as DIR/<case>-peer.ppm).
//   --cases A,B    only these cases (names as listed)
//   --threads 1,8  these thread counts (one count a run gives its peak memory)
//   --big          the OCCT and OpenSCAD meshes too (head.stl: 117,694 facets)
//   --levels       each run's stages: before the levels, each level, after
//                  them, and what that lets eight threads gain at most
//   --export DIR   DIR/<case>.case for bench/peer/pocket3d_peer.py, no runs
//   --peer DIR     beside ours, the peer's DIR/<case>.peer.moves judged alike
//                  at our levels (DIR/<case>.peer.time: its seconds)
#include "Common/Util/MathConstants.h"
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
#include <stdexcept>
#include <string>

using namespace engine3d;
using namespace engine3d::fixtures;
using engine2d::IPath;
namespace names = util::paramNames;

namespace {

// One benchmark part with its settings. The instances are filled by position in main, and six
// doubles stand in a row, so a swapped pair would still compile and only show in the figures.
struct Case {
    std::string name;
    Mesh part;
    double tool, stepover, doc, xy, zs, cell;
    // Path of the STL, passed on by --export in the "stl" line; it is empty for the part built in
    // memory.
    std::string file;
};

// Settings for one run of the job. Only the thread count differs between the runs of a case, so
// their digests can be compared with each other.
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
    // judge starts its clock at this same feed and the export writes it as "feed 1000"; the three
    // have to change together or the feed times of the two sides stop being comparable.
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
    // Each row is a scan line through the cell centres: collect where the outline crosses it, sort
    // by x, then fill the spans in which the winding number is not zero.
    for (int j = 0; j < f.ny(); ++j) {
        double y = f.cy(j);
        std::vector<std::pair<double, int>> xs;
        for (IPath const& path : polys)
            for (std::size_t k = 0; k < path.size(); ++k) {
                geom::PointNd<2> a = scale.toReal(path[k]), b = scale.toReal(path[(k + 1) % path.size()]);
                // An end exactly on the row counts as below it, so an outline passing through a
                // vertex is counted once: at y = 5, an edge from 3 to 5 is skipped and the next
                // from 5 to 8 is counted. Level edges are skipped too, which keeps the division
                // below from being by zero.
                if ((a[1] <= y) == (b[1] <= y))
                    continue;
                double x = a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
                // Upward edges count +1 and downward ones -1, so overlapping outlines of one
                // direction add up to 2 and stay filled until both have ended.
                xs.emplace_back(x, b[1] > a[1] ? 1 : -1);
            }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            winding += xs[k].second;
            if (winding == 0 || k + 1 >= xs.size())
                continue;
            // Starts at the first cell whose centre is not left of the crossing: with the field at
            // 0, cells of 0.25 and a crossing at 0.3, 1.2 - 0.5 = 0.7 rounds up to cell 1, whose
            // centre is 0.375. The end is exclusive, so spans that meet share no cell.
            for (int i = std::max(0, static_cast<int>(std::ceil((xs[k].first - f.x0()) / f.cell() - 0.5)));
                 i < f.nx() && f.cx(i) < xs[k + 1].first; ++i)
                in[static_cast<std::size_t>(j) * f.nx() + i] = 1;
        }
    }
    return in;
}

// Writes a plan view as a binary PPM: heights between z0 and z1 as grey, the moves painted over
// them. An empty move list gives the heights alone.
void plot(std::string const& path, engine::HeightField const& f, double z0, double z1, engine2d::MoveList const& moves)
{
    int w = f.nx(), h = f.ny();
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Heights are clamped to z0..z1 and mapped to 40..240, so with z0 = 0 and z1 = 20 a
            // cell at 10 becomes 140. The lower bound on the divisor covers z0 equal to z1.
            double t = (f.at(i, j) - z0) / std::max(1e-9, z1 - z0);
            unsigned char g = static_cast<unsigned char>(40 + 200 * std::min(1.0, std::max(0.0, t)));
            // A PPM stores its top row first while j grows with y, so the rows are flipped; the
            // moves below must use the same flip to land on their cells.
            std::size_t o = (static_cast<std::size_t>(h - 1 - j) * w + i) * 3;
            px[o] = px[o + 1] = px[o + 2] = g;
        }
    engine2d::walkMoves(moves, 0.5 * f.cell(), [&](P3 const&, P3 const& b, std::size_t k) {
        int i = static_cast<int>((b[0] - f.x0()) / f.cell()), j = static_cast<int>((b[1] - f.y0()) / f.cell());
        // Moves may leave the field, and their points have no pixel: without this test the index
        // would run outside px.
        if (i < 0 || j < 0 || i >= w || j >= h)
            return;
        std::size_t o = (static_cast<std::size_t>(h - 1 - j) * w + i) * 3;
        bool rapid = moves[k].kind == engine2d::Move::Rapid;
        // Rapids are red, all other motion blue. Where paths cross, the one later in the list
        // shows.
        px[o] = rapid ? 255 : 0;
        px[o + 1] = rapid ? 0 : 120;
        px[o + 2] = rapid ? 0 : 255;
    });
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << ' ' << h << "\n255\n";
    out.write(reinterpret_cast<char const*>(px.data()), static_cast<std::streamsize>(px.size()));
}


// Feed time in minutes and volumes of material. ideal is what a cutter without width would leave,
// reach what one of the tool's radius must leave, so reach is the larger of the two apart from
// rounding.
struct Judged {
    double feedMin = 0, left = 0, ideal = 0, reach = 0, gouge = 0;
};

// The moves replayed in the stock's height field, beside the z-level ideal
// at the levels given: each level's shadow grown by the stock to leave, and
// what of it a tool of this radius can reach. gouge: volume cut below the
// part's top (it lies under the part), beyond a fiftieth of a millimetre.
Judged judge(Case const& c, Mesh const& stock, std::vector<double> const& levels, engine2d::MoveList const& moves,
             engine::HeightField* cutOut = nullptr, engine::HeightField* idealOut = nullptr)
{
    Judged j;
    engine2d::IntScale probe(1);
    MeshSlicer bounds(*c.part, probe);
    double x0, y0, x1, y1;
    bounds.xyBounds(&x0, &y0, &x1, &y1);
    // The same margin and top as main uses for the stock box; the frame below relies on the margin
    // to lie outside that stock.
    double m = c.tool * 1.5, top = bounds.zMax() + 0.2 * c.doc;
    // Feed time at the feeds the moves set.
    double current = 1000;
    // The first motion has no known start, so it only sets the position and adds no time.
    bool has = false;
    P3 pos;
    for (engine2d::Move const& mv : moves) {
        if (mv.kind == engine2d::Move::Feed)
            current = mv.value;
        if (!mv.isMotion())
            continue;
        // Rapids add no time but still move pos, so the next cut is measured from where the rapid
        // ended.
        if (has && mv.isFeedMotion()) {
            double len = std::hypot(std::hypot(mv.end[0] - pos[0], mv.end[1] - pos[1]), mv.end[2] - pos[2]);
            // Length over feed per minute gives minutes: 500 at a feed of 1000 adds 0.5. The lower
            // bound keeps a feed of zero from dividing by zero.
            j.feedMin += len / std::max(1e-9, current);
        }
        pos = mv.end;
        has = true;
    }
    // cut, ideal and reach are all copies of this field, so they share one grid and the same
    // indices mean the same cell in each.
    engine::HeightField start0 = engine::HeightField::fromMesh(*stock, bounds.zMin(), c.cell);
    engine::HeightField cut = start0;
    cut.cutMoves(moves, 0.5 * c.tool, 0.0);
    engine::HeightField partTop = engine::HeightField::fromMesh(*c.part, bounds.zMin(), c.cell);
    engine2d::IntScale scale(1.0 / 4096);
    MeshSlicer slicer(*c.part, scale);
    // Material has to stay zs above the part, so a level is held against the part above z - zs:
    // with a level at 10 and zs of 0.5, whatever rises above 9.5 blocks it. The tiny lift keeps a
    // face lying exactly at that height from blocking the level through rounding.
    std::vector<double> hs;
    for (double z : levels)
        hs.push_back(z - c.zs + 1e-7 * std::max(1.0, std::fabs(top)));
    std::vector<IPaths> shadows = slicer.shadowsAbove(hs);
    double arc = scale.toIntLength(0.002);
    // Twice the margin beyond the part, where the stock ends at once the margin: with a tool of 10
    // the stock reaches 15 out and the frame 30. The frame's own edge therefore never limits what
    // the tool can reach in the stock.
    IPath frame{scale.toInt(geom::PointNd<2>(x0 - 2 * m, y0 - 2 * m)), scale.toInt(geom::PointNd<2>(x1 + 2 * m, y0 - 2 * m)),
                scale.toInt(geom::PointNd<2>(x1 + 2 * m, y1 + 2 * m)), scale.toInt(geom::PointNd<2>(x0 - 2 * m, y1 + 2 * m))};
    engine::HeightField ideal = start0, reach = start0;
    // A blocked cell stays blocked for all later levels, so the levels have to come from the top
    // down; starting with the lowest would block cells that a higher level may still clear.
    std::vector<char> stopped(static_cast<std::size_t>(ideal.nx()) * ideal.ny(), 0), stopped2 = stopped;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        std::vector<char> in2 = rasterize(engine2d::offsetPolygons(shadows[l], scale.toIntLength(c.xy), arc), scale, ideal);
        // Where the tool's centre may go: the frame less the shadow grown by radius and stock to
        // leave. Growing this area back by the radius gives what the tool sweeps. In a slot 8 wide
        // with a tool of 10 and xy of 0.5, the centre needs 5.5 from each wall, so nothing is left
        // for it and reach keeps the slot full, while ideal clears the 7 between the grown walls.
        IPaths centres = engine2d::clipPolygons(
            IPaths(1, frame), engine2d::offsetPolygons(shadows[l], scale.toIntLength(0.5 * c.tool + c.xy), arc),
            ClipperLib::ctDifference);
        std::vector<char> out2 = rasterize(engine2d::offsetPolygons(centres, scale.toIntLength(0.5 * c.tool), arc), scale, ideal);
        for (int jj = 0; jj < ideal.ny(); ++jj)
            for (int i = 0; i < ideal.nx(); ++i) {
                std::size_t k = static_cast<std::size_t>(jj) * ideal.nx() + i;
                stopped[k] = stopped[k] || in2[k];
                stopped2[k] = stopped2[k] || !out2[k];
                // Lowering with min leaves a cell at the deepest level that was free there, and at
                // the stock's height where none was.
                if (!stopped[k])
                    ideal.at(i, jj) = std::min(ideal.at(i, jj), levels[l]);
                if (!stopped2[k])
                    reach.at(i, jj) = std::min(reach.at(i, jj), levels[l]);
            }
    }
    double const cell2 = c.cell * c.cell;
    if (partTop.nx() > 0)
        for (int jj = 0; jj < cut.ny(); ++jj)
            for (int i = 0; i < cut.nx(); ++i) {
                // The part's field has its own origin and size, so the cell is found through the
                // coordinates of its centre and not by index; cells beyond the part are skipped.
                int pi = static_cast<int>(std::floor((cut.cx(i) - partTop.x0()) / c.cell));
                int pj = static_cast<int>(std::floor((cut.cy(jj) - partTop.y0()) / c.cell));
                if (pi < 0 || pj < 0 || pi >= partTop.nx() || pj >= partTop.ny())
                    continue;
                double under = partTop.at(pi, pj) - cut.at(i, jj);
                // Cells at the floor height carry no part above it and cannot be gouged. Past the
                // threshold the whole depth counts: a part top at 12 cut to 11.5 with cells of
                // 0.25 adds 0.5 * 0.0625 = 0.03125.
                if (partTop.at(pi, pj) > partTop.floorZ() && under > 0.02)
                    j.gouge += under * cell2;
            }
    j.left = cut.volume();
    j.ideal = ideal.volume();
    if (cutOut)
        *cutOut = cut;
    if (idealOut)
        *idealOut = ideal;
    j.reach = reach.volume();
    return j;
}

// A peer's moves as pocket3d_peer.py writes them: "G0|G1 x y z" or
// "G2|G3 x y z cx cy", absolute.
engine2d::MoveList readPeerMoves(std::string const& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open '" + path + "'");
    engine2d::MoveList moves;
    std::string kind;
    // Records give only end points, so the position is carried along as each move's start; before
    // the first record it is the origin.
    P3 pos(0, 0, 0);
    while (in >> kind) {
        double x, y, z, cx = 0, cy = 0;
        in >> x >> y >> z;
        engine2d::Move mv;
        mv.end = P3(x, y, z);
        if (kind == "G2" || kind == "G3") {
            in >> cx >> cy;
            mv.kind = kind == "G3" ? engine2d::Move::ArcCCW : engine2d::Move::ArcCW;
            // Taken from the start point, since the record names only the centre; pos must still
            // be the end of the previous move here.
            mv.radius = std::hypot(pos[0] - cx, pos[1] - cy);
            // Our arcs are at most half a turn: longer ones as two halves.
            bool ccw = kind == "G3";
            double a0 = std::atan2(pos[1] - cy, pos[0] - cx), a1 = std::atan2(y - cy, x - cx);
            // The turn in the arc's own direction, still off by a full turn where the angles pass
            // 180 degrees: counterclockwise from 170 to -170 gives -340, which the loop makes 20.
            // An arc ending where it starts gives 0 and becomes a full circle.
            double sweep = ccw ? a1 - a0 : a0 - a1;
            while (sweep <= 1e-9)
                sweep += 2 * util::pi;
            if (sweep > util::pi) {
                // Counterclockwise from 0 to -90 degrees is a turn of 270: the first half ends at
                // 135, at half the height change, and mv then runs the other 135 to the end with
                // the same radius.
                double am = a0 + (ccw ? 0.5 : -0.5) * sweep;
                engine2d::Move half = mv;
                half.end = P3(cx + mv.radius * std::cos(am), cy + mv.radius * std::sin(am), 0.5 * (pos[2] + z));
                moves.push_back(half);
            }
        } else {
            mv.kind = kind == "G0" ? engine2d::Move::Rapid : engine2d::Move::Line;
        }
        // Tested after the whole record is read, so a file cut off inside a record throws and its
        // last, partly read move is not added.
        if (!in)
            throw std::runtime_error("'" + path + "' is damaged");
        moves.push_back(mv);
        pos = mv.end;
    }
    return moves;
}

// User and system time together, in seconds. The counters run for the whole process, so the caller
// takes the difference of two readings.
double cpuSeconds(struct rusage const& use)
{
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + 1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

// Splits at commas and drops empty items: "1,,8" gives 1 and 8, an empty string gives nothing.
std::vector<std::string> split(std::string const& list)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        // With no comma left, find returns npos and the string's length takes its place; the last
        // item then ends there, and at moves past the length to end the loop.
        std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at)
            out.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

}  // namespace

// Reads the options, gathers the cases, then takes each one in turn: export its description, or
// run it at each thread count and judge the moves, then judge the peer's moves at the levels our
// run cut. A part that cannot be read or a run that returns an error code is reported and passed
// over.
int main(int argc, char** argv)
{
    std::string plotDir, exportDir, peerDir;
    std::vector<std::string> only;
    std::vector<int> threadCounts{1, 8};
    bool big = false, stages = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--big")
            big = true;
        else if (a == "--levels")
            stages = true;
        else if (i + 1 < argc && a == "--plot")
            plotDir = argv[++i];
        else if (i + 1 < argc && a == "--export")
            exportDir = argv[++i];
        else if (i + 1 < argc && a == "--peer")
            peerDir = argv[++i];
        else if (i + 1 < argc && a == "--cases")
            only = split(argv[++i]);
        else if (i + 1 < argc && a == "--threads") {
            // The list replaces the default counts. Text that is no number reads as 0 and is
            // raised to 1.
            threadCounts.clear();
            for (std::string const& t : split(argv[++i]))
                threadCounts.push_back(std::max(1, std::atoi(t.c_str())));
        }
    }
    std::vector<Case> cases;
    // A stem 10 wide under a plate 30 wide: seen from above, the plate hides the space around the
    // stem, so the material there has to stay and counts in the ideal too.
    Mesh cap = box(-5, -5, 0, 5, 5, 15);
    addBox(cap.get(), -15, -15, 15, 15, 15, 20);
    cases.push_back({"overhang", cap, 10, 3, 2, 0.5, 0.5, 0.25, ""});
    for (char const* file : {"/usr/share/openscad/testdata/stl/adns2610_dev_circuit_inv.stl"}) {
        try {
            cases.push_back({"adns2610", exchange::readStlFile(file), 2, 0.6, 0.35, 0.1, 0.1, 0.05, file});
        } catch (std::exception const& e) {
            // The part comes from another package's files; where it is not installed, the other
            // cases still run.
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
                cases.push_back(
                    {f.name, exchange::readStlFile(f.path), f.tool, f.stepover, f.doc, 0.5, 0.5, f.cell, f.path});
            } catch (std::exception const& e) {
                std::cerr << f.path << ": " << e.what() << "\n";
            }
        }
    }
    // Names must match whole, and the filter sees only the cases loaded above, so "--cases head"
    // without --big leaves nothing to run.
    if (!only.empty())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](Case const& c) { return std::find(only.begin(), only.end(), c.name) == only.end(); }),
                    cases.end());
    // over %: left against the ideal; reach %: against what the tool can reach of it.
    // cpu s: the processor time the job took on all its threads (beside
    // time s, how many processors it had on a shared machine); records: NC
    // lines as the job writes them; arcs among them; peak MB: the process's
    // peak so far (one thread count a run to read it alone).
    // gouge: volume cut below the part's top.
    if (exportDir.empty())
        std::printf("%-10s %7s %8s %8s %9s %8s %8s %10s %12s %12s %8s %8s %8s %16s\n", "case", "threads", "time s",
                    "cpu s", "records", "arcs", "peak MB", "feed min", "left", "ideal", "over %", "reach %", "gouge",
                    "digest");
    for (Case const& c : cases) {
        engine2d::IntScale probe(1);
        MeshSlicer bounds(*c.part, probe);
        double x0, y0, x1, y1;
        bounds.xyBounds(&x0, &y0, &x1, &y1);
        // judge works out the same margin and top for itself, so a change here has to be made
        // there too. For the overhang part this gives a stock from -30 to 30 across and a top at
        // 20.4.
        double m = c.tool * 1.5, top = bounds.zMax() + 0.2 * c.doc;
        Mesh stock = box(x0 - m, y0 - m, bounds.zMin(), x1 + m, y1 + m, top);
        if (!exportDir.empty()) {
            std::ofstream out(exportDir + "/" + c.name + ".case");
            // Seventeen digits let the reader get back exactly the same doubles, so both sides cut
            // the same stock.
            out.precision(17);
            out << "stl " << c.file << "\nstock " << x0 - m << ' ' << y0 - m << ' ' << bounds.zMin() << ' ' << x1 + m
                << ' ' << y1 + m << ' ' << top << "\ntool " << c.tool << "\nstepover " << c.stepover << "\ndoc "
                << c.doc << "\nxy " << c.xy << "\nzs " << c.zs << "\nfeed 1000\n";
            continue;
        }
        double t1 = 0;
        // Filled by each run that succeeds and used after the loop for the peer; it stays empty
        // when none did, and the peer is then skipped.
        std::vector<double> levels;
        // Prints one line of the table for our runs and the peer's alike; a thread count of 0
        // prints as a dash. With 1050 left, an ideal of 1000 and a reach of 1030, the two shares
        // read +5.00 and +1.94.
        auto row = [&](char const* who, int threads, double secs, double cpu, std::size_t records, std::size_t arcs,
                       double peakMB, Judged const& j, std::string const& digest, std::string const& note) {
            std::printf("%-10s %7s %8.2f %8.2f %9zu %8zu %8.0f %10.2f %12.1f %12.1f %+8.2f %+8.2f %8.1f %16s%s\n",
                        (c.name + (who[0] ? std::string(" ") + who : std::string())).c_str(),
                        threads > 0 ? std::to_string(threads).c_str() : "-", secs, cpu, records, arcs, peakMB, j.feedMin,
                        j.left, j.ideal, 100 * (j.left - j.ideal) / j.ideal, 100 * (j.left - j.reach) / j.reach, j.gouge,
                        digest.c_str(), note.c_str());
            // Shows each row as soon as it is done, also when the output goes to a pipe or a file.
            std::fflush(stdout);
        };
        for (int threads : threadCounts) {
            Roughing3dInput in;
            in.part = c.part;
            in.stock = stock;
            in.params = params(c, threads);
            struct rusage use;
            // Read right before and after the job, so that building the input and judging the
            // moves stay out of its processor time.
            getrusage(RUSAGE_SELF, &use);
            double const cpu0 = cpuSeconds(use);
            auto start = std::chrono::steady_clock::now();
            Roughing3dResult r = generateRoughing3d(in, engine2d::JobControl());
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            getrusage(RUSAGE_SELF, &use);
            double const cpu = cpuSeconds(use) - cpu0;
            // Linux gives this in kilobytes. It never falls, so it also holds the peaks of earlier
            // cases and of the judging between runs.
            double peakMB = use.ru_maxrss / 1024.0;
            if (threads == threadCounts.front())
                t1 = secs;
            if (r.code != 0) {
                std::printf("%-10s %7d failed with %d\n", c.name.c_str(), threads, r.code);
                continue;
            }
            levels = r.levels;
            exchange::ToolpathRecords records;
            auto const writing = std::chrono::steady_clock::now();
            // Timed apart from the job: the count goes into the table, the time only into the line
            // --levels prints.
            engine::appendMoveRecords(r.moves, 1000.0, &records);
            double const recordSecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - writing).count();
            // A digest of the moves: the same for every thread count.
            std::uint64_t digest = 1469598103934665603ull;
            // FNV-1a over the raw bytes: order counts, and a double that differs in its last bit
            // changes the result.
            auto mix = [&](void const* data, std::size_t size) {
                for (std::size_t b = 0; b < size; ++b)
                    digest = (digest ^ static_cast<unsigned char const*>(data)[b]) * 1099511628211ull;
            };
            std::size_t arcs = 0;
            for (engine2d::Move const& mv : r.moves) {
                // Hashed member by member, since the whole struct would bring in padding and the
                // text's pointer, which can differ between equal moves.
                mix(&mv.kind, sizeof mv.kind);
                for (int k = 0; k < 3; ++k)
                    mix(&mv.end[k], sizeof(double));
                mix(&mv.radius, sizeof mv.radius);
                mix(&mv.value, sizeof mv.value);
                mix(mv.text.data(), mv.text.size());
                arcs += mv.kind == engine2d::Move::ArcCW || mv.kind == engine2d::Move::ArcCCW;
            }
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
            engine::HeightField cut, ideal;
            Judged j = judge(c, stock, r.levels, r.moves, &cut, &ideal);
            // The speed-up is against the first count in the list, whatever it is: 40 s there and
            // 8 s here give 5.
            row("", threads, secs, cpu, records.Records.size(), arcs, peakMB, j, hex,
                threads != threadCounts.front() && t1 > 0 ? " speed-up " + std::to_string(t1 / secs) : "");
            if (stages) {
                // The levels run side by side; what runs before and after
                // them, and the longest level, run alone: eight threads
                // can at best take the levels' sum over eight, or the
                // longest level, whichever is longer.
                Roughing3dResult::Times const& t = r.times;
                double sum = 0, longest = 0;
                std::size_t at = 0;
                for (std::size_t k = 0; k < t.levels.size(); ++k) {
                    sum += t.levels[k];
                    if (t.levels[k] > longest) {
                        longest = t.levels[k];
                        at = k;
                    }
                }
                // With 1 s before, 1 s after, 40 s of levels and a longest one of 8 s, the longest
                // outweighs 40 / 8 = 5 and the path is 10 s; a run of 42 s could then gain 4.2
                // times. The figure means most in the one-thread run, where secs is the work done
                // in turn.
                double const path = t.before + t.after + std::max(longest, sum / 8);
                std::printf("%-10s %7d before %.2f s, %zu levels %.2f s (longest %.2f s, level %zu at z %.3f), after "
                            "%.2f s (records %.2f s); eight threads at most %.2fx\n",
                            "", threads, t.before, t.levels.size(), sum, longest, at,
                            at < r.levels.size() ? r.levels[at] : 0.0, t.after, recordSecs,
                            secs / std::max(1e-9, path));
                std::printf("%-10s %7s levels s:", "", "");
                for (double l : t.levels)
                    std::printf(" %.2f", l);
                std::printf("\n");
            }
            // Only for the first thread count: later runs would write over the same file names.
            if (!plotDir.empty() && threads == threadCounts.front()) {
                plot(plotDir + "/" + c.name + ".ppm", cut, bounds.zMin(), top, r.moves);
                // Where the toolpath left more than the ideal, white.
                engine::HeightField over = cut;
                // Only two heights are used, so plot gives its lightest grey for excess material
                // and its darkest elsewhere; differences up to 0.01 are not shown.
                for (int jj = 0; jj < over.ny(); ++jj)
                    for (int i = 0; i < over.nx(); ++i)
                        over.at(i, jj) = cut.at(i, jj) > ideal.at(i, jj) + 0.01 ? top : bounds.zMin();
                plot(plotDir + "/" + c.name + "-over.ppm", over, bounds.zMin(), top, engine2d::MoveList());
            }
        }
        if (!peerDir.empty() && !levels.empty()) {
            std::string base = peerDir + "/" + c.name + ".peer";
            try {
                engine2d::MoveList moves = readPeerMoves(base + ".moves");
                double solidS = 0, opS = 0;
                // The first number is the time to make the mesh a solid, the second the
                // operation's. Only the second goes into the table, the first into the note;
                // without the file both stay 0.
                std::ifstream(base + ".time") >> solidS >> opS;
                std::size_t arcs = 0;
                for (engine2d::Move const& mv : moves)
                    arcs += mv.kind == engine2d::Move::ArcCW || mv.kind == engine2d::Move::ArcCCW;
                engine::HeightField cut;
                // The peer is judged at the levels of our last good run, so both share one ideal.
                // Its records column counts moves, not NC lines, and its one time fills both time
                // columns. judge fills cut before row is entered, so the plot below can use it.
                row("peer", 0, opS, opS, moves.size(), arcs, 0, judge(c, stock, levels, moves, &cut), "-",
                    " (+ " + std::to_string(solidS) + " s making the mesh a solid)");
                if (!plotDir.empty())
                    plot(plotDir + "/" + c.name + "-peer.ppm", cut, bounds.zMin(), top, moves);
            } catch (std::exception const& e) {
                // A missing or damaged file costs only the peer's row of this case; the next case
                // goes on.
                std::printf("%-10s peer: %s\n", c.name.c_str(), e.what());
            }
        }
    }
    return 0;
}
